/*
 * Checks the shell around the sign-in pages with a fake window in place of the real one. The first
 * test clicks the back link, measures the gap above the first child, and then maximises and
 * restores the fake window to see the shell follow. The second leaves out both the action and the
 * window and expects neither a back link nor a caption strip.
 */
#include "app/components/auth/auth_shell.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "app/components/auth/auth_fields.h"
#include "app/components/shell/app_title_bar.h"
#include "fakes/fake_window.h"

namespace qrd {
namespace {

TEST(AuthShell, CaptionBackLinkAndTheMaximisedStrip) {
    test::FakeWindowPort window;
    bool backed = false;
    auto* notice = new AuthNoticeArea;
    auto* first = new QLabel("first");
    AuthShell shell({.title = "Title",
                     .subtitle = "Subtitle",
                     .children = {first},
                     .onBack = [&] { backed = true; },
                     .notice = notice,
                     .window = &window});
    shell.resize(1000, 700);
    shell.show();
    QCoreApplication::processEvents();
    ASSERT_NE(shell.findChild<WindowCaptionStrip*>(), nullptr);
    EXPECT_EQ(shell.findChild<WindowCaptionStrip*>()->height(), 32);
    ASSERT_NE(shell.backLink(), nullptr);
    shell.backLink()->click();
    EXPECT_TRUE(backed);
    // An empty notice leaves 22 + 12 px between the subtitle and the first child.
    auto* subtitle = shell.findChild<QLabel*>("auth.subtitle");
    // QRect::bottom() is top + height - 1, so the extra 1 leaves just the clear pixels between the
    // two labels: 22 + 12 = 34.
    EXPECT_EQ(first->geometry().top() - subtitle->geometry().bottom() - 1, 34);
    // Measured before maximising; the panel's bottom edge must then move up by 8 px.
    const int bodyBottom = shell.brandPanel()->mapTo(&shell, QPoint(0, shell.brandPanel()->height())).y();
    window.maximise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.maximised());
    EXPECT_EQ(bodyBottom - shell.brandPanel()->mapTo(&shell, QPoint(0, shell.brandPanel()->height())).y(), 8);
    window.restore();
    EXPECT_FALSE(shell.maximised());
}

TEST(AuthShell, NoBackLinkWithoutAnAction) {
    AuthShell shell({.title = "Sign in", .subtitle = "s", .children = {}, .notice = nullptr});
    EXPECT_EQ(shell.backLink(), nullptr);
    EXPECT_EQ(shell.findChild<WindowCaptionStrip*>(), nullptr);
}

}  // namespace
}  // namespace qrd
