/*
 * Checks the launch intro as a one-way sequence: awaitSlot() hides the slot, the first land()
 * after it fixes the landing rectangle and starts the flight, and finish() shows the slot again. A
 * rectangle reported before awaitSlot() or during the flight is ignored. The second test finds an
 * intro through the registry.
 */
#include "app/core/launch_intro.h"
#include "app/core/reactive/registry.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(LaunchIntro, PhasesRunIdleAwaitingFlightDone) {
    LaunchIntro intro;
    EXPECT_EQ(intro.phase(), LaunchPhase::idle);
    EXPECT_FALSE(intro.hidesSlot());
    intro.land(QRectF(1, 2, 32, 32));  // not awaiting: ignored
    EXPECT_EQ(intro.phase(), LaunchPhase::idle);
    EXPECT_FALSE(intro.slot());
    intro.awaitSlot();
    EXPECT_TRUE(intro.hidesSlot());
    intro.land(QRectF(10, 8, 32, 32));
    EXPECT_EQ(intro.phase(), LaunchPhase::flight);
    EXPECT_EQ(intro.slot(), QRectF(10, 8, 32, 32));
    EXPECT_TRUE(intro.hidesSlot());
    intro.land(QRectF(0, 0, 1, 1));  // a second report changes nothing
    EXPECT_EQ(intro.slot(), QRectF(10, 8, 32, 32));
    intro.finish();
    EXPECT_FALSE(intro.hidesSlot());
}

TEST(LaunchIntro, FoundThroughTheRegistry) {
    EXPECT_EQ(LaunchIntro::maybe(), nullptr);
    LaunchIntro& intro = Registry::instance().put(std::make_unique<LaunchIntro>());
    EXPECT_EQ(LaunchIntro::maybe(), &intro);
    // The registry outlives the test, so an intro left in it would still be found later.
    Registry::instance().remove<LaunchIntro>({}, true);
    EXPECT_EQ(LaunchIntro::maybe(), nullptr);
}

}  // namespace
}  // namespace qrd
