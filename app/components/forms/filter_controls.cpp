/*
 * Builds the filter panel's controls out of custom-painted widgets that keep little state and
 * report choices through callbacks. A segmented row and a date-time field only announce a choice;
 * what they show changes when the caller sets the new selection or value. The field chains two
 * overlay pickers, first the day and then, if wanted, the time, and calls back once both are
 * settled. The menu button lends its panel to an overlay while the menu is open and takes it back
 * on close, so the panel's parent tells who must delete it. Overlay callbacks hold guarded
 * pointers, since a widget can end before its overlay does.
 */
#include "app/components/forms/filter_controls.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/forms/time_picker.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

// ---- Labels ------------------------------------------------------------------

AppSectionLabel::AppSectionLabel(const QString& label, std::optional<QString> hint, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label)) {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(label_, t.text.sectionLabel, t.scheme.onSurfaceVariant);
    // The stretch stands between label and hint, so a hint added after it is pushed to the right
    // end.
    auto* row = Row{label_, Stretch{}}.margins(0, 0, 0, 6).build();
    if (hint) {
        auto* h = new QLabel(*hint);
        h->setObjectName(QStringLiteral("section_label.hint"));
        TextStyle s = t.text.detail;
        s.size = 10;
        AppTheme::styleText(h, s, Paint::withOpacity(t.scheme.onSurfaceVariant, 0.65));
        row->addWidget(h);
    }
    // The labels were made without a parent; setting the layout makes them children of this
    // widget, which then deletes them.
    setLayout(row);
}

// Upper-cases once, at construction: a text set later through QLabel::setText shows as given.
FilterHeading::FilterHeading(const QString& label, QWidget* parent) : QLabel(label.toUpper(), parent) {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(this, t.text.sectionLabel, t.scheme.onSurfaceVariant);
    setContentsMargins(0, 0, 0, 6);
}

// ---- Segmented row -------------------------------------------------------------

class SegmentedRowBase::Segment : public QAbstractButton {
public:
    // A segment keeps its index but no selected state of its own. Painting reads the owner's
    // selected_, so two segments can't both look selected.
    Segment(SegmentedRowBase* owner, int index, const QString& label, std::optional<FieldIcon> icon)
        : owner_(owner), index_(index), icon_(icon) {
        setText(label);
        setFixedHeight(kSegmentHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(AppThemeContext::appText(this).detail.font());
        // Text, then the icon side with a 4 px gap, then 8 px at each end: 40 px of text with a 12
        // px icon asks for 40 + 16 + 16 = 72.
        return {fm.horizontalAdvance(text()) + (icon_ ? owner_->iconSize_ + 4 : 0) + 16, kSegmentHeight};
    }
    // Far below the hint, so a narrow row can squeeze its segments; paintEvent then clips the
    // text.
    QSize minimumSizeHint() const override { return {24, kSegmentHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeData& t = AppThemeContext::of(this);
        const bool on = owner_->selected_ == index_;
        const QRectF r(rect());
        // Selection wins over press and hover, so the selected segment shows no hover tint.
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.scheme.primary);
            p.drawPath(Paint::roundedRect(r, 8));
        } else if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? t.highlight : t.hover);
            p.drawPath(Paint::roundedRect(r, 8));
        }
        if (hasFocus()) {
            p.setPen(QPen(on ? t.scheme.onPrimary : t.scheme.outline, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawPath(Paint::roundedRect(r.adjusted(2, 2, -2, -2), 6));
        }
        const QColor ink = on ? t.scheme.onPrimary : t.scheme.onSurfaceVariant;
        const TextStyle style = t.text.detail;
        const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(text());
        const int side = owner_->iconSize_;
        const double total = textWidth + (icon_ ? side + 4 : 0);
        // Centres icon and text as one block. In a 100 px segment, 40 px of text and a 12 px icon
        // make 56, so the icon starts at 22 and the text at 38. Content too wide starts at 4
        // instead of a negative x, so its beginning stays readable and the clip cuts its end.
        double x = std::max(4.0, (r.width() - total) / 2);
        p.setClipRect(r.adjusted(2, 0, -2, 0));
        if (icon_) {
            paintFieldIcon(p, *icon_, QRectF(x, r.center().y() - side / 2.0, side, side), ink);
            x += side + 4;
        }
        Paint::text(p, QRectF(x, r.center().y() - style.lineHeight / 2, r.width() - x, style.lineHeight), text(),
                    style, ink);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The arrows move the focus only and pick nothing. At either end segment() returns null
        // and the focus stays, yet the key is still accepted so that no parent widget acts on it.
        const int step = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
        if (step) {
            if (QAbstractButton* next = owner_->segment(index_ + step)) next->setFocus(Qt::TabFocusReason);
            e->accept();
            return;
        }
        // QAbstractButton handles Space by itself but not Enter, so Enter is turned into a click
        // here and takes the same path as the mouse.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    SegmentedRowBase* owner_;
    int index_;
    std::optional<FieldIcon> icon_;
};

// A selected index outside the labels, such as the -1 that indexOf gives for an unknown value,
// leaves every segment unselected. The order of segments_ is the order of the labels, and the
// index sent to segmentTapped relies on it.
SegmentedRowBase::SegmentedRowBase(QStringList labels, QList<std::optional<FieldIcon>> icons, int selected,
                                   bool readOnly, QWidget* parent)
    : QWidget(parent), selected_(selected), readOnly_(readOnly) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        // value(i) gives an empty icon when the icon list is shorter than the labels, where
        // indexing would go out of range.
        auto* s = new Segment(this, i, labels[i], icons.value(i));
        // A click only reports the index. selected_ stays as it was until setSelectedIndex is
        // called, so a caller that ignores the tap leaves the row unchanged.
        connect(s, &QAbstractButton::clicked, this, [this, i] { segmentTapped(i); });
        row->addWidget(s, 1);
        segments_.append(s);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Read-only needs both blocks: the mouse attribute covers the row with its children, but keys
    // would still reach a segment that can take the focus.
    if (readOnly_) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.6);
        setGraphicsEffect(dim);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        for (Segment* s : segments_) s->setFocusPolicy(Qt::NoFocus);
    }
}

// Null for an index out of range, which the arrow keys count on at both ends of the row.
QAbstractButton* SegmentedRowBase::segment(int index) const {
    return index >= 0 && index < segments_.size() ? segments_[index] : nullptr;
}

void SegmentedRowBase::setIconSize(int px) {
    iconSize_ = px;
    // The icon side is part of each segment's size hint, so the layout must be told as well as the
    // paint.
    for (Segment* s : segments_) s->updateGeometry(), s->update();
}

// Repaints without calling back, so a caller may use it inside its own change handler without a
// loop. An index of -1 clears the selection.
void SegmentedRowBase::setSelectedIndex(int index) {
    selected_ = index;
    for (Segment* s : segments_) s->update();
}

void SegmentedRowBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppThemeContext::scheme(this);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerHigh);
    // The half-pixel inset centres the 1 px pen on whole pixels; without it the outer half of the
    // line would fall outside the widget.
    p.drawPath(Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10));
}

// ---- Date-time field -----------------------------------------------------------

namespace {
constexpr int kDateTimeHeight = 40;

// Shared by sizeHint and paintEvent, so the day is measured in the font it is painted in.
TextStyle dateTimeStyle(const QWidget* place) {
    TextStyle s = AppThemeContext::appText(place).stamp;
    s.size = 13;
    s.lineHeight = 20;
    return s;
}
}  // namespace

AppDateTimeField::AppDateTimeField(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kDateTimeHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppDateTimeField::sizeHint() const {
    const QFontMetrics fm(dateTimeStyle(this).font());
    // Left padding, label column, text, gap, icon and right padding: the fixed parts add up to 92,
    // so 80 px of text asks for 172.
    return {12 + 44 + fm.horizontalAdvance(text()) + 8 + 16 + 12, kDateTimeHeight};
}

// Doesn't call onChanged, so the caller can set the value from that callback.
void AppDateTimeField::setValue(const QDateTime& value) {
    params_.value = value;
    update();
}

// No repaint is needed, since the bounds aren't painted; pick() reads them when it opens the date
// picker. Without a first day, earliest() works one out from the current value.
void AppDateTimeField::setBounds(std::optional<QDate> first, const QDate& last) {
    params_.first = first;
    params_.last = last;
}

// Null when there is no picker, when it was deleted, or when its layer is already closing. pick()
// can therefore open a new one during the closing of the last.
DatePickerDialog* AppDateTimeField::datePicker() const {
    const OverlayLayer* l = datePicker_ ? OverlayLayer::of(datePicker_) : nullptr;
    return l && !l->isClosing() ? datePicker_.data() : nullptr;
}

TimePickerDialog* AppDateTimeField::timePicker() const {
    const OverlayLayer* l = timePicker_ ? OverlayLayer::of(timePicker_) : nullptr;
    return l && !l->isClosing() ? timePicker_.data() : nullptr;
}

void AppDateTimeField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    p.setPen(QPen(hasFocus() ? t.scheme.onSurface : t.scheme.outlineVariant, 1));
    p.setBrush(t.scheme.surfaceContainerHigh);
    p.drawPath(Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10));
    const double mid = height() / 2.0;
    const TextStyle label = t.text.fieldLabel;
    Paint::text(p, QRectF(12, mid - label.lineHeight / 2, 44, label.lineHeight),
                QFontMetricsF(label.font()).elidedText(params_.label.toUpper(), Qt::ElideRight, 44), label,
                t.scheme.onSurfaceVariant);
    const double iconLeft = width() - 12 - 16;
    paintFieldIcon(p, FieldIcon::event, QRectF(iconLeft, mid - 8, 16, 16), t.scheme.onSurfaceVariant);
    const TextStyle style = dateTimeStyle(this);
    // The value sits between the label column and the icon with 8 px to spare. At a width of 200
    // the icon starts at 172, so the value runs from 56 to 164.
    const QRectF valueRect(12 + 44, mid - style.lineHeight / 2, iconLeft - 8 - 56, style.lineHeight);
    const QString day = forms::dateTimeFieldText(params_.value, false);
    const QFontMetricsF fm(style.font());
    Paint::text(p, valueRect, fm.elidedText(day, Qt::ElideRight, valueRect.width()), style, t.scheme.onSurface);
    if (params_.withTime) {
        TextStyle bold = style;
        bold.weight = 600;
        // Day and time are painted apart because their weights differ. The two spaces match the
        // gap in text(), and the time gets what is left of the value's width, or is left out when
        // nothing is.
        const double x = fm.horizontalAdvance(day + QStringLiteral("  "));
        const QRectF timeRect = valueRect.adjusted(x, 0, 0, 0);
        if (timeRect.width() > 0)
            Paint::text(p, timeRect,
                        QFontMetricsF(bold.font()).elidedText(forms::hhmm(params_.value), Qt::ElideRight, timeRect.width()),
                        bold, t.scheme.onSurface);
    }
}

void AppDateTimeField::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
    pick();
}

void AppDateTimeField::keyPressEvent(QKeyEvent* event) {
    if (isOpenKey(event)) {
        event->accept();
        pick();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Does nothing while either picker is up, so a second click or key can't stack dialogs. An invalid
// last day means no upper limit. The value stays untouched here: the chosen day goes to pickTime,
// and only if the field still exists.
void AppDateTimeField::pick() {
    if (datePicker() || timePicker()) return;
    QPointer<AppDateTimeField> self = this;
    datePicker_ = DatePickerDialog::open(this, params_.value.date(), earliest(),
                                         params_.last.isValid() ? std::optional<QDate>(params_.last) : std::nullopt,
                                         [self](const QDate& day) {
                                             if (self) self->pickTime(day);
                                         });
}

// Second step of pick(). Without a time the day is reported at once, at local midnight; otherwise
// nothing is reported until the time picker confirms or closes.
void AppDateTimeField::pickTime(const QDate& day) {
    if (!params_.withTime) {
        callBack("date-time field", params_.onChanged, forms::atLocalMidnight(day));
        return;
    }
    QPointer<AppDateTimeField> self = this;
    const QTime initial = params_.value.time();
    // Always the 24-hour picker, as every other time in the program.
    timePicker_ = TimePickerDialog::open(this, QString(), initial, [self, day](const QTime& t) {
        if (self) callBack("date-time field", self->params_.onChanged, forms::atTimeOfDay(day, t.hour(), t.minute()));
    });
    // A cancelled time keeps the value's hour and minute.
    const OverlayLayer* layer = OverlayLayer::of(timePicker_);
    // Runs for any way of closing, so a time already confirmed must return early or onChanged
    // would get the old time after the new one. Example: a value at 07:30, the 5th picked, then
    // the time cancelled, reports the 5th at 07:30.
    connect(layer, &OverlayLayer::closed, this, [self, day, initial] {
        // With the dialog gone there is no telling whether it was confirmed, so nothing is
        // reported.
        if (!self || !self->timePicker_) return;
        if (self->timePicker_->property("confirmed").toBool()) return;
        callBack("date-time field", self->params_.onChanged, forms::atTimeOfDay(day, initial.hour(), initial.minute()));
    });
}

// ---- Filter menu button ----------------------------------------------------------

namespace {
constexpr int kFilterMinHeight = 48;
// How far the menu overlaps the button's edge, whether it opens below or above.
constexpr int kFilterLift = 6;
}  // namespace

FilterMenuButton::FilterMenuButton(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), panel_(params_.panel) {
    setObjectName(params_.menuKey);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kFilterMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button owns the panel from here on and keeps it as a hidden child until the menu opens.
    if (panel_) {
        panel_->setParent(this);
        panel_->hide();
    }
}

// With the menu closed the panel is a child and goes with the button. With it open the panel hangs
// in the layer, so it is deleted by hand before the layer is dismissed. The closed handler's own
// guard wouldn't help: a QPointer to this button stays set until the base destructors run, hence
// the disconnect first.
FilterMenuButton::~FilterMenuButton() {
    if (layer_) {
        // The panel ends with the button: it is not handed back into a
        // button that is ending (the layer's close would do so).
        disconnect(layer_, nullptr, this, nullptr);
        if (panel_ && panel_->parent() != this) delete panel_.data();
        layer_->dismiss();
    }
}

// Asked anew at each call, with the compact flag of the current width, so a resize alone can
// change the tags.
QStringList FilterMenuButton::tags() const { return params_.tagsFor ? params_.tagsFor(compact()) : QStringList(); }

QSize FilterMenuButton::sizeHint() const { return {520, kFilterMinHeight}; }
QSize FilterMenuButton::minimumSizeHint() const { return {120, kFilterMinHeight}; }

// Compares with what paintEvent last recorded and skips the repaint when the tags read the same.
// An empty painted_ means the face isn't fully known, so it repaints.
void FilterMenuButton::refresh() {
    if (!painted_ || tags() != *painted_) update();
}

void FilterMenuButton::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    p.setPen(QPen(hasFocus() ? t.scheme.onSurface : t.scheme.outlineVariant, 1));
    p.setBrush(t.scheme.surfaceContainer);
    p.drawPath(Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14));
    // Padding 12 left, 8 top, right and bottom.
    const QRectF inner = QRectF(rect()).adjusted(12, 8, -8, -8);
    const double mid = inner.center().y();
    double x = inner.left();
    paintFieldIcon(p, FieldIcon::tune, QRectF(x, mid - 9, 18, 18), t.scheme.onSurface);
    x += 18;
    if (showsWord()) {
        x += 8;
        const TextStyle title = AppTheme::scaledStyle(this, t.textTheme.titleSmall);
        const QString word = QStringLiteral("Filters");
        Paint::text(p, QRectF(x, mid - title.lineHeight / 2, 80, title.lineHeight), word, title, t.scheme.onSurface);
        x += QFontMetricsF(title.font()).horizontalAdvance(word);
    }
    // From here x is where the tags begin. A compact button 400 px wide has its icon at 12 to 30,
    // no word, tags from 40, and its arrow at 392 - 24 = 368.
    x += 10;
    const double arrowLeft = inner.right() - 24;
    paintFieldIcon(p, FieldIcon::keyboardArrowDown, QRectF(arrowLeft, mid - 12, 24, 24), t.scheme.onSurfaceVariant);
    p.save();
    // Tags neither wrap nor shrink; those that don't fit are cut at the arrow.
    p.setClipRect(QRectF(x, inner.top(), arrowLeft - x, inner.height()));
    const TextStyle tag = AppTheme::scaledStyle(this, t.text.tag);
    const QFontMetricsF fm(tag.font());
    // Fetched once, so the tags recorded for refresh() are the very ones painted below.
    const QStringList shown = tags();
    // Known to be on its face only when all of it was painted.
    painted_ = event->rect().contains(rect()) ? std::optional(shown) : std::nullopt;
    for (const QString& text : shown) {
        // The text plus 8 px each side and 3 px above and below: 50 px of text makes a 66 px chip,
        // and the next starts 72 px further on.
        const QRectF chip(x, mid - (tag.lineHeight + 6) / 2, fm.horizontalAdvance(text) + 16, tag.lineHeight + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.surfaceContainerHigh);
        p.drawPath(Paint::roundedRect(chip, 10));
        Paint::text(p, chip.adjusted(8, 3, -8, -3), text, tag, t.scheme.onSurface);
        x = chip.right() + 6;
    }
    p.restore();
}

void FilterMenuButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
    openMenu();
}

void FilterMenuButton::keyPressEvent(QKeyEvent* event) {
    if (isOpenKey(event)) {
        event->accept();
        openMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Moves the panel out of the button into a scrolling card on a new overlay layer. Does nothing if
// the menu is already open or the panel was deleted elsewhere.
void FilterMenuButton::openMenu() {
    if (isMenuOpen() || !panel_) return;
    auto* card = new SurfaceCard(&ColorScheme::surfaceContainer, 14, true);
    card->setObjectName(params_.menuKey + QStringLiteral(".menu"));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, "clear");
    auto* holder = new QWidget;
    // Setting the layout makes the panel a child of holder, so the button no longer owns it until
    // the layer closes.
    holder->setLayout(Column{Aligned{panel_.data(), Qt::AlignTop | Qt::AlignHCenter}, Stretch{}}.margins(16).build());
    // The panel was hidden explicitly, and Qt doesn't show such a child along with its parent.
    panel_->show();
    scroll->setWidget(holder);
    scroll->setFixedHeight(params_.panelHeight);
    card->setLayout(Column{scroll}.margins(1, 20, 1, 19).build());
    QPointer<FilterMenuButton> self = this;
    // Reads the button's position and size at each call rather than once at opening. A set
    // menuWidth is capped by the window: 600 in a 500 px window gives 500. Without one the width
    // follows the button's.
    auto place = [self](const QSize& window) {
        if (!self) return QRect();
        const QRect at(self->mapTo(self->window(), QPoint(0, 0)), self->size());
        const int width = self->params_.menuWidth > 0 ? std::min(self->params_.menuWidth, window.width())
                                                      : forms::filterMenuWidth(at.width());
        return forms::menuRect(at, window, width,
                               forms::filterMenuMaxHeight(self->params_.panelHeight), kFilterLift);
    };
    layer_ = OverlayLayer::open(this, card, place);
    // Hiding comes before the move, so the panel doesn't appear on the button's face.
    connect(layer_, &OverlayLayer::closed, this, [self] {
        if (!self || !self->panel_) return;
        // The panel lives with the button between openings.
        self->panel_->hide();
        self->panel_->setParent(self);
    });
    // The first control of the panel takes the focus, so Tab walks the panel.
    QWidget* first = nullptr;
    for (QWidget* w : panel_->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show once the panel does; isVisible would
        // fail for all of them if the panel isn't on screen yet.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(panel_) && w->isEnabled()) {
            first = w;
            break;
        }
    }
    (first ? first : panel_.data())->setFocus(Qt::PopupFocusReason);
}

// Only asks the layer to go; the panel comes back in the closed handler set up by openMenu.
void FilterMenuButton::closeMenu() {
    if (layer_) layer_->dismiss();
}

}  // namespace qrd
