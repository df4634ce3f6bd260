/*
 * Drives the what's-new controller with a fake note source and a fake updater runtime standing in
 * for the backend and the installer. A load reads the local mirror and the remote source; the
 * tests hold, release or fail the remote read and look at notes(), loading() and error() at each
 * stage. Both collaborators come in as plain pointers and either may be null, which has its own
 * expected result. The last test covers the binding that creates the controller on demand and
 * drops it with its scope.
 */
#include "app/modules/whats_new/controllers/whats_new_controller.h"

#include <gtest/gtest.h>

#include "app/data/release_note_source.h"
#include "app/data/services/update_service.h"
#include "app/modules/whats_new/bindings/whats_new_binding.h"
#include "fakes/fake_release_note_source.h"
#include "fakes/fake_updater_runtime.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

// The default instant is half an hour before midnight UTC, so a day worked out in a zone ahead of
// UTC would differ: at +02:00 it is already 4 October, 01:30.
ReleaseNote note(const QString& version, std::optional<Instant> published = Instant::utc(2026, 10, 3, 23, 30)) {
    ReleaseNote n;
    n.id = QStringLiteral("rn-") + version;
    n.version = version;
    n.title = QStringLiteral("Notes of ") + version;
    n.bodyMd = QStringLiteral("- Change");
    n.publishedAt = published;
    return n;
}

QStringList versionsOf(const QList<ReleaseNote>& notes) {
    QStringList v;
    for (const auto& n : notes) v << n.version;
    return v;
}

TEST(WhatsNewController, ListsNotesNewestVersionFirst) {
    test::FakeReleaseNoteSource source;
    // The order is wrong on purpose. Compared as text, 1.9.2 would come before 1.10.0 because 9 is
    // greater than 1; compared as versions, 10 beats 9, and the finished 1.10.0 stands above its
    // own beta.
    source.local = {note(QStringLiteral("1.10.0")), note(QStringLiteral("1.9.2")),
                    note(QStringLiteral("1.10.0-beta.1"))};
    WhatsNewController c(&source, nullptr);
    QFuture<void> done = c.load();
    ASSERT_TRUE(test::waitFor(done));
    EXPECT_EQ(versionsOf(c.notes()),
              (QStringList{QStringLiteral("1.10.0"), QStringLiteral("1.10.0-beta.1"), QStringLiteral("1.9.2")}));
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.error(), std::nullopt);
}

TEST(WhatsNewController, ShowsTheMirrorAtOnceAndWaitsForTheBackendOnlyWhenItIsEmpty) {
    test::FakeReleaseNoteSource source;
    source.holdRemote = true;
    source.remote = {note(QStringLiteral("1.4.1")), note(QStringLiteral("1.4.0"))};
    WhatsNewController c(&source, nullptr);
    // onInit() hands back no future here, so the test waits on loading() instead. Both reads are
    // counted before the remote one is released, which shows that neither waits for a later event.
    c.onInit();
    EXPECT_TRUE(c.loading());
    EXPECT_TRUE(c.notes().isEmpty());
    EXPECT_EQ(source.localReads, 1);
    EXPECT_EQ(source.remoteReads, 1);
    source.releaseRemote();
    ASSERT_TRUE(test::waitFor([&] { return !c.loading(); }));
    EXPECT_EQ(versionsOf(c.notes()), (QStringList{QStringLiteral("1.4.1"), QStringLiteral("1.4.0")}));

    // With notes in the mirror they show before the second read answers.
    source.remote = {note(QStringLiteral("9.0.0"))};
    // The 9.0.0 set above must not reach the list in this load: the same two versions are expected
    // before the release and after it.
    QFuture<void> again = c.load();
    EXPECT_EQ(versionsOf(c.notes()), (QStringList{QStringLiteral("1.4.1"), QStringLiteral("1.4.0")}));
    source.releaseRemote();
    ASSERT_TRUE(test::waitFor(again));
    EXPECT_EQ(versionsOf(c.notes()), (QStringList{QStringLiteral("1.4.1"), QStringLiteral("1.4.0")}));
}

TEST(WhatsNewController, AFailureWithNothingOnScreenBecomesTheError) {
    test::FakeReleaseNoteSource source;
    source.remoteFailure = QStringLiteral("The backend could not be reached.");
    WhatsNewController c(&source, nullptr);
    // The future is expected to finish even though the read fails; the failure is reported through
    // error().
    ASSERT_TRUE(test::waitFor(c.load()));
    EXPECT_EQ(c.error(), QStringLiteral("The backend could not be reached."));
    EXPECT_FALSE(c.loading());
}

TEST(WhatsNewController, AFailedSecondReadAfterAFirstIsSilent) {
    test::FakeReleaseNoteSource source;
    source.local = {note(QStringLiteral("1.4.1"))};
    WhatsNewController c(&source, nullptr);
    ASSERT_TRUE(test::waitFor(c.load()));
    // The read is held so that the mirror can be emptied and the failure set after load() has
    // begun. The note already on screen must then stay, without an error over it.
    source.holdRemote = true;
    QFuture<void> again = c.load();
    source.local.clear();
    source.remoteFailure = QStringLiteral("The backend could not be reached.");
    source.releaseRemote();
    ASSERT_TRUE(test::waitFor(again));
    EXPECT_EQ(c.error(), std::nullopt);
    EXPECT_EQ(versionsOf(c.notes()), QStringList{QStringLiteral("1.4.1")});
}

TEST(WhatsNewController, WithoutARepositoryTheLoadFailsWithItsStateError) {
    test::FakeReleaseNoteSource unconfigured;
    unconfigured.isConfigured = false;
    // The casts give both list elements one type, which the loop's braced list needs. A null
    // source and one that is not configured must end in the same message.
    for (ReleaseNoteSource* source : {static_cast<ReleaseNoteSource*>(nullptr),
                                      static_cast<ReleaseNoteSource*>(&unconfigured)}) {
        WhatsNewController c(source, nullptr);
        ASSERT_TRUE(test::waitFor(c.load()));
        EXPECT_EQ(c.error(), QStringLiteral("AppRepository.configure() has not run, or this is a web build where "
                                            "the offline mirror is unavailable."));
        EXPECT_FALSE(c.loading());
    }
}

TEST(WhatsNewController, SubtitleCarriesTheVersionAndThePublishedDayAsHeld) {
    EXPECT_EQ(WhatsNewController::subtitleOf(note(QStringLiteral("1.4.1"), Instant::utc(2026, 10, 3, 23, 30))),
              QStringLiteral("Version 1.4.1 - 03 Oct 2026"));
    EXPECT_EQ(WhatsNewController::subtitleOf(note(QStringLiteral("2.0.0"), Instant::utc(2027, 1, 31))),
              QStringLiteral("Version 2.0.0 - 31 Jan 2027"));
    // A note without a published instant has no day to show, so the word draft takes its place.
    EXPECT_EQ(WhatsNewController::subtitleOf(note(QStringLiteral("1.5.0-beta.1"), std::nullopt)),
              QStringLiteral("Version 1.5.0-beta.1 - draft"));
}

TEST(WhatsNewController, FollowsTheUpdateServiceForInstalledAndWaiting) {
    // Declared before the service because the setup carries a plain pointer to it; locals are
    // destroyed in reverse, so the runtime goes last.
    test::FakeUpdaterRuntime runtime;
    UpdateService::Setup setup;
    setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
    // The build part after the plus sign is dropped for display: 1.4.0+12 is shown as 1.4.0.
    setup.packageVersion = QStringLiteral("1.4.0+12");
    setup.runtime = &runtime;
    UpdateService updates(std::move(setup));
    WhatsNewController c(nullptr, &updates);
    EXPECT_EQ(c.installed(), QStringLiteral("1.4.0"));
    EXPECT_EQ(c.waiting(), std::nullopt);
    updates.offered = std::optional<QString>(QStringLiteral("1.4.1"));
    EXPECT_EQ(c.waiting(), std::nullopt) << "no update is ready";
    updates.ready = true;
    EXPECT_EQ(c.waiting(), QStringLiteral("1.4.1"));
    c.installAndRestart();
    EXPECT_EQ(runtime.installFeeds.size(), 1);

    // Without an update service the returned future is already finished, so a caller that waits
    // for it is not left hanging.
    WhatsNewController alone(nullptr, nullptr);
    EXPECT_EQ(alone.installed(), std::nullopt);
    EXPECT_TRUE(alone.installAndRestart().isFinished());
}

TEST(WhatsNewBinding, MakesTheControllerWhenThePageFirstAsksAndRemovesItOnClose) {
    Registry registry;
    auto& source = static_cast<test::FakeReleaseNoteSource&>(
        registry.put<ReleaseNoteSource>(std::make_unique<test::FakeReleaseNoteSource>()));
    source.local = {note(QStringLiteral("1.4.1"))};
    {
        BindingScope scope(registry, QStringLiteral("whats-new"));
        WhatsNewBinding().dependencies(scope);
        // dependencies() only registers how to make the controller. The first find() creates it
        // and starts its load, hence the count going from 0 to 1; the end of the block closes the
        // scope and removes it.
        EXPECT_EQ(source.localReads, 0);
        auto& c = scope.find<WhatsNewController>();
        EXPECT_EQ(source.localReads, 1);
        ASSERT_TRUE(test::waitFor([&] { return !c.loading(); }));
        EXPECT_EQ(c.notes().size(), 1);
    }
    EXPECT_FALSE(registry.isRegistered<WhatsNewController>());
}

}  // namespace
}  // namespace qrd
