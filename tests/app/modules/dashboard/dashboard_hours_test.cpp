// Hours, availability and utilisation: which hours rows count as worked time,
// the loaders' BCM an hour, utilisation over ended shifts and the last
// settled shift, and availability measured shift by shift.
#include <gtest/gtest.h>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;
using B = MachineBucket;
using C = DowntimeCategory;
using Util = DashboardAggregate::Utilisation;
using dashboard_math::q;

// These tests fill an Inputs value, mostly from endedShift(), hand it to a FakeAggregateHost and
// compare what host.aggregate works out from hours rows, stops and shifts. The fixture holds only
// the time zone object, which lives as long as one test body, so no figures carry over from one
// test to the next.
class DashboardHoursTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

// The register used by the tests below. An id missing from it, such as XX99, has no bucket, and
// its hours can enter no bucket's figure.
QHash<QString, Machine> fleet() {
    return FakeAggregateHost::byId(QList<Machine>{machine("EX01", MachineClass::excavator),
                                                  machine("EX02", MachineClass::excavator),
                                                  machine("DT01", MachineClass::adt),
                                                  machine("DZ01", MachineClass::dozer)});
}

// Day 2's day shift, ended: the clock reads day 3 at 08:00.
FakeAggregateHost::Inputs endedShift() {
    auto in = dayShiftScope();
    in.machineById = fleet();
    // The clock and its hour are separate inputs and have to be moved together. At 08:00 they are
    // equal; a time inside an hour needs its floor in hourNow.
    in.now = L(3, 8);
    in.hourNow = L(3, 8);
    return in;
}

// ---- Which rows count -------------------------------------------------------------------------------

TEST_F(DashboardHoursTest, RowsCountUpToTheirShiftsLengthPlusOneOtherwiseTheirMachineIsDoubtful) {
    struct Case {
        const char* name;
        QList<MachineShiftHours> rows;
        QHash<QString, double> hours;
        QSet<QString> doubtful;
    };
    // The limit is the shift's length plus one hour, 12 + 1 = 13, and 13.0 itself still counts.
    // Negative or absent hours make the machine doubtful, while 0.0 is a real value and is kept.
    // The last case differs: a row outside the window is ignored altogether, so its machine is
    // neither counted nor doubtful. The window is open at its end, which puts a row starting at
    // 18:00 outside.
    const QList<Case> cases{
        {"13 hours on a 12-hour shift is the limit itself", {hoursRow("h1", "s1", "EX01", L(2, 6), 13.0)},
         {{"EX01", 13.0}}, {}},
        {"13.01 hours is past it", {hoursRow("h1", "s1", "EX01", L(2, 6), 13.01)}, {}, {"EX01"}},
        {"negative hours", {hoursRow("h1", "s1", "EX01", L(2, 6), -0.5)}, {}, {"EX01"}},
        {"no hours at all", {hoursRow("h1", "s1", "EX01", L(2, 6), std::nullopt)}, {}, {"EX01"}},
        {"zero hours count", {hoursRow("h1", "s1", "EX01", L(2, 6), 0.0)}, {{"EX01", 0.0}}, {}},
        {"a shift the host does not list is measured against the site's 12 hours",
         {hoursRow("h1", "other", "EX01", L(2, 6), 13.0), hoursRow("h2", "other", "EX02", L(2, 6), 13.5)},
         {{"EX01", 13.0}}, {"EX02"}},
        {"a row starting at the window end or without a start is outside",
         {hoursRow("h1", "s2", "EX01", L(2, 18), 5.0), [] {
              auto r = hoursRow("h2", "s1", "EX02", L(2, 6), 5.0);
              r.shiftStartsAt.reset();
              return r;
          }()},
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = endedShift();
        in.hours = c.rows;
        FakeAggregateHost host(in);
        const auto h = host.aggregate.hrs();
        EXPECT_EQ(h->hoursByMachine, c.hours);
        EXPECT_EQ(h->doubtful, c.doubtful);
    }
}

TEST_F(DashboardHoursTest, AShortShiftOfTheListIsMeasuredAgainstItsOwnLength) {
    auto in = endedShift();
    // The shift ran 06:00 to 10:00 only: 5 hours is the most it takes.
    in.shifts = {shiftOf("s1", window(at(2, 6), at(2, 10)))};
    // The limit here is 4 + 1 = 5 hours. EX02's 5.5 would pass on a 12-hour shift, so its being
    // doubtful shows that the listed shift's own length is used.
    in.hours = {hoursRow("h1", "s1", "EX01", L(2, 6), 5.0), hoursRow("h2", "s1", "EX02", L(2, 6), 5.5)};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.hrs()->hoursByMachine, (QHash<QString, double>{{"EX01", 5.0}}));
    EXPECT_EQ(host.aggregate.hrs()->doubtful, QSet<QString>{"EX02"});
    // Only accepted hours reach the buckets, and a bucket without any gets no entry at all.
    EXPECT_EQ(host.aggregate.operatingHoursByBucket(), (QMap<B, double>{{B::loaders, 5.0}}));
}

TEST_F(DashboardHoursTest, StopHoursSplitEngineeringFromTheRestAndLeaveWholePitStopsOut) {
    auto in = endedShift();
    // The meeting overlaps the engineering stop from 09:00 to 09:30, and that half hour goes to
    // engineering alone. What remains is 30 minutes of meeting plus DT01's 20, or 50 minutes,
    // which is 0.83 hours and shows as 0.8. The two pit-wide hours enter neither sum.
    in.stops = {stop("e", "EX01", C::engineering, L(2, 8), L(2, 9, 30)),
                stop("m", "EX01", C::meeting, L(2, 9), L(2, 10)),
                stop("p", "DT01", C::production, L(2, 11), L(2, 11, 20)),
                stop("pit", std::nullopt, C::weather, L(2, 12), L(2, 14))};
    FakeAggregateHost host(in);
    EXPECT_DOUBLE_EQ(host.aggregate.engineeringHours(), 1.5);
    EXPECT_DOUBLE_EQ(host.aggregate.productionHours(), 0.8);  // 30 + 20 minutes
}

// ---- Average rate ---------------------------------------------------------------------------------

TEST_F(DashboardHoursTest, TheLoadersRateTakesOnlyLoadersWhoseEveryShiftHasHours) {
    // The rate is the summed BCM of the accepted loaders over their summed hours, not a mean of
    // each loader's rate. With hours on both shifts that is 2,600 over 26. If EX01 lacks hours for
    // the night, its BCM and its hours both go, leaving 600 over 6 = 100; keeping it would give
    // 2,600 over 16 = 162.5.
    struct Case {
        const char* name;
        QList<MachineShiftHours> rows;
        std::optional<double> rate;
    };
    // A production day of two shifts; EX01 loads 1,000 BCM on each, EX02 600 on the day shift.
    const QList<Case> cases{
        {"lines in two shifts and hours in one leave the loader out",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 10.0), hoursRow("h3", "s1", "EX02", L(2, 6), 6.0)}, 100.0},
        {"hours on both shifts count it", {hoursRow("h1", "s1", "EX01", L(2, 6), 10.0),
                                           hoursRow("h2", "s2", "EX01", L(2, 18), 10.0, ShiftKind::night),
                                           hoursRow("h3", "s1", "EX02", L(2, 6), 6.0)},
         q((2000.0 + 600) / 26)},
        {"a doubtful row keeps the loader out even beside a good one",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 10.0), hoursRow("h2", "s2", "EX01", L(2, 18), 14.0, ShiftKind::night),
          hoursRow("h3", "s1", "EX02", L(2, 6), 6.0)},
         100.0},
        {"no loader with hours", {hoursRow("h4", "s1", "DT01", L(2, 6), 11.0)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = endedShift();
        in.window = productionDay(2);
        in.shifts = {shiftOf("s1", dayShift(2)), shiftOf("s2", nightShift(2))};
        // The lines decide which shifts a loader must have hours for. EX01 stands on lines in s1
        // and s2 and needs an accepted row in each; EX02 needs one for s1 only.
        in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01"), line("l2", "s2", L(2, 19), "EX01", "DT01"),
                    line("l3", "s1", L(2, 8), "EX02", "DT01")};
        in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 10, 0, 1000.0),
                 load("s2", "l2", L(2, 19), "EX01", "DT01", "waste", 10, 0, 1000.0),
                 load("s1", "l3", L(2, 8), "EX02", "DT01", "waste", 6, 0, 600.0)};
        in.hours = c.rows;
        FakeAggregateHost host(in);
        const auto rate = host.aggregate.averageRateByBucket();
        // Every bucket has an entry, but one without a rate holds no value. The trucks stay empty
        // even in the case where DT01 has 11 accepted hours.
        EXPECT_EQ(rate.keys(), (QList<B>{B::loaders, B::adt, B::rdt, B::rd, B::dozers, B::support}));
        EXPECT_EQ(rate.value(B::loaders), c.rate);
        EXPECT_EQ(rate.value(B::adt), std::nullopt);
    }
}

TEST_F(DashboardHoursTest, AWeeksRateTakesEndedShiftsOnly) {
    auto in = endedShift();
    in.window = window(at(1, 6), at(8, 6));
    // s1 has ended and s9 is still running at 10:00 on day 7. EX01 has lines in s9 but no hours
    // yet, so if that shift took part, the rule on complete hours would drop the loader. Leaving
    // the shift out gives 900 over 9 = 100.
    in.shifts = {shiftOf("s1", dayShift(2)), shiftOf("s9", dayShift(7))};
    in.now = in.hourNow = L(7, 10);  // day 7's shift still runs
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01"), line("l9", "s9", L(7, 7), "EX01", "DT01")};
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 10, 0, 900.0),
             load("s9", "l9", L(7, 7), "EX01", "DT01", "waste", 10, 0, 5000.0)};
    in.hours = {hoursRow("h1", "s1", "EX01", L(2, 6), 9.0)};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.averageRateByBucket().value(B::loaders), 100.0)
        << "the running shift's lines and BCM wait for its hours";
}

// ---- Utilisation ----------------------------------------------------------------------------------

TEST_F(DashboardHoursTest, UtilisationIsHoursWorkedOverTimeNotDownOfEndedShifts) {
    struct Case {
        const char* name;
        QList<MachineShiftHours> rows;
        QList<Downtime> stops;
        QMap<B, Util> byBucket;
    };
    // Time available is the shift's 12 hours less the union of the machine's stops. Stops at 08:00
    // to 10:00 and 09:00 to 11:00 take 3 hours, not 4, so 9 hours worked give 100 percent. The
    // stop from 05:00 to 19:00 is cut to the shift and leaves nothing to divide by, so the loaders
    // get no entry instead of a zero, while DT01 still shows 6 over 12.
    const QList<Case> cases{
        {"worked over the shift's length", {hoursRow("h1", "s1", "EX01", L(2, 6), 9.0)}, {}, {{B::loaders, {75.0}}}},
        {"a stop shortens the time available",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 9.0)},
         {stop("e", "EX01", C::engineering, L(2, 8), L(2, 10))}, {{B::loaders, {90.0}}}},
        {"overlapping stops of one machine count once",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 9.0)},
         {stop("e", "EX01", C::engineering, L(2, 8), L(2, 10)), stop("m", "EX01", C::meeting, L(2, 9), L(2, 11))},
         {{B::loaders, {100.0}}}},
        {"more hours than time available shows above 100",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 11.0)},
         {stop("e", "EX01", C::engineering, L(2, 8), L(2, 10))}, {{B::loaders, {110.0}}}},
        {"a machine down all shift gives its bucket no available time",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 2.0), hoursRow("h2", "s1", "DT01", L(2, 6), 6.0)},
         {stop("all", "EX01", C::engineering, L(2, 5), L(2, 19))}, {{B::adt, {50.0}}}},
        {"a doubtful row and an unknown machine are not counted",
         {hoursRow("h1", "s1", "EX01", L(2, 6), 14.0), hoursRow("h2", "s1", "XX99", L(2, 6), 6.0)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = endedShift();
        in.hours = c.rows;
        in.stops = c.stops;
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.utilisationByBucket(), c.byBucket);
        // An ended window is not replaced by an earlier shift, even when its own figure is empty
        // as in the last case. The settled flag is true only when the figure comes from another
        // shift than the one asked for.
        const auto settled = host.aggregate.utilisationSettledByBucket();
        EXPECT_EQ(settled.byBucket, c.byBucket) << "an ended window shows its own figure";
        EXPECT_FALSE(settled.settled);
        EXPECT_EQ(settled.kind, ShiftKind::day);
        EXPECT_EQ(settled.day, Instant::localMidnight(day(2)));
    }
}

TEST_F(DashboardHoursTest, WhileTheShiftRunsTheBoardShowsTheLastSettledShift) {
    auto in = dayShiftScope();  // day 2's day shift at 10:30
    in.machineById = fleet();
    // The 3.0 hours belong to the shift still running and must not show. The two night rows belong
    // to the shift before it, which ran from 18:00 on day 1 to 06:00 on day 2.
    in.hours = {hoursRow("h1", "s1", "EX01", L(2, 6), 3.0),
                hoursRow("n1", "n1", "EX01", L(1, 18), 6.0, ShiftKind::night),
                hoursRow("n2", "n1", "DT01", L(1, 18), 13.5, ShiftKind::night)};
    // An open stop runs only to the end of the shift it belongs to. The one from 04:00 therefore
    // takes 2 hours of the night, and the one left open in n0 takes none; if it ran on, EX01 would
    // have no time available. That leaves 12 - 2 - 2 = 8 hours, and 6 worked give 75 percent.
    in.stops = {stop("e", "EX01", C::engineering, L(1, 20), L(1, 22), "n1"),
                stop("open", "EX01", C::production, L(2, 4), std::nullopt, "n1"),
                stop("stale", "EX01", C::production, L(0, 5), std::nullopt, "n0")};
    FakeAggregateHost host(in);
    EXPECT_TRUE(host.aggregate.utilisationByBucket().isEmpty()) << "the running shift adds nothing";
    const auto settled = host.aggregate.utilisationSettledByBucket();
    // The night before: 12 hours less 2 stopped and 2 open to its end; DT01's 13.5 hours are past its limit.
    EXPECT_EQ(settled.byBucket, (QMap<B, Util>{{B::loaders, {75.0}}}));
    EXPECT_TRUE(settled.settled);
    // The night is named by the day it starts on, although it ends on day 2.
    EXPECT_EQ(settled.day, Instant::localMidnight(day(1)));
    EXPECT_EQ(settled.kind, ShiftKind::night);
    EXPECT_EQ(settled.from, std::nullopt);
}

TEST_F(DashboardHoursTest, AWeekNamesTheDayOfItsEarliestEndedShift) {
    auto in = endedShift();
    in.window = window(at(1, 6), at(8, 6));
    // Listed out of time order, so the earliest shift has to be found by its start. s0 on the
    // night of day 2 is the earliest and names the week, although no hours row belongs to it.
    in.shifts = {shiftOf("s9", dayShift(7)), shiftOf("s1", dayShift(3)), shiftOf("s0", nightShift(2))};
    in.now = in.hourNow = L(7, 10);
    in.hours = {hoursRow("h1", "s1", "EX01", L(3, 6), 6.0), hoursRow("h9", "s9", "EX01", L(7, 6), 2.0)};
    FakeAggregateHost host(in);
    const auto settled = host.aggregate.utilisationSettledByBucket();
    // Only s1 adds a figure, 6 hours over 12. The 2 hours on s9 wait until that shift ends, since
    // it still runs at 10:00 on day 7.
    EXPECT_EQ(settled.byBucket, (QMap<B, Util>{{B::loaders, {50.0}}}));
    EXPECT_EQ(settled.from, Instant::localMidnight(day(2)));
    // A window over several shifts has no single kind, so it reports a first day in its place.
    EXPECT_EQ(settled.kind, std::nullopt);
    EXPECT_FALSE(settled.settled);
}

// ---- Availability ---------------------------------------------------------------------------------

TEST_F(DashboardHoursTest, AvailabilityIsScheduledTimeNotDownMeasuredShiftByShift) {
    // The result is an ordered list, so the order of the pairs is checked too. In both cases with
    // two buckets, the higher figure stands first.
    struct Case {
        const char* name;
        ShiftWindow window;
        Instant now;
        QList<MachineShiftHours> rows;
        QList<Downtime> stops;
        QList<std::pair<B, double>> availability;
    };
    // An hours row or a stop is enough to put a machine on a shift; the hours themselves do not
    // enter the figure. At 10:40 the elapsed time is taken to 10:30, so one stopped hour leaves
    // 3.5 of 4.5. The pit stop and EX01's own stop merge into 09:00 to 13:00, leaving 8 of 12.
    // Over two shifts, each machine is measured only against the shift it was on: 11 of 12 for
    // EX01, not 23 of 24.
    const QList<Case> cases{
        {"an hours row and no stop is wholly available", dayShift(2), L(3, 8),
         {hoursRow("h1", "s1", "EX01", L(2, 6), 9.0)}, {}, {{B::loaders, 100.0}}},
        {"a shift in progress schedules its elapsed time only", dayShift(2), L(2, 10, 40),
         {hoursRow("h1", "s1", "EX01", L(2, 6), 0.0)},
         {stop("e", "EX01", C::engineering, L(2, 8), L(2, 9))}, {{B::loaders, q(3.5 / 4.5 * 100)}}},
        {"a shift not started yet adds nothing", dayShift(2), L(2, 5, 30),
         {hoursRow("h1", "s1", "EX01", L(2, 6), 0.0)}, {}, {}},
        {"a whole-pit stop lowers every machine on the shift", dayShift(2), L(3, 8),
         {hoursRow("h1", "s1", "DT01", L(2, 6), 9.0), hoursRow("h2", "s1", "EX01", L(2, 6), 9.0)},
         {stop("pit", std::nullopt, C::weather, L(2, 9), L(2, 12)), stop("e", "EX01", C::engineering, L(2, 11), L(2, 13))},
         {{B::adt, 75.0}, {B::loaders, q(8.0 / 12 * 100)}}},
        {"overlapping stops of one machine count once", dayShift(2), L(3, 8), {},
         {stop("a", "EX01", C::engineering, L(2, 8), L(2, 10)), stop("b", "EX01", C::production, L(2, 9), L(2, 11))},
         {{B::loaders, 75.0}}},
        {"a day of two shifts is measured one by one", productionDay(2), L(3, 8),
         {hoursRow("h1", "s1", "EX01", L(2, 6), 9.0), hoursRow("h2", "s2", "DT01", L(2, 18), 9.0, ShiftKind::night)},
         {stop("e", "EX01", C::engineering, L(2, 8), L(2, 9)), stop("n", "DT01", C::production, L(2, 20), L(2, 22))},
         {{B::loaders, q(11.0 / 12 * 100)}, {B::adt, q(10.0 / 12 * 100)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = endedShift();
        in.window = c.window;
        in.shifts = {shiftOf("s1", dayShift(2)), shiftOf("s2", nightShift(2))};
        // A window of one shift must list only that shift, so the night is taken out again for
        // every case but the whole day.
        if (c.window == dayShift(2)) in.shifts.removeLast();
        in.now = c.now;
        // Needed for the cases that are not on the hour: 10:40 gives 10:00 here, while now keeps
        // its minutes.
        in.hourNow = logsheet_rules::hourFloor(c.now);
        in.hours = c.rows;
        in.stops = c.stops;
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.availabilityByBucket(), c.availability);
    }
}

TEST_F(DashboardHoursTest, ADaySplitsIntoItsShiftsAndAShiftIsItsOwnWindow) {
    auto in = endedShift();
    FakeAggregateHost host(in);
    // The windows come from the window passed in, not from the host's own, which is the day shift
    // in both calls.
    EXPECT_EQ(host.aggregate.shiftWindowsOf(productionDay(2)), (QList<ShiftWindow>{dayShift(2), nightShift(2)}));
    EXPECT_EQ(host.aggregate.shiftWindowsOf(dayShift(2)), QList<ShiftWindow>{dayShift(2)});
}

TEST_F(DashboardHoursTest, AvailabilityFollowsTheQuarterHour) {
    auto in = dayShiftScope();
    in.machineById = fleet();
    in.hours = {hoursRow("h1", "s1", "EX01", L(2, 6), 0.0)};
    // The stop has no end, so it grows with the clock: one hour at 10:00 and 1.25 at 10:15. The
    // time available stays at 3 hours while the elapsed time rises from 4 to 4.25.
    in.stops = {stop("open", "EX01", C::engineering, L(2, 9))};
    // 10:14 is taken down to 10:00, the last full quarter hour, which is why the first figure
    // divides by exactly 4.
    in.now = L(2, 10, 14);
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.availabilityByBucket(), (QList<std::pair<B, double>>{{B::loaders, q(3.0 / 4 * 100)}}));
    // Only the clock in the inputs changes, on the same host that has already answered once. A
    // stored answer must therefore not outlive its quarter hour.
    host.in.now = L(2, 10, 15);
    EXPECT_EQ(host.aggregate.availabilityByBucket(), (QList<std::pair<B, double>>{{B::loaders, q(3.0 / 4.25 * 100)}}))
        << "a new quarter hour measures again without a revision";
}

}  // namespace
}  // namespace qrd
