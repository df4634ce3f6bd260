#include "app/modules/shell/views/shell_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/components/common/logo_mark.h"
#include "app/components/common/small_controls.h"
#include "app/components/shell/app_sidebar.h"
#include "app/components/shell/app_title_bar.h"
#include "app/components/shell/shift_filter_button.h"
#include "app/components/shell/time_ruler.h"
#include "app/components/common/status_pill.h"
#include "app/core/shell/mine_sites.h"
#include "app/modules/shell/views/shell_header_slot.h"
#include "app/theme/app_theme.h"
#include "shell_view_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "support/leftover_widgets.h"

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

// The hosted header row ends with the shell, with or without a page row
// of its own in it; the page's row stays its slot's.
TEST_F(ShellViewTest, AnEndedShellLeavesNoHostedHeaderBehind) {
    for (bool withRow : {false, true}) {
        SCOPED_TRACE(withRow ? "with the page's row" : "without a page row");
        const test::LeftoverWidgets leftovers;
        QPointer<QWidget> row;
        {
            ShellView view(*shell, options());
            view.resize(1440, 900);
            view.show();
            shell->showMaterials();
            settle();
            if (withRow) {
                row = new QWidget;
                auto* slot = new ShellHeaderSlot(row, nullptr, registry);
                view.frame()->page()->layout()->addWidget(slot);
                slot->show();
                settle();
            }
            ASSERT_TRUE(view.frame()->hostedRow());
        }
        EXPECT_EQ(leftovers.now(), "");
        EXPECT_FALSE(row) << "the page's row went with its slot";
        shell->goTo(NavId::logsheet);
        settle();
    }
}

TEST_F(ShellViewTest, ASlotOutsideTheShellShowsItsRowInPlace) {
    QWidget page;
    auto* slot = new ShellHeaderSlot(new QLabel(QStringLiteral("row")), &page, registry);
    page.show();
    settle();
    EXPECT_FALSE(slot->publishes());
    EXPECT_EQ(slot->row()->parentWidget(), slot);
}

// The shell's own parts (lines, bottom bar, navigation drawer, hosted
// header) take their looks from the theme: no widget holds a sheet of its
// own, on the wide frame or the phone's with its drawer open.
TEST_F(ShellViewTest, NoWidgetOfTheShellHoldsAStyleSheetOfItsOwn) {
    shell->goTo(NavId::logsheet);
    for (const int width : {1440, 420}) {
        SCOPED_TRACE(width);
        ShellView view(*shell, options());
        view.resize(width, 860);
        view.show();
        settle();
        if (view.mobile()) {
            ASSERT_TRUE(view.frame()->bottomBar());
            view.frame()->openNavDrawer();
            settle();
            ASSERT_TRUE(view.findChild<QWidget*>("shell.nav_drawer"));
        }
        const QStringList own = test::ownSheets<AppTitleBar, AppSidebar, RulerBar, SyncStrip>(&view);
        EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
    }
}

// On the phone frame the ruler's shift chip shows its date whole ("MAR 5",
// never "MA…"), in both themes and down to the narrowest phone, and keeps
// inside the ruler band beside the ruler.
TEST_F(ShellViewTest, OnThePhoneTheShiftChipShowsItsDateWhole) {
    shell->goTo(NavId::logsheet);
    const ShellFilter plain = shell->filter();
    for (const bool narrowed : {false, true}) {
    shell->changeFilter(narrowed ? plain.copyWith({.crew = ShiftCrew::b}) : plain);
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        for (const int width : {420, 360, 320}) {
            SCOPED_TRACE(QStringLiteral("%1 px%2").arg(width).arg(narrowed ? " narrowed" : "").toStdString());
            ShellView view(*shell, options());
            view.resize(width, 860);
            view.show();
            settle();
            ASSERT_TRUE(view.mobile());
            RulerBar* ruler = view.frame()->rulerBar();
            ASSERT_TRUE(ruler && ruler->isVisible());
            ShiftFilterButton* chip = ruler->filterButton();
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip->date(), QStringLiteral("MAR 5"));
            EXPECT_EQ(chip->shownDate(), chip->date());
            EXPECT_GE(chip->width(), chip->sizeHint().width());
            const QRect band(ruler->mapTo(&view, QPoint(0, 0)), ruler->size());
            EXPECT_TRUE(band.contains(QRect(chip->mapTo(&view, QPoint(0, 0)), chip->size())));
            if (width == 420) {
                shoot(view, QStringLiteral("shell_420x860_chip%1_%2.png")
                                .arg(narrowed ? "_narrowed" : "", b == Brightness::light ? "light" : "dark"));
            }
        }
    }
    }
    shell->changeFilter(plain);
    AppTheme::applyToApplication(Brightness::light);
}

// The shell as drawn. The kit's parts that still take their colours once,
// when made (the window's caption strip, the logo's tile, the rail's
// dividers, the sync pill, the round buttons' icons), are the kit's to
// follow and are blanked out.
QImage shellPicture(ShellView& view, test::ShellViewFixture& f) {
    f.settle();
    QImage picture = view.grab().toImage();
    QPainter p(&picture);
    for (QWidget* w : view.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<WindowCaptionStrip*>(w) || qobject_cast<LogoMark*>(w) || qobject_cast<SyncPill*>(w) ||
            dynamic_cast<RoundIconButton*>(w) || w->objectName() == "nav.divider")
            p.fillRect(QRect(w->mapTo(&view, QPoint(0, 0)), w->size()), Qt::magenta);
    }
    return picture;
}

// How many pixels of two pictures of one size differ.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) n += p[col] != q[col];
    }
    return n;
}

// A change of theme reaches the open shell in place: its sidebar, title bar,
// bottom bar and navigation drawer draw as a shell built in that theme does,
// their entries take the theme's colours, and no widget is made again.
TEST_F(ShellViewTest, AChangeOfThemeReachesTheOpenShellInPlace) {
    shell->goTo(NavId::logsheet);
    for (const int width : {1440, 420}) {
        SCOPED_TRACE(width);
        const auto open = [&](ShellView& view) {
            view.resize(width, 860);
            view.show();
            settle();
            if (view.mobile()) view.frame()->openNavDrawer();
        };
        QImage built[2];
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            AppTheme::applyToApplication(b);
            ShellView fresh(*shell, options());
            open(fresh);
            built[int(b)] = shellPicture(fresh, *this);
        }
        AppTheme::applyToApplication(Brightness::light);
        ShellView view(*shell, options());
        open(view);
        settle();
        QList<QPointer<QWidget>> before;
        for (QWidget* w : view.findChildren<QWidget*>()) before << w;
        // The entries the shell draws itself, each with the token its text takes.
        QList<std::pair<QToolButton*, QColor ColorScheme::*>> entries;
        for (auto* b : view.findChildren<QToolButton*>()) {
            const QString key = b->objectName();
            if (key.startsWith("bottom."))
                entries.append({b, b->property("sel").toBool() ? &ColorScheme::onSurface : &ColorScheme::onSurfaceVariant});
            if (key.startsWith("drawer.")) entries.append({b, &ColorScheme::onSurface});
        }
        if (view.mobile()) {
            ASSERT_GE(entries.size(), 8);
        } else {
            ASSERT_TRUE(view.frame()->rail());
        }

        for (const Brightness b : {Brightness::dark, Brightness::light}) {
            const QString tag = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
            AppTheme::applyToApplication(b);
            const QImage now = shellPicture(view, *this);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const ColorScheme& s = AppTheme::shared(b).scheme;
            for (const auto& [entry, token] : entries) {
                EXPECT_EQ(entry->palette().color(QPalette::ButtonText), s.*token)
                    << entry->objectName().toStdString() << " " << tag.toStdString();
            }
            const int off = differingPixels(now, built[int(b)]);
            if (off > 0) {
                now.save(test::artefactPath(QStringLiteral("shell_rethemed_%1_%2.png").arg(width).arg(tag)));
                built[int(b)].save(test::artefactPath(QStringLiteral("shell_built_%1_%2.png").arg(width).arg(tag)));
            }
            EXPECT_EQ(off, 0) << "pixels unlike a shell built " << tag.toStdString();
        }
        int gone = 0;
        for (const auto& w : before) gone += w.isNull();
        EXPECT_EQ(gone, 0) << "widgets made again";
        EXPECT_EQ(view.findChildren<QWidget*>().size(), before.size());
    }

    // A hosted page's title in the title bar follows too, the same label.
    shell->showSettings();
    ShellView view(*shell, options());
    view.resize(1440, 860);
    view.show();
    settle();
    ASSERT_TRUE(view.frame()->hostedRow());
    QPointer<QLabel> title = view.frame()->hostedRow()->findChild<QLabel*>(QStringLiteral("shell.hosted.title"));
    ASSERT_TRUE(title);
    for (const Brightness b : {Brightness::dark, Brightness::light}) {
        AppTheme::applyToApplication(b);
        settle();
        ASSERT_TRUE(title) << "the hosted title was made again";
        EXPECT_EQ(title->palette().color(QPalette::WindowText), AppTheme::shared(b).scheme.onSurface);
    }
    AppTheme::applyToApplication(Brightness::light);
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
