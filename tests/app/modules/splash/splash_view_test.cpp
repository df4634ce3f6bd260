/*
 * Checks how the splash view places and shows its parts as the controller's state changes. The
 * layout functions are tried with plain window sizes, while the view tests use a real controller
 * on a fake scheduler. The view is never shown, so visibility is asked relative to it.
 */
#include "app/modules/splash/views/splash_view.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/components/common/logo_mark.h"
#include "app/modules/splash/controllers/splash_controller.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

TEST(SplashLayout, HeroLoaderAndErrorAreaFollowTheWindow) {
    // Both heroes are centred on half the width and on y 396, which is 44 % of 900. The error area
    // at 472 begins 28 below the large hero's lower edge, 396 + 48 = 444.
    EXPECT_EQ(splash_layout::heroRect(QSize(500, 900)), QRect(250 - 32, 396 - 32, 64, 64));
    EXPECT_EQ(splash_layout::heroRect(QSize(1440, 900)), QRect(720 - 48, 396 - 48, 96, 96));
    EXPECT_EQ(splash_layout::loaderWidth(QSize(500, 900)), 96);
    EXPECT_EQ(splash_layout::loaderWidth(QSize(1440, 900)), 120);
    EXPECT_EQ(splash_layout::errorTop(QSize(1440, 900)), 472);
}

TEST(SplashView, ErrorPanelShowsOnceSettledAndTryAgainBootsAgain) {
    AppTheme::applyToApplication(Brightness::light);  // as the program does before its first page
    test::FakeScheduler scheduler;
    int claims = 0;
    SplashPorts ports;
    ports.scheduler = &scheduler;
    // Refusing each claim makes each boot end in an error, so the count of claims is also the
    // count of boots.
    ports.claimMirror = [&] {
        ++claims;
        return false;
    };
    SplashController controller(ports);
    SplashView view(controller);
    view.resize(1440, 900);
    controller.boot();
    EXPECT_FALSE(view.errorPanel()->isVisibleTo(&view));  // the mark has not settled yet
    controller.markSettled();
    EXPECT_TRUE(view.errorPanel()->isVisibleTo(&view));
    EXPECT_EQ(view.errorPanel()->y(), 472);
    EXPECT_EQ(view.mark()->geometry(), QRect(672, 348, 96, 96));
    scheduler.advance(std::chrono::milliseconds(1200));
    view.grab().save(test::artefactPath(QStringLiteral("splash_error.png")));

    view.tryAgain()->click();
    EXPECT_EQ(claims, 2);
}

TEST(SplashView, LoaderOnlyWithoutAnError) {
    test::FakeScheduler scheduler;
    SplashPorts ports;
    ports.scheduler = &scheduler;
    SplashController controller(ports);
    SplashView view(controller);
    view.resize(500, 900);
    controller.loaderShown.set(true);
    EXPECT_TRUE(view.loaderArea()->isVisibleTo(&view));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("splash.loader"))->width(), 96);
    // loaderShown stays true here; the error alone must hide the loader.
    controller.error.set(QStringLiteral("The local mirror could not be opened."));
    EXPECT_FALSE(view.loaderArea()->isVisibleTo(&view));
}

}  // namespace
}  // namespace qrd
