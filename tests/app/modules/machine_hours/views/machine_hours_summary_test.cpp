/*
 * Checks the summary section from its grid source up to the finished widget. Fixture figures
 * become group rows, which a source sorts and prints by column; the grid puts that source in a
 * table with a frozen first column, and the section adds tiles, a footnote and bars. Clicks and
 * resizes go through the real table, while the cell texts are read straight from a source with no
 * view. Child widgets are found by object name, so those names are part of what is checked.
 */
#include "app/modules/machine_hours/views/machine_hours_summary.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/grid_widths.h"
#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/machine_hours/views/machine_hours_shots.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using mh_test::fig;
using mh_test::L;
using mh_test::shoot;

class SummaryViewTest : public ::testing::Test {
protected:
    const test::FixedTz tz_{"Africa/Johannesburg"};
    // Four of the six machines have a meter: ex1, ex2, ad2 and dz1. That leaves the loaders at 2
    // of 3 for the star and the dozers complete for the case without one.
    MachineHoursFigures figures_{mh_test::windowOf(L(2, 6), L(2, 18)),
                                 {fig("ex1", MachineClass::excavator, 60, 30, 50),
                                  fig("ex2", MachineClass::excavator, 0, 45, 80), fig("ex3", MachineClass::excavator, 20),
                                  fig("ad1", MachineClass::adt, 120, 60), fig("ad2", MachineClass::adt, 0, 0, 90),
                                  fig("dz1", MachineClass::dozer, 0, 30, 105)},
                                 std::nullopt};
    QList<GroupFigures> rows() const { return mhSummaryRows(figures_, std::nullopt); }
};

// Reads the groups in the order on screen, after sorting. It dereferences the group of each row,
// so it must only be used on rows that have one.
QStringList shownGroups(const MhSummarySource* source) {
    QStringList out;
    for (const auto& r : source->shown()) out.append(enumName(*r.figures.group));
    return out;
}

TEST_F(SummaryViewTest, HeaderTapsToggleTheSortAndRowTapsOpenTheShownRow) {
    std::optional<FleetGroup> opened;
    MhSummaryGrid grid(rows(), [&](FleetGroup g) { opened = g; });
    grid.resize(1200, 400);
    grid.show();
    auto* table = grid.view()->table();
    EXPECT_EQ(grid.view()->height(), mhGridHeight(7));
    EXPECT_EQ(table->horizontalHeader()->height(), 52);
    EXPECT_EQ(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The first column is frozen: a second view shows it alone.
    auto* frozen = grid.view()->frozen();
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_TRUE(frozen->isColumnHidden(1));

    const int util = 4;
    ASSERT_EQ(grid.source()->columns()[util].key, "util");
    // Emits the header's own signal, which stands for a tap without needing the pixel position of
    // the section. Three taps give ascending, descending and ascending again.
    table->horizontalHeader()->sectionClicked(util);
    EXPECT_EQ(grid.source()->sortColumn()->ascending, true);
    table->horizontalHeader()->sectionClicked(util);
    EXPECT_EQ(grid.source()->sortColumn()->ascending, false);
    table->horizontalHeader()->sectionClicked(util);  // never unsorted
    ASSERT_TRUE(grid.source()->sortColumn());
    EXPECT_TRUE(grid.source()->sortColumn()->ascending);
    const auto order = shownGroups(grid.source());
    EXPECT_EQ(order.mid(5), QStringList({"trucks", "productionFleet"}));

    // Row 0 as shown, after sorting.
    const QRect first = table->visualRect(grid.source()->index(0, 3));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(opened);
    EXPECT_EQ(enumName(*opened), order[0]);

    // A drag stores the width under the column key; the layout's own widths are not stored.
    EXPECT_TRUE(grid.widths()->isEmpty());
    // Section 7 is the th column, and its width is read back by key. Stored widths thus do not
    // depend on where a column stands.
    table->horizontalHeader()->resizeSection(7, 160);
    EXPECT_EQ((*grid.widths())("th"), std::optional<qreal>(160));
}

TEST_F(SummaryViewTest, CellsPrintTheFiguresWithStarsAndDashes) {
    MhSummarySource source;
    QList<MhGridColumn> columns;
    for (const auto& c : mhSummaryColumns()) columns.append(c.toGrid(MhGridWidth::wide, nullptr));
    source.setColumns(columns);
    source.setRows(rows());
    // Finds a column by its key, so the checks hold if columns change places. It searches the wide
    // columns and must only be used while the source still holds that same list. An unknown key
    // gives an invalid QVariant, whose text is empty.
    const auto cell = [&](int row, const QString& key, int role = Qt::DisplayRole) {
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].key == key) return source.data(source.index(row, c), role);
        }
        return QVariant();
    };
    // Loaders: 2 of 3 metered: utilisation starred with its tooltip.
    EXPECT_TRUE(cell(0, "util").toString().endsWith("*"));
    EXPECT_TRUE(cell(0, "util", Qt::ToolTipRole).toString().startsWith("* over 2 of 3 machines with a meter"));
    EXPECT_EQ(cell(0, "meter").toString(), "2 of 3");
    // Three loaders over the twelve-hour window give 36 hours, whether or not they have a meter.
    EXPECT_EQ(cell(0, "th").toString(), "36.00");
    // Dozers: every machine metered: no star.
    EXPECT_FALSE(cell(4, "util").toString().endsWith("*"));
    // rdt has no machine: dashes with their reasons; counts print 0.
    EXPECT_EQ(cell(2, "eng").toString(), QString(QChar(0x2014)));
    EXPECT_FALSE(cell(2, "eng", Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(cell(2, "smr").toString(), QString(QChar(0x2014)));
    EXPECT_EQ(cell(2, "smr", Qt::ToolTipRole).toString(), "no meter reading in period");
    EXPECT_EQ(cell(2, "machines").toString(), "0");
    // Phone headers.
    QList<MhGridColumn> phone;
    for (const auto& c : mhSummaryColumns()) phone.append(c.toGrid(MhGridWidth::phone, nullptr));
    source.setColumns(phone);
    EXPECT_EQ(source.columns()[2].header, "ENG AVAIL");
    // The header from the model carries a line break in place of the space, so taking the break
    // out leaves the two words joined. A header left on one line would keep its space and fail
    // here.
    EXPECT_EQ(source.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString().remove('\n'), "ENGAVAIL");
    EXPECT_EQ(source.headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Engineering availability: (TH − Eng) ÷ TH, with the hours summed over the class"));
}

TEST_F(SummaryViewTest, TheSectionShowsTilesGridFootnoteAndBars) {
    MachineHoursSummary section({.tiles = mhSummaryTiles(figures_, std::nullopt), .rows = rows()});
    auto* eng = section.findChild<StatTile*>("mh.summary.tile.eng");
    ASSERT_NE(eng, nullptr);
    EXPECT_EQ(eng->subText(), std::optional<QString>("Production fleet · 6 machines"));
    // Six machines count for the fleet, but utilisation can only speak for the four with a meter,
    // so this tile names its own basis.
    EXPECT_EQ(section.findChild<StatTile*>("mh.summary.tile.util")->subText(),
              std::optional<QString>("meter for 4 of 6"));
    EXPECT_NE(section.findChild<QLabel*>("mh.summary.footnote"), nullptr);
    EXPECT_NE(section.findChild<QWidget*>("mh.where.loaders"), nullptr);
    EXPECT_EQ(section.findChild<QWidget*>("mh.where.trucks"), nullptr);  // totals have no bar
    EXPECT_EQ(section.findChild<QWidget*>("mh.where.rdt"), nullptr);     // nor classes without machines
    EXPECT_NE(section.findChild<QWidget*>("mh.where.loaders.engineering"), nullptr);

    MachineHoursSummary loading({.loading = true});
    EXPECT_NE(loading.findChild<QWidget*>("mh.skeleton"), nullptr);
    EXPECT_EQ(loading.findChildren<SkeletonBox*>().size() >= 6, true);
    // With neither rows nor the loading flag the section stays without tiles and grid, and shows
    // no empty table.
    MachineHoursSummary nothing({});
    EXPECT_EQ(nothing.findChild<StatTile*>(), nullptr);
    EXPECT_EQ(nothing.findChild<QWidget*>("mh.summary.grid"), nullptr);
}

TEST(MhWrapHeader, LongHeadersTakeTwoLines) {
    const QFontMetricsF fm(QFont{});
    const QString head = "ENGINEERING AVAILABILITY";
    EXPECT_EQ(mhWrapHeader("TH", fm, 40), "TH");
    EXPECT_EQ(mhWrapHeader(head, fm, fm.horizontalAdvance(head) + 1), head);
    // The room is one pixel more than the wider word needs, so each word fits on a line but the
    // whole text does not. Measuring with the same metrics keeps this true for whatever font the
    // machine has.
    EXPECT_EQ(mhWrapHeader(head, fm, std::max(fm.horizontalAdvance("AVAILABILITY"), fm.horizontalAdvance("ENGINEERING")) + 1), "ENGINEERING\nAVAILABILITY");
}

TEST_F(SummaryViewTest, Screenshots) {
    // The builder runs once for each theme and the page in shoot takes ownership of the result, so
    // it must return a new widget on each call.
    shoot([&] { return new MachineHoursSummary({.tiles = mhSummaryTiles(figures_, std::nullopt), .rows = rows()}); },
          "summary");
    shoot([] { return new MachineHoursSummary({.loading = true}); }, "summary_skeleton");
}

}  // namespace
}  // namespace qrd
