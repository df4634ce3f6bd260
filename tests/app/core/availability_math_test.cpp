/*
 * Checks the whole-number arithmetic behind machine availability, where 833 stands for 83.3%. The
 * first tests cover rounding and refused input. The rest build MachineTime values, turn them into
 * TimeRollUp rows and check that adding rows gives the same result as TimeRollUp::of. Minutes and
 * meter tenths are summed first and divided once, so a group percentage is not an average of
 * rounded ones.
 */
#include "app/core/availability_math.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/core/state_error.h"

namespace qrd {
namespace {

// Halves go towards positive infinity, not away from zero: -3/2 gives -1 and -1/2 gives 0. A
// negative denominator follows the same rule, so 1/-2 is also 0.
TEST(AvailabilityMath, RoundedRatioRoundsHalvesUp) {
    struct Case {
        qint64 n, d, s, expected;
    };
    const Case cases[] = {
        {1, 2, 1, 1},   {-1, 2, 1, 0},  {-3, 2, 1, -1}, {3, 2, 1, 2},   {2, 3, 1000, 667},
        {1, 3, 1000, 333}, {-2, 3, 1000, -667}, {1, -2, 1, 0}, {-1, -2, 1, 1}, {5, 10, 1, 1},
        {0, 7, 1000, 0}, {7, 7, 1000, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundedRatio(c.n, c.d, c.s), c.expected) << c.n << "*" << c.s << "/" << c.d;
    }
    EXPECT_EQ(percentTenths(2, 3), 667);
    EXPECT_EQ(percentTenths(1, 3), 333);
    EXPECT_EQ(hoursHundredths(90), 150);
    EXPECT_EQ(hoursHundredths(1), 2);
    EXPECT_EQ(daysHundredths(720), 50);
}

TEST(AvailabilityMath, AZeroDenominatorOrOverflowIsRefused) {
    EXPECT_THROW(roundedRatio(1, 0, 1000), StateError);
    EXPECT_THROW(percentTenths(5, 0), StateError);
    // Scaling by 1000 takes this numerator past the qint64 range, so the call must throw rather
    // than wrap.
    EXPECT_THROW(roundedRatio(std::numeric_limits<qint64>::max() / 100, 3, 1000), StateError);
}

TEST(AvailabilityMath, OneMachine) {
    // The meter counts tenths of an hour, so 50 is 300 minutes. Available time is 720 - 60 - 60 =
    // 600, which makes utilisation 50.0%. Engineering availability takes off only the first 60:
    // 660/720 = 91.7%.
    const MachineTime t{720, 60, 60, 50};
    EXPECT_EQ(t.utilisation(), (Utilisation{std::nullopt, 500}));
    EXPECT_EQ(t.productionAvailability(), 833);
    EXPECT_EQ(t.engineeringAvailability(), 917);
    EXPECT_EQ(t.hoursCheck(), HoursCheck::ok);
    const auto row = TimeRollUp::row(t);
    EXPECT_EQ(row.idleMinutes, 300);
    EXPECT_EQ(row.runMinutes, 300);
    EXPECT_EQ(row.exceeding, 0);
    EXPECT_EQ(row.meteredAvailableMinutes, 600);

    // 130 tenths are 780 minutes in a 720-minute window. Run time is capped at 720 and the other
    // 60 go to overMinutes, which keeps idle time at 0.
    const MachineTime over{720, 0, 0, 130};
    const auto o = TimeRollUp::row(over);
    EXPECT_EQ(o.exceeding, 1);
    EXPECT_EQ(o.runMinutes, 720);
    EXPECT_EQ(o.overMinutes, 60);
    EXPECT_EQ(o.overMachines, 1);
    EXPECT_EQ(o.idleMinutes, 0);
    EXPECT_EQ(over.hoursCheck(), HoursCheck::exceeds);
}

TEST(AvailabilityMath, EdgesOfOneMachine) {
    const MachineTime unmetered{720, 60, 0, std::nullopt};
    const auto u = TimeRollUp::row(unmetered);
    EXPECT_EQ(u.unmeteredAvailableMinutes, 660);
    EXPECT_EQ(u.idleMinutes, 0);
    EXPECT_EQ(u.runMinutes, 0);
    EXPECT_EQ(u.metered, 0);
    EXPECT_EQ(unmetered.utilisation().reason, NoUtilisation::noMeterReading);

    // 400 + 320 uses up the whole window, so there is nothing to divide by even though the meter
    // ran.
    const MachineTime stopped{720, 400, 320, 10};
    EXPECT_EQ(stopped.utilisation().reason, NoUtilisation::noTimeAvailable);
    EXPECT_EQ(stopped.productionAvailability(), 0);

    const MachineTime empty{0, 0, 0, 0};
    EXPECT_EQ(empty.productionAvailability(), std::nullopt);
    EXPECT_EQ(empty.engineeringAvailability(), std::nullopt);
}

TEST(AvailabilityMath, RollUpSumsFirstAndDividesOnce) {
    const auto zero = TimeRollUp::of({});
    EXPECT_EQ(zero, TimeRollUp{});
    EXPECT_EQ(zero.utilisation().reason, NoUtilisation::noMeterReading);
    EXPECT_EQ(zero.productionAvailability(), std::nullopt);

    const QList<MachineTime> rows{{720, 60, 60, 50}, {720, 0, 0, 130}, {720, 120, 0, std::nullopt}};
    const auto r = TimeRollUp::of(rows);
    EXPECT_EQ(r, TimeRollUp::row(rows[0]) + TimeRollUp::row(rows[1]) + TimeRollUp::row(rows[2]));
    EXPECT_EQ(r.machineCount, 3);
    EXPECT_EQ(r.metered, 2);
    EXPECT_EQ(r.exceeding, 1);
    EXPECT_EQ(r.overMachines, 1);
    EXPECT_EQ(r.windowMinutes, 2160);
    // The meter total stays uncapped: 50 + 130 = 180 tenths, or 1080 minutes. Capped run minutes
    // would give only 300 + 720 = 1020 and a lower utilisation.
    EXPECT_EQ(r.meterTenths, 180);
    EXPECT_EQ(r.meteredAvailableMinutes, 1320);
    EXPECT_EQ(r.unmeteredAvailableMinutes, 600);
    // Only metered machines enter the denominator: 1080 / 1320.
    EXPECT_EQ(r.utilisation().percentTenths, 818);
    EXPECT_EQ(r.productionAvailability(), percentTenths(2160 - 180 - 60, 2160));
    EXPECT_EQ(r.engineeringAvailability(), percentTenths(2160 - 180, 2160));
    EXPECT_EQ(enumText(NoUtilisation::noTimeAvailable), "NoUtilisation.noTimeAvailable");
}

}  // namespace
}  // namespace qrd
