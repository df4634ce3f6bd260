// Diesel figures of the boards: the least hours a burn needs, litres per
// BCM, the window's edges, and burns against doubtful machine hours.
#include <gtest/gtest.h>

#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {
namespace {

using fakes::FakeAggregateHost;
using namespace test;
using namespace dash_test;

// These tests feed fuel movements, machine hours and loads to the aggregate and check the litres
// and rates it derives. The inputs are complete before the host is built, so no revision has to be
// raised. A rate that lacks one of its parts is expected to be absent and not zero.
class DashboardDieselTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

// Times are stored in UTC while the windows are in local time, so the window checks must compare
// instants and not clock readings. A movement without a machine passes an empty machineId.
DieselMovement issue(const QString& id, std::optional<QString> machineId, double litres, const Instant& at,
                     DieselMoveKind kind = DieselMoveKind::issue) {
    return {.id = id,
            .siteId = kSite,
            .shiftId = "s1",
            .sheetId = "sheet1",
            .kind = kind,
            .toMachineId = std::move(machineId),
            .litres = litres,
            .issuedAt = at.toUtc(),
            .capturedBy = "u1",
            .capturedAt = at.toUtc()};
}

FakeAggregateHost::Inputs dieselScope() {
    auto in = dayShiftScope();
    // 08:00 on 3 June lies after the day shift of 2 June has ended, so its figures cover the full
    // window. Both clock fields are set, as one does not follow from the other here.
    in.now = in.hourNow = L(3, 8);
    // The bowser receives no fuel in these tests; it is there because it holds fuel, as the tank
    // does, and so must appear among the holders.
    in.machineById = FakeAggregateHost::byId(QList<Machine>{machine("EX01", MachineClass::excavator),
                                                            machine("EX02", MachineClass::excavator),
                                                            machine("BW01", MachineClass::diesel_bowser)});
    in.dieselTanks = {DieselTank{.id = "t1", .siteId = kSite, .code = "T1", .name = "Main", .capacityL = 50000}};
    return in;
}

TEST_F(DashboardDieselTest, TheLeastHoursOfABurnAreSixTenthsOfTheWindowAtMostTwenty) {
    struct Case {
        const char* name;
        ShiftWindow window;
        double minHours;
    };
    // The least hours are 0.6 of the window's length, capped at 20: 8 hours give 4.8 and 24 give
    // 14.4, while 40 would give 24 and are cut to 20. An empty window gives the cap and not 0, so
    // a window without length does not let the smallest burn through.
    const QList<Case> cases{
        {"an 8-hour window", window(at(2, 6), at(2, 14)), 4.8},
        {"a 12-hour shift", dayShift(2), 7.2},
        {"a production day", productionDay(2), 14.4},
        {"a 40-hour window", window(at(2, 6), at(3, 22)), 20},
        {"an empty window", window(at(2, 6), at(2, 6)), 20},
        {"a window of 59 minutes counts its whole minutes", window(at(2, 6), at(2, 6, 59)), 0.6 * 59 / 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dieselScope();
        in.window = c.window;
        FakeAggregateHost host(in);
        // A small tolerance is needed because products such as 0.6 * 59 / 60 have no exact binary
        // form.
        EXPECT_NEAR(host.aggregate.dieselBurnMinHours(), c.minHours, 1e-9);
    }
}

TEST_F(DashboardDieselTest, LitresPerBcmNeedBothAndNoSection) {
    struct Case {
        const char* name;
        std::optional<QString> section;
        double litres;
        double bcm;
        std::optional<double> perBcm;
    };
    const QList<Case> cases{
        {"litres over BCM, not rounded", std::nullopt, 1000, 300, 1000.0 / 300},
        {"a section chosen", "pit 1", 1000, 300, std::nullopt},
        {"no BCM", std::nullopt, 1000, 0, std::nullopt},
        {"no litres issued", std::nullopt, 0, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dieselScope();
        // The movements built here carry no section, so their litres cannot be matched to the BCM
        // of one section and the rate is withheld.
        in.section = c.section;
        in.lines = {line("l1", "s1", L(2, 7), "EX01", "DT01", "Pit 1")};
        // A zero leaves the row out altogether, so those cases test missing loads or movements and
        // not rows holding 0.
        if (c.bcm > 0) in.tx = {load("s1", "l1", L(2, 7), "EX01", "DT01", "waste", 10, 0, c.bcm)};
        if (c.litres > 0) in.dieselMoves = {issue("m1", "EX01", c.litres, L(2, 8))};
        FakeAggregateHost host(in);
        const auto perBcm = host.aggregate.dieselPerBcm();
        // Stops the test on a mismatch, since the next step reads both optionals once the first is
        // known to hold a value.
        ASSERT_EQ(perBcm.has_value(), c.perBcm.has_value());
        if (perBcm) {
            EXPECT_DOUBLE_EQ(*perBcm, *c.perBcm);
        }
    }
}

TEST_F(DashboardDieselTest, AMovementAtTheWindowsStartIsInsideAndOneAtItsEndOutside) {
    auto in = dieselScope();
    // The window runs from 06:00 up to but not including 18:00: 100 + 70 = 170 litres count, while
    // the 50 at 05:59 and the 400 at 18:00 do not.
    in.dieselMoves = {issue("start", "EX01", 100, L(2, 6)), issue("end", "EX01", 400, L(2, 18)),
                      issue("before", "EX02", 50, L(2, 5, 59)), issue("in", "EX02", 70, L(2, 12)),
                      issue("delivery", std::nullopt, 900, L(2, 9), DieselMoveKind::delivery)};
    in.dieselMoves[4].toMachineId.reset();
    in.dieselMoves[4].toTankId = "t1";
    FakeAggregateHost host(in);
    const DieselTotals totals = host.aggregate.dieselTotals();
    EXPECT_DOUBLE_EQ(totals.issuedL, 170);
    EXPECT_DOUBLE_EQ(totals.deliveredL, 900);
    // The delivery is inside the window too, but it adds only to the delivered litres, not to the
    // issues or the machines.
    EXPECT_EQ(totals.issues, 2);
    EXPECT_EQ(totals.machines, 2);
    double burnt = 0;
    for (const MachineBurn& b : host.aggregate.dieselBurn()) burnt += b.litres;
    // The burn by machine must use the same window edges as the totals, or the two figures on a
    // board would disagree.
    EXPECT_DOUBLE_EQ(burnt, 170);
    QStringList holders;
    for (const DieselHolder& h : host.aggregate.dieselHolders()) holders.append(h.key());
    EXPECT_EQ(holders, (QStringList{"tank:t1", "machine:BW01"})) << "the tank, then the bowser";
    EXPECT_EQ(host.aggregate.dieselHolderLines().size(), 2);
}

TEST_F(DashboardDieselTest, ADoubtfulMachinesBurnIsPartAndLeftOutOfTheSitesLitresAnHour) {
    auto in = dieselScope();
    // EX02 has two rows for the same shift and instant that disagree, 10.0 against 14.0, and this
    // makes its hours doubtful. EX01 has a single row and stays sound.
    in.hours = {hoursRow("h1", "s1", "EX01", L(2, 6), 10.0), hoursRow("h2", "s1", "EX02", L(2, 6), 10.0),
                hoursRow("h3", "s1", "EX02", L(2, 6), 14.0)};
    in.dieselMoves = {issue("a", "EX01", 300, L(2, 8)), issue("b", "EX02", 900, L(2, 9))};
    FakeAggregateHost host(in);
    const QList<MachineBurn> burns = host.aggregate.dieselBurn();
    ASSERT_EQ(burns.size(), 2);
    for (const MachineBurn& b : burns) {
        EXPECT_EQ(b.partHours, b.machineId == "EX02") << b.machineId.toStdString();
        // The doubtful machine still shows hours, 10.0 and not 14.0 or the sum of 24.0; partHours
        // is what marks them.
        EXPECT_EQ(b.hours, 10.0);
    }
    // 300 / 10 = 30. With EX02's 900 litres and 10 hours counted in, the rate would be 1200 / 20 =
    // 60.
    EXPECT_EQ(host.aggregate.dieselLph(), 30.0) << "EX01's 300 litres over its 10 hours alone";
    EXPECT_TRUE(host.aggregate.dieselMedians().isEmpty()) << "a class needs three machines";
    EXPECT_EQ(host.aggregate.dieselInsightsNow(), host.aggregate.dieselInsightsNow());
}

TEST_F(DashboardDieselTest, NoMovementsGiveZeroTotalsAndNoRates) {
    FakeAggregateHost host(dieselScope());
    // Totals fall back to zeros because nothing issued is a real amount, whereas the rates below
    // have nothing to divide and stay empty.
    EXPECT_EQ(host.aggregate.dieselTotals(), DieselTotals{});
    EXPECT_TRUE(host.aggregate.dieselBurn().isEmpty());
    EXPECT_EQ(host.aggregate.dieselLph(), std::nullopt);
    EXPECT_EQ(host.aggregate.dieselPerBcm(), std::nullopt);
    EXPECT_TRUE(host.aggregate.dieselMedians().isEmpty());
}

}  // namespace
}  // namespace qrd
