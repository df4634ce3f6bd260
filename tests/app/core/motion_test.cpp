/*
 * Pins the timing curve of list entrances and soft fades at exact points. An entrance waits for a
 * delay set by its index, then fades in while sliding up to its place over 220 ms, both on the
 * same ease-out cubic.
 */
#include "app/core/motion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace qrd {
namespace {

TEST(Motion, EntranceOfIndexTenStartsAfter450ms) {
    EXPECT_EQ(Motion::enterDelay(10), 450ms);
    EXPECT_EQ(Motion::enterEnd(10), 670ms);
    const auto before = Motion::enterFrame(450ms, 10, 100);
    EXPECT_DOUBLE_EQ(before.opacity, 0.0);
    EXPECT_DOUBLE_EQ(before.offsetY, 3.0);  // 0.03 of the height, below its place
    const auto done = Motion::enterFrame(670ms, 10, 100);
    EXPECT_DOUBLE_EQ(done.opacity, 1.0);
    EXPECT_DOUBLE_EQ(done.offsetY, 0.0);
}

TEST(Motion, EaseOutCubicAtItsPoints) {
    EXPECT_DOUBLE_EQ(Motion::easeOutCubic(0), 0);
    EXPECT_DOUBLE_EQ(Motion::easeOutCubic(0.5), 0.875);
    EXPECT_DOUBLE_EQ(Motion::easeOutCubic(1), 1);
    EXPECT_DOUBLE_EQ(Motion::easeOutCubic(2), 1);
    // Halfway through 220 ms the curve stands at 1 - 0.5³ = 0.875. The slide is 0.03 × 200 = 6, of
    // which 0.125 is left.
    const auto half = Motion::enterFrame(110ms, 0, 200);
    EXPECT_DOUBLE_EQ(half.opacity, 0.875);
    EXPECT_DOUBLE_EQ(half.offsetY, 0.125 * 6);
}

TEST(Motion, SoftFadeHasNoDelayAndNoSlide) {
    EXPECT_DOUBLE_EQ(Motion::fadeFrame(0ms).opacity, 0);
    EXPECT_DOUBLE_EQ(Motion::fadeFrame(220ms).opacity, 1);
    EXPECT_DOUBLE_EQ(Motion::fadeFrame(100ms).offsetY, 0);
    EXPECT_EQ(Motion::routeDuration, 0ms);
}

}  // namespace
}  // namespace qrd
