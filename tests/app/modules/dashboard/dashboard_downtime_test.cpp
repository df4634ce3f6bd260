// Downtime and stop figures: minutes by cause and by family, whole-pit
// minutes, the open stops, the production lost to stops, and who may resume
// a stop from a board.
#include <gtest/gtest.h>

#include <functional>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;
using C = DowntimeCategory;

// The tests give the aggregate a list of stops and check the minutes, lists and lost production it
// derives, then who may resume a stop. Unless a test moves the clock, it reads 10:30 on 2 June,
// during the day shift from 06:00 to 18:00. Open stops are measured to the last full quarter hour,
// and older ones are sorted by floors that lie one shift before a window or before the running
// shift.
class DashboardDowntimeTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

QStringList idsOf(const QList<Downtime>& stops) {
    QStringList ids;
    // Keeps the order of the list, so the comparisons below check the sorting as well as the
    // content.
    for (const Downtime& s : stops) ids.append(s.id);
    return ids;
}

CauseMinutes causes(QList<std::pair<DowntimeCategory, qint64>> entries) { return {.entries = std::move(entries)}; }

// A week from Monday 1 June 06:00, ended: the clock reads the next Tuesday.
FakeAggregateHost::Inputs weekScope() {
    auto in = dayShiftScope();
    // Seven production days, from 06:00 on Monday 1 June to 06:00 on Monday 8 June.
    in.window = window(at(1, 6), at(8, 6));
    in.shifts = {shiftOf("s1", dayShift(2)), shiftOf("s4", dayShift(5))};
    // The clock and its hour are separate inputs and must agree. Both lie after the window's end,
    // so each day of the week is measured to its own end and not to the clock.
    in.now = L(9, 10, 30);
    in.hourNow = L(9, 10);
    return in;
}

// ---- Minutes and lists over one shift window ------------------------------------------------------

TEST_F(DashboardDowntimeTest, MinutesAndListsOfAShiftWindow) {
    struct Case {
        const char* name;
        QList<Downtime> stops;
        std::optional<Instant> now;  // none: 10:30 of the running day shift
        // The minutes by family count a machine's moment once, with engineering first. Engineering
        // from 08:00 to 10:00 and a meeting from 09:00 to 11:00 give 120 engineering minutes but
        // only 60 production minutes.
        qint64 engineering;
        qint64 production;
        // Whole-pit minutes are kept out of the two families above: blasting from 09:00 to 09:30
        // gives 30 here and 0 under production.
        qint64 pit;
        // Counts each cause by itself, so two overlapping causes both keep the shared time. Stops
        // of 08:00 to 09:00 and 08:30 to 09:30 give 60 + 60 here, but 90 under production.
        // Whole-pit causes are included.
        CauseMinutes byCategory;
        CauseMinutes pitByCategory;
        // Only stops begun at or after the stop floor are listed, which is 18:00 on 1 June for
        // this window. The stop from 17:00 to 07:00 misses the list but still adds its minutes
        // from 06:00 to 07:00.
        QStringList listed;
        QStringList open;
        // Open stops begun before the floor. They are reported apart from the open ones, so that a
        // forgotten stop is still seen even when it adds no minutes.
        QStringList older;
    };
    // An open stop counts while it is no older than two shift lengths, 24 hours. One begun at
    // 10:30 on 1 June is exactly that old and adds 06:00 to 10:30, or 270 minutes; one begun at
    // 08:00 is older and adds none. With the clock at 10:50 the measuring instant is 10:45, so a
    // stop from 10:07 gives 38 minutes, one from 10:20 gives 25, and those from 10:55 and 11:00
    // give 0.
    const QList<Case> cases{
        {"engineering and meeting overlapping count the shared hour as engineering",
         {stop("e1", "EX01", C::engineering, L(2, 8), L(2, 10)), stop("m1", "EX01", C::meeting, L(2, 9), L(2, 11)),
          stop("other site", "EX01", C::production, L(2, 8), L(2, 9), "s9", "spit"),
          stop("ended at the start", "EX02", C::production, L(2, 5), L(2, 6))},
         {}, 120, 60, 0, causes({{C::engineering, 120}, {C::meeting, 120}}), {}, {"e1", "m1"}, {}, {}},
        {"two overlapping production stops of one machine count their minutes once",
         {stop("p1", "EX01", C::production, L(2, 8), L(2, 9)),
          stop("p2", "EX01", C::relocation, L(2, 8, 30), L(2, 9, 30))},
         {}, 0, 90, 0, causes({{C::production, 60}, {C::relocation, 60}}), {}, {"p1", "p2"}, {}, {}},
        {"a stale open stop adds nothing but is still listed as open",
         {stop("stale", "EX01", C::production, L(1, 8))},
         {}, 0, 0, 0, {}, {}, {}, {}, {"stale"}},
        {"an open stop exactly two shift lengths old still counts",
         {stop("old", "EX01", C::diesel_filling, L(1, 10, 30))},
         {}, 0, 270, 0, causes({{C::diesel_filling, 270}}), {}, {}, {}, {"old"}},
        {"a stop begun before the stop floor adds its minutes but is not listed",
         {stop("early", "EX01", C::production, L(1, 17), L(2, 7))},
         {}, 0, 60, 0, causes({{C::production, 60}}), {}, {}, {}, {}},
        {"open stops are measured to the quarter hour and open below the ceiling",
         {stop("a", "EX01", C::production, L(2, 10, 7)), stop("b", "EX02", C::production, L(2, 10, 55)),
          stop("c", "EX03", C::production, L(2, 11)), stop("pit", std::nullopt, C::weather, L(2, 10, 20))},
         L(2, 10, 50), 0, 38, 25, causes({{C::production, 38}, {C::weather, 25}}), causes({{C::weather, 25}}),
         {"a", "b", "c", "pit"}, {"pit", "a", "b"}, {}},
        {"whole-pit minutes count apart from engineering and production",
         {stop("pw", std::nullopt, C::blasting, L(2, 9), L(2, 9, 30)),
          stop("e", "EX01", C::engineering, L(2, 8), L(2, 8, 30))},
         {}, 30, 0, 30, causes({{C::blasting, 30}, {C::engineering, 30}}), causes({{C::blasting, 30}}),
         {"pw", "e"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.stops = c.stops;
        FakeAggregateHost host(in);
        // Moved after the host is built but before the first read, so no figure from 10:30 can be
        // left in the memos.
        if (c.now) host.setNow(*c.now);
        const DashboardAggregate& a = host.aggregate;
        const auto dt = a.dt();
        EXPECT_EQ(dt->engineeringMinutes, c.engineering);
        EXPECT_EQ(dt->productionMinutes, c.production);
        EXPECT_EQ(a.pitStoppedMinutes(), c.pit);
        EXPECT_EQ(a.minutesByCategory(), c.byCategory);
        EXPECT_EQ(a.pitWideMinutesByCategory(), c.pitByCategory);
        EXPECT_EQ(idsOf(dt->listedStops), c.listed);
        // The window holds the clock and is a single shift, so the open stops are sorted by the
        // window's own floor.
        EXPECT_FALSE(a.openStopsClockRelative());
        // Whole-pit stops come before machine stops. A stop at 10:55 counts as open with the clock
        // at 10:50, but one at 11:00 does not.
        EXPECT_EQ(idsOf(a.openStops()), c.open);
        EXPECT_EQ(idsOf(a.unclosedOlder()), c.older);
    }
}

TEST_F(DashboardDowntimeTest, TheFloorsAreTheShiftBeforeTheWindowAndBeforeTheRunningShift) {
    auto in = dayShiftScope();
    // The window is the coming night shift while the clock is still in the day shift, so the two
    // floors differ and cannot be mistaken for each other.
    in.window = nightShift(2);
    FakeAggregateHost host(in);
    // The window begins at 18:00 on 2 June, and one shift of 12 hours earlier is 06:00.
    EXPECT_EQ(host.aggregate.stopFloor(), L(2, 6));
    // The running shift began at 06:00 on 2 June, so the floor that follows the clock is 18:00 on
    // 1 June.
    EXPECT_EQ(host.aggregate.liveStopFloor(), L(1, 18));
}

TEST_F(DashboardDowntimeTest, ByMachineAndTheFirstOpenStops) {
    auto in = dayShiftScope();
    // The later stops are put first on purpose, to tell lists that keep the input order from those
    // sorted by start.
    in.stops = {stop("late", "EX01", C::production, L(2, 9)), stop("early", "EX01", C::engineering, L(2, 8)),
                stop("done", "EX02", C::production, L(2, 7), L(2, 8)), stop("pit2", std::nullopt, C::dust, L(2, 9)),
                stop("pit1", std::nullopt, C::weather, L(2, 8, 30))};
    FakeAggregateHost host(in);
    const auto dt = host.aggregate.dt();
    // The lists by machine keep the order of the input, so their first entry is not the earliest
    // stop. Code that needs the earliest open one must take it from open().
    EXPECT_EQ(idsOf(dt->byMachine.value("EX01")), (QStringList{"late", "early"}));
    EXPECT_EQ(idsOf(dt->byMachine.value("EX02")), (QStringList{"done"}));
    EXPECT_EQ(idsOf(dt->pitWideStops), (QStringList{"pit2", "pit1"}));
    const auto open = host.aggregate.open();
    EXPECT_EQ(open->firstByMachine.value("EX01").id, "early");
    // EX02 has only an ended stop, so it must have no entry; an empty Downtime stored here would
    // pass for an open stop.
    EXPECT_FALSE(open->firstByMachine.contains("EX02"));
    ASSERT_TRUE(open->firstPitWide);
    EXPECT_EQ(open->firstPitWide->id, "pit1");
    // Whole-pit stops lead, and within both groups the earlier start comes first.
    EXPECT_EQ(idsOf(open->open), (QStringList{"pit1", "pit2", "early", "late"}));
}

TEST_F(DashboardDowntimeTest, FiguresMoveWithTheQuarterHourNotWithTheClock) {
    auto in = dayShiftScope();
    in.stops = {stop("open", "EX01", C::production, L(2, 10))};
    FakeAggregateHost host(in);
    host.setNow(L(2, 10, 31));
    // Measured from 10:00 to 10:30, the last full quarter, although the clock reads 10:31.
    EXPECT_EQ(host.aggregate.minutesByCategory().value(C::production), 30);
    host.setNow(L(2, 10, 44));
    EXPECT_EQ(host.aggregate.minutesByCategory().value(C::production), 30);
    host.setNow(L(2, 10, 46));
    // At 10:46 the quarter has moved to 10:45, and the figure jumps from 30 to 45 minutes in one
    // step.
    EXPECT_EQ(host.aggregate.minutesByCategory().value(C::production), 45);
}

TEST_F(DashboardDowntimeTest, AWeekWindowSplitsAStopOverTwoDaysAndListsItOnce) {
    auto in = weekScope();
    // Both stops run across 06:00 on Wednesday 3 June, where one production day gives way to the
    // next, so an hour falls on either side.
    in.stops = {stop("night", "EX01", C::production, L(3, 5), L(3, 7)),
                stop("pit", std::nullopt, C::weather, L(3, 5), L(3, 7))};
    FakeAggregateHost host(in);
    const DashboardAggregate& a = host.aggregate;

    const QList<DashboardAggregate::DowntimeDay> days = a.dtDays();
    // Later lines index into this list, so a wrong size must end the test here.
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days[1].dt->productionMinutes, 60);  // Tuesday's production day, to Wednesday 06:00
    EXPECT_EQ(days[2].dt->productionMinutes, 60);  // Wednesday's from 06:00
    EXPECT_EQ(days[1].at, L(3, 6));                // an ended day is measured to its end
    EXPECT_EQ(days[0].dt->productionMinutes, 0);

    const auto dt = a.dt();
    // The two halves add up to 120. The whole-pit stop of the same two hours is not added to this
    // figure but to the whole-pit minutes.
    EXPECT_EQ(dt->productionMinutes, 120);
    EXPECT_EQ(a.pitStoppedMinutes(), 120);
    EXPECT_EQ(a.minutesByCategory(), causes({{C::production, 120}, {C::weather, 120}}));
    // Two of the days hold a part of each stop, so joining their lists without removing repeats
    // would show every stop twice.
    EXPECT_EQ(idsOf(dt->listedStops), (QStringList{"night", "pit"}));
    EXPECT_EQ(idsOf(dt->byMachine.value("EX01")), (QStringList{"night"}));
    EXPECT_EQ(idsOf(dt->pitWideStops), (QStringList{"pit"}));
}

TEST_F(DashboardDowntimeTest, OpenStopsFollowTheClockOnEndedAndLongWindows) {
    struct Case {
        const char* name;
        ShiftWindow window;
        // True when the open stops are sorted by the live floor and not by the window's own, as
        // for ended and long windows.
        bool clockRelative;
        QStringList open;
        QStringList older;
    };
    // At 10:30 on day 2, stops open since day 1 07:00, day 1 19:00 and day 2
    // 07:00. The live floor is day 1 18:00, the start of the shift before the
    // running one.
    const QList<Case> cases{
        {"the running shift: its own floor, day 1 18:00", dayShift(2), false, {"evening", "today"}, {"early"}},
        {"tonight's shift, not begun: its own floor, day 2 06:00", nightShift(2), false, {"today"},
         {"early", "evening"}},
        {"yesterday's day shift, ended: the live floor, not its own", dayShift(1), true, {"evening", "today"},
         {"early"}},
        {"a week: the live floor", window(at(1, 6), at(8, 6)), true, {"evening", "today"}, {"early"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = c.window;
        in.stops = {stop("early", "EX01", C::production, L(1, 7)), stop("evening", "EX02", C::production, L(1, 19)),
                    stop("today", "EX03", C::production, L(2, 7))};
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.openStopsClockRelative(), c.clockRelative);
        // For yesterday's day shift the own floor would be 18:00 on 31 May, and the stop from
        // 07:00 on 1 June would count as open. The live floor moves it to the older ones, so an
        // ended window shows what is open now.
        EXPECT_EQ(idsOf(host.aggregate.openStops()), c.open);
        EXPECT_EQ(idsOf(host.aggregate.unclosedOlder()), c.older);
    }
}

// ---- Production lost ------------------------------------------------------------------------------

TEST_F(DashboardDowntimeTest, ProductionLossPricesEachStop) {
    // Each case prices its stops as hours stopped times an hourly rate. Engineering stops go to
    // engineeringBcm, other causes to operationalBcm, and a stop with no rate to use is counted in
    // unratedStops instead of being priced at zero.
    struct Case {
        const char* name;
        QList<Machine> machines;
        QList<Downtime> stops;
        // Adds the inputs that only some cases need, such as site factors, dozer pushes or haulage
        // lines.
        std::function<void(FakeAggregateHost::Inputs&)> more;
        LossEstimate loss;
    };
    const auto none = [](FakeAggregateHost::Inputs&) {};
    // Puts the named excavators on the sheet of shift s1, which is where a whole-pit stop finds
    // the machines to price. The list is captured by value because the returned lambda outlives
    // this call.
    const auto sheet = [](QStringList excavators) {
        return [excavators](FakeAggregateHost::Inputs& in) {
            for (const QString& ex : excavators) in.lines.append(line("l" + ex, "s1", L(2, 7), ex, "AD01"));
        };
    };
    // Overlaps are not merged as they are for minutes: two one-hour stops at 600 cost 1200. A
    // loader uses its own rate first, then the site's 300, so half an hour gives 150. A dozer
    // ignores its own 999 and takes the first push of the stop's shift, 250. Of a whole-pit half
    // hour, EX01 is left out because its own stop already costs 2 × 600 = 1200, and EX02 adds 400
    // / 2 = 200. A pit stop begun at 10:40 has no minutes by 10:30 and adds nothing.
    const QList<Case> cases{
        {"two overlapping production stops of one machine are each priced in full",
         {rated("EX01", MachineClass::excavator, 600)},
         {stop("p1", "EX01", C::production, L(2, 8), L(2, 9)), stop("p2", "EX01", C::production, L(2, 8, 30), L(2, 9, 30))},
         none, {.operationalBcm = 1200}},
        {"a loader without a rate is priced at the site rate",
         {rated("FL01", MachineClass::fel, std::nullopt)},
         {stop("s", "FL01", C::production, L(2, 8), L(2, 8, 30))},
         [](auto& in) { in.factors = {factors(300, 20)}; }, {.operationalBcm = 150, .atSiteRate = true}},
        {"a loader without a rate on a site without factors is unrated",
         {rated("FL01", MachineClass::fel, std::nullopt)},
         {stop("s", "FL01", C::production, L(2, 8), L(2, 8, 30))}, none, {.unratedStops = 1}},
        {"a loader's own rate wins over the site's",
         {rated("EX01", MachineClass::excavator, 600)},
         {stop("s", "EX01", C::engineering, L(2, 8), L(2, 8, 30))},
         [](auto& in) { in.factors = {factors(300, 20)}; }, {.engineeringBcm = 300}},
        {"a dozer without a push on the shift is unrated",
         {rated("DZ01", MachineClass::dozer, 999)},
         {stop("s", "DZ01", C::production, L(2, 8), L(2, 9))},
         [](auto& in) { in.rollovers = {push("s0", "DZ01", 100, 104, 250)}; }, {.unratedStops = 1}},
        {"a dozer is priced at its push's factor",
         {rated("DZ01", MachineClass::dozer, std::nullopt)},
         {stop("s", "DZ01", C::engineering, L(2, 8), L(2, 9))},
         [](auto& in) { in.rollovers = {push("s1", "DZ01", 100, 104, 250), push("s1", "DZ01", 104, 106, 999)}; },
         {.engineeringBcm = 250}},
        {"a truck at its own rate", {rated("AD01", MachineClass::adt, 120)},
         {stop("s", "AD01", C::weather, L(2, 8), L(2, 8, 20))}, none, {.operationalBcm = 40}},
        {"a machine the register does not hold is unrated", {},
         {stop("s", "EX09", C::production, L(2, 8), L(2, 9))}, none, {.unratedStops = 1}},
        {"a stale open stop costs nothing", {rated("EX01", MachineClass::excavator, 600)},
         {stop("s", "EX01", C::production, L(1, 8))}, none, {}},
        {"a whole-pit stop is priced on the excavators not already down on their own stop",
         {rated("EX01", MachineClass::excavator, 600), rated("EX02", MachineClass::excavator, 400)},
         {stop("own", "EX01", C::engineering, L(2, 8), L(2, 10)),
          stop("pit", std::nullopt, C::blasting, L(2, 9), L(2, 9, 30))},
         sheet({"EX01", "EX02"}), {.engineeringBcm = 1200, .operationalBcm = 200}},
        {"a whole-pit stop with no excavator left to price is unrated",
         {rated("EX01", MachineClass::excavator, 600)},
         {stop("own", "EX01", C::engineering, L(2, 8), L(2, 10)),
          stop("pit", std::nullopt, C::blasting, L(2, 9), L(2, 9, 30))},
         sheet({"EX01"}), {.engineeringBcm = 1200, .unratedStops = 1}},
        {"a whole-pit stop of no minutes is neither priced nor unrated",
         {rated("EX01", MachineClass::excavator, 600)},
         {stop("pit", std::nullopt, C::blasting, L(2, 10, 40))}, sheet({"EX01"}), {}},
        {"a whole-pit stop on a shift without a sheet is unrated",
         {rated("EX01", MachineClass::excavator, 600)},
         {stop("pit", std::nullopt, C::blasting, L(2, 9), L(2, 9, 30))}, none, {.unratedStops = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.machineById = FakeAggregateHost::byId(c.machines);
        in.stops = c.stops;
        // Runs before the host is built, so the first read already sees these inputs and no
        // revision is needed.
        c.more(in);
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.productionLoss(), c.loss);
    }
}

TEST_F(DashboardDowntimeTest, ALongWindowPricesEachDayAtItsOwnSiteRate) {
    auto in = weekScope();
    // Without a rate of its own, EX01 is priced at the site rate, which is what changes within
    // this week.
    in.machineById = FakeAggregateHost::byId(QList<Machine>{rated("EX01", MachineClass::excavator, std::nullopt)});
    // The second set of factors applies from 4 June, so Tuesday the 2nd is priced at 300 and
    // Friday the 5th at 600.
    in.factors = {factors(300, 20), factors(600, 20, 0, 0, 0, QDate(2026, 6, 4))};
    in.stops = {stop("tue", "EX01", C::production, L(2, 8), L(2, 9)),
                stop("fri", "EX01", C::production, L(5, 8), L(5, 9), "s4")};
    FakeAggregateHost host(in);
    // One hour at each rate gives 300 + 600 = 900. A single rate for the whole window would give
    // 600 or 1200 instead.
    EXPECT_EQ(host.aggregate.productionLoss(), (LossEstimate{.operationalBcm = 900, .atSiteRate = true}));
}

// ---- Resuming -------------------------------------------------------------------------------------------

TEST_F(DashboardDowntimeTest, KnownShiftsTakeTheWindowsShiftsLast) {
    auto in = dayShiftScope();
    // Shift s1 is given three times with different statuses: approved here, closed among the
    // recent shifts, and in progress among the window's shifts of the scope.
    in.stopShifts = QList<Shift>{shiftOf("s1", dayShift(2), ShiftStatus::approved), shiftOf("old", dayShift(1))};
    in.recentShifts = {shiftOf("s1", dayShift(2), ShiftStatus::closed)};
    FakeAggregateHost host(in);
    const QHash<QString, Shift> known = host.aggregate.knownShifts();
    EXPECT_EQ(known.size(), 2);
    // All three copies share one key, so the last one written stays. The window's shifts must come
    // last, or the right to resume would be judged on another copy's status.
    EXPECT_EQ(known.value("s1").status, ShiftStatus::in_progress);
    EXPECT_TRUE(known.contains("old"));
}

TEST_F(DashboardDowntimeTest, CanResumeHerePerRule) {
    struct Case {
        const char* name;
        bool signedIn;
        bool capture;
        bool approve;
        ShiftStatus stopShift;  // the status of the stop's shift "s0", day 1's day shift
        QList<Shift> others;    // further known shifts
        std::optional<Instant> resumedAt;
        // The instant at which the stop would be resumed, which can fall in a different shift from
        // the one the stop began in.
        Instant at;
        bool expected;
    };
    const Shift running = shiftOf("s1", dayShift(2));
    const Shift pending = shiftOf("s1", dayShift(2), ShiftStatus::pending_approval);
    const Shift elsewhere = shiftOf("x1", dayShift(2), ShiftStatus::in_progress, "spit");
    // A signed-in user, a capture right at the site and a stop not yet resumed are needed
    // throughout. An approver then passes whatever the shift's status. A capturer needs the stop's
    // own shift to be running, or else a running shift of the same site at the resume instant: s1
    // in progress will do, s1 pending approval or a shift at another site will not. In the last
    // case 05:00 on 1 June lies before the stop's start, so s1, which runs on 2 June, does not
    // help.
    const QList<Case> cases{
        {"nobody signed in", false, true, true, ShiftStatus::open, {}, {}, L(2, 9), false},
        {"no capture right at the site", true, false, true, ShiftStatus::open, {}, {}, L(2, 9), false},
        {"a stop already resumed", true, true, true, ShiftStatus::open, {}, L(1, 9), L(2, 9), false},
        {"an approver with capture, whatever the shift", true, true, true, ShiftStatus::closed, {}, {}, L(2, 9), true},
        {"a capturer on a running shift", true, true, false, ShiftStatus::in_progress, {}, {}, L(2, 9), true},
        {"a capturer on a signed shift, resuming into a running one", true, true, false, ShiftStatus::approved,
         {running}, {}, L(2, 9), true},
        {"a capturer on a signed shift, resuming into one sent up", true, true, false, ShiftStatus::approved,
         {pending}, {}, L(2, 9), false},
        {"a capturer, resuming where only another site's shift runs", true, true, false,
         ShiftStatus::pending_approval, {elsewhere}, {}, L(2, 9), false},
        {"a capturer, resuming before the stop began: inside its own signed shift", true, true, false,
         ShiftStatus::approved, {running}, {}, L(1, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        if (c.signedIn) in.userId = "u1";
        if (c.capture) in.captureSites = {kSite};
        if (c.approve) in.approveSites = {kSite};
        // The scope brings its own s1, and the window's shifts win over the recent ones. Left in
        // place, it would hide the pending s1 of one case and give a running shift to cases that
        // must have none.
        in.shifts = {};
        in.recentShifts = c.others;
        in.recentShifts.append(shiftOf("s0", dayShift(1), c.stopShift));
        FakeAggregateHost host(in);
        // Begun at 08:00 on 1 June within s0, so the stop's own shift is known and its status is
        // the one under test.
        const Downtime s = stop("s", "EX01", C::production, L(1, 8), c.resumedAt, "s0");
        EXPECT_EQ(host.aggregate.canResumeHere(s, c.at), c.expected);
    }
}

TEST_F(DashboardDowntimeTest, AStopOfAnUnknownShiftNeedsAKnownShiftAtTheResumeInstant) {
    auto in = dayShiftScope();
    in.userId = "u1";
    in.captureSites = {kSite};
    in.shifts = {};
    in.recentShifts = {};
    FakeAggregateHost host(in);
    // No list holds a shift with this id, so the right cannot come from the stop's own shift.
    const Downtime s = stop("s", "EX01", C::production, L(2, 8), std::nullopt, "gone");
    // The capture right alone is not enough: with neither the stop's shift nor one at 09:00 known,
    // the answer is no.
    EXPECT_FALSE(host.aggregate.canResumeHere(s, L(2, 9)));
    host.in.recentShifts = {shiftOf("s1", dayShift(2))};
    // The first answer was given with no known shifts. Raising the revision empties the memos, so
    // the second read takes in the new list.
    host.bump();
    // The stop's shift is still unknown; the permission comes from s1, which is running at 09:00
    // at the same site.
    EXPECT_TRUE(host.aggregate.canResumeHere(s, L(2, 9)));
}

}  // namespace
}  // namespace qrd
