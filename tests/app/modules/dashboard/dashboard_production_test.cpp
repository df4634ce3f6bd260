// Production figures: the sums of one pass over lines, transactions and
// pushes, and the window's BCM by kind, loads and pushes.
#include <gtest/gtest.h>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using dashboard_math::slot;
using namespace test;
using namespace dash_test;

// Each test changes an Inputs value, hands it to a FakeAggregateHost and checks two layers: the
// raw sums in the maps of agg(), and the rounded figures that the getters of host.aggregate make
// from them.
class DashboardProductionTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};

    // Day 2's day shift with two faces: EX01 loading AD01 in section "North"
    // and EX02 loading AD02 in "South".
    static FakeAggregateHost::Inputs scope() {
        auto in = dayShiftScope();
        // The blanks around North are deliberate: the section test filters by "north" and must
        // still find this line, so sections match without regard to case or outer spaces.
        in.lines = {line("l1", "s1", L(2, 7), "EX01", "AD01", " North ", "clerk"),
                    line("l2", "s1", L(2, 7), "EX02", "AD02", "South", "clerk")};
        return in;
    }
};

// Hour 7 gets 4 loads of 25, so 100 BCM. Hour 8 gets the stored 45 in place of 2 x 20, plus 3 x 20
// = 60, less 20 for the reversal, so 85. Every other sum here is a different cut through the same
// 185 BCM and 8 loads.
TEST_F(DashboardProductionTest, OnePassSumsByHourMachineAndShift) {
    auto in = scope();
    in.tx = {load("s1", "l1", L(2, 7), "EX01", "AD01", "coal", 4, 25),
             load("s1", "l1", L(2, 8), "EX01", "AD01", "waste", 2, 20, 45.0),  // a stored BCM wins
             load("s1", "l2", L(2, 8), "EX02", "AD02", "waste", 3, 20)};
    // A reversal carries a negative load count, so it is added like other rows and lowers the
    // sums: hour 8 has 2 + 3 - 1 = 4 loads.
    ProductionTransaction reversal = load("s1", "l1", L(2, 8), "EX01", "AD01", "waste", -1, 20);
    reversal.kind = TransactionKind::reversal;
    in.tx.append(reversal);
    ProductionTransaction voided = load("s1", "l2", L(2, 8), "EX02", "AD02", "waste", 9, 20);
    // A row with an end date must stay out of every sum. Counted, its 9 loads of 20 would put 180
    // more into hour 8.
    voided.endDate = L(2, 9);
    in.tx.append(voided);
    FakeAggregateHost host(in);
    const auto a = host.aggregate.agg();

    EXPECT_EQ(a->bcmByHour.value(slot(L(2, 7))), 100);
    EXPECT_EQ(a->bcmByHour.value(slot(L(2, 8))), 45 + 60 - 20);
    EXPECT_EQ(a->loadsByHour.value(slot(L(2, 8))), 4);
    EXPECT_EQ(a->bcmByKind.value(MaterialKind::coal), 100);
    EXPECT_EQ(a->bcmByKind.value(MaterialKind::waste), 85);
    EXPECT_EQ(a->bcmByExcavator.value("EX01"), 125);
    EXPECT_EQ(a->loadsByTruck.value("AD01"), 5);
    EXPECT_EQ(a->loadsByPair.value(DashboardAggregate::Agg::pairKey("EX02", "AD02")), 3);
    EXPECT_EQ(a->bcmByShift.value("s1"), 185);
    // A load is booked under its truck and again under its excavator, 45 - 20 = 25 of waste for
    // both. Adding this map up over all machines would therefore count the BCM twice.
    EXPECT_EQ(a->bcmByMachineMaterial.value("AD01").value("waste"), 25);
    EXPECT_EQ(a->bcmByMachineMaterial.value("EX01").value("waste"), 25);
    EXPECT_EQ(a->totalLoads, 8);
    EXPECT_EQ(a->sheetExcavators, (QSet<QString>{"EX01", "EX02"}));
    EXPECT_EQ(a->excavatorsByAuthor.value("clerk"), (QSet<QString>{"EX01", "EX02"}));
    // Lines are counted here, not loads: EX01 has three rows in the sums but one line.
    EXPECT_EQ(a->linesByExcavator.value("EX01").size(), 1);
    EXPECT_EQ(a->loadedHours, (QSet<qint64>{slot(L(2, 7)), slot(L(2, 8))}));
    EXPECT_EQ(host.aggregate.loads(), 8);
    EXPECT_DOUBLE_EQ(host.aggregate.actualBcm(), 185);
}

// The load row alone would be worth 2 x 50 = 100 BCM, and the push (102.5 - 100) x 40 = 100 as
// well. Only the push may bring volume, or the same gain would count twice; the row adds just its
// 2 loads, under waste.
TEST_F(DashboardProductionTest, DozerGainAddsLoadsButNoBcmAndThePushAddsWaste) {
    auto in = scope();
    in.tx = {load("s1", "l1", L(2, 9), "DZ01", "", "dozer", 2, 50)};
    in.rollovers = {push("s1", "DZ01", 100, 102.5, 40)};
    FakeAggregateHost host(in);
    const auto a = host.aggregate.agg();

    EXPECT_EQ(a->loadsByHour.value(slot(L(2, 9))), 2);
    EXPECT_EQ(a->loadsByShift.value("s1"), 2);
    EXPECT_EQ(a->loadsByKindHour.value(MaterialKind::waste).value(slot(L(2, 9))), 2);
    // The check is for a missing key and not for a zero, so a dozer row must not even create an
    // entry in the BCM maps.
    EXPECT_FALSE(a->bcmByHour.contains(slot(L(2, 9))));
    EXPECT_FALSE(a->bcmByMaterial.contains("dozer"));
    EXPECT_FALSE(a->bcmByExcavator.contains("DZ01"));
    // Dozer rows are left out of the volume on purpose and must not turn up as an unmapped
    // material either.
    EXPECT_EQ(a->unmappedBcm, 0);
    // The push's gain: waste, its shift and its machine, no hour.
    EXPECT_EQ(a->bcmByKind.value(MaterialKind::waste), 100);
    EXPECT_EQ(a->bcmByShift.value("s1"), 100);
    EXPECT_EQ(a->bcmByMaterial.value(DashboardAggregate::Agg::kRolloverGain), 100);
    EXPECT_EQ(a->bcmByMachineMaterial.value("DZ01").value(DashboardAggregate::Agg::kRolloverGain), 100);
    EXPECT_DOUBLE_EQ(host.aggregate.wasteBcm(), 100);
    EXPECT_EQ(host.aggregate.rolloverGain(), 100);
}

// Topsoil brings 3 x 10.02 = 30.06 and coal 20, so the hour and the shift hold 50.06. The maps
// keep the exact sums; the getters round to one decimal, which gives 30.1 and 50.1. totalBcm()
// takes the mapped kinds only and stays at 20.
TEST_F(DashboardProductionTest, AnUnmappedMaterialCountsInTheTotalsButInNoKind) {
    auto in = scope();
    in.tx = {load("s1", "l1", L(2, 9), "EX01", "AD01", "topsoil", 3, 10.02),
             load("s1", "l1", L(2, 9), "EX01", "AD01", "coal", 1, 20)};
    FakeAggregateHost host(in);
    const auto a = host.aggregate.agg();
    EXPECT_DOUBLE_EQ(a->unmappedBcm, 30.06);
    EXPECT_DOUBLE_EQ(a->bcmByHour.value(slot(L(2, 9))), 50.06);
    EXPECT_DOUBLE_EQ(a->bcmByShift.value("s1"), 50.06);
    EXPECT_EQ(a->bcmByKind.keys(), QList<MaterialKind>{MaterialKind::coal});
    EXPECT_DOUBLE_EQ(host.aggregate.unknownMaterialBcm(), 30.1);
    EXPECT_DOUBLE_EQ(host.aggregate.actualBcm(), 50.1);
    EXPECT_DOUBLE_EQ(host.aggregate.totalBcm(), 20);
}

TEST_F(DashboardProductionTest, OpenAgainstClosedPushes) {
    struct Case {
        const char* name;
        QList<Rollover> pushes;
        // Empty when the window has no closed push, which is different from a gain of 0. The waste
        // figure still reads 0 in that case.
        std::optional<double> gain;
        int open;
        double waste;
    };
    // An open push has no end reading and so no gain; it is only counted as open. The closed one
    // of DZ02 gives (11.25 - 10) x 40 = 50. The push of s0 would give 400, but its shift is not in
    // the window.
    const QList<Case> cases{
        {"open only", {push("s1", "DZ01", 100, std::nullopt, 40)}, std::nullopt, 1, 0},
        {"open and closed",
         {push("s1", "DZ01", 100, std::nullopt, 40), push("s1", "DZ02", 10, 11.25, 40)},
         50,
         1,
         50},
        {"another shift's", {push("s0", "DZ01", 100, 110, 40)}, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        in.rollovers = c.pushes;
        FakeAggregateHost host(in);
        const auto a = host.aggregate.agg();
        EXPECT_EQ(host.aggregate.rolloverGain(), c.gain);
        EXPECT_EQ(a->openPushCount, c.open);
        EXPECT_EQ(a->openPushMachineIds.contains("DZ01"), c.open > 0);
        EXPECT_EQ(a->openPushesByMachine.value("DZ01"), c.open);
        EXPECT_DOUBLE_EQ(host.aggregate.wasteBcm(), c.waste);
        // DZ01 has no push but the open one in the first two cases and none in the window in the
        // third, so its push count equals the open count.
        EXPECT_EQ(a->rolloversByMachine.value("DZ01"), c.open);
    }
}

// Reasons are trimmed, and a later one replaces an earlier one only if something is left after
// trimming. EX01 keeps "no operator" although a blank row follows, and EX02 ends with "face
// cleaning" instead of "blasting".
TEST_F(DashboardProductionTest, StoodHoursKeepTheLastReasonGiven) {
    auto in = scope();
    in.tx = {stood("s1", "l1", L(2, 9), "EX01", "AD01", std::nullopt),
             stood("s1", "l1", L(2, 9), "EX01", "AD01", " no operator "),
             stood("s1", "l1", L(2, 9), "EX01", "AD01", "  "),
             stood("s1", "l2", L(2, 9), "EX02", "AD02", "blasting"),
             stood("s1", "l2", L(2, 9), "EX02", "AD02", "face cleaning"),
             stood("s1", "l1", L(2, 10), "EX01", "AD01", std::nullopt)};
    FakeAggregateHost host(in);
    const auto a = host.aggregate.agg();
    EXPECT_EQ(a->stoodReasonsByHour.value(slot(L(2, 9))),
              (QHash<QString, QString>{{"EX01", "no operator"}, {"EX02", "face cleaning"}}));
    // With no reason at all the excavator still gets an entry, with an empty text, so the hour is
    // known to have been stood.
    EXPECT_EQ(a->stoodReasonsByHour.value(slot(L(2, 10))), (QHash<QString, QString>{{"EX01", ""}}));
    EXPECT_EQ(a->stoodExcavatorsByHour.value(slot(L(2, 9))), (QSet<QString>{"EX01", "EX02"}));
    EXPECT_EQ(a->stoodTrucksByHour.value(slot(L(2, 9))), (QSet<QString>{"AD01", "AD02"}));
    EXPECT_EQ(a->totalLoads, 0);
    EXPECT_TRUE(a->loadedHours.isEmpty());
    EXPECT_TRUE(a->loadingExcavatorsByHour.isEmpty());
    const QList<HourSummary> hours = host.aggregate.hourSummaries();
    // The day shift starts at 6, so index 3 is the hour from 9. Stood rows mark it as stood but do
    // not make it captured.
    EXPECT_TRUE(hours[3].stood);
    EXPECT_FALSE(hours[3].captured);
    EXPECT_EQ(hours[3].loads, 0);
    EXPECT_EQ(hours[3].bcm, 0);
}

TEST_F(DashboardProductionTest, ASectionCountsOnlyItsOwnLines) {
    auto in = scope();
    // Written in lower case to match both " North " on the line and "North" on the push.
    in.section = "north";
    // A load gets its section through its line. With a section set, a load whose line is missing
    // belongs nowhere and is dropped, so only the 2 loads of l1 remain out of 10.
    in.tx = {load("s1", "l1", L(2, 9), "EX01", "AD01", "coal", 2, 20),
             load("s1", "l2", L(2, 9), "EX02", "AD02", "coal", 3, 20),
             load("s1", "gone", L(2, 9), "EX03", "AD03", "coal", 5, 20)};  // its line is not held
    in.rollovers = {push("s1", "DZ01", 0, 1, 40, "North"), push("s1", "DZ02", 0, 1, 40, "South")};
    FakeAggregateHost host(in);
    const auto a = host.aggregate.agg();
    EXPECT_EQ(a->totalLoads, 2);
    EXPECT_EQ(a->bcmByExcavator.keys(), QList<QString>{"EX01"});
    EXPECT_EQ(a->anyLoadsByHourExcavator.value(slot(L(2, 9))), (QHash<QString, qint64>{{"EX01", 2}}));
    EXPECT_EQ(a->sheetExcavators, QSet<QString>{"EX01"});
    // The hour is the line's own, 7, although its loads were made at 9.
    EXPECT_EQ(a->lineTrucksByHour.value(slot(L(2, 7))), QSet<QString>{"AD01"});
    EXPECT_EQ(a->rolloverGainSum, 40);
    // Whatever the section: who loaded and who wrote lines.
    EXPECT_EQ(a->loadingExcavatorsByHour.value(slot(L(2, 9))), (QSet<QString>{"EX01", "EX02", "EX03"}));
    EXPECT_EQ(a->excavatorsByAuthor.value("clerk"), (QSet<QString>{"EX01", "EX02"}));
    // 2 x 20 from the loads and (1 - 0) x 40 from the North push.
    EXPECT_DOUBLE_EQ(host.aggregate.actualBcm(), 80);
}

// bcmBeforeNight is filled only when the window is a night shift, while previousShiftBcm is 140 in
// both cases: 4 x 25 of coal plus the closed push's 40. The dozer row, the stood row and the open
// push add nothing.
TEST_F(DashboardProductionTest, WhatTheHoursBeforeANightDelivered) {
    struct Case {
        const char* name;
        ShiftWindow window;
        double before;
    };
    const QList<Case> cases{
        // The day shift's loads (not its stood rows, not the dozer's gain)
        // and the previous shift's closed push; the hour before the day
        // shift is outside the shift length.
        {"a night shift", nightShift(2), 100 + 40},
        {"a day shift", dayShift(3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = scope();
        in.window = c.window;
        in.shifts = {shiftOf("s2", c.window)};
        // The previous shift is known by this id alone; it is not in the list of shifts, which
        // holds just s2.
        in.previousShiftId = "s1";
        in.tx = {load("s1", "l1", L(2, 7), "EX01", "AD01", "coal", 4, 25),
                 load("s1", "l1", L(2, 8), "EX01", "AD01", "dozer", 4, 25),
                 stood("s1", "l1", L(2, 9), "EX01", "AD01", "rain"),
                 load("s0", "x", L(2, 5), "EX01", "AD01", "coal", 4, 25),
                 load("s2", "l3", *Instant::fromQDateTime(c.window.start), "EX01", "AD01", "coal", 1, 25)};
        in.rollovers = {push("s1", "DZ01", 0, 1, 40), push("s1", "DZ02", 0, std::nullopt, 40)};
        FakeAggregateHost host(in);
        const auto a = host.aggregate.agg();
        EXPECT_DOUBLE_EQ(a->bcmBeforeNight, c.before);
        EXPECT_DOUBLE_EQ(a->previousShiftBcm, 140);
        // EX02 has no load here, so it can only come from its line in s1.
        EXPECT_EQ(a->previousShiftExcavators, (QSet<QString>{"EX01", "EX02"}));
    }
}

// The order of rounding matters. actualBcm() adds first and rounds last: 360.09 becomes 360.1.
// totalBcm() and tcm() add figures that are already rounded, 100 + 200 and 200 + 50; adding the
// raw 100.04 and 200.03 first would give 300.1.
TEST_F(DashboardProductionTest, ActualAgainstTotalAndTcm) {
    auto in = scope();
    in.tx = {load("s1", "l1", L(2, 9), "EX01", "AD01", "coal", 1, 100.04),
             load("s1", "l1", L(2, 9), "EX01", "AD01", "waste", 1, 200.03),
             load("s1", "l1", L(2, 9), "EX01", "AD01", "rehandle", 1, 50.02),
             load("s1", "l1", L(2, 9), "EX01", "AD01", "topsoil", 1, 10)};
    FakeAggregateHost host(in);
    const DashboardAggregate& g = host.aggregate;
    EXPECT_DOUBLE_EQ(g.coalBcm(), 100);
    EXPECT_DOUBLE_EQ(g.wasteBcm(), 200);
    EXPECT_DOUBLE_EQ(g.rehandleBcm(), 50);
    EXPECT_DOUBLE_EQ(g.actualBcm(), 360.1);  // every kind and the unmapped material
    EXPECT_DOUBLE_EQ(g.totalBcm(), 300);     // coal and waste
    EXPECT_DOUBLE_EQ(g.tcm(), 250);          // waste and rehandle
}

}  // namespace
}  // namespace qrd
