// Plan and achievement figures for each window kind, the plan card's
// capacity, and the hour and day summaries.
#include <gtest/gtest.h>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;

// The tests share one pattern: take the inputs of a running day shift on day 2, change only the
// fields a case is about, build a FakeAggregateHost from them and read the figures off its
// aggregate. Unless a test sets hourNow, the current hour is 10:00, the fifth of a window that
// opens at 06:00, and many expected numbers rest on that. Most tests loop over a table of named
// cases, with SCOPED_TRACE naming the case that failed.
class DashboardPlanTest : public ::testing::Test {
protected:
    // Held as a member, so it is constructed before each test body and destroyed after it.
    // Johannesburg has no daylight saving, so each production day from 06:00 to 06:00 is exactly
    // 24 hours and hour indexes map straight to clock hours.
    FixedTz tz_{"Africa/Johannesburg"};
};

// Shows how plan rows are attributed to a window. A coal row of 1000 filed without a scope gives
// 500 to each shift and 1000 to the production day, while the waste row scoped to the day stays
// whole: 300 for the day shift, 0 for the night shift and 300 for the production day.
TEST_F(DashboardPlanTest, ABothScopeRowIsSharedByTheTwoShifts) {
    struct Case {
        const char* name;
        ShiftWindow window;
        double coal;
        double waste;
    };
    const QList<Case> cases{
        {"day shift", dayShift(2), 500, 300},
        {"night shift", nightShift(2), 500, 0},
        {"production day", productionDay(2), 1000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = c.window;
        // Coal for day 2 is filed twice, and the 5000 must be ignored rather than added or taken
        // as a correction, so the order of these rows matters. The 999 belongs to day 3 and must
        // not leak into any of the three windows.
        in.plans = {plan("coal", 2, 1000), plan("waste", 2, 300, PlanScope::day), plan("coal", 3, 999),
                    plan("coal", 2, 5000)};  // the first row of a key wins
        FakeAggregateHost host(in);
        const PlannedStreams shift = host.aggregate.shiftPlan();
        EXPECT_DOUBLE_EQ(shift.value("coal"), c.coal);
        EXPECT_DOUBLE_EQ(shift.value("waste"), c.waste);
        // Holds for the night shift too, where the waste figure is 0: the stream keeps its entry
        // although none of its plan falls in the window.
        EXPECT_TRUE(shift.contains("waste"));
        EXPECT_DOUBLE_EQ(host.aggregate.planTotal(), c.coal + c.waste);
        // The day total does not follow the window. It is 1000 + 300 in all three cases, even
        // where the shift's own total is only 500.
        EXPECT_DOUBLE_EQ(host.aggregate.dayPlanTotal(), 1300);
        EXPECT_DOUBLE_EQ(host.aggregate.planByKind().value(MaterialKind::coal), c.coal);
        EXPECT_TRUE(host.aggregate.planFiled());
    }
}

// Without a shift for the window, neither the filed plan nor the factors may produce a figure.
// Each optional result is then unset, not zero, so a board can tell "no plan applies yet" from
// "the plan is nothing".
TEST_F(DashboardPlanTest, AShiftNotStartedHasNoSourceEvenWithAFiledPlan) {
    auto in = dayShiftScope();
    // The only shift is the night before, which ends where the day shift's window begins, so it
    // must not count as this window having started.
    in.shifts = {shiftOf("night", nightShift(1))};
    in.plans = {plan("coal", 2, 1000)};
    in.factors = {factors(100, 20)};
    FakeAggregateHost host(in);
    EXPECT_FALSE(host.aggregate.started());
    EXPECT_EQ(host.aggregate.planSource(), PlanSource::none);
    EXPECT_EQ(host.aggregate.target(), std::nullopt);
    EXPECT_EQ(host.aggregate.hourlyTarget(), std::nullopt);
    EXPECT_EQ(host.aggregate.planToNow(), std::nullopt);
    EXPECT_EQ(host.aggregate.achievement().standing, PlanStanding::none);
}

// The target is the day shift's coal alone, since the waste row is scoped to the night. The hourly
// target divides it by productive hours, not clock hours: 20 a day gives the shift 10, so 600 / 10
// = 60. The factors are present, yet the source stays filed because a filed plan goes before
// capacity.
TEST_F(DashboardPlanTest, AStartedDayShiftPacesItsFiledPlanAndNeverPassesTheTarget) {
    struct Case {
        Instant hourNow;
        int reached;
        double toNow;
    };
    // The current hour counts as reached: at 10:00 the hours 6, 7, 8, 9 and 10 make 5, and 5 x 60
    // = 300. At 17:00 all 12 are reached and 12 x 60 would be 720, so the plan to now is held at
    // the target of 600. Hours before the window give 0, and hours after it stay at 12.
    for (const Case& c : QList<Case>{{L(2, 5), 0, 0}, {L(2, 10), 5, 300}, {L(2, 17), 12, 600}, {L(3, 2), 12, 600}}) {
        SCOPED_TRACE(c.hourNow.toIso().toStdString());
        auto in = dayShiftScope();
        in.hourNow = c.hourNow;
        in.plans = {plan("coal", 2, 600, PlanScope::day), plan("waste", 2, 400, PlanScope::night)};
        in.factors = {factors(100, 20)};
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.planSource(), PlanSource::filed);
        EXPECT_EQ(host.aggregate.target(), 600);
        EXPECT_EQ(host.aggregate.hourlyTarget(), 60);
        EXPECT_EQ(host.aggregate.hoursReached(), c.reached);
        EXPECT_EQ(host.aggregate.planToNow(), c.toNow);
    }
}

// With no factors there are no productive hours to divide by, so the 12 clock hours of the shift
// take their place: 600 / 12 = 50. Capacity needs a rate and stays unset.
TEST_F(DashboardPlanTest, FiledHourlyTargetWithoutFactorsSpreadsOverTheWindowsHours) {
    auto in = dayShiftScope();
    in.plans = {plan("coal", 2, 600, PlanScope::day)};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.hourlyTarget(), 50);
    EXPECT_EQ(host.aggregate.capacity(), std::nullopt);
}

// Capacity counts loading units on the shift's sheet and is unset when there are none. The card
// goes one step further: while the window is running it falls back to the machine register and
// marks that figure as an estimate. Once a unit is on the sheet, the card shows the capacity
// itself and drops the mark.
TEST_F(DashboardPlanTest, CapacityAndThePlanCardsRegisterEstimate) {
    // The estimate of 2000 for a shift is two machines at 1000 each, which fits EX01 and the
    // in-use FL01. The other five each differ in one way that keeps a machine out: down, retired,
    // the false flag, the "spit" value, or a class that does not load. A change to who counts
    // shows up here as a multiple of 1000.
    const auto register_ = FakeAggregateHost::byId(QList<Machine>{
        machine("EX01", MachineClass::excavator), machine("FL01", MachineClass::fel, MachineStatus::in_use),
        machine("EX03", MachineClass::excavator, MachineStatus::down),
        machine("EX04", MachineClass::excavator, MachineStatus::retired),
        machine("EX05", MachineClass::excavator, MachineStatus::available, false),
        machine("EX06", MachineClass::excavator, MachineStatus::available, true, "spit"),
        machine("AD01", MachineClass::adt)});
    struct Case {
        const char* name;
        QList<SiteFactors> factors;
        bool onSheet;
        ShiftWindow window;
        Instant hourNow;
        std::optional<double> capacity;
        std::optional<CardCapacity> card;
    };
    // A shift's hours are half the day's: 100 x 10 = 1000 for one unit. When the productive hours
    // are unset they come from the other numbers: 22 - 1 - 1 = 20, so a production day gives 2
    // units x 100 x 20 = 4000. Where that subtraction goes below zero, as in 2 - 3, the hours stop
    // at 0 and the capacity is a set 0, not an unset one. The hour 18:00 is already outside the
    // day shift, so no estimate is made for it.
    const QList<Case> cases{
        {"no factors", {}, false, dayShift(2), L(2, 10), std::nullopt, std::nullopt},
        {"no factors, a unit on the sheet", {}, true, dayShift(2), L(2, 10), std::nullopt, std::nullopt},
        {"a rate, nobody on the sheet", {factors(100, 20)}, false, dayShift(2), L(2, 10), std::nullopt,
         CardCapacity{.bcm = 2000, .estimate = true}},
        {"a rate, before the window", {factors(100, 20)}, false, dayShift(2), L(2, 5), std::nullopt, std::nullopt},
        {"a rate, after the window", {factors(100, 20)}, false, dayShift(2), L(2, 18), std::nullopt, std::nullopt},
        {"a rate and a unit on the sheet", {factors(100, 20)}, true, dayShift(2), L(2, 10), 1000,
         CardCapacity{.bcm = 1000, .estimate = false}},
        {"a day window's estimate", {factors(100, std::nullopt, 22, 1, 1)}, false, productionDay(2), L(2, 10),
         std::nullopt, CardCapacity{.bcm = 4000, .estimate = true}},
        {"a rate without productive hours", {factors(100, std::nullopt, 2, 3)}, true, dayShift(2), L(2, 10), 0,
         CardCapacity{.bcm = 0, .estimate = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = c.window;
        in.hourNow = c.hourNow;
        in.factors = c.factors;
        in.machineById = register_;
        // Only EX01 is a loading unit here; AD01 is the hauler on the same line and adds nothing
        // to the capacity.
        if (c.onSheet) in.lines = {line("l1", "s1", L(2, 6), "EX01", "AD01")};
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.capacity(), c.capacity);
        EXPECT_EQ(host.aggregate.dayCapacityForCard(), c.card);
    }
}

// Each day of a longer window is judged on its own: a day with a filed plan uses that plan, and a
// started day without one uses its capacity. The window's figures are then sums over the days. The
// hour is set past the end of the window, so all seven days have elapsed.
TEST_F(DashboardPlanTest, AWeekOfFiledAndCapacityDays) {
    auto in = dayShiftScope();
    in.window = window(at(1, 6), at(8, 6));
    in.hourNow = L(8, 7);
    in.shifts.clear();
    for (int d = 1; d <= 7; ++d) {
        const QString id = "s" + QString::number(d);
        in.shifts.append(shiftOf(id, dayShift(d), ShiftStatus::approved));
        in.lines.append(line("l" + QString::number(d), id, L(d, 7), "EX01", "AD01"));
        // Ten loads of 10 x d make each day's volume 100 x d, so every day differs and a summary
        // attached to the wrong day would fail.
        in.tx.append(load(id, "l" + QString::number(d), L(d, 7), "EX01", "AD01", "coal", 10, 10 * d));
    }
    in.plans = {plan("coal", 1, 1000), plan("coal", 2, 600), plan("waste", 2, 400, PlanScope::night)};
    in.factors = {factors(100, 20)};
    FakeAggregateHost host(in);
    const DashboardAggregate& g = host.aggregate;

    ASSERT_TRUE(g.isMultiDay());
    EXPECT_EQ(g.windowDays().size(), 7);
    // One day on capacity is enough to make the whole window's source capacity, although two of
    // the seven days are filed.
    EXPECT_EQ(g.planSource(), PlanSource::capacity);
    // Day 1 is its filed 1000, day 2 is 600 coal plus 400 night waste, and the five days left are
    // 100 x 20 = 2000 each, 12000 in all. The night row counts although day 2 has only a day shift
    // on file.
    EXPECT_EQ(g.target(), 1000 + 1000 + 5 * 2000);
    // Capacity covers all seven days, filed ones included, so it is larger than the target.
    EXPECT_EQ(g.capacity(), 7 * 2000);
    // An hourly target exists only for a window within one day; across several days the pace
    // differs from day to day.
    EXPECT_EQ(g.hourlyTarget(), std::nullopt);
    EXPECT_EQ(g.planToNow(), 12000);  // every day has reached its 24 hours
    EXPECT_EQ(g.planDays(), (DashboardAggregate::PlanDays{.capacity = 5, .filed = 2, .none = 0, .started = 7}));
    EXPECT_TRUE(g.monthsWithoutRate().isEmpty());

    const QList<DaySummary> days = g.daySummariesFor(std::nullopt);
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days[0], (DaySummary{.day = Instant::localMidnight(day(1)), .state = HourState::elapsed, .bcm = 100,
                                   .plan = 1000, .loads = 10, .hasShifts = true}));
    // A capacity day shows its full day's capacity as its plan, although only a day shift was
    // opened.
    EXPECT_EQ(days[6].plan, 2000);
    EXPECT_EQ(days[6].bcm, 700);
    // Asking for one kind narrows both volume and plan. Capacity is not split by kind, so a
    // capacity day has no waste plan, while a volume with no loads is still a plain 0.
    const QList<DaySummary> waste = g.daySummariesFor(MaterialKind::waste);
    EXPECT_EQ(waste[1].plan, 400);   // a filed day
    EXPECT_EQ(waste[0].plan, std::nullopt);  // filed, but no waste plan
    EXPECT_EQ(waste[2].plan, std::nullopt);  // a capacity day
    EXPECT_EQ(waste[1].bcm, 0);

    // Every filed day: the week's source is filed.
    host.in.plans = {plan("coal", 1, 1000)};
    for (int d = 2; d <= 7; ++d) host.in.plans.append(plan("coal", d, 500));
    // The inputs were changed in place after figures had been read, so bump() has to come between
    // the change and the next reads. The reference g stays valid because the host keeps the same
    // aggregate.
    host.bump();
    EXPECT_EQ(g.planSource(), PlanSource::filed);
    EXPECT_EQ(g.target(), 1000 + 6 * 500);
}

// A day counts toward the target only once it has a shift. Day 3 has 1000 filed but no shift, so
// the target stays at day 1's 1000. Day 2 has started with nothing to plan from: it adds no
// amount, but it is counted under none and keeps the source from being filed.
TEST_F(DashboardPlanTest, AWeekWithADayNotStartedCountsOnlyDaysWithShifts) {
    auto in = dayShiftScope();
    in.window = window(at(1, 6), at(4, 6));
    in.hourNow = L(2, 9);
    in.shifts = {shiftOf("s1", dayShift(1)), shiftOf("s2", dayShift(2))};
    in.plans = {plan("coal", 1, 1000), plan("coal", 3, 1000)};
    FakeAggregateHost host(in);
    const DashboardAggregate& g = host.aggregate;
    // Day 1 filed, day 2 without factors or plan, day 3 not started.
    EXPECT_EQ(g.planSource(), PlanSource::capacity);
    EXPECT_EQ(g.target(), 1000);
    EXPECT_EQ(g.planDays(), (DashboardAggregate::PlanDays{.capacity = 0, .filed = 1, .none = 1, .started = 2}));
    const QList<DaySummary> days = g.daySummariesFor(std::nullopt);
    // The window runs from day 1 to the start of day 4 and the hour is 09:00 on day 2, which makes
    // index 1 the current day.
    EXPECT_EQ(days[1].state, HourState::current);
    EXPECT_EQ(days[2].state, HourState::upcoming);
    EXPECT_FALSE(days[2].hasShifts);
    // The filed plan of a day without shifts is held back from its summary too, so the rows shown
    // agree with the target.
    EXPECT_EQ(days[2].plan, std::nullopt);
}

// Each month is reported once however many of its days lack a rate, in date order, as local
// midnight on its first day. The days are numbered on from 1 June, so 31 is 1 July and 33 is 3
// July.
TEST_F(DashboardPlanTest, MonthsWithoutARateOnceEach) {
    struct Case {
        const char* name;
        QList<SiteFactors> factors;
        QList<Instant> months;
    };
    const Instant june = Instant::local(2026, 6, 1);
    const Instant july = Instant::local(2026, 7, 1);
    // In the second case the June row has productive hours but no rate, which still counts as
    // missing. The other row takes effect on 1 July, so only June is reported.
    const QList<Case> cases{
        {"no factors", {}, {june, july}},
        {"a rate from July", {factors(std::nullopt, 20), factors(100, 20, 0, 0, 0, QDate(2026, 7, 1))}, {june}},
        {"a rate throughout", {factors(100, 20)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = window(at(28, 6), at(33, 6));  // 28 June to 2 July
        // At 05:00 the production day that began on 2 July is still running, so the window has not
        // ended.
        in.hourNow = L(33, 5);
        in.shifts = {shiftOf("a", dayShift(28)), shiftOf("b", nightShift(28)), shiftOf("c", dayShift(30)),
                     shiftOf("d", dayShift(31))};  // none on 2 July
        in.factors = c.factors;
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.windowDays().size(), 5);
        EXPECT_EQ(host.aggregate.monthsWithoutRate(), c.months);
    }
}

// Standing is decided on the exact figures, and rounding is applied only to what is shown.
TEST_F(DashboardPlanTest, StandingBoundaries) {
    struct Case {
        std::optional<double> whole;
        double actual;
        PlanStanding standing;
        std::optional<double> percent;
        std::optional<double> variance;
    };
    // The band for close starts at exactly 90 percent of the plan. An actual of 89.99 is shown as
    // 90 percent and -10 like the row with 90, yet it stands behind. For 200.04 the ratio of
    // 149.97 percent is shown as 150. A plan of zero is treated like no plan, which also avoids
    // dividing by it.
    const QList<Case> cases{
        {100, 90, PlanStanding::close, 90, -10},
        {100, 100, PlanStanding::onPlan, 100, 0},
        {100, 89.99, PlanStanding::behind, 90, -10},
        {200.04, 300, PlanStanding::onPlan, 150, 100},
        {0, 50, PlanStanding::none, std::nullopt, std::nullopt},
        {std::nullopt, 50, PlanStanding::none, std::nullopt, std::nullopt},
    };
    auto in = dayShiftScope();
    in.hourNow = L(2, 18);  // ended: judged against the whole plan
    FakeAggregateHost host(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actual);
        // Calling judge directly lets the figures be chosen freely, so the host needs no plans or
        // loads.
        const Achievement a = host.aggregate.judge(1, c.whole, c.actual);
        EXPECT_EQ(a.standing, c.standing);
        EXPECT_EQ(a.percent, c.percent);
        EXPECT_EQ(a.variance, c.variance);
        EXPECT_EQ(a.plan, c.whole && *c.whole > 0 ? std::optional<double>(dashboard_math::q(*c.whole)) : std::nullopt);
        // Unlike the plan, the actual is handed back unrounded.
        EXPECT_EQ(a.actual, c.actual);
        EXPECT_FALSE(a.live);
    }
}

// The same loads are judged against two yardsticks. While the window runs, 450 against 500 is
// exactly 90 percent and therefore close; after it ends, 450 against 1000 is behind. Rehandle
// takes its share of the pace but is left out of the plan that coal and waste are measured by.
TEST_F(DashboardPlanTest, AchievementLiveAgainstEndedAndWithASection) {
    struct Case {
        const char* name;
        Instant hourNow;
        std::optional<QString> section;
        std::optional<double> plan;
        std::optional<double> coalPlan;
        PlanStanding standing;
        bool live;
    };
    // Filed for the day shift: 600 coal, 400 waste and 100 rehandle, over 10
    // productive hours: 110 an hour, 550 by the fifth hour. Coal and waste
    // are 1,000 of the 1,100: 500 of the 550.
    const QList<Case> cases{
        {"live: the plan to now", L(2, 10), std::nullopt, 500, 300, PlanStanding::close, true},
        {"ended: the whole plan", L(2, 18), std::nullopt, 1000, 600, PlanStanding::behind, false},
        {"a section while live", L(2, 10), " North ", std::nullopt, std::nullopt, PlanStanding::none, true},
        {"a section after the end", L(2, 18), "north", std::nullopt, std::nullopt, PlanStanding::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.hourNow = c.hourNow;
        // Plans are not filed per section, so choosing one removes the plan and the standing while
        // the actual stays. The match ignores case and outer spaces: both " North " and "north"
        // find the line in "North", or the actual would not be 450.
        in.section = c.section;
        in.plans = {plan("coal", 2, 600, PlanScope::day), plan("waste", 2, 400, PlanScope::day),
                    plan("rehandle", 2, 100, PlanScope::day)};
        in.factors = {factors(100, 20)};
        in.lines = {line("l1", "s1", L(2, 7), "EX01", "AD01", "North")};
        // Nine loads of 40 are 360 coal and nine of 10 are 90 waste, 450 together.
        in.tx = {load("s1", "l1", L(2, 7), "EX01", "AD01", "coal", 9, 40),
                 load("s1", "l1", L(2, 8), "EX01", "AD01", "waste", 9, 10)};
        FakeAggregateHost host(in);
        const Achievement all = host.aggregate.achievement();
        EXPECT_EQ(all.actual, 450);
        EXPECT_EQ(all.plan, c.plan);
        EXPECT_EQ(all.standing, c.standing);
        EXPECT_EQ(all.live, c.live);
        // Per kind the pace works the same way: 600 coal over 10 hours is 60 an hour, 300 by the
        // fifth.
        const Achievement coal = host.aggregate.achievementOf(MaterialKind::coal);
        EXPECT_EQ(coal.actual, 360);
        EXPECT_EQ(coal.plan, c.coalPlan);
        EXPECT_EQ(coal.live, c.live);
    }
}

// One unit at 100 over 10 hours makes a target of 1000, with 500 due by the fifth hour. The 20
// loads of 20 make 400, or 80 percent, which is behind. Capacity says nothing about which material
// is dug, so coal alone has no plan and no standing even though all the loads are coal.
TEST_F(DashboardPlanTest, CapacityAchievementHasNoPlanPerKind) {
    auto in = dayShiftScope();
    in.factors = {factors(100, 20)};
    in.lines = {line("l1", "s1", L(2, 7), "EX01", "AD01")};
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "AD01", "coal", 20, 20)};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.planSource(), PlanSource::capacity);
    EXPECT_EQ(host.aggregate.target(), 1000);
    EXPECT_EQ(host.aggregate.hourlyTarget(), 100);
    EXPECT_EQ(host.aggregate.planToNow(), 500);
    const Achievement a = host.aggregate.achievement();
    EXPECT_EQ(a.plan, 500);
    EXPECT_EQ(a.percent, 80);
    EXPECT_EQ(a.standing, PlanStanding::behind);
    EXPECT_EQ(host.aggregate.achievementOf(MaterialKind::coal).standing, PlanStanding::none);
    EXPECT_EQ(host.aggregate.hourlyPlanOf(MaterialKind::coal), std::nullopt);
}

// An hour without loads still gets a row, with the same target as any other hour, so the list
// always has one entry for each of the window's 12 hours. With a section chosen the rows remain
// and only the targets go.
TEST_F(DashboardPlanTest, AnEmptyHourWithAndWithoutASection) {
    for (const std::optional<QString>& section : {std::optional<QString>(), std::optional<QString>("north")}) {
        SCOPED_TRACE(section.value_or("no section").toStdString());
        auto in = dayShiftScope();
        in.section = section;
        in.plans = {plan("coal", 2, 600, PlanScope::day)};
        in.factors = {factors(100, 20)};
        in.lines = {line("l1", "s1", L(2, 7), "EX01", "AD01", "North")};
        in.tx = {load("s1", "l1", L(2, 7), "EX01", "AD01", "coal", 9, 20)};
        FakeAggregateHost host(in);
        const QList<HourSummary> hours = host.aggregate.hourSummaries();
        ASSERT_EQ(hours.size(), 12);
        // From here on this local hides the helper line() used above. The 60 is 600 coal over 10
        // productive hours.
        const std::optional<double> line = section ? std::nullopt : std::optional<double>(60);
        EXPECT_EQ(hours[1], (HourSummary{.hour = L(2, 7), .hasShift = true, .state = HourState::elapsed, .loads = 9,
                                         .bcm = 180, .target = line, .captured = true}));
        // Indexes 3, 4 and 5 are 09:00, 10:00 and 11:00: the hours just before, at and just after
        // the current one.
        for (int i : {3, 4, 5}) {
            const HourState state = i < 4 ? HourState::elapsed : i == 4 ? HourState::current : HourState::upcoming;
            EXPECT_EQ(hours[i], (HourSummary{.hour = L(2, 6 + i), .hasShift = true, .state = state, .target = line}));
        }
        const QList<HourSummary> coal = host.aggregate.hourSummariesFor(MaterialKind::coal);
        EXPECT_EQ(coal[1].loads, 9);
        EXPECT_EQ(coal[1].target, section ? std::nullopt : std::optional<double>(60));
        const QList<HourSummary> waste = host.aggregate.hourSummariesFor(MaterialKind::waste);
        EXPECT_EQ(waste[1].loads, 0);
        EXPECT_TRUE(waste[1].captured);  // the whole window's flags
        EXPECT_EQ(waste[1].target, std::nullopt);  // no waste plan
        // No kind means the whole window, so the result must equal hourSummaries() row by row, not
        // merely in its totals.
        EXPECT_EQ(host.aggregate.hourSummariesFor(std::nullopt), hours);
    }
}

// Index i stands for the hour 06:00 + i, so the break at 12:00 lands on index 6. The shift's last
// hour, 17:00, is index 11, and the production day goes on for 12 more hours.
TEST_F(DashboardPlanTest, HourSummariesCarryBreaksAndShiftCover) {
    auto in = dayShiftScope();
    in.window = productionDay(2);
    in.siteBreaks = {SiteBreak{.siteId = kSite, .startMinute = 12 * 60, .minutes = 30, .days = 127}};
    FakeAggregateHost host(in);
    const QList<HourSummary> hours = host.aggregate.hourSummaries();
    ASSERT_EQ(hours.size(), 24);
    EXPECT_EQ(hours[6].breakMinutes, 30);
    EXPECT_TRUE(hours[11].hasShift);
    EXPECT_FALSE(hours[12].hasShift);  // the night shift is not in the scope
}

// The shift report's board holds the same lists without stop shifts,
// postings or rights: every figure comes out the same.
TEST_F(DashboardPlanTest, EveryFigureIsTheSameForTheScopeAndTheReport) {
    // Fills every list the figures draw on, because two empty boards would agree on everything and
    // prove nothing. It takes the inputs by value, so the caller's scope is left alone. The loads
    // of s0 fall on day 1 and so lie inside the three-day window only.
    const auto rich = [](FakeAggregateHost::Inputs in) {
        in.machineById = FakeAggregateHost::byId(QList<Machine>{machine("EX01", MachineClass::excavator),
                                                                machine("EX02", MachineClass::excavator),
                                                                machine("DZ01", MachineClass::dozer)});
        in.previousShiftId = "s0";
        in.plans = {plan("coal", 2, 800), plan("waste", 2, 500, PlanScope::day),
                    plan("waste", 2, 300, PlanScope::night)};
        in.factors = {factors(120, 20)};
        in.siteBreaks = {SiteBreak{.siteId = kSite, .startMinute = 12 * 60, .minutes = 30, .days = 127}};
        in.lines = {line("l0", "s0", L(1, 20), "EX02", "AD02"),
                    line("l1", "s1", L(2, 7), "EX01", "AD01", "North", "u1"),
                    line("l2", "s1", L(2, 8), "EX02", "AD02", "South", "u2")};
        in.tx = {load("s0", "l0", L(1, 20), "EX02", "AD02", "coal", 5, 20),
                 load("s1", "l1", L(2, 7), "EX01", "AD01", "coal", 9, 20),
                 load("s1", "l2", L(2, 8), "EX02", "AD02", "waste", 7, 15),
                 load("s1", "l2", L(2, 8), "EX02", "AD02", "topsoil", 1, 15),
                 stood("s1", "l1", L(2, 9), "EX01", "AD01", "rain")};
        in.rollovers = {push("s1", "DZ01", 0, 2, 40), push("s1", "DZ01", 2, std::nullopt, 40)};
        in.stops = {Downtime{.id = "d1", .siteId = kSite, .stoppedAt = L(2, 9)}};
        return in;
    };
    // The kinds of window take different paths: a shift gets its share of the day, a production
    // day the whole of it, and three days are summed day by day.
    const QList<std::pair<const char*, ShiftWindow>> windows{
        {"running day shift", dayShift(2)}, {"night shift", nightShift(2)}, {"production day", productionDay(2)},
        {"three days", window(at(1, 6), at(4, 6))}};
    for (const auto& [name, w] : windows) {
        SCOPED_TRACE(name);
        auto in = rich(dayShiftScope());
        in.window = w;
        in.shifts = {shiftOf("s1", dayShift(2)), shiftOf("s2", nightShift(2))};
        // This field and the ones set after it, down to the capture and approve sites, concern who
        // is looking and what they may do. They are filled so that a figure depending on them
        // would differ between the two hosts.
        in.stopShifts = QList<Shift>{shiftOf("old", dayShift(1))};
        in.postings = QList<UserSite>{UserSite{.userId = "u1", .siteId = kSite}};
        in.userId = "u1";
        in.holdsCapture = in.canApprove = in.mayOpenShift = true;
        in.captureSites = in.approveSites = {kSite};
        FakeAggregateHost scope(in);
        FakeAggregateHost report(FakeAggregateHost::reportLike(in));
        const DashboardAggregate& a = scope.aggregate;
        const DashboardAggregate& b = report.aggregate;

        EXPECT_EQ(a.windowDays(), b.windowDays());
        EXPECT_EQ(a.isShiftWindow(), b.isShiftWindow());
        EXPECT_EQ(a.isLive(), b.isLive());
        EXPECT_EQ(a.started(), b.started());
        EXPECT_EQ(a.shiftRow(), b.shiftRow());
        EXPECT_EQ(a.measuredAt(), b.measuredAt());
        // Compares the contents behind the two results, not the handles themselves.
        EXPECT_TRUE(*a.agg() == *b.agg());
        EXPECT_EQ(a.actualBcm(), b.actualBcm());
        EXPECT_EQ(a.wasteBcm(), b.wasteBcm());
        EXPECT_EQ(a.coalBcm(), b.coalBcm());
        EXPECT_EQ(a.rehandleBcm(), b.rehandleBcm());
        EXPECT_EQ(a.totalBcm(), b.totalBcm());
        EXPECT_EQ(a.tcm(), b.tcm());
        EXPECT_EQ(a.rolloverGain(), b.rolloverGain());
        EXPECT_EQ(a.unknownMaterialBcm(), b.unknownMaterialBcm());
        EXPECT_EQ(a.loads(), b.loads());
        EXPECT_EQ(a.todaysPlan(), b.todaysPlan());
        EXPECT_EQ(a.dayPlan(), b.dayPlan());
        EXPECT_EQ(a.shiftPlan(), b.shiftPlan());
        EXPECT_EQ(a.planByKind(), b.planByKind());
        EXPECT_EQ(a.planFiled(), b.planFiled());
        EXPECT_EQ(a.monthFactors(), b.monthFactors());
        EXPECT_EQ(a.dayFigures(), b.dayFigures());
        EXPECT_EQ(a.dayPlans(), b.dayPlans());
        EXPECT_EQ(a.capacity(), b.capacity());
        EXPECT_EQ(a.planSource(), b.planSource());
        EXPECT_EQ(a.target(), b.target());
        EXPECT_EQ(a.hoursReached(), b.hoursReached());
        EXPECT_EQ(a.hourlyTarget(), b.hourlyTarget());
        EXPECT_EQ(a.planToNow(), b.planToNow());
        EXPECT_EQ(a.excavatorsCounted(), b.excavatorsCounted());
        EXPECT_EQ(a.share(), b.share());
        EXPECT_EQ(a.achievement(), b.achievement());
        EXPECT_EQ(a.planDays(), b.planDays());
        EXPECT_EQ(a.monthsWithoutRate(), b.monthsWithoutRate());
        EXPECT_EQ(a.dayCapacityForCard(), b.dayCapacityForCard());
        EXPECT_EQ(a.hourSummaries(), b.hourSummaries());
        // The figures per kind are worked out apart from the totals, so equal totals alone would
        // not show that these agree.
        for (MaterialKind kind : {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle}) {
            EXPECT_EQ(a.achievementOf(kind), b.achievementOf(kind));
            EXPECT_EQ(a.hourlyPlanOf(kind), b.hourlyPlanOf(kind));
            EXPECT_EQ(a.hourSummariesFor(kind), b.hourSummariesFor(kind));
            EXPECT_EQ(a.daySummariesFor(kind), b.daySummariesFor(kind));
        }
        EXPECT_EQ(a.daySummariesFor(std::nullopt), b.daySummariesFor(std::nullopt));
    }
}

}  // namespace
}  // namespace qrd
