/*
 * Pins down the layout rules of the summary grid: which layout a width gets, how a column turns
 * into a grid column, and how row heights, name widths and tile rows are worked out. The tests
 * need no widgets, as they compare returned values only. Many inputs sit on either side of a
 * limit, so a shifted boundary or a changed order of precedence shows up as a wrong number.
 */
#include "app/modules/machine_hours/views/machine_hours_columns.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/components/data/grid_widths.h"

namespace qrd {
namespace {

// Returns a reference into the list from mhSummaryColumns(), so that list must stay alive after
// the call. An unknown key throws, which fails the test at once, since a reference cannot stand
// for "not found".
const MhColumn& summaryColumn(const QString& key) {
    for (const auto& c : mhSummaryColumns()) {
        if (c.key == key) return c;
    }
    throw std::runtime_error("no such column");
}

// The lower limits belong to the wider layout: 600 is already narrow and 900 already wide. NaN is
// false in any less-than test, so checks for "below 600" and "below 900" both fall through to
// wide.
TEST(MhGridWidth, LayoutByOfferedWidth) {
    EXPECT_EQ(MhGridWidth::of(0), MhGridWidth::phone);
    EXPECT_EQ(MhGridWidth::of(599.5), MhGridWidth::phone);
    EXPECT_EQ(MhGridWidth::of(600), MhGridWidth::narrow);
    EXPECT_EQ(MhGridWidth::of(899), MhGridWidth::narrow);
    EXPECT_EQ(MhGridWidth::of(900), MhGridWidth::wide);
    EXPECT_EQ(MhGridWidth::of(std::numeric_limits<qreal>::infinity()), MhGridWidth::wide);
    EXPECT_EQ(MhGridWidth::of(std::numeric_limits<qreal>::quiet_NaN()), MhGridWidth::wide);
}

TEST(MhColumn, SummaryColumnsInOrderWithTheirWidths) {
    QStringList keys;
    for (const auto& c : mhSummaryColumns()) keys.append(c.key);
    EXPECT_EQ(keys, QStringList({"class", "machines", "eng", "prod", "util", "meter", "exceed", "th", "engh", "opsh",
                                 "tap", "tapm", "smr"}));
    const auto& cls = summaryColumn("class");
    EXPECT_EQ(cls.widthIn(MhGridWidth::wide), 196);
    EXPECT_EQ(cls.widthIn(MhGridWidth::narrow), 156);
    EXPECT_EQ(cls.widthIn(MhGridWidth::phone), 94);
    const auto& th = summaryColumn("th");
    EXPECT_EQ(th.widthIn(MhGridWidth::phone), 100);
}

TEST(MhColumn, PhoneHeadersShowTheShortLabelAndNameTheWholeColumn) {
    const auto& eng = summaryColumn("eng");
    // The null pointer means that there are no dragged widths. On a phone the short label hides
    // the full name, so the tooltip puts the name before the help; the wide header shows the name
    // itself and its tooltip needs only the help.
    const auto phone = eng.toGrid(MhGridWidth::phone, nullptr);
    EXPECT_EQ(phone.header, "ENG AVAIL");
    EXPECT_EQ(phone.tooltip, QStringLiteral("Engineering availability: (TH − Eng) ÷ TH, with the hours summed over the class"));
    EXPECT_FALSE(phone.sortable);
    EXPECT_TRUE(phone.alignRight);
    EXPECT_EQ(phone.width, 76);
    EXPECT_EQ(summaryColumn("prod").toGrid(MhGridWidth::phone, nullptr).header, "PROD AVAIL");
    EXPECT_EQ(summaryColumn("util").toGrid(MhGridWidth::phone, nullptr).header, "UTIL");

    const auto wide = eng.toGrid(MhGridWidth::wide, nullptr);
    EXPECT_EQ(wide.header, "ENGINEERING AVAILABILITY");
    EXPECT_EQ(wide.tooltip, QStringLiteral("(TH − Eng) ÷ TH, with the hours summed over the class"));
    EXPECT_TRUE(wide.sortable);

    // Without help and without a short label: no tooltip; label columns align left.
    const auto cls = summaryColumn("class").toGrid(MhGridWidth::phone, nullptr);
    EXPECT_EQ(cls.header, "CLASS");
    EXPECT_TRUE(cls.tooltip.isEmpty());
    EXPECT_FALSE(cls.alignRight);
    // A short label without help names just the column.
    const MhColumn bare{"x", "Some label", MhCellKind::check, 10, 10, std::nullopt, "S"};
    const auto bareGrid = bare.toGrid(MhGridWidth::phone, nullptr);
    EXPECT_EQ(bareGrid.tooltip, "Some label");
    EXPECT_FALSE(bareGrid.alignRight);
}

// A dragged width comes first, even below the layout's own. Otherwise the larger of layout and fit
// is used: 196 against 250 gives 250, and 196 against 100 stays 196. Dragged widths are kept by
// column key, so setting "class" leaves "th" at 100.
TEST(MhColumn, DraggedWidthsWinOverTheLayoutAndTheFit) {
    const auto& cls = summaryColumn("class");
    GridWidths widths;
    EXPECT_EQ(cls.toGrid(MhGridWidth::wide, &widths, 250).width, 250);  // raised to fit
    EXPECT_EQ(cls.toGrid(MhGridWidth::wide, &widths, 100).width, 196);  // never lowered
    widths.set("class", 120);
    EXPECT_EQ(cls.toGrid(MhGridWidth::wide, &widths, 250).width, 120);
    EXPECT_EQ(summaryColumn("th").toGrid(MhGridWidth::wide, &widths).width, 100);
}

TEST(MhGeometry, GridHeightShowsEveryRow) {
    // With no rows, 64 px remain; each row adds 40.
    EXPECT_EQ(mhGridHeight(0), 64);
    EXPECT_EQ(mhGridHeight(7), 7 * 40 + 64);
    // Collapsing a class of three machines shrinks the grid by 120 px.
    EXPECT_EQ(mhGridHeight(10) - mhGridHeight(7), 120);
}

TEST(MhGeometry, NameColumnWidthStaysBetweenTheDefaultAndFortyPercent) {
    // Room for the name: ceil(W) + 1 + 45 + extra.
    EXPECT_EQ(mhNameColumnWidth({100.2, 80}, 164, 1000, 26), 173);
    // Never narrower than the default.
    EXPECT_EQ(mhNameColumnWidth({20}, 164, 1000, 26), 164);
    // With no names to measure, the default stands.
    EXPECT_EQ(mhNameColumnWidth({}, 116, 500, 0), 116);
    // A long fleet number on a 1000-wide grid stops at 400 ...
    EXPECT_EQ(mhNameColumnWidth({900}, 164, 1000, 26), 400);
    // ... unless the default is wider.
    EXPECT_EQ(mhNameColumnWidth({900}, 164, 300, 26), 164);
}

// The first number is the tiles per row, the second the rows. Below 600 there are two places per
// row even for a single tile; from 600 up, the tiles share one row, so three tiles give three
// places.
TEST(MhGeometry, TileRows) {
    EXPECT_EQ(mhTileRows(3, 500), (MhTileRows{2, 2}));  // two, then one beside an empty slot
    EXPECT_EQ(mhTileRows(4, 599), (MhTileRows{2, 2}));
    EXPECT_EQ(mhTileRows(1, 400), (MhTileRows{2, 1}));
    EXPECT_EQ(mhTileRows(4, 600), (MhTileRows{4, 1}));
    EXPECT_EQ(mhTileRows(3, 1440), (MhTileRows{3, 1}));
    EXPECT_EQ(mhTileRows(0, 1440), (MhTileRows{}));
}

}  // namespace
}  // namespace qrd
