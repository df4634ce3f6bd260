// Fleet counts and machine rows: the working fleet of an hour against the
// register, and one line per machine with its meter ends, hours, shift counts
// and loads or pushes.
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

// The tests below share one pattern: fill an Inputs value, build a FakeAggregateHost on it, then
// question host.aggregate. gtest makes a new fixture for each test, so tz_ lives for one test body
// and the local times built there, such as L(2, 7, 5), fall within its lifetime. Nothing else is
// shared between tests.
class DashboardFleetTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// membership.
QStringList idsOf(const QList<MachineWindowRow>& rows) {
    QStringList ids;
    for (const MachineWindowRow& r : rows) ids.append(r.machineId);
    return ids;
}

// Two loaders and two trucks count as fleet. EX09, EX08 and EX07 are excavators too, but each
// fails one condition: retired, inactive, or on the site "spit". A loader fleet of 2 therefore
// shows that all three were left out, where counting them would give 5. Machines passed as extra
// raise the expected fleet.
QHash<QString, Machine> registerOf(QList<Machine> extra = {}) {
    QList<Machine> all{machine("EX01", MachineClass::excavator), machine("EX02", MachineClass::excavator),
                       machine("DT01", MachineClass::adt),       machine("DT02", MachineClass::rdt),
                       machine("EX09", MachineClass::excavator, MachineStatus::retired),
                       machine("EX08", MachineClass::excavator, MachineStatus::available, false),
                       machine("EX07", MachineClass::excavator, MachineStatus::available, true, "spit")};
    all += extra;
    return FakeAggregateHost::byId(all);
}

// ---- Fleet counts ---------------------------------------------------------------------------------

TEST_F(DashboardFleetTest, TheFirstTenMinutesOfAnHourCountTheHourBeforeByItsLoads) {
    // A FleetCount reads working, fleet, then whether the figure is for the hour before. {1, 2,
    // true} is one loader of two at work, counted on the previous hour.
    struct Case {
        const char* name;
        Instant now;
        bool young;
        FleetCount loaders;
        FleetCount adt;
        FleetCount rdt;
    };
    const QList<Case> cases{
        {"07:05 counts 06:00 by its loads", L(2, 7, 5), true, {1, 2, true}, {1, 1, true}, {0, 1, true}},
        {"07:10 counts 07:00 by its lines", L(2, 7, 10), false, {1, 2, false}, {0, 1, false}, {1, 1, false}},
    };
    auto in = dayShiftScope();
    in.machineById = registerOf();
    // The two hours name different machines, so the result tells which one was counted. 06:00 has
    // EX01 and DT01 with loads; 07:00 has EX02 and DT02 on a line with no load. At 07:05 the ADT
    // is the truck at work, at 07:10 the RDT is.
    in.lines = {line("l1", "s1", L(2, 6), "EX01", "DT01"), line("l2", "s1", L(2, 7), "EX02", "DT02")};
    in.tx = {load("s1", "l1", L(2, 6), "EX01", "DT01", "waste", 3, 10)};
    FakeAggregateHost host(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.setNow(c.now);
        // hourYoung is an input of its own here, so each case has to keep it in step with the
        // clock it sets.
        host.in.hourYoung = c.young;
        const auto counts = host.aggregate.fleetCounts();
        // All six buckets are present even when the register holds no machine for them, as with
        // the dozers below, whose empty count still carries the hour flag.
        EXPECT_EQ(counts.keys(), (QList<B>{B::loaders, B::adt, B::rdt, B::rd, B::dozers, B::support}));
        EXPECT_EQ(counts.value(B::loaders), c.loaders) << "the retired, the inactive and another site's are not fleet";
        EXPECT_EQ(counts.value(B::adt), c.adt);
        EXPECT_EQ(counts.value(B::rdt), c.rdt);
        EXPECT_EQ(counts.value(B::dozers), (FleetCount{0, 0, c.young}));
    }
}

TEST_F(DashboardFleetTest, InTheCurrentHourTheSheetsUnitsWorkUnlessStoodEmptyStoppedOrDown) {
    auto in = dayShiftScope();  // 10:30
    in.machineById = registerOf({machine("EX03", MachineClass::excavator),
                                 machine("EX04", MachineClass::excavator, MachineStatus::down),
                                 machine("EX05", MachineClass::excavator)});
    const Instant h = L(2, 10);
    // Each line puts one loader in a different situation, all with the same truck. DT01 stays at
    // work although the line with EX01 stood, because it also serves lines that did not.
    in.lines = {line("l1", "s1", h, "EX01", "DT01"), line("l2", "s1", h, "EX02", "DT01"),
                line("l3", "s1", h, "EX03", "DT01"), line("l4", "s1", h, "EX04", "DT01"),
                line("l5", "s1", h, "EX05", "DT01"), line("l6", "s1", h, "XX01", "DT01")};
    // EX01 has only a standing entry and drops out. EX02 has one too, but the two loads on the
    // same line keep it at work. EX05 has no entry at all, and in the current hour its line is
    // enough.
    in.tx = {stood("s1", "l1", h, "EX01", "DT01", "No trucks"), stood("s1", "l2", h, "EX02", "DT01", "Blasting"),
             load("s1", "l2", h, "EX02", "DT01", "waste", 2, 10)};
    in.stops = {stop("open", "EX03", C::engineering, L(2, 10, 5))};
    FakeAggregateHost host(in);
    EXPECT_EQ(host.aggregate.workingAt(h), (QSet<QString>{"EX02", "EX05", "XX01", "DT01"}))
        << "stood without a load, an open stop and a down machine are out; an unknown one is in";
    // The working set holds three loaders, EX02, EX05 and XX01, but XX01 is not on the register,
    // so 2 are counted. The fleet of 5 is EX01 to EX05: being down or stopped takes a machine out
    // of the working number, not out of the fleet.
    EXPECT_EQ(host.aggregate.fleetCounts().value(B::loaders), (FleetCount{2, 5, false}))
        << "a machine the register does not hold is never counted";
}

TEST_F(DashboardFleetTest, AnOpenWholePitStopStopsTheCurrentHourButNotThePast) {
    auto in = dayShiftScope();
    in.machineById = registerOf();
    in.lines = {line("l1", "s1", L(2, 9), "EX01", "DT01"), line("l2", "s1", L(2, 10), "EX01", "DT01")};
    in.tx = {load("s1", "l1", L(2, 9), "EX01", "DT01", "waste", 4, 10),
             load("s1", "l2", L(2, 10), "EX01", "DT01", "waste", 1, 10)};
    // A stop without a machine covers the whole pit. It begins at 09:50, inside the past hour as
    // well, so the count for 09:00 shows that stops play no part there.
    in.stops = {stop("pit", std::nullopt, C::weather, L(2, 9, 50))};
    FakeAggregateHost host(in);
    const auto now = host.aggregate.fleetCountsAt(L(2, 10));
    // EX01 has a load in this hour and still counts as not working, since the open stop outweighs
    // it. The fleet number below is untouched by the stop.
    for (auto it = now.cbegin(); it != now.cend(); ++it) EXPECT_EQ(it->working, 0) << enumName(it.key()).toStdString();
    EXPECT_EQ(now.value(B::loaders).fleet, 2);
    EXPECT_EQ(host.aggregate.fleetCountsAt(L(2, 9)).value(B::loaders), (FleetCount{1, 2, false}))
        << "a past hour goes by its loads alone";
}

// ---- Machine rows ---------------------------------------------------------------------------------

// Day 2's day shift with the fleet of the rows below.
FakeAggregateHost::Inputs rowsScope() {
    // Each machine is known from a different source: EX01 from a reading only, DZ01 and GR01 from
    // hours rows only, XX01 from a line only and not from the register. EX05 has none of these,
    // which makes it the idle one.
    auto in = dayShiftScope();
    in.machineById = FakeAggregateHost::byId(QList<Machine>{
        machine("EX01", MachineClass::excavator), machine("EX02", MachineClass::excavator),
        machine("EX03", MachineClass::excavator), machine("EX04", MachineClass::excavator),
        machine("EX05", MachineClass::excavator), machine("DT01", MachineClass::adt),
        machine("DZ01", MachineClass::dozer), machine("GR01", MachineClass::grader)});
    const Instant six = L(2, 6);
    // Other tests reach into these lists by position: readings[3] is DT01's opening and hours[1]
    // is EX03's row. Keep that order when adding entries, or those tests will change the wrong
    // machine.
    in.readings = {meterReading("r1", "s1", "EX01", MeterKind::opening, 1000.0, L(2, 6, 5)),
                   meterReading("r3", "s1", "EX03", MeterKind::opening, 1234.56, L(2, 6, 5)),
                   meterReading("r4", "s1", "EX04", MeterKind::opening, 1234.56, L(2, 6, 5)),
                   meterReading("r5", "s1", "DT01", MeterKind::opening, std::nullopt, L(2, 6, 5), MeterSource::not_read)};
    // 13.2 hours is past the 12-hour shift plus one, so EX02's hours are refused and its shift is
    // counted as rejected. The closed flag is what later keeps its closing end at not read.
    auto ex02 = hoursRow("h2", "s1", "EX02", six, 13.2);
    ex02.opening = 500;
    ex02.spansPrior = true;
    ex02.closed = true;
    auto ex03 = hoursRow("h3", "s1", "EX03", six, 8.04);
    // Reading and hours row are compared in tenths. 1234.56 and 1234.64 both round to 12346, so
    // EX03 agrees; EX04's 1234.66 rounds to 12347 and leaves that shift syncing.
    ex03.opening = 1234.64;
    auto ex04 = hoursRow("h4", "s1", "EX04", six, 8.0);
    ex04.opening = 1234.66;
    in.hours = {ex02, ex03, ex04, hoursRow("h6", "s1", "DZ01", six, 7.0), hoursRow("h7", "s1", "GR01", six, 5.0)};
    in.lines = {line("l1", "s1", L(2, 7), "XX01", "DT01")};
    in.tx = {load("s1", "l1", L(2, 7), "XX01", "DT01", "waste", 6, 10)};
    in.rollovers = {push("s1", "DZ01", 1, 3, 50), push("s1", "DZ01", 4, std::nullopt, 50)};
    return in;
}

TEST_F(DashboardFleetTest, MachineRowsComeInBucketThenFleetNumberOrderWithTheUnknownLast) {
    FakeAggregateHost host(rowsScope());
    const QList<MachineWindowRow> rows = host.aggregate.machineRows();
    // XX01 has no fleet number and so comes last within its own bucket, still ahead of the trucks.
    EXPECT_EQ(idsOf(rows), (QStringList{"EX01", "EX02", "EX03", "EX04", "XX01", "DT01", "DZ01", "GR01"}));
    EXPECT_EQ(idsOf(host.aggregate.machineRowsIn(B::loaders)), (QStringList{"EX01", "EX02", "EX03", "EX04", "XX01"}));
    EXPECT_EQ(host.aggregate.idleOnRegister(B::loaders), 1) << "EX05 is on the register and on no roster";
    EXPECT_EQ(host.aggregate.idleOnRegister(B::dozers), 0);

    const MachineWindowRow unknown = host.aggregate.machineRow("XX01");
    EXPECT_EQ(unknown.bucket, B::loaders) << "named as an excavator on a line";
    EXPECT_EQ(unknown.fleetNo, std::nullopt);
    EXPECT_EQ(unknown.loads, 6);
    EXPECT_EQ(unknown.noHoursShifts, 1);
    // A machine on no roster can still be asked for by id. Its row has the fleet number from the
    // register, no shifts, and a meter end of none instead of owed, since nothing is expected from
    // it.
    const MachineWindowRow none = host.aggregate.machineRow("EX05");
    EXPECT_EQ(none.shiftCount, 0);
    EXPECT_EQ(none.fleetNo, "EX05");
    EXPECT_EQ(none.openingEnd, MeterEnd::none);
}

TEST_F(DashboardFleetTest, EachRowCarriesItsMeterEndsHoursAndShiftCounts) {
    struct Expect {
        const char* id;
        std::optional<double> opening;
        MeterEnd openingEnd;
        MeterEnd closingEnd;
        std::optional<double> hours;
        int withoutHours;
        int syncing;
        int doubtful;
        std::optional<int> loads;
        std::optional<int> pushes;
        int openPushes;
    };
    // EX01 has an opening reading but no hours row, so it is both without hours and syncing;
    // DT01's reading has no value and leaves nothing to sync. EX04 shows the reading's 1234.56,
    // not the row's 1234.66. EX03's 8.04 hours appear as 8.0. A loader without loads shows 0,
    // while the grader shows neither loads nor pushes.
    const QList<Expect> at10{
        {"EX01", 1000.0, MeterEnd::read, MeterEnd::notYet, std::nullopt, 1, 1, 0, 0, std::nullopt, 0},
        {"EX02", 500.0, MeterEnd::carried, MeterEnd::notRead, std::nullopt, 0, 0, 1, 0, std::nullopt, 0},
        {"EX03", 1234.56, MeterEnd::read, MeterEnd::notYet, 8.0, 0, 0, 0, 0, std::nullopt, 0},
        {"EX04", 1234.56, MeterEnd::read, MeterEnd::notYet, 8.0, 0, 1, 0, 0, std::nullopt, 0},
        {"DT01", std::nullopt, MeterEnd::notRead, MeterEnd::notYet, std::nullopt, 1, 0, 0, 6, std::nullopt, 0},
        {"DZ01", std::nullopt, MeterEnd::owed, MeterEnd::notYet, 7.0, 0, 0, 0, std::nullopt, 2, 1},
        {"GR01", std::nullopt, MeterEnd::owed, MeterEnd::notYet, 5.0, 0, 0, 0, std::nullopt, std::nullopt, 0},
    };
    FakeAggregateHost host(rowsScope());
    for (const Expect& e : at10) {
        SCOPED_TRACE(e.id);
        const MachineWindowRow r = host.aggregate.machineRow(e.id);
        EXPECT_EQ(r.shiftCount, 1);
        EXPECT_EQ(r.opening, e.opening);
        EXPECT_EQ(r.openingEnd, e.openingEnd);
        EXPECT_EQ(r.closingEnd, e.closingEnd);
        EXPECT_EQ(r.hours, e.hours);
        EXPECT_EQ(r.noHoursShifts, e.withoutHours);
        EXPECT_EQ(r.syncingShifts, e.syncing);
        EXPECT_EQ(r.rejectedShifts, e.doubtful);
        EXPECT_EQ(r.loads, e.loads);
        EXPECT_EQ(r.pushes, e.pushes);
        EXPECT_EQ(r.openPushes, e.openPushes);
    }

    // From one hour before the end, an unread closing is owed; a closed row stays not read.
    host.setNow(L(2, 17));
    EXPECT_EQ(host.aggregate.machineRow("EX01").closingEnd, MeterEnd::owed);
    EXPECT_EQ(host.aggregate.machineRow("EX02").closingEnd, MeterEnd::notRead);
    // The shift ends at 18:00, so 17:00 itself already counts as owed and one minute earlier does
    // not.
    host.setNow(L(2, 16, 59));
    EXPECT_EQ(host.aggregate.machineRow("EX01").closingEnd, MeterEnd::notYet);
}

TEST_F(DashboardFleetTest, AClosingReadingTheHoursRowDoesNotHoldYetIsSyncingAndTheLatestCaptureWins) {
    auto in = rowsScope();
    auto ex03 = in.hours[1];
    ex03.closing = 1242.6;
    ex03.closed = true;
    in.hours[1] = ex03;
    // c2 has the latest capture time but is neither the last in the list nor the highest value, so
    // neither position nor size can explain why it wins. The row shows its raw 1242.64.
    in.readings += {meterReading("c1", "s1", "EX03", MeterKind::closing, 1242.0, L(2, 17, 50)),
                    meterReading("c2", "s1", "EX03", MeterKind::closing, 1242.64, L(2, 17, 55)),
                    meterReading("c0", "s1", "EX03", MeterKind::closing, 1250.0, L(2, 17, 40))};
    in.readings[3].meterBreak = true;  // DT01's opening
    FakeAggregateHost host(in);
    const MachineWindowRow r = host.aggregate.machineRow("EX03");
    EXPECT_EQ(r.closing, 1242.64);
    EXPECT_EQ(r.closingEnd, MeterEnd::read);
    EXPECT_EQ(r.syncingShifts, 0) << "12426 tenths on both";
    EXPECT_TRUE(host.aggregate.machineRow("DT01").meterBreak);

    // 1243.0 is 12430 tenths against the hours row's 12426, so the newer reading puts the shift
    // back to syncing.
    in.readings += meterReading("c3", "s1", "EX03", MeterKind::closing, 1243.0, L(2, 17, 58));
    FakeAggregateHost later(in);
    EXPECT_EQ(later.aggregate.machineRow("EX03").syncingShifts, 1);
    in.readings += meterReading("c4", "s1", "EX03", MeterKind::closing, 1242.6, L(2, 17, 59));
    in.readings.last().supersedes = "c3";  // a correction of the last one
    FakeAggregateHost replaced(in);
    EXPECT_EQ(replaced.aggregate.machineRow("EX03").closing, 1242.6);
}

TEST_F(DashboardFleetTest, AMachineOverTwoShiftsOpensOnTheFirstAndClosesOnTheLast) {
    auto in = rowsScope();
    in.window = productionDay(2);
    // The night shift is listed first on purpose: first and last must follow the shifts' times,
    // not their place in the list.
    in.shifts = {shiftOf("s2", nightShift(2)), shiftOf("s1", dayShift(2))};
    in.now = in.hourNow = L(3, 8);
    auto night = hoursRow("n1", "s2", "EX03", L(2, 18), 9.0, ShiftKind::night);
    night.closing = 1260.0;
    in.hours += night;
    FakeAggregateHost host(in);
    // The opening is the day shift's reading and the closing comes from the night's hours row,
    // which counts as read without a meter reading of its own. The day shift's missing closing
    // does not matter. Hours add up over both: 8.04 and 9.0 show as 17.0.
    const MachineWindowRow r = host.aggregate.machineRow("EX03");
    EXPECT_EQ(r.shiftCount, 2);
    EXPECT_EQ(r.opening, 1234.56);
    EXPECT_EQ(r.closing, 1260.0);
    EXPECT_EQ(r.closingEnd, MeterEnd::read);
    EXPECT_EQ(r.hours, 17.0);
}

}  // namespace
}  // namespace qrd
