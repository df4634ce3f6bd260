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
    EXPECT_EQ(host.queued(), 1);
    clock.advance(2999ms);
    EXPECT_EQ(host.current()->title, QStringLiteral("That did not go through"));
    clock.advance(1ms);
    EXPECT_EQ(host.current()->text, QStringLiteral("Saved."));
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
    guard(QStringLiteral("logsheet"), [] {
        throw UserFacingError(QStringLiteral("That did not go through"),
                              QStringLiteral("Recording a load needs logsheet.capture at this site."));
    });
    ASSERT_TRUE(host.isShowing());
    EXPECT_EQ(host.current()->text, QStringLiteral("Recording a load needs logsheet.capture at this site."));
    window.show();
    const QImage image = window.grab().toImage();
    image.save(test::artefactPath(QStringLiteral("snackbar_light.png")));
    const QPoint inside = host.geometry().center() + QPoint(host.width() / 2 - 6, 0);
    EXPECT_EQ(image.pixelColor(inside).rgb(), ColorScheme::of(Brightness::light).inverseSurface.rgb());
}

}  // namespace
}  // namespace qrd
