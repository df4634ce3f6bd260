/*
 * Runs whole boots of SplashController against scripted ports instead of the real application.
 * World writes down each port call in `steps` and holds the switches a test flips to make a port
 * fail, refuse or answer differently. The tests then compare the order of the calls, the page
 * navigated to and the controller's busy, error and timer flags. Splash time moves only when a
 * test advances the fake scheduler, so a limit can be checked one millisecond on either side. The
 * last test replaces the scripted lock with a real InstanceLock contested by a child process.
 */
#include "app/modules/splash/controllers/splash_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <stdexcept>

#include "app/platform/desktop/instance_lock.h"
#include "fakes/fake_scheduler.h"

namespace qrd {
namespace {

using namespace std::chrono_literals;

// The boot's world as a script: every port appends what it did to `steps`.
struct World {
    test::FakeScheduler scheduler;
    QStringList steps;
    bool configured = false;  // the repository's set-up has succeeded
    bool lockFree = true;
    // Counts down with each failing set-up: 1 makes the first boot fail and lets the next one
    // through.
    int configureFailures = 0;
    // Unlike configureFailures this does not wear off: the named service fails at each start until
    // the test clears it.
    QString serviceFailing;
    // Holds a name only after that service's start returned without throwing, which is how a
    // second boot knows what is still to be started.
    QStringList registered;
    bool deepLinkStart = false;
    bool signedIn = false;
    bool mustChange = false;
    QString navigatedTo;
    QVariant navigatedWith;

    // Pairs the question "is it registered?" with the start itself. The lambdas capture the name
    // by value because they run long after this call has returned.
    BootService service(const QString& name) {
        return {name, [this, name] { return registered.contains(name); },
                [this, name] {
                    // Written down before the throw, so a failed attempt shows in `steps` while
                    // `registered` stays without it.
                    steps << name;
                    if (serviceFailing == name) throw std::runtime_error("The session store could not be read.");
                    registered << name;
                }};
    }

    // The ports point back into this World, so it must stay in place and outlive the controller.
    // The tests ensure this by declaring the controller after it.
    SplashPorts ports() {
        SplashPorts p;
        p.scheduler = &scheduler;
        p.repositoryConfigured = [this] { return configured; };
        p.claimMirror = [this] {
            steps << "claim";
            return lockFree;
        };
        p.trayStandAside = [this] { steps << "standAside"; };
        p.trayStepIn = [this] { steps << "stepIn"; };
        p.configureRepository = [this] {
            steps << "configure";
            if (configureFailures > 0) {
                --configureFailures;
                throw std::runtime_error("The local mirror could not be opened.");
            }
            configured = true;
        };
        // The order here is the start order the tests expect. The awaited-service test also relies
        // on "session" being at index 2.
        for (const char* name : {"device", "sync", "session", "update", "notifications"})
            p.services.push_back(service(QString::fromLatin1(name)));
        p.bindTray = [this] { steps << "bindTray"; };
        p.startDeepLinks = [this] {
            steps << "deepLinks";
            return deepLinkStart;
        };
        p.signedIn = [this] { return signedIn; };
        p.mustChangePassword = [this] { return mustChange; };
        p.startFlight = [this] { steps << "flight"; };
        p.navigate = [this](const QString& path, const QVariant& arguments) {
            steps << "go " + path;
            navigatedTo = path;
            navigatedWith = arguments;
        };
        return p;
    }
};

class SplashBootTest : public ::testing::Test {
protected:
    // Whether the first splash is still to come is static state of the controller, shared by the
    // tests in this process. It is reset before and after each one so that a test which ends the
    // first splash cannot shorten the wait of another.
    void SetUp() override { SplashController::resetFirstSplash(true); }
    void TearDown() override { SplashController::resetFirstSplash(true); }
    World world;
};

TEST_F(SplashBootTest, FirstBootRunsEveryStepInOrderAndOpensSignIn) {
    SplashController c(world.ports());
    c.onReady();
    EXPECT_TRUE(c.busy.get());
    // The steps have all run by the time onReady returns; only the navigation is held back for the
    // mark.
    EXPECT_EQ(world.steps, (QStringList{"claim", "stepIn", "configure", "device", "sync", "session", "update",
                                        "notifications", "bindTray", "deepLinks"}));
    // The first splash waits up to 1370 ms for the mark.
    world.scheduler.advance(1369ms);
    EXPECT_TRUE(world.navigatedTo.isEmpty());
    world.scheduler.advance(1ms);
    EXPECT_EQ(world.navigatedTo, "/auth/sign-in");
    EXPECT_FALSE(world.steps.contains("flight"));
    EXPECT_FALSE(c.busy.get());
    EXPECT_FALSE(c.error.get().has_value());
}

TEST_F(SplashBootTest, TargetFollowsTheSession) {
    struct Case {
        bool signedIn, mustChange;
        QString target;
        QVariant argument;
        bool flight;
    };
    // The first case has mustChange set without a session: being signed out decides first, so
    // sign-in wins over the password page. Only the way to "/" starts the flight.
    for (const Case& k : {Case{false, true, "/auth/sign-in", {}, false},
                          Case{true, true, "/auth/change-password", QStringLiteral("forced"), false},
                          Case{true, false, "/", {}, true}}) {
        // A fresh World per case keeps the steps and the target of one case out of the next.
        World w;
        w.signedIn = k.signedIn;
        w.mustChange = k.mustChange;
        SplashController c(w.ports());
        c.boot();
        c.markSettled();  // the mark settles before the wait runs out
        EXPECT_EQ(w.navigatedTo, k.target);
        EXPECT_EQ(w.navigatedWith, k.argument);
        EXPECT_EQ(w.steps.contains("flight"), k.flight) << k.target.toStdString();
        if (k.flight) {
            EXPECT_EQ(w.steps.indexOf("flight") + 1, w.steps.indexOf("go /"));
        }
    }
}

TEST_F(SplashBootTest, LaterSplashesWaitAtMost970ms) {
    // Puts the controller in the state after a first splash, where 969 + 1 ms is the whole wait
    // instead of 1370 ms.
    SplashController::resetFirstSplash(false);
    SplashController c(world.ports());
    c.boot();
    world.scheduler.advance(969ms);
    EXPECT_TRUE(world.navigatedTo.isEmpty());
    world.scheduler.advance(1ms);
    EXPECT_EQ(world.navigatedTo, "/auth/sign-in");
}

TEST_F(SplashBootTest, ClosingTheFirstSplashEndsTheFirstSplash) {
    {
        SplashController c(world.ports());
        // Constructing the controller must not end the first splash; only its destruction does,
        // hence the inner scope.
        EXPECT_TRUE(SplashController::firstSplash());
    }
    EXPECT_FALSE(SplashController::firstSplash());
}

TEST_F(SplashBootTest, LoaderAt1200msAndStalledAt8s) {
    world.lockFree = false;  // the boot ends at once; the timers run on
    SplashController c(world.ports());
    c.onReady();
    world.scheduler.advance(1199ms);
    EXPECT_FALSE(c.loaderShown.get());
    world.scheduler.advance(1ms);
    EXPECT_TRUE(c.loaderShown.get());
    // 1200 + 6799 = 7999 ms since onReady, one short of the 8 s limit. Both limits count from the
    // start, not from each other.
    world.scheduler.advance(6799ms);
    EXPECT_FALSE(c.stalled.get());
    world.scheduler.advance(1ms);
    EXPECT_TRUE(c.stalled.get());
}

TEST_F(SplashBootTest, ClosingCancelsTheTimers) {
    {
        SplashController c(world.ports());
        c.onReady();
    }
    // A timer left in the scheduler would call into a controller that is already destroyed.
    EXPECT_EQ(world.scheduler.pending(), 0u);
}

TEST_F(SplashBootTest, RefusedCopyStandsTheTrayAsideAndTryAgainClaimsAgain) {
    world.lockFree = false;
    SplashController c(world.ports());
    c.boot();
    EXPECT_EQ(c.error.get(), SplashController::anotherCopyRunning);
    // A refused claim is an answer, not an exception: the boot tells the tray to stand aside and
    // stops before the set-up.
    EXPECT_EQ(world.steps, (QStringList{"claim", "standAside"}));
    EXPECT_FALSE(c.busy.get());

    world.lockFree = true;  // the other copy quit
    world.steps.clear();
    c.boot();
    EXPECT_FALSE(c.error.get().has_value());
    EXPECT_EQ(world.steps.mid(0, 3), (QStringList{"claim", "stepIn", "configure"}));
}

TEST_F(SplashBootTest, FailedSetUpIsRunAgainByTryAgain) {
    world.configureFailures = 1;
    SplashController c(world.ports());
    c.boot();
    EXPECT_EQ(c.error.get(), QStringLiteral("The local mirror could not be opened."));
    EXPECT_FALSE(c.busy.get());
    EXPECT_FALSE(world.steps.contains("device"));  // no service starts on a broken mirror

    world.steps.clear();
    c.boot();
    EXPECT_FALSE(c.error.get().has_value());
    // The claim is repeated because it is skipped only once the repository is configured, and the
    // failed set-up left that false.
    EXPECT_EQ(world.steps.mid(0, 4), (QStringList{"claim", "stepIn", "configure", "device"}));
}

TEST_F(SplashBootTest, FailedServiceKeepsTheOnesBeforeItAndTryAgainStartsOnlyTheRest) {
    world.serviceFailing = "session";
    SplashController c(world.ports());
    c.boot();
    EXPECT_EQ(c.error.get(), QStringLiteral("The session store could not be read."));
    EXPECT_EQ(world.registered, (QStringList{"device", "sync"}));

    world.serviceFailing.clear();
    world.steps.clear();
    c.boot();
    // The repository is set up: no second claim or set-up, only the missing services.
    EXPECT_EQ(world.steps, (QStringList{"session", "update", "notifications", "bindTray", "deepLinks"}));
    c.markSettled();
    EXPECT_EQ(world.navigatedTo, "/auth/sign-in");
}

// The session service's set-up is awaited: the boot goes on only when it
// reports back, a failure it reports is the boot's error, and an answer for
// a boot that "Try again" replaced does nothing.
TEST_F(SplashBootTest, AnAwaitedServiceHoldsTheBootUntilItReports) {
    SplashPorts ports = world.ports();
    std::vector<BootService::Done> pending;
    // The synchronous start is emptied so that the awaited one takes its place. This replacement
    // never adds "session" to `registered`, so the second boot finds it missing and asks again.
    ports.services[2].start = {};
    ports.services[2].startAsync = [&](BootService::Done done) {
        world.steps << "session…";
        pending.push_back(std::move(done));
    };
    SplashController c(std::move(ports));
    c.onReady();
    EXPECT_EQ(world.steps.last(), "session…");
    ASSERT_EQ(pending.size(), 1u);
    // Longer than the 1370 ms wait, which shows that running out of time does not get past an
    // unanswered service.
    world.scheduler.advance(2000ms);
    EXPECT_TRUE(world.navigatedTo.isEmpty());
    EXPECT_TRUE(c.busy.get());

    // An exception pointer reports a failure, a null one success.
    pending[0](std::make_exception_ptr(std::runtime_error("The stored session could not be read.")));
    EXPECT_EQ(c.error.get(), std::optional<QString>("The stored session could not be read."));
    EXPECT_FALSE(c.busy.get());
    EXPECT_FALSE(world.steps.contains("update"));

    // Try again starts only what is missing; the first answer, late, is ignored.
    world.steps.clear();
    c.boot();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(world.steps, (QStringList{"session…"}));
    // This late answer reports success, yet it belongs to the replaced boot and must not start
    // "update" a second time.
    pending[0](nullptr);
    EXPECT_FALSE(world.steps.contains("update"));
    // Set after the boot began but before the answer: the target must be chosen from the session
    // as it stands once the service is done.
    world.signedIn = true;
    pending[1](nullptr);
    EXPECT_EQ(world.steps, (QStringList{"session…", "update", "notifications", "bindTray", "deepLinks"}));
    world.scheduler.advance(1370ms);
    EXPECT_EQ(world.navigatedTo, "/");
    EXPECT_FALSE(c.error.get().has_value());
}

TEST_F(SplashBootTest, ABootAfterSignOutSkipsLockAndSetUp) {
    world.configured = true;
    world.registered = {"device", "sync", "session", "update", "notifications"};
    SplashController c(world.ports());
    c.boot();
    // Binding the tray and starting the deep links are not skipped like the rest; they run again
    // on a boot where everything is already set up.
    EXPECT_EQ(world.steps, (QStringList{"bindTray", "deepLinks"}));
}

TEST_F(SplashBootTest, StartUpLinkTakesTheNavigation) {
    world.deepLinkStart = true;
    SplashController c(world.ports());
    c.boot();
    // Far beyond the longest wait, so a navigation that was merely late would show up here.
    world.scheduler.advance(5s);
    EXPECT_TRUE(world.navigatedTo.isEmpty());
    EXPECT_FALSE(c.busy.get());
}

TEST_F(SplashBootTest, BusyWhileWaitingAndErrorClearedAtOnceOnTryAgain) {
    world.configureFailures = 1;
    SplashController c(world.ports());
    c.boot();
    ASSERT_TRUE(c.error.get().has_value());
    QList<bool> errorSeen;
    c.error.watch(&c, [&](const std::optional<QString>& e) { errorSeen << e.has_value(); });
    c.boot();
    EXPECT_EQ(errorSeen.value(0), false);
    EXPECT_TRUE(c.busy.get());  // waiting for the intro
    c.markSettled();
    EXPECT_FALSE(c.busy.get());
}

// A second copy of the program: the lock is held by another process. The
// environment's name is the test's own, as the owner listens on the socket of
// that name: "prod" would take the socket of a copy of QRD open beside it.
TEST_F(SplashBootTest, SecondCopyIsRefusedByTheInstanceLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "t" and 12 hex digits, new for each run, so parallel runs do not meet on one name.
    const QString env = QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QProcess owner;
    owner.setProgram(QStringLiteral(QRD_INSTANCE_PROBE));
    owner.setArguments({dir.path(), env});
    owner.start();
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // The output is collected across reads because the word may arrive in pieces. The loop gives
    // up after 15 s, and the assertion below then prints what did arrive.
    while (!out.contains("claimed") && t.elapsed() < 15000) {
        owner.waitForReadyRead(50);
        out += owner.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("claimed")) << out.constData();

    InstanceLock lock(dir.path(), env);
    SplashPorts ports = world.ports();
    // Replaces the scripted claim, so "claim" no longer appears in `steps` and the retry below
    // begins with "stepIn".
    ports.claimMirror = [&] { return lock.claim(); };
    SplashController c(ports);
    c.boot();
    EXPECT_EQ(c.error.get(), SplashController::anotherCopyRunning);
    EXPECT_TRUE(world.steps.contains("standAside"));
    EXPECT_FALSE(world.steps.contains("configure"));

    owner.kill();
    // The owner must be gone before the retry, otherwise its claim could still stand.
    owner.waitForFinished();
    world.steps.clear();
    c.boot();
    EXPECT_FALSE(c.error.get().has_value());
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(world.steps.mid(0, 2), (QStringList{"stepIn", "configure"}));
}

}  // namespace
}  // namespace qrd
