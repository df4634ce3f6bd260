#include "app/modules/dashboard/views/dashboard_filters_panel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/cards/step_button.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/retire_later.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/shell/shell_filter.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/common/modal_surface.h"
#include "app/modules/dashboard/views/dashboard_range_dialog.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"
#include "app/theme/painting.h"

namespace qrd {

namespace bar = dashboard_filter_bar;

namespace {

constexpr int kChipGap = 6;
constexpr int kGroupGap = 14;
constexpr int kMargin = 14;
constexpr int kChipPad = 10;

TextStyle chipStyle(const AppThemeData& t) {
    TextStyle s = t.textTheme.labelMedium;
    s.color.reset();
    return s;
}

QDateTime atMidnight(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime); }

// A row of widgets with fixed gaps, the flexible one taking the rest.
QWidget* rowOf(QList<QPair<QWidget*, int>> parts, int spacing) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (const auto& [part, stretch] : parts) h->addWidget(part, stretch);
    return w;
}

// A plain row icon: a shell icon in a colour.
QWidget* iconOf(const QString& name, const QColor& colour, int size = 18) {
    return new ConIcon(shellIconAsset(name), size, colour);
}

}  // namespace

// ---- the chip ------------------------------------------------------------------------------------------

PanelChip::PanelChip(const QString& label, bool selected, std::function<void()> onTap, int minHeight, QWidget* parent)
    : QAbstractButton(parent), selected_(selected), minHeight_(minHeight) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

void PanelChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QSize PanelChip::sizeHint() const {
    const TextStyle style = chipStyle(AppThemeContext::of(this));
    const QSizeF text = Paint::textBox(style, this->text());
    const int icon = boxIcon_ ? 18 + kChipPad : 0;
    return {int(std::ceil(text.width())) + 2 * kChipPad + icon, std::max(minHeight_, int(std::ceil(style.lineHeight)) + 12)};
}

void PanelChip::setBoxIcon(FieldIcon icon) {
    boxIcon_ = icon;
    update();
}

void PanelChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (boxIcon_) {
        constexpr int kIcon = 18;
        p.setPen(hasFocus() ? QPen(t.scheme.primary, 2) : QPen(t.scheme.outlineVariant, 1));
        p.setBrush(isDown() ? t.scheme.surfaceContainerHigh.darker(110) : t.scheme.surfaceContainerHigh);
        p.drawRoundedRect(r, 10, 10);
        const TextStyle style = chipStyle(t);
        const double textWidth = width() - 3 * kChipPad - kIcon;
        const QString shown = QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, textWidth);
        Paint::text(p, QRectF(kChipPad, (height() - style.lineHeight) / 2.0, textWidth, style.lineHeight), shown, style,
                    t.scheme.onSurface, Qt::AlignLeft);
        paintFieldIcon(p, *boxIcon_, QRectF(width() - kChipPad - kIcon, (height() - kIcon) / 2.0, kIcon, kIcon),
                       t.scheme.onSurfaceVariant);
        return;
    }
    const QColor fill = selected_ ? t.scheme.primary : t.scheme.surfaceContainerHigh;
    p.setPen(hasFocus() ? QPen(selected_ ? t.scheme.onSurface : t.scheme.primary, 2) : Qt::NoPen);
    p.setBrush(isDown() ? fill.darker(110) : fill);
    p.drawRoundedRect(r, t.metrics.chipRadius, t.metrics.chipRadius);
    const TextStyle style = chipStyle(t);
    Paint::text(p, QRectF(kChipPad, (height() - style.lineHeight) / 2.0, width() - 2 * kChipPad, style.lineHeight), text(), style,
                selected_ ? t.scheme.onPrimary : t.scheme.onSurfaceVariant, Qt::AlignHCenter);
}

void PanelChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- the panel -----------------------------------------------------------------------------------------

QString FiltersPanel::modeLabel(DateMode mode) {
    return mode == DateMode::day ? QStringLiteral("Day") : QStringLiteral("Range");
}

FiltersPanel::FiltersPanel(const Observable<DashboardFilterState>& state,
                           std::function<void(const DashboardFilter&)> apply, QWidget* parent)
    : QWidget(parent), value_(state), apply_(std::move(apply)), state_(state.get()) {
    setObjectName(QStringLiteral("dash.filters.panel"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    build();
    value_.watch(this, [this](const DashboardFilterState& s) { setState(s); }, QStringLiteral("filters panel"));
}

int FiltersPanel::heightForWidth(int width) const { return column_->heightForWidth(width); }

QSize FiltersPanel::sizeHint() const { return {340, heightForWidth(340)}; }

void FiltersPanel::apply(const DashboardFilter& filter) { callBack("filters panel", apply_, filter); }

void FiltersPanel::setState(const DashboardFilterState& state) {
    state_ = state;
    if (shapeKey(state) != shape_) build();
    else fill();
}

// What decides the groups the panel offers; everything else goes in place.
QString FiltersPanel::shapeKey(const DashboardFilterState& s) const {
    QStringList parts;
    parts << enumName(dashboard_policy::boardShapeOf(s.filter.variant()).grain);
    parts << QString::number(int(s.rosterState));
    for (const Site& site : s.roster) parts << DashboardFilterState::siteSignature(site);
    parts << QString::number(s.policy.range.value_or(0)) << (s.filter.scope() == DashboardScope::range ? "r" : "d");
    if (bar::showsSections(s)) parts << bar::sectionOptions(s.sections, s.filter.section());
    return parts.join(QLatin1Char('\n'));
}

void FiltersPanel::focusFirst() {
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
}

void FiltersPanel::build() {
    // The old groups go after the event that led here (a chip inside them may be acting).
    QString focused;
    if (QWidget* f = QApplication::focusWidget(); f && body_ && body_->isAncestorOf(f)) focused = f->objectName();
    retireLater(body_, this);
    siteChips_.clear();
    sectionChips_.clear();
    liveChips_.clear();
    sectionAll_ = nullptr;
    modeRow_ = nullptr;
    shiftTypeRow_ = relRow_ = kindRow_ = nullptr;
    prev_ = next_ = nullptr;
    dayField_ = nullptr;
    rangeBox_ = reset_ = nullptr;
    shape_ = shapeKey(state_);

    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    v->setSpacing(kGroupGap);
    v->addWidget(siteGroup());
    if (dashboard_policy::boardShapeOf(state_.filter.variant()).grain == DateGrain::shift) {
        v->addWidget(shiftGroup());
    } else {
        v->addWidget(dateGroup());
        v->addWidget(shiftTypeGroup());
    }
    if (bar::showsSections(state_)) v->addWidget(sectionGroup());
    const QColor ink = AppTheme::buttonContent(AppThemeContext::of(this), QStringLiteral("text"));
    auto* reset = new QPushButton(shellIcon(QStringLiteral("restart"), 16, ink), QStringLiteral("Reset filters"));
    reset->setObjectName(QStringLiteral("dash.filter.reset"));
    reset->setProperty("variant", QStringLiteral("text"));
    reset->setCursor(Qt::PointingHandCursor);
    reset->setAutoDefault(true);
    connect(reset, &QPushButton::clicked, this, [this] { apply(state_.filter.live().copyWith({.section = std::nullopt})); });
    reset_ = reset;
    v->addWidget(reset, 0, Qt::AlignLeft);
    column_->addWidget(body_);
    fill();
    body_->show();
    if (!focused.isEmpty())
        if (auto* again = body_->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
    updateGeometry();
    if (auto* layer = OverlayLayer::of(this)) layer->relayout();
}

QWidget* FiltersPanel::group(const QString& key, const QString& title, std::optional<QString> hint,
                             QList<QWidget*> controls) {
    auto* g = new QWidget;
    g->setObjectName(key);
    auto* v = new QVBoxLayout(g);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new AppSectionLabel(title, std::move(hint)));
    for (QWidget* c : controls) v->addWidget(c);
    return g;
}

QWidget* FiltersPanel::siteGroup() {
    const AppThemeData& t = AppThemeContext::of(this);
    const int control = AppMetrics::control(this);
    QWidget* content = nullptr;
    if (state_.roster.size() >= 2) {
        content = new QWidget;
        auto* wrap = new WrapLayout(kChipGap, content);
        for (const Site& s : state_.roster) {
            const QString code = s.code;
            auto* chip = new PanelChip(code, false, [this, code] { pickSite(code); }, control);
            chip->setObjectName(QStringLiteral("dash.filter.site.") + code);
            wrap->addWidget(chip);
            siteChips_.append({code, chip});
        }
    } else if (state_.roster.size() == 1) {
        const Site& s = state_.roster.first();
        auto* name = new ElidedLabel(s.name);
        TextStyle strong = t.textTheme.bodyMedium;
        strong.weight = 600;
        AppTheme::styleText(name, strong, t.scheme.onSurface);
        QList<QPair<QWidget*, int>> parts{{iconOf(QStringLiteral("place"), t.scheme.onSurfaceVariant), 0}, {name, 1}};
        if (s.name != s.code) parts.append({new TagChip(s.code), 0});
        content = rowOf(parts, 8);
        content->setObjectName(QStringLiteral("dash.filter.site.fixed"));
        content->setFixedHeight(control);
    } else if (state_.rosterState == RosterState::loading) {
        content = new QWidget;
        content->setObjectName(QStringLiteral("dash.filter.site.loading"));
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        for (double f : {0.7, 0.5, 0.6}) v->addWidget(new SkeletonLine(t.text.caption, f));
    } else {
        const bool closed = state_.rosterState == RosterState::closed;
        auto* text = new QLabel(closed ? QStringLiteral("No site is open to you on this board")
                                       : QStringLiteral("Connect once to load sites"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        AppTheme::styleText(text, t.text.caption, t.scheme.onSurfaceVariant);
        content = rowOf({{iconOf(closed ? QStringLiteral("block") : QStringLiteral("cloud_off"),
                                 t.scheme.onSurfaceVariant, 16), 0},
                         {text, 1}},
                        8);
        content->setObjectName(closed ? QStringLiteral("dash.filter.site.closed")
                                      : QStringLiteral("dash.filter.site.none"));
    }
    return group(QStringLiteral("dash.filter.site"), QStringLiteral("Site"), std::nullopt, {content});
}

void FiltersPanel::pickSite(const QString& code) {
    const QStringList& sites = state_.filter.sites();
    if (sites.size() == 1 && sites.first() == code) return;
    apply(state_.filter.copyWith({.siteIds = QStringList{code}, .section = std::nullopt}));
}

PanelChip* FiltersPanel::liveChip() {
    auto* chip = new PanelChip(QStringLiteral("GO LIVE"), true, [this] { apply(state_.filter.live()); },
                               AppMetrics::secondary(this));
    chip->setObjectName(QStringLiteral("dash.step.live"));
    liveChips_.append(chip);
    return chip;
}

QWidget* FiltersPanel::stepRow(bool withLive) {
    prev_ = new StepButton(QStringLiteral("chevron_left"), QStringLiteral("Earlier"), {}, QStringLiteral("dash.step.prev"));
    next_ = new StepButton(QStringLiteral("chevron_right"), QStringLiteral("Later"), {}, QStringLiteral("dash.step.next"));
    dayField_ = new AppDateTimeField({.label = QStringLiteral("Day"),
                                      .value = atMidnight(bar::today(state_)),
                                      .last = bar::today(state_),
                                      .onChanged = [this](const QDateTime& picked) {
                                          const QDate day = picked.date();
                                          if (dashboard_policy::boardShapeOf(state_.filter.variant()).grain ==
                                              DateGrain::shift) {
                                              const ShiftWindow w = state_.filter.windowFor(state_.spec, state_.hour);
                                              const ShiftType type =
                                                  w.kind == ShiftKind::day ? ShiftType::day : ShiftType::night;
                                              apply(state_.filter.onShift(day, type, state_.spec));
                                          } else {
                                              apply(state_.filter.onDay(day, state_.hour, state_.spec));
                                          }
                                      }});
    dayField_->setObjectName(QStringLiteral("dash.filter.date"));
    QList<QPair<QWidget*, int>> parts{{prev_, 0}, {dayField_, 1}, {next_, 0}};
    QWidget* row = rowOf(parts, 6);
    if (!withLive) return row;
    return rowOf({{row, 1}, {liveChip(), 0}}, 8);
}

QWidget* FiltersPanel::rangeRow() {
    auto* box = new PanelChip(QString(), false, [this] { pickRange(); }, 40);
    box->setObjectName(QStringLiteral("dash.filter.range"));
    box->setBoxIcon(FieldIcon::event);
    rangeBox_ = box;
    return rowOf({{box, 1}, {liveChip(), 0}}, 8);
}

QWidget* FiltersPanel::dateGroup() {
    QList<QWidget*> controls;
    if (state_.policy.range) {
        modeRow_ = new AppSegmentedRow<DateMode>(
            {.options = {DateMode::day, DateMode::range},
             .selected = DateMode::day,
             .labelOf = [](const DateMode& m) { return modeLabel(m); },
             .onChanged = [this](const DateMode& m) {
                 const bool inRange = state_.filter.scope() == DashboardScope::range;
                 if (m == DateMode::range && !inRange) pickRange();
                 if (m == DateMode::day && inRange) {
                     const DateRange r = *state_.filter.range();
                     apply(state_.filter.onDay(r.end.addDays(-1), state_.hour, state_.spec));
                 }
             }});
        modeRow_->setObjectName(QStringLiteral("dash.filter.mode"));
        controls << modeRow_;
    }
    const bool inRange = state_.filter.scope() == DashboardScope::range && state_.filter.range();
    controls << (inRange ? rangeRow() : stepRow(true));
    return group(QStringLiteral("dash.filter.when"), QStringLiteral("Date"), std::nullopt, controls);
}

QWidget* FiltersPanel::shiftTypeGroup() {
    const bool inRange = state_.filter.scope() == DashboardScope::range;
    shiftTypeRow_ = new AppSegmentedRow<int>(
        {.options = {0, 1, 2},
         .selected = 0,
         .labelOf = [](const int& v) { return v == 0 ? QStringLiteral("Both") : shell::label(v == 1 ? ShiftType::day : ShiftType::night); },
         .iconOf = [](const int& v) -> std::optional<FieldIcon> {
             return v == 0 ? FieldIcon::allInclusive : v == 1 ? FieldIcon::sun : FieldIcon::moon;
         },
         .onChanged = [this](const int& v) {
             if (state_.filter.scope() == DashboardScope::range) return;
             const FilterField<ShiftType> type =
                 v == 0 ? FilterField<ShiftType>(std::nullopt) : FilterField<ShiftType>(v == 1 ? ShiftType::day : ShiftType::night);
             apply(state_.filter.copyWith({.shiftType = type}));
         }});
    shiftTypeRow_->setObjectName(QStringLiteral("dash.filter.shift"));
    auto* dim = new QWidget;
    dim->setObjectName(QStringLiteral("dash.filter.shift.dim"));
    auto* h = new QVBoxLayout(dim);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(shiftTypeRow_);
    if (inRange) {
        auto* fade = new QGraphicsOpacityEffect(dim);
        dim->setGraphicsEffect(fade);
        auto* anim = new QPropertyAnimation(fade, "opacity", dim);
        anim->setDuration(150);
        anim->setStartValue(1.0);
        anim->setEndValue(0.4);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        dim->setEnabled(false);
    }
    return group(QStringLiteral("dash.filter.half"), QStringLiteral("Shift"),
                 inRange ? std::optional<QString>(QStringLiteral("for one day")) : std::nullopt, {dim});
}

QWidget* FiltersPanel::shiftGroup() {
    const bool supervisor = state_.filter.variant() == DashboardVariant::shiftSupervisor ||
                            state_.filter.variant() == DashboardVariant::tallyClerk;
    relRow_ = new AppSegmentedRow<int>(
        {.options = {0, 1},
         .selected = 0,
         .labelOf = [supervisor](const int& v) {
             if (v == 1) return QStringLiteral("Previous");
             return supervisor ? QStringLiteral("Now") : dashboard_filter::label(DashboardScope::shift);
         },
         .onChanged = [this](const int& v) {
             if (v == 1)
                 apply(state_.filter.copyWith({.scope = DashboardScope::previousShift, .shiftType = std::nullopt,
                                               .range = std::nullopt, .anchor = std::nullopt}));
             else apply(state_.filter.live());
         }});
    relRow_->setObjectName(QStringLiteral("dash.filter.rel"));
    QWidget* steps = stepRow(false);
    kindRow_ = new AppSegmentedRow<int>(
        {.options = {1, 2},
         .selected = 1,
         .labelOf = [](const int& v) { return shell::label(v == 1 ? ShiftType::day : ShiftType::night); },
         .iconOf = [](const int& v) -> std::optional<FieldIcon> { return v == 1 ? FieldIcon::sun : FieldIcon::moon; },
         .onChanged = [this](const int& v) {
             const ShiftWindow w = state_.filter.windowFor(state_.spec, state_.hour);
             apply(state_.filter.onShift(w.day.date(), v == 1 ? ShiftType::day : ShiftType::night, state_.spec));
         }});
    kindRow_->setObjectName(QStringLiteral("dash.filter.kind"));
    QWidget* kinds = rowOf({{kindRow_, 1}, {liveChip(), 0}}, 8);
    return group(QStringLiteral("dash.filter.when"), QStringLiteral("Shift"), std::nullopt, {relRow_, steps, kinds});
}

QWidget* FiltersPanel::sectionGroup() {
    const int control = AppMetrics::control(this);
    auto* content = new QWidget;
    auto* wrap = new WrapLayout(kChipGap, content);
    sectionAll_ = new PanelChip(QStringLiteral("All"), false, [this] {
        if (state_.filter.section()) apply(state_.filter.copyWith({.section = std::nullopt}));
    }, control);
    sectionAll_->setObjectName(QStringLiteral("dash.filter.section.all"));
    wrap->addWidget(sectionAll_);
    for (const QString& option : bar::sectionOptions(state_.sections, state_.filter.section())) {
        auto* chip = new PanelChip(option, false, [this, option] {
            const auto& now = state_.filter.section();
            if (!now || !bar::sectionsMatch(*now, option)) apply(state_.filter.copyWith({.section = option}));
        }, control);
        chip->setObjectName(QStringLiteral("dash.filter.section.") + option);
        wrap->addWidget(chip);
        sectionChips_.append({option, chip});
    }
    return group(QStringLiteral("dash.filter.section"), QStringLiteral("Section"), std::nullopt, {content});
}

// Takes the state into the controls as they stand.
void FiltersPanel::fill() {
    const DashboardFilter& f = state_.filter;
    for (const auto& [code, chip] : siteChips_) chip->setSelected(f.sites().contains(code));
    const std::optional<QString>& section = f.section();
    if (sectionAll_) sectionAll_->setSelected(!section);
    for (const auto& [option, chip] : sectionChips_) chip->setSelected(section && bar::sectionsMatch(*section, option));
    const bool inRange = f.scope() == DashboardScope::range;
    if (modeRow_) modeRow_->setSelected(inRange ? DateMode::range : DateMode::day);
    if (shiftTypeRow_) {
        const int type = inRange || !f.shiftType() ? 0 : *f.shiftType() == ShiftType::day ? 1 : 2;
        shiftTypeRow_->setSelected(type);
    }
    const ShiftWindow w = f.windowFor(state_.spec, state_.hour);
    if (relRow_) relRow_->setSelected(f.scope() == DashboardScope::previousShift ? 1 : !f.anchor() ? 0 : -1);
    if (kindRow_) kindRow_->setSelected(w.kind == ShiftKind::day ? 1 : 2);
    if (dayField_) {
        const QDate day = w.day.date();
        const bar::DayBounds b = bar::dayBounds(state_, day);
        dayField_->setBounds(b.first, b.last);
        dayField_->setValue(atMidnight(day));
    }
    const auto stepTo = [this](const std::optional<DashboardFilter>& to) -> std::function<void()> {
        if (!to) return {};
        return [this, to = *to] { apply(to); };
    };
    if (prev_) prev_->setAction(stepTo(f.stepped(-1, state_.hour, state_.policy, state_.spec)));
    if (next_) next_->setAction(stepTo(f.stepped(1, state_.hour, state_.policy, state_.spec)));
    for (PanelChip* live : liveChips_) live->setVisible(!f.isDefaultWindow());
    if (rangeBox_ && f.range()) {
        const int n = bar::daysIn(*f.range());
        rangeBox_->setText(bar::rangeLabel(*f.range()) + QStringLiteral(" \u00b7 ") + QString::number(n) +
                           (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days")));
    }
    if (reset_) reset_->setVisible(f.activeNarrowing() >= 1);
    updateGeometry();
}

RangeDialog* FiltersPanel::rangeDialog() const { return dialog_ && dialog_->isOpen() ? dialog_.data() : nullptr; }

RangeDialog* FiltersPanel::pickRange() {
    if (RangeDialog* open = rangeDialog()) return open;
    const bar::RangePick pick = bar::rangePickOf(state_);
    const bool twoMonths = isDesktop(Breakpoints::of(this));
    dialog_ = RangeDialog::open(this, {.initial = pick.initial, .last = pick.last, .first = pick.first,
                                       .days = pick.days, .twoMonths = twoMonths});
    const Observable<DashboardFilterState>* value = &value_;
    QPointer<FiltersPanel> self(this);
    dialog_->onResult([self, value](const std::optional<DateRange>& range) {
        if (!self || !range) return;
        // The state may have moved while the dialog was open.
        self->apply(bar::filterOfRange(value->get(), *range));
    });
    return dialog_;
}

}  // namespace qrd
