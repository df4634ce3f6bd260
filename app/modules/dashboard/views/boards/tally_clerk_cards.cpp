/*
 * Turns the facts of an hour and a shift into finished texts and numbers, then sets them out as
 * widgets. The free functions do the deciding: hourFigure() and soFar() fill input structs,
 * hourGauge() fills a gauge value, and pairPace() gathers one excavator's row from the supervisor
 * source. The widgets print what they are handed. ClerkHourFigure and SoFarFigure are built from
 * one set of inputs and keep it readable, while ClerkHourGauge can take a new value in place. The
 * skeleton builders repeat the margins and gaps of the real pieces, so a change of spacing has to
 * be made in both.
 */
#include "app/modules/dashboard/views/boards/tally_clerk_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/common/fit_width.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/data/app_data_grid.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"
#include "app/modules/dashboard/views/boards/shift_hour_card.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace tally_clerk {

namespace {
const QString kDot = QStringLiteral(" \u00B7 ");
const QString kDash = QStringLiteral("\u2014");
}  // namespace

std::optional<QString> noTarget(std::optional<double> hourlyTarget, bool monthFactors, bool planFiled) {
    // A rate of 0 counts as having no target, just like an absent one.
    if (hourlyTarget && *hourlyTarget > 0) return std::nullopt;
    // The site is named only when both sources are missing; with either one present the gap
    // belongs to this shift alone.
    if (!monthFactors && !planFiled) return QStringLiteral("no target for this site");
    return QStringLiteral("no target for this shift");
}

std::optional<QString> hourCaption(const HourFacts& f) {
    QStringList parts;
    // The hour is named only when the window is not live; while live the caption starts with the
    // last hour or the target.
    if (!f.live) parts << shift_hour::hhmm(f.hour) + QStringLiteral(" hour, shift ended");
    if (f.started && f.lastHourLoads) parts << QStringLiteral("last hour ") + Fmt::loads(double(*f.lastHourLoads));
    // At most one target part is added. The no-target text wins over the pace in loads, and the
    // pace in loads wins over the BCM rate.
    if (f.noTarget) parts << *f.noTarget;
    else if (f.paceLoads) parts << QStringLiteral("target ~") + Fmt::loads(double(*f.paceLoads)) + QStringLiteral("/h");
    else if (f.hourlyTarget && *f.hourlyTarget > 0)
        parts << QStringLiteral("target ") + Fmt::bcm(*f.hourlyTarget) + QStringLiteral(" BCM/h");
    // No parts gives none rather than an empty text, so the widget adds neither the caption nor
    // the space above it.
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(kDot);
}

HourFigureInputs hourFigure(const HourFacts& f) {
    HourFigureInputs in;
    // Before the start the loads show a dash instead of 0, and the BCM and kind words stay unset
    // so that the widget leaves them out. The caption is still built, as a target can be told
    // before the first load.
    in.loadsText = f.started ? Fmt::loads(double(f.loads)) : kDash;
    if (f.started) in.bcmText = Fmt::bcm(f.bcm);
    in.kindWords = f.started ? f.kindWords : std::nullopt;
    in.caption = hourCaption(f);
    // Only a flag: the words themselves are already in the caption.
    in.noTarget = f.noTarget.has_value();
    return in;
}

std::optional<GaugeValue> hourGauge(bool live, double bcm, std::optional<double> hourlyTarget, const Instant& now,
                                    bool noTarget) {
    // A target of 0 is not stopped by the presence test. The flag covers it, because noTarget()
    // returns a text for a rate of 0.
    if (noTarget || !hourlyTarget) return std::nullopt;
    GaugeValue v{.value = bcm, .max = *hourlyTarget};
    if (live) {
        // The marker stays unset after the window, or when no pro rata target comes back.
        // hourRanges() and byNowLine() then both fall back to the maximum or the whole-hour
        // wording.
        if (const std::optional<double> marker = proRataHourTarget(hourlyTarget, now.toLocal())) v.marker = *marker;
    }
    return v;
}

// While live the bands follow what is due by now and not the full hour. With an hourly target of
// 120 and a marker of 30 they lie at 27 and 30, so 28 BCM is in the middle band although the bar
// is far from full.
GaugeRanges hourRanges(const GaugeValue& v) { return GaugeRanges::ofTarget(v.marker ? double(*v.marker) : double(v.max)); }

QString byNowLine(bool live, const GaugeValue& v) {
    const double value = v.value;
    // The test above 0 also guards the division below; a marker of 0 gets the whole-hour wording.
    if (live && v.marker && double(*v.marker) > 0) {
        const double marker = *v.marker;
        const double r = value / marker;
        // The limits are those of the gauge's bands, so word and colour have to change together.
        // Against a marker of 30, 30 BCM is on plan, 28 gives 0.93 and is close, 26 gives 0.87 and
        // is behind. The ratio uses the unrounded figures.
        const QString prefix = r >= 1.0   ? QStringLiteral("on plan \u00B7 ")
                               : r >= 0.9 ? QStringLiteral("close \u00B7 ")
                                          : QStringLiteral("behind \u00B7 ");
        return prefix + Fmt::bcm(value) + QStringLiteral(" of ") + Fmt::bcm(marker) + QStringLiteral(" BCM by now");
    }
    return Fmt::bcm(value) + QStringLiteral(" of ") + Fmt::bcm(v.max) + QStringLiteral(" BCM ") +
           (live ? QStringLiteral("this hour") : QStringLiteral("in the hour"));
}

QString againstLine(const Achievement& a) {
    // A missing plan is settled first, so the lines below can read the plan without testing it.
    if (!a.plan) return QStringLiteral("no target");
    if (a.live) {
        QString line = QStringLiteral("of ") + Fmt::bcm(*a.plan) + QStringLiteral(" BCM to now");
        // The percentage is optional by itself; without it the line ends at "to now".
        if (a.percent) line += kDot + Fmt::percent(*a.percent);
        return line;
    }
    return QStringLiteral("of ") + Fmt::bcm(*a.plan) + QStringLiteral(" BCM planned");
}

SoFarInputs soFar(bool started, qint64 loads, double actual, const Achievement& a, PlanSource source) {
    SoFarInputs in;
    in.loadsText = started ? Fmt::loads(double(loads)) : kDash;
    in.bcmText = started ? Fmt::bcm(actual) : kDash;
    // Before the start no variance is passed on, so no variance cell appears beside "nothing
    // captured".
    if (started) in.variance = a.variance;
    in.against = started ? againstLine(a) : QStringLiteral("nothing captured");
    // A source of none becomes an unset value. The widget relies on this, since it tells only
    // capacity from everything else.
    if (source != PlanSource::none) in.source = source;
    // Only a live shift with a plan sets this; the widget prints it in the source row, so it also
    // needs a source to be seen.
    in.countedInFull = a.live && a.plan.has_value();
    return in;
}

QStringList hourLabels(const ShiftWindow& window) {
    QStringList labels;
    // The clock text is cut to its first two characters: "06:00" gives "06".
    for (const QDateTime& hour : window.hours()) labels << hour.toString(QStringLiteral("HH:mm")).left(2);
    return labels;
}

std::optional<double> shareToNow(bool live, std::optional<double> target, int counted,
                                 std::optional<double> cardHourly, int hoursReached) {
    std::optional<double> cap;
    // The cap is one excavator's even part of the whole target: 600 over 4 counted gives 150. The
    // test on the count keeps the division away from 0.
    if (target && counted > 0) cap = *target / counted;
    std::optional<double> s;
    if (live) {
        // While live the hourly pace is required; without it the result is none even when a cap
        // exists. A pace of 20 gives 120 after 6 hours, and after 9 hours 180 is held to the cap
        // of 150.
        if (cardHourly) {
            s = *cardHourly * hoursReached;
            if (cap && *s > *cap) s = cap;
        }
    } else {
        s = cap;
    }
    // None means only that no share could be worked out. A share that exists but is not a finite
    // number becomes 0.0.
    if (!s || !std::isfinite(*s)) return s ? std::optional(0.0) : std::nullopt;
    return dashboard_math::q(*s);
}

QString downWords(const Downtime& stop) {
    const QString since = shift_fleet::since(stop);
    // A stop without a machine id is taken as one of the whole pit.
    return stop.machineId ? since : QStringLiteral("whole pit ") + since;
}

// The row mixes two spans: the BCM comes from the excavator's own row in the source, while loads,
// trucks, materials and stops are read for the hour in the scope or through it. A live hour and an
// ended one take the same path and differ only in the loads to pace.
ExcavatorPace pairPace(const ShiftSupervisorSource& s, const QString& excavator, const PairScope& scope) {
    const auto machine = scope.machines.constFind(excavator);
    const ExcavatorHourCell cell = s.excavatorHourCell(excavator, scope.hour);
    const PairedTrucks paired = s.trucksAt(excavator, scope.hour);
    ExcavatorPace p;
    p.excavatorId = excavator;
    // An excavator without a machine record is shown by its id, so the row still has a name.
    p.fleetNo = machine != scope.machines.constEnd() ? machine->fleetNo : excavator;
    p.bcm = s.excavatorRow(excavator).bcm;
    // The standing is judged against the same share that is shown as the target, so the two cannot
    // disagree.
    p.standing = shift_fleet::standingOf(p.bcm, scope.share);
    p.target = scope.share;
    p.loadsThisHour = int(cell.loads);
    p.loadsThisShift = int(s.loadsThroughHour(excavator, scope.hour));
    if (const std::optional<PaceLoads> toPace = s.loadsToPace(excavator, scope.hour)) {
        if (scope.live) p.loadsToPace = int(toPace->loads);
        // The approximate mark is kept after the window too, although the count of loads to pace
        // is not.
        p.paceApprox = toPace->mixed;
    }
    if (const std::optional<QString> live = s.liveMaterialAt(excavator, scope.hour)) {
        const auto it = scope.materials.constFind(*live);
        // A material id without a record leaves the name unset; the bare id is not shown.
        if (it != scope.materials.constEnd()) p.material = it->name;
    }
    p.materials = s.materialsAt(excavator, scope.hour);
    p.trucks = shift_fleet::truckChips(s, excavator, scope.machines, paired, shift_fleet::OwedReadings::closing);
    // A stood hour with no recorded reason gets an empty text.
    if (cell.state == CellState::stood) p.stoodReason = s.stoodReasonAt(excavator, scope.hour).value_or(QString());
    // The stop is tested as well as the state, because a cell can be down without carrying the
    // stop to read a start from.
    if (cell.state == CellState::down && cell.stop) p.downSince = downWords(*cell.stop);
    // Trucks carried over from another hour do not show who is idle in this one, so the count is
    // then 0.
    p.idleTrucks = paired.carriedFrom ? 0 : paired.notHauling();
    p.meter = s.machineRow(excavator);
    p.pending = s.fleetPending(excavator);
    return p;
}

}  // namespace tally_clerk

// ---- the hour figure ----

ClerkHourFigure::ClerkHourFigure(tally_clerk::HourFigureInputs in, QWidget* parent)
    : QWidget(parent), in_(std::move(in)) {
    setObjectName(QStringLiteral("dash.clerk.hour.piece"));
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* loads = cardText(in_.loadsText, t.text.heroFigure, t.text.heroFigure.color.value_or(t.scheme.onSurface));
    loads->setObjectName(QStringLiteral("dash.clerk.hour.loads"));
    // The gaps 0, 6, 16 and 6 are repeated in hourFigureSkeleton(); keep both alike, or the
    // figures jump when the data arrives.
    QList<BaselineRow::Part> parts{{loads, 0}, {cardText(QStringLiteral("loads"), t.text.unit, muted), 6}};
    // Figure and unit are added together, so a missing BCM leaves no lone unit behind.
    if (in_.bcmText) {
        auto* bcm = cardText(*in_.bcmText, t.text.heroFigure, t.text.heroFigure.color.value_or(t.scheme.onSurface));
        bcm->setObjectName(QStringLiteral("dash.clerk.hour.bcm"));
        parts.append({bcm, 16});
        parts.append({cardText(QStringLiteral("BCM"), t.text.unit, muted), 6});
    }
    auto* figure = new FitWidth(new BaselineRow(parts), this);
    figure->setObjectName(QStringLiteral("dash.clerk.hour.figure"));
    v->addWidget(figure);
    if (in_.kindWords) {
        v->addSpacing(4);
        auto* kinds = cardText(*in_.kindWords, t.text.caption, muted);
        kinds->setObjectName(QStringLiteral("dash.clerk.hour.kinds"));
        v->addWidget(kinds);
    }
    if (in_.caption) {
        v->addSpacing(4);
        auto* caption = new LineLimitedText(*in_.caption, 2);
        caption->setObjectName(QStringLiteral("dash.clerk.hour.caption"));
        AppTheme::styleText(caption, t.text.caption, muted);
        // The box adds no look of its own, as its margins are 0. It gives the no-target case an
        // object name to be found by, while the caption keeps its own name in both cases.
        if (in_.noTarget) {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("dash.clerk.hour.noTarget"));
            auto* b = new QVBoxLayout(box);
            b->setContentsMargins(0, 0, 0, 0);
            b->addWidget(caption);
            v->addWidget(box);
        } else {
            v->addWidget(caption);
        }
    }
}

// ---- the hour gauge ----

ClerkHourGauge::ClerkHourGauge(const GaugeValue& value, bool live, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dash.clerk.hour.gaugePiece"));
    const auto& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    // The 10 above the gauge is part of this piece; hourGaugeSkeleton() has the same margin.
    v->setContentsMargins(0, 10, 0, 0);
    v->setSpacing(4);
    gauge_ = new AchievementGauge({.value = value, .ranges = tally_clerk::hourRanges(value), .thickness = 10}, this);
    gauge_->setObjectName(QStringLiteral("dash.clerk.hour.gauge"));
    v->addWidget(gauge_);
    line_ = new LineLimitedText(tally_clerk::byNowLine(live, value), 2, this);
    line_->setObjectName(QStringLiteral("dash.clerk.hour.byNow"));
    AppTheme::styleText(line_, t.text.caption, t.scheme.onSurfaceVariant);
    v->addWidget(line_);
}

// Bands, bar and line are all derived again from the new value. The marker moves during the hour,
// so setting the value alone would leave old bands and an old sentence beside it.
void ClerkHourGauge::take(const GaugeValue& value, bool live) {
    gauge_->setRanges(tally_clerk::hourRanges(value));
    gauge_->setValue(value);
    line_->setText(tally_clerk::byNowLine(live, value));
}

QString ClerkHourGauge::line() const { return line_->text(); }

// ---- the shift so far ----

SoFarFigure::SoFarFigure(tally_clerk::SoFarInputs in, QWidget* parent) : QWidget(parent), in_(std::move(in)) {
    setObjectName(QStringLiteral("dash.clerk.soFar.piece"));
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    const QColor ink = t.text.heroFigure.color.value_or(t.scheme.onSurface);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* loads = cardText(in_.loadsText, t.text.heroFigure, ink);
    loads->setObjectName(QStringLiteral("dash.clerk.soFar.loads"));
    auto* bcm = cardText(in_.bcmText, t.text.heroFigure, ink);
    bcm->setObjectName(QStringLiteral("dash.clerk.soFar.bcm"));
    // The BCM part is always present here, because soFar() fills in a dash where hourFigure()
    // leaves the figure out.
    v->addWidget(new FitWidth(new BaselineRow({{loads, 0},
                                               {cardText(QStringLiteral("loads"), t.text.unit, muted), 6},
                                               {bcm, 20},
                                               {cardText(QStringLiteral("BCM"), t.text.unit, muted), 6}}),
                              this));
    v->addSpacing(8);
    auto* against = new QWidget(this);
    // A wrapping layout lets the against line drop below the variance when the card is too narrow
    // for both.
    auto* wrap = new WrapLayout(8, against);
    wrap->setRowGap(4);
    if (in_.variance) {
        auto* cell = new VarianceCell(*in_.variance, QStringLiteral("BCM"), true);
        cell->setObjectName(QStringLiteral("dash.clerk.soFar.variance"));
        wrap->addWidget(new FitWidth(cell));
    }
    auto* line = cardText(in_.against, t.text.caption, muted);
    line->setObjectName(QStringLiteral("dash.clerk.soFar.against"));
    wrap->addWidget(line);
    v->addWidget(against);
    if (in_.source) {
        v->addSpacing(8);
        auto* source = new QWidget(this);
        source->setObjectName(QStringLiteral("dash.clerk.soFar.source"));
        auto* row = new WrapLayout(8, source);
        row->setRowGap(4);
        // Anything but capacity reads as filed, which holds because soFar() has already turned a
        // source of none into no value.
        auto* tag = new TagChip(*in_.source == PlanSource::capacity ? QStringLiteral("capacity") : QStringLiteral("filed"),
                                TagChipOptions{.fill = t.scheme.surfaceContainerHigh,
                                               .textColor = t.scheme.onSurfaceVariant,
                                               .dot = std::nullopt,
                                               .shrink = false,
                                               .upperCase = false});
        tag->setObjectName(QStringLiteral("dash.clerk.soFar.sourceTag"));
        row->addWidget(tag);
        if (in_.countedInFull) {
            auto* note = cardText(QStringLiteral("this hour counted in full"), t.text.caption, muted);
            note->setObjectName(QStringLiteral("dash.clerk.soFar.inFull"));
            row->addWidget(note);
        }
        v->addWidget(source);
    }
}

// ---- the loading forms ----

namespace tally_clerk {

namespace {

// A bar is 0.62 of the font size high, so a size of 40 gives 24.8. A style without a size counts
// as 14.
SkeletonBox* bar(double width, const TextStyle& style) {
    const double size = style.size > 0 ? style.size : 14;
    return new SkeletonBox({width, std::nullopt, 0.62 * size, 6, false});
}

// Each number is the gap before its widget. The row's height is fixed from the figure style and
// rounded up, because the bars are lower than the text they hold the place of.
QWidget* figureLine(const QList<std::pair<QWidget*, int>>& parts, const TextStyle& figure) {
    auto* line = new QWidget;
    line->setFixedHeight(int(std::ceil(SkeletonLine::lineBox(figure))));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (const auto& [part, gap] : parts) {
        h->addSpacing(gap);
        h->addWidget(part, 0, Qt::AlignVCenter);
    }
    h->addStretch(1);
    return line;
}

// The context only supplies the theme; the label gets its parent later, from the layout it is
// added to.
QLabel* word(const QString& text, const QWidget* context) {
    const auto& t = AppThemeContext::of(context);
    return cardText(text, t.text.unit, t.scheme.onSurfaceVariant);
}

}  // namespace

// The units are real words and only the figures are bars. The parent serves both as the source of
// the theme and as the parent of the card.
QWidget* hourFigureSkeleton(QWidget* parent) {
    const auto& t = AppThemeContext::of(parent);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(figureLine({{bar(56, t.text.heroFigure), 0},
                             {word(QStringLiteral("loads"), parent), 6},
                             {bar(72, t.text.heroFigure), 16},
                             {word(QStringLiteral("BCM"), parent), 6}},
                            t.text.heroFigure));
    v->addWidget(new SkeletonLine(t.text.caption, 0.55));
    auto* card = new SkeletonCard(body, parent);
    card->setObjectName(QStringLiteral("dash.clerk.hour.figure.sk"));
    return card;
}

QWidget* hourGaugeSkeleton(QWidget* parent) {
    const auto& t = AppThemeContext::of(parent);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 10, 0, 0);
    v->setSpacing(4);
    // This is the real gauge without a value, at the same thickness of 10, so the loading form is
    // as high as the finished one.
    v->addWidget(new AchievementGauge({.value = std::nullopt, .ranges = {90, 100}, .thickness = 10}));
    v->addWidget(new SkeletonLine(t.text.caption, 0.7));
    auto* card = new SkeletonCard(body, parent);
    card->setObjectName(QStringLiteral("dash.clerk.hour.gauge.sk"));
    return card;
}

QWidget* soFarSkeletonCard(QWidget* parent) {
    const auto& t = AppThemeContext::of(parent);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(figureLine({{bar(56, t.text.heroFigure), 0},
                             {word(QStringLiteral("loads"), parent), 6},
                             {bar(72, t.text.heroFigure), 20},
                             {word(QStringLiteral("BCM"), parent), 6}},
                            t.text.heroFigure));
    v->addSpacing(8);
    auto* against = new QHBoxLayout;
    against->setSpacing(8);
    against->addWidget(new SkeletonBox({64, std::nullopt, 12, 6, false}), 0);
    // The variance bar keeps its 64 pixels, and this one alone takes the stretch, so it follows
    // the card's width.
    against->addWidget(new SkeletonBox({std::nullopt, 0.8, 12, 6, false}), 1);
    v->addLayout(against);
    v->addSpacing(8);
    auto* chip = new SkeletonBox({56, std::nullopt, 24, 6, false});
    auto* chipRow = new QHBoxLayout;
    chipRow->addWidget(chip);
    chipRow->addStretch(1);
    v->addLayout(chipRow);
    // Unlike the two hour skeletons, this one includes the titled card itself, so it takes the
    // place of a whole card and not of a card's content.
    auto* card = new DashCard({.title = QStringLiteral("Shift so far"), .children = {body}, .key = QStringLiteral("dash.clerk.soFar")});
    auto* skeleton = new SkeletonCard(card, parent);
    skeleton->setObjectName(QStringLiteral("dash.clerk.soFar.sk"));
    return skeleton;
}

}  // namespace tally_clerk

}  // namespace qrd
