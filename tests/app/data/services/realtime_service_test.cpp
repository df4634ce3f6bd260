// The realtime service over a fake socket and virtual time.
#include "app/data/services/realtime_service.h"

#include <gtest/gtest.h>

#include "fakes/fake_realtime_socket.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_session_control.h"

namespace qrd::test {
namespace {

using namespace std::chrono_literals;

// Timers run on the scheduler, while the wall clock is epoch plus the scheduler's time. Moving
// epoch alone makes the clock jump without firing a timer. The link and the service refer to the
// members above them, so the order of declaration matters.
struct Rig {
    FakeScheduler scheduler;
    FakeRealtimeSocket socket;
    FakeSessionControl session;
    QDateTime epoch = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    PhoenixLink link{socket, scheduler, PhoenixLink::endpointFor("http://127.0.0.1:1/", "key")};
    int jitter = 0;  // what the random source answers: 0 lowest, 1 highest
    // The random source answers with one end of the range it is asked for, which makes the
    // reconnect delays exact.
    RealtimeService service{link, session, scheduler, [this] { return epoch.addMSecs(scheduler.now().count()); },
                            [this](int lo, int hi) { return jitter ? hi : lo; }};
    QHash<QString, int> pulls;
    QList<RealtimeTable> tables() {
        QList<RealtimeTable> out;
        auto add = [&](const QString& t, RealtimeChannelName c, QString org = {}) {
            // The table name is captured by value because the pull runs long after tables() has
            // returned. The empty string reports success.
            out.append({t, [this, t](RealtimeTable::Done done) {
                             pulls[t] += 1;
                             done(QString());
                         },
                        c, org});
        };
        // No organisation column is given, so this table is watched without a filter.
        add("sites", RealtimeChannelName::reference);
        add("shifts", RealtimeChannelName::capture, "org_id");
        add("logsheet_lines", RealtimeChannelName::capture, "org_id");
        return out;
    }
    void start() {
        service.start("dev1", {}, "org-1", tables());
        // Events are gathered for 400 ms before a pull, so 500 ms is enough. Clearing the counts
        // afterwards leaves only what the test itself causes.
        scheduler.advance(500ms);  // the subscription's own pull settles
        pulls.clear();
    }
};

TEST(RealtimeService, JoinsTheChannelsWithTheirTablesAndFilters) {
    Rig r;
    r.start();
    // The http address becomes a ws one, and its trailing slash is not doubled.
    EXPECT_EQ(r.socket.opened.first().toString(),
              "ws://127.0.0.1:1/realtime/v1/websocket?apikey=key&vsn=1.0.0");
    const auto joins = r.socket.joins();
    // Three tables share two joins, since shifts and logsheet_lines are on the same channel.
    ASSERT_EQ(joins.size(), 2);
    EXPECT_EQ(joins[0]["topic"].toString(), "realtime:qrd:dev1:reference");
    EXPECT_EQ(joins[1]["topic"].toString(), "realtime:qrd:dev1:capture");
    const QJsonObject payload = joins[1]["payload"].toObject();
    EXPECT_EQ(payload["access_token"].toString(), "t1");
    const QJsonArray changes = payload["config"].toObject()["postgres_changes"].toArray();
    // Two tables with one entry each for INSERT and UPDATE.
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes[0].toObject()["event"].toString(), "INSERT");
    EXPECT_EQ(changes[1].toObject()["event"].toString(), "UPDATE");
    EXPECT_EQ(changes[0].toObject()["filter"].toString(), "org_id=eq.org-1");
    EXPECT_EQ(r.service.link.get(), LinkState::live);
}

TEST(RealtimeService, ThreeEventsWithin300MsMakeOnePullAndOneWatcherCall) {
    Rig r;
    r.start();
    int lines = 0, shifts = 0, both = 0;
    auto w1 = r.service.watch({"logsheet_lines"}, [&] { ++lines; });
    auto w2 = r.service.watch({"shifts"}, [&] { ++shifts; });
    // Watches both tables, to show that it gets one call per pull of either and not one per table
    // it named.
    auto w3 = r.service.watch({"shifts", "logsheet_lines"}, [&] { ++both; });
    // The events fall at 0, 150 and 300 ms.
    for (int i = 0; i < 3; ++i) {
        if (i) r.scheduler.advance(150ms);
        r.socket.change("qrd:dev1:capture", "logsheet_lines");
    }
    r.scheduler.advance(399ms);  // 400 ms after the last event
    // This is 699 ms after the first event and still there is no pull, so each event restarts the
    // wait of 400 ms.
    EXPECT_EQ(r.pulls.value("logsheet_lines"), 0);
    r.scheduler.advance(1ms);
    EXPECT_EQ(r.pulls.value("logsheet_lines"), 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(shifts, 0);
    EXPECT_EQ(both, 1);
    // Ends this watch alone; the one on both tables goes on counting.
    w1->dispose();
    r.socket.change("qrd:dev1:capture", "logsheet_lines");
    r.scheduler.advance(500ms);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(both, 2);
}

// A change of a row whose id the feed gives, on a table that can pull rows.
void rowChange(FakeRealtimeSocket& socket, const QString& table, const QString& id) {
    // The record holds the id that reaches pullRows, unlike socket.change(), which this test uses
    // for a change without a row. The topic is written out in full here, with the prefix that
    // change() is not given.
    socket.deliver(QJsonObject{
        {"topic", "realtime:qrd:dev1:capture"},
        {"event", "postgres_changes"},
        {"payload", QJsonObject{{"data", QJsonObject{{"table", table}, {"type", "UPDATE"},
                                                      {"record", QJsonObject{{"id", id}}}}}}}});
}

TEST(RealtimeService, AChangedRowIsPulledByIdAndATableTouchedWithoutRowsWhole) {
    struct Case {
        const char* name;
        QStringList rows;    // rows changed, in order ("" : a change without a row)
        bool rowsFail;       // the pull of the rows fails
        int wholePulls;      // expected, counting the next drain after a failure
        QList<QStringList> rowPulls;
    };
    // In the burst d2, d1, d2 the repeated id is dropped and the rest come sorted. One change
    // without an id is enough to pull the whole table, as nobody can tell which row it was, and
    // the known ids are then not pulled separately.
    const QList<Case> cases = {
        {"one row", {"d1"}, false, 0, {{"d1"}}},
        {"a burst of rows, once each", {"d2", "d1", "d2"}, false, 0, {{"d1", "d2"}}},
        {"a change without its row", {"d1", ""}, false, 1, {}},
        {"a failed row pull is pulled whole next", {"d1"}, true, 1, {{"d1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        int whole = 0;
        QList<QStringList> byRow;
        bool fail = c.rowsFail;
        RealtimeTable stops{"downtime", [&](RealtimeTable::Done d) { ++whole; d(QString()); },
                            RealtimeChannelName::capture, "org_id"};
        // Optional: the tables of the Rig leave it unset and are pulled whole.
        stops.pullRows = [&](const QStringList& ids, RealtimeTable::Done d) {
            byRow.append(ids);
            d(fail ? QStringLiteral("boom") : QString());
        };
        r.service.start("dev1", {}, "org-1", {stops});
        r.scheduler.advance(500ms);  // the subscription's own pull
        // The subscription's own pull was a whole one and must not count towards the case.
        whole = 0;
        for (const QString& id : c.rows) {
            if (id.isEmpty()) {
                r.socket.change("qrd:dev1:capture", "downtime");
            } else {
                rowChange(r.socket, "downtime", id);
            }
        }
        r.scheduler.advance(500ms);
        if (c.rowsFail) {
            // The ids of the failed pull are not tried again: the next drain takes the whole
            // table, and this time it succeeds.
            fail = false;
            r.service.drain();
        }
        EXPECT_EQ(whole, c.wholePulls);
        EXPECT_EQ(byRow, c.rowPulls);
    }
}

TEST(RealtimeService, AFailedPullStaysPendingAndKeepsItsCounter) {
    Rig r;
    QList<RealtimeTable> t{{"sites", [](RealtimeTable::Done d) { d("boom"); }, RealtimeChannelName::reference, {}}};
    r.service.start("dev1", {}, "org-1", t);
    r.scheduler.advance(500ms);
    // The table stays listed, so a later drain picks it up again.
    EXPECT_EQ(r.service.pendingTables(), QStringList{"sites"});
    // The counter does not move, so nobody is told of fresh data that did not arrive.
    EXPECT_EQ(r.service.counters.get().value("sites", 0), 0);
}

TEST(RealtimeService, ADroppedSocketReconnectsAfterGrowingDelays) {
    // Both ends of the random range are tried, which pins down the limits of every delay.
    for (int jitter : {0, 1}) {
        Rig r;
        r.jitter = jitter;
        r.start();
        r.socket.autoAccept = false;  // the backend stays away
        // In seconds: doubling from 2, with the sixth step, 64, cut to 60. The upper ends are one
        // and a half times the lower ones, so 3 up to 90.
        const int lows[] = {2, 4, 8, 16, 32, 60, 60, 60};
        const int highs[] = {3, 6, 12, 24, 48, 90, 90, 90};
        r.socket.drop();
        for (int i = 0; i < 8; ++i) {
            const int opens = int(r.socket.opened.size());
            const int wait = jitter ? highs[i] : lows[i];
            // Stops one millisecond short, to show that the attempt does not come early.
            r.scheduler.advance(std::chrono::seconds(wait) - 1ms);
            EXPECT_EQ(r.socket.opened.size(), opens) << "attempt " << i + 1;
            r.scheduler.advance(1ms);
            ASSERT_EQ(r.socket.opened.size(), opens + 1) << "attempt " << i + 1;
            r.socket.drop();  // the open attempt fails
        }
        // Nine drops so far, but the count stops at 6, where the delay has reached its limit.
        EXPECT_EQ(r.service.attempt(), 6);
        r.socket.autoAccept = true;
        // The last drop started a wait of 60 or 90 seconds; 91 covers both.
        r.scheduler.advance(91s);
        EXPECT_EQ(r.service.link.get(), LinkState::live);
        // Back at zero, so the next drop starts again with the short delay.
        EXPECT_EQ(r.service.attempt(), 0);
    }
}

TEST(RealtimeService, AWatchdogGapOf20SecondsDoesNothingAnd21Rejoins) {
    Rig r;
    r.start();
    const auto joins = r.socket.joins().size();
    // The clock jumps while no timer runs (the computer slept).
    r.epoch = r.epoch.addSecs(10);  // 10 s tick + 10 s jump = a 20 s gap
    r.scheduler.advance(10s);
    // A gap of exactly 20 seconds is still allowed.
    EXPECT_EQ(r.socket.joins().size(), joins);
    // 11 seconds of jump and a tick of 10 make 21, so both channels join again.
    r.epoch = r.epoch.addSecs(11);
    r.scheduler.advance(10s);
    EXPECT_EQ(r.socket.joins().size(), joins + 2);
}

TEST(RealtimeService, IsLiveUntilTheLastChangeIs300SecondsOld) {
    Rig r;
    r.start();
    r.socket.change("qrd:dev1:capture", "shifts");
    const QDateTime heard = *r.service.lastChange.get();
    // The clock adds the scheduler's time to epoch, so that part is taken off. With 500 ms run,
    // epoch becomes heard plus 298.5 seconds and the clock reads heard plus 299.
    r.epoch = heard.addSecs(299).addMSecs(-r.scheduler.now().count());
    EXPECT_TRUE(r.service.isLive());
    r.epoch = r.epoch.addSecs(1);
    // At exactly 300 seconds it no longer counts as live.
    EXPECT_FALSE(r.service.isLive());
}

TEST(RealtimeService, AnExpiredTokenErrorRefreshesTheSessionBeforeTheNextJoin) {
    Rig r;
    r.start();
    EXPECT_EQ(r.session.refreshes, 0);
    // The capitals matter: the message must be recognised as an expired token whatever its case.
    r.socket.deliver(QJsonObject{{"topic", "realtime:qrd:dev1:capture"}, {"event", "system"},
                                 {"payload", QJsonObject{{"status", "error"}, {"message", "Token EXPIRED"}}}});
    EXPECT_EQ(r.service.link.get(), LinkState::degraded);
    EXPECT_EQ(r.service.lastError.get(), "Token EXPIRED");
    // Long enough for the first delay, 2 seconds with jitter at 0.
    r.scheduler.advance(3s);
    EXPECT_EQ(r.session.refreshes, 1);
    // The join carries the new token, which shows that the refresh was finished before it.
    EXPECT_EQ(r.socket.joins().last()["payload"].toObject()["access_token"].toString(), "refreshed-1");
    EXPECT_EQ(r.service.link.get(), LinkState::live);
}

TEST(RealtimeService, WithoutASessionTheLinkGoesOffline) {
    Rig r;
    // Cleared before the start, which is why the test does not use the Rig's start().
    r.session.user.clear();
    r.service.start("dev1", {}, "org-1", r.tables());
    EXPECT_EQ(r.service.link.get(), LinkState::offline);
    EXPECT_TRUE(r.socket.opened.isEmpty());
}

TEST(RealtimeService, LooksLikeAuthFailure) {
    for (const char* t : {"JWT expired", "bad Token", "Unauthorized", "forbidden", "EXPIRED"})
        EXPECT_TRUE(RealtimeService::looksLikeAuthFailure(t)) << t;
    EXPECT_FALSE(RealtimeService::looksLikeAuthFailure("connection reset"));
}

TEST(RealtimeService, PullQueriesCoverThePlanMonth) {
    // The first of a month, so that the bounds cross into the neighbouring ones: the plan query
    // begins a day earlier, on 28 February, the target query on 1 March. Both end at 1 April.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0));
    const Query plan = planPullQuery(now);
    ASSERT_EQ(plan.where.size(), 2);
    EXPECT_EQ(plan.where[0].value.toString(), "2026-02-28T00:00:00");
    EXPECT_EQ(plan.where[1].value.toString(), "2026-04-01T00:00:00");
    const Query target = targetPullQuery(now);
    EXPECT_EQ(target.where[0].value.toString(), "2026-03-01T00:00:00");
    EXPECT_EQ(target.where[1].value.toString(), "2026-04-01T00:00:00");
}

TEST(RealtimeService, LiveShiftIdsAreOpenOrInProgressNewestFirst) {
    QList<Shift> shifts;
    // Shift 0 is closed and the other 14 are in progress, starting on 2 to 15 March in rising
    // order. The list is cut to 12, so the ids run from 14 down to 3.
    for (int i = 0; i < 15; ++i) {
        Shift s;
        s.id = QString::number(i);
        s.status = i == 0 ? ShiftStatus::closed : ShiftStatus::in_progress;
        s.startsAt = Instant::utc(2026, 3, 1 + i);
        shifts.append(s);
    }
    const QStringList ids = RealtimeService::liveShiftIds(shifts);
    ASSERT_EQ(ids.size(), 12);
    EXPECT_EQ(ids.first(), "14");
    EXPECT_FALSE(ids.contains("0"));
}

}  // namespace
}  // namespace qrd::test
