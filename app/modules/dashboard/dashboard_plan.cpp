// Plan and achievement figures: where the window's target comes from (a filed
// plan, the capacity of the excavators on the sheet, or nothing), the
// target, the plan to now and the hourly target for each window kind, the
// per-day plans, the judgement of actual production against plan, and the
// hour and day summaries the charts draw.
//
// The window kinds are tested in this order: several production days (the
// plan figures are sums of the days'), a shift window, a day window.
#include <algorithm>

#include "app/core/machine_buckets.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::q;
using dashboard_math::slot;

namespace {

constexpr qint64 kHourSecs = 3600;

// Adds up the streams by kind of material. A stream whose material is unknown is dropped, so the
// kinds together can come to less than the streams' own total.
QMap<MaterialKind, double> byKind(const PlannedStreams& streams, const QHash<QString, Material>& materials) {
    QMap<MaterialKind, double> out;
    for (const auto& [id, bcm] : streams.entries) {
        const auto m = materials.constFind(id);
        if (m != materials.constEnd()) out[m->kind] += bcm;
    }
    return out;
}

// Rows that are all zero count as no plan, so a plan sheet saved without figures does not pass for
// a filed one.
bool anyAboveZero(const PlannedStreams& streams) {
    return std::any_of(streams.entries.cbegin(), streams.entries.cend(), [](const auto& e) { return e.second > 0; });
}

// Keeps a kind without a plan apart from a kind planned at zero, which a lookup with a default of
// 0 would merge.
std::optional<double> valueOf(const QMap<MaterialKind, double>& map, MaterialKind kind) {
    const auto it = map.constFind(kind);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace

// ---- Plan rows and maps ---------------------------------------------------------------------------

QList<ProductionPlan> DashboardAggregate::todaysPlan() const {
    // A window of several days gathers the rows of all its days; any other window takes those of
    // its one production day, even when it covers a single shift.
    return memoize(QStringLiteral("todaysPlan"), [this] {
        const QList<Instant> days = isMultiDay() ? windowDays() : QList<Instant>{windowDay()};
        return pace_math::planRowsFor(host_.plans(), days, host_.siteId());
    });
}

PlannedStreams DashboardAggregate::dayPlan() const {
    // The whole day's plan with both shifts in it; shiftPlan takes out the part for a shift
    // window.
    return memoize(QStringLiteral("dayPlan"), [this] { return pace_math::plannedPerStream(todaysPlan()); });
}

double DashboardAggregate::dayPlanTotal() const { return q(dayPlan().total()); }

PlannedStreams DashboardAggregate::shiftPlan() const {
    return memoize(QStringLiteral("shiftPlan"), [this] {
        // Only a shift window is split. For the other kinds the day plan is returned, so planTotal
        // and planByKind can be used for every window without asking which it is.
        if (!isShiftWindow()) return dayPlan();
        const PlanScope own = host_.window().kind == ShiftKind::day ? PlanScope::day : PlanScope::night;
        PlannedStreams out;
        for (const ProductionPlan& p : todaysPlan()) {
            // Half of a plan for both shifts, all of one for the window's own shift, none of one
            // for the other. Rows of 1000, 300 and 200 in that order give 500 + 300 + 0 = 800.
            const double part = p.shiftScope == PlanScope::both ? p.plannedBcm / 2
                                : p.shiftScope == own           ? p.plannedBcm
                                                                : 0.0;
            out.add(p.materialId, part);
        }
        return out;
    });
}

double DashboardAggregate::planTotal() const { return q(shiftPlan().total()); }

QMap<MaterialKind, double> DashboardAggregate::planByKind() const {
    return memoize(QStringLiteral("planByKind"), [this] { return byKind(shiftPlan(), host_.materialById()); });
}

// Looks at the day plan, not the shift's part. A plan filed only for the night therefore marks the
// day shift's window as filed too, and its target is then a matter for the share.
bool DashboardAggregate::planFiled() const { return anyAboveZero(dayPlan()); }

// The factors in force on the window's day. The rate and productive hours below rest on them and
// so describe one day; for several days, dayPlanOn looks the factors up for each day instead.
std::optional<MonthFactors> DashboardAggregate::monthFactors() const {
    return memoize(QStringLiteral("monthFactors"), [this] {
        return SiteFactorsLookup(host_.factors()).effective(host_.siteId(), windowDay());
    });
}

int DashboardAggregate::excavatorsCounted() const { return static_cast<int>(agg()->sheetExcavators.size()); }

// Empty in two cases: no factors apply to the site, or they apply but state no rate.
std::optional<double> DashboardAggregate::rate() const {
    const auto f = monthFactors();
    return f ? f->factors.bcmPerHour : std::nullopt;
}

// These are hours for the whole production day. Code that works on a shift window halves them
// itself.
std::optional<double> DashboardAggregate::productiveHours() const {
    const auto f = monthFactors();
    if (!f) return std::nullopt;
    return f->factors.dayProductiveHours();
}

// ---- Day plans ------------------------------------------------------------------------------------

DashboardAggregate::DayPlan DashboardAggregate::dayPlanOn(const Instant& day, const QStringList& shiftIds,
                                                          const Agg& agg, const SiteFactorsLookup& lookup,
                                                          const QHash<QString, Material>& materials) const {
    const QString site = host_.siteId();
    const PlannedStreams perMaterial = pace_math::plannedPerStream(pace_math::planRowsFor(host_.plans(), {day}, site));
    DayPlan plan{.day = day, .shiftIds = shiftIds, .planByKind = byKind(perMaterial, materials)};

    // A set, so an excavator on both shifts of the day counts once towards the day's capacity.
    QSet<QString> excavators;
    for (const QString& id : shiftIds) {
        const auto it = agg.excavatorsByShift.constFind(id);
        if (it != agg.excavatorsByShift.constEnd()) excavators.unite(*it);
    }

    // Of the 24 hours from the day start, those begun by the clock hour.
    const QDateTime start = ShiftSpec::localAt(day.toLocal().date(), host_.spec().dayStartHour());
    const Instant dayStart = Instant::fromQDateTime(start).value_or(day);
    const Instant hourNow = host_.hourNow();
    const qint64 hourMicros = kHourSecs * 1'000'000;
    // The current hour counts as reached. With the day starting at 06:00 and the clock hour at
    // 09:00, the difference is 3 and the result 4: the hours 06, 07, 08 and 09. A day long past is
    // held at 24 and one not yet begun gives 0.
    const int reached =
        dayStart <= hourNow ? static_cast<int>(std::min<qint64>(24, (hourNow - dayStart).count() / hourMicros + 1)) : 0;

    // Looked up by the day itself, so in a window that crosses into another month each day is
    // given the factors in force for it.
    const auto factors = lookup.effective(site, day);
    const std::optional<double> rate = factors ? factors->factors.bcmPerHour : std::nullopt;
    const std::optional<double> hours =
        factors ? std::optional<double>(factors->factors.dayProductiveHours()) : std::nullopt;
    plan.hasRate = rate.has_value();
    // The same rules serve a day window in dayFigures. Here having shifts stands in for the day
    // having started, and the hours reached are counted from this day's own start, not from the
    // window.
    plan.figures = pace_math::dayPlanFigures(rate, static_cast<int>(excavators.size()), anyAboveZero(perMaterial),
                                             reached, hours, !shiftIds.isEmpty(), q(perMaterial.total()));
    return plan;
}

QList<DashboardAggregate::DayPlan> DashboardAggregate::dayPlans() const {
    return memoize(QStringLiteral("dayPlans"), [this] {
        const ShiftSpec spec = host_.spec();
        QHash<QDate, QStringList> idsByDay;
        for (const Shift& s : host_.shiftsInWindow()) {
            // A shift belongs to the production day of its start, so a night shift running past
            // midnight stays whole on the day it began.
            idsByDay[spec.productionDayOf(s.startsAt.toLocal().toQDateTime()).date()].append(s.id);
        }
        // Aggregate, factors and materials are fetched once and shared by all days of the loop.
        const auto a = agg();
        const SiteFactorsLookup lookup(host_.factors());
        const QHash<QString, Material> materials = host_.materialById();
        QList<DayPlan> out;
        // Days without a shift get an entry too, with an empty list of ids. Charts can then show
        // every day, while the counts below skip such days by that empty list.
        for (const Instant& day : windowDays()) {
            out.append(dayPlanOn(day, idsByDay.value(day.date()), *a, lookup, materials));
        }
        return out;
    });
}

// Days without a value are passed over rather than counted as zero, and the sum is empty only when
// no day has one. Values of 800, none and 1200 give 2000; none throughout gives no figure, not 0.
std::optional<double> DashboardAggregate::sumOfDays(
    const std::function<std::optional<double>(const DayPlanFigures&)>& pick) const {
    std::optional<double> total;
    for (const DayPlan& d : dayPlans()) {
        if (const auto v = pick(d.figures)) total = total.value_or(0) + *v;
    }
    return total;
}

// The figures of a window covering one production day. The methods below come here only after
// ruling out several days and a shift window. It must not call them back for its inputs, since
// capacity, target, hourlyTarget and planToNow read their day figures from here.
DayPlanFigures DashboardAggregate::dayFigures() const {
    return memoize(QStringLiteral("dayFigures"), [this] {
        return pace_math::dayPlanFigures(rate(), excavatorsCounted(), planFiled(), hoursReached(), productiveHours(),
                                         started(), planTotal(), windowWholeHours());
    });
}

// ---- Source, target and pace ------------------------------------------------------------------------

std::optional<double> DashboardAggregate::capacity() const {
    return memoize(QStringLiteral("capacity"), [this]() -> std::optional<double> {
        if (isMultiDay()) return sumOfDays([](const DayPlanFigures& f) { return f.capacity; });
        if (!isShiftWindow()) return dayFigures().capacity;
        const auto r = rate();
        const auto h = productiveHours();
        const int excavators = excavatorsCounted();
        if (!r || !h || excavators <= 0) return std::nullopt;
        // A shift gets half of the day's productive hours. At 150 BCM per hour, 16 productive
        // hours and 2 excavators, this is 150 × 8 × 2 = 2400.
        return *r * (*h / 2) * excavators;
    });
}

PlanSource DashboardAggregate::planSource() const {
    return memoize(QStringLiteral("planSource"), [this] {
        if (isMultiDay()) {
            int withShifts = 0;
            int filed = 0;
            int sourced = 0;
            for (const DayPlan& d : dayPlans()) {
                // A day without shifts says nothing about the source, so it neither counts as
                // unplanned nor keeps the window from being filed.
                if (d.shiftIds.isEmpty()) continue;
                ++withShifts;
                if (d.figures.source == PlanSource::filed) ++filed;
                if (d.figures.source != PlanSource::none) ++sourced;
            }
            if (withShifts == 0) return PlanSource::none;
            // The window is filed only when every day with shifts is. With five such days, four
            // filed and one on capacity, the answer is capacity; it is the same if the fifth has
            // no source. None is left for when no day has one.
            if (filed == withShifts) return PlanSource::filed;
            return sourced > 0 ? PlanSource::capacity : PlanSource::none;
        }
        if (!isShiftWindow()) return dayFigures().source;
        // The order matters: a shift not yet started has no source even if a plan exists, and a
        // filed plan goes before capacity. As target and hourlyTarget switch on this result, they
        // stay empty until the start.
        if (!started()) return PlanSource::none;
        if (planFiled()) return PlanSource::filed;
        return capacity() ? PlanSource::capacity : PlanSource::none;
    });
}

// Anything but a shift window is treated as the day kind. The rule gets the shift's own part and
// the day's total, so it can set a shift's share apart from its plain plan; target uses this
// share, while hourlyTarget works from planTotal.
ShiftShare DashboardAggregate::share() const {
    const ShiftKind kind = isShiftWindow() ? host_.window().kind : ShiftKind::day;
    return logsheet_rules::shiftShare(kind, planTotal(), dayPlanTotal(), agg()->bcmBeforeNight);
}

std::optional<double> DashboardAggregate::target() const {
    return memoize(QStringLiteral("k9"), [this]() -> std::optional<double> {
        if (isMultiDay()) return sumOfDays([](const DayPlanFigures& f) { return f.target; });
        if (!isShiftWindow()) return dayFigures().target;
        switch (planSource()) {
            case PlanSource::filed: {
                const double value = share().share;
                // A share of zero or less means no target, and there is no fall back to capacity,
                // since a plan was filed.
                return value > 0 ? std::optional<double>(value) : std::nullopt;
            }
            case PlanSource::capacity:
                return capacity();
            case PlanSource::none:
                break;
        }
        return std::nullopt;
    });
}

// Counts the window's hours that began at or before the clock hour, so the hour in progress counts
// in full. From 06:00 with the clock hour at 08:00, that is 3. A window in the past yields all its
// hours.
int DashboardAggregate::hoursReached() const {
    return memoize(QStringLiteral("hoursReached"), [this] {
        const QDateTime hourNow = host_.hourNow().toQDateTime();
        int reached = 0;
        for (const QDateTime& h : host_.window().hours()) {
            if (h <= hourNow) ++reached;
        }
        return reached;
    });
}

std::optional<double> DashboardAggregate::hourlyTarget() const {
    return memoize(QStringLiteral("k11"), [this]() -> std::optional<double> {
        // One hourly figure cannot stand for days that each have their own plan and rate, so a
        // longer window has none.
        if (isMultiDay()) return std::nullopt;
        if (!isShiftWindow()) return dayFigures().hourly;
        switch (planSource()) {
            case PlanSource::capacity: {
                const auto r = rate();
                const int excavators = excavatorsCounted();
                if (!r || excavators <= 0) return std::nullopt;
                // The rate already is per hour, so it is multiplied by the excavators alone, with
                // no productive hours involved.
                return *r * excavators;
            }
            case PlanSource::filed: {
                const double total = planTotal();
                if (!(total > 0)) return std::nullopt;
                const auto h = productiveHours();
                // A filed plan is spread over the productive hours of the shift, half of the
                // day's. A plan of 4000 with 16 productive hours gives 4000 / 8 = 500 an hour.
                // Without usable hours the window's whole hours are the divisor: over 12 hours,
                // about 333.
                if (h && *h / 2 > 0) return total / (*h / 2);
                const int whole = windowWholeHours();
                if (whole > 0) return total / whole;
                return std::nullopt;
            }
            case PlanSource::none:
                break;
        }
        return std::nullopt;
    });
}

std::optional<double> DashboardAggregate::planToNow() const {
    return memoize(QStringLiteral("k12"), [this]() -> std::optional<double> {
        if (isMultiDay()) return sumOfDays([](const DayPlanFigures& f) { return f.dueNow; });
        if (!isShiftWindow()) return dayFigures().dueNow;
        const auto hourly = hourlyTarget();
        const auto whole = target();
        if (!hourly || !whole) return std::nullopt;
        // The cap is needed because the hourly figure may rest on fewer productive hours than the
        // window has clock hours. At 500 an hour and a target of 4000, three hours reached give
        // 1500, but ten would give 5000 and are held at 4000.
        return std::min(*hourly * hoursReached(), *whole);
    });
}

// ---- Achievement ------------------------------------------------------------------------------------

Achievement DashboardAggregate::judge(std::optional<double> toNow, std::optional<double> whole, double actual) const {
    const bool live = isLive();
    Achievement out{.actual = actual, .live = live};
    // A plan covers the whole site, so with a section chosen there is nothing to compare against.
    // Otherwise a live window is held to the plan up to now, and a finished or future one to the
    // whole plan.
    const std::optional<double> plan = sectionChosen() ? std::nullopt : live ? toNow : whole;
    // Without a positive plan only the actual figure and the live flag are set. This also guards
    // the division for the percentage below. An actual of 900 against 1200 gives a variance of
    // -300 and 75 percent.
    if (!plan || !(*plan > 0)) return out;
    out.plan = q(*plan);
    out.variance = q(actual - *plan);
    out.percent = q(100 * (actual / *plan));
    out.standing = logsheet_rules::planStandingOf(actual, plan);
    return out;
}

Achievement DashboardAggregate::achievement() const {
    return memoize(QStringLiteral("k13"), [this] {
        // Without a filed plan there is no split by kind, so the target as a whole is set against
        // waste and coal together.
        if (planSource() != PlanSource::filed) return judge(planToNow(), target(), q(wasteBcm() + coalBcm()));
        const QMap<MaterialKind, double> plan = planByKind();
        // Only waste and coal enter the plan side; planned amounts of other kinds are left out of
        // it.
        const double whole = plan.value(MaterialKind::waste, 0) + plan.value(MaterialKind::coal, 0);
        const auto t = target();
        const auto toNowAll = planToNow();
        // The part due by now follows the pace of the full target. With 3600 planned for waste and
        // coal, a target of 4000 and 1000 due by now, it is 3600 × 1000 / 4000 = 900. A missing or
        // zero target leaves it empty.
        const std::optional<double> toNow =
            t && *t > 0 && toNowAll ? std::optional<double>(whole * *toNowAll / *t) : std::nullopt;
        return judge(toNow, whole, totalBcm());
    });
}

Achievement DashboardAggregate::achievementOf(MaterialKind kind) const {
    // The kind is part of the key, since each kind has its own result; a shared key would hand one
    // kind's figures to another.
    return memoize(QStringLiteral("k13|") + enumName(kind), [this, kind] {
        const double actual = kind == MaterialKind::coal    ? coalBcm()
                              : kind == MaterialKind::waste ? wasteBcm()
                                                            : rehandleBcm();
        // A capacity target is not divided by kind, so only the actual amount is reported unless a
        // plan was filed.
        if (planSource() != PlanSource::filed) return judge(std::nullopt, std::nullopt, actual);
        const std::optional<double> whole = valueOf(planByKind(), kind);
        const auto t = target();
        const auto toNowAll = planToNow();
        // Scales the kind's plan by the same ratio as achievement does for waste and coal
        // together. A kind without a plan has no whole, so it ends up with its actual figure
        // alone.
        const std::optional<double> toNow =
            whole && t && *t > 0 && toNowAll ? std::optional<double>(*whole * *toNowAll / *t) : std::nullopt;
        return judge(toNow, whole, actual);
    });
}

// Gives a kind its proportion of the hourly target. At 500 an hour, with 600 of coal in a target
// of 4000, coal gets 500 × 600 / 4000 = 75. A window of several days has no hourly target, so this
// is empty there as well.
std::optional<double> DashboardAggregate::hourlyPlanOf(MaterialKind kind) const {
    if (planSource() != PlanSource::filed || sectionChosen()) return std::nullopt;
    const auto hourly = hourlyTarget();
    const auto t = target();
    const auto planned = valueOf(planByKind(), kind);
    if (!hourly || !t || !(*t > 0) || !planned) return std::nullopt;
    return q(*hourly * *planned / *t);
}

// ---- Plan days and the plan card ----------------------------------------------------------------------

DashboardAggregate::PlanDays DashboardAggregate::planDays() const {
    return memoize(QStringLiteral("planDays"), [this] {
        PlanDays out;
        for (const DayPlan& d : dayPlans()) {
            // Only days with shifts are counted, so the filed, capacity and none counts add up to
            // the started count.
            if (d.shiftIds.isEmpty()) continue;
            ++out.started;
            switch (d.figures.source) {
                case PlanSource::filed: ++out.filed; break;
                case PlanSource::capacity: ++out.capacity; break;
                case PlanSource::none: ++out.none; break;
            }
        }
        return out;
    });
}

QList<Instant> DashboardAggregate::monthsWithoutRate() const {
    return memoize(QStringLiteral("monthsWithoutRate"), [this] {
        QList<Instant> months;
        for (const DayPlan& d : dayPlans()) {
            // A day without shifts needs no rate, so its month is not reported on its account.
            if (d.shiftIds.isEmpty() || d.hasRate) continue;
            const Instant month = factors_lookup::monthOf(d.day);
            // Each month is listed once, in the order its first such day appears in the window.
            if (std::none_of(months.cbegin(), months.cend(), [&](const Instant& m) { return m.isSameMoment(month); })) {
                months.append(month);
            }
        }
        return months;
    });
}

std::optional<CardCapacity> DashboardAggregate::dayCapacityForCard() const {
    return memoize(QStringLiteral("k10card"), [this]() -> std::optional<CardCapacity> {
        // With excavators on the sheet, or several days, the ordinary capacity is used. If that is
        // empty the card shows nothing; the estimate below is only for a sheet that has no
        // excavators yet.
        if (isMultiDay() || excavatorsCounted() > 0) {
            const auto c = capacity();
            if (!c) return std::nullopt;
            return CardCapacity{.bcm = q(*c), .estimate = false};
        }
        const Instant hourNow = host_.hourNow();
        // The estimate uses the machines as they stand now, so it is offered only while the clock
        // hour lies inside the window, its end excluded.
        if (hourNow < windowStart() || !(hourNow < windowEnd())) return std::nullopt;
        const QString site = host_.siteId();
        int loaders = 0;
        const QHash<QString, Machine> machines = host_.machineById();
        // Counts the site's active loaders that are neither retired nor down, as these could go to
        // work. The hash has no fixed order, which does not matter for a count.
        for (const Machine& m : machines) {
            if (m.siteId != site || !m.active) continue;
            if (m.status == MachineStatus::retired || m.status == MachineStatus::down) continue;
            if (bucketOf(m.machineClass) == MachineBucket::loaders) ++loaders;
        }
        const auto r = rate();
        const auto h = productiveHours();
        if (!r || !h || loaders <= 0) return std::nullopt;
        // A shift window gets half of the day's hours, as in capacity. At 150 BCM per hour, 16
        // productive hours and 3 loaders, a shift is estimated at 150 × 8 × 3 = 3600 and a day at
        // 7200.
        const double hours = isShiftWindow() ? *h / 2 : *h;
        return CardCapacity{.bcm = q(*r * hours * loaders), .estimate = true};
    });
}

// ---- Hour and day summaries -------------------------------------------------------------------------

QList<HourSummary> DashboardAggregate::hourSummariesOver(const QHash<qint64, qint64>& loads,
                                                         const QHash<qint64, double>& bcm,
                                                         const std::function<std::optional<double>()>& target) const {
    const auto a = agg();
    const Instant hourNow = host_.hourNow();
    // Asked for once and repeated on every hour, so the charts draw a level line.
    const std::optional<double> line = target();
    QList<HourSummary> out;
    for (const QDateTime& start : host_.window().hours()) {
        const Instant h = Instant::fromQDateTime(start).value_or(Instant());
        const qint64 s = slot(h);
        // Loads and BCM come from the maps passed in and are 0 for an hour without an entry.
        // Captured and stood come from the aggregate for all kinds, so an hour can show no loads
        // of one kind and still count as captured.
        out.append(HourSummary{.hour = h,
                               .hasShift = shiftAt(h).has_value(),
                               .state = logsheet_rules::hourStateAt(h, hourNow),
                               .loads = loads.value(s, 0),
                               .bcm = q(bcm.value(s, 0)),
                               .target = line,
                               .captured = a->loadedHours.contains(s),
                               .stood = a->stoodHours.contains(s),
                               .breakMinutes = breakMinutesAt(h)});
    }
    return out;
}

QList<HourSummary> DashboardAggregate::hourSummaries() const {
    return memoize(QStringLiteral("k14"), [this] {
        const auto a = agg();
        return hourSummariesOver(a->loadsByHour, a->bcmByHour, [this]() -> std::optional<double> {
            // The hourly target covers the whole site, so the line is dropped once a section is
            // chosen.
            return sectionChosen() ? std::nullopt : hourlyTarget();
        });
    });
}

QList<HourSummary> DashboardAggregate::hourSummariesFor(std::optional<MaterialKind> kind) const {
    if (!kind) return hourSummaries();
    return memoize(QStringLiteral("k14kind|") + enumName(*kind), [this, k = *kind] {
        const auto a = agg();
        // A kind without loads yields empty maps, and so a full row of hours at zero instead of a
        // shorter list.
        return hourSummariesOver(a->loadsByKindHour.value(k), a->bcmByKindHour.value(k),
                                 [this, k] { return hourlyPlanOf(k); });
    });
}

QList<DaySummary> DashboardAggregate::daySummariesFor(std::optional<MaterialKind> kind) const {
    // All kinds together need a key of their own, so the missing kind gets a name of its own as
    // well.
    const QString name = kind ? enumName(*kind) : QStringLiteral("null");
    return memoize(QStringLiteral("kday|") + name, [this, kind] {
        const auto a = agg();
        const QHash<QString, double> bcmOf = kind ? a->bcmByKindShift.value(*kind) : a->bcmByShift;
        const QHash<QString, qint64> loadsOf = kind ? a->loadsByKindShift.value(*kind) : a->loadsByShift;
        const bool section = sectionChosen().has_value();
        const Instant hourNow = host_.hourNow();
        QList<DaySummary> out;
        for (const DayPlan& d : dayPlans()) {
            double bcm = 0;
            qint64 loads = 0;
            // A day's production is summed over its shifts, so what a night shift loads after
            // midnight counts towards the day it began.
            for (const QString& id : d.shiftIds) {
                bcm += bcmOf.value(id, 0);
                loads += loadsOf.value(id, 0);
            }
            std::optional<double> plan;
            if (!section) {
                // For all kinds the day's target is taken, whether it comes from a plan or from
                // capacity. A single kind has a plan only on a day with a filed one. With a
                // section chosen, neither is shown.
                if (!kind) plan = d.figures.target;
                else if (d.figures.source == PlanSource::filed) plan = valueOf(d.planByKind, *kind);
            }
            if (plan) plan = q(*plan);
            const ShiftWindow w = dayWindowOf(d.day.toLocal().date());
            const Instant start = Instant::fromQDateTime(w.start).value_or(d.day);
            const Instant end = Instant::fromQDateTime(w.end).value_or(d.day);
            // The day's own window decides: a clock hour equal to its start makes it current, one
            // equal to its end makes it elapsed.
            const HourState state = hourNow < start ? HourState::upcoming
                                    : hourNow < end ? HourState::current
                                                    : HourState::elapsed;
            out.append(DaySummary{.day = d.day,
                                  .state = state,
                                  .bcm = q(bcm),
                                  .plan = plan,
                                  .loads = loads,
                                  .hasShifts = !d.shiftIds.isEmpty()});
        }
        return out;
    });
}

}  // namespace qrd
