/*
 * Tests the availability view from its grid up to the whole section. The first fixture hands four
 * prepared machine figures to MhAvailabilityGrid and checks columns, row order, clicks,
 * highlighting and cell texts. The second computes figures from shifts, meter readings and stops,
 * then packs them into the inputs that MachineHoursAvailability draws as tiles, grid and card.
 * Both fixtures fix the time zone before they build any figures. The last tests cover scrolling an
 * opened card into view and taking screenshots.
 */
#include "app/modules/machine_hours/views/machine_hours_availability.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/components/cards/stat_tile.h"
#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "app/modules/machine_hours/views/machine_hours_shots.h"
#include "support/fixed_tz.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using mh_test::fig;
using mh_test::L;

class AvailabilityGridTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the zone has to stay above
    // figures_, whose window is built from local times. For the same reason rows_ comes before
    // figures_.
    const test::FixedTz tz_{"Africa/Johannesburg"};
    QList<MachineFigures> rows_{fig("ex1", MachineClass::excavator, 300, 0, 60),
                                fig("ex2", MachineClass::excavator),
                                fig("ex3", MachineClass::excavator, 10, 0, 60),
                                fig("dz1", MachineClass::dozer, 100, 0, 60)};
    MachineHoursFigures figures_{mh_test::windowOf(L(2, 6), L(2, 18)), rows_, std::nullopt};
    // Groups are built anew on each call, with a filter that keeps the machines without a meter as
    // well.
    QList<AvailabilityGroup> groups() const { return mhAvailabilityGroups(figures_, rows_, AvailabilityShow::all); }

    static QStringList ids(const MhAvailabilitySource* s) {
        QStringList out;
        // A row without a machine is a class row and is listed by the name of its group, so one
        // list shows both the classes and the machines under them.
        for (const auto& r : s->shown()) out.append(r.machine ? r.machine->machine.id : enumName(*r.group.group));
        return out;
    }
};

TEST_F(AvailabilityGridTest, ExtraColumnsComeInTheirFixedOrderAfterSmr) {
    QStringList keys;
    // The five flags switch on optional columns. Two of them are set here and add four columns to
    // the ten fixed ones, so a flag can stand for more than one column.
    for (const auto& c : mhAvailabilityColumnsFor({true, false, true, false, false})) keys.append(c.key);
    EXPECT_EQ(keys, QStringList({"machine", "eng", "prod", "util", "check", "th", "engh", "opsh", "tap", "smr",
                                 "smrStart", "smrEnd", "stops", "open"}));
    EXPECT_EQ(mhAvailabilityColumnsFor({}).size(), 10);
    // With all five flags set, eight columns join the ten fixed ones.
    EXPECT_EQ(mhAvailabilityColumnsFor({true, true, true, true, true}).size(), 18);
}

TEST_F(AvailabilityGridTest, StartsSortedByEngineeringAvailabilityWhenAsked) {
    MhAvailabilityGrid sorted({.groups = groups(), .sortByEngAvail = true});
    // Sorting works inside a class: ex3 moves ahead of ex2, but the loaders stay before the dozers
    // and each class row stays above its machines.
    EXPECT_EQ(ids(sorted.source()), QStringList({"loaders", "ex1", "ex3", "ex2", "dozers", "dz1"}));
    MhAvailabilityGrid plain({.groups = groups()});
    EXPECT_EQ(ids(plain.source()), QStringList({"loaders", "ex1", "ex2", "ex3", "dozers", "dz1"}));
    // Six rows: two classes and four machines.
    EXPECT_EQ(plain.view()->height(), mhGridHeight(6));
}

// The frozen first column is a second view over the table's left edge: it
// looks like the table (the properties the theme's rules match, its font)
// without a sheet of its own.
TEST_F(AvailabilityGridTest, TheFrozenColumnLooksLikeTheTableWithoutASheet) {
    MhAvailabilityGrid grid({.groups = groups()});
    auto* table = grid.findChild<QTableView*>("mh.grid.table");
    auto* frozen = grid.findChild<QTableView*>("mh.grid.frozen");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->styleSheet().isEmpty()) << frozen->styleSheet().toStdString();
    for (const QByteArray& name : table->dynamicPropertyNames()) {
        // Properties with this prefix may differ between the two views, so they are left out of
        // the comparison.
        if (name.startsWith("qrdSurface")) continue;
        EXPECT_EQ(frozen->property(name.constData()), table->property(name.constData())) << name.constData();
    }
    EXPECT_EQ(frozen->font(), table->font());
    // With different header heights the rows of the two views would no longer line up.
    EXPECT_EQ(frozen->horizontalHeader()->height(), table->horizontalHeader()->height());
}

TEST_F(AvailabilityGridTest, TapsOpenMachinesClassesAndToggleAClass) {
    std::optional<QString> machine;
    std::optional<FleetGroup> group;
    std::optional<MachineBucket> toggled;
    MhAvailabilityGrid grid({.groups = groups(),
                             .onToggle = [&](MachineBucket b) { toggled = b; },
                             .onOpenMachine = [&](const QString& id) { machine = id; },
                             .onOpenGroup = [&](FleetGroup g) { group = g; }});
    // The grid needs a real size and must be shown, because the click positions below come from
    // the laid-out cells.
    grid.resize(1300, 400);
    grid.show();
    auto* table = grid.view()->table();
    const auto click = [&](int row, int column, int dx) {
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the table itself.
        const QRect cell = table->visualRect(grid.source()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + dx, cell.center().y()));
    };
    // Rows count classes and machines together: 0 loaders, 1 ex1, 2 ex2, 3 ex3, 4 dozers, 5 dz1.
    // Row 2 is therefore a machine and row 4 a class.
    click(2, 3, 20);
    EXPECT_EQ(machine, std::optional<QString>("ex2"));
    click(4, 3, 20);
    EXPECT_EQ(group, FleetGroup::dozers);
    // A click on a class row away from its chevron opens the class and must not collapse it too.
    EXPECT_FALSE(toggled);
    // The chevron at the start of a class row's name toggles the class (the
    // frozen view covers the first column).
    auto* frozen = grid.view()->frozen();
    const QRect first = frozen->visualRect(grid.source()->index(0, 0));
    // 14 pixels from the left edge of the cell lands on the chevron.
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
    // The row is looked up by id because its number depends on the class rows above it.
    const int row = int(ids(byMachine.source()).indexOf("ex3"));
    // Column 1 is checked so that the mark is known to reach beyond the name cell.
    EXPECT_TRUE(byMachine.source()->data(byMachine.source()->index(row, 1), Qt::BackgroundRole).isValid());
}

TEST_F(AvailabilityGridTest, CollapsingAClassDropsItsMachinesAndShrinksTheGrid) {
    MhAvailabilityGrid grid({.groups = groups(), .collapsed = {MachineBucket::loaders}});
    EXPECT_EQ(ids(grid.source()), QStringList({"loaders", "dozers", "dz1"}));
    // The three loaders disappear and each row is 40 pixels high, so the grid loses 120 pixels.
    // The class row itself stays, which keeps the class reachable for opening again.
    EXPECT_EQ(grid.view()->height(), mhGridHeight(6) - 3 * 40);
    const auto tip = grid.source()->data(grid.source()->index(0, 0), Qt::ToolTipRole).toString();
    // The tooltip names what a click would do next, so a collapsed class offers to show its
    // machines and an open one to hide them.
    EXPECT_EQ(tip, "Show the machines of " + titleOf(FleetGroup::loaders));
    MhAvailabilityGrid open({.groups = groups()});
    EXPECT_EQ(open.source()->data(open.source()->index(0, 0), Qt::ToolTipRole).toString(),
              "Hide the machines of " + titleOf(FleetGroup::loaders));
}

TEST_F(AvailabilityGridTest, CellsAndCaptions) {
    // The first extra is switched on because column 10 is read below: the fixed columns are
    // numbered 0 to 9, so 10 is the first optional one.
    MhAvailabilityGrid grid({.groups = groups(), .extras = {true, false, false, false, false}});
    auto* s = grid.source();
    const auto cell = [&](int row, int col, int role = Qt::DisplayRole) { return s->data(s->index(row, col), role); };
    EXPECT_EQ(cell(1, 0).toString(), "EX1");
    EXPECT_EQ(cell(1, 0, Qt::ToolTipRole).toString(), "EX1 · Excavator");
    EXPECT_EQ(cell(2, 3).toString(), QString(QChar(0x2014)));  // ex2: no meter
    EXPECT_EQ(cell(2, 4).toString(), QString(QChar(0x2014)));
    // The same column reads as a verdict on a machine row and as a count on a class row, hence
    // "OK" here and "0 EXCEEDS" on row 0.
    EXPECT_EQ(cell(1, 4).toString(), "OK");
    EXPECT_EQ(cell(0, 4).toString(), "0 EXCEEDS");
    // Class rows have no reading of their own.
    EXPECT_EQ(cell(0, 10, Qt::ToolTipRole).toString(), "A reading is one machine's: open the class calculator");

    const auto tiles = GroupFigures::of(rows_);
    // "*" stands for no single machine. The caption then names the whole fleet, or the class when
    // a bucket is given; a machine id makes it use the name passed last. The count follows
    // singular and plural.
    EXPECT_EQ(mhAvailabilityOver(tiles, "*", std::nullopt, {}), "Whole fleet · 4 machines");
    EXPECT_EQ(mhAvailabilityOver(GroupFigures::of({rows_[0]}), "ex1", std::nullopt, "EX1"), "EX1 · 1 machine");
    EXPECT_EQ(mhAvailabilityOver(GroupFigures::of({rows_[3]}), "*", MachineBucket::dozers, {}),
              titleOf(FleetGroup::dozers) + " · 1 machine");
    // A count of zero is left out, so no exceeds part appears, and the forgotten stops are shown
    // in brackets as a share of the open ones.
    EXPECT_EQ(mhCheckFooter({.exceeds = 0, .overShifts = 1, .openStops = 2, .forgotten = 1}),
              "1 shift check · 2 open stops (1 probably forgotten)");
}

// ---- The section -----------------------------------------------------------------

using mh_test::dayShift;
using mh_test::nightShift;
using mh_test::ran;
using mh_test::stop;

// A day and a night at one site, computed as the page computes them: two
// excavators, three trucks (one never read), a dozer; stops that overlap,
// one left open, a pit-wide blast.
class AvailabilitySectionTest : public ::testing::Test {
protected:
    const test::FixedTz tz_{"Africa/Johannesburg"};
    // Computed through a static function during construction, after tz_ has set the zone that the
    // local times rely on.
    MachineHoursFigures figures_ = compute();

    static MachineHoursFigures compute() {
        using mh_test::machine;
        const Shift day = dayShift(), night = nightShift();
        const QList<Machine> fleet{machine("ex1", "EX01"), machine("ex2", "EX02"),
                                   machine("ad1", "AD01", MachineClass::adt), machine("ad2", "AD02", MachineClass::adt),
                                   machine("ad3", "AD03", MachineClass::adt),
                                   machine("dz1", "DZ01", MachineClass::dozer)};
        // Each night starts at the number on which the day ended, for example 1010.5 for ex1, so
        // the readings of a machine run on without a gap. ad2 has a day only, and ad3 has no
        // entry, which makes it the machine without a meter.
        QList<MachineMeterReading> readings;
        readings += ran("ex1", day, 1000, 1010.5);
        readings += ran("ex1", night, 1010.5, 1019.0);
        readings += ran("ex2", day, 2000, 2011.0);
        readings += ran("ex2", night, 2011.0, 2022.0);
        readings += ran("ad1", day, 500, 509.2);
        readings += ran("ad1", night, 509.2, 519.0);
        readings += ran("ad2", day, 700, 705.0);
        readings += ran("dz1", day, 300, 312.5);
        readings += ran("dz1", night, 312.5, 318.0);
        // s1 runs from 08:00 to 09:30 and s2 from 09:00 to 10:00 on the same machine, so they
        // share half an hour. s3 has no end and counts as open. s4 names no machine, which makes
        // it apply to the whole pit.
        const QList<Downtime> stops{
            stop("s1", QStringLiteral("ex1"), DowntimeCategory::engineering, L(2, 8), L(2, 9, 30)),
            stop("s2", QStringLiteral("ex1"), DowntimeCategory::production, L(2, 9), L(2, 10)),
            stop("s3", QStringLiteral("ad2"), DowntimeCategory::engineering, L(2, 14), std::nullopt),
            stop("s4", std::nullopt, DowntimeCategory::blasting, L(2, 12), L(2, 12, 45)),
        };
        // The window covers 24 hours, from 06:00 on the 2nd to 06:00 on the 3rd, and the figures
        // are taken an hour after it closes.
        return machineHoursFigures(true, mh_test::windowOf(L(2, 6), L(3, 6)), {}, fleet, L(3, 7), readings,
                                   {day, night}, QStringLiteral("s1"), stops);
    }

    MhAvailabilityInputs inputs(AvailabilityShow show = AvailabilityShow::all) const {
        const auto rows = figures_.machines();
        MhAvailabilityInputs in;
        in.tiles = GroupFigures::of(rows);
        // The filter narrows the groups for the grid, while the tiles and the check counts are
        // taken from the unfiltered rows.
        in.groups = mhAvailabilityGroups(figures_, rows, show);
        in.checks = CheckCounts::of(rows);
        in.over = mhAvailabilityOver(*in.tiles, "*", std::nullopt, {});
        in.show = show;
        in.now = L(3, 7);
        // The callback captures the fixture, so a section given these inputs must not outlive the
        // test.
        in.fleetNoOf = [this](const QString& id) { return figures_.byId().value(id).machine.fleetNo; };
        return in;
    }
    MhAvailabilityInputs withMachineCard(const QString& id) const {
        auto in = inputs();
        in.cardMachineId = id;
        // The id marks the row in the grid and the card holds the content; they are set together
        // so that both speak of the same machine.
        in.card = figures_.cardFor(figures_.byId().value(id));
        return in;
    }
    MhAvailabilityInputs withClassCard(FleetGroup g) const {
        auto in = inputs();
        in.cardGroup = g;
        in.card = figures_.cardForGroup(figures_.group(g));
        return in;
    }
};

TEST_F(AvailabilitySectionTest, TilesCaptionGridAndCard) {
    MachineHoursAvailability section(withMachineCard("ex1"));
    const auto* over = section.findChild<QLabel*>("mh.availability.over");
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->text(), "Whole fleet · 6 machines");
    const auto* eng = section.findChild<StatTile*>("mh.availability.tile.eng");
    ASSERT_NE(eng, nullptr);
    const auto& r = GroupFigures::of(figures_.machines()).rollUp;
    // The expected text is built from the same roll-up that feeds the tile, so this checks the
    // wording and the choice of figures, not the arithmetic behind them.
    EXPECT_EQ(eng->subText(), std::optional<QString>(QStringLiteral("Eng %1 h of TH %2 h")
                                                         .arg(mhHours(r.engineeringMinutes))
                                                         .arg(mhHours(r.windowMinutes))));
    EXPECT_TRUE(section.findChild<StatTile*>("mh.availability.tile.prod")->subText()->startsWith("Ops "));
    // Five of six machines have a meter: "SMR … h of … h · 5 of 6".
    EXPECT_TRUE(section.findChild<StatTile*>("mh.availability.tile.util")->subText()->endsWith(" · 5 of 6"));
    const auto* check = section.findChild<StatTile*>("mh.availability.tile.check");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->options().unit, std::optional<QString>("EXCEEDS"));
    EXPECT_EQ(check->subText(), std::optional<QString>(mhCheckFooter(CheckCounts::of(figures_.machines()))));
    ASSERT_NE(section.grid(), nullptr);
    // Loaders, trucks and dozers with their machines.
    EXPECT_EQ(section.grid()->height(), mhGridHeight(3 + 6));
    ASSERT_NE(section.card(), nullptr);
    EXPECT_EQ(section.card()->objectName(), "mh.card");
    // A machine card has one sheet; a class card has two, as the next test checks.
    EXPECT_EQ(section.card()->sheets().size(), 1);
    // Some trucks lack a meter: the footnote explains the star.
    EXPECT_NE(section.findChild<QLabel*>("mh.availability.footnote"), nullptr);
}

TEST_F(AvailabilitySectionTest, CollapsingAClassShrinksTheGridAndSurvivesNewInputs) {
    MachineHoursAvailability section(inputs());
    section.toggle(MachineBucket::adt);
    EXPECT_EQ(section.collapsed(), QList<MachineBucket>{MachineBucket::adt});
    ASSERT_NE(section.grid(), nullptr);
    // The three trucks are hidden, which leaves three class rows and three machines.
    EXPECT_EQ(section.grid()->height(), mhGridHeight(3 + 3));
    // The collapsed classes are kept by the section and are not part of the inputs, so handing
    // over new inputs must not open the class again.
    section.setInputs(withClassCard(FleetGroup::adt));
    EXPECT_EQ(section.grid()->height(), mhGridHeight(3 + 3));
    EXPECT_EQ(section.card()->sheets().size(), 2);  // availability and utilisation lines
    section.toggle(MachineBucket::adt);
    EXPECT_TRUE(section.collapsed().isEmpty());
    EXPECT_EQ(section.grid()->height(), mhGridHeight(3 + 6));
}

TEST_F(AvailabilitySectionTest, EmptyLoadingAndNothing) {
    // Narrowed to the metered machines, the No meter filter leaves no class.
    QList<MachineFigures> metered;
    for (const auto& m : figures_.machines()) {
        // Drops ad3, the one machine without a reading, so that the filter for machines without a
        // meter finds nothing.
        if (m.smrKnown()) metered.append(m);
    }
    // inputs() works on the whole fleet, so tiles and groups are replaced afterwards with the
    // narrowed list; otherwise ad3 would still fill the grid.
    MhAvailabilityInputs in = inputs(AvailabilityShow::noMeter);
    in.tiles = GroupFigures::of(metered);
    in.groups = mhAvailabilityGroups(figures_, metered, AvailabilityShow::noMeter);
    MachineHoursAvailability none(in);
    // With no group left, the section builds no grid at all and puts a notice in its place.
    ASSERT_EQ(none.grid(), nullptr);
    const auto* empty = none.findChild<QWidget*>("mh.availability.empty");
    ASSERT_NE(empty, nullptr);
    const auto labels = empty->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), "No machine here is no meter.");
    // The tiles still count every machine in scope.
    EXPECT_NE(none.findChild<StatTile*>("mh.availability.tile.check"), nullptr);

    MachineHoursAvailability loading({.loading = true});
    EXPECT_NE(loading.findChild<QWidget*>("mh.skeleton"), nullptr);
    // While loading, the skeleton takes the place of the tiles.
    EXPECT_EQ(loading.findChild<StatTile*>("mh.availability.tile.eng"), nullptr);
    // Default inputs are neither loading nor filled, so the section shows neither tiles nor a
    // grid.
    MachineHoursAvailability nothing({});
    EXPECT_EQ(nothing.findChild<StatTile*>(), nullptr);
    EXPECT_EQ(nothing.grid(), nullptr);
}

TEST(MhRevealOffset, ScrollsOnlyACardThatLiesLow) {
    struct Case {
        int scrolled, top, visible;
        std::optional<int> to;
    };
    // With 900 visible, a card at 779 stays put and one at 780 scrolls. The target leaves a tenth
    // of the visible height above the card: 0 + 780 - 90 = 690, and 200 + 1500 - 90 = 1610. A
    // visible height of zero, as before layout, gives no target.
    for (const auto& c : {Case{0, 500, 900, std::nullopt}, Case{0, 779, 900, std::nullopt}, Case{0, 780, 900, 690},
                          Case{200, 1500, 900, 1610}, Case{0, 50, 0, std::nullopt}}) {
        EXPECT_EQ(mhRevealOffset(c.scrolled, c.top, c.visible), c.to) << c.scrolled << " " << c.top << " " << c.visible;
    }
}

TEST_F(AvailabilitySectionTest, OpeningAMachineScrollsItsCardIntoView) {
    QScrollArea page;
    page.setWidgetResizable(true);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    // The spacer pushes the section down so that its card starts low enough on the page to need
    // scrolling.
    v->addSpacing(700);
    MachineHoursAvailability* section = nullptr;
    MhAvailabilityInputs in = inputs();
    // The lambda captures the pointer by reference while it is still null. That works because it
    // runs on a click, after the section has been created and assigned.
    in.onOpenMachine = [&](const QString& id) { section->setInputs(withMachineCard(id)); };
    section = new MachineHoursAvailability(in);
    v->addWidget(section);
    // The scroll area takes ownership of the body, and the body's layout has made it the parent of
    // the section, so neither is deleted by hand.
    page.setWidget(body);
    page.resize(1440, 900);
    page.show();
    // Lets the layout settle, so that the bar is known to rest at 0 before the click and the cell
    // positions are valid.
    QApplication::processEvents();
    ASSERT_EQ(page.verticalScrollBar()->value(), 0);

    auto* table = section->grid()->view()->table();
    // Row 0 is the class row of the loaders, so row 1 is their first machine.
    const QRect cell = table->visualRect(section->grid()->source()->index(1, 3));  // EX01
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_NE(section->card(), nullptr);
    // The scroll does not have to be complete when the click returns, so the test keeps the event
    // loop running until the bar moves.
    EXPECT_TRUE(test::waitFor([&] { return page.verticalScrollBar()->value() > 0; }, 30000));
    EXPECT_TRUE(test::waitFor(
        [&] {
            const int top = section->card()->mapTo(page.viewport(), QPoint(0, 0)).y();
            // The card should come to rest a tenth of the viewport below its top, within 2 pixels.
            // On a page too short for that the bar stops at its maximum, which is accepted as
            // well.
            return std::abs(top - page.viewport()->height() / 10) <= 2 ||
                   page.verticalScrollBar()->value() == page.verticalScrollBar()->maximum();
        },
        30000));
}

TEST_F(AvailabilitySectionTest, Screenshots) {
    // shoot is given a function that creates the widget, not a finished one. The two card shots
    // also name the card's title as the part to bring into view; the skeleton has no card and is
    // stretched instead.
    mh_test::shoot([&] { return new MachineHoursAvailability(withMachineCard("ex1")); }, "availability_machine_card",
                   {.reveal = "mh.card.title"});
    mh_test::shoot([&] { return new MachineHoursAvailability(withClassCard(FleetGroup::adt)); },
                   "availability_class_card", {.reveal = "mh.card.title"});
    mh_test::shoot([] { return new MachineHoursAvailability({.loading = true}); }, "availability_skeleton",
                   {.stretch = true});
}

}  // namespace
}  // namespace qrd
