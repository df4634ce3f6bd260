#pragma once
// The program in this process, as the shipped one starts, for tests that
// drive its window as a person would: a home folder of the test's own, the
// environment record of a local backend, and helpers to reach a route, find
// a widget by its element key, sign in and keep a screenshot.
//
// PinnedProgramBed runs it against a backend of the suite's own whose clock
// is pinned at the demo mine's instant (Thursday 5 March 2026, 10:40 at the
// pits), reset before every test, with the program's clock running on from
// the same instant, so the demo mine's running shift is the one on screen:
//
//   class DowntimeFlow : public test::PinnedProgramBed {};
//   TEST_F(DowntimeFlow, ...) {
//       startSignedIn("clerk@kestrel.test", NavId::downtime);
//       auto* log = find<QPushButton>("downtime.log");
//   }
//
// Run under Xvfb (tests/support/with_xvfb.sh); each test in a process of its own.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/common/page_router.h"
#include "app/core/env.h"
#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/core/shell/nav.h"
#include "app/data/app_repository.h"
#include "app/data/services/sync_service.h"
#include "app/data/settings_preferences.h"
#include "app/data/store_paths.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/views/shell_view.h"
#include "app/platform/theme_service.h"
#include "app/platform/desktop/desktop_window.h"
#include "app/program/program.h"
#include "devserver/backend_client.h"
#include "support/artefacts.h"
#include "support/devserver_info.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {

class ProgramBed : public ::testing::Test {
protected:
    // The backend the program talks to: the run's shared one unless a bed says otherwise.
    virtual const DevserverInfo& backendInfo() const { return DevserverInfo::get(); }

    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
        // The single-instance link is a local socket under the temporary
        // folder: one inside the home keeps beds run side by side (and a copy
        // of QRD open on the same computer) out of each other's way, while a
        // second copy a test starts inherits it and meets the first.
        const QString tmp = home_.path() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(tmp));
        outerTmp_ = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        tmpMoved_ = true;
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const DevserverInfo& info = backendInfo();
        Env::use(EnvValues{.appEnv = QStringLiteral("prod"),
                           .updateFeedUrl = {},
                           .privacyUrl = {},
                           .termsUrl = {},
                           .refreshSeconds = 60,
                           .supabaseUrl = info.url,
                           .supabaseAnonKey = info.publicKey});
        Program::prepareApplication();
    }

    void TearDown() override {
        program_.reset();
        Env::clearSelection();
        // The next bed of this process makes its home where this one did.
        if (tmpMoved_ && outerTmp_) qputenv("TMPDIR", *outerTmp_);
        else if (tmpMoved_) qunsetenv("TMPDIR");
        tmpMoved_ = false;
    }

    // clock: the local time the shell and the pages read; none: the system clock.
    void start(std::function<QDateTime()> clock = {}) {
        program_ = std::make_unique<Program>(QStringList{QStringLiteral("qrd")}, std::move(clock));
    }

    // Held before the program starts: the theme the program opens in.
    void holdTheme(bool dark) {
        const QDir support(applicationSupportDirectory());
        SettingsPreferences(support.filePath(QStringLiteral("preferences.ini")))
            .setString(QStringLiteral("theme_mode"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }

    bool reach(const QString& route, int ms = 30000) {
        return waitFor([&] { return program_ && program_->router().current.get() == route; }, ms);
    }

    template <class W = QWidget>
    W* find(const QString& name) {
        return program_->window().findChild<W*>(name);
    }

    void signIn(const QString& email, const QString& password) {
        auto* emailField = find<QLineEdit>(QStringLiteral("auth.email"));
        auto* passwordField = find<QLineEdit>(QStringLiteral("auth.password"));
        auto* submit = find<QAbstractButton>(QStringLiteral("auth.submit"));
        ASSERT_TRUE(emailField && passwordField && submit);
        QTest::keyClicks(emailField, email);
        QTest::keyClicks(passwordField, password);
        ASSERT_TRUE(waitFor([&] { return submit->isEnabled(); }));
        QTest::mouseClick(submit, Qt::LeftButton);
    }

    void screenshot(const QString& name) {
        QApplication::processEvents();
        const QImage shot = program_->window().grab().toImage();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(artefactPath(name)));
    }

    QTemporaryDir home_;
    std::optional<QByteArray> outerTmp_;  // TMPDIR as the bed found it (none: unset)
    bool tmpMoved_ = false;
    std::unique_ptr<Program> program_;
};

class PinnedProgramBed : public ProgramBed {
protected:
    static inline const QString kDemoNow = QStringLiteral("2026-03-05T10:40:00+02:00");

    static inline const QByteArray kPitZone = QByteArrayLiteral("Africa/Johannesburg");
    static constexpr std::chrono::milliseconds kTestProbe{250};

    static void SetUpTestSuite() { startPinnedAt(kDemoNow); }
    // A suite pinned at another instant of the demo day starts its backend
    // with `static void SetUpTestSuite() { startPinnedAt("2026-03-05T17:20:00+02:00"); }`;
    // one whose program runs in another zone names it, and the demo mine
    // lays its shifts out in that zone too. `more` goes on the backend's
    // command line after them (such as {"--max-rows", "50"}).
    static void startPinnedAt(const QString& instant, const QByteArray& zone = kPitZone, const QStringList& more = {}) {
        anchor_ = instant;
        zone_ = zone;
        own_ = new PrivateDevserver;
        QStringList options{QStringLiteral("--demo-now"), instant};
        if (zone != kPitZone) options << QStringLiteral("--demo-zone") << QString::fromUtf8(zone);
        options << more;
        ASSERT_TRUE(own_->start(options)) << own_->process.readAll().constData();
    }
    static void TearDownTestSuite() {
        delete own_;
        own_ = nullptr;
    }
    const DevserverInfo& backendInfo() const override { return own_->info; }

    void SetUp() override {
        ASSERT_TRUE(own_);
        ASSERT_EQ(backend_.admin("POST", "/reset").status, 204);
        ProgramBed::SetUp();
    }
    void TearDown() override {
        ProgramBed::TearDown();
        backend_.admin("DELETE", "/faults");
    }

    // The program's local time: the suite's instant, whatever has passed
    // since the start and what the test skipped.
    QDateTime now() const {
        return QDateTime::fromString(anchor_, Qt::ISODate)
            .addMSecs((ran_.isValid() ? ran_.elapsed() : 0) + skipped_)
            .toLocalTime();
    }
    // Moves the program's clock on (the backend's stays pinned).
    void skipClock(std::chrono::milliseconds by) { skipped_ += by.count(); }

    // The program at `width` x 900 in the theme asked for, `email` signed in
    // with the demo password and the shell on `destination`.
    void startSignedIn(const QString& email, NavId destination, bool dark = false, int width = 1440) {
        holdTheme(dark);
        ran_.start();
        start([this] { return now(); });
        program_->window().resize(width, 900);
        ASSERT_TRUE(reach(Routes::signIn));
        signIn(email, own_->info.demoPassword);
        ASSERT_TRUE(reach(Routes::shell)) << program_->router().current.get().toStdString();
        ASSERT_TRUE(waitFor([&] { return program_->window().findChild<ShellView*>() != nullptr; }));
        auto* shell = Registry::instance().tryFind<ShellController>();
        ASSERT_TRUE(shell);
        // The program hears that the backend is back within a test's step,
        // not the five seconds of its shipped probe (which the sync service
        // sets again whenever the application's state changes).
        const auto quickProbe = [] {
            if (auto* sync = Registry::instance().tryFind<SyncService>(); sync && sync->reachability())
                sync->reachability()->setInterval(kTestProbe);
        };
        quickProbe();
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &program_->window(), quickProbe);
        ASSERT_TRUE(waitFor([&] { return shell->isVisible(destination); })) << "the destination is not offered";
        shell->goTo(destination);
    }

    // Until every write of the program's queue has been answered: after
    // that nothing more goes to the server (a copy sent twice would have
    // been sent by then).
    bool queueDrained(int ms = 60000) {
        return waitFor([] { return AppRepository::isConfigured() && AppRepository::instance().pendingWriteCount() == 0; },
                       ms);
    }

    // Every request but the admin switches loses its socket until restore().
    void cutOff() {
        const Answer a = backend_.admin("POST", "/faults", QJsonObject{{"drop", true}});
        ASSERT_EQ(a.status, 201) << a.body.constData();
    }
    void restore() { ASSERT_EQ(backend_.admin("DELETE", "/faults").status, 204); }

    Backend& backend() { return backend_; }

    // Runs `shoot` at each size in the light theme and then in the dark, the
    // pointer off the page, with the end of its pictures' names
    // ("1440x900_light.png"); stops at a fatal failure.
    void inEachThemeAndSize(const QList<QSize>& sizes, const std::function<void(const QString& at)>& shoot) {
        auto* theme = Registry::instance().tryFind<ThemeService>();
        ASSERT_NE(theme, nullptr);
        for (const bool dark : {false, true}) {
            theme->set(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize size : sizes) {
                program_->window().resize(size);
                QCursor::setPos(program_->window().mapToGlobal(QPoint(4, 4)));
                shoot(QStringLiteral("%1x%2_%3.png")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }

    static inline PrivateDevserver* own_ = nullptr;
    static inline QString anchor_ = kDemoNow;
    static inline QByteArray zone_ = kPitZone;  // the program's zone, and the demo mine's
    qint64 skipped_ = 0;
    FixedTz tz_{zone_.constData()};
    Backend backend_{own_ ? own_->info : DevserverInfo{}};
    QElapsedTimer ran_;
};

}  // namespace qrd::test
