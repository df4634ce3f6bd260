/*
 * Drives WindowBoundsService against a fake window, fake displays, in-memory preferences and a
 * scheduler whose time the tests move by hand. restore() turns the stored text, or a default of
 * 1440 by 900, into window bounds; later window signals or saveNow() write a placement back to the
 * preferences. Tests prepare the fakes first, then call make() and restore(), since restore() acts
 * on what the fakes hold by then.
 */
#include "app/platform/desktop/window_bounds_service.h"

#include <gtest/gtest.h>

#include "fakes/fake_scheduler.h"
#include "fakes/fake_window.h"

namespace qrd {
namespace {

using test::FakeScreenPort;
using test::FakeScheduler;
using namespace std::chrono_literals;
using test::FakeWindowPort;

// The service is built with the name prod and this key ends in it; change only one of them and
// stored() finds nothing.
const QString key = QStringLiteral("window_placement.prod");

// Fails on reading and on writing, so one service can be taken through both restore() and
// saveNow() with it.
class ThrowingPreferences final : public Preferences {
public:
    std::optional<QString> string(const QString&) const override { throw std::runtime_error("store unreadable"); }
    void setString(const QString&, const QString&) override { throw std::runtime_error("store unwritable"); }
    void remove(const QString&) override {}
};

// service is declared last, so it is destroyed before the fakes it was given.
struct WindowBoundsServiceTest : ::testing::Test {
    FakeWindowPort window;
    FakeScreenPort screens;
    MemoryPreferences prefs;
    FakeScheduler sched;
    std::unique_ptr<WindowBoundsService> service;

    void make(bool hidden = false) {
        service = std::make_unique<WindowBoundsService>(window, screens, prefs, QStringLiteral("prod"), hidden,
                                                        sched);
    }
    // An empty result is unequal to a placement, so comparing with stored() also proves that
    // something was written.
    std::optional<WindowPlacement> stored() { return WindowPlacement::fromJson(prefs.string(key)); }
};

TEST_F(WindowBoundsServiceTest, AFirstStartCentresTheDefaultWindowOnTheDisplayUnderTheCursor) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}, {QRect(1920, 0, 1920, 1040), 1.0}};
    screens.cursorAt = QPointF(2500, 300);
    make();
    service->restore();
    // The cursor's x of 2500 lies in the second display, which starts at 1920. Centred there, the
    // window is (1920 - 1440) / 2 = 240 from its left edge and (1040 - 900) / 2 = 70 from its top.
    EXPECT_EQ(window.geometry.toRect(), QRect(1920 + 240, 70, 1440, 900));
    EXPECT_FALSE(window.max);
    ASSERT_TRUE(service->lastNormal());
    EXPECT_EQ(*service->lastNormal(), (WindowPlacement{2160, 70, 1440, 900, false}));
}

TEST_F(WindowBoundsServiceTest, PositionsAreConvertedToLogicalPixelsAtTheWindowsRatio) {
    screens.list = {{QRect(0, 0, 2880, 1620), 2.0}};
    window.ratio = 2.0;
    prefs.setString(key, WindowPlacement{301, 200, 1000, 700, false}.toJson());
    make();
    service->restore();
    // (301 + 0.5) / 2 for the left edge; sizes in logical pixels come back whole.
    EXPECT_DOUBLE_EQ(window.lastSetBounds.x(), 150.75);
    EXPECT_DOUBLE_EQ(window.lastSetBounds.width(), 1000.25);
    EXPECT_EQ(window.geometry.toRect(), QRect(150, 100, 1000, 700));
    // The stored 301 is kept as it was. Worked out again from the window's x of 150 it would be
    // 150 * 2 = 300, one pixel off.
    EXPECT_EQ(*service->lastNormal(), (WindowPlacement{301, 200, 1000, 700, false}));
}

TEST_F(WindowBoundsServiceTest, WithoutDisplaysTheWindowManagerCentresIt) {
    screens.fail = true;
    window.ratio = 1.0;
    make();
    service->restore();
    EXPECT_TRUE(window.calls.contains(QStringLiteral("centre")));
    EXPECT_EQ(*service->lastNormal(), (WindowPlacement{100, 50, 1440, 900, false}));
}

TEST_F(WindowBoundsServiceTest, InvalidStoredTextIsIgnoredAndOverwrittenByTheNextCapture) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    prefs.setString(key, QStringLiteral("{\"v\":1,\"x\":"));
    make();
    service->restore();
    EXPECT_EQ(window.geometry.toRect(), QRect(240, 70, 1440, 900));
    service->saveNow();
    // The whole text is compared, so a change to the field names, their order or the version shows
    // up here.
    EXPECT_EQ(prefs.string(key), QStringLiteral("{\"v\":1,\"x\":240,\"y\":70,\"w\":1440,\"h\":900,\"max\":false}"));
}

TEST_F(WindowBoundsServiceTest, AnUnreadableOrUnwritableStoreIsIgnored) {
    ThrowingPreferences broken;
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    WindowBoundsService s(window, screens, broken, QStringLiteral("prod"), false, sched);
    EXPECT_NO_THROW(s.restore());
    EXPECT_NO_THROW(s.saveNow());
}

TEST_F(WindowBoundsServiceTest, ResizesAreStoredOnceAfterTheDebounce) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    make();
    service->restore();
    window.geometry = QRectF(10, 20, 1000, 700);
    emit window.metricsChanged();
    emit window.metricsChanged();
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_EQ(sched.pending(), 1u);
    // Two signals leave one task, due at 400 ms: nothing is stored at 399, and the write comes one
    // millisecond later.
    sched.advance(399ms);
    EXPECT_FALSE(prefs.contains(key));
    sched.advance(1ms);
    EXPECT_EQ(stored(), (WindowPlacement{10, 20, 1000, 700, false}));
    // A move alone captures nothing; the next capture picks it up.
    window.geometry.moveTopLeft(QPointF(50, 60));
    EXPECT_EQ(sched.pending(), 0u);
    EXPECT_EQ(stored()->x, 10);
    // Hiding captures at once; no time is advanced before the check.
    emit window.hidden();
    EXPECT_EQ(stored(), (WindowPlacement{50, 60, 1000, 700, false}));
}

TEST_F(WindowBoundsServiceTest, MaximisingKeepsTheNormalRectangleAndRestoresMaximisedNextTime) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    make();
    service->restore();
    window.geometry = QRectF(100, 100, 1200, 800);
    emit window.metricsChanged();
    window.geometry = QRectF(0, 0, 1920, 1040);
    window.maximise();  // cancels the debounce and captures at once
    EXPECT_EQ(sched.pending(), 0u);
    // The 1200 by 800 size was still waiting for its debounce and was never captured, so the
    // rectangle kept is the centred one from restore(), with x at (1920 - 1440) / 2 = 240.
    EXPECT_EQ(stored(), (WindowPlacement{240, 70, 1440, 900, true}));
    service->saveNow();  // unchanged: the same text is not written again

    // The next run, started hidden, maximises only on first show.
    FakeWindowPort next;
    WindowBoundsService later(next, screens, prefs, QStringLiteral("prod"), true, sched);
    later.restore();
    EXPECT_EQ(next.geometry.toRect(), QRect(240, 70, 1440, 900));
    EXPECT_FALSE(next.max);
    next.show();
    EXPECT_TRUE(next.max);
}

TEST_F(WindowBoundsServiceTest, AShownWindowWhoseSizeDriftedIsSetAgainOnce) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    make();
    service->restore();
    window.geometry.setWidth(1437);  // three pixels off
    // Drops the setBounds call made by restore(), so the count covers show() alone.
    window.calls.clear();
    window.show();
    EXPECT_EQ(window.calls.count(QStringLiteral("setBounds")), 1);
    EXPECT_EQ(window.geometry.toRect().size(), QSize(1440, 900));
    window.geometry.setWidth(1437);
    window.hide();
    window.calls.clear();
    window.show();  // the target is used once only
    EXPECT_EQ(window.calls.count(QStringLiteral("setBounds")), 0);
}

// Together with the test above this fixes the limit: 900 - 898 = 2 is accepted, 1440 - 1437 = 3 is
// corrected.
TEST_F(WindowBoundsServiceTest, ADriftOfTwoPixelsIsLeft) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    make();
    service->restore();
    window.geometry.setHeight(898);
    window.calls.clear();
    window.show();
    EXPECT_EQ(window.calls.count(QStringLiteral("setBounds")), 0);
}

TEST_F(WindowBoundsServiceTest, MinimisedAndFullScreenWindowsAreNotCaptured) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    make();
    service->restore();
    window.minimisedFlag = true;
    service->saveNow();
    // Cleared so that the next capture is refused for full screen alone.
    window.minimisedFlag = false;
    window.fullScreen = true;
    emit window.hidden();
    EXPECT_FALSE(prefs.contains(key));
}

TEST_F(WindowBoundsServiceTest, AMissingWindowFunctionEndsRestoreSilently) {
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    window.failWith = [](const QString& call) {
        if (call == QLatin1String("setBounds")) throw WindowFeatureMissing("not on this platform");
    };
    make();
    EXPECT_NO_THROW(service->restore());
    EXPECT_FALSE(service->lastNormal());
    // restore() swallows WindowFeatureMissing, but an ordinary runtime_error, here from
    // setPosition on a second call, reaches the caller.
    window.failWith = [](const QString& call) {
        if (call == QLatin1String("setPosition")) throw std::runtime_error("window gone");
    };
    EXPECT_THROW(service->restore(), std::runtime_error);
}

}  // namespace
}  // namespace qrd
