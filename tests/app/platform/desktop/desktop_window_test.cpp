/*
 * Exercises the frameless main window and its port on whatever Qt platform the tests run on.
 * ensureInitialized() runs a placement callback and then shows the window unless it is to start
 * hidden; after that the port drives showing, maximising, closing and destroying, and signal spies
 * count what it reports. The last test joins the window to the real bounds service and screen
 * port, with preferences kept in memory.
 */
#include "app/platform/desktop/desktop_window.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/platform/desktop/qt_screen_port.h"
#include "app/platform/desktop/window_bounds_service.h"
#include "app/platform/resize/resize_grips.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

TEST(DesktopWindow, IsAFramelessWindowWithTheMinimumSize) {
    DesktopWindow w;
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.minimumSize(), QSize(360, 640));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("QRD"));
}

TEST(DesktopWindow, AFailedRestoreFallsBackToTheDefaultSizeAndStillShows) {
    test::LogCapture log;
    DesktopWindow w;
    // The exception must not leave ensureInitialized(): it is logged, the default size is used,
    // and the window appears all the same.
    w.ensureInitialized([] { throw std::runtime_error("bad placement"); }, false);
    EXPECT_TRUE(log.contains(QStringLiteral("window placement: bad placement")));
    EXPECT_EQ(w.size(), QSize(1440, 900));
    EXPECT_TRUE(w.isVisible());
}

TEST(DesktopWindow, StartingHiddenPlacesButDoesNotShow) {
    DesktopWindow w;
    bool placed = false;
    w.ensureInitialized([&] { placed = true; }, true);
    // Placement still runs for a hidden start, so the window already has its bounds when it is
    // shown later.
    EXPECT_TRUE(placed);
    EXPECT_FALSE(w.isVisible());
}

TEST(DesktopWindow, WithPreventCloseTheCloseButtonOnlyAsks) {
    DesktopWindow w;
    w.show();
    QSignalSpy asked(&w.port(), &WindowPort::closeRequested);
    w.port().setPreventClose(true);
    // While closing is prevented, a request only emits closeRequested and the listener decides.
    // With the flag off, the same call closes the window.
    w.port().requestClose();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(w.isVisible());
    w.port().setPreventClose(false);
    w.port().requestClose();
    EXPECT_FALSE(w.isVisible());
}

TEST(DesktopWindow, DestroyClosesEvenWithPreventCloseAndEndsTheEventLoop) {
    DesktopWindow w;
    w.show();
    w.port().setPreventClose(true);
    QSignalSpy asked(&w.port(), &WindowPort::closeRequested);
    // The application's own loop, as in the program: destroy() ends it with
    // QCoreApplication::exit, which would leave any other loop of this
    // process returning at once; the application's exec() clears that as
    // it returns, so the tests after this one run their loops as before.
    QTimer::singleShot(0, &w, [&] { w.port().destroy(); });
    // A stop in case destroy() does not end the loop: the test then fails with code 99 and does
    // not hang. The window is the timer's context, so the timer dies with it and cannot end a
    // later test's loop.
    QTimer::singleShot(5000, &w, [] { QCoreApplication::exit(99); });
    const int code = QCoreApplication::exec();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(asked.size(), 0);
    EXPECT_FALSE(w.isVisible());
    // A loop of this process still runs until it is told to end.
    QEventLoop after;
    QTimer::singleShot(0, &after, [&after] { after.exit(7); });
    EXPECT_EQ(after.exec(), 7);
}

TEST(DesktopWindow, ReportsMaximisingShowingAndHiding) {
    DesktopWindow w;
    QSignalSpy shown(&w.port(), &WindowPort::shown);
    QSignalSpy hidden(&w.port(), &WindowPort::hidden);
    QSignalSpy max(&w.port(), &WindowPort::maximised);
    QSignalSpy unmax(&w.port(), &WindowPort::unmaximised);
    w.port().show();
    // The counts are read straight after each call, with no event processing by the test in
    // between, so the signals have to be out by the time the call returns.
    EXPECT_EQ(shown.size(), 1);
    w.port().maximise();
    EXPECT_TRUE(w.port().isMaximised());
    EXPECT_EQ(max.size(), 1);
    w.port().restore();
    EXPECT_EQ(unmax.size(), 1);
    w.port().hide();
    EXPECT_EQ(hidden.size(), 1);
}

TEST(DesktopWindow, TheGripsLieAlongEveryEdgeUnlessMaximised) {
    DesktopWindow w;
    w.resize(800, 700);
    w.show();
    auto grips = w.findChildren<ResizeGrip*>();
    ASSERT_EQ(grips.size(), 8);
    auto expected = resize_grips::around(QSize(800, 700), DesktopWindow::gripDepth);
    // Compared by index, so the grips must be created in the same order as around() lists them:
    // eight in all, for four edges and four corners.
    for (int i = 0; i < grips.size(); ++i) {
        EXPECT_TRUE(grips[i]->isVisible());
        EXPECT_EQ(grips[i]->geometry(), expected[i].rect);
        EXPECT_EQ(grips[i]->edges(), expected[i].edges);
    }
    w.port().maximise();
    for (auto* g : grips) EXPECT_FALSE(g->isVisible());
}

TEST(DesktopWindow, TheBoundsServicePlacesTheRealWindowOnTheRealScreen) {
    DesktopWindow w;
    QtScreenPort screens;
    MemoryPreferences prefs;
    auto displays = screens.displays();
    ASSERT_FALSE(displays.isEmpty());
    const QRect area = displays.first().workArea;
    // Stored before the restore below, under the key that ends in the environment name given to
    // the service. 400 by 650 lies above the minimum of 360 by 640, so the minimum size does not
    // change it.
    prefs.setString(QStringLiteral("window_placement.prod"),
                    WindowPlacement{area.x() + 10, area.y() + 20, 400, 650, false}.toJson());
    WindowBoundsService bounds(w.port(), screens, prefs, QStringLiteral("prod"), false);
    w.ensureInitialized([&] { bounds.restore(); }, false);
    const double ratio = w.devicePixelRatioF();
    // The stored position is divided by the pixel ratio after half a pixel is added, then cut to a
    // whole number. With the work area at 0, a ratio of 1 gives 10 and 20; a ratio of 1.5 gives 7
    // and 13.
    EXPECT_EQ(w.geometry().topLeft(), QPoint(int((area.x() + 10.5) / ratio), int((area.y() + 20.5) / ratio)));
    EXPECT_EQ(w.size(), QSize(400, 650));
    bounds.saveNow();
    // Saving an unmoved window must write back exactly what was read, or the window would creep a
    // little with each start.
    EXPECT_EQ(WindowPlacement::fromJson(prefs.string(QStringLiteral("window_placement.prod"))),
              (WindowPlacement{area.x() + 10, area.y() + 20, 400, 650, false}));
}

}  // namespace
}  // namespace qrd
