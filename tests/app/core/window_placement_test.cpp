/*
 * Works out where the window opens and how its placement is saved. The fit tests start from an
 * optional cursor, the displays, an optional stored placement and a fallback scale, and expect a
 * rectangle in scaled pixels. A display is chosen first, then the size is scaled by that display's
 * factor and limited, and last the position is settled. The remaining tests cover the JSON form of
 * a placement, which is read back completely or not at all, and the conversions between logical
 * and scaled units.
 */
#include "app/core/window_placement.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using window_placement::fit;

DisplayArea display(int x, int y, int w, int h, double scale = 1.0) { return {QRect(x, y, w, h), scale}; }

TEST(WindowPlacementFit, FirstStartCentresTheDefaultSizeOnTheWorkArea) {
    auto f = fit(std::nullopt, {display(0, 0, 1920, 1040)}, std::nullopt, 1.0);
    // Half of what is left over on each side: (1920 - 1440) / 2 = 240 and (1040 - 900) / 2 = 70.
    EXPECT_EQ(f.rect, QRect(240, 70, 1440, 900));
    EXPECT_EQ(f.scale, 1.0);
    EXPECT_FALSE(f.max);
}

TEST(WindowPlacementFit, FirstStartAtOneAndAHalfIsCutToTheWorkArea) {
    auto f = fit(std::nullopt, {display(0, 0, 1920, 1040, 1.5)}, std::nullopt, 1.0);
    // At 1.5 the default size becomes 2160 x 1350, larger than the area both ways, so it fills the
    // area exactly.
    EXPECT_EQ(f.rect, QRect(0, 0, 1920, 1040));
    EXPECT_EQ(f.scale, 1.5);
}

TEST(WindowPlacementFit, FirstStartPicksTheDisplayUnderTheCursor) {
    QList<DisplayArea> ds{display(0, 0, 1920, 1040), display(1920, 0, 2560, 1400, 2.0)};
    // 1440 x 2 = 2880 is cut to 2560; 900 x 2 = 1800 is cut to 1400.
    EXPECT_EQ(fit(QPoint(2000, 10), ds, std::nullopt, 1.0).rect, QRect(1920, 0, 2560, 1400));
    // The right and bottom edges belong to the next display, not this one.
    EXPECT_EQ(fit(QPoint(1919, 1039), ds, std::nullopt, 1.0).rect, QRect(240, 70, 1440, 900));
    EXPECT_EQ(fit(QPoint(1920, 5), ds, std::nullopt, 1.0).scale, 2.0);
    // A cursor outside every display, or none: the first display.
    EXPECT_EQ(fit(QPoint(-50, -50), ds, std::nullopt, 1.0).rect, QRect(240, 70, 1440, 900));
}

TEST(WindowPlacementFit, WithoutDisplaysUsesTheFallbackScaleUnclamped) {
    // 1440 x 1.25 = 1800 and 900 x 1.25 = 1125, with no area to centre in or cut to.
    EXPECT_EQ(fit(std::nullopt, {}, std::nullopt, 1.25), (FittedPlacement{QRect(0, 0, 1800, 1125), 1.25, false}));
    WindowPlacement stored{-3000, 50, 200, 300, true};
    // The stored size is first raised to the 360 x 640 minimum and then doubled. The position
    // stays at -3000, as there is no display to pull it back to.
    EXPECT_EQ(fit(std::nullopt, {}, stored, 2.0), (FittedPlacement{QRect(-3000, 50, 720, 1280), 2.0, true}));
}

TEST(WindowPlacementFit, StoredSizeBelowTheMinimumIsRaised) {
    WindowPlacement stored{100, 100, 200, 300, false};
    auto f = fit(std::nullopt, {display(0, 0, 1920, 1040)}, stored, 1.0);
    EXPECT_EQ(f.rect, QRect(100, 100, 360, 640));
}

TEST(WindowPlacementFit, TheMinimumWinsOverASmallerWorkArea) {
    WindowPlacement stored{0, 0, 1000, 1000, false};
    auto f = fit(std::nullopt, {display(0, 0, 300, 500)}, stored, 1.0);
    EXPECT_EQ(f.rect, QRect(0, 0, 360, 640));  // aligned to the area's left and top
}

TEST(WindowPlacementFit, StoredPlacementPartlyOffTheRightIsClampedToTheEdge) {
    WindowPlacement stored{1000, 200, 1200, 700, false};
    auto f = fit(std::nullopt, {display(0, 0, 1920, 1040)}, stored, 1.0);
    // The right edge would lie at 2200, so x moves back to 1920 - 1200 = 720. The height fits, and
    // y stays as stored.
    EXPECT_EQ(f.rect, QRect(720, 200, 1200, 700));
}

TEST(WindowPlacementFit, TheDisplayWithTheLargestOverlapWinsAndEarlierOnTies) {
    QList<DisplayArea> ds{display(0, 0, 1920, 1040), display(1920, 0, 1920, 1040, 1.5)};
    // Mostly on the second display (its scale makes the stored size larger there).
    WindowPlacement right{1800, 40, 800, 660, true};
    auto f = fit(std::nullopt, ds, right, 1.0);
    EXPECT_EQ(f.scale, 1.5);
    // The size becomes 800 x 1.5 = 1200 by 660 x 1.5 = 990. The left edge at 1800 is moved to the
    // display's own at 1920, while y = 40 still fits, since 40 + 990 is below 1040.
    EXPECT_EQ(f.rect, QRect(1920, 40, 1200, 990));
    EXPECT_TRUE(f.max);
    // Exactly half on each at the same scale: the earlier display.
    QList<DisplayArea> same{display(0, 0, 1000, 1000), display(1000, 0, 1000, 1000)};
    // The window spans 600 to 1400, 400 on each side. The first display wins and x is clamped to
    // 1000 - 800 = 200.
    EXPECT_EQ(fit(std::nullopt, same, WindowPlacement{600, 100, 800, 700, false}, 1.0).rect, QRect(200, 100, 800, 700));
}

TEST(WindowPlacementFit, AStoredPlacementOnADetachedDisplayMovesToTheNearestCentre) {
    QList<DisplayArea> ds{display(0, 0, 1920, 1040), display(-1920, 0, 1920, 1040)};
    WindowPlacement stored{-5000, 100, 1000, 700, false};
    auto f = fit(std::nullopt, ds, stored, 1.0);
    // With no overlap the window is centred on the nearest display instead of clamped, so the
    // stored y of 100 is dropped for (1040 - 700) / 2 = 170.
    EXPECT_EQ(f.rect, QRect(-1920 + 460, 170, 1000, 700));
}

TEST(WindowPlacementJson, KeysAreWrittenInTheirFixedOrder) {
    WindowPlacement p{-12, 40, 1440, 900.5, true};
    EXPECT_EQ(p.toJson(), QStringLiteral("{\"v\":1,\"x\":-12,\"y\":40,\"w\":1440,\"h\":900.5,\"max\":true}"));
    EXPECT_EQ(WindowPlacement::fromJson(p.toJson()), p);
    EXPECT_EQ(p.copyWith(false).toString(), QStringLiteral("WindowPlacement(-12,40 1440x900.5 max=false)"));
}

TEST(WindowPlacementJson, RoundsThePositionAndKeepsTheSizeReal) {
    auto p = WindowPlacement::fromJson(QStringLiteral("{\"max\":false,\"h\":640.25,\"w\":360.5,\"y\":-2.5,\"x\":10.4,\"v\":1}"));
    ASSERT_TRUE(p);
    // A half is rounded away from zero, so -2.5 becomes -3. The keys may come in any order when
    // read.
    EXPECT_EQ(*p, (WindowPlacement{10, -3, 360.5, 640.25, false}));
}

TEST(WindowPlacementJson, InvalidTextGivesNoPlacement) {
    // One bad field rejects the whole text: a missing or different version, a number given as
    // text, a null size, a maximised flag that is not a boolean, or a position too large for an
    // integer.
    const char* cases[] = {
        "",
        "not json",
        "{\"v\":1,\"x\":1,\"y\":2,\"w\":3,\"h\":4",
        "[1,2,3]",
        "42",
        "{\"v\":2,\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"max\":false}",
        "{\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"max\":false}",
        "{\"v\":\"1\",\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"max\":false}",
        "{\"v\":1,\"y\":2,\"w\":3,\"h\":4,\"max\":false}",
        "{\"v\":1,\"x\":\"1\",\"y\":2,\"w\":3,\"h\":4,\"max\":false}",
        "{\"v\":1,\"x\":1,\"y\":2,\"w\":null,\"h\":4,\"max\":false}",
        "{\"v\":1,\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"max\":0}",
        "{\"v\":1,\"x\":1,\"y\":2,\"w\":3,\"h\":4}",
        "{\"v\":1,\"x\":1e300,\"y\":2,\"w\":3,\"h\":4,\"max\":false}",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(WindowPlacement::fromJson(QString::fromUtf8(text))) << text;
    }
    EXPECT_FALSE(WindowPlacement::fromJson(std::nullopt));
}

TEST(WindowPlacementDisplay, FromDisplayScalesTheVisibleAreaOrTheFullSize) {
    // The visible area is used when known, so the height is 680 x 1.5 = 1020 and not 720 x 1.5 =
    // 1080. Without it, the full size is placed at the origin, and a missing scale counts as 1.
    EXPECT_EQ(DisplayArea::fromDisplay(QPoint(10, 20), QSize(1280, 680), QSize(1280, 720), 1.5),
              (DisplayArea{QRect(15, 30, 1920, 1020), 1.5}));
    EXPECT_EQ(DisplayArea::fromDisplay(std::nullopt, std::nullopt, QSize(1280, 720), std::nullopt),
              (DisplayArea{QRect(0, 0, 1280, 720), 1.0}));
}

TEST(WindowPlacementDisplay, LogicalConversionRoundsAwayFromTheOrigin) {
    // Half a pixel is added away from zero before dividing: (3 + 0.5) / 2 = 1.75. Scaling back
    // gives 3.5, which truncates to the original 3.
    EXPECT_DOUBLE_EQ(window_placement::toLogical(3, 2.0), 1.75);
    EXPECT_DOUBLE_EQ(window_placement::toLogical(-3, 2.0), -1.75);
    EXPECT_EQ(window_placement::preferenceKey("prod"), QStringLiteral("window_placement.prod"));
}

}  // namespace
}  // namespace qrd
