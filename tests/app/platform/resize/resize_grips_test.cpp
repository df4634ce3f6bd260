/*
 * Checks the rectangles laid out by around(), on all four sides of a window, and by alongTop(), on
 * its top edge only.
 */
#include "app/platform/resize/resize_grips.h"

#include <gtest/gtest.h>

namespace qrd::resize_grips {
namespace {

TEST(ResizeGrips, AroundCoversEveryEdgeWithoutOverlaps) {
    auto grips = around(QSize(400, 300), 6);
    ASSERT_EQ(grips.size(), 8);
    EXPECT_EQ(grips[0], (Grip{Qt::TopEdge | Qt::LeftEdge, QRect(0, 0, 6, 6)}));
    EXPECT_EQ(grips[3], (Grip{Qt::BottomEdge | Qt::RightEdge, QRect(394, 294, 6, 6)}));
    // Edges follow the corners and fill what they leave: 400 - 2 * 6 = 388 wide here, 300 - 2 * 6
    // = 288 high below.
    EXPECT_EQ(grips[4], (Grip{Qt::TopEdge, QRect(6, 0, 388, 6)}));
    EXPECT_EQ(grips[7], (Grip{Qt::RightEdge, QRect(394, 6, 6, 288)}));
    for (int i = 0; i < grips.size(); ++i) {
        for (int j = i + 1; j < grips.size(); ++j) EXPECT_FALSE(grips[i].rect.intersects(grips[j].rect)) << i << "," << j;
    }
}

TEST(ResizeGrips, AlongTopLeavesTheWindowButtonsAlone) {
    auto grips = alongTop(QSize(1000, 700), 8, 138);
    ASSERT_EQ(grips.size(), 3);
    EXPECT_EQ(grips[0], (Grip{Qt::TopEdge | Qt::LeftEdge, QRect(0, 0, 8, 8)}));
    // The buttons take 138, leaving 1000 - 138 = 862; less two corners of 8, that is 846.
    EXPECT_EQ(grips[1], (Grip{Qt::TopEdge, QRect(8, 0, 846, 8)}));
    EXPECT_EQ(grips[2], (Grip{Qt::TopEdge | Qt::RightEdge, QRect(854, 0, 8, 8)}));
    EXPECT_LE(grips[2].rect.x() + grips[2].rect.width(), 1000 - 138);
}

TEST(ResizeGrips, ATinyWindowGetsNoGrips) {
    EXPECT_TRUE(around(QSize(1, 1), 6).isEmpty());
    // 100 - 138 is negative, so no width is left.
    EXPECT_TRUE(alongTop(QSize(100, 40), 8, 138).isEmpty());
}

}  // namespace
}  // namespace qrd::resize_grips
