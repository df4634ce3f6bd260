// How the logsheet controller loads its lists and keeps them current.
#include <gtest/gtest.h>

#include <functional>

#include "app/data/services/phoenix_link.h"
#include "app/data/services/realtime_service.h"
#include "fakes/fake_realtime_socket.h"
#include "fakes/fake_session_control.h"
#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Helpers shared by the tests below. The fixture's fake server, mirror and clock are driven by
// hand, so a test decides what a read finds and when it ends.
class Loading : public LogsheetFixture {
protected:
    // Sorted, so the order of a list does not matter. Duplicates are kept, and a row listed twice
    // fails the comparison.
    QStringList idsOf(const auto& list) {
        QStringList out;
        for (const auto& r : list) out << r.id;
        out.sort();
        return out;
    }
    int sendsOf(const QString& table) {
        int n = 0;
        for (const auto& u : remote_->upserts) n += u.first == table;
        return n;
    }
};

TEST_F(Loading, APageLoadFillsEveryListFromTheMirrorAndThenTheServer) {
    serve(QList<ProductionTransaction>{load("tx-server", "shift-day", L(2026, 3, 5, 9))}, false);
    auto& c = make();
    EXPECT_TRUE(c.loading());
    c.onInit();
    settle();
    EXPECT_FALSE(c.loading());
    EXPECT_FALSE(c.error());
    EXPECT_EQ(c.sites().size(), 1);
    EXPECT_EQ(idsOf(c.shifts()), (QStringList{"shift-day", "shift-night-4"}));
    EXPECT_EQ(idsOf(c.lines()), QStringList{"line-1"});
    EXPECT_EQ(idsOf(c.tx()), (QStringList{"tx-1", "tx-server"})) << "the server's row reached the mirror and the sheet";
    EXPECT_EQ(c.scopeKey(), c.window().keyAt(kSite));
    EXPECT_FALSE(c.expectingServer());
}

TEST_F(Loading, AFailedLoadShowsTheMirrorCopyWithItsSentence) {
    // Set before open(), so the first load already meets the failure. The mirror can still be
    // read, which is why tx-1 and the scope key are there afterwards.
    remote_->failReads = true;
    auto& c = open();
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.error(), "Showing the last synced copy; could not reach the server.");
    EXPECT_EQ(idsOf(c.tx()), QStringList{"tx-1"}) << "the lists keep what the mirror gave";
    EXPECT_EQ(c.scopeKey(), c.window().keyAt(kSite));
}

TEST_F(Loading, WithoutARepositoryTheLoadEndsAtOnceWithoutAnError) {
    AppRepository::close();
    auto& c = open();
    EXPECT_FALSE(c.loading());
    EXPECT_FALSE(c.error());
    EXPECT_TRUE(c.sites().isEmpty());
    EXPECT_FALSE(c.scopeKey());
    // The answer carries no value rather than an empty list, which lets a caller tell "could not
    // be read" from "there are no stops".
    auto stops = qrd::testing::awaitResult(c.fetchStops(northPit()));
    EXPECT_FALSE(stops.has_value());
}

TEST_F(Loading, ARenamedMachineInTheMirrorBumpsTheSheet) {
    Machine m;
    m.id = QStringLiteral("ex01");
    m.orgId = kOrg;
    m.siteId = kSite;
    m.fleetNo = QStringLiteral("EX01");
    serve(QList<Machine>{m});
    auto& c = open();
    // Taken after the opening load, so bumps of that load do not count. The first loadLocal finds
    // equal rows and must leave the number alone, or a quiet re-read would look like a change.
    const qint64 revision = c.revision();
    finishOf(qrd::testing::awaited(c.loadLocal()));
    EXPECT_EQ(c.revision(), revision) << "the same rows";
    m.fleetNo = QStringLiteral("EX01-B");
    // Written to the mirror while the server still has EX01, so EX01-B on the sheet can have come
    // from nowhere but the mirror.
    mirror(QList<Machine>{m});
    finishOf(qrd::testing::awaited(c.loadLocal()));
    EXPECT_GT(c.revision(), revision);
    EXPECT_EQ(c.machines().first().fleetNo, "EX01-B");
}

// ---- the scope read's edge cases, one table -----------------------------------

struct ScopeCase {
    const char* name;
    // Takes Loading& because ScopeRead is declared further down and needs this struct as its
    // parameter type. The cases cast it down to ScopeRead, which holds because AsTheCaseSays
    // belongs to that suite and passes its own fixture.
    std::function<void(Loading&, LogsheetController&)> act;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScopeCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

// The fixture of the case table. The case lambdas are not members, so the using lines make helpers
// such as the protected idsOf and sendsOf public for them.
class ScopeRead : public Loading, public ::testing::WithParamInterface<ScopeCase> {
public:
    using Loading::idsOf;
    using Loading::sendsOf;
    using LogsheetFixture::load;
    using LogsheetFixture::mirror;
    using LogsheetFixture::replaceServed;
    using LogsheetFixture::serve;
    void fillDrafts(LogsheetController& c) {
        c.draftLines.insert("k", line("draft", "shift-day", L(2026, 3, 5, 10)));
        c.carriedCache.insert("k", {line("carried", "shift-day", L(2026, 3, 5, 10))});
        c.chosenMaterials.insert("k", "mat-coal");
        c.chosenBlocks.insert("k", "B4");
    }
    // Not the opposite of draftsGone: when some caches are emptied and others are not, both return
    // false, so a half-done clearing fails whichever one a case expects.
    static bool draftsKept(LogsheetController& c) {
        return !c.draftLines.isEmpty() && !c.carriedCache.isEmpty() && !c.chosenMaterials.isEmpty() &&
               !c.chosenBlocks.isEmpty();
    }
    static bool draftsGone(LogsheetController& c) {
        return c.draftLines.isEmpty() && c.carriedCache.isEmpty() && c.chosenMaterials.isEmpty() &&
               c.chosenBlocks.isEmpty();
    }
    // A refused load of this user in the mirror, the server without it.
    void refusedLoad(const QString& capturedBy = kClerk) {
        mirror(QList<ProductionTransaction>{load("tx-refused", "shift-day", L(2026, 3, 5, 9), capturedBy)});
        // The refusal is recorded twice: in the sync service, which answers wasRefused, and in the
        // queue, under table and row id joined by a colon.
        sync_->noteRejected("POST", "/rest/v1/production_transactions", "tx-refused", 403, "production_transactions");
        queue_->refused.insert(QStringLiteral("production_transactions:tx-refused"));
    }
    void reread(LogsheetController& c) { finishOf(qrd::testing::awaited(c.loadScope(false))); }
};

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ScopeRead,
    ::testing::Values(
        ScopeCase{"an identical re-read changes nothing",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.fillDrafts(c);
                      const qint64 revision = c.revision();
                      int told = 0;
                      // Registered after the opening load, so it counts what the re-read causes.
                      // An expected 0 means that equal rows do not reach the list's listeners
                      // either.
                      c.lines.watch(&c, [&](const QList<LogsheetLine>&) { ++told; });
                      t.reread(c);
                      EXPECT_EQ(c.revision(), revision);
                      EXPECT_EQ(told, 0);
                      EXPECT_TRUE(ScopeRead::draftsKept(c));
                  }},
        ScopeCase{"a line whose block changed empties the four caches",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.fillDrafts(c);
                      const qint64 revision = c.revision();
                      // Same id, shift and hour as the line already on the sheet, so the read sees
                      // a changed row and not a new one. Drafts kept past this point would rest on
                      // the old row.
                      auto l = LogsheetFixture::line("line-1", "shift-day", L(2026, 3, 5, 9));
                      l.block = QStringLiteral("B7");
                      t.replaceServed(QList<LogsheetLine>{l});
                      t.reread(c);
                      EXPECT_GT(c.revision(), revision);
                      EXPECT_TRUE(ScopeRead::draftsGone(c));
                      EXPECT_EQ(c.lines().first().block, "B7");
                  }},
        ScopeCase{"a change outside the signature is not seen",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      auto l = LogsheetFixture::line("line-1", "shift-day", L(2026, 3, 5, 9));
                      // endReason is not among the values compared, so the read takes the row as
                      // unchanged and the list keeps its earlier copy, here one without a reason.
                      // A field that must show up after a re-read has to be part of that
                      // comparison.
                      l.endReason = QStringLiteral("changed on the server");
                      t.replaceServed(QList<LogsheetLine>{l});
                      const qint64 revision = c.revision();
                      t.reread(c);
                      EXPECT_EQ(c.revision(), revision);
                      EXPECT_FALSE(c.lines().first().endReason);
                  }},
        ScopeCase{"a refused load is sent again once, as an insert",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.sync_->state = SyncState::idle;
                      t.refusedLoad();
                      t.reread(c);
                      ASSERT_EQ(t.sendsOf("production_transactions"), 1);
                      EXPECT_EQ(t.remote_->modes.last(), WriteMode::insertOnly);
                      EXPECT_FALSE(t.sync_->wasRefused("production_transactions", "tx-refused"));
                      EXPECT_TRUE(t.idsOf(c.tx()).contains("tx-refused")) << "it stays on the sheet";
                      // Refused again at once: not within 60 s of controller time.
                      t.sync_->noteRejected("POST", "/rest/v1/production_transactions", "tx-refused", 403,
                                            "production_transactions");
                      // The wait counts from the first resend at time t. At t + 59 s the row is
                      // held back and the count stays 1; one second more makes t + 60 s, and it
                      // goes out as the second send. The limit is therefore inclusive, and it
                      // follows setNow, not the scheduler.
                      c.setNow(c.now().addSecs(59));
                      t.reread(c);
                      EXPECT_EQ(t.sendsOf("production_transactions"), 1);
                      c.setNow(c.now().addSecs(1));
                      t.reread(c);
                      EXPECT_EQ(t.sendsOf("production_transactions"), 2);
                  }},
        ScopeCase{"offline a refused row is not sent but its attempt is noted",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.sync_->state = SyncState::offline;
                      t.refusedLoad();
                      t.reread(c);
                      EXPECT_EQ(t.sendsOf("production_transactions"), 0);
                      // The time is stamped although nothing went out, and it equals now because
                      // the clock has not moved since the read. The refusal mark stays.
                      EXPECT_EQ(c.resentAt("tx-refused"), c.now());
                      EXPECT_TRUE(t.sync_->wasRefused("production_transactions", "tx-refused"));
                  }},
        ScopeCase{"another user's refused load is never sent by this one",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.sync_->state = SyncState::idle;
                      t.refusedLoad(QStringLiteral("u-other"));
                      t.reread(c);
                      EXPECT_EQ(t.sendsOf("production_transactions"), 0);
                      // Unlike offline, no attempt time is noted: a row by another author is
                      // passed over before that step.
                      EXPECT_FALSE(c.resentAt("tx-refused"));
                      EXPECT_TRUE(t.idsOf(c.tx()).contains("tx-refused"));
                  }},
        ScopeCase{"a user without the capture right at the site sends nothing",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.sync_->state = SyncState::idle;
                      // The right exists, but at site-s, while the sheet is at kSite. The refused
                      // load is still the clerk's own, so the missing right at this site is what
                      // stops the send.
                      t.signIn(kClerk, {{QStringLiteral("site-s"), {"logsheet.capture"}}});
                      t.refusedLoad();
                      t.reread(c);
                      EXPECT_EQ(t.sendsOf("production_transactions"), 0);
                  }},
        ScopeCase{"a day shift's other rows are the following night's",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.serve(QList<Shift>{LogsheetFixture::nightAfter()});
                      // tx-n5 is from the night that follows the focused day, tx-n4 from the one
                      // before it. Both are served, so a read that took in both neighbours would
                      // show tx-n4 too.
                      t.serve(QList<ProductionTransaction>{t.load("tx-n5", "shift-night-5", L(2026, 3, 5, 19)),
                                                           t.load("tx-n4", "shift-night-4", L(2026, 3, 4, 19))});
                      t.reread(c);
                      EXPECT_EQ(t.idsOf(c.otherShiftRows()), QStringList{"tx-n5"});
                      EXPECT_EQ(t.idsOf(c.tx()), QStringList{"tx-1"});
                  }},
        ScopeCase{"a night shift's other rows are the day's that ended when it began",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.serve(QList<Shift>{LogsheetFixture::shiftAt("shift-day-4", L(2026, 3, 4, 6), ShiftKind::day)});
                      t.serve(QList<ProductionTransaction>{t.load("tx-d4", "shift-day-4", L(2026, 3, 4, 9)),
                                                           t.load("tx-n4", "shift-night-4", L(2026, 3, 4, 19))});
                      // Moves the focus to 4 March 20:00, inside shift-night-4, before the read.
                      // The neighbour is now on the other side: shift-day-4 ends where the night
                      // begins, while shift-day, which follows the night, is left out with its
                      // tx-1.
                      c.goToHour(L(2026, 3, 4, 20));
                      t.reread(c);
                      EXPECT_EQ(c.shiftId(), "shift-night-4");
                      EXPECT_EQ(t.idsOf(c.tx()), QStringList{"tx-n4"});
                      EXPECT_EQ(t.idsOf(c.otherShiftRows()), QStringList{"tx-d4"});
                  }},
        ScopeCase{"beside the machine-hours page a day filter does not move the scope",
                  [](Loading& f, LogsheetController& c) {
                      auto& t = static_cast<ScopeRead&>(f);
                      t.shell_->goTo(NavId::machineHours);
                      ASSERT_EQ(t.shell_->currentDestination(), NavId::machineHours);
                      const auto key = c.scopeKey();
                      // The new window starts on 3 March, two days before the day on the sheet, so
                      // a scope that followed it would get another key at once. The change is not
                      // lost: it is taken up on the way back to the logsheet.
                      t.shell_->changeFilter(t.shell_->filter().copyWith(
                          {.period = RulerPeriod::day,
                           .window = TimeRange{L(2026, 3, 3, 6).toQDateTime(), L(2026, 3, 4, 6).toQDateTime()}}));
                      EXPECT_EQ(c.scopeKey(), key);
                      EXPECT_EQ(t.shell_->filter().period(), RulerPeriod::day) << "the ruler is left alone";
                      t.shell_->goTo(NavId::logsheet);
                      EXPECT_NE(c.scopeKey(), key) << "any other destination re-checks the scope";
                  }}));

TEST_P(ScopeRead, AsTheCaseSays) {
    auto& c = open();
    GetParam().act(*this, c);
}

// ---- only the newest scope read clears the flags ---------------------------------

TEST_F(Loading, OnlyTheNewestScopeReadClearsTheFlags) {
    sync_->state = SyncState::idle;
    auto& c = open();
    // Switched on after open(), so the opening load is complete and the held reads come from the
    // focus changes alone.
    remote_->holdReads = true;
    pinFocus(L(2026, 3, 4, 20));  // first scope change: its server read waits
    ASSERT_FALSE(remote_->heldReads.isEmpty());
    EXPECT_FALSE(c.scopeLoading()) << "the mirror copy is shown";
    EXPECT_TRUE(c.expectingServer());
    const int first = c.scopeGeneration();
    pinFocus(L(2026, 3, 3, 20));  // the second one
    EXPECT_EQ(c.scopeGeneration(), first + 1);
    // Kept by promise and not by index, because positions in heldReads shift when a read is
    // released.
    const auto newest = remote_->heldReads.last().promise;
    // Every read of the first scope change, to its end.
    for (int guard = 0; guard < 200; ++guard) {
        // After the inner loop this is the last held read other than the newest, or -1 when the
        // newest is alone. Letting one go may make its scope read ask for the next table, which is
        // held in turn, so the search is repeated; the guard ends it after 200 rounds.
        qsizetype at = -1;
        for (qsizetype i = 0; i < remote_->heldReads.size(); ++i) {
            if (remote_->heldReads[i].promise != newest) at = i;
        }
        if (at < 0) break;
        remote_->releaseRead(at);
        settle();
    }
    EXPECT_TRUE(c.expectingServer()) << "an older read does not clear the flag";
    while (!remote_->heldReads.isEmpty()) {
        remote_->releaseRead(0);
        settle();
    }
    EXPECT_FALSE(c.expectingServer());
}

TEST_F(Loading, TheServersCopyIsAwaitedForAtMostFourSeconds) {
    sync_->state = SyncState::idle;
    auto& c = open();
    remote_->holdReads = true;
    pinFocus(L(2026, 3, 4, 20));
    EXPECT_TRUE(c.expectingServer());
    // Nothing is released, so time alone can clear the flag: at 3999 ms it is still up, and 1 ms
    // later, at 4000, it is down.
    scheduler_.advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(c.expectingServer());
    scheduler_.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(c.expectingServer());
    // Holding is switched off first, so reads that the released ones lead to are not held again.
    // Draining the rest leaves no read waiting when the fixture goes.
    remote_->holdReads = false;
    while (!remote_->heldReads.isEmpty()) {
        remote_->releaseRead(0);
        settle();
    }
}

// ---- plan rows ----------------------------------------------------------------------

ProductionPlan planRow(const QString& id, double bcm) {
    // Rows made here share site, material, date and scope and differ in id and amount, so two of
    // them are plans for the same day.
    ProductionPlan p;
    p.id = id;
    p.orgId = kOrg;
    p.siteId = kSite;
    p.materialId = QStringLiteral("mat-coal");
    p.planDate = Instant::utcMidnight(QDate(2026, 3, 5));
    p.plannedBcm = bcm;
    p.shiftScope = PlanScope::both;
    return p;
}

TEST_F(Loading, ALocalPlanRowGivesWayToTheServersRowForTheSameDay) {
    mirror(QList<ProductionPlan>{planRow("plan-local", 900)});
    serve(QList<ProductionPlan>{planRow("plan-server", 1200)}, false);
    auto& c = open();
    EXPECT_EQ(idsOf(c.plan()), QStringList{"plan-server"});
    QStringList mirrored;
    // The mirror is asked directly, since a row dropped from the sheet alone would come back with
    // the next local read.
    for (const auto& p : AppRepository::instance().getLocal<ProductionPlan>()) mirrored << p.id;
    EXPECT_EQ(mirrored, QStringList{"plan-server"});
}

TEST_F(Loading, APlanFiledOfflineStaysUntilItsQueuedWriteHasBeenAnswered) {
    mirror(QList<ProductionPlan>{planRow("plan-local", 900)});
    // This queued write sets the case apart from the one above: the server has not answered for
    // plan-local yet, so dropping it for plan-server could lose it. Whether plan-server stands
    // beside it is left open, hence contains and not equality.
    queueWriteOf<ProductionPlan>(QStringLiteral("plan-local"));
    serve(QList<ProductionPlan>{planRow("plan-server", 1200)}, false);
    auto& c = open();
    EXPECT_TRUE(idsOf(c.plan()).contains("plan-local"));
    QStringList mirrored;
    for (const auto& p : AppRepository::instance().getLocal<ProductionPlan>()) mirrored << p.id;
    EXPECT_TRUE(mirrored.contains("plan-local"));
}

// ---- rows with waiting writes survive a scope read -------------------------------

TEST_F(Loading, AShiftSentUpOfflineAndAQueuedRolloverAreKeptThroughAScopeRead) {
    Rollover r = rolloverOf(QStringLiteral("roll-1"), QStringLiteral("dz01"), 100, 80);
    r.capturedBy = kClerk;
    r.capturedAt = Instant::utc(2026, 3, 5, 6);
    serve(QList<Rollover>{r});
    auto& c = open();
    // Sent up and the rollover closed offline: both writes wait.
    Rollover closed = r;
    // The figure exists in the mirror alone; the server still answers with r. Finding 104 after
    // the read therefore shows that the row with a waiting write was not overwritten.
    closed.closingHours = 104;
    mirror(QList<Shift>{dayShift(ShiftStatus::pending_approval)});
    mirror(QList<Rollover>{closed});
    queueWriteOf<Shift>(QStringLiteral("shift-day"));
    queueWriteOf<Rollover>(QStringLiteral("roll-1"));
    finishOf(qrd::testing::awaited(c.loadScope(false)));
    EXPECT_TRUE(c.isLocked()) << "the shift stays sent up";
    ASSERT_EQ(c.rollovers().size(), 1);
    EXPECT_EQ(c.rollovers().first().closingHours, 104.0);
}

// ---- stops, breaks and the device ------------------------------------------------

TEST_F(Loading, StopsOfEverySiteWithoutAnEndDateAreKept) {
    Downtime stop;
    stop.id = QStringLiteral("stop-open");
    stop.orgId = kOrg;
    stop.siteId = kSite;
    stop.shiftId = QStringLiteral("shift-day");
    stop.description = QStringLiteral("Hose");
    stop.stoppedAt = Instant::utc(2026, 3, 5, 7);
    stop.capturedBy = kClerk;
    stop.capturedAt = stop.stoppedAt;
    Downtime voided = stop;
    voided.id = QStringLiteral("stop-void");
    voided.endDate = Instant::utc(2026, 3, 5, 8);
    serve(QList<Downtime>{stop, voided});
    // Years of stops taken back: the sheet never reads them.
    QList<Downtime> history;
    for (int i = 0; i < 400; ++i) {
        Downtime old = voided;
        old.id = QStringLiteral("stop-old-%1").arg(i);
        old.stoppedAt = Instant::utc(2024, 3, 5, 7).addSecs(qint64(i) * 7200);
        old.endDate = old.stoppedAt.addSecs(600);
        history.append(old);
    }
    mirror(history);
    auto& c = open();
    EXPECT_EQ(idsOf(c.downtime()), QStringList{"stop-open"});
    // rowsRead is a running total, so the difference is what this loadLocal read. The bound of 100
    // lies well under the 400 old stops: filtering them out after reading would give the right
    // list and still fail here.
    const qint64 read = AppRepository::instance().rowsRead();
    finishOf(qrd::testing::awaited(c.loadLocal()));
    EXPECT_EQ(idsOf(c.downtime()), QStringList{"stop-open"});
    EXPECT_LT(AppRepository::instance().rowsRead() - read, 100) << "a mirror read of the sheet's lists";
}

TEST_F(Loading, AWatchedTableChangeRereadsTheMirrorUntilThePageCloses) {
    test::FakeSessionControl session;
    test::FakeRealtimeSocket socket;
    PhoenixLink link{socket, scheduler_, PhoenixLink::endpointFor("http://127.0.0.1:1", "key")};
    auto& realtime = Registry::instance().put<RealtimeService>(
        std::make_unique<RealtimeService>(link, session, scheduler_, [this] { return clock(); }));
    auto bump = [&realtime](const char* table) {
        // A changed copy is assigned back as a whole, which is what the watchers react to. A table
        // not yet in the hash starts from 0 and becomes 1.
        QHash<QString, int> counters = realtime.counters();
        counters[QString::fromLatin1(table)] += 1;
        realtime.counters = counters;
    };
    auto machine = [](const char* id) {
        Machine m;
        m.id = QString::fromLatin1(id);
        m.orgId = kOrg;
        m.siteId = kSite;
        m.fleetNo = m.id.toUpper();
        m.active = true;
        return m;
    };
    auto& c = open();
    EXPECT_TRUE(c.machines().isEmpty());
    struct Step {
        const char* table;  // whose counter moves
        const char* added;  // the machine another device stored meanwhile
        // Expected ids after the step, counted over the steps so far. ex01 is stored in the first
        // step but seen in the second, because diesel_sheets sets off no read. A transaction
        // change brings in ex03, so a read is not limited to the table that moved.
        QStringList seen;
    } steps[] = {
        {"diesel_sheets", "ex01", {}},              // not a table the sheet watches
        {"machines", "ex02", {"ex01", "ex02"}},     // read again from the mirror
        {"production_transactions", "ex03", {"ex01", "ex02", "ex03"}},
    };
    for (const auto& step : steps) {
        mirror(QList<Machine>{machine(step.added)});
        bump(step.table);
        settle();
        EXPECT_EQ(idsOf(c.machines()), step.seen) << step.table;
    }
    c.onClose();
    mirror(QList<Machine>{machine("ex04")});
    bump("machines");
    settle();
    EXPECT_EQ(c.machines().size(), 3) << "a closed page no longer watches";
    // Taken out while link, session and socket still exist; they are locals of this test, and a
    // service left in the registry would outlive them.
    Registry::instance().remove<RealtimeService>({}, true);
}

// A command that changes the sheet while a scope read runs keeps its row:
// the read's lists were gathered before the row existed, so they are read
// again from the mirror, which holds it.
TEST_F(Loading, ARowCapturedWhileAScopeReadRunsStaysOnTheSheet) {
    auto& c = open();
    // The read waits at the plan, after the focused shift's rows were gathered.
    remote_->onFetch = [this](const QString& table) { remote_->holdReads = table == "production_plan"; };
    auto read = c.loadScope(false);
    settle();
    ASSERT_EQ(remote_->heldReads.size(), 1);
    const auto row = load(QStringLiteral("tx-during"), QStringLiteral("shift-day"), L(2026, 3, 5, 10));
    // The row goes to the mirror, then to the list, and then comes the bump. The bump is how the
    // running read can learn that its lists are out of date, and the mirror is where its second
    // look finds the row; without that copy tx-during would vanish from the sheet.
    mirror(QList<ProductionTransaction>{row});  // as the writer stores it
    c.tx.mutate([&row](QList<ProductionTransaction>& list) { list.append(row); });
    c.bump();
    remote_->holdReads = false;
    // The hook has to go as well, or a further plan read would switch holding on again and
    // run(read) would wait for a read nobody releases.
    remote_->onFetch = nullptr;
    remote_->releaseReads();
    run(read);
    const auto ids = [&c] {
        QStringList out;
        for (const auto& t : c.tx()) out << t.id;
        return out;
    }();
    EXPECT_TRUE(ids.contains("tx-during")) << ids.join(',').toStdString();
    EXPECT_TRUE(ids.contains("tx-1"));
}

}  // namespace
