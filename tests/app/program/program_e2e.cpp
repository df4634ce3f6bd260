// The program from its first route to the shell, on a real X server (Xvfb)
// against the local backend: the same start-up as the shipped program, made
// in this process so the test can type into its window. Each test runs in a
// process of its own, with a home folder of its own.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/page_router.h"
#include "app/components/shell/shell_menu.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/platform/desktop/desktop_window.h"
#include "app/platform/desktop/instance_lock.h"
#include "app/core/env.h"
#include "app/core/launch_intro.h"
#include "app/core/reactive/registry.h"
#include "app/platform/tray_service.h"
#include "app/data/store_paths.h"
#include "app/modules/shell/views/shell_view.h"
#include "app/routes/app_routes.h"
#include "app/program/program.h"
#include "support/devserver_info.h"
#include "support/program_bed.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::DevserverInfo;
using test::waitFor;

// A home folder of the test's own, the environment record of the run's
// local backend, and the program.
class ProgramEndToEnd : public test::ProgramBed {};

TEST_F(ProgramEndToEnd, SignsInThroughTheSignInScreenAndReachesTheShell) {
    start();
    program_->window().resize(1440, 900);
    ASSERT_TRUE(reach(Routes::signIn));
    screenshot(QStringLiteral("program_sign_in.png"));

    signIn(QStringLiteral("clerk@kestrel.test"), DevserverInfo::get().demoPassword);
    ASSERT_TRUE(reach(Routes::shell)) << program_->router().current.get().toStdString();
    // The shell is up with its title bar and navigation.
    ASSERT_TRUE(waitFor([&] { return program_->window().findChild<ShellView*>() != nullptr; }, 10000));
    waitFor([] { return false; }, 1500);  // the first reads land
    screenshot(QStringLiteral("program_shell.png"));
}

bool offersQuit(const ShellMenu* menu) {
    for (const auto& e : menu->entries())
        if (e.kind == ShellMenuEntry::Kind::item && e.text == QStringLiteral("Quit QRD")) return true;
    return false;
}

// Xvfb has no tray host, as a stock GNOME desktop has none: the close button
// minimises, and the account menu offers the tray's quit with its guards.
TEST_F(ProgramEndToEnd, WithoutATrayTheAccountMenuQuitsThroughTheQuitGuards) {
    start();
    program_->window().resize(1440, 900);
    ASSERT_TRUE(reach(Routes::signIn));
    signIn(QStringLiteral("clerk@kestrel.test"), DevserverInfo::get().demoPassword);
    ASSERT_TRUE(reach(Routes::shell)) << program_->router().current.get().toStdString();
    ASSERT_TRUE(waitFor([&] { return find<AvatarMenu>(QStringLiteral("titlebar.avatar")) != nullptr; }, 10000));
    auto& tray = Registry::instance().find<TrayService>();
    ASSERT_FALSE(tray.trayReady());

    // The close button still minimises.
    EXPECT_EQ(tray.closeAction(), CloseAction::minimize);
    program_->window().close();
    QApplication::processEvents();
    EXPECT_FALSE(tray.quitting());
    program_->window().showNormal();

    // Something would be lost: the guard is asked first, and its "no" keeps
    // the program running.
    int lose = 3;
    QList<int> asked;
    auto guard = std::make_shared<QuitGuard>();
    guard->pending = [&] { return lose; };
    guard->confirm = [&](int n) {
        asked << n;
        return QtFuture::makeReadyFuture(false);
    };
    tray.quitGuards << guard;
    auto* avatar = find<AvatarMenu>(QStringLiteral("titlebar.avatar"));
    ASSERT_NE(avatar, nullptr);
    ShellMenu* menu = avatar->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(offersQuit(menu));
    ASSERT_TRUE(menu->pick(QStringLiteral("quit")));
    ASSERT_TRUE(waitFor([&] { return !asked.isEmpty(); }, 5000));
    EXPECT_EQ(asked, QList<int>{3});
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(tray.quitting());

    // Nothing waiting: "Quit QRD" quits without asking.
    lose = 0;
    avatar = find<AvatarMenu>(QStringLiteral("titlebar.avatar"));
    ASSERT_NE(avatar, nullptr);
    menu = avatar->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->pick(QStringLiteral("quit")));
    ASSERT_TRUE(waitFor([&] { return tray.quitting(); }, 5000));
    EXPECT_EQ(asked.size(), 1);
    tray.quitGuards.clear();
}

TEST_F(ProgramEndToEnd, AUserWhoMustChangeThePasswordLandsOnTheForcedChange) {
    start();
    ASSERT_TRUE(reach(Routes::signIn));
    signIn(QStringLiteral("newstarter@kestrel.test"), DevserverInfo::get().demoPassword);
    ASSERT_TRUE(reach(Routes::changePassword)) << program_->router().current.get().toStdString();
    EXPECT_EQ(program_->router().arguments().toString(), QStringLiteral("forced"));
    // No hand-over of the mark: that belongs to the way into the shell.
    auto* intro = Registry::instance().tryFind<LaunchIntro>();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->phase(), LaunchPhase::idle);
    screenshot(QStringLiteral("program_forced_change.png"));
}

// Starts the shipped program beside the bed's copy, in the bed's environment
// (its home and temporary folder), and gives what it printed once it printed
// the refusal or ended, within 30 s.
QByteArray refusedSecondCopy(const QStringList& args) {
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(QStringLiteral(QRD_PROGRAM), args);
    if (!second.waitForStarted(10000)) return "the second copy did not start";
    QByteArray output;
    waitFor(
        [&] {
            output += second.readAll();
            return output.contains(InstanceLock::anotherCopyRunning.toUtf8()) ||
                   second.state() == QProcess::NotRunning;
        },
        30000);
    second.kill();
    second.waitForFinished(5000);
    return output;
}

TEST_F(ProgramEndToEnd, ASecondCopyIsRefusedWhileTheFirstRuns) {
    start();
    ASSERT_TRUE(reach(Routes::signIn));

    const QByteArray output = refusedSecondCopy({});
    EXPECT_TRUE(output.contains("Another copy of QRD is already running on this computer, and two copies cannot "
                                "share its unsent captures."))
        << output.toStdString();
    // The first copy carries on.
    EXPECT_EQ(program_->router().current.get(), Routes::signIn);
}

// The link socket lies in the bed's own temporary folder, where a second copy
// started from this bed finds it and hands over the link it was opened with.
TEST_F(ProgramEndToEnd, ASecondCopyHandsItsSignInLinkToTheFirst) {
    start();
    ASSERT_TRUE(reach(Routes::signIn));
    ASSERT_TRUE(QDir::tempPath().startsWith(home_.path())) << QDir::tempPath().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(QDir::tempPath()).filePath(InstanceLock::serverName(QStringLiteral("prod")))));

    const QByteArray output = refusedSecondCopy(
        {QStringLiteral("qrd://login-callback#error=access_denied&error_description=Email+link+is+invalid+or+has+expired")});
    EXPECT_TRUE(output.contains(InstanceLock::anotherCopyRunning.toUtf8())) << output.toStdString();
    QLabel* said = nullptr;
    EXPECT_TRUE(waitFor([&] {
        said = find<QLabel>(QStringLiteral("snackbar.text"));
        return said && said->isVisible();
    }, 10000)) << "the first copy showed no word of the link";
    if (said) {
        EXPECT_EQ(said->text(), QStringLiteral("Email link is invalid or has expired"));
    }
    EXPECT_EQ(program_->router().current.get(), Routes::signIn);
}

TEST_F(ProgramEndToEnd, ABrokenMirrorStopsTheStartAndTryAgainRecoversOnceItIsFixed) {
    const EnvValues& env = Env::current();
    const StorePaths paths = StorePaths::in(applicationSupportDirectory(), env.appEnv);
    ASSERT_TRUE(QDir().mkpath(paths.directory));
    {
        // The mirror belongs to this backend, but its file is not a database.
        QFile guard(paths.guard);
        ASSERT_TRUE(guard.open(QIODevice::WriteOnly));
        guard.write((env.appEnv + " " + env.supabaseUrl).toUtf8());
        QFile mirror(paths.mirror);
        ASSERT_TRUE(mirror.open(QIODevice::WriteOnly));
        mirror.write(QByteArray(4096, 'x'));
    }
    start();
    ASSERT_TRUE(waitFor([&] {
        auto* panel = find<QWidget>(QStringLiteral("splash.error"));
        return panel && panel->isVisible();
    }, 30000));
    const QString shown = [&] {
        QStringList texts;
        for (auto* label : program_->window().findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts.join('\n');
    }();
    EXPECT_TRUE(shown.contains(QStringLiteral("The app could not start."))) << shown.toStdString();
    screenshot(QStringLiteral("program_start_failed.png"));

    ASSERT_TRUE(QFile::remove(paths.mirror));
    auto* tryAgain = find<QAbstractButton>(QStringLiteral("splash.tryAgain"));
    ASSERT_NE(tryAgain, nullptr);
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    EXPECT_TRUE(reach(Routes::signIn)) << program_->router().current.get().toStdString();
}

}  // namespace
}  // namespace qrd
