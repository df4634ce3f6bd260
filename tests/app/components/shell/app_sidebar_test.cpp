/*
 * Drives the navigation rail by keyboard alone: focus is moved with Tab from one destination to
 * another, and key presses on the focused button are turned into calls of the selection callback.
 * The callback records the index it receives, which is the destination's position in the list
 * given to the rail.
 */
#include "app/components/shell/app_sidebar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/theme/app_theme.h"

namespace qrd {
namespace {

TEST(AppSidebarKeyboard, TabReachesEachDestinationAndSpaceOrEnterGoesThere) {
    QList<int> chosen;
    // The positions are what the callback reports: dashboard 0, logsheet 1, reports 2.
    AppSidebar rail({.index = 0,
                     .onSelect = [&](int i) { chosen << i; },
                     .destinations = {navDestination(NavId::dashboard), navDestination(NavId::logsheet),
                                      navDestination(NavId::reports)},
                     .onSettings = {},
                     .onWhatsNew = {},
                     .updateWaiting = false,
                     .unsaved = {}});
    AppTheme::applyTo(&rail, Brightness::light);
    rail.resize(AppSidebar::kWidth, 600);
    rail.show();
    // Keyboard focus belongs to the active window; without this the focus widget queried below
    // could be null.
    QApplication::setActiveWindow(&rail);

    auto* dashboard = rail.findChild<RailButton*>(QStringLiteral("nav.dashboard"));
    auto* reports = rail.findChild<RailButton*>(QStringLiteral("nav.reports"));
    ASSERT_NE(dashboard, nullptr);
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->focusPolicy(), Qt::TabFocus) << "a click leaves the keyboard where it was";
    EXPECT_EQ(reports->accessibleName(), navDestination(NavId::reports).label);

    dashboard->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dashboard, Qt::Key_Tab);
    // The second Tab goes to whichever widget the first one reached, here the logsheet button, so
    // two presses lead from dashboard to reports.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), reports);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(reports, key);
    // A letter key must not select, so the list stays at the three entries from Space, Return and
    // Enter.
    QTest::keyClick(reports, Qt::Key_A);
    EXPECT_EQ(chosen, (QList<int>{2, 2, 2}));
}

}  // namespace
}  // namespace qrd
