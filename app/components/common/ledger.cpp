/*
 * Builds the stacked rows and cards of list-like pages from Qt layouts and the theme's fonts and
 * colours. A page starts with ledgerPage, which returns an empty column layout without margins or
 * spacing, so sections, facts and rules bring their own gaps as margins. Sections, facts and the
 * identity card take their content once, in the constructor. The danger button and the index rows
 * instead hold a callback, run it when activated and paint their own outline or tint, reading
 * those colours at paint time.
 */
#include "app/components/common/ledger.h"

#include "app/components/common/form_factor.h"
#include "app/components/common/glyph_painter.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/theme/app_tokens.h"
#include "app/theme/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace qrd {

namespace {
// Starts from the theme's bodyMedium and replaces size and weight, keeping its other settings.
// Pixel sizes are whole numbers, so 12.5 is rounded to 13.
QFont bodyAt(const QWidget* w, qreal size, QFont::Weight weight) {
    QFont f = AppThemeContext::of(w).textTheme.bodyMedium.font();
    f.setPixelSize(qRound(size));
    f.setWeight(weight);
    return f;
}
}  // namespace

QWidget* makeDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    AppTheme::setSurface(line, {AppThemeContext::scheme(line).outlineVariant, QColor()});
    return line;
}

// Nests a centring row inside the scrolled widget and puts the column in the middle of it. The
// caller fills the returned layout from top to bottom.
QVBoxLayout* ledgerPage(QScrollArea* scroll, const QString& name, int maxWidth) {
    // The content follows the viewport's width, which gives the stretches below something to share
    // out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);  // the page's surface shows through
    auto* content = new QWidget;
    content->setObjectName(name + QStringLiteral(".body"));
    auto* centre = new QHBoxLayout(content);
    auto* column = new QWidget(content);
    column->setObjectName(name + QStringLiteral(".column"));
    column->setMaximumWidth(maxWidth);
    // Stretches of 1, 100 and 1 give the column nearly the full width: of 1020 px it gets about
    // 1000. Once maxWidth caps it, the rest is split evenly between the two sides.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // The scroll area takes ownership of content here. Its layout is set beforehand, because Qt
    // may not show a widget whose layout is added after setWidget.
    scroll->setWidget(content);
    return list;
}

int ledgerMargin(const QWidget* place) { return isDesktop(Breakpoints::of(place)) ? 20 : 14; }

LedgerSection::LedgerSection(const QString& title, const QList<QWidget*>& children, const QString& subtitle,
                             bool first, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // The gap above belongs to the section itself, so the first one on a page passes first to sit
    // flush with the top.
    outer->setContentsMargins(0, first ? 0 : 14, 0, 0);
    outer->addWidget(new PanelCard(panelColumn(title, children, subtitle, 4)));
}

// One row with a 120 px label column and a value that takes the remaining width. The loading state
// is chosen at construction, so showing the real value takes a new LedgerFact.
LedgerFact::LedgerFact(const QString& label, const QString& value, bool last, bool figures, bool loading,
                       QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, last ? 0 : 10);
    row->setSpacing(0);
    const auto& ls = AppThemeContext::of(this).textTheme.labelSmall;
    if (loading) {
        auto* l = new SkeletonLine(ls, std::nullopt, 72);
        row->addWidget(l, 0, Qt::AlignTop);
        // The 72 px placeholder plus 48 px of space fills the same 120 px as the real label, so
        // values don't shift sideways when loading ends.
        row->addSpacing(120 - 72);
        // A copy, so the smaller size stays local and the theme's style is unchanged.
        TextStyle body = AppThemeContext::of(this).textTheme.bodyMedium;
        body.size = 12.5;
        row->addWidget(new SkeletonLine(body, 0.55), 1, Qt::AlignTop);
        // While loading, label and value are ignored and no child named "ledger.value" exists.
        return;
    }
    auto* l = styledLabel(label.toUpper(), ls.font(), ls.color.value_or(QColor()));
    // A fixed width lines up the values of facts stacked above one another.
    l->setFixedWidth(120);
    row->addWidget(l, 0, Qt::AlignTop);
    // Figures use the theme's own factValue font and can be selected for copying; other values use
    // the body font.
    QFont vf = figures ? AppThemeContext::appText(this).factValue.font() : bodyAt(this, 12.5, QFont::Medium);
    auto* v = styledLabel(value, vf, AppThemeContext::scheme(this).onSurface);
    v->setObjectName(QStringLiteral("ledger.value"));
    v->setTextFormat(Qt::PlainText);  // names and ids stay text, whatever they hold
    v->setWordWrap(true);
    if (figures) v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(v, 1, Qt::AlignTop);
}

LedgerRule::LedgerRule(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    // With the 1 px line the rule is 57 px high: 30 above, 26 below.
    col->setContentsMargins(0, 30, 0, 26);
    col->addWidget(makeDivider());
}

namespace {
// A free function, because LedgerIdentity must hand the finished body to its PanelCard base before
// its own constructor body runs.
QWidget* identityBody(const QString& initials, const QString& name, const QString& tag) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* avatar = new QLabel(initials);
    avatar->setObjectName(QStringLiteral("ledger.avatar"));
    avatar->setFixedSize(72, 72);
    avatar->setTextFormat(Qt::PlainText);
    avatar->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(22);
    f.setWeight(QFont::Bold);
    avatar->setFont(f);
    const ColorScheme& s = AppThemeContext::scheme(body);
    // The radius of 36 is half the 72 px side, which turns the square label into a disc.
    AppTheme::setSurface(avatar, {s.primary, QColor(), 36});
    AppTheme::setInk(avatar, QColor(Qt::white));
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* n = styledLabel(name, AppThemeContext::of(body).textTheme.titleLarge.font(), s.onSurface);
    n->setObjectName(QStringLiteral("ledger.name"));
    n->setTextFormat(Qt::PlainText);
    n->setAlignment(Qt::AlignCenter);
    col->addWidget(n);
    col->addSpacing(6);
    const AppColors& c = AppThemeContext::appColors(body);
    col->addWidget(new TagChip(tag, {c.goodContainer, c.onGoodContainer, std::nullopt, false}), 0,
                   Qt::AlignHCenter);
    return body;
}
}  // namespace

LedgerIdentity::LedgerIdentity(const QString& initials, const QString& name, const QString& tag,
                               QWidget* parent)
    : PanelCard(identityBody(initials, name, tag), {}, parent) {}

// busy_ starts false and the setBusy call at the end applies the requested state, so enabled flag
// and text are set in one place.
LedgerDangerButton::LedgerDangerButton(const QString& label, std::function<void()> action, bool busy,
                                       bool withIcon, QWidget* parent)
    : QPushButton(label, parent), label_(label), busy_(false), withIcon_(withIcon), action_(std::move(action)) {
    setMinimumHeight(40);
    connect(this, &QPushButton::clicked, this, [this] {
        // Checked here as well as through setEnabled, so the action stays blocked even if other
        // code enables the button while it is busy. An empty action is allowed and does nothing.
        if (!busy_ && action_) action_();
    });
    setBusy(busy);
}

// Clears text() while busy; label_ keeps the words so they can be put back. Painting uses label_
// and busy_, not text().
void LedgerDangerButton::setBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
    setText(busy ? QString() : label_);
    update();
}

// Draws the whole button without calling the base class: the outline, then either the busy arc or
// the icon and label.
void LedgerDangerButton::paintEvent(QPaintEvent*) {
    const AppColors& c = AppThemeContext::appColors(this);
    QColor border = AppThemeContext::scheme(this).error;
    border.setAlphaF(0.5);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel of inset keeps the 1 px outline inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (busy_) {
        p.setPen(QPen(AppThemeContext::scheme(this).error, 2, Qt::SolidLine, Qt::RoundCap));
        QRectF spin(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
        // starts at the top and runs three quarters round, leaving the upper right quarter open.
        // The inset of 1 is half the pen's width.
        p.drawArc(spin.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    const int tw = QFontMetrics(f).horizontalAdvance(label_);
    const int iconW = withIcon_ ? 15 + 8 : 0;
    // Centres icon and label as one group. In a 200 px button with an 80 px label, the icon and
    // its gap take 23, so the icon starts at 48 and the text at 71.
    int x = (width() - tw - iconW) / 2;
    if (withIcon_) {
        paintGlyph(p, Glyph::close, QRectF(x, (height() - 15) / 2.0, 15, 15), c.danger);
        x += iconW;
    }
    p.setPen(c.danger);
    // The 2 spare pixels keep the last letter from being clipped where it reaches past its
    // advance.
    p.drawText(QRect(x, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

LedgerIndexRow::LedgerIndexRow(const QString& title, const QString& detail, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent relies on to
    // show and clear the tint.
    setAttribute(Qt::WA_Hover);
    // A plain QWidget has no text of its own for a screen reader to announce.
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 12, 4, 12);
    row->setSpacing(12);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* t = styledLabel(title, bodyAt(this, 13, QFont::Medium), AppThemeContext::scheme(this).onSurface);
    t->setTextFormat(Qt::PlainText);
    col->addWidget(t);
    const auto& bs = AppThemeContext::of(this).textTheme.bodySmall;
    auto* d = styledLabel(detail, bs.font(), bs.color.value_or(QColor()));
    d->setTextFormat(Qt::PlainText);
    d->setWordWrap(true);
    col->addWidget(d);
    row->addLayout(col, 1);
    row->addWidget(new GlyphIcon(Glyph::chevronRight, 18, AppThemeContext::appColors(this).faint));
}

// Acts on release, so a press can be called off by dragging outside the row before letting go.
void LedgerIndexRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void LedgerIndexRow::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
        e->accept();
        if (onTap_) onTap_();
        return;
    }
    // Other keys go on to the base class, which leaves them for the parent widgets.
    QWidget::keyPressEvent(e);
}

// The hover tint, and under the keyboard a ring in the primary colour.
void LedgerIndexRow::paintEvent(QPaintEvent*) {
    const bool hover = underMouse();
    if (!hover && !hasFocus()) return;
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the ring's 2 px width so that its outer edge isn't cut off.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(hasFocus() ? QPen(t.scheme.primary, 2) : Qt::NoPen);
    p.setBrush(hover ? t.hover : QColor(Qt::transparent));
    p.drawRoundedRect(r, 8, 8);
}

// The divider goes in before each row but the first: three rows give two dividers, one row or an
// empty list none. The layout makes the rows children of this widget.
LedgerIndex::LedgerIndex(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            col->addWidget(makeDivider());
            ++dividers_;
        }
        col->addWidget(rows[i]);
    }
}

}  // namespace qrd
