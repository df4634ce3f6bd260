/*
 * Takes TrayService through bring-up, menu, close button, toasts, standing aside and quitting,
 * with fakes for the window, tray, notifier and clock. init() starts the tray and the notifier,
 * whose answers are handled through the event loop, so start() follows it with settle(); a test
 * that wants a failure or a delay sets the fake's flag before start(). The outcome decides what
 * closing does: hide with a tray, minimise without one, quit after standAside(). askQuit() puts
 * the question to the guards first, and only if none refuses is the placement saved, the icon
 * taken down and the window destroyed.
 */
#include "app/platform/tray_service.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/platform/desktop/window_bounds_service.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_window.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

using test::FakeNotifier;
using test::FakeScheduler;
using namespace std::chrono_literals;
using test::FakeTrayPort;
using test::FakeWindowPort;
using test::LogCapture;

class FakeSync final : public TraySyncSource {
public:
    sync::SyncState s = sync::SyncState::idle;
    int n = 0;
    sync::SyncState state() const override { return s; }
    int pending() const override { return n; }
    // Sets both values before the signal, so a listener never reads a new state with an old count.
    void set(sync::SyncState state, int pending) {
        s = state;
        n = pending;
        emit changed();
    }
};

class FakeUpdates final : public TrayUpdateSource {
public:
    bool r = false;
    int applied = 0;
    bool ready() const override { return r; }
    // Counts the call in place of restarting, so a test can see that the menu row reached it.
    void applyAndRestart() override { ++applied; }
    void set(bool ready) {
        r = ready;
        emit readyChanged();
    }
};

// Several passes, because handling one event may post another. Deferred deletes are not run by
// this.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Gives a future that is already answered. Without finish() the promise would cancel it on
// destruction, and the guard's answer would not arrive as a finished one.
QFuture<bool> answer(bool yes) {
    QPromise<bool> p;
    p.start();
    p.addResult(yes);
    p.finish();
    return p.future();
}

// log comes first and service last: members are destroyed in reverse, so the service goes before
// the fakes it was given, and what it logs on the way is still captured.
struct TrayTest : ::testing::Test {
    LogCapture log;
    FakeWindowPort window;
    FakeTrayPort tray;
    FakeNotifier notifier;
    FakeScheduler sched;
    int hardExits = 0;
    std::unique_ptr<TrayService> service;

    void make(WindowBoundsService* bounds = nullptr) {
        // The last argument takes the place of ending the process; the tests count its calls.
        service = std::make_unique<TrayService>(window, tray, notifier, bounds, sched,
                                                [this] { ++hardExits; });
    }
    void start() {
        make();
        service->init();
        settle();
    }
    // The newest icon. At least one must have been made, and after stepIn() has brought the tray
    // back it is a different one.
    test::FakeTrayIcon& icon() { return *tray.made.back(); }
};

TEST_F(TrayTest, TheIconComesUpWithItsMenuAndTakesOverTheCloseButton) {
    start();
    EXPECT_TRUE(window.preventClose);
    ASSERT_TRUE(service->trayReady());
    EXPECT_TRUE(icon().visible);
    EXPECT_EQ(icon().labels(), (QStringList{"Starting up", "---", "Open QRD", "Logsheet", "Machine availability",
                                            "Downtime", "---", "Quit QRD"}));
    EXPECT_FALSE(icon().rows[0].enabled);
    EXPECT_EQ(icon().toolTip, QStringLiteral("QRD\nStarting up"));
    EXPECT_TRUE(service->notifierReady());
}

TEST_F(TrayTest, TheMenuFollowsSyncByRelabellingAndUpdatesByRebuilding) {
    start();
    FakeSync sync;
    FakeUpdates updates;
    service->bindServices(&sync, &updates);
    service->bindServices(&sync, &updates);  // bound once
    EXPECT_EQ(icon().labels().first(), QStringLiteral("Everything is sent"));
    sync.set(sync::SyncState::offline, 1);
    EXPECT_EQ(icon().labels().first(), QString::fromUtf8("Working offline \u00B7 1 write waiting"));
    EXPECT_EQ(icon().toolTip, QString::fromUtf8("QRD\nWorking offline \u00B7 1 write waiting"));
    // A changed label keeps the menu it had: still the one set at the start.
    EXPECT_EQ(icon().menusSet, 1);
    // FakeSync signals even when both values are the same, so dropping the repeat is the service's
    // work.
    const int relabels = icon().relabels;
    sync.set(sync::SyncState::offline, 1);  // nothing changed: nothing done
    EXPECT_EQ(icon().relabels, relabels);

    updates.set(true);
    // The install row and a separator come in, and going from 8 rows to 10 takes a new menu, not
    // new labels.
    EXPECT_EQ(icon().menusSet, 2);
    EXPECT_EQ(icon().labels(), (QStringList{"Working offline \u00B7 1 write waiting", "---", "Open QRD", "Logsheet",
                                            "Machine availability", "Downtime", "---", "Install update and restart",
                                            "---", "Quit QRD"}));
    icon().click(QStringLiteral("Install update and restart"));
    EXPECT_EQ(updates.applied, 1);
    updates.set(false);
    EXPECT_EQ(icon().menusSet, 3);
    EXPECT_FALSE(icon().labels().contains(QStringLiteral("Install update and restart")));
}

TEST_F(TrayTest, AFailedMenuBuildIsLoggedAndTriedAgainOnTheNextChange) {
    // next is the icon about to be made, so the flag is in place before the first menu is built.
    tray.next->failMenu = true;
    start();
    EXPECT_TRUE(log.contains(QStringLiteral("tray menu: no menu")));
    EXPECT_FALSE(service->trayReady());
    icon().failMenu = false;
    FakeSync sync;
    // Binding counts as a change and retries the build. Null stands for having no update source.
    service->bindServices(&sync, nullptr);
    EXPECT_TRUE(service->trayReady());
}

TEST_F(TrayTest, TheFirstCloseHidesAndSaysItIsStillRunningOnce) {
    start();
    FakeSync sync;
    sync.n = 1;
    service->bindServices(&sync, nullptr);
    window.visible = true;
    window.requestClose();
    EXPECT_FALSE(window.visible);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("QRD is still running"));
    EXPECT_EQ(notifier.shown[0].body, TrayService::stillRunningBody(1));
    // Shown again for a second close, which must hide the window but leave the message count at 1.
    window.show();
    window.requestClose();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(notifier.shown.size(), 1u);
    EXPECT_FALSE(window.destroyed);
}

TEST_F(TrayTest, WithoutATrayTheCloseButtonMinimises) {
    tray.noTray = true;
    start();
    EXPECT_TRUE(log.contains(QStringLiteral("tray unavailable: no tray")));
    EXPECT_EQ(service->closeAction(), CloseAction::minimize);
    window.visible = true;
    window.requestClose();
    EXPECT_TRUE(window.minimisedFlag);
    // Still visible, only minimised: with no tray icon, a hidden window could not be brought back
    // from there.
    EXPECT_TRUE(window.visible);
}

TEST_F(TrayTest, AMissingIconAssetLeavesNoTray) {
    tray.next->hasImage = false;
    start();
    EXPECT_TRUE(log.contains(QStringLiteral("tray unavailable: tray icon asset missing")));
    // The icon was made before its image was found missing, so it has to be disposed of.
    EXPECT_TRUE(icon().disposed);
    EXPECT_EQ(service->closeAction(), CloseAction::minimize);
}

TEST_F(TrayTest, AQuitGuardThatRefusesKeepsTheProgramRunning) {
    start();
    int asked = 0;
    // A guard pairs a count of what would be lost with a question that is given that count, here
    // 2.
    auto guard = std::make_shared<QuitGuard>(QuitGuard{[] { return 2; }, [&](int n) {
                                                           asked = n;
                                                           return answer(false);
                                                       }});
    service->quitGuards << guard;
    icon().click(QStringLiteral("Quit QRD"));
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window.visible);  // shown so the user sees the question
    EXPECT_FALSE(service->quitting());
    EXPECT_FALSE(window.destroyed);
    EXPECT_TRUE(service->trayReady());
    EXPECT_TRUE(icon().visible);
}

TEST_F(TrayTest, QuittingAsksOnlyGuardsWithSomethingToLoseThenSavesAndEnds) {
    MemoryPreferences prefs;
    test::FakeScreenPort screens;
    screens.list = {{QRect(0, 0, 1920, 1040), 1.0}};
    WindowBoundsService bounds(window, screens, prefs, QStringLiteral("prod"), false, sched);
    bounds.restore();
    make(&bounds);
    service->init();
    settle();
    int asked = 0;
    // Nothing to lose, so it is not asked. Were it asked, its refusal would stop the quit.
    service->quitGuards << std::make_shared<QuitGuard>(QuitGuard{[] { return 0; }, [&](int) {
                                                                     ++asked;
                                                                     return answer(false);
                                                                 }});
    service->quitGuards << std::make_shared<QuitGuard>(QuitGuard{[] { return 1; }, [&](int) {
                                                                     ++asked;
                                                                     return answer(true);
                                                                 }});
    auto& trayIcon = icon();
    service->askQuit();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(service->quitting());
    // restore() writes nothing, so the key is here only because the quit saved the placement.
    EXPECT_TRUE(prefs.contains(QStringLiteral("window_placement.prod")));
    EXPECT_TRUE(trayIcon.disposed);
    EXPECT_FALSE(window.preventClose);
    EXPECT_TRUE(window.destroyed);
    EXPECT_EQ(hardExits, 0);
    // During and after the quit, further quits, closes and clicks do nothing.
    window.calls.clear();
    service->askQuit();
    service->onWindowClose();
    // A disposed icon may have no listener left; either way nothing may reach the window.
    trayIcon.listener ? trayIcon.listener(TrayEvent::click) : void();
    EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(TrayTest, AWindowThatCannotBeDestroyedEndsTheProgramHard) {
    start();
    window.failWith = [](const QString& call) {
        if (call == QLatin1String("destroy")) throw std::runtime_error("window gone");
    };
    service->quit();
    EXPECT_TRUE(log.contains(QStringLiteral("quit: window gone")));
    // Destroying the window is the normal end; when that throws, the error is logged and the exit
    // function is called once.
    EXPECT_EQ(hardExits, 1);
}

TEST_F(TrayTest, StandingAsideTakesTheIconDownAndTheCloseButtonQuitsWithoutGuards) {
    start();
    bool asked = false;
    // With 3 to lose and a refusal ready, this guard would stop a quit that asks.
    service->quitGuards << std::make_shared<QuitGuard>(QuitGuard{[] { return 3; }, [&](int) {
                                                                     asked = true;
                                                                     return answer(false);
                                                                 }});
    service->standAside();
    EXPECT_TRUE(icon().disposed);
    EXPECT_EQ(service->closeAction(), CloseAction::quit);
    window.requestClose();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(window.destroyed);
}

TEST_F(TrayTest, StepInBringsTheIconBack) {
    start();
    service->standAside();
    service->stepIn();
    settle();
    // The disposed icon is not reused; stepping in makes a second.
    EXPECT_EQ(tray.made.size(), 2u);
    EXPECT_TRUE(service->trayReady());
    EXPECT_EQ(service->closeAction(), CloseAction::hide);
}

// Each bring-up's time-out goes with its answer: coming and going many
// times keeps none behind, and a bring-up still waiting holds only its own.
TEST_F(TrayTest, AnsweredBringUpsKeepNoTimeOutBehind) {
    // processEvents leaves deferred deletes queued, so they are sent by hand before heldWaits() is
    // read.
    auto dropDeferred = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    start();
    for (int i = 0; i < 20; ++i) {
        service->standAside();
        service->stepIn();
        settle();
    }
    dropDeferred();
    EXPECT_EQ(service->heldWaits(), 0);
    EXPECT_EQ(sched.pending(), 0u);
    EXPECT_TRUE(service->trayReady());

    // hold keeps the tray from answering, so the next bring-up leaves exactly one wait open.
    tray.hold = true;
    service->standAside();
    service->stepIn();
    EXPECT_EQ(service->heldWaits(), 1);
    // Reaching 8 seconds logs the time-out but does not give the tray up: the late answer below
    // still makes it ready.
    sched.advance(8000ms);
    EXPECT_TRUE(log.contains(QStringLiteral("tray after standing aside: timed out after 8s")));
    tray.release();
    settle();
    dropDeferred();
    EXPECT_EQ(service->heldWaits(), 0);
    EXPECT_TRUE(service->trayReady());
}

TEST_F(TrayTest, AStandAsideBeforeTheBringUpFinishesWins) {
    tray.hold = true;
    start();
    // The bring-up is still waiting here, so the icon that arrives later must be disposed of, not
    // kept.
    service->standAside();
    tray.release();
    settle();
    EXPECT_TRUE(icon().disposed);
    EXPECT_FALSE(service->trayReady());
}

TEST_F(TrayTest, ASlowTrayIsLoggedAfter8sAndMayStillComeUp) {
    tray.hold = true;
    start();
    sched.advance(7999ms);
    EXPECT_FALSE(log.contains(QStringLiteral("tray setup timed out after 8s")));
    // 7999 + 1 = 8000 ms, the first moment the time-out may be logged.
    sched.advance(1ms);
    EXPECT_TRUE(log.contains(QStringLiteral("tray setup timed out after 8s")));
    tray.release();
    settle();
    EXPECT_TRUE(service->trayReady());
}

TEST_F(TrayTest, ASlowNotifierIsGivenUpAfter4s) {
    notifier.setUpMode = FakeNotifier::SetUp::hold;
    start();
    sched.advance(4000ms);
    EXPECT_TRUE(log.contains(QStringLiteral("notifications timed out; tray continues without them")));
    // Unlike a late tray, a late notifier stays out: its answer comes after it was given up.
    notifier.release();
    settle();
    EXPECT_FALSE(service->notifierReady());
    service->toast(QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(TrayTest, AFailedNotifierIsLogged) {
    notifier.setUpMode = FakeNotifier::SetUp::fail;
    start();
    EXPECT_TRUE(log.contains(QStringLiteral("notifications unavailable: no notification daemon")));
    EXPECT_FALSE(service->notifierReady());
}

TEST_F(TrayTest, AToastClickShowsTheWindowAndRunsItsHandler) {
    start();
    int clicked = 0;
    service->toast(QStringLiteral("Downtime logged"), QStringLiteral("EX-01 stopped at 14:20"), [&] { ++clicked; });
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Downtime logged"));
    // Hidden first, so the check proves that the click showed the window.
    window.visible = false;
    notifier.shown[0].onClick();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(clicked, 1);
}

TEST_F(TrayTest, ToastFailuresAreLoggedAndSwallowed) {
    start();
    // This handler throws only when clicked; the second failure, from failShow, comes while
    // showing. Both are logged under the same prefix.
    service->toast(QStringLiteral("t"), QStringLiteral("b"), [] { throw std::runtime_error("target gone"); });
    EXPECT_NO_THROW(notifier.shown[0].onClick());
    EXPECT_TRUE(log.contains(QStringLiteral("tray toast: target gone")));
    notifier.failShow = true;
    EXPECT_NO_THROW(service->toast(QStringLiteral("t"), QStringLiteral("b")));
    EXPECT_TRUE(log.contains(QStringLiteral("tray toast: notification refused")));
}

TEST_F(TrayTest, ATrayClickShowsTheWindowAndMenuRowsOpenTheirPages) {
    start();
    QSignalSpy opened(service.get(), &TrayService::openRequested);
    icon().listener(TrayEvent::click);
    EXPECT_TRUE(window.visible);
    window.visible = false;
    icon().click(QStringLiteral("Machine availability"));
    EXPECT_TRUE(window.visible);
    ASSERT_EQ(opened.size(), 1);
    // The row's label and its destination differ in name: "Machine availability" opens
    // machineHours.
    EXPECT_EQ(opened[0][0].value<TrayDestination>(), TrayDestination::machineHours);
}

}  // namespace
}  // namespace qrd
