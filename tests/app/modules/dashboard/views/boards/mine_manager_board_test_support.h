/*
 * Builds the figures the board tests start from, as plain values with no store or service behind
 * them. Small builders make instants, shifts, machines, stops and hour summaries, and liveShift()
 * combines them into one complete set of figures. Each call returns a new value, so a test can
 * change its own copy without touching another's. The local-time builders read the process time
 * zone, so a test has to fix the zone before it calls them.
 */
#pragma once
// Figures of North Pit's running day shift as the mine manager board reads
// them (Thursday 5 March 2026, 10:40 at the pits), for the board's rule and
// view tests to change one figure at a time.
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/mine_manager_figures.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd::test::board {

inline QDateTime local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }
// The result is dereferenced without a check, so the arguments must form a real date and time.
// Hour 24 is not valid in QTime; the end of a night shift is written as 06:00 on the following
// day.
inline Instant at(int day, int hour, int minute = 0) { return *Instant::fromQDateTime(local(day, hour, minute)); }
inline Instant midnight(int day, int month = 3) { return Instant::localMidnight(QDate(2026, month, day)); }

inline ShiftWindow dayShift(int day) {
    return {local(day, 0), ShiftKind::day, local(day, 6), local(day, 18)};
}

inline Shift shiftOn(int day, ShiftKind kind, ShiftStatus status) {
    Shift s;
    s.id = QStringLiteral("n-%1-%2").arg(day).arg(kind == ShiftKind::day ? "d" : "n");
    s.siteId = QStringLiteral("site-n");
    // The shift date is stored at UTC midnight, while the start and end below are instants of
    // local wall time. Comparing the date with a value from midnight() would mix the two
    // conventions.
    s.shiftDate = Instant::utcMidnight(QDate(2026, 3, day));
    s.shiftType = kind;
    s.startsAt = kind == ShiftKind::day ? at(day, 6) : at(day, 18);
    s.endsAt = kind == ShiftKind::day ? at(day, 18) : at(day + 1, 6);
    s.status = status;
    return s;
}

inline Machine machine(const QString& id, const QString& fleetNo, MachineClass cls = MachineClass::adt) {
    Machine m;
    m.id = id;
    m.siteId = QStringLiteral("site-n");
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.active = true;
    return m;
}

// An empty machineId makes a stop that belongs to no machine. No resume time is set, so the stop
// stays open until a test fills in resumedAt.
inline Downtime stop(const QString& id, std::optional<QString> machineId, const Instant& from,
                     DowntimeCategory category = DowntimeCategory::engineering) {
    Downtime d;
    d.id = id;
    d.siteId = QStringLiteral("site-n");
    d.machineId = std::move(machineId);
    d.category = category;
    d.description = QStringLiteral("Tyre change");
    d.stoppedAt = from;
    return d;
}

// Hour summaries of the day shift: elapsed to 10:00, running at 10:00.
inline QList<HourSummary> hoursOf(int day = 5) {
    QList<HourSummary> out;
    // h counts from the shift's start at 06:00, so index 4 is the 10:00 hour and index 11 the last
    // one, 17:00.
    for (int h = 0; h < 12; ++h) {
        HourSummary s;
        s.hour = at(day, 6 + h);
        s.hasShift = true;
        s.state = 6 + h < 10 ? HourState::elapsed : 6 + h == 10 ? HourState::current : HourState::upcoming;
        // Five hours, 06:00 to 10:00, carry figures. They add up to 5 x 40 = 200 loads and 5 x 800
        // = 4000 BCM, the same as loads and actualBcm in liveShift().
        s.loads = 6 + h <= 10 ? 40 : 0;
        s.bcm = 6 + h <= 10 ? 800 : 0;
        s.target = 1000;
        s.captured = 6 + h <= 10;
        out << s;
    }
    return out;
}

// The running day shift, live, with a filed plan and a few of everything.
inline MineManagerFigures liveShift() {
    MineManagerFigures f;
    f.filter = DashboardFilter({.variant = DashboardVariant::mineManager, .sites = {QStringLiteral("NPIT")},
                                .scope = DashboardScope::today});
    f.window = ShiftWindow{local(5, 0), ShiftKind::day, local(5, 6), local(6, 6)};
    f.spec = ShiftSpec(6, 12);
    f.windowDays = {midnight(5)};
    f.live = true;
    f.started = true;
    f.siteCode = QStringLiteral("NPIT");
    f.now = at(5, 10, 40);
    f.hourNow = at(5, 10);
    f.yesterday = midnight(4);
    f.measuredAt = at(5, 10, 30);
    f.target = 40000;
    f.planSource = PlanSource::filed;
    SiteFactors factors;
    factors.id = QStringLiteral("f");
    factors.siteId = QStringLiteral("site-n");
    factors.period = Instant::utcMidnight(QDate(2026, 3, 1));
    factors.source = FactorSource::custom;
    f.monthFactors = MonthFactors{factors, false};
    f.planDays = {.capacity = 0, .filed = 1, .none = 0, .started = 1};
    // The amounts agree with one another: 1500 + 2300 + 200 = 4000 with rehandle, and 1500 + 2300
    // = 3800 without it. Change one and the sums have to be kept by hand.
    f.actualBcm = 4000;
    f.coalBcm = 1500;
    f.wasteBcm = 2300;
    f.rehandleBcm = 200;
    f.totalBcm = 3800;
    f.tcm = 2500;
    f.loads = 200;
    // This measures 3800 against the plan to now of 12000, not the full target of 40000: 3800 -
    // 12000 = -8200, and 3800 / 12000 is 31.7 percent.
    f.achievement = {.actual = 3800, .plan = 12000, .variance = -8200, .percent = 31.7, .standing = PlanStanding::behind,
                     .live = true};
    for (MaterialKind k : {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle})
        f.byKind.insert(k, Achievement{.actual = 1000, .plan = 2000, .variance = -1000, .percent = 50,
                                       .standing = PlanStanding::behind, .live = true});
    f.hours = hoursOf();
    f.productionMinutes = 30;
    f.engineeringMinutes = 45;
    f.pitStoppedMinutes = 25;
    f.loss = {.engineeringBcm = 120, .operationalBcm = 80, .unratedStops = 0, .atSiteRate = false};
    f.minutesByCategory.add(DowntimeCategory::engineering, 45);
    f.minutesByCategory.add(DowntimeCategory::weather, 25);
    f.pitWideMinutesByCategory.add(DowntimeCategory::weather, 25);
    f.machines = {{QStringLiteral("ad02"), machine(QStringLiteral("ad02"), QStringLiteral("NPIT-AD02"))}};
    f.openStops = {stop(QStringLiteral("s1"), QStringLiteral("ad02"), at(5, 10))};
    f.fleetCounts = {{MachineBucket::loaders, FleetCount{.working = 7, .fleet = 9}},
                     {MachineBucket::adt, FleetCount{.working = 18, .fleet = 21}}};
    f.availability = {{MachineBucket::loaders, 92.5}, {MachineBucket::adt, 88}};
    f.utilisation.day = midnight(4);
    f.utilisation.kind = ShiftKind::night;
    f.utilisation.settled = true;
    f.utilisation.byBucket.insert(MachineBucket::loaders, {81.2});
    f.dieselTotals = {.issuedL = 3120, .transferredL = 0, .deliveredL = 20000, .issues = 7, .machines = 7};
    f.dieselLph = 41;
    f.dieselPerBcm = 0.78;
    f.yesterdaySignature.day = midnight(4);
    f.yesterdaySignature.byKind = {{ShiftKind::day, shiftOn(4, ShiftKind::day, ShiftStatus::approved)},
                                   {ShiftKind::night, shiftOn(4, ShiftKind::night, ShiftStatus::pending_approval)}};
    f.yesterdaySignature.unapproved = {ShiftKind::night};
    // Set by hand and not derived from f.hours, where 08:00 counts as captured.
    f.missingHours = {at(5, 8)};
    return f;
}

}  // namespace qrd::test::board
