// The live hour: an hour's BCM, loads and split by kind with its words, the
// target due by now, the projected end, what the night still owes, the
// per-excavator pace, and the memo account the figures rely on.
#include <gtest/gtest.h>

#include <functional>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;
using K = MaterialKind;

class DashboardLiveTest : public ::testing::Test {
protected:
    // gtest builds a fresh fixture object for each test, so the zone is in place before a test
    // body runs. This zone keeps one offset all year, so no shift below gains or loses an hour to
    // a clock change.
    FixedTz tz_{"Africa/Johannesburg"};
};

// A load of `bcm` BCM on EX01 with DT01 at the hour.
ProductionTransaction bcmLoad(const QString& id, const Instant& hour, const QString& materialId, double bcm,
                              qint64 loads = 1) {
    // The row goes on shift s1 and line l1, so the scope under test has to hold s1 for it to
    // count. The caller's id replaces the one load() gave, so that several rows of one hour can
    // carry distinct ids.
    ProductionTransaction t = load("s1", "l1", hour, "EX01", "DT01", materialId, loads, 0, bcm);
    t.id = id;
    return t;
}

// ---- An hour's BCM and loads ---------------------------------------------------------------------

TEST_F(DashboardLiveTest, AnHoursBcmAndLoadsCountTheWindowsLoadsDozerGainAmongTheLoadsOnly) {
    auto in = dayShiftScope();
    // At 08:00 coal 40.04 and waste 10.01 make 50.05, which reads 50.1 to one decimal; the dozer's
    // 99 stays out. The loads are 1 coal, 2 dozer and 1 waste, so 4. The stood record adds neither
    // BCM nor loads, and row d belongs to the next hour.
    in.tx = {bcmLoad("a", L(2, 8), "coal", 40.04), bcmLoad("b", L(2, 8), "dozer", 99, 2),
             bcmLoad("c", L(2, 8), "waste", 10.01), stood("s1", "l1", L(2, 8), "EX01", "DT01", "wet"),
             bcmLoad("d", L(2, 9), "coal", 5)};
    ProductionTransaction other = bcmLoad("e", L(2, 8), "coal", 70);
    // Same hour and same machines, but another shift: if rows were picked by hour alone, this one
    // would add 70 BCM and a fifth load.
    other.shiftId = "s0";
    in.tx.append(other);
    FakeAggregateHost host(in);
    EXPECT_DOUBLE_EQ(host.aggregate.bcmAt(L(2, 8)), 50.1);
    EXPECT_EQ(host.aggregate.loadsAt(L(2, 8)), 4);
    // An hour without rows answers a plain 0 for both figures, not an absent value.
    EXPECT_DOUBLE_EQ(host.aggregate.bcmAt(L(2, 7)), 0);
    EXPECT_EQ(host.aggregate.loadsAt(L(2, 7)), 0);
}

TEST_F(DashboardLiveTest, AnHoursSplitByKindAndItsWords) {
    struct Case {
        const char* name;
        QList<ProductionTransaction> tx;
        KindBcm split;
        std::optional<QString> words;
    };
    // Entries come out as coal, waste, rehandle and then none, whatever the order of the rows.
    // Words need at least two entries. The entry under none is what the hour's figure leaves after
    // its kinds: with 3, 1000.2, 5 and 0.3 the hour is 1008.5, the kinds take 1008.2, and 0.3
    // remains for "other".
    const QList<Case> cases{
        {"coal and waste, the words adding up to the hour",
         {bcmLoad("a", L(2, 8), "coal", 62.46), bcmLoad("b", L(2, 8), "waste", 37.46)},
         {{K::coal, 62.5}, {K::waste, 37.5}},
         QString::fromUtf8("coal 62.5 \u00B7 waste 37.5")},
        {"coal alone: one entry, no words", {bcmLoad("a", L(2, 8), "coal", 80)}, {{K::coal, 80}}, std::nullopt},
        {"material without a kind alone", {bcmLoad("a", L(2, 8), "loam", 12)}, {{std::nullopt, 12}}, std::nullopt},
        {"a kind that rounds to 0.0 is left out and not counted again under none",
         {bcmLoad("a", L(2, 8), "coal", 0.04), bcmLoad("b", L(2, 8), "waste", 20)},
         {{K::waste, 20}},
         std::nullopt},
        {"every kind and the rest under other",
         {bcmLoad("a", L(2, 8), "rehandle", 5), bcmLoad("b", L(2, 8), "waste", 1000.2),
          bcmLoad("c", L(2, 8), "coal", 3), bcmLoad("d", L(2, 8), "loam", 0.3)},
         {{K::coal, 3}, {K::waste, 1000.2}, {K::rehandle, 5}, {std::nullopt, 0.3}},
         QString::fromUtf8("coal 3.0 \u00B7 waste 1,000.2 \u00B7 rehandle 5.0 \u00B7 other 0.3")},
        {"a remainder below 0.05 is not stored",
         {bcmLoad("a", L(2, 8), "coal", 10), bcmLoad("b", L(2, 8), "loam", 0.04)},
         {{K::coal, 10}},
         std::nullopt},
        {"nothing in the hour", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.tx = c.tx;
        FakeAggregateHost host(in);
        const KindBcm split = host.aggregate.bcmByKindAt(L(2, 8));
        // This has to stop the case on a mismatch, since the loop below indexes both lists by the
        // size of the first.
        ASSERT_EQ(split.size(), c.split.size());
        for (qsizetype i = 0; i < split.size(); ++i) {
            EXPECT_EQ(split[i].first, c.split[i].first);
            // The entry under none is a difference of doubles, so 0.3 need not come out bit for
            // bit; the tolerance is far below the one decimal that the words show.
            EXPECT_NEAR(split[i].second, c.split[i].second, 1e-9);
        }
        // The words are made from the split just checked, so a failure here alone points at the
        // wording or number format and not at the sums.
        EXPECT_EQ(hourKindWords(split), c.words);
    }
}

TEST_F(DashboardLiveTest, ARemainderNoKindExplainsIsKeptNegativeOnesToo) {
    // Three kinds of 10.04: the hour's 30.1 less their 30.12 leaves -0.02,
    // under the floor of 0.05, so nothing is stored under none.
    auto in = dayShiftScope();
    in.tx = {bcmLoad("a", L(2, 8), "coal", 10.04), bcmLoad("b", L(2, 8), "waste", 10.04),
             bcmLoad("c", L(2, 8), "rehandle", 10.04)};
    FakeAggregateHost small(in);
    // Three entries means the three kinds and no fourth under none.
    EXPECT_EQ(small.aggregate.bcmByKindAt(L(2, 8)).size(), 3);

    // A correction of -0.3 on material without a kind leaves the hour 0.3
    // below its kinds: stored under none, negative.
    in.tx = {bcmLoad("a", L(2, 8), "coal", 50), bcmLoad("b", L(2, 8), "loam", -0.3)};
    FakeAggregateHost negative(in);
    const KindBcm split = negative.aggregate.bcmByKindAt(L(2, 8));
    // The entry under none is read at index 1 below, so its presence is a precondition for the
    // lines that follow.
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[1].first, std::nullopt);
    // The hour is 50 - 0.3 = 49.7 and coal alone is 50, which leaves -0.3. Its size is above the
    // floor of 0.05, so the sign does not keep it from being stored.
    EXPECT_NEAR(split[1].second, -0.3, 1e-9);
    // The expected sign is U+2212, the typographic minus; an ASCII hyphen in the words would fail
    // this comparison.
    EXPECT_EQ(hourKindWords(split), QString::fromUtf8("coal 50.0 \u00B7 other \u22120.3"));
}

// ---- The target due by now -----------------------------------------------------------------------

TEST_F(DashboardLiveTest, TheProRataTargetGoesByTheQuarterOfTheHour) {
    // Only full quarters count: a quarter of 120 is 30, so minute 44 has two quarters behind it
    // and 60 due. The pairs sit on both sides of each step. Within the hour the figure tops out at
    // three quarters, 90 at minute 59.
    const QList<std::pair<int, double>> cases{{0, 0},     {14, 0},    {15, 30},  {29, 30}, {30, 60},
                                              {44, 60},   {45, 90},   {59, 90}};
    for (const auto& [minute, due] : cases) {
        SCOPED_TRACE(minute);
        EXPECT_EQ(proRataHourTarget(120, L(2, 9, minute)), due);
    }
    // Without a target the answer is none, which keeps "no target" apart from the 0 that is due in
    // the first quarter.
    EXPECT_EQ(proRataHourTarget(std::nullopt, L(2, 9, 50)), std::nullopt);
    // Rounding comes after the multiplication. A quarter of 33.3 is 8.325; rounding that to 8.3
    // first would give 24.9 after three quarters.
    EXPECT_EQ(proRataHourTarget(33.3, L(2, 9, 45)), 25.0) << "24.975 to one decimal";
}

// ---- The projected end ---------------------------------------------------------------------------

TEST_F(DashboardLiveTest, TheProjectedEndAtThePresentPace) {
    struct Case {
        const char* name;
        Instant now;
        Instant hourNow;
        ShiftWindow window;
        double coal;
        std::optional<double> projected;
    };
    // The projection is the total times the shift's length over the time elapsed: 700 x 12 / 2 h
    // 20 min = 3600. Less than half an hour elapsed gives none. In the lagging case 2 full hours
    // plus a capped 60 minutes give 300 x 12 / 3 = 1200. The 12 h 30 min window counts 12 whole
    // hours, so 200 x 12 / 2 = 1200 and not 1250.
    const QList<Case> cases{
        {"2 h 20 min into a 12-hour shift", L(2, 8, 20), L(2, 8), dayShift(2), 700, 3600},
        {"29 minutes into the first hour", L(2, 6, 29), L(2, 6), dayShift(2), 50, std::nullopt},
        {"30 minutes into the first hour: the total times the length over half an hour", L(2, 6, 30), L(2, 6),
         dayShift(2), 50, 1200},
        {"past the hour's 60 minutes while the clock hour lags counts 60", L(2, 9, 10), L(2, 8), dayShift(2), 300,
         1200},
        {"a clock before the window reaches no hour", L(2, 5, 40), L(2, 5), dayShift(2), 50, std::nullopt},
        {"a 12 h 30 min window counts 12 hours", L(2, 8), L(2, 8), window(at(2, 6), at(2, 18, 30)), 200, 1200},
        {"rehandle is not counted", L(2, 8), L(2, 8), dayShift(2), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        in.window = c.window;
        // The shift keeps the id s1 while its window changes with the case, so the rows made by
        // bcmLoad still belong to it.
        in.shifts = {shiftOf("s1", c.window)};
        in.now = c.now;
        in.hourNow = c.hourNow;
        // The 500 of rehandle rides along in every case, so counting it would push up each
        // projected figure, not just the last case's 0.
        in.tx = {bcmLoad("a", L(2, 6), "coal", c.coal), bcmLoad("r", L(2, 6), "rehandle", 500)};
        FakeAggregateHost host(in);
        const auto projected = host.aggregate.projectedShiftEnd();
        // Once both sides agree on having a value, the check on one is enough to dereference both.
        ASSERT_EQ(projected.has_value(), c.projected.has_value());
        if (projected) {
            EXPECT_NEAR(*projected, *c.projected, 1e-9);
        }
    }
}

TEST_F(DashboardLiveTest, TheProjectionFollowsTheClockAtEveryRead) {
    auto in = dayShiftScope();
    in.now = L(2, 7, 0);
    in.hourNow = L(2, 7);
    in.tx = {bcmLoad("a", L(2, 6), "coal", 100)};
    FakeAggregateHost host(in);
    // One hour has elapsed, so 100 x 12 / 1 = 1200.
    EXPECT_EQ(host.aggregate.projectedShiftEnd(), 1200.0);
    host.in.now = L(2, 7, 30);  // same hour: the memos keep, the projection moves
    // Now 1.5 hours have elapsed, so 100 x 12 / 1.5 = 800. There is no bump() in between: a
    // projection kept in a table that empties with the clock hour would still answer 1200.
    EXPECT_EQ(host.aggregate.projectedShiftEnd(), 800.0);
}

// ---- What the night still owes, and the per-excavator pace ---------------------------------------

TEST_F(DashboardLiveTest, TheNightOwesTheDaysFiledPlanLessWhatTheDayShiftDelivered) {
    struct Case {
        const char* name;
        bool night;
        bool filed;
        double dayShiftBcm;
        std::optional<double> remaining;
    };
    // The remainder is the plan of 1000 less the day shift's BCM, held at 0 from below: 1000 - 700
    // = 300, while 1000 - 1200 gives 0. None means that the question does not apply, which differs
    // from having nothing left to deliver.
    const QList<Case> cases{
        {"a night shift after 700 of 1000", true, true, 700, 300},
        {"a day shift that delivered more than the plan leaves 0", true, true, 1200, 0},
        {"a day window owes no remainder", false, true, 700, std::nullopt},
        {"a capacity target owes no remainder", true, false, 700, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dayShiftScope();
        // The factors are present in every case, so the last case differs from the first by the
        // missing plan alone and falls back on a capacity target.
        in.factors = {factors(100, 10)};
        in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01")};
        if (c.filed) in.plans = {plan("coal", 2, 1000)};
        in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "coal", 1, 0, c.dayShiftBcm)};
        if (c.night) {
            in.window = nightShift(2);
            in.shifts = {shiftOf("s2", in.window)};
            // This link ties the night to the day's load, which sits on s1 while the window now
            // holds s2.
            in.previousShiftId = "s1";
            in.now = L(2, 20, 10);
            in.hourNow = L(2, 20);
            in.lines.append(line("l2", "s2", L(2, 19), "EX01", "DT01"));
        }
        FakeAggregateHost host(in);
        EXPECT_EQ(host.aggregate.remaining(), c.remaining);
        if (c.night) {
            EXPECT_DOUBLE_EQ(host.aggregate.totalBcm(), 0) << "the day's BCM is not the night's";
        }
    }
}

TEST_F(DashboardLiveTest, TheHourlyTargetIsSharedAmongTheExcavatorsOnTheSheet) {
    auto in = dayShiftScope();
    in.factors = {factors(100, 10)};
    in.plans = {plan("coal", 2, 1200, PlanScope::day)};
    FakeAggregateHost none(in);
    // The target is pinned first, so that the none on the next line can only come from the missing
    // excavators.
    ASSERT_EQ(none.aggregate.hourlyTarget(), 240.0);
    EXPECT_EQ(none.aggregate.cardHourly(), std::nullopt) << "no excavator on the sheet";

    in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01"), line("l2", "s1", L(2, 7), "EX02", "DT02"),
                line("l3", "s1", L(2, 8), "EX01", "DT03"), line("l4", "s1", L(2, 8), "EX03", "DT04", "north")};
    FakeAggregateHost three(in);
    // EX01 stands on two lines but counts once, so 240 is shared by three excavators: 80 each.
    EXPECT_EQ(three.aggregate.cardHourly(), 80.0);
    in.section = "north";
    FakeAggregateHost section(in);
    // Only EX03's line lies in the section "north", so the count follows the section filter.
    EXPECT_EQ(section.aggregate.excavatorsCounted(), 1);

    // The three excavators stay on the sheet, so the none below comes from the missing target, the
    // reverse of the first check.
    in.section.reset();
    in.plans.clear();
    in.factors.clear();
    FakeAggregateHost noTarget(in);
    EXPECT_EQ(noTarget.aggregate.cardHourly(), std::nullopt);
}

// ---- Stop minutes ---------------------------------------------------------------------------------

TEST_F(DashboardLiveTest, TheStopMinutesAreWholeAndTheHoursRoundThem) {
    auto in = dayShiftScope();
    in.machineById = FakeAggregateHost::byId(
        QList<Machine>{machine("EX01", MachineClass::excavator), machine("EX02", MachineClass::excavator)});
    // Engineering goes before production where stops on one machine overlap. EX01's engineering
    // stop takes 07:00 to 08:10, 70 minutes; its production stop from 07:30 to 08:30 keeps the
    // last 20, and EX02 adds 20 more.
    in.stops = {stop("a", "EX01", DowntimeCategory::engineering, L(2, 7), L(2, 8, 10)),
                stop("b", "EX02", DowntimeCategory::production, L(2, 6), L(2, 6, 20)),
                stop("c", "EX01", DowntimeCategory::production, L(2, 7, 30), L(2, 8, 30))};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.engineeringMinutes(), 70);
    EXPECT_EQ(host.aggregate.productionMinutes(), 40) << "EX01's 20 minutes past its engineering stop, and EX02's 20";
    // The hours are the minutes over 60 to one decimal: 70 / 60 = 1.17 reads 1.2, and 40 / 60 =
    // 0.67 reads 0.7.
    EXPECT_DOUBLE_EQ(host.aggregate.engineeringHours(), 1.2);
    EXPECT_DOUBLE_EQ(host.aggregate.productionHours(), 0.7);
}

// ---- The memo account ----------------------------------------------------------------------------

// A stored none is answered as none without computing again, until one of
// the five inputs moves: the filter key, the revision, the clock hour, the
// input weight, and for the quarter table the quarter hour.
TEST_F(DashboardLiveTest, AStoredNoneHoldsUntilOneOfTheFiveInputsMoves) {
    struct Case {
        const char* name;
        std::function<void(FakeAggregateHost&)> change;
        bool emptiesMain;
        bool emptiesQuarter;
    };
    // Whatever empties the main table empties the quarter table too; the quarter hour empties the
    // latter alone. The plan is appended without bump(), so the input weight has to notice it.
    // Moving the clock hour to UTC leaves the instant as it was, so both tables hold.
    const QList<Case> cases{
        {"filter key", [](auto& h) { h.in.filterKey = "shiftreport|npit|other"; }, true, true},
        {"revision", [](auto& h) { h.bump(); }, true, true},
        {"clock hour", [](auto& h) { h.setNow(L(2, 11)); }, true, true},
        {"input weight", [](auto& h) { h.in.plans.append(plan("coal", 2, 10)); }, true, true},
        {"quarter hour", [](auto& h) { h.setNow(L(2, 10, 45)); }, false, true},
        {"the same instant in another zone", [](auto& h) { h.in.hourNow = h.in.hourNow.toUtc(); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAggregateHost host(dayShiftScope());
        int main = 0;
        int quarter = 0;
        const auto read = [&] {
            // The answer is none whether it was computed or stored, so the counters are what tells
            // the two apart. Both tables use the same key, and each keeps its own entry.
            EXPECT_EQ(host.aggregate.memoize("none", [&]() -> std::optional<QString> {
                ++main;
                return std::nullopt;
            }), std::nullopt);
            EXPECT_EQ(host.aggregate.memoizeQuarter("none", [&]() -> std::optional<QString> {
                ++quarter;
                return std::nullopt;
            }), std::nullopt);
        };
        read();
        // The second read is the real check: a table that took a stored none for a missing entry
        // would run the callbacks again.
        read();
        EXPECT_EQ(main, 1);
        EXPECT_EQ(quarter, 1);
        c.change(host);
        read();
        read();
        // Two reads after the change add one run at most: the first refills an emptied table and
        // the second finds the stored none.
        EXPECT_EQ(main, c.emptiesMain ? 2 : 1);
        EXPECT_EQ(quarter, c.emptiesQuarter ? 2 : 1);
    }
}

TEST_F(DashboardLiveTest, AFilterKeyChangeForgetsTheRevisionSoTheSameRevisionRecomputesOnce) {
    FakeAggregateHost host(dayShiftScope());
    int runs = 0;
    // The callback returns its own run number, so the value read shows which run produced it.
    const auto read = [&] { return host.aggregate.memoize("n", [&] { return ++runs; }); };
    read();
    host.in.filterKey = "b";
    read();
    host.in.filterKey = "scope";
    // The runs are 1 for the first key, 2 for "b" and 3 on the return. An answer of 1 would mean
    // that the old entry had outlived the change of key, with the revision the same throughout.
    EXPECT_EQ(read(), 3) << "back to the first key: its earlier value is gone";
    EXPECT_EQ(read(), 3);
}

}  // namespace
}  // namespace qrd
