/*
 * Checks machineHoursFigures, which turns a counted window, logsheet lines, machines, meter
 * readings, shifts and stops into one row per machine plus group totals. Most tests start from a
 * Fixture that describes a quiet twelve-hour day on site s1, change the few fields the case is
 * about, call run() and read the returned figures. Expected values are worked out by hand from
 * local times in March 2026, so the time zone has to be pinned before any of those times is made.
 * The last two tests need no clock: one feeds generated rows straight to the group sums, the other
 * checks the enum texts and group membership.
 */
#include "app/modules/machine_hours/machine_hours_figures.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/machine_hours/machine_hours_fixtures.h"

namespace qrd {
namespace {

using namespace mh_test;

// The defaults are one available excavator, a counted window of 06:00 to 18:00 (720 minutes) that
// matches the day shift, and a clock two hours past its end. Many expected numbers below rest on
// these values without naming them, so a changed default shifts results across the tests.
struct Fixture {
    bool chargeWholeSite = true;
    CountedWindow window = windowOf(L(2, 6), L(2, 18));
    QList<LogsheetLine> lines;
    QList<Machine> machines{machine("m1", "EX1")};
    Instant now = L(2, 20);
    QList<MachineMeterReading> readings;
    QList<Shift> shifts{dayShift()};
    QList<Downtime> stops;

    // Passes the fields as they stand at the moment of the call, so a test can change one field
    // and run again to compare. The site is fixed to s1, which is what makes a record with siteId
    // s2 foreign.
    MachineHoursFigures run() const {
        return machineHoursFigures(chargeWholeSite, window, lines, machines, now, readings, shifts,
                                   QStringLiteral("s1"), stops);
    }
};

class MachineHoursFiguresTest : public ::testing::Test {
protected:
    // Constructed with the test object, before the test body runs, so each L(...) and shift made
    // in a body is read as Johannesburg time. A Fixture built earlier, for instance as a static,
    // would take its times from the host's zone.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Keeps the order of the rows, so comparing against a list checks the sorting as well as which
// machines are present.
QStringList idsOf(const MachineHoursFigures& f) {
    QStringList out;
    for (const auto& r : f.machines()) out.append(r.machine.id);
    return out;
}

TEST_F(MachineHoursFiguresTest, AnEmptyWindowReportsTheFleetWithNothingCounted) {
    Fixture fx;
    // Start equals end, so the window has no length. The day shift still ends at 18:00 and the
    // clock is one hour past it, which leaves the empty window as the reason that closingsIn() has
    // no value below.
    fx.window = windowOf(L(2, 18), L(2, 18));
    Machine retired = machine("m2", "EX2");
    retired.status = MachineStatus::retired;
    fx.machines.append(retired);
    // In a window with time in it these readings would earn the retired machine a row, as the next
    // test shows; here they must not.
    fx.readings = ran("m2", dayShift(), 100, 105);
    fx.stops = {stop("d1", "m1", DowntimeCategory::weather, L(2, 8), L(2, 9))};
    fx.now = L(2, 19);

    const auto f = fx.run();
    EXPECT_EQ(idsOf(f), QStringList({"m1"}));
    const auto& row = f.machines().first();
    EXPECT_EQ(row.time, (MachineTime{0, 0, 0, std::nullopt}));
    EXPECT_TRUE(row.stops.isEmpty());
    EXPECT_TRUE(row.segments.isEmpty());
    EXPECT_EQ(row.availabilityBlank(), BlankReason::nothingCounted);
    EXPECT_FALSE(f.closingsIn().has_value());
    EXPECT_EQ(f.totalMinutes(), 0);
    // The group does hold m1, so the reason is that nothing was counted and not noMachines, which
    // is kept for a group without machines.
    EXPECT_EQ(f.group(FleetGroup::loaders).availabilityBlank(), BlankReason::nothingCounted);
}

TEST_F(MachineHoursFiguresTest, MachinesOutsideTheFleetGetARowButUnknownIdsDoNot) {
    Fixture fx;
    Machine retired = machine("m2", "EX2");
    retired.status = MachineStatus::retired;
    Machine inactive = machine("m3", "EX3");
    inactive.active = false;
    Machine otherSite = machine("m4", "EX4");
    otherSite.siteId = QStringLiteral("s2");
    Machine truck = machine("m5", "ADT5", MachineClass::adt);
    truck.active = false;
    Machine gone = machine("m6", "EX6");
    gone.active = false;
    fx.machines += {retired, inactive, otherSite, truck, gone};
    // m2 earns its row through readings, m3 through a stop, m4 and m5 through a logsheet line. The
    // ghost readings name an id that is not in the machine list, so there is nothing to build a
    // row from.
    fx.readings = ran("m2", dayShift(), 100, 105) + ran("ghost", dayShift(), 1, 2);
    fx.stops = {stop("d1", "m3", DowntimeCategory::weather, L(2, 8), L(2, 9))};
    LogsheetLine line;
    line.siteId = QStringLiteral("s1");
    line.shiftId = dayShift().id;
    line.excavatorId = QStringLiteral("m4");
    line.truckId = QStringLiteral("m5");
    // Copied before the excavator changes, so it still names truck m5. Machine m6 appears on this
    // ended line and nowhere else, and therefore gets no row.
    LogsheetLine ended = line;
    ended.excavatorId = QStringLiteral("m6");
    ended.endDate = L(2, 10);
    fx.lines = {line, ended};

    const auto f = fx.run();
    EXPECT_EQ(idsOf(f), QStringList({"m1", "m2", "m3", "m4", "m5"}));
    EXPECT_TRUE(f.byId().value("m1").inFleet);
    for (const char* id : {"m2", "m3", "m4", "m5"}) EXPECT_FALSE(f.byId().value(id).inFleet) << id;
    EXPECT_FALSE(f.byId().contains("ghost"));
    EXPECT_TRUE(f.byId().value("m2").smrKnown());
    // Counts m2 alone: it has an opening and a closing, while the ghost's pair must not raise the
    // number.
    EXPECT_EQ(f.meterRead(), 1);
}

TEST_F(MachineHoursFiguresTest, StopsAreClippedVoidedAndChargedByTheSiteRule) {
    struct Case {
        const char* name;
        bool chargeWholeSite;
        Downtime stop;
        Instant now;
        // Minutes expected on the row after clipping to the window and to now. For example, a stop
        // open since 04:00 with the clock at 12:00 is charged from 06:00, giving 360.
        qint64 engineering;
        qint64 operational;
        // Number of stops listed on the row. A voided stop is not listed; it is counted in the
        // next field instead.
        qint64 lines;
        qint64 voided;
        // Minutes of the first listed stop, compared only when the row lists one, so the value has
        // no effect in cases that expect zero lines.
        qint64 lineMinutes;
    };
    // An end date on the record marks the stop as voided; resumedAt, by contrast, is the time the
    // machine went back to work.
    Downtime voided = stop("d", "m1", DowntimeCategory::weather, L(2, 8), L(2, 9));
    voided.endDate = L(2, 10);
    Downtime voidedSite = stop("d", std::nullopt, DowntimeCategory::weather, L(2, 8), L(2, 9));
    voidedSite.endDate = L(2, 10);
    Downtime otherSite = stop("d", "m1", DowntimeCategory::weather, L(2, 8), L(2, 9));
    otherSite.siteId = QStringLiteral("s2");
    // The case from 18:00 to 19:00 touches the window's end without entering it and leaves no
    // line. The two voided site-wide cases differ only in chargeWholeSite: without the charge, the
    // stop is not even counted as voided.
    const Case cases[] = {
        {"open since before the window, charged to now", true,
         stop("d", "m1", DowntimeCategory::production, L(2, 4), std::nullopt), L(2, 12), 0, 360, 1, 0, 360},
        {"open, charged to the counted end when now is later", true,
         stop("d", "m1", DowntimeCategory::engineering, L(2, 4), std::nullopt), L(2, 23), 720, 0, 1, 0, 720},
        {"voided: counted, charged to no one", true, voided, L(2, 20), 0, 0, 0, 1, 0},
        {"voided site-wide: counted for every machine", true, voidedSite, L(2, 20), 0, 0, 0, 1, 0},
        {"voided site-wide, site not charged", false, voidedSite, L(2, 20), 0, 0, 0, 0, 0},
        {"site-wide, site charged", true, stop("d", std::nullopt, DowntimeCategory::weather, L(2, 8), L(2, 9)),
         L(2, 20), 0, 60, 1, 0, 60},
        {"site-wide, site not charged", false,
         stop("d", std::nullopt, DowntimeCategory::weather, L(2, 8), L(2, 9)), L(2, 20), 0, 0, 0, 0, 0},
        {"site-wide engineering is never charged", true,
         stop("d", std::nullopt, DowntimeCategory::engineering, L(2, 8), L(2, 9)), L(2, 20), 0, 0, 0, 0, 0},
        {"outside the window", true, stop("d", "m1", DowntimeCategory::weather, L(2, 18), L(2, 19)), L(2, 20), 0,
         0, 0, 0, 0},
        {"another site's stop", true, otherSite, L(2, 20), 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Fixture fx;
        fx.chargeWholeSite = c.chargeWholeSite;
        fx.stops = {c.stop};
        fx.now = c.now;
        const auto f = fx.run();
        // Stops the test before first() is called on an empty list.
        ASSERT_EQ(f.machines().size(), 1) << c.name;
        const auto& row = f.machines().first();
        EXPECT_EQ(row.time.engineeringMinutes, c.engineering) << c.name;
        EXPECT_EQ(row.time.otherMinutes, c.operational) << c.name;
        EXPECT_EQ(row.stops.size(), c.lines) << c.name;
        EXPECT_EQ(row.voidedStops, c.voided) << c.name;
        if (!row.stops.isEmpty()) {
            EXPECT_EQ(row.stops.first().minutes, c.lineMinutes) << c.name;
        }
    }
}

TEST_F(MachineHoursFiguresTest, AnOpenStopCarriesItsAgeAndOwnCounts) {
    Fixture fx;
    fx.now = L(2, 12);
    fx.stops = {stop("d1", "m1", DowntimeCategory::production, L(2, 4), std::nullopt),
                stop("d2", "m1", DowntimeCategory::weather, L(2, 7), L(2, 8)),
                stop("d3", std::nullopt, DowntimeCategory::weather, L(2, 9), L(2, 10))};
    // The row is copied by value because the figures are a temporary that ends with this
    // statement.
    const auto row = fx.run().machines().first();
    ASSERT_EQ(row.stops.size(), 3);
    // The age runs from the real start at 04:00 to now at 12:00, so it is not clipped to the
    // window, although the charged minutes are.
    EXPECT_EQ(row.stops[0].openFor, std::chrono::hours(8));
    EXPECT_FALSE(row.stops[0].fullMinutes().has_value());
    EXPECT_FALSE(row.stops[1].openFor.has_value());
    EXPECT_EQ(row.stops[1].fullMinutes(), 60);
    // Two, not three: d3 is site-wide and stands on the row without being one of the machine's own
    // stops.
    EXPECT_EQ(row.ownStops, 2);
    EXPECT_EQ(row.ownOpenStops, 1);
    EXPECT_EQ(row.forgottenStops, 0);
}

TEST_F(MachineHoursFiguresTest, OverlappingStopsCountTheirSharedTimeOnceEngineeringFirst) {
    Fixture fx;
    // Given out of order on purpose, to show that the rows sort by start. "early" and "late" share
    // 09:00 to 10:00; that hour goes to engineering, and each of the two lists the other as its
    // overlap.
    fx.stops = {stop("late", "m1", DowntimeCategory::production, L(2, 9), L(2, 11)),
                stop("early", "m1", DowntimeCategory::engineering, L(2, 8), L(2, 10)),
                stop("apart", "m1", DowntimeCategory::weather, L(2, 12), L(2, 13))};
    const auto row = fx.run().machines().first();
    EXPECT_EQ(row.time.engineeringMinutes, 120);
    EXPECT_EQ(row.time.otherMinutes, 120);  // 60 of "late" beyond engineering, 60 of "apart"
    ASSERT_EQ(row.stops.size(), 3);
    EXPECT_EQ(row.stops[0].downtime.id, QStringLiteral("early"));  // by start time
    ASSERT_EQ(row.stops[0].overlaps.size(), 1);
    EXPECT_EQ(row.stops[0].overlaps[0].other.id, QStringLiteral("late"));
    EXPECT_EQ(row.stops[0].overlaps[0].minutes, 60);
    EXPECT_TRUE(row.stops[0].overlaps[0].otherFamily);
    ASSERT_EQ(row.stops[1].overlaps.size(), 1);
    EXPECT_EQ(row.stops[1].overlaps[0].other.id, QStringLiteral("early"));
    EXPECT_EQ(row.stops[1].overlaps[0].minutes, 60);
    EXPECT_TRUE(row.stops[2].overlaps.isEmpty());
}

TEST_F(MachineHoursFiguresTest, MeterBlanksSayWhyThereIsNoMeterTime) {
    Fixture single;
    // An opening with no closing makes no segment, so there is no run time to check and check()
    // stays empty, while the machine still counts as idle.
    single.readings = {reading("r1", "m1", dayShift(), MeterKind::opening, 100)};
    const auto one = single.run().machines().first();
    EXPECT_TRUE(one.segments.isEmpty());
    EXPECT_FALSE(one.smrKnown());
    EXPECT_EQ(one.meterBlank(), BlankReason::noMeterReading);
    EXPECT_EQ(one.utilisationBlank(), BlankReason::noMeterReading);
    EXPECT_FALSE(one.check().has_value());
    EXPECT_TRUE(one.idle());

    Fixture swap;
    // The reading falls from 100 to 5, but the break marked on the closing decides the reason:
    // meterSwapped here, against stepsSetAside for the unmarked fall from 100 to 90 further down.
    swap.readings = ran("m1", dayShift(), 100, 5);
    swap.readings[1].meterBreak = true;  // replaced, without the old meter's final figure
    const auto swapped = swap.run().machines().first();
    ASSERT_EQ(swapped.segments.size(), 1);
    EXPECT_FALSE(swapped.smrKnown());
    EXPECT_EQ(swapped.meterBlank(), BlankReason::meterSwapped);
    EXPECT_TRUE(swapped.hasSetAside());
    EXPECT_TRUE(swapped.flagged());
    EXPECT_EQ(swapped.chips(), QList<CheckChip>{CheckChip::setAside});

    Fixture backwards;
    backwards.readings = ran("m1", dayShift(), 100, 90);
    EXPECT_EQ(backwards.run().machines().first().meterBlank(), BlankReason::stepsSetAside);

    // A closing to the next opening alone measures no shift.
    Fixture between;
    between.window = windowOf(L(2, 6), L(3, 6));
    between.shifts = {dayShift(), nightShift()};
    between.readings = {reading("c", "m1", dayShift(), MeterKind::closing, 100),
                        reading("o", "m1", nightShift(), MeterKind::opening, 100)};
    EXPECT_EQ(between.run().machines().first().meterBlank(), BlankReason::notClosed);
}

// The stops take 300 + 200 of 1440 minutes and leave 940. One meter tenth is 6 minutes, so 15.6 h
// is 936 and fits, while 15.7 h is 942 and exceeds by 2. No tenth lands on 940 itself, so these
// are the nearest values on either side.
TEST_F(MachineHoursFiguresTest, TheCheckAgainstTheWindowIsExact) {
    const Shift whole = shift("whole", L(2, 6), L(3, 6));
    struct Case {
        double closing;
        HoursCheck check;
        bool flagged;
    };
    for (const Case c : {Case{1015.6, HoursCheck::ok, false}, Case{1015.7, HoursCheck::exceeds, true}}) {
        Fixture fx;
        fx.window = windowOf(L(2, 6), L(3, 6));
        fx.shifts = {whole};
        fx.now = L(3, 8);
        fx.stops = {stop("eng", "m1", DowntimeCategory::engineering, L(2, 7), L(2, 12)),
                    stop("ops", "m1", DowntimeCategory::production, L(2, 13), L(2, 16, 20))};
        fx.readings = ran("m1", whole, 1000, c.closing);
        const auto row = fx.run().machines().first();
        EXPECT_EQ(row.time.windowMinutes, 1440);
        EXPECT_EQ(row.time.engineeringMinutes, 300);
        EXPECT_EQ(row.time.otherMinutes, 200);
        EXPECT_EQ(row.check(), c.check) << c.closing;
        EXPECT_EQ(row.flagged(), c.flagged) << c.closing;
        // The single shift spans the whole window, so the per-shift advisory sees the same 2
        // minutes of excess. It must stay silent, as it allows some slack that the window check
        // does not.
        EXPECT_EQ(row.overShifts, 0);
        EXPECT_EQ(row.chips().contains(CheckChip::exceeds), c.check == HoursCheck::exceeds);
        EXPECT_EQ(row.availableMinutes(), 940);
        EXPECT_EQ(row.availableWithMeterMinutes(), 940);
        // Readings are held as whole tenths of an hour: 1000.0 becomes 10000.
        EXPECT_EQ(row.firstReading->tenths, 10000);
    }
}

TEST_F(MachineHoursFiguresTest, OverShiftAdvisoryOnBothSidesOfItsLine) {
    // Engineering takes 500 of the shift's 720 minutes. With 5.0 h run the sum is 800, which is 80
    // over and raises the advisory; with 4.6 h it is 776, which is 56 over and does not.
    for (const auto& [closing, over] : {std::pair{105.0, 1}, std::pair{104.6, 0}}) {
        Fixture fx;
        fx.stops = {stop("eng", "m1", DowntimeCategory::engineering, L(2, 6), L(2, 14, 20))};
        fx.readings = ran("m1", dayShift(), 100, closing);
        const auto row = fx.run().machines().first();
        EXPECT_EQ(row.time.engineeringMinutes, 500);
        EXPECT_EQ(row.overShifts, over) << closing;
        EXPECT_TRUE(row.flagged());  // 720 < 500 + run either way
    }
    // The per-shift check charges a site-wide stop even when the site does not.
    Fixture fx;
    fx.chargeWholeSite = false;
    fx.stops = {stop("all", std::nullopt, DowntimeCategory::weather, L(2, 6), L(2, 14, 20))};
    fx.readings = ran("m1", dayShift(), 100, 105);
    const auto row = fx.run().machines().first();
    EXPECT_EQ(row.time.otherMinutes, 0);
    // The same 500 + 300 minutes as above, although the row itself was charged nothing for the
    // stop.
    EXPECT_EQ(row.overShifts, 1);
}

TEST_F(MachineHoursFiguresTest, ClosingsInFollowsTheShiftThatEndedAtTheCountedEnd) {
    Fixture fx;
    fx.machines.append(machine("m2", "EX2"));
    fx.readings = ran("m1", dayShift(), 100, 105);
    fx.readings.append(reading("m2o", "m2", dayShift(), MeterKind::opening, 50));
    MachineMeterReading fixed = reading("m2c", "m2", dayShift(), MeterKind::closing, 55);
    fixed.supersedes = QStringLiteral("m2o");  // the only reading of m2 now is a closing
    MachineMeterReading stale = reading("m2old", "m2", dayShift(), MeterKind::opening, 10);
    // Replaces the stale opening. Both are openings, so m2 still lacks a closing and the first run
    // expects one closing in out of two machines.
    MachineMeterReading fix2 = reading("m2new", "m2", dayShift(), MeterKind::opening, 50);
    fix2.supersedes = QStringLiteral("m2old");
    fx.readings += {stale, fix2};

    fx.now = L(2, 20);
    EXPECT_EQ(fx.run().closingsIn(), (ClosingsIn{1, 2}));
    fx.readings.append(fixed);
    // 11 hours 59 minutes after the counted end, the last minute in which the count is still
    // given.
    fx.now = L(3, 5, 59);
    EXPECT_EQ(fx.run().closingsIn(), (ClosingsIn{2, 2}));
    fx.now = L(3, 6);  // 12 hours after the counted end
    EXPECT_FALSE(fx.run().closingsIn().has_value());

    Fixture cut;
    // The window ends at 17:00 but the day shift at 18:00, so no shift ended at the counted end.
    // The clock is well within twelve hours, which rules out lateness as the cause.
    cut.window = windowOf(L(2, 6), L(2, 17));
    cut.readings = ran("m1", dayShift(), 100, 105);
    EXPECT_FALSE(cut.run().closingsIn().has_value());
}

TEST_F(MachineHoursFiguresTest, RowsComeByBucketThenFleetNumberAsText) {
    Fixture fx;
    fx.machines = {machine("a", "WT1", MachineClass::water_truck), machine("b", "DZ1", MachineClass::dozer),
                   machine("c", "RD1", MachineClass::rd),          machine("d", "RDT1", MachineClass::rdt),
                   machine("e", "ADT1", MachineClass::adt),        machine("f", "EX9"),
                   machine("g", "FEL1", MachineClass::fel),        machine("h", "EX10")};
    const auto f = fx.run();
    QStringList order;
    for (const auto& r : f.machines()) order.append(r.machine.fleetNo);
    // EX10 precedes EX9 because the numbers compare as text. FEL1 comes before ADT1 because it
    // shares the loaders bucket with the excavators, and the bucket outranks the text.
    EXPECT_EQ(order, QStringList({"EX10", "EX9", "FEL1", "ADT1", "RDT1", "RD1", "DZ1", "WT1"}));
    EXPECT_EQ(f.summaryOrder(), (QList<FleetGroup>{FleetGroup::loaders, FleetGroup::adt, FleetGroup::rdt,
                                                   FleetGroup::rd, FleetGroup::trucks, FleetGroup::dozers,
                                                   FleetGroup::support, FleetGroup::productionFleet}));
    EXPECT_EQ(f.group(FleetGroup::trucks).machines.size(), 3);
    EXPECT_EQ(f.group(FleetGroup::productionFleet).machines.size(), 7);
    EXPECT_EQ(f.group(FleetGroup::support).machines.size(), 1);

    // Takes out RD1, the one machine of its group, and the summary must then drop that group.
    fx.machines.removeAt(2);
    EXPECT_FALSE(fx.run().summaryOrder().contains(FleetGroup::rd));
}

TEST_F(MachineHoursFiguresTest, AnOpenStopWhileTheMeterRanOnIsProbablyForgotten) {
    // The stop began near the end of the day shift; both machines ran 2.0 h
    // on the night shift after it: the tie goes to the first machine.
    Fixture fx;
    fx.window = windowOf(L(2, 6), L(3, 6));
    fx.shifts = {dayShift(), nightShift()};
    fx.now = L(3, 7);
    fx.machines = {machine("m1", "EX1"), machine("m2", "EX2"), machine("m3", "EX3")};
    fx.readings = ran("m1", nightShift(), 100, 102) + ran("m2", nightShift(), 200, 202) + ran("m3", dayShift(), 300, 303);
    fx.stops = {stop("site", std::nullopt, DowntimeCategory::weather, L(2, 17), std::nullopt),
                stop("own", "m3", DowntimeCategory::weather, L(2, 17), std::nullopt)};
    auto f = fx.run();
    // A site-wide stop is judged by the meters of all the machines it covers, so the row of m1
    // carries the machine that gives the evidence and its run in tenths of an hour.
    const StopLine line = f.byId().value("m1").stops.first();
    EXPECT_TRUE(line.probablyForgotten);
    EXPECT_EQ(line.forgottenTenths, 20);
    EXPECT_EQ(line.forgottenMachineId, QStringLiteral("m1"));
    // m3 ran only before its own stop began.
    const auto m3 = f.byId().value("m3");
    ASSERT_EQ(m3.stops.size(), 2);
    EXPECT_FALSE(m3.stops[1].probablyForgotten);
    EXPECT_EQ(m3.stops[1].downtime.id, QStringLiteral("own"));
    // The one forgotten stop on m3 is the site-wide one, shown up by the night running of m1 and
    // m2; its own stop stays clear.
    EXPECT_EQ(m3.forgottenStops, 1);
    EXPECT_EQ(m3.chips(), QList<CheckChip>{CheckChip::probablyForgotten});

    const auto counts = CheckCounts::of(f.machines());
    // The site-wide stop stands on three rows but counts once; the second is the stop of m3
    // itself.
    EXPECT_EQ(counts.openStops, 2);
    EXPECT_EQ(counts.forgotten, 1);

    // The machine whose meter advanced most wins.
    fx.readings = ran("m1", nightShift(), 100, 102) + ran("m2", nightShift(), 200, 203.5);
    f = fx.run();
    // Even on the row of m1 the evidence is now m2, whose 3.5 h beats 2.0 h.
    EXPECT_EQ(f.byId().value("m1").stops.first().forgottenMachineId, QStringLiteral("m2"));
    EXPECT_EQ(f.byId().value("m1").stops.first().forgottenTenths, 35);
}

TEST_F(MachineHoursFiguresTest, ASiteWideOpenStopOnFiveMachinesCountsOnce) {
    Fixture fx;
    fx.machines.clear();
    for (int i = 1; i <= 5; ++i) fx.machines.append(machine(QStringLiteral("m%1").arg(i), QStringLiteral("EX%1").arg(i)));
    fx.stops = {stop("site", std::nullopt, DowntimeCategory::blasting, L(2, 10), std::nullopt)};
    fx.readings = ran("m1", dayShift(), 100, 101) + ran("m2", dayShift(), 100, 102);
    const auto f = fx.run();
    for (const auto& row : f.machines()) EXPECT_EQ(row.stops.size(), 1);
    EXPECT_EQ(CheckCounts::of(f.machines()), (CheckCounts{0, 0, 1, 0}));

    const GroupFigures g = f.group(FleetGroup::loaders);
    EXPECT_EQ(g.rollUp.machineCount, 5);
    // Availability covers all five machines, utilisation just the two with a meter, and this flag
    // tells the reader that the bases differ.
    EXPECT_TRUE(g.utilisationNarrower());
    EXPECT_EQ(g.smrTenths(), 30);
    // The stop runs from 10:00 to the counted end at 18:00, not to now at 20:00, so each machine
    // loses 480 minutes.
    EXPECT_EQ(g.availableMinutes(), 5 * (720 - 480));
    EXPECT_EQ(g.utilisationBlank(), std::nullopt);
    // Utilisation over the two metered machines only: 180 / 480 minutes.
    EXPECT_EQ(g.utilisation().percentTenths, 375);

    const GroupFigures none = f.group(FleetGroup::dozers);
    EXPECT_EQ(none.availabilityBlank(), BlankReason::noMachines);
    EXPECT_EQ(none.utilisationBlank(), BlankReason::noMachines);
    EXPECT_FALSE(none.utilisationNarrower());
    EXPECT_FALSE(none.smrTenths().has_value());
}

TEST(MachineHoursGroups, TheFivePartsAddUpToTheTotalWithoutOverRun) {
    // A fixed seed makes each run produce the same rows, so a failing round can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed](int bound) {
        // Unsigned arithmetic wraps by definition, so the overflow is harmless. The low bits of
        // such a generator repeat quickly, hence the shift before the remainder. The result lies
        // in 0 to bound - 1, and bound must be above zero.
        seed = seed * 1103515245u + 12345u;
        return static_cast<qint64>((seed >> 8) % static_cast<quint32>(bound));
    };
    for (int round = 0; round < 200; ++round) {
        QList<MachineFigures> rows;
        const int count = 1 + static_cast<int>(next(8));
        for (int i = 0; i < count; ++i) {
            MachineFigures r;
            const qint64 window = 60 + next(2000);
            // Stays below the window, so at least one minute is left and the next bound is
            // positive.
            const qint64 eng = next(static_cast<int>(window));
            const qint64 ops = next(static_cast<int>(window - eng) + 1);
            const qint64 available = window - eng - ops;
            std::optional<qint64> tenths;
            // About a third of the rows get no meter, which fills the unmetered part of the sum.
            // Otherwise the run is capped at the available time: 30 minutes allow at most 5
            // tenths, or 30 minutes, so no row can over-run.
            if (next(3) > 0) tenths = next(static_cast<int>(available / 6) + 1);
            r.time = MachineTime{window, eng, ops, tenths};
            rows.append(r);
        }
        const auto g = GroupFigures::of(rows);
        const auto& u = g.rollUp;
        EXPECT_EQ(u.overMinutes, 0);
        EXPECT_EQ(u.engineeringMinutes + u.otherMinutes + u.runMinutes + u.idleMinutes + u.unmeteredAvailableMinutes,
                  u.windowMinutes)
            << round;
        // Rows summed without naming a fleet group leave the group empty.
        EXPECT_FALSE(g.group.has_value());
    }
}

TEST(MachineHoursEnums, TextsAndMembership) {
    EXPECT_EQ(titleOf(FleetGroup::loaders), QStringLiteral("Excavators"));
    EXPECT_EQ(classTextOf(FleetGroup::loaders), QStringLiteral("Excavators (with FEL)"));
    EXPECT_EQ(classTextOf(FleetGroup::trucks), QStringLiteral("Trucks (ADT+RDT+RD)"));
    EXPECT_EQ(titleOf(FleetGroup::productionFleet), QStringLiteral("Production fleet"));
    EXPECT_TRUE(contains(FleetGroup::trucks, MachineBucket::rd));
    EXPECT_FALSE(contains(FleetGroup::trucks, MachineBucket::loaders));
    EXPECT_TRUE(contains(FleetGroup::productionFleet, MachineBucket::dozers));
    EXPECT_FALSE(contains(FleetGroup::productionFleet, MachineBucket::support));
    EXPECT_FALSE(contains(FleetGroup::adt, MachineBucket::rdt));
    EXPECT_EQ(bucket(FleetGroup::dozers), MachineBucket::dozers);
    // A group made of several buckets has no single bucket to return.
    EXPECT_FALSE(bucket(FleetGroup::trucks).has_value());
    EXPECT_FALSE(bucket(FleetGroup::productionFleet).has_value());
    EXPECT_EQ(textOf(BlankReason::noTimeAvailable), QStringLiteral("no time available for production (your sheet: N/A)"));
    EXPECT_EQ(textOf(CheckChip::probablyForgotten), QStringLiteral("PROBABLY FORGOTTEN"));
    EXPECT_EQ(labelOf(AvailabilityShow::noMeter), QStringLiteral("No meter"));
}

}  // namespace
}  // namespace qrd
