/*
 * Checks the plain functions behind the small controls: a clamped dialog width, a keyed list
 * difference and the legal sentence.
 */
#include "app/components/common/small_controls_math.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(DialogBody, WindowMinusEightyHeldBetween280And480) {
    EXPECT_EQ(dialogBodyWidth(1000), 480);
    EXPECT_EQ(dialogBodyWidth(400), 320);
    EXPECT_EQ(dialogBodyWidth(300), 280);
}

TEST(DiffByKey, RemovalsLastFirstInsertionsFirstFirst) {
    auto d = diffByKey({"A", "B", "C"}, {"B", "C", "D"});
    EXPECT_EQ(d.removals, QList<int>({0}));
    EXPECT_EQ(d.insertions, QList<int>({2}));
    // Removals are positions in the old list, insertions positions in the new one. Taking out 3, 2
    // and 0 leaves B; putting in at 0 and then 2 gives X, B, Y, with no index shifted by the step
    // before it.
    auto many = diffByKey({"A", "B", "C", "D"}, {"X", "B", "Y"});
    EXPECT_EQ(many.removals, QList<int>({3, 2, 0}));
    EXPECT_EQ(many.insertions, QList<int>({0, 2}));
}

TEST(DiffByKey, ReorderAloneIsNoChange) {
    auto d = diffByKey({"A", "B"}, {"B", "A"});
    EXPECT_TRUE(d.removals.isEmpty());
    EXPECT_TRUE(d.insertions.isEmpty());
}

TEST(LegalLinks, Sentence) {
    EXPECT_EQ(legalSentence("By signing in you agree to the"),
              "By signing in you agree to the Terms of Service and Privacy Policy.");
}

}  // namespace
}  // namespace qrd
