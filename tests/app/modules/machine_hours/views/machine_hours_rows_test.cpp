/*
 * Checks the row lists behind the two machine-hours grids without building a widget. Fixture
 * machines are rolled up into groups, the groups become rows whose values are looked up by column
 * key, and the rows then pass through the sort functions. Most checks lean on order: totals stay
 * at the bottom of the summary, a class row stays above its own machines, and rows without a value
 * follow those with one in both directions.
 */
#include "app/modules/machine_hours/views/machine_hours_rows.h"

#include <gtest/gtest.h>

#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using mh_test::fig;
using mh_test::L;

QList<std::optional<FleetGroup>> groupsOf(const QList<MhSummaryRow>& rows) {
    QList<std::optional<FleetGroup>> out;
    for (const auto& r : rows) out.append(r.figures.group);
    return out;
}

// One fixed fleet over a twelve-hour window, so a machine brings 720 minutes of TH. The last of
// the three numbers given to a machine is its meter time; a machine made without it, such as ex3
// or ad1, counts as having no meter.
class SummaryRowsTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the fixed zone is in force before the
    // window and machines of figures_ are made.
    const test::FixedTz tz_{"Africa/Johannesburg"};
    // Loaders metered 2 of 3, ADT without any meter, dozers all metered.
    MachineHoursFigures figures_{mh_test::windowOf(L(2, 6), L(2, 18)),
                                 {fig("ex1", MachineClass::excavator, 60, 0, 50),
                                  fig("ex2", MachineClass::excavator, 0, 0, 80), fig("ex3", MachineClass::excavator),
                                  fig("ad1", MachineClass::adt, 120), fig("dz1", MachineClass::dozer, 0, 30, 60)},
                                 std::nullopt};
    QList<MhSummaryRow> rows() const {
        QList<GroupFigures> groups;
        for (const auto g : figures_.summaryOrder()) groups.append(figures_.group(g));
        return mhSummaryGridRows(groups);
    }
};

TEST_F(SummaryRowsTest, ValuesPerColumnKeyWithAbsentValuesMissing) {
    const auto all = rows();
    ASSERT_EQ(all.size(), 7);
    const auto& loaders = all[0];
    EXPECT_EQ(loaders.values["class"].toString(), classTextOf(FleetGroup::loaders));
    EXPECT_EQ(loaders.values["machines"].toLongLong(), 3);
    EXPECT_EQ(loaders.values["meter"].toLongLong(), 2);
    // Three machines at 720 minutes give 2160. Only ex1 has engineering time, 60 minutes, so tap
    // is 2100. tapm takes in just the two machines with a meter: 1440 − 60 = 1380.
    EXPECT_EQ(loaders.values["th"].toLongLong(), 3 * 720);
    EXPECT_EQ(loaders.values["engh"].toLongLong(), 60);
    EXPECT_EQ(loaders.values["tap"].toLongLong(), 3 * 720 - 60);
    EXPECT_EQ(loaders.values["tapm"].toLongLong(), 2 * 720 - 60);
    EXPECT_EQ(loaders.values["smr"].toLongLong(), 130);
    EXPECT_FALSE(loaders.total);
    const auto& adt = all[1];
    // ad1 has no meter, so the keys that need one are left out of the row. contains is asked
    // because an empty value would also read as 0 through toLongLong.
    EXPECT_FALSE(adt.values.contains("util"));
    EXPECT_FALSE(adt.values.contains("tapm"));
    EXPECT_FALSE(adt.values.contains("smr"));
    // No rd machine: no rd row; trucks stands between rdt and dozers.
    EXPECT_EQ(groupsOf(all), (QList<std::optional<FleetGroup>>{FleetGroup::loaders, FleetGroup::adt, FleetGroup::rdt,
                                                                FleetGroup::trucks, FleetGroup::dozers,
                                                                FleetGroup::support, FleetGroup::productionFleet}));
    EXPECT_TRUE(all[3].total);
    EXPECT_TRUE(all[6].total);
}

TEST_F(SummaryRowsTest, TotalRowsComeLastAfterAnySortAndAbsentValuesLastBothWays) {
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        const auto sorted = mhSortSummaryRows(rows(), MhSortColumn{"util", ascending});
        ASSERT_EQ(sorted.size(), 7);
        // Trucks then the production fleet, in list order, at the bottom.
        EXPECT_EQ(sorted[5].figures.group, FleetGroup::trucks);
        EXPECT_EQ(sorted[6].figures.group, FleetGroup::productionFleet);
        // Rows without utilisation (adt, rdt, support) after the two with one.
        const auto head = groupsOf(sorted.mid(0, 2));
        // Which of the two leads depends on the direction, so the loop only asks that both hold
        // the first two places. The order between them is compared after the loop.
        EXPECT_TRUE(head.contains(FleetGroup::loaders));
        EXPECT_TRUE(head.contains(FleetGroup::dozers));
        EXPECT_EQ(groupsOf(sorted.mid(2, 3)),
                  (QList<std::optional<FleetGroup>>{FleetGroup::adt, FleetGroup::rdt, FleetGroup::support}));
    }
    const auto byUtilDown = mhSortSummaryRows(rows(), MhSortColumn{"util", false});
    const auto byUtilUp = mhSortSummaryRows(rows(), MhSortColumn{"util", true});
    // Only two rows have a utilisation, so the first one downwards must be the second one upwards.
    // This fails if the direction is ignored.
    EXPECT_EQ(byUtilDown[0].figures.group, byUtilUp[1].figures.group);
    // Unsorted keeps the list order with totals last.
    EXPECT_EQ(groupsOf(mhSortSummaryRows(rows(), std::nullopt)),
              (QList<std::optional<FleetGroup>>{FleetGroup::loaders, FleetGroup::adt, FleetGroup::rdt,
                                                FleetGroup::dozers, FleetGroup::support, FleetGroup::trucks,
                                                FleetGroup::productionFleet}));
}

TEST_F(SummaryRowsTest, UtilisationOverSomeMachinesIsStarred) {
    const auto all = rows();
    const auto& loaders = all[0].figures.rollUp;
    EXPECT_TRUE(mhUtilisationStarred(loaders));
    // The 23.00 h is the loaders' tapm: 2 × 720 − 60 = 1380 minutes, divided by 60.
    EXPECT_EQ(mhUtilisationStarTooltip(loaders), "* over 2 of 3 machines with a meter (TAP with a meter 23.00 h)");
    EXPECT_FALSE(mhUtilisationStarred(all[4].figures.rollUp));  // dozers: every machine metered
    EXPECT_FALSE(mhUtilisationStarred(all[1].figures.rollUp));  // adt: none metered
}

TEST(AvailabilityRows, CheckWeightsRankTheFlags) {
    auto clean = fig("a", MachineClass::excavator, 0, 0, 60);
    EXPECT_EQ(mhCheckWeight(clean), 0);
    // Without meter time there is nothing to check, which is nullopt and not weight 0. The sort
    // below relies on the difference to put this machine after the one with no flags.
    EXPECT_EQ(mhCheckWeight(fig("b", MachineClass::excavator)), std::nullopt);
    auto exceedsBridged = fig("c", MachineClass::excavator, 400, 300, 60);
    exceedsBridged.meter.bridged = 1;
    EXPECT_EQ(exceedsBridged.chips(), (QList<CheckChip>{CheckChip::exceeds, CheckChip::bridged}));
    // The two flags together weigh 9, above the 4 of a forgotten stop and the 2 of a segment set
    // aside, so this machine ranks first.
    EXPECT_EQ(mhCheckWeight(exceedsBridged), 9);
    auto setAside = fig("d", MachineClass::excavator, 0, 0, 60);
    setAside.meter.setAside.append(MeterSegment{});
    EXPECT_EQ(mhCheckWeight(setAside), 2);
    auto forgotten = fig("e", MachineClass::excavator, 0, 0, 60);
    forgotten.forgottenStops = 1;
    EXPECT_EQ(mhCheckWeight(forgotten), 4);

    // Sorting the Check column descending: the exceeding machine first, the
    // machine without a check last.
    AvailabilityGroup g{.figures = GroupFigures::of({clean, exceedsBridged, setAside, fig("b", MachineClass::excavator)},
                                                    FleetGroup::loaders)};
    g.shown = g.figures.machines;
    const auto sorted = mhSortAvailabilityRows(mhAvailabilityGridRows({g}, {}), MhSortColumn{"check", false});
    QStringList order;
    for (const auto& r : sorted) order.append(r.machine ? r.machine->machine.id : QStringLiteral("class"));
    EXPECT_EQ(order, QStringList({"class", "c", "d", "a", "b"}));
}

TEST(AvailabilityRows, ClassRowsLeadTheirGroupsAndCollapsingDropsTheMachines) {
    const test::FixedTz tz("Africa/Johannesburg");
    auto low = fig("ex1", MachineClass::excavator, 300, 0, 60);
    auto none = fig("ex2", MachineClass::excavator, 0, 0, 60);
    // Availability is a share of the window, so a window of 0 gives no value, and ex2 must end its
    // class in both directions.
    none.time.windowMinutes = 0;  // no availability
    auto high = fig("ex3", MachineClass::excavator, 10, 0, 60);
    auto dozer = fig("dz1", MachineClass::dozer, 100, 0, 60);
    AvailabilityGroup loaders{.figures = GroupFigures::of({low, none, high}, FleetGroup::loaders)};
    loaders.shown = loaders.figures.machines;
    AvailabilityGroup dozers{.figures = GroupFigures::of({dozer}, FleetGroup::dozers)};
    dozers.shown = dozers.figures.machines;
    const QList<AvailabilityGroup> groups{loaders, dozers};

    const auto built = mhAvailabilityGridRows(groups, {});
    ASSERT_EQ(built.size(), 6);
    EXPECT_EQ(mhAvailabilityRowCount(groups, {}), 6);
    EXPECT_TRUE(built[0].isClass());
    EXPECT_EQ(built[0].values["machine"].toString(), titleOf(FleetGroup::loaders));
    EXPECT_EQ(built[0].shown, 3);
    EXPECT_EQ(built[1].values["machine"].toString(), "EX1");
    // The position counts through the whole list, not within a class: one class row and three
    // loaders come before the dozers' class row, which puts it at 4.
    EXPECT_EQ(built[4].position, 4);
    EXPECT_TRUE(built[4].isClass());
    // Every row carries all 18 keys that have a value here.
    EXPECT_EQ(built[1].values["smr"].toLongLong(), 60);
    EXPECT_EQ(built[0].values["stops"].toLongLong(), 0);

    for (const bool ascending : {true, false}) {
        const auto sorted = mhSortAvailabilityRows(built, MhSortColumn{"eng", ascending});
        QStringList order;
        for (const auto& r : sorted) order.append(r.machine ? r.machine->machine.id : QStringLiteral("class"));
        EXPECT_EQ(order, ascending ? QStringList({"class", "ex1", "ex3", "ex2", "class", "dz1"})
                                   : QStringList({"class", "ex3", "ex1", "ex2", "class", "dz1"}));
    }

    // Collapsing takes away the three loaders but keeps their class row: 6 − 3 = 3, so two class
    // rows stand next to each other.
    const auto collapsed = mhAvailabilityGridRows(groups, {MachineBucket::loaders});
    ASSERT_EQ(collapsed.size(), 3);
    EXPECT_EQ(mhAvailabilityRowCount(groups, {MachineBucket::loaders}), 3);
    EXPECT_TRUE(collapsed[0].isClass());
    EXPECT_TRUE(collapsed[1].isClass());
    EXPECT_EQ(collapsed[2].machine->machine.id, "dz1");
}

}  // namespace
}  // namespace qrd
