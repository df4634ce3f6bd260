/*
 * Drives the update service through its checks, its timing and its install, then the tray source
 * and the runtime that reads the release index itself. In most tests a fixture wires one service
 * to fakes for the runtime, release notes and scheduler, plus a local feed server, and their
 * counters show which of them was asked. The runtime decides whether an update is ready, the index
 * only names the version on offer, and the notes decide whether that update is required.
 * Installing needs a ready update and passes the quit guards first, then saves the window
 * placement, then starts the runtime's install.
 */
#include "app/data/services/update_service.h"

#include <QWidget>
#include <gtest/gtest.h>

#include "app/core/state_error.h"
#include "app/program/update_tray_source.h"
#include <QSignalSpy>
#include "fakes/fake_release_note_source.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_updater_runtime.h"
#include "support/log_capture.h"
#include "support/release_index_server.h"
#include "support/wait_for.h"

using namespace std::chrono_literals;

namespace qrd {
namespace {

// The highest release, 1.4.1, stands in the middle and only as a delta package, so neither taking
// the last line nor reading full packages alone would find it. The line below it is a pre-release
// of the same version and ranks lower. Lines end in CRLF, so the reader must cope with the
// carriage return.
const QByteArray kIndex =
    "3B7A9F1C0D2E4F6A8B1C3D5E7F9A0B2C4D6E8F10 QRD-1.4.0-full.nupkg 81234567\r\n"
    "0A1B2C3D4E5F60718293A4B5C6D7E8F901234567 QRD-1.4.1-delta.nupkg 1234567\r\n"
    "99887766554433221100FFEEDDCCBBAA99887766 QRD-1.4.1-beta.2-full.nupkg 81234999\r\n";

// An unpublished note keeps publishedAt at its default, which is what marks it as a draft in these
// tests.
ReleaseNote note(const QString& version, bool mandatory, bool published) {
    ReleaseNote n;
    n.id = QStringLiteral("rn-") + version;
    n.version = version;
    n.title = QStringLiteral("QRD ") + version;
    n.mandatory = mandatory;
    if (published) n.publishedAt = Instant::utc(2026, 10, 3, 8, 0);
    return n;
}

// A service on a test feed, with virtual time and a clock the test moves.
struct Fixture {
    test::ReleaseIndexServer feed;
    test::FakeUpdaterRuntime runtime;
    test::FakeReleaseNoteSource notes;
    test::FakeScheduler scheduler;
    QDateTime clock = QDateTime(QDate(2026, 10, 5), QTime(7, 5));
    // Declared last so that it is destroyed first: the service holds plain pointers to the
    // runtime, notes and scheduler above it.
    std::unique_ptr<UpdateService> service;

    explicit Fixture(const QString& packageVersion = QStringLiteral("1.2.0+45"), bool withFeed = true) {
        feed.body = kIndex;
        UpdateService::Setup setup;
        // An empty feed URL stands for a build without a feed.
        setup.feedUrl = withFeed ? feed.feedUrl() : QString();
        setup.packageVersion = packageVersion;
        setup.runtime = &runtime;
        setup.notes = &notes;
        setup.scheduler = &scheduler;
        // Reads the clock at each call, so a test can move time after the service is built. The
        // lambda holds this fixture's address, so a fixture must not be copied or moved.
        setup.now = [this] { return clock; };
        service = std::make_unique<UpdateService>(std::move(setup));
    }

    UpdateCheckOutcome checkNow() {
        QFuture<UpdateCheckOutcome> f = service->check();
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(test::waitFor(f));
        return f.result();
    }
};

TEST(UpdateService, AReadyUpdateOffersTheHighestReleaseOfTheIndex) {
    Fixture fx;
    fx.runtime.available = true;
    fx.service->init();
    // The build part after the plus sign is dropped: 1.2.0+45 counts as 1.2.0.
    EXPECT_EQ(fx.service->installed(), QStringLiteral("1.2.0"));
    // init starts a check by itself, so the test waits on lastOutcome, which stays empty until the
    // first check has ended.
    ASSERT_TRUE(test::waitFor([&] { return fx.service->lastOutcome().has_value(); }));
    EXPECT_EQ(fx.service->lastOutcome(), UpdateCheckOutcome::ready);
    EXPECT_TRUE(fx.service->ready());
    EXPECT_EQ(fx.service->offered(), QStringLiteral("1.4.1"));
    EXPECT_EQ(fx.service->lastCheckedAt(), fx.clock);
    EXPECT_FALSE(fx.service->checking());
    EXPECT_EQ(fx.runtime.checkedFeeds, QStringList{fx.feed.feedUrl()});
    EXPECT_EQ(fx.feed.indexRequests, 1);
}

TEST(UpdateService, AnIndexAnsweredWith404LeavesTheVersionUnknownButTheUpdateReady) {
    Fixture fx;
    // The runtime alone decides that an update is ready. A 404 for the index costs only the
    // version number, and the count of one shows that the index is not asked for again.
    fx.feed.status = 404;
    fx.runtime.available = true;
    test::LogCapture log;
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    EXPECT_TRUE(fx.service->ready());
    EXPECT_EQ(fx.service->offered(), std::nullopt);
    EXPECT_EQ(fx.feed.indexRequests, 1);
}

TEST(UpdateService, AFeedThatCannotBeReachedLogsTheIndexUnreadable) {
    Fixture fx;
    fx.runtime.available = true;
    // A second service is built here because the fixture's own feed does answer. No notes source
    // is set, and the check still has to end as ready.
    UpdateService::Setup setup;
    setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
    setup.packageVersion = QStringLiteral("1.2.0");
    setup.runtime = &fx.runtime;
    setup.scheduler = &fx.scheduler;
    UpdateService service(std::move(setup));
    test::LogCapture log;
    QFuture<UpdateCheckOutcome> f = service.check();
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_EQ(f.result(), UpdateCheckOutcome::ready);
    EXPECT_EQ(service.offered(), std::nullopt);
    const QStringList lines = log.lines().filter(QStringLiteral("release index unreadable: "));
    // Exactly one line is expected, so an unreachable index is neither silent nor reported twice.
    // The whole log is printed if the count is off.
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("release index unreadable: ")));
}

TEST(UpdateService, TheRequiredVersionIsTheHighestMandatoryPublishedOneAboveTheInstalled) {
    Fixture fx;
    fx.runtime.available = true;
    // Both higher versions miss one condition each: 1.4.0 is mandatory but a draft, 1.5.0 is
    // published but optional. That leaves 1.3.0, which is above the installed 1.2.0.
    fx.notes.remote = {note(QStringLiteral("1.3.0"), true, true), note(QStringLiteral("1.4.0"), true, false),
                       note(QStringLiteral("1.5.0"), false, true)};
    fx.service->init();
    ASSERT_TRUE(test::waitFor([&] { return fx.service->lastOutcome().has_value(); }));
    EXPECT_EQ(fx.service->required(), QStringLiteral("1.3.0"));
    EXPECT_TRUE(fx.service->mustUpdate());
    EXPECT_EQ(fx.notes.refreshes, 1);
}

TEST(UpdateService, MandatoryAboveSkipsDraftsOptionalAndOlderVersions) {
    // Calls the static rule directly, without a service, so only the version comparison and the
    // note's flags matter.
    const auto m = [](const char* installed, QList<ReleaseNote> notes) {
        return UpdateService::mandatoryAbove(std::optional<QString>(QString::fromLatin1(installed)), notes);
    };
    // With no known installed version nothing can be above it, so even a mandatory 9.0.0 requires
    // nothing.
    EXPECT_EQ(UpdateService::mandatoryAbove(std::nullopt, {note(QStringLiteral("9.0.0"), true, true)}), std::nullopt);
    // The comparison is strict: a mandatory note for the installed version itself does not force
    // an update.
    EXPECT_EQ(m("1.3.0", {note(QStringLiteral("1.3.0"), true, true), note(QStringLiteral("1.2.9"), true, true)}),
              std::nullopt);
    // A pre-release ranks below its release, so 1.3.0-beta.1 is older than the installed 1.3.0.
    EXPECT_EQ(m("1.3.0", {note(QStringLiteral("1.3.0-beta.1"), true, true)}), std::nullopt);
    // Version parts compare as numbers. As text, 1.9.10 would beat 1.10.0, but 10 is greater than
    // 9 in the second part.
    EXPECT_EQ(m("1.9.3", {note(QStringLiteral("1.10.0"), true, true), note(QStringLiteral("1.9.10"), true, true)}),
              QStringLiteral("1.10.0"));
    // The highest version wins even when it comes first in the list, so the last match must not
    // simply replace an earlier one.
    EXPECT_EQ(m("1.2.0", {note(QStringLiteral("1.4.0"), true, true), note(QStringLiteral("1.3.0"), true, true)}),
              QStringLiteral("1.4.0"));
}

TEST(UpdateService, NoUpdateAtTheFeedClearsTheRequiredVersion) {
    Fixture fx;
    fx.runtime.available = true;
    fx.notes.remote = {note(QStringLiteral("1.3.0"), true, true)};
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    ASSERT_TRUE(fx.service->mustUpdate());

    // The update service on a new run: the runtime no longer has an update.
    Fixture again;
    again.runtime.available = false;
    // Both note sources still hold the mandatory 1.3.0, so the required version can only be
    // cleared by the runtime's answer and not by missing notes.
    again.notes.remote = fx.notes.remote;
    again.notes.local = fx.notes.remote;
    // Set by hand to stand for a value left from before this check.
    again.service->required = std::optional<QString>(QStringLiteral("1.3.0"));
    EXPECT_EQ(again.checkNow(), UpdateCheckOutcome::upToDate);
    EXPECT_EQ(again.service->required(), std::nullopt);
    EXPECT_FALSE(again.service->mustUpdate());
    // An up-to-date answer counts as a completed check and moves lastCheckedAt, unlike a failed
    // one.
    EXPECT_EQ(again.service->lastCheckedAt(), again.clock);
    // Without an update there is no version to offer, so the index is not read.
    EXPECT_EQ(again.feed.indexRequests, 0);
}

TEST(UpdateService, OnceReadyACheckOnlyReadsTheMandatoryVersionAgain) {
    Fixture fx;
    fx.runtime.available = true;
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    EXPECT_EQ(fx.service->required(), std::nullopt);
    // The mandatory note appears only after the first check, so the second one has to refresh the
    // notes to find it. The runtime and the index keep their count of one, because an update that
    // is ready stays ready.
    fx.notes.remote = {note(QStringLiteral("1.3.0"), true, true)};
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 1);
    EXPECT_EQ(fx.feed.indexRequests, 1);
    EXPECT_EQ(fx.notes.refreshes, 2);
    EXPECT_EQ(fx.service->required(), QStringLiteral("1.3.0"));
}

TEST(UpdateService, NotesThatCannotBeRefreshedAreReadFromTheMirror) {
    Fixture fx;
    fx.runtime.available = true;
    fx.notes.refreshFailure = QStringLiteral("backend unreachable");
    // The note exists only in the mirror, so a required version of 1.3.0 proves that the failed
    // refresh fell back to it.
    fx.notes.local = {note(QStringLiteral("1.3.0"), true, true)};
    test::LogCapture log;
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    EXPECT_TRUE(log.contains(QStringLiteral("release notes not refreshed: backend unreachable")));
    EXPECT_EQ(fx.service->required(), QStringLiteral("1.3.0"));

    // Now both sources fail. The check still ends as ready, and the version required earlier stays
    // instead of being cleared, since unreadable notes say nothing about it.
    fx.notes.localFailure = QStringLiteral("mirror closed");
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    // The line is waited for, so the test does not depend on it being logged before the check's
    // future finishes.
    ASSERT_TRUE(test::waitFor([&] { return log.contains(QStringLiteral("release notes unreadable: mirror closed")); }));
    EXPECT_EQ(fx.service->required(), QStringLiteral("1.3.0"));
}

TEST(UpdateService, WithoutAConfiguredRepositoryTheNotesAreNotRead) {
    Fixture fx;
    fx.runtime.available = true;
    fx.notes.isConfigured = false;
    // A mandatory note is on offer so that a read made in spite of the setting would show in
    // required.
    fx.notes.remote = {note(QStringLiteral("1.3.0"), true, true)};
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    // The sum covers both paths: neither the refresh nor the fallback to the mirror may run.
    EXPECT_EQ(fx.notes.refreshes + fx.notes.localReads, 0);
    EXPECT_EQ(fx.service->required(), std::nullopt);
}

TEST(UpdateService, ARuntimeThatFailsGivesAFailedCheckAndKeepsWhatWasKnown) {
    Fixture fx;
    // A day before the fixture's clock, so a failed check that wrongly stamped the time would be
    // seen.
    fx.service->lastCheckedAt = std::optional<QDateTime>(QDateTime(QDate(2026, 10, 4), QTime(6, 0)));
    fx.runtime.failure = QStringLiteral("feed unreachable");
    test::LogCapture log;
    // The runtime's failure comes back as an outcome, not as an exception from the future, so
    // callers have no error to catch.
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::failed);
    EXPECT_TRUE(log.contains(QStringLiteral("update check skipped: feed unreachable")));
    EXPECT_EQ(fx.service->lastOutcome(), UpdateCheckOutcome::failed);
    EXPECT_EQ(fx.service->lastCheckedAt(), QDateTime(QDate(2026, 10, 4), QTime(6, 0)));
    EXPECT_FALSE(fx.service->ready());
    EXPECT_FALSE(fx.service->checking());
}

TEST(UpdateService, TwoChecksAtOnceShareOneRequest) {
    Fixture fx;
    fx.runtime.available = true;
    // hold leaves the runtime's question open until answer() is called, so the second check surely
    // falls inside the first.
    fx.runtime.hold = true;
    QFuture<UpdateCheckOutcome> first = fx.service->check();
    QFuture<UpdateCheckOutcome> second = fx.service->check();
    EXPECT_TRUE(fx.service->checking());
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 1);
    fx.runtime.answer();
    ASSERT_TRUE(test::waitFor(first));
    ASSERT_TRUE(test::waitFor(second));
    EXPECT_EQ(first.result(), UpdateCheckOutcome::ready);
    EXPECT_EQ(second.result(), UpdateCheckOutcome::ready);
    // Both futures get the same outcome from a single question to the runtime and a single read of
    // the index.
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 1);
    EXPECT_EQ(fx.feed.indexRequests, 1);
}

TEST(UpdateService, AfterACheckFinishesTheNextOneAsksAgain) {
    // The runtime has no update here. Only a running check is shared; a finished up-to-date answer
    // is not reused, so the second call asks again.
    Fixture fx;
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::upToDate);
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::upToDate);
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 2);
}

TEST(UpdateService, ChecksAtLaunchAndEverySixHours) {
    Fixture fx;
    fx.service->init();
    ASSERT_TRUE(test::waitFor([&] { return fx.service->lastOutcome().has_value(); }));
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 1);
    // The period runs in virtual time from init. One millisecond short of it nothing happens, and
    // the next millisecond triggers the check.
    fx.scheduler.advance(UpdateService::kCheckPeriod - 1ms);
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 1);
    fx.scheduler.advance(1ms);
    // There is no wait here: the runtime is asked while the scheduler advances.
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 2);
    fx.scheduler.advance(UpdateService::kCheckPeriod);
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 3);
    fx.service->onClose();
    // Two periods would bring two more checks if onClose had left the timer running.
    fx.scheduler.advance(UpdateService::kCheckPeriod * 2);
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 3);
}

TEST(UpdateService, ShowingTheWindowChecksOnlyAnHourAfterTheLastCheckBegan) {
    QWidget window;
    test::FakeUpdaterRuntime runtime;
    test::FakeScheduler scheduler;
    QDateTime clock(QDate(2026, 10, 5), QTime(7, 0));
    UpdateService::Setup setup;
    // Nothing has to answer at this address: the fake runtime reports no update, so the index is
    // not read.
    setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
    setup.packageVersion = QStringLiteral("1.2.0");
    setup.runtime = &runtime;
    setup.scheduler = &scheduler;
    setup.now = [&] { return clock; };
    setup.window = &window;
    UpdateService service(std::move(setup));
    service.init();
    EXPECT_EQ(runtime.checkedFeeds.size(), 1);

    // It is now 07:59, which is 59 minutes after the check that init began at 07:00, so showing
    // the window asks nothing.
    clock = clock.addSecs(59 * 60);
    window.show();
    EXPECT_EQ(runtime.checkedFeeds.size(), 1);
    // The window has to be hidden first, or the next show would change nothing and be no new
    // event.
    window.hide();
    // Exactly 08:00, a full hour after the last check began, which is enough. That check restarts
    // the hour, so hiding and showing again at the same time adds none.
    clock = clock.addSecs(60);
    window.show();
    EXPECT_EQ(runtime.checkedFeeds.size(), 2);
    window.hide();
    window.show();
    EXPECT_EQ(runtime.checkedFeeds.size(), 2);

    service.onClose();
    window.hide();
    // At 10:00 a check would be long due, so the unchanged count shows that onClose also ends the
    // watch on the window.
    clock = clock.addSecs(2 * 3600);
    window.show();
    EXPECT_EQ(runtime.checkedFeeds.size(), 2);
}

TEST(UpdateService, DueOnShowCountsFromTheStartOfTheLastCheck) {
    const QDateTime began(QDate(2026, 10, 5), QTime(7, 0));
    // If no check has begun yet, one is due at once.
    EXPECT_TRUE(UpdateService::dueOnShow(std::nullopt, began));
    EXPECT_FALSE(UpdateService::dueOnShow(began, began.addMSecs(3'599'999)));
    // The limit is inclusive: 3,600,000 ms is one hour and is due, one millisecond less is not.
    EXPECT_TRUE(UpdateService::dueOnShow(began, began.addMSecs(3'600'000)));
}

TEST(UpdateService, ABuildWithoutAFeedNeitherChecksNorInstalls) {
    Fixture fx(QStringLiteral("1.2.0"), false);
    fx.service->init();
    EXPECT_FALSE(fx.service->enabled());
    // No periodic check may be scheduled either, so nothing is left in the scheduler after init.
    EXPECT_EQ(fx.scheduler.pending(), 0u);
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::notInstalled);
    // ready is forced so that the missing feed, and not the lack of an update, is what stops the
    // install.
    fx.service->ready = true;
    fx.service->applyAndRestart();
    EXPECT_TRUE(fx.runtime.checkedFeeds.isEmpty());
    EXPECT_TRUE(fx.runtime.installFeeds.isEmpty());
    EXPECT_FALSE(fx.service->applying());
}

TEST(UpdateService, AFeedWithoutARuntimeIsAMisconfiguration) {
    UpdateService::Setup setup;
    setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
    // The error comes from the constructor, before any check could run into the missing runtime.
    EXPECT_THROW(UpdateService{std::move(setup)}, StateError);
}

// Applying: the quit guards, the window placement, one install.
struct ApplyFixture : Fixture {
    QStringList events;
    QuitGuardList guards;
    ApplyFixture() {
        runtime.available = true;
        UpdateService::Setup setup;
        setup.feedUrl = feed.feedUrl();
        setup.packageVersion = QStringLiteral("1.2.0");
        setup.runtime = &runtime;
        setup.scheduler = &scheduler;
        setup.notes = &notes;
        // The list is asked for again at each install, so guards that a test adds or clears after
        // construction take effect.
        setup.quitGuards = [this] { return guards; };
        setup.savePlacement = [this] { events.append(QStringLiteral("placement saved")); };
        service = std::make_unique<UpdateService>(std::move(setup));
        // This check already counts once in checkedFeeds and once in the notes' refreshes, so the
        // tests' totals start from one.
        EXPECT_EQ(checkNow(), UpdateCheckOutcome::ready);
    }
    // Adds a guard that reports the given number of pending items and, when asked, notes the
    // question and answers at once.
    void guardAnswering(int pending, bool agree) {
        auto g = std::make_shared<QuitGuard>();
        g->pending = [pending] { return pending; };
        g->confirm = [this, agree](int n) {
            events.append(QStringLiteral("asked about %1").arg(n));
            return readyFuture(agree);
        };
        guards.append(g);
    }
};

TEST(UpdateService, InstallSavesThePlacementAfterTheGuardsAgreeAndStartsOneUpdate) {
    ApplyFixture fx;
    fx.guardAnswering(0, false);  // nothing to lose: not asked
    fx.guardAnswering(3, true);
    QFuture<void> first = fx.service->applyAndRestart();
    // A second call during an install starts no second one, and it neither asks the guards nor
    // saves the placement again.
    fx.service->applyAndRestart();
    EXPECT_TRUE(fx.service->applying());
    // The guard with nothing pending would have refused, so its absence from the events matters.
    // There is no wait before this line, because guards that answer at once let the install start
    // within the call.
    EXPECT_EQ(fx.events, (QStringList{QStringLiteral("asked about 3"), QStringLiteral("placement saved")}));
    EXPECT_EQ(fx.runtime.installFeeds, QStringList{fx.feed.feedUrl()});
    EXPECT_FALSE(first.isFinished());  // a real install ends the process
}

TEST(UpdateService, AGuardThatRefusesStopsTheRestart) {
    ApplyFixture fx;
    fx.guardAnswering(2, false);
    fx.guardAnswering(1, true);
    test::LogCapture log;
    QFuture<void> done = fx.service->applyAndRestart();
    ASSERT_TRUE(test::waitFor(done));
    // The first refusal ends the round: the second guard is not asked and the placement is not
    // saved.
    EXPECT_EQ(fx.events, QStringList{QStringLiteral("asked about 2")});
    EXPECT_TRUE(fx.runtime.installFeeds.isEmpty());
    EXPECT_FALSE(fx.service->applying());
    // A refusal is the user's choice and not an error, so applyError stays empty and the update
    // remains ready.
    EXPECT_EQ(fx.service->applyError(), std::nullopt);
    EXPECT_TRUE(fx.service->ready());

    // The user may try again once the edits are saved.
    fx.guards.clear();
    fx.service->applyAndRestart();
    EXPECT_EQ(fx.runtime.installFeeds.size(), 1);
}

TEST(UpdateService, AGuardThatCannotAnswerHoldsTheRestartBack) {
    ApplyFixture fx;
    auto g = std::make_shared<QuitGuard>();
    // A guard that throws cannot say whether work would be lost, so it counts as a refusal and the
    // reason goes to the log.
    g->pending = []() -> int { throw std::runtime_error("plan state unreadable"); };
    fx.guards.append(g);
    test::LogCapture log;
    QFuture<void> done = fx.service->applyAndRestart();
    ASSERT_TRUE(test::waitFor(done));
    EXPECT_TRUE(fx.runtime.installFeeds.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("quit guard: plan state unreadable")));
}

TEST(UpdateService, AFailedInstallKeepsTheUpdateReadyWithItsError) {
    ApplyFixture fx;
    test::LogCapture log;
    QFuture<void> done = fx.service->applyAndRestart();
    // The install is already running when it fails, so the service must leave the applying state
    // to allow another try.
    fx.runtime.failInstall(QStringLiteral("download interrupted"));
    ASSERT_TRUE(test::waitFor(done));
    EXPECT_FALSE(fx.service->applying());
    EXPECT_EQ(fx.service->applyError(), QStringLiteral("download interrupted"));
    EXPECT_TRUE(log.contains(QStringLiteral("update could not be applied: download interrupted")));
    fx.service->applyAndRestart();
    EXPECT_TRUE(fx.service->applying());
    // Starting again clears the old error at once, before the new install has a result.
    EXPECT_EQ(fx.service->applyError(), std::nullopt);
    EXPECT_EQ(fx.runtime.installFeeds.size(), 2);
}

TEST(UpdateService, WhileApplyingACheckAsksNothing) {
    ApplyFixture fx;
    fx.service->applyAndRestart();
    // Taken after the fixture's own check, so any later refresh would show. Normally a ready
    // update still has its notes read again; during an install even that is left out.
    const int refreshes = fx.notes.refreshes;
    EXPECT_EQ(fx.checkNow(), UpdateCheckOutcome::ready);
    EXPECT_EQ(fx.runtime.checkedFeeds.size(), 1);
    EXPECT_EQ(fx.notes.refreshes, refreshes);
}

TEST(UpdateTraySource, TheTrayFollowsReadyAndInstallsThroughTheService) {
    ApplyFixture fx;
    // Set back to false before the tray is built, so that the later change to true is a real one
    // and must give exactly one signal.
    fx.service->ready = false;
    UpdateTraySource tray(*fx.service);
    QSignalSpy changed(&tray, &TrayUpdateSource::readyChanged);
    EXPECT_FALSE(tray.ready());
    fx.service->ready = true;
    EXPECT_TRUE(tray.ready());
    EXPECT_EQ(changed.count(), 1);
    tray.applyAndRestart();
    EXPECT_EQ(fx.runtime.installFeeds.size(), 1);
}

TEST(ReleaseIndexRuntime, ReportsANewerReleaseAndCannotInstall) {
    test::ReleaseIndexServer feed;
    feed.body = kIndex;
    struct Case {
        const char* installed;
        bool newer;
    };
    // The highest release in the index is 1.4.1. It is newer than 1.2.0 and than its own
    // pre-release 1.4.1-beta.2, but not newer than itself or 1.5.0.
    for (const Case c : {Case{"1.2.0", true}, Case{"1.4.1-beta.2", true}, Case{"1.4.1", false}, Case{"1.5.0", false}}) {
        ReleaseIndexRuntime runtime{QString::fromLatin1(c.installed)};
        QFuture<bool> f = runtime.isUpdateAvailable(feed.feedUrl());
        ASSERT_TRUE(test::waitFor(f));
        EXPECT_EQ(f.result(), c.newer) << c.installed;
    }
    ReleaseIndexRuntime runtime{QStringLiteral("1.2.0")};
    QFuture<void> install = runtime.updateAndRestart(feed.feedUrl());
    // Checked first because waitForFinished would block on an open future. On a finished one it
    // rethrows the stored exception, whose text must match kCannotApply.
    ASSERT_TRUE(install.isFinished());
    try {
        install.waitForFinished();
        ADD_FAILURE() << "an install in place cannot succeed here";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), ReleaseIndexRuntime::kCannotApply);
    }
}

TEST(ReleaseIndexRuntime, AnUnreadableIndexFailsTheCheck) {
    test::ReleaseIndexServer feed;
    // Here the index is the only source of the answer, so a 404 has to fail the check. Answering
    // false would pass for being up to date.
    feed.status = 404;
    ReleaseIndexRuntime runtime{QStringLiteral("1.2.0")};
    QFuture<bool> f = runtime.isUpdateAvailable(feed.feedUrl());
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_THROW(f.result(), std::runtime_error);
}

TEST(ReleaseIndexRuntime, WithTheServiceTwoChecksAtOnceReadTheIndexOncePerStep) {
    test::ReleaseIndexServer feed;
    feed.body = kIndex;
    ReleaseIndexRuntime runtime{QStringLiteral("1.2.0")};
    test::FakeScheduler scheduler;
    UpdateService::Setup setup;
    setup.feedUrl = feed.feedUrl();
    setup.packageVersion = QStringLiteral("1.2.0");
    setup.runtime = &runtime;
    setup.scheduler = &scheduler;
    UpdateService service(std::move(setup));
    // The second check joins the first. Run separately, the two would have asked the runtime twice
    // and read the index more often than the expected two times.
    QFuture<UpdateCheckOutcome> a = service.check();
    QFuture<UpdateCheckOutcome> b = service.check();
    ASSERT_TRUE(test::waitFor(a));
    ASSERT_TRUE(test::waitFor(b));
    EXPECT_EQ(a.result(), UpdateCheckOutcome::ready);
    EXPECT_EQ(service.offered(), QStringLiteral("1.4.1"));
    EXPECT_EQ(feed.indexRequests, 2);  // the runtime's question and the version on offer
}

}  // namespace
}  // namespace qrd
