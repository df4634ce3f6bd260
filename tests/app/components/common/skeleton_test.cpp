/*
 * Exercises the placeholder widgets and the controller that animates them. A leaf attaches to the
 * controller of the scope around it while it is shown, and the controller's ticker runs while
 * leaves are attached and animations are allowed. Tests call reconcileNow or process events before
 * they look at running(). The same controller keeps the heights that SkeletonSlot records from
 * real content and holds while loading, which is why a slot without a scope behaves differently.
 */
#include "app/components/common/skeleton.h"

#include "app/core/motion.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qrd {
namespace {

// A region whose real content has a fixed height.
QWidget* block(int h) {
    // Created without a parent, so the caller has to pass it to something that takes it over.
    auto* w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

TEST(SkeletonTone, CardAndCanvasTonesOfTheLightTheme) {
    QWidget w;
    SkeletonTone card = SkeletonTone::of(&w);
    SkeletonTone canvas = SkeletonTone::onCanvas(&w);
    EXPECT_EQ(card.base, QColor(0xFFEDECE8u));
    EXPECT_EQ(card.highlight, QColor(0xFFFBFAF8u));
    EXPECT_EQ(canvas.base, QColor(0xFFE5E3DCu));
    EXPECT_FALSE(card == canvas);
    EXPECT_EQ(card.toString(), "SkeletonTone(#ffedece8, #fffbfaf8)");
}

TEST(ShimmerController, DelayThenEverySecondFrameMovesTheBand) {
    ShimmerController c;
    // With the frame timer off the test alone supplies the time: each tick passes the microseconds
    // since the start, so no real clock is involved.
    c.setFrameTimerEnabled(false);
    c.attach();
    c.reconcileNow();
    EXPECT_TRUE(c.running());
    c.tick(100'000);
    EXPECT_EQ(c.phase(), -1);  // inside the 400 ms delay
    c.tick(400'000);           // frame 0 moves
    EXPECT_DOUBLE_EQ(c.phase(), 0);
    c.tick(800'000);           // frame 1 is skipped
    EXPECT_DOUBLE_EQ(c.phase(), 0);
    // (1'200'000 - 400'000) / 1'600'000 = 0.5; the skipped frame at 800'000 would have given 0.25.
    c.tick(1'200'000);         // frame 2 moves
    EXPECT_DOUBLE_EQ(c.phase(), 0.5);
}

TEST(ShimmerController, LastLeafStopsTheTickerAndTheDelayAppliesAgain) {
    ShimmerController c;
    c.setFrameTimerEnabled(false);
    c.attach();
    c.reconcileNow();
    c.tick(1'200'000);
    EXPECT_GE(c.phase(), 0);
    c.detach();
    // A count below zero would swallow the next attach and leave the ticker off.
    c.detach();  // held at zero
    EXPECT_EQ(c.leafCount(), 0);
    c.reconcileNow();
    EXPECT_FALSE(c.running());
    EXPECT_EQ(c.phase(), -1);
    c.attach();
    c.reconcileNow();
    // 100'000 us into the new run lies inside the delay again; nothing of the earlier run's phase
    // is carried over.
    c.tick(100'000);
    EXPECT_EQ(c.phase(), -1);
}

TEST(ShimmerController, ReduceMotionKeepsTheTickerOff) {
    Motion::setAnimationsDisabled(true);
    ShimmerController c;
    c.setFrameTimerEnabled(false);
    c.attach();
    c.reconcileNow();
    EXPECT_FALSE(c.running());
    // This flag is shared by the whole process, so it is put back before the controller's own
    // switch is tried. Left on, it would hide the effect of that switch and reach later tests.
    Motion::setAnimationsDisabled(false);
    c.setAnimationsEnabled(false);
    c.reconcileNow();
    EXPECT_FALSE(c.running());
    c.setAnimationsEnabled(true);
    c.reconcileNow();
    EXPECT_TRUE(c.running());
}

TEST(ShimmerScope, LeavesAttachWhileShownAndFindTheirScope) {
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    auto* box = new SkeletonBox({std::nullopt, 0.5, 12, 6, false});
    layout->addWidget(box);
    ShimmerScope scope(inner);
    scope.resize(300, 100);
    EXPECT_EQ(ShimmerScope::maybeOf(box), &scope.controller());
    scope.show();
    // The count has changed by the time show() or hide() returns; the ticker is looked at after
    // the queued events have run.
    EXPECT_EQ(scope.controller().leafCount(), 1);
    QApplication::processEvents();
    EXPECT_TRUE(scope.controller().running());
    box->hide();
    EXPECT_EQ(scope.controller().leafCount(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(scope.controller().running());
}

TEST(SkeletonBox, WidthFactorAndUnscopedLeaf) {
    SkeletonBox box({std::nullopt, 0.5, 12, 6, false});
    box.resize(300, 12);
    EXPECT_DOUBLE_EQ(box.boxRect().width(), 150);
    EXPECT_EQ(ShimmerScope::maybeOf(&box), nullptr);
    SkeletonBox fixed({80, std::nullopt, 24, 12, true});
    EXPECT_EQ(fixed.sizeHint(), QSize(80, 24));
}

TEST(SkeletonLine, HeightOfTheLineAndItsBar) {
    TextStyle style;
    style.size = 16;
    // The line height is in pixels here, not a factor: 24 / 16 = 1.5, so at a text scale of 1.3
    // the box is 16 * 1.5 * 1.3 = 31.2.
    style.lineHeight = 24;
    SkeletonLine line(style);
    line.resize(200, line.height());
    EXPECT_EQ(line.height(), 24);
    EXPECT_NEAR(line.boxRect().height(), 9.92, 1e-9);
    EXPECT_DOUBLE_EQ(line.boxRect().width(), 120);  // width factor 0.6 by default
    EXPECT_NEAR(SkeletonLine::lineBox(style, 1.3), 31.2, 1e-9);
}

TEST(SkeletonSlot, HoldsTheRememberedHeightWhileLoading) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* slot = new SkeletonSlot("site.running", block(212), false);
    layout->addWidget(slot);
    // The stretch takes the spare room, so the slot gets its own height instead of the full 600.
    layout->addStretch(1);
    ShimmerScope scope(column);
    scope.resize(800, 600);
    scope.show();
    QApplication::processEvents();
    // The slot is not loading yet, so this pass lays out the real content and records 212 for its
    // key at width 800. The loading steps below depend on that entry.
    EXPECT_EQ(slot->height(), 212);
    EXPECT_EQ(scope.controller().heightOf("site.running", 800), 212);

    // A shorter placeholder is stretched, a taller one clipped, to 212.
    auto* shortPlaceholder = block(80);
    slot->setChild(shortPlaceholder);
    slot->setLoading(true);
    layout->activate();
    QApplication::processEvents();
    EXPECT_EQ(slot->height(), 212);
    EXPECT_EQ(slot->heightForWidth(800), 212);
    auto* tall = block(400);
    slot->setChild(tall);
    layout->activate();
    QApplication::processEvents();
    EXPECT_EQ(slot->height(), 212);
    EXPECT_EQ(tall->height(), 400);

    // Another width has no entry: the placeholder's own height; an intrinsic
    // query there falls back to the last laid-out width.
    EXPECT_EQ(slot->heightForWidth(900), 400);
    EXPECT_EQ(slot->intrinsicHeight(900), 212);
}

TEST(SkeletonSlot, WithoutScopePassesTheChildThrough) {
    // The slot is loading, but without a scope there is no remembered height to hold, so the
    // child's own 50 counts.
    SkeletonSlot slot("x", block(50), true);
    EXPECT_EQ(slot.heightForWidth(300), 50);
}

// A child that grows after it was placed (a row more, a second line): the
// slot passes its new height on, so the layout above gives it the room.
TEST(SkeletonSlot, AChildThatGrowsInPlaceGetsItsNewHeight) {
    QWidget page;
    page.resize(300, 600);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(block(40));
    auto* slot = new SkeletonSlot(QStringLiteral("growing"), content, false);
    column->addWidget(slot);
    column->addStretch(1);
    page.show();
    // Layout requests are posted events that travel up through the parents, so a few rounds let
    // the nested layouts settle before the height is read.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_EQ(slot->height(), 40);

    inner->addWidget(block(30));
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_EQ(slot->height(), 70);
    EXPECT_EQ(content->height(), 70);
}

TEST(SkeletonCard, IsOneElementCalledLoading) {
    SkeletonCard card(new QWidget);
    EXPECT_EQ(card.accessibleName(), "Loading");
}

}  // namespace
}  // namespace qrd
