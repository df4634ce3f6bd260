#include "app/modules/shell/views/shell_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/small_controls.h"
#include "app/components/shell/app_sidebar.h"
#include "app/components/shell/app_title_bar.h"
#include "app/core/shell/mine_sites.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"
#include "shell_view_fixture.h"

namespace qrd {
namespace {

using ShellViewTest = test::ShellViewFixture;

TEST_F(ShellViewTest, FramesFollowTheWidth) {
    ShellView view(*shell, options());
    view.resize(599, 800);
    view.show();
    settle();
    EXPECT_TRUE(view.mobile());
    view.resize(600, 800);
    settle();
    EXPECT_FALSE(view.mobile());
    view.resize(1025, 800);
    settle();
    EXPECT_EQ(view.formFactor(), FormFactor::desktop);
}

// On the phone frame the details panel is a drawer that a swipe in from the
// right edge opens; a swipe that starts away from the edge opens nothing, and
// the panel's close button closes it again.
TEST_F(ShellViewTest, ASwipeInFromTheRightEdgeOpensTheMobileEndDrawer) {
    ShellView view(*shell, options());
    view.resize(420, 860);
    view.show();
    settle();
    ASSERT_TRUE(view.mobile());
    ShellFrame* frame = view.frame();
    ASSERT_TRUE(frame->page());
    QWidget* page = frame->page();
    const int y = page->height() / 2;
    auto swipe = [&](int fromX, int toX) {
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(fromX, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(toX, y), page->mapToGlobal(QPointF(toX, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(toX, y));
        settle();
    };
    ASSERT_EQ(page->mapTo(frame, QPoint(page->width() - 1, 0)).x(), frame->width() - 1);  // the page ends at the edge
    const int right = page->width() - 1;
    swipe(right - 200, right - 300);  // not from the edge
    EXPECT_EQ(frame->openedEndDrawer(), nullptr);
    swipe(right - 2, right - 2 - ShellFrame::kEdgeSwipeDistance - 4);
    QWidget* drawer = frame->openedEndDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->objectName(), QStringLiteral("shell.end_drawer.drawer"));
    EXPECT_EQ(drawer->width(), AppEndDrawer::kWidth);
    EXPECT_EQ(drawer->mapTo(drawer->window(), QPoint(drawer->width(), 0)).x(), view.window()->width());
    auto* close = drawer->findChild<QAbstractButton*>();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_EQ(frame->openedEndDrawer(), nullptr);
}

TEST_F(ShellViewTest, DestinationPagesAndHostedPagesCarryTheirKeys) {
    ShellView view(*shell, options());
    view.resize(1440, 900);
    view.show();
    settle();
    ASSERT_TRUE(view.frame()->page());
    EXPECT_EQ(view.frame()->page()->objectName(), QStringLiteral("dest.dashboard"));
    EXPECT_EQ(view.frame()->titleBar()->bottom(), nullptr);  // the dashboard places no header
    shell->goTo(NavId::logsheet);
    settle();
    EXPECT_EQ(view.frame()->page()->objectName(), QStringLiteral("dest.logsheet"));
    EXPECT_EQ(view.frame()->titleBar()->bottom(), view.frame()->rulerBar());
    shell->showSettings();
    settle();
    EXPECT_EQ(view.frame()->page()->objectName(), QStringLiteral("hosted.settings"));
    ASSERT_TRUE(view.frame()->hostedRow());
    EXPECT_EQ(view.frame()->hostedRow()->objectName(), QStringLiteral("shell.hosted.header"));
    auto* title = view.frame()->hostedRow()->findChild<QLabel*>(QStringLiteral("shell.hosted.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));
    EXPECT_FALSE(view.frame()->rail()) << "no rail while a page is hosted";
}

TEST_F(ShellViewTest, AHostedPagesOwnHeaderRowIsShownInTheHostedHeader) {
    ShellView view(*shell, options());
    view.resize(1440, 900);
    view.show();
    shell->showMaterials();
    settle();
    // The materials page places its row (with "Add") in a header slot.
    auto* row = new QWidget;
    auto* add = new QPushButton(QStringLiteral("Add"), row);
    add->setObjectName(QStringLiteral("materials.add"));
    auto* slot = new ShellHeaderSlot(row, nullptr, registry);
    view.frame()->page()->layout()->addWidget(slot);
    slot->show();
    settle();
    EXPECT_TRUE(slot->publishes());
    ASSERT_TRUE(view.frame()->hostedRow());
    EXPECT_EQ(view.frame()->hostedRow()->findChild<QPushButton*>(QStringLiteral("materials.add")), add);
    shoot(view, QStringLiteral("shell_hosted_materials.png"));
}

TEST_F(ShellViewTest, ASlotOutsideTheShellShowsItsRowInPlace) {
    QWidget page;
    auto* slot = new ShellHeaderSlot(new QLabel(QStringLiteral("row")), &page, registry);
    page.show();
    settle();
    EXPECT_FALSE(slot->publishes());
    EXPECT_EQ(slot->row()->parentWidget(), slot);
}

TEST_F(ShellViewTest, Screenshots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        const QString tag = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        shell->goTo(NavId::logsheet);
        {
            ShellView view(*shell, options());
            view.resize(1440, 900);
            view.show();
            shoot(view, QStringLiteral("shell_1440x900_%1.png").arg(tag));
            expectTitleRowWhole(view);
        }
        {
            ShellView view(*shell, options());
            view.resize(420, 860);
            view.show();
            shoot(view, QStringLiteral("shell_420x860_%1.png").arg(tag));
            expectTitleRowWhole(view);
        }
    }
    AppTheme::applyToApplication(Brightness::light);
}

}  // namespace
}  // namespace qrd
