/*
 * Draws the sync state as a pill and as a full-width strip, and the small tag chip, from two
 * shared parts: a painted dot and a label that cuts its own text. For the pill and the strip,
 * setState is the one path for change: it stores the state, colours the mark, takes its words from
 * status_pill_texts and inks the label. The constructors end in that same call, so the child
 * widgets must exist before it. The washes behind the pill and strip are not stored; their paint
 * events look the colour up again from the kept state.
 */
#include "app/components/common/status_pill.h"

#include "app/components/common/label_hints.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill_texts.h"
#include "app/theme/app_tokens.h"
#include "app/theme/app_theme.h"
#include "app/components/common/paint_colour.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace qrd {

using shell::SyncState;

// Pending and offline share the warning colour, so only the words and the pill's spinning ring
// tell them apart. The return after the switch serves a value outside the enumerators.
QColor syncStateColor(SyncState state, const QWidget* w) {
    const AppColors& c = AppThemeContext::appColors(w);
    switch (state) {
    case SyncState::synced: return c.good;
    case SyncState::pending: return c.warn;
    case SyncState::failed: return c.bad;
    case SyncState::offline: return c.warn;
    }
    return c.warn;
}

namespace {
// Takes the colour by value, so the caller's own colour keeps its alpha.
QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}
// Straight-line blend of each channel: t = 0 gives a, t = 1 gives b. Alpha is not blended, so the
// result is opaque even when an input is not.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}
}  // namespace

Dot::Dot(int diameter, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(diameter, diameter);
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paintColour(this, color_));
    p.drawEllipse(rect());
}

// Ignored lets a layout give the label any width, whatever its text would like; with the zero
// minimum width below, long text never holds a row open.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Replaces QLabel's own drawing, so the text is drawn as plain characters on one line, already cut
// by shownText. The font and ink are still the label's own.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect(), int(alignment() | Qt::TextSingleLine), shownText());
}

QSize ElidedLabel::sizeHint() const {
    return label_hints::of(*this).hint;
}

// Only the height is a real minimum. Width 0 lets the label shrink until the ellipsis takes over.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, label_hints::of(*this).minimum.height()};
}

// Whether the text is shown whole at the label's width, known from its size
// hint without shaping the text again: the hint of a plain one-line text is
// at least its advance, which is what a cut compares with the width. Any
// other text (markup, a line break or a tab, a buddy's mnemonic) is cut as
// Qt cuts it.
bool ElidedLabel::wholeFits() const {
    return !wordWrap() && label_hints::plainLine(*this) && sizeHint().width() <= cutWidth_;
}

// Keeps the last cut with the text, font and width it was made for, and cuts again when one of
// them differs. The width starts at -1, which no widget has, so the first call always fills the
// cache.
QString ElidedLabel::shownText() const {
    if (cutWidth_ != width() || cutFrom_ != text() || cutFont_ != font()) {
        cutFrom_ = text();
        cutFont_ = font();
        // Must be set before wholeFits, which compares the hint with cutWidth_. With a hint of 80,
        // a width of 80 keeps the text as it is, while 79 goes through elidedText.
        cutWidth_ = width();
        cut_ = wholeFits() ? cutFrom_ : fontMetrics().elidedText(cutFrom_, Qt::ElideRight, cutWidth_);
    }
    return cut_;
}

// The pill's leading mark: a 7 px dot, or a 9 px spinning ring while pending.
class SyncMarker : public QWidget {
public:
    explicit SyncMarker(QWidget* parent) : QWidget(parent) {
        setFixedSize(9, 9);
        spin_.setInterval(50);
        connect(&spin_, &QTimer::timeout, this, [this] {
            // 30 degrees every 50 ms is 12 steps, so a full turn takes 600 ms. The remainder keeps
            // the angle below 360.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    // The timer runs only while spinning, so a settled pill causes no repaints. The angle is kept
    // on a stop, and the next spin goes on from there.
    void set(bool spinning, const QColor& color) {
        spinning_ = spinning;
        color_ = color;
        if (spinning) spin_.start(); else spin_.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (spinning_) {
            p.setPen(QPen(paintColour(this, color_), 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negated start
            // turns the ring clockwise and 270 leaves a quarter open. The 0.8 inset is half the
            // pen's width: the stroke just fills the 9 px square without being clipped.
            p.drawArc(QRectF(0.8, 0.8, 7.4, 7.4), -angle_ * 16, 270 * 16);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(paintColour(this, color_));
            p.drawEllipse(QRectF(1, 1, 7, 7));
        }
    }

private:
    QTimer spin_;
    bool spinning_ = false;
    int angle_ = 0;
    QColor color_;
};

// The marker and label are made before setState runs, because it writes to both. The label's text
// and final ink come from that call.
SyncPill::SyncPill(SyncState state, int pending, QWidget* parent)
    : QWidget(parent), state_(state), pending_(pending) {
    setObjectName(QStringLiteral("sync.pill"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(6);
    marker_ = new SyncMarker(this);
    row->addWidget(marker_, 0, Qt::AlignVCenter);
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    label_ = styledLabel({}, f, Qt::black, this);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setState(state, pending);
}

// The single place where the mark, words, ink and tooltip change together, so they cannot disagree
// about the state.
void SyncPill::setState(SyncState state, int pending) {
    state_ = state;
    pending_ = pending;
    const QColor c = syncStateColor(state, this);
    marker_->set(state == SyncState::pending, c);
    label_->setText(syncPillLabel(state, pending));
    // The ink is moved a quarter of the way to the surface's text colour: a channel of 200 against
    // 40 becomes 160.
    AppTheme::setInk(label_, mix(c, AppThemeContext::scheme(this).onSurface, 0.25));
    setToolTip(syncPillTooltip(state, pending));
    // The width policy is Fixed, so the pill is as wide as its hint; the layout around it has to
    // ask again after the words change.
    updateGeometry();
    update();
}

QSize SyncPill::sizeHint() const { return {layout()->sizeHint().width(), 26}; }

void SyncPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(syncStateColor(state_, this), 0.12));
    // A radius of 13 is half the fixed height of 26, which makes the ends full half circles.
    p.drawRoundedRect(QRectF(rect()), 13, 13);
}

// A stretch on each side keeps the dot and text together in the middle of the band.
SyncStrip::SyncStrip(SyncState state, int pending, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sync.strip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    row->addStretch(1);
    dot_ = new Dot(6, Qt::transparent, this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    const auto& d = AppThemeContext::appText(this).detail;
    text_ = new ElidedLabel({}, this);
    text_->setFont(d.font());
    // Replaces the label's Ignored policy: between two stretches it has to ask for its hinted
    // width, yet it can still be squeezed down to an ellipsis.
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setState(state, pending);
}

// Synced folds the strip to height 0 and hides it; any other state brings back the 20 px band. The
// texts are set even while hidden, so no old message remains.
void SyncStrip::setState(SyncState state, int pending) {
    state_ = state;
    pending_ = pending;
    const bool shown = state != SyncState::synced;
    setFixedHeight(shown ? 20 : 0);
    setVisible(shown);
    const QColor c = syncStateColor(state, this);
    // dot_ is held as a plain QWidget because the header declares Dot after the strip. The cast
    // holds as the constructor puts nothing but a Dot there.
    static_cast<Dot*>(dot_)->setColor(c);
    text_->setText(syncStripText(state, pending));
    AppTheme::setInk(text_, c);
    // Measured after the new text is set, and in the font given by the constructor. The limit
    // stops the label from growing past its words, which would pull the dot and text off centre.
    text_->setMaximumWidth(text_->fontMetrics().horizontalAdvance(text_->text()) + 2);
    update();
}

QString SyncStrip::text() const { return state_ == SyncState::synced ? QString() : text_->text(); }

void SyncStrip::paintEvent(QPaintEvent*) {
    if (state_ == SyncState::synced) return;
    QPainter p(this);
    p.fillRect(rect(), withAlpha(syncStateColor(state_, this), 0.14));
}

// Colours left unset in the options come from the scheme. With shrink the label is an ElidedLabel
// that takes the spare width and may be cut; without it the chip stays as wide as its text.
TagChip::TagChip(const QString& label, TagChipOptions o, QWidget* parent) : QWidget(parent) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    fill_ = o.fill.value_or(s.surfaceContainerHigh);
    textColor_ = o.textColor.value_or(s.onSurfaceVariant);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    if (o.dot) row->addWidget(new Dot(6, *o.dot, this), 0, Qt::AlignVCenter);
    const auto& tag = AppThemeContext::appText(this).tag;
    const QString shown = o.upperCase ? label.toUpper() : label;
    if (o.shrink) {
        label_ = new ElidedLabel(shown, this);
        label_->setFont(tag.font());
    } else {
        label_ = styledLabel(shown, tag.font(), textColor_, this);
    }
    // The shrinking label has only been given a font so far, so this is where it gets its ink.
    AppTheme::setInk(label_, textColor_);
    row->addWidget(label_, o.shrink ? 1 : 0, Qt::AlignVCenter);
    setSizePolicy(o.shrink ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    upperCase_ = o.upperCase;
    // A chip made before it is placed takes its colours from the theme it
    // lands in: the label's ink is kept by its token and looked up again.
    followTheme(this, [this] { AppTheme::retheme(this); });
}

void TagChip::setText(const QString& label) { label_->setText(upperCase_ ? label.toUpper() : label); }

void TagChip::setColours(const QColor& fill, const QColor& textColor) {
    // Unchanged colours return early, so callers may repeat this call without causing a repaint.
    if (fill == fill_ && textColor == textColor_) return;
    fill_ = fill;
    textColor_ = textColor;
    AppTheme::setInk(label_, textColor_);
    update();
}

void TagChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paintColour(this, fill_));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace qrd
