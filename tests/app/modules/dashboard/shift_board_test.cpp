// The shift report's board: what it answers from the report's side, the
// figures of one shift in the report's cases, and the same rows read
// through the board and through a scope-shaped host.
#include "app/modules/dashboard/shift_board.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/modules/dashboard/aggregate_scope.h"
#include "fakes/fake_shift_board_source.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using fakes::FakeShiftBoardSource;
using namespace test;
using namespace dash_test;
using C = DowntimeCategory;

// Drives a ShiftBoard from a fake report source and checks what its aggregate computes. Each test
// fills an Inputs value from rows(), turns it into a FakeShiftBoardSource, builds the board on
// that source, and then often changes source.in while the board lives. The board must answer from
// the source as it stands at each call, with memos that empty when the revision, clock or shift
// moves on. The last test also feeds the same inputs to a FakeAggregateHost, so both routes into
// the aggregate must agree.
class ShiftBoardTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

// Turns instants into "day hour" texts such as "2 06" in local time, so a failed comparison can be
// read directly. The format drops month and minutes.
QStringList hoursOf(const QList<Instant>& list) {
    QStringList out;
    for (const Instant& h : list) out.append(h.toLocal().toQDateTime().toString("d HH"));
    return out;
}

QStringList fleetNos(const QList<Machine>& machines) {
    QStringList out;
    for (const Machine& m : machines) out.append(m.fleetNo);
    return out;
}

// Keyed by id. The dozers DZ1 and DZ2 used in later tests are not in this map, yet DZ1's push is
// still credited with its gain.
QHash<QString, Machine> pitMachines() {
    return FakeAggregateHost::byId(QList<Machine>{machine("EX01", MachineClass::excavator),
                                                  machine("EX02", MachineClass::excavator),
                                                  machine("DT01", MachineClass::adt), machine("DT02", MachineClass::adt)});
}

// Day 2's day shift "s1" at 10:30 with the night before it ("s0") and the
// pit's machines, as a scope holds it.
FakeAggregateHost::Inputs rows() {
    auto in = dayShiftScope();
    in.machineById = pitMachines();
    // The "other" shift covers the same window as s1 but belongs to another site, so a lookup by
    // time alone would have two candidates.
    in.recentShifts = {shiftOf("s0", nightShift(1)), shiftOf("s1", dayShift(2)),
                       shiftOf("other", dayShift(2), ShiftStatus::in_progress, "south")};
    in.previousShiftId = "s0";
    return in;
}

// ---- What the board answers -------------------------------------------------------------------------

TEST_F(ShiftBoardTest, TheBoardAnswersFromTheReportAtEachUse) {
    // The board is built on this object and the tests keep editing source.in afterwards, so source
    // must be declared before the board and outlive it.
    FakeShiftBoardSource source(FakeShiftBoardSource::from(rows()));
    source.in.now = L(2, 10, 37);
    ShiftBoard board(source);
    // Both answers round down: 10:37 gives the hour 10:00 and the quarter 10:30.
    EXPECT_EQ(board.hourNow(), L(2, 10));
    EXPECT_EQ(board.quarterNow(), L(2, 10, 30));
    source.in.now = L(2, 11, 2);
    EXPECT_EQ(board.hourNow(), L(2, 11)) << "no clock of its own";
    EXPECT_EQ(board.quarterNow(), L(2, 11));
    // The key joins a fixed word, the site id and the window's start, so picking another site or
    // window gives another key.
    EXPECT_EQ(board.filterKey(), "shiftreport|npit|" + at(2, 6).toString(Qt::ISODateWithMs));
    EXPECT_EQ(board.section(), std::nullopt);
    EXPECT_EQ(board.siteId(), kSite);
    EXPECT_EQ(board.previousShiftId(), "s0") << "the site's shift holding the minute before the window";
    EXPECT_EQ(board.shiftsInWindow().size(), 1);
    EXPECT_EQ(board.shiftsInWindow().first().id, "s1");

    EXPECT_EQ(board.machineById().size(), 4);
    // Added after the map was already read once, so a map kept from the first read would still
    // have 4 entries.
    source.in.machines.append(machine("DT03", MachineClass::adt));
    EXPECT_EQ(board.machineById().size(), 5) << "the maps follow the lists";
    EXPECT_TRUE(board.machineById().contains("DT03"));
    EXPECT_EQ(board.materialById().size(), source.in.materials.size());
    // A row changed in place, the list's length standing, and a list replaced.
    source.in.machines.last().fleetNo = "DT33";
    // The list still has 5 rows here, so a check on its length alone would miss this change.
    EXPECT_EQ(board.machineById().value("DT03").fleetNo, "DT33");
    // The old map holds more than this one material if the list did; the keys must shrink to
    // exactly the row that is left.
    source.in.materials = {source.in.materials.first()};
    EXPECT_EQ(board.materialById().keys(), QList<QString>{source.in.materials.first().id});
    source.in.materials.first().name = "Renamed";
    EXPECT_EQ(board.materialById().value(source.in.materials.first().id).name, "Renamed");

    source.in.shift.reset();
    EXPECT_TRUE(board.shiftsInWindow().isEmpty());
    // The shift is put back before the site is taken away, so the empty list below can come only
    // from the missing site.
    source.in.shift = shiftOf("s1", dayShift(2));
    source.in.site.reset();
    EXPECT_EQ(board.siteId(), "");
    EXPECT_TRUE(board.shiftsInWindow().isEmpty()) << "no site, no shift";
    // Without a site the middle part is blank, but both separators stay.
    EXPECT_EQ(board.filterKey(), "shiftreport||" + at(2, 6).toString(Qt::ISODateWithMs));
}

TEST_F(ShiftBoardTest, TheMemosEmptyWithTheReportsRevisionClockAndShift) {
    FakeShiftBoardSource source(FakeShiftBoardSource::from(rows()));
    ShiftBoard board(source);
    int main = 0;
    int quarter = 0;
    // Each lambda raises its counter only when the memo really computes, so main and quarter count
    // misses, not reads. Both use the name "n", and the separate counts show that the two memos do
    // not share entries.
    const auto read = [&] {
        board.aggregate().memoize("n", [&] { return ++main; });
        board.aggregate().memoizeQuarter("n", [&] { return ++quarter; });
    };
    read();
    // 10:40 lies in the same quarter, starting 10:30, and in the same hour, so neither memo may
    // recompute.
    source.in.now = L(2, 10, 40);
    read();
    EXPECT_EQ(main, 1);
    EXPECT_EQ(quarter, 1);
    // Crosses into the quarter starting 10:45 while the hour stays 10:00, so only the quarter memo
    // misses.
    source.in.now = L(2, 10, 46);
    read();
    EXPECT_EQ(main, 1);
    EXPECT_EQ(quarter, 2) << "a new quarter hour";
    // A new revision empties both memos even though the clock stands still; the quarter count
    // silently goes from 2 to 3 here.
    source.bump();
    read();
    EXPECT_EQ(main, 2);
    source.in.now = L(2, 11, 1);
    read();
    EXPECT_EQ(main, 3) << "a new clock hour";
    source.in.window = dayShift(3);
    read();
    EXPECT_EQ(main, 4) << "another shift picked";
    // The five computations are the first read, the step to 10:46, the bump, the step to 11:01 and
    // the new window. Whatever empties the main memo empties the quarter memo as well.
    EXPECT_EQ(quarter, 5);
}

// ---- The report's cases --------------------------------------------------------------------------------

TEST_F(ShiftBoardTest, NoSiteOpenGivesEmptyListsAndZeros) {
    auto in = rows();
    // Plan, factors, line and load are all present, so the zeros below come from the missing site
    // and not from missing rows.
    in.plans = {plan("coal", 2, 1000)};
    in.factors = {factors(100, 10)};
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01")};
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "coal", 3, 10)};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    source.in.site.reset();
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    EXPECT_TRUE(board.shiftsInWindow().isEmpty());
    EXPECT_EQ(a.shiftRow(), std::nullopt);
    EXPECT_EQ(a.planSource(), PlanSource::none);
    EXPECT_TRUE(a.openingsOwed().isEmpty());
    EXPECT_TRUE(a.closingsOwed().isEmpty());
    EXPECT_EQ(a.loads(), 0);
    EXPECT_DOUBLE_EQ(a.totalBcm(), 0);
    EXPECT_TRUE(a.missingHours().isEmpty());
    EXPECT_TRUE(a.excavatorsOnSheet().isEmpty());
}

TEST_F(ShiftBoardTest, AShiftWithoutARowHasNoPlanAndNoStanding) {
    auto in = rows();
    in.plans = {plan("coal", 2, 1000)};
    in.factors = {factors(100, 10)};
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01")};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    // Only the shift row goes; the window, plan and line stay. The target must then be absent
    // rather than zero.
    source.in.shift.reset();
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    EXPECT_FALSE(a.started());
    EXPECT_EQ(a.planSource(), PlanSource::none);
    EXPECT_EQ(a.target(), std::nullopt);
    EXPECT_EQ(a.planToNow(), std::nullopt);
    EXPECT_EQ(a.hourlyTarget(), std::nullopt);
    EXPECT_EQ(a.achievement().standing, PlanStanding::none);
}

TEST_F(ShiftBoardTest, APastShiftIsJudgedAgainstItsWholeTarget) {
    auto in = rows();
    in.plans = {plan("coal", 2, 1000, PlanScope::day)};
    in.factors = {factors(100, 10)};
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01")};
    // The last argument gives the load's volume directly as 950, in place of a count times a
    // factor.
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "coal", 1, 0, 950)};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    // The next morning, well after the window's end at 18:00, so the shift is no longer live and
    // the plan is the full 1000. The variance is 950 - 1000 = -50, which still ranks as close.
    source.in.now = L(3, 9, 10);
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    EXPECT_FALSE(a.isLive());
    const Achievement got = a.achievement();
    EXPECT_EQ(got.plan, 1000.0);
    EXPECT_EQ(got.variance, -50.0);
    EXPECT_EQ(got.standing, PlanStanding::close);
    EXPECT_FALSE(got.live);

    source.in.now = L(2, 9, 10);  // the shift running: against the plan to now
    EXPECT_TRUE(a.isLive());
    // While the shift runs, the same 950 is held against the plan up to now, 1000 / 5 * 4 = 800,
    // and so it is on plan. The aggregate reference taken earlier follows the clock without being
    // fetched again.
    EXPECT_EQ(a.achievement().plan, 1000.0 / 5 * 4);
    EXPECT_EQ(a.achievement().standing, PlanStanding::onPlan);
}

TEST_F(ShiftBoardTest, ANightShiftCountsTheDayShiftsBcmOnlyInItsRemainder) {
    auto in = rows();
    in.window = nightShift(2);
    // Only the night shift is in the window; the day shift appears in recentShifts alone, where it
    // is found as the previous shift. Lines and loads of both are given together, so the figures
    // must sort them by shift id.
    in.shifts = {shiftOf("s2", nightShift(2))};
    in.recentShifts = {shiftOf("s1", dayShift(2)), shiftOf("s2", nightShift(2))};
    in.plans = {plan("coal", 2, 1000)};
    in.factors = {factors(100, 10)};
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01"), line("l2", "s2", L(2, 19), "EX01", "DT01")};
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "coal", 1, 0, 640),
             load("s2", "l2", L(2, 19), "EX01", "DT01", "coal", 1, 0, 90)};
    // A closed push from 100 to 102 is 2 hours at 30, so 60.
    in.rollovers = {push("s1", "DZ1", 100, 102, 30)};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    source.in.now = L(2, 20, 10);
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    EXPECT_EQ(board.previousShiftId(), "s1");
    EXPECT_EQ(a.share().share, 500.0);
    // Gives 300. The night's own 90 is not taken off, because this is what was left for the night
    // when the day shift ended.
    EXPECT_EQ(a.remaining(), 1000.0 - 640 - 60) << "the day shift's loads and its closed push";
    EXPECT_DOUBLE_EQ(a.coalBcm(), 90);
    EXPECT_EQ(a.loads(), 1);
}

TEST_F(ShiftBoardTest, ClosingsAreOwedOnlyOnceTheLastHourHasBegun) {
    auto in = rows();
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01")};
    // Opening readings for the two machines on the line settle the openings. EX02 and DT02 belong
    // to the pit but are on no line, so they owe neither an opening nor a closing.
    in.readings = {meterReading("r1", "s1", "EX01", MeterKind::opening, 1000, L(2, 6, 5)),
                   meterReading("r2", "s1", "DT01", MeterKind::opening, 500, L(2, 6, 5))};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    EXPECT_TRUE(a.openingsOwed().isEmpty());
    source.in.now = L(2, 16, 59);
    EXPECT_TRUE(a.closingsOwed().isEmpty());
    // The window ends at 18:00, so its last hour begins at 17:00, and that minute already counts.
    // The expected list is compared in order.
    source.in.now = L(2, 17, 0);
    EXPECT_EQ(fleetNos(a.closingsOwed()), (QStringList{"DT01", "EX01"}));
}

TEST_F(ShiftBoardTest, HoursOfAShiftStillRunningTakeNoPartInUtilisation) {
    auto in = rows();
    in.hours = {hoursRow("h1", "s1", "EX01", L(2, 6), 10)};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    EXPECT_TRUE(a.utilisationByBucket().isEmpty());
    // The hours themselves are counted while the shift runs; only the percentage waits, since its
    // 12 available hours are not over yet.
    EXPECT_EQ(a.operatingHoursByBucket().value(MachineBucket::loaders), 10);
    source.in.now = L(3, 7, 0);
    const auto ended = a.utilisationByBucket();
    ASSERT_TRUE(ended.contains(MachineBucket::loaders));
    // 10 of 12 hours is 83.33 percent, rounded to one decimal.
    EXPECT_DOUBLE_EQ(ended.value(MachineBucket::loaders).percent, 83.3);
}

TEST_F(ShiftBoardTest, BcmByMaterialAndByMachineCreditBothUnitsAndTheDozersGain) {
    auto in = rows();
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01")};
    // Two loads of 10.05 make 20.1. The rows below keep the line l1 but name other machines, and
    // the credit follows the machines on the load, not those on the line.
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "coal", 2, 10.05),
             load("s1", "l1", L(2, 8), "EX01", "DT02", "waste", 1, 30),
             load("s1", "l1", L(2, 8), "EX02", "DT02", "waste", 1, 5)};
    in.rollovers = {push("s1", "DZ1", 100, 102, 30), push("s1", "DZ2", 100, std::nullopt, 30)};
    FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
    ShiftBoard board(source);
    const DashboardAggregate& a = board.aggregate();
    const QHash<QString, double> byMaterial = a.bcmByMaterial();
    EXPECT_DOUBLE_EQ(byMaterial.value("coal"), 20.1);
    EXPECT_DOUBLE_EQ(byMaterial.value("waste"), 35);
    EXPECT_DOUBLE_EQ(byMaterial.value("rollover_gain"), 60);
    // The excavator and the truck are each credited with the full volume, so adding up the
    // machines would count a load twice. DT02 gets 30 + 5 = 35 from two excavators.
    const auto byMachine = a.bcmByMachineMaterial();
    EXPECT_DOUBLE_EQ(byMachine.value("EX01").value("coal"), 20.1);
    EXPECT_DOUBLE_EQ(byMachine.value("DT01").value("coal"), 20.1) << "the truck too";
    EXPECT_DOUBLE_EQ(byMachine.value("DT02").value("waste"), 35);
    EXPECT_DOUBLE_EQ(byMachine.value("EX02").value("waste"), 5);
    EXPECT_DOUBLE_EQ(byMachine.value("DZ1").value("rollover_gain"), 60);
    EXPECT_FALSE(byMachine.contains("DZ2")) << "an open push has no gain yet";
}

// ---- The same rows through both hosts -------------------------------------------------------------

// The hours without a record on the report equal those on the boards.
TEST_F(ShiftBoardTest, HoursWithoutARecordEqualTheScopesForTheSameRows) {
    // Each case edits the common inputs and lists the hours still owed. A record on either line
    // answers the hour for the whole sheet, as does a site stop that covers it: 05:50 to 08:00
    // clears 06 and 07. A stop of EX01 alone clears nothing, because EX02 could still have worked.
    struct Case {
        const char* name;
        std::function<void(FakeAggregateHost::Inputs&)> arrange;
        QStringList owed;
    };
    // Lines of EX01 and EX02 at 06:00; the clock at 10:30 leaves 06:00 to
    // 09:00 elapsed and 10:00 running.
    const QList<Case> cases{
        {"every elapsed hour, the running one left out", [](auto&) {}, {"2 06", "2 07", "2 08", "2 09"}},
        {"an hour with loads",
         [](auto& in) { in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 3, 10)}; },
         {"2 06", "2 08", "2 09"}},
        {"a stood hour", [](auto& in) { in.tx = {stood("s1", "l2", L(2, 8), "EX02", "DT02", "Blasting")}; },
         {"2 06", "2 07", "2 09"}},
        {"a break",
         [](auto& in) {
             // startMinute counts from midnight, so 540 is 09:00. The 20-minute break is enough to
             // clear the whole 09:00 hour.
             in.siteBreaks = {SiteBreak{.id = "b1", .siteId = kSite, .startMinute = 9 * 60, .minutes = 20, .days = 127}};
         },
         {"2 06", "2 07", "2 08"}},
        {"a whole-site stop", [](auto& in) { in.stops = {stop("pit", std::nullopt, C::weather, L(2, 5, 50), L(2, 8))}; },
         {"2 08", "2 09"}},
        {"one of two excavators down",
         [](auto& in) { in.stops = {stop("a", "EX01", C::engineering, L(2, 6), L(2, 9))}; },
         {"2 06", "2 07", "2 08", "2 09"}},
        {"the running hour with loads and the rest answered",
         [](auto& in) {
             in.now = L(2, 9, 20);
             // The inputs hold the clock and its hour as separate fields, so a case that moves one
             // must move the other: 09:20 belongs to the hour 09:00.
             in.hourNow = L(2, 9);
             // Fills 06:00 to 09:00, the running hour included, with EX01 only. The result must be
             // empty although EX02 has no load.
             for (int h = 6; h < 10; ++h) in.tx.append(load("s1", "l1", L(2, h), "EX01", "DT01", "coal", 1, 10));
         },
         {}},
        {"a window without a shift", [](auto& in) { in.shifts.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = rows();
        in.lines = {line("l1", "s1", L(2, 6), "EX01", "DT01"), line("l2", "s1", L(2, 6), "EX02", "DT02")};
        // Runs after the default lines are set and before either host is built, so a case can
        // override anything and both hosts start from the same inputs.
        c.arrange(in);
        FakeAggregateHost scopeHost(in);
        FakeShiftBoardSource source(FakeShiftBoardSource::from(in));
        ShiftBoard board(source);
        EXPECT_EQ(hoursOf(board.aggregate().missingHours()), c.owed);
        // The fixed list above catches both hosts being wrong in the same way; this line catches
        // the two drifting apart, and it compares full instants where the texts show only day and
        // hour.
        EXPECT_EQ(board.aggregate().missingHours(), scopeHost.aggregate.missingHours());
    }
}

}  // namespace
}  // namespace qrd
