/*
 * Checks how the desktop's back gestures reach the shell. A table of key and mouse events goes
 * straight to isSystemBackRequest, with no shell involved. A SystemBack then puts a page's action
 * ahead of the shell's own back step for as long as the page lives, and a SystemBackFilter on a
 * window hands recognised gestures to the shell. SystemBack is given the fixture's registry to
 * work with, so putShell has to run before a test builds anything that relies on a shell.
 */
#include "app/modules/shell/views/system_back.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"

namespace qrd {
namespace {

class SystemBackTest : public ::testing::Test {
protected:
    // The shell gets plain pointers to these two fakes. Members are destroyed in reverse order, so
    // registry_, declared last, takes the shell down while both still exist.
    test::FakeScheduler scheduler_;
    test::FakePermissions permissions_{{"dashboard.read", "site.read", "report.read"}, false};
    Registry registry_;

    ShellController& putShell() {
        ShellPorts p;
        p.permissions = &permissions_;
        p.scheduler = &scheduler_;
        p.tickClock = false;
        return registry_.put<ShellController>(std::make_unique<ShellController>(p));
    }
};

TEST(SystemBackRequest, TheDesktopsBackGestures) {
    struct Case {
        const char* name;
        std::unique_ptr<QEvent> event;
        bool back;
    };
    const QPointF at(5, 5);
    // Near misses stand beside the gestures: the keypad flag may accompany Alt+Left but Ctrl may
    // not, and only presses count, so a release of Escape or of the back button answers false.
    Case cases[] = {
        {"Alt+Left", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier), true},
        {"Alt+Left on the keypad",
         std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier | Qt::KeypadModifier), true},
        {"Left alone", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier), false},
        {"Ctrl+Alt+Left",
         std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier), false},
        {"Escape", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier), true},
        {"Shift+Escape", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier), false},
        {"Escape released", std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier), false},
        {"Back key", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier), true},
        {"mouse back button",
         std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::BackButton, Qt::BackButton,
                                       Qt::NoModifier),
         true},
        {"left click",
         std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                       Qt::NoModifier),
         false},
        {"back button released",
         std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, at, Qt::BackButton, Qt::NoButton,
                                       Qt::NoModifier),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSystemBackRequest(c.event.get()), c.back) << c.name;
    EXPECT_FALSE(isSystemBackRequest(nullptr));
}

TEST_F(SystemBackTest, KeepsItsActionOnTheBackStackWhileItLives) {
    ShellController& shell = putShell();
    shell.changeTab(2);
    QStringList ran;
    auto page = std::make_unique<QWidget>();
    // No delete is needed: the page passed here ends its life, and page.reset() below brings the
    // handler count from 1 to 0.
    auto* back = new SystemBack([&] { ran << "first"; }, page.get(), registry_);
    EXPECT_TRUE(back->isRegistered());
    back->setOnBack([&] { ran << "second"; });  // replaced, not registered again
    EXPECT_EQ(shell.backHandlerCount(), 1u);
    EXPECT_TRUE(shell.handleSystemBack());
    // One entry shows that the replaced action did not run as well.
    EXPECT_EQ(ran, QStringList{"second"});
    page.reset();
    EXPECT_EQ(shell.backHandlerCount(), 0u);
    EXPECT_TRUE(shell.handleSystemBack());  // now the shell goes to the first tab
    EXPECT_EQ(shell.tabIndex(), 0);
}

TEST_F(SystemBackTest, WithoutAShellItDoesNothing) {
    SystemBack back([] {}, nullptr, registry_);
    EXPECT_FALSE(back.isRegistered());
}

TEST_F(SystemBackTest, TheWindowFilterAnswersWithTheShellAndTurnsTheLastBackIntoACloseRequest) {
    ShellController& shell = putShell();
    QSignalSpy closes(&shell.events, &ShellEvents::closeRequested);
    QWidget window;
    auto* filter = new SystemBackFilter(shell, &window);
    window.installEventFilter(filter);
    shell.changeTab(2);

    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    // Called directly to see the return value: from tab 2 this back is used up by going to tab 0,
    // so no close is requested yet.
    EXPECT_TRUE(filter->eventFilter(&window, &altLeft));
    EXPECT_EQ(shell.tabIndex(), 0);
    EXPECT_EQ(closes.count(), 0);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent through the application, so the installed filter has to catch it; on tab 0 there is
    // nowhere left to go back to.
    QApplication::sendEvent(&window, &escape);
    EXPECT_EQ(closes.count(), 1);

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(filter->eventFilter(&window, &other));
    EXPECT_EQ(closes.count(), 1);
}

}  // namespace
}  // namespace qrd
