#include "app/modules/machine_hours/views/machine_hours_availability.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using mh_test::fig;
using mh_test::L;

class AvailabilityGridTest : public ::testing::Test {
protected:
    const test::FixedTz tz_{"Africa/Johannesburg"};
    QList<MachineFigures> rows_{fig("ex1", MachineClass::excavator, 300, 0, 60),
                                fig("ex2", MachineClass::excavator),
                                fig("ex3", MachineClass::excavator, 10, 0, 60),
                                fig("dz1", MachineClass::dozer, 100, 0, 60)};
    MachineHoursFigures figures_{mh_test::windowOf(L(2, 6), L(2, 18)), rows_, std::nullopt};
    QList<AvailabilityGroup> groups() const { return mhAvailabilityGroups(figures_, rows_, AvailabilityShow::all); }

    static QStringList ids(const MhAvailabilitySource* s) {
        QStringList out;
        for (const auto& r : s->shown()) out.append(r.machine ? r.machine->machine.id : enumName(*r.group.group));
        return out;
    }
};

TEST_F(AvailabilityGridTest, ExtraColumnsComeInTheirFixedOrderAfterSmr) {
    QStringList keys;
    for (const auto& c : mhAvailabilityColumnsFor({true, false, true, false, false})) keys.append(c.key);
    EXPECT_EQ(keys, QStringList({"machine", "eng", "prod", "util", "check", "th", "engh", "opsh", "tap", "smr",
                                 "smrStart", "smrEnd", "stops", "open"}));
    EXPECT_EQ(mhAvailabilityColumnsFor({}).size(), 10);
    EXPECT_EQ(mhAvailabilityColumnsFor({true, true, true, true, true}).size(), 18);
}

TEST_F(AvailabilityGridTest, StartsSortedByEngineeringAvailabilityWhenAsked) {
    MhAvailabilityGrid sorted({.groups = groups(), .sortByEngAvail = true});
    EXPECT_EQ(ids(sorted.source()), QStringList({"loaders", "ex1", "ex3", "ex2", "dozers", "dz1"}));
    MhAvailabilityGrid plain({.groups = groups()});
    EXPECT_EQ(ids(plain.source()), QStringList({"loaders", "ex1", "ex2", "ex3", "dozers", "dz1"}));
    EXPECT_EQ(plain.view()->height(), mhGridHeight(6));
}

TEST_F(AvailabilityGridTest, TapsOpenMachinesClassesAndToggleAClass) {
    std::optional<QString> machine;
    std::optional<FleetGroup> group;
    std::optional<MachineBucket> toggled;
    MhAvailabilityGrid grid({.groups = groups(),
                             .onToggle = [&](MachineBucket b) { toggled = b; },
                             .onOpenMachine = [&](const QString& id) { machine = id; },
                             .onOpenGroup = [&](FleetGroup g) { group = g; }});
    grid.resize(1300, 400);
    grid.show();
    auto* table = grid.view()->table();
    const auto click = [&](int row, int column, int dx) {
        const QRect cell = table->visualRect(grid.source()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + dx, cell.center().y()));
    };
    click(2, 3, 20);
    EXPECT_EQ(machine, std::optional<QString>("ex2"));
    click(4, 3, 20);
    EXPECT_EQ(group, FleetGroup::dozers);
    EXPECT_FALSE(toggled);
    // The chevron at the start of a class row's name toggles the class (the
    // frozen view covers the first column).
    auto* frozen = grid.view()->frozen();
    const QRect first = frozen->visualRect(grid.source()->index(0, 0));
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 14, first.center().y()));
    EXPECT_EQ(toggled, MachineBucket::loaders);
}

TEST_F(AvailabilityGridTest, TheCardsTargetIsHighlighted) {
    const auto highlightedIds = [](const MhAvailabilitySource* s) {
        QStringList out;
        for (const auto& r : s->shown()) {
            if (s->highlighted(r)) out.append(r.machine ? r.machine->machine.id : enumName(*r.group.group));
        }
        return out;
    };
    // After a class tap: the class row.
    MhAvailabilityGrid byClass({.groups = groups(), .cardGroup = FleetGroup::loaders});
    EXPECT_EQ(highlightedIds(byClass.source()), QStringList({"loaders"}));
    // After a machine tap the class is cleared and the machine is marked.
    MhAvailabilityGrid byMachine({.groups = groups(), .cardMachineId = QStringLiteral("ex3")});
    EXPECT_EQ(highlightedIds(byMachine.source()), QStringList({"ex3"}));
    const int row = int(ids(byMachine.source()).indexOf("ex3"));
    EXPECT_TRUE(byMachine.source()->data(byMachine.source()->index(row, 1), Qt::BackgroundRole).isValid());
}

TEST_F(AvailabilityGridTest, CollapsingAClassDropsItsMachinesAndShrinksTheGrid) {
    MhAvailabilityGrid grid({.groups = groups(), .collapsed = {MachineBucket::loaders}});
    EXPECT_EQ(ids(grid.source()), QStringList({"loaders", "dozers", "dz1"}));
    EXPECT_EQ(grid.view()->height(), mhGridHeight(6) - 3 * 40);
    const auto tip = grid.source()->data(grid.source()->index(0, 0), Qt::ToolTipRole).toString();
    EXPECT_EQ(tip, "Show the machines of " + titleOf(FleetGroup::loaders));
    MhAvailabilityGrid open({.groups = groups()});
    EXPECT_EQ(open.source()->data(open.source()->index(0, 0), Qt::ToolTipRole).toString(),
              "Hide the machines of " + titleOf(FleetGroup::loaders));
}

TEST_F(AvailabilityGridTest, CellsAndCaptions) {
    MhAvailabilityGrid grid({.groups = groups(), .extras = {true, false, false, false, false}});
    auto* s = grid.source();
    const auto cell = [&](int row, int col, int role = Qt::DisplayRole) { return s->data(s->index(row, col), role); };
    EXPECT_EQ(cell(1, 0).toString(), "EX1");
    EXPECT_EQ(cell(1, 0, Qt::ToolTipRole).toString(), "EX1 · Excavator");
    EXPECT_EQ(cell(2, 3).toString(), QString(QChar(0x2014)));  // ex2: no meter
    EXPECT_EQ(cell(2, 4).toString(), QString(QChar(0x2014)));
    EXPECT_EQ(cell(1, 4).toString(), "OK");
    EXPECT_EQ(cell(0, 4).toString(), "0 EXCEEDS");
    // Class rows have no reading of their own.
    EXPECT_EQ(cell(0, 10, Qt::ToolTipRole).toString(), "A reading is one machine's: open the class calculator");

    const auto tiles = GroupFigures::of(rows_);
    EXPECT_EQ(mhAvailabilityOver(tiles, "*", std::nullopt, {}), "Whole fleet · 4 machines");
    EXPECT_EQ(mhAvailabilityOver(GroupFigures::of({rows_[0]}), "ex1", std::nullopt, "EX1"), "EX1 · 1 machine");
    EXPECT_EQ(mhAvailabilityOver(GroupFigures::of({rows_[3]}), "*", MachineBucket::dozers, {}),
              titleOf(FleetGroup::dozers) + " · 1 machine");
    EXPECT_EQ(mhCheckFooter({.exceeds = 0, .overShifts = 1, .openStops = 2, .forgotten = 1}),
              "1 shift check · 2 open stops (1 probably forgotten)");
}

}  // namespace
}  // namespace qrd
