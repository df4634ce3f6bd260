#include "app/modules/machine_hours/machine_hours_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using mh_test::L;
using mh_test::machine;
using mh_test::shift;

MachineShiftHours hoursRow(const QString& id, const QString& machineId, const QString& shiftId,
                           std::optional<double> worked, bool closed = false) {
    MachineShiftHours r;
    r.id = id;
    r.machineId = machineId;
    r.shiftId = shiftId;
    r.hoursWorked = worked;
    r.closed = closed;
    return r;
}

// A machine's figures over a 720-minute window.
MachineFigures fig(const QString& id, const QString& fleetNo, MachineClass c, qint64 eng = 0, qint64 ops = 0,
                   std::optional<qint64> tenths = std::nullopt) {
    MachineFigures f = mh_test::fig(id, c, eng, ops, tenths);
    f.machine.fleetNo = fleetNo;
    return f;
}

MachineHoursFigures figuresOf(QList<MachineFigures> rows) {
    return MachineHoursFigures(mh_test::windowOf(L(2, 6), L(2, 18)), std::move(rows), std::nullopt);
}

TEST(MachineHoursSections, PlausibleHoursOnATwelveHourSite) {
    struct Case {
        std::optional<double> hours;
        bool plausible;
    };
    const Case cases[] = {
        {13.0, true},
        {13.01, false},
        {12.5, true},
        {0.0, true},
        {-0.01, false},
        {-1.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mhPlausible(c.hours, 12), c.plausible) << (c.hours ? *c.hours : -999);
    }
}

TEST(MachineHoursSections, TotalsCountRunningNotWorkedOutAndSetAside) {
    const test::FixedTz tz("Africa/Johannesburg");
    const QHash<QString, Machine> machines{{"a", machine("a", "EX02")},
                                           {"b", machine("b", "EX03")},
                                           {"d", machine("d", "EX01")}};
    const auto ended = shift("ended", L(2, 6), L(2, 18));
    const auto running = shift("running", L(2, 18), L(3, 6), ShiftKind::night);
    const QHash<QString, Shift> shifts{{ended.id, ended}, {running.id, running}};
    const auto hasEnded = [](const Shift& s) { return s.id == "ended"; };
    const QList<MachineShiftHours> rows{
        hoursRow("1", "a", "ended", 10.0),
        hoursRow("2", "a", "ended", 13.5),              // set aside
        hoursRow("3", "a", "running", std::nullopt),    // running
        hoursRow("4", "a", "running", std::nullopt, true),  // closed: not worked out
        hoursRow("5", "b", "ended", std::nullopt),      // ended: not worked out
        hoursRow("6", "b", "ended", 12.5),
        hoursRow("7", "b", "gone", std::nullopt),       // unknown shift: not worked out
        hoursRow("8", "x", "ended", 11.0),              // unknown machine: dropped
        hoursRow("9", "d", "ended", 10.0),
        hoursRow("10", "d", "ended", -1.0),             // set aside
    };
    const auto totals = mhTotals(rows, machines, shifts, 12, hasEnded);
    ASSERT_EQ(totals.size(), 3);
    // Largest hours first; equal hours by fleet number.
    EXPECT_EQ(totals[0].machine.id, "b");
    EXPECT_EQ(totals[1].machine.id, "d");
    EXPECT_EQ(totals[2].machine.id, "a");
    const MachineTotal a{.machine = machines["a"], .hours = 10.0, .shifts = 4, .counted = 1, .notWorkedOut = 1,
                         .setAside = 1, .running = 1};
    EXPECT_EQ(totals[2], a);
    const MachineTotal b{.machine = machines["b"], .hours = 12.5, .shifts = 3, .counted = 1, .notWorkedOut = 2};
    EXPECT_EQ(totals[0], b);
    for (const auto& t : totals) EXPECT_EQ(t.counted + t.notWorkedOut + t.setAside + t.running, t.shifts);

    const auto grand = mhGrand(totals);
    ASSERT_TRUE(grand);
    EXPECT_EQ(grand->machine.id, "b");
    EXPECT_DOUBLE_EQ(grand->hours, 32.5);
    EXPECT_EQ(grand->shifts, 9);
    EXPECT_EQ(grand->counted, 3);
    EXPECT_EQ(grand->notWorkedOut, 3);
    EXPECT_EQ(grand->setAside, 2);
    EXPECT_EQ(grand->running, 1);
    EXPECT_EQ(mhGrand({}), std::nullopt);
}

TEST(MachineHoursSections, FlaggedRowsAreTheImplausibleOnesLargestFirst) {
    const QList<MachineShiftHours> rows{
        hoursRow("1", "a", "s", 13.5), hoursRow("2", "a", "s", 12.5), hoursRow("3", "a", "s", std::nullopt),
        hoursRow("4", "a", "s", -14.0), hoursRow("5", "a", "s", std::numeric_limits<double>::quiet_NaN()),
        hoursRow("6", "a", "s", 13.0)};
    const auto flagged = mhFlagged(rows, 12);
    ASSERT_EQ(flagged.size(), 3);
    EXPECT_EQ(flagged[0].id, "4");
    EXPECT_EQ(flagged[1].id, "1");
    EXPECT_EQ(flagged[2].id, "5");  // no size: last
}

TEST(MachineHoursSections, TheNarrowingKeepsMachinesByIdAndClass) {
    const QHash<QString, Machine> machines{{"ex", machine("ex", "EX01", MachineClass::excavator)},
                                           {"dz", machine("dz", "DZ01", MachineClass::dozer)}};
    struct Case {
        QString id;
        QString machineFilter;
        std::optional<MachineBucket> bucket;
        bool kept;
    };
    const Case cases[] = {
        {"ex", "*", std::nullopt, true},
        {"ex", "ex", std::nullopt, true},
        {"ex", "dz", std::nullopt, false},
        {"ex", "*", MachineBucket::loaders, true},
        {"ex", "*", MachineBucket::dozers, false},
        {"unknown", "*", std::nullopt, true},
        {"unknown", "*", MachineBucket::loaders, false},
        {"dz", "dz", MachineBucket::loaders, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mhInScope(c.id, c.machineFilter, c.bucket, machines), c.kept)
            << c.id.toStdString() << " " << c.machineFilter.toStdString();
    }
}

TEST(MachineHoursSections, SummaryRowsFollowTheSummaryOrderOrTheNarrowedClass) {
    const test::FixedTz tz("Africa/Johannesburg");
    const auto withoutRd = figuresOf({fig("ex", "EX01", MachineClass::excavator),
                                      fig("adt", "AD01", MachineClass::adt), fig("dz", "DZ01", MachineClass::dozer)});
    QList<std::optional<FleetGroup>> groups;
    for (const auto& g : mhSummaryRows(withoutRd, std::nullopt)) groups.append(g.group);
    const QList<std::optional<FleetGroup>> expected{FleetGroup::loaders, FleetGroup::adt,    FleetGroup::rdt,
                                                    FleetGroup::trucks,  FleetGroup::dozers, FleetGroup::support,
                                                    FleetGroup::productionFleet};
    EXPECT_EQ(groups, expected);

    const auto withRd = figuresOf({fig("ex", "EX01", MachineClass::excavator), fig("rd", "RD01", MachineClass::rd)});
    const auto rows = mhSummaryRows(withRd, std::nullopt);
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[3].group, FleetGroup::rd);
    EXPECT_EQ(rows[4].group, FleetGroup::trucks);

    const auto narrowed = mhSummaryRows(withoutRd, MachineBucket::adt);
    ASSERT_EQ(narrowed.size(), 1);
    EXPECT_EQ(narrowed[0].group, FleetGroup::adt);
    EXPECT_EQ(narrowed[0].rollUp.machineCount, 1);

    EXPECT_EQ(mhSummaryTiles(withoutRd, std::nullopt).group, FleetGroup::productionFleet);
    EXPECT_EQ(mhSummaryTiles(withoutRd, MachineBucket::dozers).group, FleetGroup::dozers);
    EXPECT_EQ(mhSummaryTiles(withoutRd, MachineBucket::dozers).rollUp.machineCount, 1);
}

TEST(MachineHoursSections, AvailabilityGroupsPerShowFilter) {
    const test::FixedTz tz("Africa/Johannesburg");
    auto metered = fig("ex1", "EX01", MachineClass::excavator, 0, 0, 100);
    auto idle = fig("ex2", "EX02", MachineClass::excavator, 0, 0, 0);
    auto exceeds = fig("ex3", "EX03", MachineClass::excavator, 300, 300, 60);  // 600 + 360 > 720
    auto noMeter = fig("dz", "DZ01", MachineClass::dozer);
    const QList<MachineFigures> rows{metered, idle, exceeds, noMeter};
    const auto figures = figuresOf(rows);

    const auto fleetsOf = [](const AvailabilityGroup& g) {
        QStringList out;
        for (const auto& m : g.shown) out.append(m.machine.fleetNo);
        return out;
    };
    const auto all = mhAvailabilityGroups(figures, rows, AvailabilityShow::all);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].figures.group, FleetGroup::loaders);
    EXPECT_EQ(fleetsOf(all[0]), QStringList({"EX01", "EX02", "EX03"}));
    EXPECT_EQ(all[1].figures.group, FleetGroup::dozers);

    const auto flagged = mhAvailabilityGroups(figures, rows, AvailabilityShow::flagged);
    ASSERT_EQ(flagged.size(), 1);
    EXPECT_EQ(fleetsOf(flagged[0]), QStringList({"EX03"}));
    // The class still sums every machine in scope.
    EXPECT_EQ(flagged[0].figures.rollUp.machineCount, 3);

    const auto noMeters = mhAvailabilityGroups(figures, rows, AvailabilityShow::noMeter);
    ASSERT_EQ(noMeters.size(), 1);
    EXPECT_EQ(fleetsOf(noMeters[0]), QStringList({"DZ01"}));

    const auto idles = mhAvailabilityGroups(figures, rows, AvailabilityShow::idle);
    ASSERT_EQ(idles.size(), 2);  // no meter counts as idle too
    EXPECT_EQ(fleetsOf(idles[0]), QStringList({"EX02"}));

    EXPECT_TRUE(mhAvailabilityGroups(figures, {metered}, AvailabilityShow::noMeter).isEmpty());
    EXPECT_TRUE(mhAvailabilityGroups(figures, {}, AvailabilityShow::all).isEmpty());
    EXPECT_EQ(mhAvailabilityEmpty(AvailabilityShow::all), "No machine at this site in this period.");
    EXPECT_EQ(mhAvailabilityEmpty(AvailabilityShow::noMeter), "No machine here is no meter.");
    EXPECT_EQ(mhAvailabilityEmpty(AvailabilityShow::flagged), "No machine here is flagged.");
}

TEST(MachineHoursSections, ANarrowingClosesTheCardsItExcludes) {
    const auto bucketOfMachine = [](const QString& id) -> std::optional<MachineBucket> {
        if (id == "ex") return MachineBucket::loaders;
        if (id == "ex2") return MachineBucket::loaders;
        if (id == "dz") return MachineBucket::dozers;
        return std::nullopt;
    };
    struct Case {
        const char* name;
        std::optional<QString> machine;
        std::optional<FleetGroup> group;
        QString machineFilter;
        std::optional<MachineBucket> bucket;
        bool closes;
    };
    const Case cases[] = {
        {"no card", std::nullopt, std::nullopt, "dz", MachineBucket::dozers, false},
        {"machine, no narrowing", "ex", std::nullopt, "*", std::nullopt, false},
        {"machine, its own machine", "ex", std::nullopt, "ex", std::nullopt, false},
        {"machine, another machine", "ex", std::nullopt, "ex2", std::nullopt, true},
        {"machine, its class", "ex", std::nullopt, "*", MachineBucket::loaders, false},
        {"machine, another class", "ex", std::nullopt, "*", MachineBucket::dozers, true},
        {"unknown machine, any class", "zz", std::nullopt, "*", MachineBucket::dozers, false},
        {"group, no narrowing", std::nullopt, FleetGroup::loaders, "*", std::nullopt, false},
        {"group, its class", std::nullopt, FleetGroup::loaders, "*", MachineBucket::loaders, false},
        {"group, another class", std::nullopt, FleetGroup::loaders, "*", MachineBucket::dozers, true},
        {"group, one of its machines", std::nullopt, FleetGroup::loaders, "ex", std::nullopt, false},
        {"group, another class's machine", std::nullopt, FleetGroup::loaders, "dz", std::nullopt, true},
        {"group, an unknown machine", std::nullopt, FleetGroup::loaders, "zz", std::nullopt, false},
        {"trucks, no narrowing", std::nullopt, FleetGroup::trucks, "*", std::nullopt, false},
        {"trucks, a class", std::nullopt, FleetGroup::trucks, "*", MachineBucket::adt, true},
        {"production fleet, a machine", std::nullopt, FleetGroup::productionFleet, "ex", std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mhCardOutsideNarrowing(c.machine, c.group, c.machineFilter, c.bucket, bucketOfMachine), c.closes)
            << c.name;
    }
}

}  // namespace
}  // namespace qrd
