/*
 * Draws a chip that sums up the current filter and opens a panel under it for editing. The owner
 * passes the filter and shift spec to setInputs, which repaints the chip and forwards them to the
 * panel's follow. Each edit in the panel ends in emitFilter, which stores the new filter in f_,
 * rebuilds the controls and then calls onChanged. The panel works on its own copy of the
 * parameters, so the chip changes only when setInputs is called again. Both sides watch
 * notUsedHere, the controls that have no effect in the present place.
 */
#include "app/components/shell/shift_filter_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/forms/field_parts.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/shell/shell_menu.h"
#include "app/core/reactive/guard.h"
#include "app/core/shell/filter_panel_rules.h"
#include "app/core/shell/mine_sites.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace fp = filterpanel;

// ---- chip ----------------------------------------------------------------

ShiftFilterButton::ShiftFilterButton(Params params, QWidget* parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("filter.button"));
    // An empty list means the caller has no sites to offer, so the built-in fallback list is used.
    if (p_.sites.isEmpty()) p_.sites = fallbackSites();
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    // The count, crew and place shown depend on this set, and so does the width, so a new layout
    // is needed as well as a repaint.
    notUsedHere().watch(this, [this](const FilterNotUsed&) {
        updateGeometry();
        update();
    }, QStringLiteral("filter button"));
}

// An open panel closes together with the button it is anchored to.
ShiftFilterButton::~ShiftFilterButton() {
    if (layer_) layer_->dismiss();
}

// The panel is updated before the chip's own layout and repaint are requested. The size hint
// depends on the texts, so update() alone would leave the old width.
void ShiftFilterButton::setInputs(const ShellFilter& filter, const ShiftSpec& spec) {
    p_.filter = filter;
    p_.spec = spec;
    if (panel_) panel_->follow(filter, spec);
    updateGeometry();
    update();
}

QString ShiftFilterButton::primary() const { return fp::primaryLabel(p_.filter); }
QString ShiftFilterButton::date() const { return fp::dateLabel(p_.filter); }
// Counts only the narrowing that has an effect here; a filter on an unused control stays in
// p_.filter but is not counted.
int ShiftFilterButton::narrowing() const { return p_.filter.narrowingHere(notUsedHere()()); }
// The filter has a shift type in other periods too, so the period is tested first: a week view
// shows the sun even if night is still stored.
bool ShiftFilterButton::night() const {
    return p_.filter.period() == RulerPeriod::shift && p_.filter.shiftType() == ShiftType::night;
}
// Prefers the section to the site, unless sections are unused here; then the site name is shown
// although a section may be set.
QString ShiftFilterButton::place() const {
    if (p_.filter.section() && !notUsedHere()().contains(FilterControl::section)) return *p_.filter.section();
    return p_.filter.site().name;
}
// nullopt stands both for no crew chosen and for a crew that is ignored here, so sizeHint and
// paintEvent need just one test.
std::optional<ShiftCrew> ShiftFilterButton::crewShown() const {
    if (notUsedHere()().contains(FilterControl::crew)) return std::nullopt;
    return p_.filter.crew();
}

namespace {
TextStyle chipStyle(const QWidget* w, int weight = 600) {
    TextStyle s = AppThemeContext::of(w).textTheme.labelMedium;
    s.weight = weight;
    return s;
}
double advance(const TextStyle& s, const QString& text) { return QFontMetricsF(s.font()).horizontalAdvance(text); }
// The compact chip: the sun or moon from 8 and 16 wide, 6 to the date; after
// it the narrowing dot's 12 when shown and 10 to the edge.
constexpr double kCompactLead = 8 + 16 + 6;
// With the dot the tail is 22, without it 10. The dot has radius 3 and its centre 9 after the
// date, so it fills the last 6 of its 12.
double compactTail(bool narrowed) { return (narrowed ? 12 : 0) + 10; }
}  // namespace

// Gives the date as the compact chip really shows it. The room must be computed as in paintEvent,
// or the two would cut the text at different points.
QString ShiftFilterButton::shownDate() const {
    if (!p_.compact) return date();  // the full chip draws its date whole
    // A chip 90 wide with the dot leaves 90 - 30 - 22 = 38 for the date.
    const double room = width() - kCompactLead - compactTail(narrowing() > 0);
    return QFontMetricsF(chipStyle(this).font()).elidedText(date(), Qt::ElideRight, room);
}

QSize ShiftFilterButton::minimumSizeHint() const {
    // The compact chip is one short date: it never gives way to the ruler.
    return p_.compact ? sizeHint() : QWidget::minimumSizeHint();
}

// Repeats the horizontal steps of paintEvent, so a change of spacing in one must be made in the
// other. A compact date 50 wide with the dot needs 30 + 50 + 22 = 102.
QSize ShiftFilterButton::sizeHint() const {
    const TextStyle s = chipStyle(this);
    if (p_.compact)
        return {int(std::ceil(kCompactLead + advance(s, date()) + compactTail(narrowing() > 0))), 30};
    // Example: primary label 60, a crew, date 50, place 200 and a count. The label ends at 98 with
    // its gap, the crew makes 122, arrow and date 210, the place, capped at 130, 348, the count
    // 370, and the right margin 376.
    double w = 4 + 22 + 6 + advance(s, primary()) + 6;
    if (crewShown()) w += 20 + 4;
    w += 16 + 4 + advance(s, date()) + 12 + 6;
    w += std::min(130.0, advance(chipStyle(this, 400), place())) + 8;
    if (narrowing() > 0) w += 18 + 4;
    return {int(std::ceil(w)) + 6, 30};
}

void ShiftFilterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.setBrush(t.scheme.surfaceContainerLowest);
    // The chip is 30 high, so a radius of 15 gives it round ends.
    p.drawRoundedRect(r, 15, 15);
    const qreal dpr = devicePixelRatioF();
    const QString sunOrMoon = night() ? QStringLiteral("moon") : QStringLiteral("sun");
    const TextStyle s = chipStyle(this);
    const double cy = height() / 2.0;
    // Draws text centred on the chip's height, shortened to maxW with an ellipsis, and returns the
    // x where the shown text ends. The callers chain their positions through this result, so a cut
    // text also moves what follows to the left.
    auto textAt = [&](double x, const QString& text, const TextStyle& style, const QColor& c, double maxW = 1e6) {
        QFontMetricsF fm(style.font());
        const QString shown = fm.elidedText(text, Qt::ElideRight, maxW);
        // The painter's rectangle leaves room for the style's own spacing.
        Paint::text(p, QRectF(x, cy - style.lineHeight / 2, fm.horizontalAdvance(shown) + 24, style.lineHeight),
                    shown, style, c);
        return x + fm.horizontalAdvance(shown);
    };
    if (p_.compact) {
        p.drawImage(QPointF(8, cy - 8), renderTintedIcon(shellIconAsset(sunOrMoon), 16, t.colors.bad, dpr));
        double x = textAt(kCompactLead, date(), s, t.scheme.onSurface, width() - kCompactLead - compactTail(narrowing() > 0));
        if (narrowing() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.scheme.primary);
            p.drawEllipse(QPointF(x + 9, cy), 3, 3);
        }
        return;
    }
    // the sun or moon badge
    p.setPen(Qt::NoPen);
    p.setBrush(Paint::withOpacity(t.colors.bad, 0.14));
    // The badge runs from x 4 to 26 and is centred at 15; the 14 px icon starts at 8 to share that
    // centre. With a gap of 6 the label begins at 32.
    p.drawEllipse(QRectF(4, cy - 11, 22, 22));
    p.drawImage(QPointF(8, cy - 7), renderTintedIcon(shellIconAsset(sunOrMoon), 14, t.colors.bad, dpr));
    double x = textAt(32, primary(), s, t.scheme.onSurface) + 6;
    if (auto crew = crewShown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primaryContainer);
        p.drawRoundedRect(QRectF(x, cy - 9, 20, 18), 5, 5);
        p.setPen(t.scheme.onPrimaryContainer);
        p.setFont(s.font());
        p.drawText(QRectF(x, cy - 9, 20, 18), Qt::AlignCenter, shell::label(*crew));
        // The 20 px crew tag plus its gap of 4. Without a crew x stays put and the arrow closes up
        // to the label.
        x += 24;
    }
    p.drawImage(QPointF(x, cy - 8),
                renderTintedIcon(shellIconAsset(QStringLiteral("arrow_down")), 16, t.scheme.onSurfaceVariant, dpr));
    x += 20;
    // The pill is 12 wider than its text, which starts 6 in, leaving 6 on both sides.
    const double dw = advance(s, date()) + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(t.scheme.surfaceContainerHigh);
    p.drawRoundedRect(QRectF(x, cy - 10, dw, 20), 6, 6);
    textAt(x + 6, date(), s, t.scheme.onSurface);
    x += dw + 6;
    // The place is the one text with a cap, 130 as in sizeHint, so a long section name cannot
    // stretch the chip.
    x = textAt(x, place(), chipStyle(this, 400), t.scheme.onSurfaceVariant, 130) + 8;
    if (narrowing() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primary);
        p.drawEllipse(QRectF(x, cy - 9, 18, 18));
        p.setPen(t.scheme.onPrimary);
        p.setFont(s.font());
        p.drawText(QRectF(x, cy - 9, 18, 18), Qt::AlignCenter, QString::number(narrowing()));
    }
}

void ShiftFilterButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openPanel();
}

// Returns the panel already open, if there is one, so repeated clicks do not stack panels. A layer
// that is closing does not count, and a fresh panel is made from the current p_.
FilterPanel* ShiftFilterButton::openPanel() {
    if (layer_ && !layer_->isClosing()) return panel_;
    auto* panel = new FilterPanel(p_, this);
    panel_ = panel;
    // The placement function may run after the button is gone, so it holds a guarded pointer and
    // falls back to the window's top-left corner.
    QPointer<ShiftFilterButton> self(this);
    layer_ = OverlayLayer::open(this, panel, [self, panel](const QSize& window) {
        // The wanted height: 520 at most, 200 at least, otherwise the window less 16.
        const int h = std::min(520, std::max(200, window.height() - 16));
        if (!self) return QRect(0, 0, 320, h);
        QPoint at = self->mapTo(self->window(), QPoint(0, self->height() + 6));
        // Keeps the 320 px panel inside the window sideways; in a window narrower than that it
        // starts at 0.
        at.setX(std::clamp(at.x(), 0, std::max(0, window.width() - 320)));
        // The panel stays below the button and gives up height instead of moving up. In a window
        // 400 high with the panel's top at 60, the wanted height is 384 but 400 - 60 - 8 = 332 is
        // used.
        const int height = std::min(h, std::max(120, window.height() - at.y() - 8));
        return QRect(at, QSize(320, height));
    });
    return panel;
}

// ---- panel ---------------------------------------------------------------

namespace {

// A block at 40 % that takes no input, or the block unchanged.
QWidget* faded(QWidget* block, bool off, const QString& tooltip = {}, const QString& key = {}) {
    if (!off) return block;
    auto* effect = new QGraphicsOpacityEffect(block);
    effect->setOpacity(0.4);
    block->setGraphicsEffect(effect);
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    block->setFocusPolicy(Qt::NoFocus);
    // Reaches only the children present now, so the block must be complete before it is passed in.
    for (auto* child : block->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The block no longer receives the mouse, so a tooltip on it would not show. The holder around
    // it still does and carries the tooltip and the key. When the block is not faded there is no
    // holder, and nothing has that object name.
    auto* holder = new QWidget;
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(block);
    if (!key.isEmpty()) holder->setObjectName(key);
    if (!tooltip.isEmpty()) holder->setToolTip(tooltip);
    return holder;
}

// The children come without a parent; adding them to the layout makes the new widget their owner.
QWidget* column(std::initializer_list<QWidget*> children) {
    auto* w = new QWidget;
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    for (auto* c : children) box->addWidget(c);
    return w;
}

// An outlined 40 px field that opens a menu of choices.
template <class T>
QWidget* pickerTile(const QString& key, const T& value, const QList<T>& choices,
                    std::function<QString(const T&)> labelOf, std::function<QString(const T&)> detailOf,
                    const QString& icon, std::function<void(const T&)> onSelected) {
    auto* tile = new QPushButton;
    tile->setObjectName(key);
    tile->setFixedHeight(40);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setFlat(true);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(8);
    const auto& t = AppThemeContext::of(tile);
    row->addWidget(new ConIcon(shellIconAsset(icon), 18, t.scheme.onSurfaceVariant));
    auto* label = new QLabel(labelOf(value));
    AppTheme::styleText(label, t.textTheme.bodyMedium, t.scheme.onSurface);
    row->addWidget(label, 1);
    // An empty detailOf leaves out the second, smaller text.
    if (detailOf) {
        auto* detail = new QLabel(detailOf(value));
        AppTheme::styleText(detail, t.text.caption, t.scheme.onSurfaceVariant);
        row->addWidget(detail);
    }
    row->addWidget(new ConIcon(shellIconAsset(QStringLiteral("expand")), 18, t.scheme.onSurfaceVariant));
    AppTheme::setRole(tile, "pickerTile");
    // Captures by value, which copies value and choices although they are reference parameters;
    // the click comes long after those references have ended.
    QObject::connect(tile, &QPushButton::clicked, tile, [=] {
        QList<ShellMenuEntry> entries;
        for (int i = 0; i < choices.size(); ++i) {
            ShellMenuEntry e;
            // Menu values are strings while T can be any type, so the entry carries the position
            // in choices and the callback turns it back into the choice.
            e.value = QString::number(i);
            // The other choices name an icon too, because MenuRow adds no icon widget for an empty
            // name and their texts would start further left than the checked one.
            e.icon = choices[i] == value ? QStringLiteral("check") : QStringLiteral("none");
            e.colour = std::nullopt;
            e.text = labelOf(choices[i]);
            e.height = 40;
            entries << e;
        }
        // The callback runs after the menu has closed, when a rebuild may have removed the tile.
        // It therefore uses only copied data and never touches the tile.
        ShellMenu::open(tile, entries, tile->width(), QPoint(0, tile->height()), [=](const QString& v) {
            const int i = v.toInt();
            if (i >= 0 && i < choices.size()) onSelected(choices[i]);
        });
    });
    return tile;
}

}  // namespace

// p_.filter is the last filter received from outside, f_ the one being edited and shown. They
// start equal and part when the user changes something, until follow brings them together.
FilterPanel::FilterPanel(ShiftFilterButton::Params params, QWidget* parent)
    : QWidget(parent), p_(std::move(params)), f_(p_.filter) {
    setObjectName(QStringLiteral("filter.panel"));
    if (p_.sites.isEmpty()) p_.sites = fallbackSites();
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(1, 1, 1, 1);
    const auto& t = AppThemeContext::of(parent ? parent : this);
    AppTheme::setSurface(this, {t.scheme.surfaceContainerLow, t.scheme.outlineVariant, 14});
    notUsedHere().watch(this, [this](const FilterNotUsed&) { rebuild(); }, QStringLiteral("filter panel"));
    rebuild();
}

// The clock can be supplied through the parameters; without one the system's local time is used.
QDateTime FilterPanel::now() const { return p_.now ? p_.now() : QDateTime::currentDateTime(); }

// Takes new values from outside. The comparison must come before p_ is overwritten, or it would
// always find them equal.
void FilterPanel::follow(const ShellFilter& filter, const ShiftSpec& spec) {
    const bool same = filter.isSameAs(p_.filter) && spec == p_.spec;
    p_.filter = filter;
    p_.spec = spec;
    // Repeated input is ignored, so an owner that sends the old values again neither undoes an
    // edit held in f_ nor replaces the controls in use.
    if (same) return;
    // When the owner returns the filter just edited, f_ already matches; the rebuild still follows
    // because the spec or the stored filter has changed.
    if (!filter.isSameAs(f_)) f_ = filter;
    rebuild();
}

QString FilterPanel::rangeHint() const { return fp::rangeHint(f_.window()); }

// The single way out for edits. f_ is set first because rebuild reads it, and the owner is told
// last, so a call back into follow finds the panel already up to date.
void FilterPanel::emitFilter(const ShellFilter& f) {
    f_ = f;
    rebuild();
    if (p_.onChanged) guard(QStringLiteral("filter change"), [&] { p_.onChanged(f); });
}

void FilterPanel::setPeriod(RulerPeriod period) { emitFilter(fp::withPeriod(f_, p_.spec, period, now())); }
void FilterPanel::setDate(QDate date) { emitFilter(fp::withDate(f_, p_.spec, date)); }
// The From and To fields each pass their own end and nullopt for the other, so withRange can tell
// which end was edited.
void FilterPanel::setRange(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    emitFilter(fp::withRange(f_, from, to));
}
void FilterPanel::setShift(ShiftType type) { emitFilter(fp::withShift(f_, p_.spec, type)); }

void FilterPanel::rebuild() {
    // A rebuild often starts in a callback of a control inside the old body, so deleting it at
    // once would destroy the caller while it runs. Deletion waits for the event loop; hiding takes
    // the old body out of the layout until then.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // Read once, so the faded blocks and the clear button of one build agree with each other.
    const FilterNotUsed notUsed = notUsedHere()();
    const auto& t = AppThemeContext::of(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own fill shows through, in the panel's theme.
    AppTheme::setRole(scroll, "clear");
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(6);
    const TimeRange w = f_.window();
    // One reading of the clock serves all three date limits, so they cannot fall on different days
    // around midnight.
    const QDateTime current = now();

    box->addWidget(new AppSectionLabel(QStringLiteral("Period")));
    auto* period = new AppSegmentedRow<RulerPeriod>(
        {.options = {RulerPeriod::shift, RulerPeriod::day, RulerPeriod::week, RulerPeriod::month, RulerPeriod::custom},
         .selected = f_.period(),
         .labelOf = [](const RulerPeriod& p) { return shell::label(p); },
         .onChanged = [this](const RulerPeriod& p) { setPeriod(p); }});
    period->setObjectName(QStringLiteral("filter.period"));
    box->addWidget(period);

    box->addSpacing(6);
    box->addWidget(new AppSectionLabel(QStringLiteral("Date")));
    // The day shown is the start of the filter's window, also for longer periods. Only the date
    // part of the choice is used, and withDate works out the new window from it and the spec.
    auto* date = new AppDateTimeField({.label = QStringLiteral("Day"),
                                       .value = w.start,
                                       .last = fp::lastDate(w.start, current).date(),
                                       .onChanged = [this](const QDateTime& d) { setDate(d.date()); },
                                       .withTime = false});
    date->setObjectName(QStringLiteral("filter.date"));
    box->addWidget(date);

    box->addSpacing(6);
    box->addWidget(new AppSectionLabel(QStringLiteral("Range"), rangeHint()));
    auto* from = new AppDateTimeField({.label = QStringLiteral("From"),
                                       .value = w.start,
                                       .last = fp::lastDate(w.start, current).date(),
                                       .onChanged = [this](const QDateTime& d) { setRange(d, std::nullopt); },
                                       .withTime = true});
    from->setObjectName(QStringLiteral("filter.from"));
    auto* to = new AppDateTimeField({.label = QStringLiteral("To"),
                                     .value = w.end,
                                     .last = fp::lastDate(w.end, current).date(),
                                     .onChanged = [this](const QDateTime& d) { setRange(std::nullopt, d); },
                                     .withTime = true});
    to->setObjectName(QStringLiteral("filter.to"));
    box->addWidget(from);
    box->addWidget(to);

    box->addSpacing(6);
    // Day or night matters only for a period of one shift. In the other periods the block is faded
    // and its hours hint is left out.
    const bool shiftPeriod = f_.period() == RulerPeriod::shift;
    auto* shift = new AppSegmentedRow<ShiftType>(
        {.options = {ShiftType::day, ShiftType::night},
         .selected = f_.shiftType(),
         .labelOf = [](const ShiftType& s) { return shell::label(s); },
         .onChanged = [this](const ShiftType& s) { setShift(s); }});
    shift->setObjectName(QStringLiteral("filter.shift"));
    auto* shiftBlock = column({new AppSectionLabel(QStringLiteral("Shift"),
                                                   shiftPeriod ? std::optional<QString>(fp::shiftHoursHint(p_.spec))
                                                               : std::nullopt),
                               shift});
    box->addWidget(faded(shiftBlock, !shiftPeriod));

    box->addSpacing(6);
    // The first option is nullopt, shown as Any, so removing the crew goes through the same
    // callback as choosing one.
    auto* crew = new AppSegmentedRow<std::optional<ShiftCrew>>(
        {.options = {std::nullopt, ShiftCrew::a, ShiftCrew::b, ShiftCrew::c},
         .selected = f_.crew(),
         .labelOf = [](const std::optional<ShiftCrew>& c) { return c ? shell::label(*c) : QStringLiteral("Any"); },
         .onChanged = [this](const std::optional<ShiftCrew>& c) { emitFilter(f_.copyWith({.crew = c})); }});
    crew->setObjectName(QStringLiteral("filter.crew"));
    // The value stored for an unused control is the tooltip that tells why. Outside that map
    // value() gives an empty string, but faded then ignores it.
    box->addWidget(faded(column({new AppSectionLabel(QStringLiteral("Crew")), crew}),
                         notUsed.contains(FilterControl::crew), notUsed.value(FilterControl::crew),
                         QStringLiteral("filter.crew.not_used")));

    box->addSpacing(6);
    box->addWidget(new AppSectionLabel(QStringLiteral("Site")));
    // Choosing a site clears the section in the same copy, so the owner gets one change and never
    // sees the new site with a section left from the old one.
    box->addWidget(pickerTile<MineSite>(
        QStringLiteral("filter.site"), f_.site(), p_.sites, [](const MineSite& s) { return s.name; },
        [](const MineSite& s) { return s.code; }, QStringLiteral("terrain"),
        [this](const MineSite& s) { emitFilter(f_.copyWith({.site = s, .section = std::nullopt})); }));

    box->addSpacing(6);
    auto* section = pickerTile<std::optional<QString>>(
        QStringLiteral("filter.section"), std::optional<QString>(std::nullopt), {std::nullopt},
        [](const std::optional<QString>& s) { return s.value_or(QStringLiteral("All sections")); }, {},
        QStringLiteral("layers"),
        [this](const std::optional<QString>&) { emitFilter(f_.copyWith({.section = std::nullopt})); });
    // Faded by the same rule as the crew block, so label and picker dim together and share one
    // tooltip.
    box->addWidget(faded(column({new AppSectionLabel(QStringLiteral("Pit / Section")), section}),
                         notUsed.contains(FilterControl::section), notUsed.value(FilterControl::section),
                         QStringLiteral("filter.section.not_used")));

    box->addSpacing(6);
    box->addWidget(new AppSectionLabel(QStringLiteral("Shift status")));
    using St = shell::ShiftStatus;
    // As with the crew, nullopt leads the list and means no restriction.
    box->addWidget(pickerTile<std::optional<St>>(
        QStringLiteral("filter.status"), f_.status(),
        {std::nullopt, St::open, St::inProgress, St::pendingApproval, St::approved, St::closed},
        [](const std::optional<St>& s) { return s ? shell::label(*s) : QStringLiteral("Any status"); }, {},
        QStringLiteral("checklist"),
        [this](const std::optional<St>& s) { emitFilter(f_.copyWith({.status = s})); }));

    // Uses the same count as the chip, so the button is there exactly when the chip's number would
    // be above zero for this filter and place.
    if (f_.narrowingHere(notUsed) > 0) {
        auto* clear = new QPushButton(shellIcon(QStringLiteral("filter_off"), 16, t.scheme.onSurfaceVariant),
                                      QStringLiteral("Clear narrowing filters"));
        clear->setObjectName(QStringLiteral("filter.clear"));
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        AppTheme::setRole(clear, "filterClear");
        // Reads the unused controls again at the click instead of capturing the set, so clearing
        // follows the state of that moment.
        QObject::connect(clear, &QPushButton::clicked, this,
                         [this] { emitFilter(f_.clearedHere(notUsedHere()())); });
        box->addWidget(clear);
    }
    // Takes up spare height, so the blocks stay together at the top of a tall panel.
    box->addStretch(1);
    scroll->setWidget(content);
    outer_->addWidget(scroll);
    // Remembered so that the next rebuild can hide and remove this body.
    body_ = scroll;
}

}  // namespace qrd
