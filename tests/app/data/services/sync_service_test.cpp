// The sync service over a fake store, a scripted probe and virtual time.
#include "app/data/services/sync_service.h"

#include <gtest/gtest.h>

#include "fakes/fake_realtime_socket.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_sync_store.h"
#include "fakes/fake_session_control.h"

namespace qrd::test {
namespace {

using namespace std::chrono_literals;

// A service without realtime, driven by scripted probe answers. The fakes, the answers and the
// counter are declared before the service because its clock and probe use them through this.
struct Rig {
    FakeScheduler scheduler;
    FakeSyncStore store;
    FakeSessionControl session;
    QList<bool> answers;  // what the next probes answer (then true)
    int probes = 0;
    // The clock is 08:00 plus the scheduler's elapsed time, so time stamps move only when a test
    // advances. The last function sets the poll period of 60 seconds.
    SyncService sync{SyncService::Deps{
        &store, &session, &scheduler, [this] { return QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addMSecs(scheduler.now().count()); },
        {}, {}, [] { return std::chrono::seconds(60); }}};
    Rig() {
        sync.init();
        sync.watchReachability(std::make_unique<ServerReachability>(
            [this](std::function<void(bool)> done) {
                ++probes;
                done(answers.isEmpty() ? true : answers.takeFirst());
            },
            scheduler));
        // Whatever the setup swept is discarded, so tests count from zero.
        store.sweeps = 0;
    }
};

// A single failure is only a suspicion. The timed probe fails at 5 s, the confirmation at 6 s
// succeeds, and neither the state nor the queue has been touched in between.
TEST(SyncService, OneFailedProbeThenAGoodOneChangesNothing) {
    Rig r;
    ASSERT_EQ(r.sync.state.get(), SyncState::idle);
    r.answers = {false, true};
    r.scheduler.advance(5s);  // the failed probe
    r.scheduler.advance(1s);  // the confirmation answers
    EXPECT_EQ(r.sync.state.get(), SyncState::idle);
    EXPECT_TRUE(r.store.running);
    EXPECT_FALSE(r.sync.queueHeld());
}

TEST(SyncService, TwoFailuresOneSecondApartGoOfflineAndTheNextGoodProbeSweeps) {
    Rig r;
    r.answers = {false, false};
    r.scheduler.advance(5s);
    // One failure so far: still idle until the confirmation one second later fails as well.
    EXPECT_EQ(r.sync.state.get(), SyncState::idle);
    r.scheduler.advance(1s);
    EXPECT_EQ(r.sync.state.get(), SyncState::offline);
    EXPECT_FALSE(r.store.running);
    EXPECT_TRUE(r.sync.queueHeld());
    EXPECT_FALSE(r.sync.isOnline());
    r.sync.syncNow();  // offline: nothing
    EXPECT_EQ(r.store.sweeps, 0);
    r.scheduler.advance(5s);  // the next probe answers
    EXPECT_EQ(r.sync.state.get(), SyncState::idle);
    EXPECT_TRUE(r.store.running);
    // Exactly one: the syncNow made while offline was dropped, not saved up, and the return of the
    // server starts the sweep by itself.
    EXPECT_EQ(r.store.sweeps, 1);
    EXPECT_TRUE(r.sync.lastSync.get().has_value());
}

// A probe asked between the timed ones (a page that failed to reach the
// server asks for one): unreachable twice, the service is offline a second
// later instead of after the next timed probe; a server that answers
// changes nothing.
TEST(SyncService, AProbeAskedInBetweenIsConfirmedASecondLater) {
    // after is the state one second after the extra probe, when a failed answer has been confirmed
    // or withdrawn.
    struct Case {
        const char* name;
        QList<bool> answers;
        SyncState after;
    } cases[] = {
        {"gone", {false, false}, SyncState::offline},
        {"a blip", {false, true}, SyncState::idle},
        {"there after all", {true}, SyncState::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.answers = c.answers;
        // Taken as a baseline, so the check does not depend on probes made during setup.
        const int before = r.probes;
        r.sync.reachability()->probe();
        EXPECT_EQ(r.probes, before + 1) << "probed at once";
        r.scheduler.advance(1s);  // the confirmation, well before the next 5 s probe
        EXPECT_EQ(r.sync.state.get(), c.after);
    }
}

TEST(SyncService, AFailedSweepIsAnErrorThatTheNextGoodProbeClears) {
    Rig r;
    r.store.sweepError = "boom";
    r.sync.syncNow();
    EXPECT_EQ(r.sync.state.get(), SyncState::error);
    EXPECT_EQ(r.sync.lastError.get(), "boom");
    r.store.sweepError.clear();
    // The timed probe at 5 s takes the false; the confirmation at 6 s finds the list empty and
    // answers true. A single failure never makes the service offline, yet the good answer after it
    // clears the error.
    r.answers = {false};  // a change of answer, then good again
    r.scheduler.advance(1s);
    r.scheduler.advance(5s);
    EXPECT_EQ(r.sync.state.get(), SyncState::idle);
}

// Without a user there is nobody to sweep for, so syncNow leaves the store alone and ends in idle,
// not in an error.
TEST(SyncService, WithoutASessionASweepOnlySetsIdle) {
    Rig r;
    r.session.user.clear();
    r.sync.syncNow();
    EXPECT_EQ(r.store.sweeps, 0);
    EXPECT_EQ(r.sync.state.get(), SyncState::idle);
}

// Hidden, the gap grows from 5 to 120 seconds: nothing at 119, one probe at 120. Coming back
// probes at once instead of waiting out the long gap, and then the 5 second rhythm returns.
TEST(SyncService, TheBackgroundProbesEvery120Seconds) {
    Rig r;
    const int before = r.probes;
    r.sync.onLifecycleChange(Qt::ApplicationHidden);
    r.scheduler.advance(119s);
    EXPECT_EQ(r.probes, before);
    r.scheduler.advance(1s);
    EXPECT_EQ(r.probes, before + 1);
    r.sync.onLifecycleChange(Qt::ApplicationActive);
    EXPECT_EQ(r.probes, before + 2);
    r.scheduler.advance(5s);
    EXPECT_EQ(r.probes, before + 3);
}

// Starting sweeps at once and then every 60 seconds. After the stop, 120 seconds would have room
// for two more polls, so an unchanged count shows that the timer is really gone.
TEST(SyncService, PollsAtTheEnvironmentsPeriodWithoutRealtime) {
    Rig r;
    r.sync.startForUser("dev1");
    EXPECT_EQ(r.store.sweeps, 1);
    EXPECT_EQ(r.sync.pollGap(), 60s);
    r.scheduler.advance(60s);
    EXPECT_EQ(r.store.sweeps, 2);
    r.sync.stopForUser();
    r.scheduler.advance(120s);
    EXPECT_EQ(r.store.sweeps, 2);
}

TEST(SyncService, RefusalsAreRegisteredAtMost500OldestFirstOut) {
    Rig r;
    r.sync.noteRejected("POST", "/rest/v1/production_transactions", "r0", 409, "production_transactions");
    // The message names the table, not the request path, and a refusal also puts the service into
    // the error state.
    EXPECT_EQ(r.sync.lastError.get(), "POST production_transactions refused (409)");
    EXPECT_EQ(r.sync.state.get(), SyncState::error);
    // Together with r0 this registers r1 to r499, which fills the 500 places. The millisecond
    // between them gives every entry its own time, so it is clear which one is oldest.
    for (int i = 1; i < 500; ++i) {
        r.scheduler.advance(1ms);
        r.sync.noteRejected("POST", "/rest/v1/t", "r" + QString::number(i), 409, "t");
    }
    EXPECT_EQ(r.sync.refusedCount(), 500);
    // The 501st refusal pushes out r0, the oldest, and the size stays at 500; r1 is still there.
    r.sync.noteRejected("POST", "/rest/v1/t", "new", 409, "t");
    EXPECT_EQ(r.sync.refusedCount(), 500);
    EXPECT_FALSE(r.sync.wasRefused("production_transactions", "r0"));
    EXPECT_TRUE(r.sync.wasRefused("t", "r1"));
    EXPECT_TRUE(r.sync.wasRefused("t", "new"));
    r.sync.clearRefused("t", "new");
    EXPECT_FALSE(r.sync.wasRefused("t", "new"));
    // A running total of refusals: 500 and then one more. Neither pushing out r0 nor clearing an
    // entry lowers it.
    EXPECT_EQ(r.sync.rejected.get(), 501);
}

// An entry is looked up by table and row id. A 401 concerns the session rather than the row, and
// the rpc call has neither table nor id, so both raise the counter only.
TEST(SyncService, A401OrACallWithoutATableIsCountedButNotRegistered) {
    Rig r;
    r.sync.noteRejected("POST", "/rest/v1/t", "x", 401, "t");
    r.sync.noteRejected("POST", "/rest/v1/rpc/f", "", 400, "");
    EXPECT_EQ(r.sync.rejected.get(), 2);
    EXPECT_EQ(r.sync.refusedCount(), 0);
}

// Six seconds cover the failed probe at 5 and its failed confirmation at 6. A refusal normally
// sets the error state, but offline must win, or the service would seem to have a connection.
TEST(SyncService, RefusalsWhileOfflineLeaveItOffline) {
    Rig r;
    r.answers = {false, false};
    r.scheduler.advance(6s);
    r.sync.noteRejected("POST", "/rest/v1/t", "x", 409, "t");
    EXPECT_EQ(r.sync.state.get(), SyncState::offline);
}

// The sync service with a realtime service over a fake socket.
struct LiveRig {
    FakeScheduler scheduler;
    FakeSyncStore store;
    FakeSessionControl session;
    FakeRealtimeSocket socket;
    QDateTime epoch = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    std::function<QDateTime()> clock = [this] { return epoch.addMSecs(scheduler.now().count()); };
    PhoenixLink link{socket, scheduler, PhoenixLink::endpointFor("http://127.0.0.1:1", "key")};
    // The last function always picks the lower bound of a range, which keeps delays the same from
    // run to run.
    RealtimeService realtime{link, session, scheduler, clock, [](int lo, int) { return lo; }};
    QStringList pulled;
    SyncService sync{SyncService::Deps{&store, &session, &scheduler, clock, [this] { return &realtime; }, {},
                                       [] { return std::chrono::seconds(60); }}};
    LiveRig() {
        // Makes a table whose pull notes its name and finishes at once without an error, so pulled
        // shows which tables were fetched and how often.
        auto table = [this](const QString& name, RealtimeChannelName channel, QString org = {}) {
            return RealtimeTable{name, [this, name](RealtimeTable::Done done) {
                                     pulled << name;
                                     done(QString());
                                 },
                                 channel, org};
        };
        // One table for each channel; only shifts is filtered by organisation, through org_id.
        store.tables = {table("devices", RealtimeChannelName::core), table("sites", RealtimeChannelName::reference),
                        table("shifts", RealtimeChannelName::capture, "org_id")};
        sync.init();
    }
    QStringList joinedTopics() const {
        QStringList topics;
        for (const auto& j : socket.joins()) topics << j["topic"].toString();
        return topics;
    }
};

// The service re-reads the device list after each change to the devices table and looks for its
// own uuid with a revocation time. The first change brings only another device, the second adds
// this one as revoked.
TEST(SyncService, ADevicesChangeThatRevokesThisDeviceIsAnnouncedOnce) {
    LiveRig r;
    int revoked = 0;
    QObject::connect(&r.sync, &SyncService::revoked, [&] { ++revoked; });
    r.sync.startForUser("dev-1");
    r.scheduler.advance(500ms);  // the join's own pull
    EXPECT_EQ(revoked, 0);
    Device self;
    self.deviceUuid = "dev-1";
    self.revokedAt = Instant::utc(2026, 3, 2, 8, 0);
    Device other;
    other.deviceUuid = "dev-2";
    // Set before the change is sent, because the reaction to the change reads the list from the
    // store.
    r.store.devices = {other};
    r.socket.change("qrd:dev-1:core", "devices");
    r.scheduler.advance(400ms);
    EXPECT_EQ(revoked, 0);  // another device is no concern of this one
    r.store.devices = {other, self};
    r.socket.change("qrd:dev-1:core", "devices");
    r.scheduler.advance(400ms);
    EXPECT_EQ(revoked, 1);
    // One pull from the join and one for each of the two changes make 3.
    EXPECT_EQ(r.pulled.count("devices"), 3);  // the devices table's own pull still runs
    EXPECT_TRUE(r.sync.lastSync.get().has_value());
}

// The capture channel carries the table filtered by organisation, so it is joined only when that
// is known. The core and reference channels are joined in both cases.
TEST(SyncService, WithoutAnOrganisationRealtimeFollowsOnlyTheUnfilteredTables) {
    for (bool known : {true, false}) {
        LiveRig r;
        r.session.org = known ? "org-1" : "";
        r.sync.startForUser("dev-1");
        const QStringList topics = r.joinedTopics();
        EXPECT_EQ(topics.contains("realtime:qrd:dev-1:capture"), known) << known;
        EXPECT_TRUE(topics.contains("realtime:qrd:dev-1:core")) << known;
        EXPECT_TRUE(topics.contains("realtime:qrd:dev-1:reference")) << known;
    }
    // With no organisation in the session the service falls back on the one in the local store,
    // and the capture channel is joined after all.
    LiveRig mirror;  // the organisation of the user's row in the mirror
    mirror.session.org = "";
    mirror.store.localOrg = "org-9";
    mirror.sync.startForUser("dev-1");
    EXPECT_TRUE(mirror.joinedTopics().contains("realtime:qrd:dev-1:capture"));
}

// While realtime is live, changes arrive by themselves and the poll is only a backstop at 900
// seconds; once stopped, the gap is the 60 seconds of the rig again.
TEST(SyncService, ALiveLinkSlowsThePollTo900Seconds) {
    LiveRig r;
    r.sync.startForUser("dev-1");
    ASSERT_EQ(r.realtime.link.get(), LinkState::live);
    EXPECT_EQ(r.sync.pollGap(), 900s);
    // A baseline, as starting has already swept.
    const int sweeps = r.store.sweeps;
    r.scheduler.advance(60s);  // the poll was armed at the live gap
    EXPECT_EQ(r.store.sweeps, sweeps);
    r.sync.stopForUser();
    EXPECT_EQ(r.realtime.link.get(), LinkState::offline);
    EXPECT_EQ(r.sync.pollGap(), 60s);
}

TEST(SyncService, SyncStateTexts) {
    EXPECT_EQ(syncStateText(SyncState::offline), "SyncState.offline");
}

}  // namespace
}  // namespace qrd::test
