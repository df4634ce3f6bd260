// The aggregate's frame: its memos and what empties them, the window days
// and kinds, and the shared arithmetic.
#include "app/modules/dashboard/dashboard_aggregate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/modules/dashboard/aggregate_scope.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;

// The tests drive one DashboardAggregate through a FakeAggregateHost whose inputs, clock and
// revision they change by hand. Most set up a day shift on 2 June 2026, read a figure, change an
// input and read again, so a kept value can be told from a fresh one. Production days run from
// 06:00 to 06:00 local time, which decides most of the dates expected here.
class DashboardAggregateTest : public ::testing::Test {
protected:
    // Pins local time to UTC+2, a zone without daylight saving, so the hours and UTC conversions
    // below do not depend on the machine that runs the tests.
    FixedTz tz_{"Africa/Johannesburg"};
};

// ---- Memo -------------------------------------------------------------------------------------------

TEST_F(DashboardAggregateTest, OneComputationPerInputStateAndAStoredNoneCounts) {
    FakeAggregateHost host(dayShiftScope());
    int value = 0;
    int none = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(host.aggregate.memoize("value", [&] { return ++value * 10; }), 10);
        // An empty optional is a valid result. If the memo took it for a missing entry, this
        // lambda would run on all three passes and none would end at 3.
        EXPECT_EQ(host.aggregate.memoize("none", [&]() -> std::optional<double> {
            ++none;
            return std::nullopt;
        }), std::nullopt);
    }
    EXPECT_EQ(value, 1);
    EXPECT_EQ(none, 1);
}

// Which changes of the host empty the main memo, the quarter memo, or neither.
TEST_F(DashboardAggregateTest, WhatEmptiesTheMemos) {
    struct Case {
        const char* name;
        // Applied between two reads of the same host. A change made without bump() shows what the
        // memo notices by itself.
        std::function<void(FakeAggregateHost&)> change;
        bool emptiesMain;
        bool emptiesQuarter;
    };
    // The quarter memo empties whenever the main one does, and also when the clock enters a new
    // quarter hour: 10:47 falls in the quarter from 10:45, while 10:44 is still in the one from
    // 10:30. The last four changes come without a revision and leave both memos filled, so a
    // figure built on those inputs must not count on the memo to notice them.
    const QList<Case> cases{
        {"filter key", [](auto& h) { h.in.filterKey = "other"; }, true, true},
        {"revision", [](auto& h) { h.bump(); }, true, true},
        {"clock hour", [](auto& h) { h.setNow(L(2, 11, 5)); }, true, true},
        {"transaction without a revision",
         [](auto& h) { h.in.tx.append(load("s1", "l1", L(2, 10), "EX01", "AD01", "coal", 1, 20)); }, true, true},
        {"machine without a revision",
         [](auto& h) { h.in.machineById.insert("EX01", machine("EX01", MachineClass::excavator)); }, true, true},
        {"stop shift without a revision",
         [](auto& h) { h.in.stopShifts->append(shiftOf("old", dayShift(1))); }, true, true},
        {"new quarter hour", [](auto& h) { h.setNow(L(2, 10, 47)); }, false, true},
        {"minutes within the quarter", [](auto& h) { h.setNow(L(2, 10, 44)); }, false, false},
        {"site break",
         [](auto& h) { h.in.siteBreaks.append(SiteBreak{.siteId = kSite, .startMinute = 720, .minutes = 30}); }, false,
         false},
        {"ended line", [](auto& h) { h.in.retiredLines.append(line("l9", "s1", L(2, 9), "EX02", "AD02")); }, false,
         false},
        {"machine factor", [](auto& h) { h.in.machineFactors.append(MachineFactor{}); }, false, false},
        {"section alone", [](auto& h) { h.in.section = "north"; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAggregateHost host(dayShiftScope());
        int mainRuns = 0;
        int quarter = 0;
        // The lambdas return their own run counts, so a second run means that the memo lost its
        // entry between the reads.
        const auto read = [&] {
            host.aggregate.memoize("main", [&] { return ++mainRuns; });
            host.aggregate.memoizeQuarter("quarter", [&] { return ++quarter; });
        };
        read();
        c.change(host);
        read();
        EXPECT_EQ(mainRuns, c.emptiesMain ? 2 : 1);
        EXPECT_EQ(quarter, c.emptiesQuarter ? 2 : 1);
    }
}

TEST_F(DashboardAggregateTest, ATransactionWithoutARevisionRaisesTheWeightBy131) {
    FakeAggregateHost host(dayShiftScope());
    // Read before the append, because the test checks the growth of the weight and not its
    // absolute value, which depends on the rest of the scope.
    const qint64 before = host.aggregate.inputWeight();
    EXPECT_EQ(host.aggregate.loads(), 0);
    host.in.tx.append(load("s1", "l1", L(2, 10), "EX01", "AD01", "coal", 3, 20));
    EXPECT_EQ(host.aggregate.inputWeight() - before, 131);
    // loads() already answered 0 for the old inputs, so 3 shows that the append alone, without
    // bump(), is enough to get a fresh sum.
    EXPECT_EQ(host.aggregate.loads(), 3);
}

TEST_F(DashboardAggregateTest, AHostWithoutStopShiftsOrPostingsLeavesThemOutOfTheWeight) {
    FakeAggregateHost scope(dayShiftScope());
    // One stop shift and one posting go in, so the two hosts can differ by one entry of either
    // kind.
    scope.in.stopShifts = QList<Shift>{shiftOf("old", dayShift(1))};
    scope.in.postings = QList<UserSite>{UserSite{.userId = "u", .siteId = kSite}};
    FakeAggregateHost report(FakeAggregateHost::reportLike(scope.in));
    // Both hosts start from the same inputs, so what is left after subtracting is the share of the
    // two lists the report host does not offer: 41 + 43 = 84.
    EXPECT_EQ(scope.aggregate.inputWeight() - report.aggregate.inputWeight(), 41 + 43);
}

TEST_F(DashboardAggregateTest, AFigureReadInsideAnotherLeavesTheMapWhole) {
    FakeAggregateHost host(dayShiftScope());
    int outer = 0;
    int inner = 0;
    const auto read = [&] {
        // The inner call stores its entry while the outer one is still computing. The memo
        // therefore must not keep a reference or iterator into its map across the computation,
        // since an insertion can move the entries.
        return host.aggregate.memoize("outer", [&] {
            ++outer;
            return host.aggregate.memoize("inner", [&] { return ++inner; }) + 100;
        });
    };
    EXPECT_EQ(read(), 101);
    EXPECT_EQ(read(), 101);
    // The inner figure stays readable under its own key. A lost entry would run the lambda again
    // and give 2.
    EXPECT_EQ(host.aggregate.memoize("inner", [&] { return ++inner; }), 1);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
}

TEST_F(DashboardAggregateTest, WindowDaysKeepAcrossHoursAndDropWithTheFilterKey) {
    FakeAggregateHost host(dayShiftScope());
    EXPECT_EQ(host.aggregate.windowDays(), QList<Instant>{Instant::localMidnight(day(2))});
    // The window moves but the key stays: the days are those of the key.
    host.in.window = productionDay(5);
    // 13:00 is a new clock hour, which empties the main memo, yet the days stay. They must
    // therefore be kept apart from that memo and tied to the filter key.
    host.setNow(L(2, 13));
    EXPECT_EQ(host.aggregate.windowDays(), QList<Instant>{Instant::localMidnight(day(2))});
    // Only the new key makes the aggregate look at the window again, so a host must change the key
    // together with the window.
    host.in.filterKey = "day 5";
    EXPECT_EQ(host.aggregate.windowDays(), QList<Instant>{Instant::localMidnight(day(5))});
}

// ---- Window days and kinds ------------------------------------------------------------------------------

TEST_F(DashboardAggregateTest, WindowKinds) {
    struct Case {
        const char* name;
        ShiftWindow window;
        bool shift;
        bool multiDay;
    };
    // A shift is judged by its whole hours: 12 hours 59 minutes still counts as 12. A 24-hour day
    // is neither a shift nor multi-day, because it ends at 06:00 where the next production date
    // begins. The last window runs one hour past that point and so touches 2 and 3 June.
    const QList<Case> cases{
        {"exactly a shift", dayShift(2), true, false},
        {"a night shift", nightShift(2), true, false},
        {"a shift and 59 minutes", window(at(2, 6), at(2, 18, 59)), true, false},
        {"a 24-hour day", productionDay(2), false, false},
        {"two production dates", window(at(2, 6), at(3, 7)), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = c.window;
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.isShiftWindow(), c.shift);
        EXPECT_EQ(host.aggregate.isMultiDay(), c.multiDay);
    }
}

TEST_F(DashboardAggregateTest, WindowDays) {
    const auto days = [](int first, int count) {
        QList<Instant> out;
        // Builds the expected list as local midnights of consecutive dates; day(0) is 31 May, so a
        // list may start before June.
        for (int i = 0; i < count; ++i) out.append(Instant::localMidnight(day(first).addDays(i)));
        return out;
    };
    struct Case {
        const char* name;
        ShiftWindow window;
        QList<Instant> days;
    };
    // Midnight lies before 06:00 and so belongs to the previous production date, which is why the
    // week has eight days and not seven. The end is exclusive: a night shift ending at 06:00 on 3
    // June stays on day 2. An empty window still gives one day, here day 2 because 04:00 on 3 June
    // belongs to it.
    const QList<Case> cases{
        // Monday 00:00 to the next Monday 00:00: from Sunday 31 May to Sunday 7 June.
        {"a week from midnight", window(at(1, 0), at(8, 0)), days(0, 8)},
        {"a production day", productionDay(2), days(2, 1)},
        {"an empty window", window(at(3, 4), at(3, 4)), days(2, 1)},
        {"a night shift", nightShift(2), days(2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = c.window;
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.windowDays(), c.days);
    }
    auto in = dayShiftScope();
    // The list is capped, so a very long window gives 402 days and not one for each of its 500.
    in.window = window(at(1, 6), at(1, 6).addDays(500));
    EXPECT_EQ(FakeAggregateHost(in).aggregate.windowDays().size(), 402);
}

TEST_F(DashboardAggregateTest, LiveStartedAndTheShiftRow) {
    auto in = dayShiftScope();
    // The other site's shift has the same hours and comes first, so a lookup that ignored the site
    // would return it instead of s1.
    in.shifts = {shiftOf("other-site", dayShift(2), ShiftStatus::open, "spit"), shiftOf("night", nightShift(2)),
                 shiftOf("s1", dayShift(2))};
    FakeAggregateHost host(in);
    ASSERT_TRUE(host.aggregate.shiftRow());
    EXPECT_EQ(host.aggregate.shiftRow()->id, "s1");
    EXPECT_TRUE(host.aggregate.started());
    EXPECT_TRUE(host.aggregate.isLive());
    EXPECT_EQ(host.aggregate.shiftAt(L(2, 19))->id, "night");
    // A shift's end is exclusive: the night shift runs from 18:00 to 06:00 and no longer holds
    // 06:00 itself.
    EXPECT_FALSE(host.aggregate.shiftAt(L(3, 6)));

    // With only the night shift left, the day shift window counts as not started, although the
    // site has a shift on the same production date.
    host.in.shifts = {shiftOf("night", nightShift(2))};
    host.bump();
    EXPECT_FALSE(host.aggregate.shiftRow());
    EXPECT_FALSE(host.aggregate.started());

    // A day window starts with any shift; it has no shift row.
    host.in.window = productionDay(2);
    host.in.filterKey = "day";
    EXPECT_TRUE(host.aggregate.started());
    EXPECT_FALSE(host.aggregate.shiftRow());
    // The day window ended at 06:00, ten minutes before this clock time.
    host.setNow(L(3, 6, 10));
    EXPECT_FALSE(host.aggregate.isLive());
}

TEST_F(DashboardAggregateTest, MeasuredAtStopsAtTheWindowEnd) {
    FakeAggregateHost host(dayShiftScope());
    host.setNow(L(2, 10, 44));
    EXPECT_EQ(host.aggregate.measuredAt(), L(2, 10, 30));
    // The quarter hour would be 21:00, but the window closed at 18:00, and the earlier of the two
    // is taken.
    host.setNow(L(2, 21, 10));
    EXPECT_EQ(host.aggregate.measuredAt(), L(2, 18));
    // The clock still reads 21:10, so 17:45 can only come from the host's own quarter.
    host.in.quarterNow = L(2, 17, 45);  // a host that keeps its own quarter
    EXPECT_EQ(host.aggregate.measuredAt(), L(2, 17, 45));
}

TEST_F(DashboardAggregateTest, ProductionDatesAndDayWindows) {
    FakeAggregateHost host(dayShiftScope());
    EXPECT_EQ(host.aggregate.productionDateOf(L(2, 5, 59)), Instant::localMidnight(day(1)));
    EXPECT_EQ(host.aggregate.productionDateOf(L(2, 6)), Instant::localMidnight(day(2)));
    // 03:59 UTC is 05:59 local time, so the instant must be converted before it is compared with
    // 06:00; read as it stands it would give the same date only by chance.
    EXPECT_EQ(host.aggregate.productionDateOf(Instant::utc(2026, 6, 2, 3, 59)), Instant::localMidnight(day(1)));

    // The last day of June checks that the end moves on to 1 July instead of staying within the
    // month.
    const ShiftWindow w = host.aggregate.dayWindowOf(QDate(2026, 6, 30));
    EXPECT_EQ(w.kind, ShiftKind::day);
    EXPECT_EQ(w.day, QDateTime(QDate(2026, 6, 30), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(w.start, QDateTime(QDate(2026, 6, 30), QTime(6, 0), Qt::LocalTime));
    EXPECT_EQ(w.end, QDateTime(QDate(2026, 7, 1), QTime(6, 0), Qt::LocalTime));
}

TEST_F(DashboardAggregateTest, BreakMinutesCountOverlapsOnceAndOnlyTheSitesBreaksInForce) {
    auto in = dayShiftScope();
    const auto brk = [](qint64 start, qint64 minutes) {
        return SiteBreak{.siteId = kSite, .startMinute = start, .minutes = minutes, .days = 127};
    };
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.breakMinutesAt(L(2, 12)), 0);

    // Would cover 12:40 to 13:00 and raise the result to 60 minutes, but it ended on 1 May, before
    // the day asked about.
    SiteBreak ended = brk(12 * 60 + 40, 20);
    ended.endDate = Instant::utc(2026, 5, 1);
    // Would add ten minutes from 12:50, but it belongs to another site.
    SiteBreak elsewhere = brk(12 * 60 + 50, 10);
    elsewhere.siteId = "spit";
    host.in.siteBreaks = {brk(12 * 60, 30), brk(12 * 60 + 15, 30), ended, elsewhere};
    // 12:00 to 12:30 and 12:15 to 12:45 join into 45 minutes, where adding them would give 60. The
    // same hour read 0 before the breaks were set, and a changed break empties neither memo, so
    // this figure must follow the breaks directly.
    EXPECT_EQ(host.aggregate.breakMinutesAt(L(2, 12)), 45);
    EXPECT_EQ(host.aggregate.breakMinutesAt(L(2, 11)), 0);
}

// ---- Shared arithmetic -------------------------------------------------------------------------------------

TEST_F(DashboardAggregateTest, OneDecimalHalvesAwayFromZero) {
    struct Case {
        double in;
        double out;
    };
    // 2.25 has an exact binary form, so it is a true half: rounding halves to even would give 2.2.
    // The comparison treats -0 and 0 as equal, so the sign of a rounded -0.04 is left open.
    for (const Case& c : QList<Case>{{2.25, 2.3}, {-2.25, -2.3}, {0.04, 0}, {-0.04, 0}, {1234.549, 1234.5}, {7, 7}}) {
        EXPECT_DOUBLE_EQ(dashboard_math::q(c.in), c.out) << c.in;
    }
    // NaN differs even from itself, so an equality check could not show that it passes through.
    EXPECT_TRUE(std::isnan(dashboard_math::q(std::nan(""))));
    EXPECT_DOUBLE_EQ(dashboard_math::sum({}), 0);
    EXPECT_DOUBLE_EQ(dashboard_math::sum({1.5, 2, -0.5}), 3);
}

TEST_F(DashboardAggregateTest, QuarterHourFloorKeepsTheZone) {
    const Instant utc = Instant::utc(2026, 6, 2, 10, 44, 59, 999, 999);
    // Seconds and microseconds go as well: the last microsecond of 10:44 still falls back to 10:30
    // sharp.
    EXPECT_EQ(dashboard_math::quarterHourFloor(utc), Instant::utc(2026, 6, 2, 10, 30));
    EXPECT_TRUE(dashboard_math::quarterHourFloor(utc).isUtc());
    const Instant local = L(2, 10, 45);
    EXPECT_EQ(dashboard_math::quarterHourFloor(local), local);
    EXPECT_TRUE(dashboard_math::quarterHourFloor(local).isLocal());
    // One microsecond before the epoch belongs to the quarter that began 15 minutes, or
    // 900,000,000 microseconds, before it. Plain integer division would round towards zero and
    // give the epoch itself.
    EXPECT_EQ(dashboard_math::quarterHourFloor(Instant::fromMicrosSinceEpoch(-1)),
              Instant::fromMicrosSinceEpoch(-900'000'000));
}

TEST_F(DashboardAggregateTest, SlotsAndSameInstants) {
    // A slot is a whole millisecond, rounded down: 1,999 microseconds give 1, and -1 gives -1
    // where truncation would give 0.
    EXPECT_EQ(dashboard_math::slot(Instant::fromMicrosSinceEpoch(1'999)), 1);
    EXPECT_EQ(dashboard_math::slot(Instant::fromMicrosSinceEpoch(-1)), -1);
    // The slot depends on the instant alone, so local and UTC forms of one moment fall together.
    EXPECT_EQ(dashboard_math::slot(L(2, 10)), dashboard_math::slot(L(2, 10).toUtc()));
    EXPECT_TRUE(dashboard_math::sameInstant(L(2, 10), L(2, 10).toUtc()));
    EXPECT_FALSE(dashboard_math::sameInstant(L(2, 10), std::nullopt));
    EXPECT_FALSE(dashboard_math::sameInstant(L(2, 10), L(2, 11)));
}

}  // namespace
}  // namespace qrd
