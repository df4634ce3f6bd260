/*
 * Checks how messages reach a window's snackbar and how long they stay. A host shows one message
 * at a time and queues the others, while a replacing message takes over at once. Durations run on
 * a fake scheduler, so time moves only through advance() and pending() reveals timers left behind.
 * Other tests cover the path from a guarded exception to the visible bar, the bar's place in the
 * window and the choice of host for a page.
 */
#include "app/components/common/snackbar_host.h"

#include <gtest/gtest.h>

#include "app/core/reactive/guard.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"

using namespace std::chrono_literals;

namespace qrd {
namespace {

TEST(SnackbarHost, ShowsForItsDurationThenTheNextInTurn) {
    test::FakeScheduler clock;
    QWidget window;
    window.resize(800, 500);
    SnackbarHost host(&window, clock);
    host.show(QStringLiteral("That did not go through"), QStringLiteral("The server refused the load."), 3s);
    host.show(QString(), QStringLiteral("Saved."), 2s);
    ASSERT_TRUE(host.isShowing());
    EXPECT_EQ(host.current()->title, QStringLiteral("That did not go through"));
    // The bar on show is not counted, only the one waiting behind it.
    EXPECT_EQ(host.queued(), 1);
    clock.advance(2999ms);
    EXPECT_EQ(host.current()->title, QStringLiteral("That did not go through"));
    clock.advance(1ms);
    EXPECT_EQ(host.current()->text, QStringLiteral("Saved."));
    // The second bar's 2 s start when it appears, not when it was queued.
    clock.advance(2s);
    EXPECT_FALSE(host.isShowing());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(SnackbarHost, AGuardedFailureMeantForTheUserShowsHere) {
    test::FakeScheduler clock;
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(640, 360);
    SnackbarHost host(&window, clock);
    EXPECT_EQ(SnackbarHost::main(), &host);
    // guard is given no widget, so the message finds its way to the user through the main host.
    guard(QStringLiteral("logsheet"), [] {
        throw UserFacingError(QStringLiteral("That did not go through"),
                              QStringLiteral("Recording a load needs logsheet.capture at this site."));
    });
    ASSERT_TRUE(host.isShowing());
    EXPECT_EQ(host.current()->text, QStringLiteral("Recording a load needs logsheet.capture at this site."));
    window.show();
    const QImage image = window.grab().toImage();
    image.save(test::artefactPath(QStringLiteral("snackbar_light.png")));
    // The host's geometry is in window coordinates, as the grabbed image is. Six pixels in from
    // the right edge at mid-height, the bar's plain background is expected.
    const QPoint inside = host.geometry().center() + QPoint(host.width() / 2 - 6, 0);
    EXPECT_EQ(image.pixelColor(inside).rgb(), ColorScheme::of(Brightness::light).inverseSurface.rgb());
}


TEST(SnackbarHost, AReplacingBarTakesThePlaceOfTheShownOneAtOnceAndCarriesItsKey) {
    test::FakeScheduler clock;
    QWidget window;
    window.resize(800, 500);
    SnackbarHost host(&window, clock);
    host.show(QString(), QStringLiteral("Queued behind."), 3s);
    host.show(SnackbarMessage{.title = {}, .text = QStringLiteral("Saved to Downloads."), .duration = 4s,
                              .key = QStringLiteral("reports.hourly.exported"), .replace = true, .lift = {}});
    ASSERT_TRUE(host.isShowing());
    EXPECT_EQ(host.current()->text, QStringLiteral("Saved to Downloads."));
    EXPECT_EQ(host.objectName(), QStringLiteral("reports.hourly.exported"));
    // The message's key becomes the host's object name, so a bar can be found by its key from the
    // window.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("reports.hourly.exported")), &host);
    EXPECT_EQ(host.queued(), 0) << "the replaced bar is gone, not queued again";
    // A second replacing bar in a row: the first goes at once, its timer with it.
    host.replace(SnackbarMessage{.title = {}, .text = QStringLiteral("Report copied."), .duration = 2s,
                                 .key = QStringLiteral("reports.hourly.copied"), .replace = false, .lift = {}});
    EXPECT_EQ(host.current()->text, QStringLiteral("Report copied."));
    EXPECT_EQ(host.objectName(), QStringLiteral("reports.hourly.copied"));
    // A single pending timer shows that the replaced bar's 4 s timer is gone; left running, it
    // could cut a later bar short.
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(2s);
    EXPECT_FALSE(host.isShowing());
    EXPECT_EQ(host.objectName(), QStringLiteral("snackbar")) << "an unkeyed host keeps its own name";
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(SnackbarHost, ALiftedBarFloatsAtItsMarginsAndAPlainOneCentredAtTheFoot) {
    test::FakeScheduler clock;
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(420, 860);
    // A visible window gets its resize event inside resize(), so the checks after the resize below
    // need no event loop.
    window.show();
    SnackbarHost host(&window, clock);
    host.show(SnackbarMessage{.title = {}, .text = QStringLiteral("Saved to Downloads."), .duration = 4s,
                              .key = {}, .replace = true, .lift = SnackbarLift{}});
    EXPECT_EQ(host.x(), 12);
    EXPECT_EQ(host.width(), 420 - 24);
    // QRect::bottom() is top + height - 1, so one is added to get the real lower edge: 860 - 73 =
    // 787.
    EXPECT_EQ(host.geometry().bottom() + 1, 860 - 73);
    // Moving the window keeps it there.
    window.resize(500, 700);
    EXPECT_EQ(host.width(), 500 - 24);
    EXPECT_EQ(host.geometry().bottom() + 1, 700 - 73);
    // This message names no lift, so the bar returns to the plain place: centred, 16 above the
    // window's foot.
    host.replace(SnackbarMessage{.title = {}, .text = QStringLiteral("Report copied."), .duration = 2s});
    EXPECT_EQ(host.x(), (500 - host.width()) / 2);
    EXPECT_EQ(host.geometry().bottom() + 1, 700 - 16);
}

TEST(SnackbarHost, APageFindsTheHostOfItsOwnWindowElseTheMainOne) {
    test::FakeScheduler clock;
    QWidget main;
    SnackbarHost mainHost(&main, clock);
    QWidget other;
    // The page sits two levels below its window, so the host has to be found through the window
    // and not the direct parent.
    auto* inner = new QWidget(new QWidget(&other));
    EXPECT_EQ(SnackbarHost::of(inner), SnackbarHost::main());
    SnackbarHost own(&other, clock);
    EXPECT_EQ(SnackbarHost::of(inner), &own);
    EXPECT_EQ(SnackbarHost::of(nullptr), SnackbarHost::main());
}

}  // namespace
}  // namespace qrd
