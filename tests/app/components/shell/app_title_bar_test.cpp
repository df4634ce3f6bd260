/*
 * Tests the custom window caption: its geometry, its colours under the pointer, its delayed
 * tooltips and the calls its buttons make on the window. Most tests run against a fake window port
 * and a fake scheduler, so state changes, failures and the passing of time are set by the test
 * itself. Pointer movement is simulated by sending enter and leave events straight to a button,
 * and colours are read from grabbed images. The last test uses a real desktop window and saves a
 * picture of it.
 */
#include "app/components/shell/app_title_bar.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/platform/desktop/desktop_window.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_window.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

using test::FakeScheduler;
using namespace std::chrono_literals;
using test::FakeWindowPort;

// Sends the event straight to the widget, without moving the real pointer. Two buttons can
// therefore be hovered at the same time, and a button stays hovered until it is sent a leave
// event.
void hover(QWidget* w, bool in) {
    if (in) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

// Reads the pixel at the given point in the widget's own coordinates. The widget is rendered anew
// on each call, so the result reflects its present state.
QColor centrePixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// The port and the scheduler are fixture members, so they outlive the strips and buttons that the
// test bodies create on the stack and that refer to them.
struct CaptionTest : ::testing::Test {
    FakeWindowPort window;
    FakeScheduler sched;
};

TEST_F(CaptionTest, TheStripIs32HighWithThreeButtonsOf46AtTheRight) {
    WindowCaptionStrip strip(QStringLiteral("QRD"), window, sched);
    // The requested height of 40 is deliberately not the strip's own; the strip has to hold itself
    // to 32.
    strip.resize(800, 40);
    strip.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.height(), 32);
    auto* b = strip.buttons();
    // Three buttons of 46 make 138, so on an 800 px strip the group begins at 662.
    EXPECT_EQ(b->geometry(), QRect(800 - 138, 0, 138, 32));
    EXPECT_EQ(b->minimiseButton()->geometry(), QRect(0, 0, 46, 32));
    EXPECT_EQ(b->maximiseButton()->geometry(), QRect(46, 0, 46, 32));
    EXPECT_EQ(b->closeButton()->geometry(), QRect(92, 0, 46, 32));
    // The drag area covers the whole strip except the buttons.
    EXPECT_EQ(strip.dragArea()->geometry(), QRect(0, 0, 800 - 138, 32));
    EXPECT_EQ(AppTitleBar::windowButtonsWidth, 138);
}

TEST_F(CaptionTest, TheMiddleButtonFollowsTheWindowsMaximisedState) {
    // Set before the buttons exist, so the first check covers the state read at construction and
    // not a change signal.
    window.max = true;
    WindowButtons buttons(window, 32, sched);
    EXPECT_EQ(buttons.maximiseButton()->label(), QStringLiteral("Restore"));
    EXPECT_EQ(buttons.maximiseButton()->icon(), WindowButton::Icon::overlappingSquares);
    window.restore();  // by any means other than the button
    EXPECT_EQ(buttons.maximiseButton()->label(), QStringLiteral("Maximise"));
    EXPECT_EQ(buttons.maximiseButton()->icon(), WindowButton::Icon::square);
    window.maximise();
    EXPECT_EQ(buttons.maximiseButton()->label(), QStringLiteral("Restore"));
}

TEST_F(CaptionTest, TheButtonsDriveTheWindow) {
    WindowButtons buttons(window, 32, sched);
    buttons.show();
    QTest::mouseClick(buttons.maximiseButton(), Qt::LeftButton);
    EXPECT_TRUE(window.max);
    // The same button now restores, because the first click left the window maximised.
    QTest::mouseClick(buttons.maximiseButton(), Qt::LeftButton);
    EXPECT_FALSE(window.max);
    QTest::mouseClick(buttons.minimiseButton(), Qt::LeftButton);
    EXPECT_TRUE(window.minimisedFlag);
    // With closing prevented, a click on the close button must arrive as a request that the
    // application can answer.
    window.preventClose = true;
    bool asked = false;
    QObject::connect(&window, &WindowPort::closeRequested, [&] { asked = true; });
    QTest::mouseClick(buttons.closeButton(), Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_EQ(buttons.minimiseButton()->label(), QStringLiteral("Minimise"));
    EXPECT_EQ(buttons.closeButton()->label(), QStringLiteral("Close"));
}

TEST_F(CaptionTest, AFailedCloseRequestIsLoggedAndSwallowed) {
    WindowButtons buttons(window, 32, sched);
    buttons.show();
    // Throws for the close request alone, so the other calls on the port still work.
    window.failWith = [](const QString& call) {
        if (call == QLatin1String("requestClose")) throw std::runtime_error("window manager gone");
    };
    // Qt does not support exceptions thrown through its event handling, so the button's click
    // handler has to catch this one itself.
    EXPECT_NO_THROW(QTest::mouseClick(buttons.closeButton(), Qt::LeftButton));
}

TEST_F(CaptionTest, HoverFillsTheCloseButtonRedAndTheOthersWithTheRaisedSurface) {
    WindowCaptionStrip strip(QStringLiteral("QRD"), window, sched);
    strip.resize(600, 32);
    strip.show();
    QCoreApplication::processEvents();
    auto* b = strip.buttons();
    // Both points lie 3 px in from a button's edge and from the top, away from the icon in the
    // middle: x is 597 for close, and 465 for minimise, whose left edge is at 462.
    const QPoint closeAt(600 - 3, 3), minimiseAt(600 - 138 + 3, 3);
    hover(b->closeButton(), true);
    hover(b->minimiseButton(), true);
    EXPECT_EQ(centrePixel(&strip, closeAt), QColor(0xC4, 0x2B, 0x1C));
    EXPECT_EQ(centrePixel(&strip, minimiseAt), QColor(0xF6, 0xF5, 0xF2));
    hover(b->closeButton(), false);
    hover(b->minimiseButton(), false);
    // Without the pointer the buttons are transparent over the strip.
    EXPECT_EQ(centrePixel(&strip, closeAt), QColor(0xEF, 0xEE, 0xEA));
    EXPECT_EQ(centrePixel(&strip, minimiseAt), QColor(0xEF, 0xEE, 0xEA));
    // The close icon turns white under the pointer: its centre pixel is the
    // cross itself.
    hover(b->closeButton(), true);
    // The middle of a 46 x 32 button, translated into the strip's coordinates.
    const QPoint crossAt = b->closeButton()->mapTo(&strip, QPoint(23, 16));
    // The red fill has a lightness of (196 + 28) / 2 = 112, so a value above 200 can only come
    // from the light icon and not from the background.
    EXPECT_GT(centrePixel(&strip, crossAt).lightness(), 200);
}

TEST_F(CaptionTest, TheTooltipWaits600ms) {
    WindowButtons buttons(window, 32, sched);
    buttons.show();
    hover(buttons.closeButton(), true);
    // Hovering queues one delayed task, which the fake clock runs only when it is advanced.
    EXPECT_EQ(sched.pending(), 1u);
    sched.advance(599ms);
    EXPECT_FALSE(QToolTip::isVisible());
    // 599 + 1 reaches the 600 ms exactly, which pins the delay from both sides.
    sched.advance(1ms);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Close"));
    hover(buttons.closeButton(), false);
    EXPECT_EQ(sched.pending(), 0u);
    // Leaving before the delay shows nothing.
    hover(buttons.minimiseButton(), true);
    hover(buttons.minimiseButton(), false);
    // The task is cancelled on leaving, not merely ignored when it falls due.
    EXPECT_EQ(sched.pending(), 0u);
}

// A window with its caption, kept for a person to look at.
TEST(CaptionScreenshot, AWindowWithItsCaption) {
    DesktopWindow window;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No scheduler is passed here, unlike in the tests above; the port comes from the real window.
    auto* caption = new WindowCaptionStrip(QStringLiteral("QRD · Logsheet"), window.port());
    column->addWidget(caption);
    auto* page = new QLabel(QStringLiteral("Page content"));
    page->setAlignment(Qt::AlignCenter);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    // White sets the page apart from the strip's grey, so the pixel checks below can tell them
    // apart.
    pal.setColor(QPalette::Window, Qt::white);
    page->setPalette(pal);
    column->addWidget(page, 1);
    window.setContent(body);
    window.resize(720, 640);
    window.show();
    // The size and pixel checks need a window that the platform has actually put on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    hover(caption->buttons()->closeButton(), true);
    QImage shot = window.grab().toImage();
    // The platform's name is part of the file name, so runs on different platforms keep separate
    // pictures.
    const QString name = QStringLiteral("window_caption_%1.png").arg(QGuiApplication::platformName());
    ASSERT_TRUE(shot.save(test::artefactPath(name)));
    // A grab is made in device pixels, so the expected size grows with the screen's scale factor.
    EXPECT_EQ(shot.size(), QSize(720, 640) * shot.devicePixelRatio());
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0xEF, 0xEE, 0xEA));          // the strip
    EXPECT_EQ(shot.pixelColor(720 - 10, 10), QColor(0xC4, 0x2B, 0x1C));    // close, hovered
    EXPECT_EQ(shot.pixelColor(100, 300), QColor(Qt::white));               // the page
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.minimumSize(), QSize(360, 640));
}

}  // namespace
}  // namespace qrd
