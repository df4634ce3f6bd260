/*
 * Checks the arithmetic behind loading placeholders against exact numbers: box widths and corner
 * radii, chart bars, text lines, the moving shimmer band and the memory of measured heights. Clock
 * and band form one path: phaseAt turns elapsed microseconds into a phase, or -1 during the delay,
 * and band turns a phase into the strip that crosses a leaf. HeightMemory keeps state between
 * calls, so in its tests the order of the calls matters.
 */
#include "app/components/common/skeleton_math.h"

#include <gtest/gtest.h>
#include <limits>

namespace qrd::skeleton {
namespace {

constexpr qreal kInf = std::numeric_limits<qreal>::infinity();

TEST(SkeletonBoxWidth, FixedFactorAndUnbounded) {
    EXPECT_DOUBLE_EQ(boxWidth(std::nullopt, 0.5, 300), 150);
    EXPECT_DOUBLE_EQ(boxWidth(std::nullopt, std::nullopt, 300), 300);
    EXPECT_DOUBLE_EQ(boxWidth(std::nullopt, std::nullopt, kInf), 0);
    EXPECT_DOUBLE_EQ(boxWidth(120, 0.5, 300), 120);
    EXPECT_DOUBLE_EQ(boxWidth(420, std::nullopt, 300), 300);  // held to the space
}

TEST(SkeletonBoxRadius, CapsuleWhenRadiusExceedsHalfTheShorterSide) {
    EXPECT_DOUBLE_EQ(boxRadius(6, 100, 10), 5);
    EXPECT_DOUBLE_EQ(boxRadius(6, 100, 24), 6);
    EXPECT_DOUBLE_EQ(boxRadius(36, 72, 72), 36);
}

TEST(SkeletonBars, TwentyFourBarsInFourHundredEighty) {
    BarsLayout b = bars(480, 172, 24);
    // The slot is 480 / 24 = 20 and the gap 0.3 of it, 6. That leaves bars 14 wide with half the
    // gap on either side, so the first starts at 3 and the next at 20 + 3 = 23.
    EXPECT_DOUBLE_EQ(b.slot, 20);
    EXPECT_DOUBLE_EQ(b.gap, 6);
    EXPECT_DOUBLE_EQ(b.radius, 6);
    ASSERT_EQ(b.bars.size(), 24);
    EXPECT_DOUBLE_EQ(b.bars[0].width(), 14);
    EXPECT_DOUBLE_EQ(b.bars[0].left(), 3);
    EXPECT_DOUBLE_EQ(b.bars[1].left(), 23);
    EXPECT_DOUBLE_EQ(b.bars[0].height(), 172 * 0.42);
    // The height pattern repeats, so bar 12 is as tall as bar 0.
    EXPECT_DOUBLE_EQ(b.bars[12].height(), b.bars[0].height());
    EXPECT_DOUBLE_EQ(b.bars[6].height(), 172 * 0.90);
    for (const QRectF& r : b.bars) EXPECT_DOUBLE_EQ(r.bottom(), 172);
}

TEST(SkeletonBars, GapAndRadiusCaps) {
    BarsLayout wide = bars(480, 100, 4);  // slot 120: gap capped at 8, radius at 6
    EXPECT_DOUBLE_EQ(wide.gap, 8);
    EXPECT_DOUBLE_EQ(wide.radius, 6);
    // Neither cap applies here: the radius is half the bar's width, (5 - 1.5) / 2 = 1.75.
    BarsLayout narrow = bars(100, 100, 20);  // slot 5: gap 1.5, radius 1.75
    EXPECT_DOUBLE_EQ(narrow.gap, 1.5);
    EXPECT_DOUBLE_EQ(narrow.radius, 1.75);
}

TEST(SkeletonBars, NothingToDraw) {
    EXPECT_TRUE(bars(480, 172, 0).bars.isEmpty());
    EXPECT_TRUE(bars(0, 172, 24).bars.isEmpty());
    EXPECT_TRUE(bars(480, 0, 24).bars.isEmpty());
}

TEST(SkeletonLine, LineBoxAndBar) {
    EXPECT_DOUBLE_EQ(lineBox(16, 1.5, 1.0), 24);
    // The bar is 0.62 of the font size, 16 * 0.62 = 9.92, and the text scale multiplies box and
    // bar alike.
    EXPECT_NEAR(lineBar(16, 1.0), 9.92, 1e-9);
    EXPECT_NEAR(lineBox(16, 1.5, 1.3), 31.2, 1e-9);
    EXPECT_NEAR(lineBar(16, 1.3), 12.896, 1e-9);
    EXPECT_NEAR(lineBox(std::nullopt, std::nullopt, 1.0), 16.8, 1e-9);
}

TEST(ShimmerBand, EntersFromTheLeftAndReachesTheFarRightLast) {
    // Phase 0: the band lies just outside the scope's left edge.
    auto atStart = band(0, 1000, 0, 100);
    // The band is 0.35 of the scope wide. From -350 to 0 it only meets the leaf's left edge, which
    // still counts as a band to draw.
    ASSERT_TRUE(atStart);
    EXPECT_DOUBLE_EQ(atStart->width, 350);
    EXPECT_DOUBLE_EQ(atStart->left, -350);
    // A leaf at the far right is untouched early and touched late.
    EXPECT_FALSE(band(0.2, 1000, 900, 100));
    EXPECT_TRUE(band(0.7, 1000, 900, 100));
    EXPECT_FALSE(band(0.9, 1000, 900, 100));  // already past it
    // Off: no phase or no scope width.
    EXPECT_FALSE(band(-1, 1000, 0, 100));
    EXPECT_FALSE(band(0.5, 0, 0, 100));
    // Past the right edge of the leaf at phase near 1.
    EXPECT_FALSE(band(0.99, 1000, 0, 100));
}

TEST(ShimmerClock, DelayThenRepeatingSweep) {
    EXPECT_EQ(phaseAt(0), -1);
    EXPECT_EQ(phaseAt(399'999), -1);
    EXPECT_DOUBLE_EQ(phaseAt(400'000), 0);
    // After the delay, 800'000 of a 1'600'000 us period is 0.5; a full period wraps to 0 instead
    // of giving 1.
    EXPECT_DOUBLE_EQ(phaseAt(400'000 + 800'000), 0.5);
    EXPECT_DOUBLE_EQ(phaseAt(400'000 + 1'600'000), 0);
    EXPECT_DOUBLE_EQ(phaseAt(400'000 + 2'000'000), 0.25);
    EXPECT_DOUBLE_EQ(phaseAt(10, 0, 0), 0);  // a zero period counts as 1 us
}

TEST(HeightMemory, KeyRoundsTheWidthHalfAwayFromZero) {
    EXPECT_EQ(heightKey("dash.ss.pace", 800.4), "dash.ss.pace@800");
    EXPECT_EQ(heightKey("dash.ss.pace", 800.5), "dash.ss.pace@801");
    EXPECT_EQ(heightKey("x", -2.5), "x@-3");
}

TEST(HeightMemory, FindsTheSameEntryAtANearbyWidth) {
    HeightMemory m;
    m.record("site.running", 800, 212);
    EXPECT_EQ(m.heightOf("site.running", 800.4), 212);
    EXPECT_FALSE(m.heightOf("site.running", 900));
    EXPECT_FALSE(m.heightOf("other", 800));
}

TEST(HeightMemory, IgnoresInfiniteAndNaN) {
    HeightMemory m;
    m.record("a", kInf, 10);
    m.record("a", 10, std::numeric_limits<qreal>::quiet_NaN());
    EXPECT_EQ(m.size(), 0);
    EXPECT_FALSE(m.heightOf("a", kInf));
}

TEST(HeightMemory, ForgetsTheLeastRecentlyUsedAfterSixtyFiveKeys) {
    HeightMemory m;
    // Widths 0 to 64 make 65 distinct keys, one more than the memory holds, so slot@0 is dropped.
    for (int i = 0; i < 65; ++i) m.record("slot", i, 100 + i);
    EXPECT_EQ(m.size(), 64);
    EXPECT_FALSE(m.heightOf("slot", 0));
    EXPECT_EQ(m.heightOf("slot", 1), 101);
    // Reading key 1 made it the most recent; the next insert drops key 2.
    m.record("slot", 65, 165);
    EXPECT_EQ(m.heightOf("slot", 1), 101);
    EXPECT_FALSE(m.heightOf("slot", 2));
    EXPECT_EQ(m.size(), 64);
}

TEST(HeightMemory, RecordingAgainReplacesAndRefreshes) {
    HeightMemory m(3);
    m.record("a", 1, 10);
    m.record("b", 1, 20);
    m.record("a", 1, 11);
    // keys() runs from the least to the most recently used: recording "a" again moves it behind
    // "b" and keeps a single entry.
    EXPECT_EQ(m.keys(), QStringList({"b@1", "a@1"}));
    EXPECT_EQ(m.heightOf("a", 1), 11);
}

}  // namespace
}  // namespace qrd::skeleton
