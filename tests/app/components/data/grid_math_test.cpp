/*
 * Pins the sums behind a data grid: placeholder rows and columns, chip lists cut short, hatch
 * lines, sideways scrolling and the sign of a variance. These are free functions called with plain
 * numbers and strings, so their tests are lists of inputs and results, many picked at the edges.
 * The last test needs an object, since GridWidths keeps stored column widths and announces changes
 * through a signal.
 */
#include "app/components/data/grid_math.h"
#include "app/components/data/grid_widths.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace qrd::grid {
namespace {

TEST(GridCellText, EmptyShowsDashes) {
    EXPECT_EQ(cellText(""), "--");
    EXPECT_EQ(cellText("EX-01"), "EX-01");
}

TEST(GridSkeletonLayout, RowsAndColumns) {
    // The row count grows with the height but is held between 1 and 8, so a height of 10 still
    // gives a row and an infinite one stays finite.
    EXPECT_EQ(skeletonRows(300), 6);
    EXPECT_EQ(skeletonRows(100), 1);
    EXPECT_EQ(skeletonRows(10), 1);
    EXPECT_EQ(skeletonRows(2000), 8);
    EXPECT_EQ(skeletonRows(std::numeric_limits<qreal>::infinity()), 8);
    EXPECT_EQ(skeletonColumns(6, 500), 3);
    EXPECT_EQ(skeletonColumns(2, 500), 2);
    EXPECT_EQ(skeletonColumns(6, 599.9), 3);
    EXPECT_EQ(skeletonColumns(6, 600), 6);
    EXPECT_EQ(skeletonColumns(6, std::numeric_limits<qreal>::infinity()), 6);
}

TEST(GridSkeletonLayout, FactorsCycleAndTheFirstColumnIsDouble) {
    EXPECT_DOUBLE_EQ(skeletonFactor(0, 0), 0.62);
    EXPECT_DOUBLE_EQ(skeletonFactor(1, 0), 0.40);
    EXPECT_DOUBLE_EQ(skeletonFactor(2, 3), 0.34);
    EXPECT_DOUBLE_EQ(skeletonFactor(3, 3), 0.62);
    // Three columns with a double first one make four shares: 400 / 4 = 100, so 200, 100, 100.
    EXPECT_EQ(skeletonColumnWidths(3, 400), QList<qreal>({200, 100, 100}));
}

TEST(ChipOverflow, ShowsKChipsAndCountsTheRest) {
    const QStringList five{"a", "b", "c", "d", "e"};
    auto two = chipOverflow(five, 2);
    EXPECT_EQ(two.chips, QStringList({"a", "b"}));
    EXPECT_EQ(two.moreLabel, "+3");
    EXPECT_EQ(two.moreTooltip, "c\nd\ne");
    EXPECT_TRUE(chipOverflow(five, 5).moreLabel.isEmpty());
    EXPECT_TRUE(chipOverflow(five, 9).moreLabel.isEmpty());
    auto none = chipOverflow(five, 0);
    EXPECT_TRUE(none.chips.isEmpty());
    EXPECT_EQ(none.moreLabel, "+5");
    EXPECT_TRUE(chipOverflow({}, 2).empty);
}

TEST(GridBulkBar, OneRowFromSixHundred) {
    EXPECT_TRUE(bulkBarOnOneRow(600));
    EXPECT_FALSE(bulkBarOnOneRow(599));
    EXPECT_EQ(bulkBarText(3), "3 selected");
}

TEST(Hatch, LinesSevenApartFromMinusHeight) {
    // Starts run in steps of 7 from minus the height and stop short of the width: -7, 0, 7, but
    // not 14.
    EXPECT_EQ(hatchStarts(14, 7), QList<qreal>({-7, 0, 7}));
    EXPECT_TRUE(hatchStarts(0, 7).isEmpty());
}

TEST(SidewaysWheel, OnlyWithShiftAndRoomToScroll) {
    EXPECT_FALSE(sidewaysOffset(false, 10, 100, 20));
    EXPECT_FALSE(sidewaysOffset(true, 0, 0, 20));
    EXPECT_FALSE(sidewaysOffset(true, 10, 100, 0));
    // A wheel delta of 20 moves the offset by 32, from 10 to 42; -20 would give -22 and is held at
    // 0.
    EXPECT_DOUBLE_EQ(*sidewaysOffset(true, 10, 100, 20), 42);
    EXPECT_DOUBLE_EQ(*sidewaysOffset(true, 100, 100, 20), 100);  // already at the right end
    EXPECT_DOUBLE_EQ(*sidewaysOffset(true, 10, 100, -20), 0);
}

TEST(Variance, SignAlone) {
    EXPECT_EQ(varianceSign(-7.5), VarianceSign::negative);
    EXPECT_EQ(varianceSign(0), VarianceSign::zero);
    EXPECT_EQ(varianceSign(0.01), VarianceSign::positive);
}

}  // namespace
}  // namespace qrd::grid

namespace qrd {
namespace {

TEST(GridWidths, FreshIsEmptyAndEverySetBumpsTheRevision) {
    GridWidths w;
    QSignalSpy spy(&w, &GridWidths::revisionChanged);
    EXPECT_TRUE(w.isEmpty());
    EXPECT_FALSE(w("name"));
    EXPECT_FALSE(w.widthFor("email", 260, true));  // flexible fills while empty
    EXPECT_EQ(w.widthFor("name", 180), 180);
    EXPECT_TRUE(w.set("name", 200));
    // Storing the same width again still counts as a change, hence revision 2 and two signals.
    EXPECT_TRUE(w.set("name", 200));
    EXPECT_EQ(w.revision(), 2);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(w.isEmpty());
    EXPECT_EQ(w("name"), 200);
    EXPECT_EQ(w.widthFor("email", 260, true), 260);  // stops filling once anything is stored
    EXPECT_EQ(w.keys(), QStringList({"name"}));
}

}  // namespace
}  // namespace qrd
