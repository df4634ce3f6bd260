// The dashboard's scope read over fakes: a scope moved during a read, the
// load phases, the shift read ranges, the history cache of settled shifts,
// voided and ended rows, unchanged refreshes, whole reads of long windows and
// busy sites, and the fields whose change re-assigns a list.
#include "tests/app/modules/dashboard/controllers/dashboard_scope_fixture.h"

#include <functional>

#include "support/log_capture.h"

namespace qrd::test::scope {
namespace {

// Helpers shared by the tests below. Rows are put in place first, then the board is made, then
// settle() lets queued work run, and the assertions look at the board's lists or at the queries
// the fake server recorded. Helpers that sign in or make the board do so on each call, so a test
// calls one of them once and keeps the reference it gets.
class ScopeRead : public ScopeFixture {
protected:
    // A shift with one line and one load of three on it.
    void shiftWithLoads(const Shift& s, const QString& tag, bool inMirror = true) {
        // The line sits in hour slot 1 of the shift, and its id and the load's share the tag, so
        // tag "today" gives l-today and t-today. Tests tell scopes apart by these ids alone.
        const LogsheetLine l = lineOf("l-" + tag, s, 1);
        serve(QList<Shift>{s}, inMirror);
        serve(QList<LogsheetLine>{l}, inMirror);
        serve(QList<ProductionTransaction>{loadOf("t-" + tag, l)}, inMirror);
    }
    // Sites go in before the sign-in and the board comes last, so its first read already finds a
    // site to resolve. With shown false the board waits, and a test can hold the server or start a
    // pass by hand before anything is read.
    DashboardScopeController& managerBoard(bool shown = true) {
        standardSites();
        signIn();
        return make(shown);
    }
    // The mine manager's board on a range of days (the end excluded).
    void showDays(DashboardScopeController& dash, int firstDay, int endDay, int month = 3) {
        dash.apply(filterWith({.scope = DashboardScope::range,
                               .range = DateRange{QDate(2026, month, firstDay), QDate(2026, month, endDay)}}));
        settle();
    }
    // Runs one first visit and compares the phases it passes through, in order, with the wanted
    // list. The server's rows are kept out of the mirror, so a load on the board can have come
    // only from a remote read.
    void firstVisit(bool serverRows, SyncState state, const QList<ScopePhase>& want, int loads) {
        standardSites();
        signIn();
        if (serverRows) shiftWithLoads(shiftOn(5), "x", false);
        withSync(state);
        auto& dash = make();
        QList<ScopePhase> phases;
        // The watch is set before show(), so no phase of the visit is missed. Phases published
        // under a key other than the board's current one are skipped, which leaves the list to the
        // scope being tested.
        dash.scopeLoad.watch(&dash, [&](const ScopeLoad& l) {
            if (l.key == dash.readKey()) phases.append(l.phase);
        });
        // Holding the reads stops the pass between the empty mirror and the server's answer, the
        // moment at which the waiting phase can be observed. Without it settle() could run
        // straight through to ready.
        remote_->holdReads = true;
        show();
        // Offline there is no server to wait for, so the skeleton check applies to the other
        // states alone.
        if (state != SyncState::offline) {
            EXPECT_TRUE(dash.scopeLoading()) << "skeletons while the server's rows are awaited";
            EXPECT_EQ(dash.scopeLoad().phase, ScopePhase::awaitingRemote);
        }
        while (remote_->releaseReads() > 0) settle();
        // The loop above releases until nothing is held, because an answered read can lead to
        // further reads that are held in turn. The comparison is of the whole list, so a repeated
        // or extra phase fails as well.
        EXPECT_EQ(phases, want);
        EXPECT_FALSE(dash.scopeLoading());
        EXPECT_EQ(dash.tx().size(), loads);
    }
    // The server's reads of one table's rows of one shift.
    int shiftReads(const QString& table, const QString& shiftId) const {
        // Counts matching conditions rather than queries. The two agree as long as a query names
        // shiftId once, and a condition whose value does not read as this one id adds nothing.
        int n = 0;
        for (const Query& q : remote_->readsOf(table)) {
            for (const Condition& c : q.where) n += c.field == "shiftId" && c.value.toString() == shiftId ? 1 : 0;
        }
        return n;
    }
};

// Two passes overlap here: today's is still held at the server when the scope moves to yesterday.
// Today's late answer must be dropped, while yesterday's local rows show without waiting for any
// answer.
TEST_F(ScopeRead, AScopeMovedDuringARefreshNeverShowsTheOldScopesRows) {
    shiftWithLoads(shiftOn(5), "today");
    shiftWithLoads(shiftOn(4), "yesterday");
    auto& dash = managerBoard(false);
    remote_->holdReads = true;
    dash.active = true;
    settle();
    ASSERT_EQ(idsOf(dash.tx()), QStringList{"t-today"});
    // Watched from here on, after today's rows were shown rightfully. Each later assignment is
    // recorded, so even a brief return of t-today between two settles would be caught, which a
    // look at the final list would miss.
    QList<QStringList> assigned;
    dash.tx.watch(&dash, [&](const QList<ProductionTransaction>& rows) { assigned.append(idsOf(rows)); });
    dash.apply(filterWith({.scope = DashboardScope::yesterday}));
    settle();
    EXPECT_EQ(idsOf(dash.tx()), QStringList{"t-yesterday"}) << "the new scope's local rows at once";
    while (remote_->releaseReads() > 0) settle();
    EXPECT_EQ(idsOf(dash.tx()), QStringList{"t-yesterday"});
    for (const QStringList& ids : assigned) EXPECT_FALSE(ids.contains("t-today"));
    // The load state must carry the key of the scope now shown, not just the phase ready. A ready
    // left by the overtaken pass would have the old key and fail here.
    EXPECT_EQ(dash.scopeLoad(), (ScopeLoad{dash.readKey(), ScopePhase::ready}));
    EXPECT_FALSE(dash.refreshing());
}

// The result of a pass is the key it read for, or nothing when the scope moved underneath it, so a
// caller can tell a finished read from an overtaken one.
TEST_F(ScopeRead, ARemotePassWhoseScopeMovedGivesNone) {
    shiftWithLoads(shiftOn(5), "today");
    auto& dash = managerBoard(false);
    // The board is not shown, so the test does the steps itself: the reference rows first, which
    // give the site, then the scope pass that depends on it.
    dash.readReference();
    remote_->holdReads = true;
    // Started while the server is held, so the filter can change with the pass half done.
    QFuture<std::optional<QString>> read = dash.readScope(false);
    dash.apply(filterWith({.scope = DashboardScope::yesterday}));
    while (remote_->releaseReads() > 0) settle();
    ASSERT_TRUE(read.isFinished());
    // The future itself finishes normally; it is the optional inside it that is empty.
    EXPECT_FALSE(read.result());
    // Taken after the move, since the key follows the filter. The second pass runs with nothing
    // moving and must return exactly this key.
    const QString key = dash.readKey();
    read = dash.readScope(false);
    while (remote_->releaseReads() > 0) settle();
    EXPECT_EQ(read.result(), key);
}

// An online first visit with an empty mirror waits for the server, also
// when the server has nothing either; offline it is ready at once.
TEST_F(ScopeRead, AFirstVisitOnlineWithRowsOnTheServerAwaitsThemThenIsReady) {
    firstVisit(true, SyncState::idle, {ScopePhase::reading, ScopePhase::awaitingRemote, ScopePhase::ready}, 1);
}
// Phases are the same as with rows on the server; the load count alone differs. An empty answer is
// still an answer and ends the wait, otherwise a new site would show skeletons without end.
TEST_F(ScopeRead, AFirstVisitOnlineWithNothingAnywhereAwaitsTheServerThenIsReady) {
    firstVisit(false, SyncState::idle, {ScopePhase::reading, ScopePhase::awaitingRemote, ScopePhase::ready}, 0);
}
// The server does have a row here, yet the board shows 0 loads and never enters awaitingRemote,
// since offline there is no answer to wait for.
TEST_F(ScopeRead, AFirstVisitOfflineIsReadyAtOnceAndEmpty) {
    firstVisit(true, SyncState::offline, {ScopePhase::reading, ScopePhase::ready}, 0);
}

// With no site row there is no scope to read, so the board reports awaitingSites and counts as
// loading. An empty lastSync tells it that the first sync has still to finish, rather than that
// the user has no site.
TEST_F(ScopeRead, WithoutASiteRowTheBoardAwaitsTheFirstSync) {
    signIn();
    auto& sync = withSync(SyncState::syncing);
    sync.lastSync = std::nullopt;
    auto& dash = make(true);
    EXPECT_TRUE(dash.referencePending());
    EXPECT_EQ(dash.scopeLoad().phase, ScopePhase::awaitingSites);
    EXPECT_TRUE(dash.scopeLoading());
    // The rows go in before the sync is marked as done, then the stamp, then the idle state.
    // Whichever of the two changes prompts the second reference read, the sites are there to be
    // found.
    standardSites();
    sync.lastSync = QDateTime(QDate(2026, 3, 5), QTime(10, 41));
    sync.state = SyncState::idle;
    settle();
    EXPECT_FALSE(dash.referencePending());
    EXPECT_EQ(dash.siteId(), kNorth) << "the reference read again after the sync";
    EXPECT_EQ(dash.scopeLoad(), (ScopeLoad{dash.readKey(), ScopePhase::ready}));
}

// A shift read covers the window with one day before it, plus the recent shifts around now. For
// today the two coincide and one range is enough; for a window a month back they lie apart and are
// read separately.
TEST_F(ScopeRead, ShiftsAreReadInOneRangeForTodayAndTwoForAWindowAMonthBack) {
    auto& dash = managerBoard();
    // Collects the distinct startsAt ranges in the order they were first asked for. Queries
    // without a lower bound on startsAt are passed over, and a range asked for again, by a further
    // page or pass, counts once.
    const auto starts = [this] {
        QList<QPair<QString, QString>> out;
        for (const Query& q : remote_->readsOf("shifts")) {
            QString from, to;
            for (const Condition& c : q.where) {
                if (c.field == "startsAt" && c.op == Condition::Op::greaterOrEqual) from = c.value.toString();
                if (c.field == "startsAt" && c.op == Condition::Op::less) to = c.value.toString();
            }
            if (!from.isEmpty() && !out.contains({from, to})) out.append({from, to});
        }
        return out;
    };
    // Two whole days, from the start of the production day of 4 March to the end of that of the
    // 5th: today and the day before.
    EXPECT_EQ(starts(), (QList<QPair<QString, QString>>{{"2026-03-04T04:00:00.000Z", "2026-03-06T04:00:00.000Z"}}));
    // Forgets the reads made for today, so the ranges below belong to the February window.
    remote_->queries.clear();
    showDays(dash, 2, 5, 2);  // 2 to 4 February
    // Guards the next check: had the board fallen back to another scope, the ranges would say
    // nothing about a window a month back.
    ASSERT_EQ(dash.filter().scope(), DashboardScope::range);
    // The window of 2 to 4 February starts one day early, on the 1st, and ends where the 5th
    // begins. The second range is the recent one, the same as for today.
    EXPECT_EQ(starts(), (QList<QPair<QString, QString>>{{"2026-02-01T04:00:00.000Z", "2026-02-05T04:00:00.000Z"},
                                                         {"2026-03-04T04:00:00.000Z", "2026-03-06T04:00:00.000Z"}}));
}

// Walks the history cache through its life: filled by the first read of a multi-day window, used
// by the next refresh, dropped for a shift that is no longer settled, and emptied when the window
// shrinks to one day.
TEST_F(ScopeRead, SettledShiftsOfAMultiDayWindowComeFromTheCacheUntilTheyChange) {
    QList<Shift> week;
    // Three days of two shifts make six, appended as 2-d, 2-n, 3-d, 3-n, 4-d, 4-n. The reopened
    // shift below is picked by that order. All are approved, so the end time alone decides which
    // of them is settled.
    for (int d = 2; d <= 4; ++d) {
        for (ShiftKind k : {ShiftKind::day, ShiftKind::night}) {
            const Shift s = shiftOn(d, k, ShiftStatus::approved);
            week.append(s);
            shiftWithLoads(s, s.id);
        }
    }
    auto& dash = managerBoard();
    showDays(dash, 2, 5);
    ASSERT_EQ(dash.shifts().size(), 6);
    // Settled: approved and ended by 18:00 on the 4th (the start of the shift before the running one).
    const QStringList settled{"site-n-2-d", "site-n-2-n", "site-n-3-d", "site-n-3-n", "site-n-4-d"};
    // Sorted, because the order in which the cache lists its shifts is not under test.
    QStringList cached = dash.cachedShiftIds();
    cached.sort();
    EXPECT_EQ(cached, settled);

    // The count of reads so far is the baseline: an unchanged count after the refresh shows the
    // rows came from the cache, and a higher one that the server was asked again.
    const int before = shiftReads("production_transactions", "site-n-3-d");
    dash.refresh();
    settle();
    EXPECT_EQ(shiftReads("production_transactions", "site-n-3-d"), before) << "served from the cache";
    // Five hits and one miss add up to the window's six shifts. The figures describe the refresh
    // just made; the first read, which had an empty cache, is not in them.
    EXPECT_EQ(dash.historyHits(), 5);
    EXPECT_EQ(dash.historyMisses(), 1) << "the night shift of the 4th ended after the previous shift began";
    EXPECT_EQ(dash.tx().size(), 6);

    // The 3rd's day shift reopened: its cached rows go and it is read again.
    Shift reopened = week.at(2);
    reopened.status = ShiftStatus::in_progress;
    // Served to the mirror and the server alike, with only the status changed. Its loads are the
    // same as before, so it is the shift row that has to throw out the cached rows.
    serve(QList<Shift>{reopened});
    dash.refresh();
    settle();
    EXPECT_GT(shiftReads("production_transactions", "site-n-3-d"), before);
    EXPECT_FALSE(dash.cachedShiftIds().contains("site-n-3-d"));

    // A window of one production day uses no cache and empties it.
    dash.apply(filterWith({.scope = DashboardScope::today}));
    settle();
    EXPECT_TRUE(dash.cachedShiftIds().isEmpty());
}

// Three kinds of ended row go three ways: an ended load and a voided stop leave the board, while
// an ended line moves from lines to retiredLines. The second half checks that a refresh without
// news touches nothing and that one real change moves the revision by one.
TEST_F(ScopeRead, VoidedStopsEndedRowsAndAnUnchangedRefresh) {
    const Shift s = shiftOn(5);
    shiftWithLoads(s, "a");
    LogsheetLine ended = lineOf("l-ended", s, 2);
    ended.endDate = at(5, 9, 0);
    // This load hangs on l-a, a line that is still live, so its own end date is the only thing
    // that can keep it out.
    ProductionTransaction endedLoad = loadOf("t-ended", lineOf("l-a", s, 1));
    endedLoad.endDate = at(5, 9, 0);
    Downtime voided = stopOf("stop-void", s, at(5, 8, 0));
    voided.endDate = at(5, 8, 30);
    serve(QList<LogsheetLine>{ended});
    serve(QList<ProductionTransaction>{endedLoad});
    // The server's copies are ended too. A refresh takes over what the server holds, so a copy
    // still live there would bring the rows back.
    endOnServer("logsheet_lines", ended.id, *ended.endDate);
    endOnServer("production_transactions", endedLoad.id, *endedLoad.endDate);
    serve(QList<Downtime>{voided, stopOf("stop-live", s, at(5, 9, 0))});
    auto& dash = managerBoard();
    EXPECT_EQ(idsOf(dash.tx()), QStringList{"t-a"});
    EXPECT_EQ(idsOf(dash.lines()), QStringList{"l-a"});
    EXPECT_EQ(idsOf(dash.retiredLines()), QStringList{"l-ended"});
    EXPECT_EQ(idsOf(dash.stops()), QStringList{"stop-live"});

    // Revision and assignments are both watched, because the figures are memoised on the revision
    // while list views react to the assignment. Setting an equal list again would cost a redraw
    // even with the revision unmoved.
    const qint64 revision = dash.revision();
    int txAssignments = 0;
    dash.tx.watch(&dash, [&](const QList<ProductionTransaction>&) { ++txAssignments; });
    dash.refresh();
    settle();
    EXPECT_EQ(dash.revision(), revision) << "nothing new: the figures keep their memos";
    EXPECT_EQ(txAssignments, 0);

    ProductionTransaction changed = loadOf("t-a", lineOf("l-a", s, 1));
    changed.factor = 12;
    // Placed on the server alone, so the new factor can reach the board only by the refresh
    // fetching it.
    serve(QList<ProductionTransaction>{changed}, false);
    dash.refresh();
    settle();
    EXPECT_EQ(dash.revision(), revision + 1);
    EXPECT_EQ(dash.tx().first().factor, 12);
}

// A load the server refused stays on this device, in the sync service's
// register, but is no part of the board's figures: the next read leaves it
// out of the scope's loads. Taken off the register (sent again), it counts.
TEST_F(ScopeRead, ALoadTheServerRefusedIsLeftOutOfTheLoads) {
    const Shift s = shiftOn(5);
    shiftWithLoads(s, "a");
    const LogsheetLine l = lineOf("l-a", s, 1);
    serve(QList<ProductionTransaction>{loadOf("t-refused", l)});  // only on this device, as far as the board knows
    SyncService& sync = withSync();
    auto& dash = managerBoard();
    EXPECT_EQ(idsOf(dash.tx()), (QStringList{"t-a", "t-refused"}));
    // From the moment this is noted the row stays where it is; the board leaves it out at the next
    // read. The second entry below uses the id t-a on purpose, the id of a live load, but files it
    // under downtime.
    sync.noteRejected(QStringLiteral("POST"), QStringLiteral("/rest/v1/production_transactions"),
                      QStringLiteral("t-refused"), 403, QStringLiteral("production_transactions"));
    // A refused update of another table leaves the loads as they are.
    sync.noteRejected(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/downtime"), QStringLiteral("t-a"), 403,
                      QStringLiteral("downtime"));
    dash.refresh();
    settle();
    // t-a stands although its id is in the register, because an entry counts for its own table.
    // Matching on the id alone would have lost this load too.
    EXPECT_EQ(idsOf(dash.tx()), QStringList{"t-a"});
    sync.clearRefused(QStringLiteral("production_transactions"), QStringLiteral("t-refused"));
    dash.refresh();
    settle();
    EXPECT_EQ(idsOf(dash.tx()), (QStringList{"t-a", "t-refused"}));
}

// A line ended because its truck left names that truck as the machine that
// ended it. Whether the server holds the same stamp or none, a refresh that
// finds nothing new keeps the revision, time after time.
TEST_F(ScopeRead, AnEndedLinesMachineKeepsAnUnchangedRefreshUnchanged) {
    const Shift s = shiftOn(5);
    shiftWithLoads(s, "a");
    // Both stamps are optional: an empty one stands for a row without an end machine, and the two
    // sides are set independently so that they can differ.
    struct Case {
        const char* name;
        std::optional<QString> inMirror;
        std::optional<QString> onServer;
    };
    const QList<Case> cases{
        {"its own truck", QStringLiteral("dt1"), QStringLiteral("dt1")},
        {"its loading unit", QStringLiteral("ex1"), QStringLiteral("ex1")},
        {"no machine", std::nullopt, std::nullopt},
        {"its own truck, not yet on the server", QStringLiteral("dt1"), std::nullopt},
    };
    // One board serves the four cases, and each case rewrites the same line l-ended. The board
    // therefore also moves from one stamp to the next, as it would over a long session.
    auto& dash = managerBoard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogsheetLine ended = lineOf(QStringLiteral("l-ended"), s, 2);
        ended.endDate = at(5, 9, 0);
        ended.endMachineId = c.inMirror;
        serve(QList<LogsheetLine>{ended});
        endOnServer("logsheet_lines", ended.id, *ended.endDate);
        // The server's stamp is set or removed by hand in each case, so the row keeps nothing from
        // serve() or from the case before. The fourth case needs the removal: dt1 in the mirror
        // and none on the server.
        for (auto& row : remote_->rows["logsheet_lines"]) {
            if (row.value("id").toString() != ended.id) continue;
            if (c.onServer) row.insert("end_machine_id", *c.onServer);
            else row.remove("end_machine_id");
        }
        dash.refresh();
        settle();
        ASSERT_EQ(idsOf(dash.retiredLines()), QStringList{"l-ended"});
        EXPECT_EQ(dash.retiredLines().first().endMachineId, c.onServer) << "the server's copy holds";
        // Read after the first refresh, which may rightly change the list when the case brings a
        // new stamp. From here on nothing differs any more.
        const qint64 revision = dash.revision();
        // Repeated three times, since a stamp that swaps between the mirror's and the server's
        // value could look settled after a single refresh.
        for (int i = 0; i < 3; ++i) {
            dash.refresh();
            settle();
            EXPECT_EQ(dash.revision(), revision) << "refresh " << i + 1 << " found nothing new";
            EXPECT_EQ(idsOf(dash.retiredLines()), QStringList{"l-ended"});
        }
    }
}

// Today's read covers shifts from the 4th on, so the shift of the 1st falls outside it. Its stop
// is still open and must be shown, and the stop needs its shift, which is fetched separately and
// kept in stopShifts so that it does not pass for a recent one.
TEST_F(ScopeRead, AnOpenStopOfAShiftOutsideTheRangesBringsThatShift) {
    const Shift old = shiftOn(1);
    serve(QList<Shift>{old});
    serve(QList<Downtime>{stopOf("stop-old", old, at(1, 9, 0))});
    auto& dash = managerBoard();
    EXPECT_EQ(idsOf(dash.stops()), QStringList{"stop-old"});
    EXPECT_EQ(idsOf(dash.stopShifts()), QStringList{old.id});
    EXPECT_FALSE(idsOf(dash.recentShifts()).contains(old.id));
}

// ---- whole reads ----------------------------------------------------------------------------------

TEST_F(ScopeRead, ALongWindowReadsFromItsStartNotItsLastDay) {
    // One approved day shift with one load for each of the five days, so both lists below should
    // hold five entries. A read that covered the last day alone would give one.
    for (int d = 1; d <= 5; ++d) shiftWithLoads(shiftOn(d, ShiftKind::day, ShiftStatus::approved), QString::number(d));
    auto& dash = managerBoard();
    // No board offers a month yet; the read takes one as it comes.
    dash.filter.set(DashboardFilter({.variant = DashboardVariant::mineManager,
                                     .sites = {"NPIT"},
                                     .scope = DashboardScope::month}));
    settle();
    dash.refresh();
    settle();
    EXPECT_EQ(idsOf(dash.shifts()),
              (QStringList{"site-n-1-d", "site-n-2-d", "site-n-3-d", "site-n-4-d", "site-n-5-d"}));
    EXPECT_EQ(dash.tx().size(), 5) << "every shift's rows, not only the last day's";
}

// The server cuts an answer at 50 rows, so 120 stops take at least three answers (50, 50, 20) and
// 130 loads as well (50, 50, 30). Taking the first short answer for the whole would lose rows
// without any error.
TEST_F(ScopeRead, ABusySiteArrivesWholeThroughTheServersRowCap) {
    remote_->maxRows = 50;
    const Shift s = shiftOn(5);
    QList<Downtime> stops;
    // One stop a minute from 06:00, each 30 seconds long, the last beginning at 07:59. The numbers
    // are padded to three digits so that the ids sort as text in the order they were made.
    for (int i = 0; i < 120; ++i) {
        stops.append(stopOf(QStringLiteral("stop-%1").arg(i, 3, 10, QLatin1Char('0')), s, at(5, 6, 0).addSecs(60 * i),
                            at(5, 6, 0).addSecs(60 * i + 30)));
    }
    QList<ProductionTransaction> loads;
    const LogsheetLine l = lineOf("l-busy", s, 1);
    for (int i = 0; i < 130; ++i) loads.append(loadOf(QStringLiteral("t-%1").arg(i, 3, 10, QLatin1Char('0')), l));
    // These rows are kept out of the mirror, so the full counts below cannot come from local data.
    serve(QList<Shift>{s}, false);
    serve(QList<LogsheetLine>{l}, false);
    serve(loads, false);
    serve(stops, false);
    auto& dash = managerBoard();
    EXPECT_EQ(dash.stops().size(), 120);
    EXPECT_EQ(dash.tx().size(), 130);
    EXPECT_FALSE(dash.notice());
}

// A stop belongs to the board by its time, not by its shift: it counts if it is open or reaches
// into the window or the shift before it. Two stops of the 1st are therefore in, one resumed at
// 06:30 today and one still open, while the one over by 12:00 that day is out.
TEST_F(ScopeRead, StopsAreThoseTheWindowCountsWhateverTheirNumber) {
    const Shift today = shiftOn(5);
    const Shift before = shiftOn(4, ShiftKind::night);
    const Shift longAgo = shiftOn(1);
    serve(QList<Shift>{today, before, longAgo});
    serve(QList<Downtime>{
        stopOf("in-window", today, at(5, 7, 0), at(5, 7, 30)),
        stopOf("from-the-floor", before, at(4, 20, 0), at(4, 21, 0)),
        stopOf("begun-earlier-resumed-inside", longAgo, at(1, 9, 0), at(5, 6, 30)),
        stopOf("open-since-long-ago", longAgo, at(1, 10, 0)),
        stopOf("over-long-ago", longAgo, at(1, 11, 0), at(1, 12, 0)),
    });
    auto& dash = managerBoard();
    QStringList got = idsOf(dash.stops());
    got.sort();
    EXPECT_EQ(got, (QStringList{"begun-earlier-resumed-inside", "from-the-floor", "in-window", "open-since-long-ago"}));
}

// Paging relies on the next page differing from the last. When it does not, the read has to give
// up, as it would otherwise go on forever or pass off one page as the whole.
TEST_F(ScopeRead, AReadTheServerWillNotFinishFailsThePass) {
    shiftWithLoads(shiftOn(5), "a");
    auto& dash = managerBoard();
    // The first read went through, so the notice checked below comes from the refresh.
    ASSERT_FALSE(dash.notice());
    // A server that ignores the page's conditions answers the same page forever.
    remote_->honourQueries = false;
    remote_->pageCap = 0;
    LogCapture log;
    dash.refresh();
    settle();
    // A failed pass shows the same notice as a lost connection and assigns nothing, so the board
    // goes on with the rows of the last good read.
    EXPECT_EQ(dash.notice(), DashboardScopeController::kOfflineNotice);
    EXPECT_EQ(idsOf(dash.tx()), QStringList{"t-a"}) << "the lists stay as they were";
}

// ---- signatures ------------------------------------------------------------------------------------

TEST_F(ScopeRead, EachFieldAFigureReadsReassignsItsList) {
    const Shift s = shiftOn(5);
    const LogsheetLine l = lineOf("l1", s, 1);
    const ProductionTransaction t = loadOf("t1", l);
    Machine ex;
    ex.id = "ex1";
    ex.orgId = kOrg;
    ex.siteId = kNorth;
    ex.fleetNo = "EX01";
    ex.machineClass = MachineClass::excavator;
    ex.active = true;
    MachineMeterReading r;
    r.id = "r1";
    r.orgId = kOrg;
    r.siteId = kNorth;
    r.shiftId = s.id;
    r.machineId = "ex1";
    r.kind = MeterKind::opening;
    r.reading = 100;
    r.readAt = at(5, 6, 0);
    r.capturedBy = "u1";
    r.capturedAt = at(5, 6, 0);
    ProductionPlan p;
    p.id = "p1";
    p.orgId = kOrg;
    p.siteId = kNorth;
    p.materialId = "coal";
    // Local midnight of the 5th expressed in UTC, which east of Greenwich is still the evening of
    // the 4th.
    p.planDate = Instant::fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)))->toUtc();
    p.plannedBcm = 1000;
    p.shiftScope = PlanScope::both;
    serve(QList<Shift>{s});
    serve(QList<LogsheetLine>{l});
    serve(QList<ProductionTransaction>{t});
    serve(QList<Machine>{ex});
    serve(QList<MachineMeterReading>{r});
    serve(QList<ProductionPlan>{p});

    struct Case {
        const char* name;
        std::function<void(ScopeRead&)> change;
    };
    // The lambdas hold copies of the original rows and change one field of a fresh copy. A later
    // case for the same row thus also undoes the earlier one: "a shift's end" puts the start back
    // to its first value. Both edits fall in one list, so the step is still one.
    const QList<Case> cases{
        {"a shift's start", [s](ScopeRead& f) { Shift x = s; x.startsAt = at(5, 6, 5); f.serve(QList<Shift>{x}); }},
        {"a shift's end", [s](ScopeRead& f) { Shift x = s; x.endsAt = at(5, 18, 5); f.serve(QList<Shift>{x}); }},
        {"a shift's kind", [s](ScopeRead& f) { Shift x = s; x.shiftType = ShiftKind::night; f.serve(QList<Shift>{x}); }},
        {"a transaction's material", [t](ScopeRead& f) { auto x = t; x.materialId = "waste"; f.serve(QList<ProductionTransaction>{x}); }},
        {"a transaction's kind", [t](ScopeRead& f) { auto x = t; x.kind = TransactionKind::stood; f.serve(QList<ProductionTransaction>{x}); }},
        {"a transaction's hour", [t](ScopeRead& f) { auto x = t; x.hourSlot = at(5, 9); f.serve(QList<ProductionTransaction>{x}); }},
        {"a transaction's excavator", [t](ScopeRead& f) { auto x = t; x.excavatorId = "ex2"; f.serve(QList<ProductionTransaction>{x}); }},
        {"a transaction's truck", [t](ScopeRead& f) { auto x = t; x.truckId = "dt2"; f.serve(QList<ProductionTransaction>{x}); }},
        {"a transaction's reason", [t](ScopeRead& f) { auto x = t; x.reason = "blasting"; f.serve(QList<ProductionTransaction>{x}); }},
        {"a line's hour", [l](ScopeRead& f) { auto x = l; x.hourSlot = at(5, 10); f.serve(QList<LogsheetLine>{x}); }},
        {"a line's author", [l](ScopeRead& f) { auto x = l; x.createdBy = "u2"; f.serve(QList<LogsheetLine>{x}); }},
        {"a reading's machine", [r](ScopeRead& f) { auto x = r; x.machineId = "ex2"; f.serve(QList<MachineMeterReading>{x}); }},
        {"a plan's material", [p](ScopeRead& f) { auto x = p; x.materialId = "waste"; f.serve(QList<ProductionPlan>{x}); }},
        {"a machine's class", [ex](ScopeRead& f) { auto x = ex; x.machineClass = MachineClass::dozer; f.serve(QList<Machine>{x}); }},
        {"a machine's site", [ex](ScopeRead& f) { auto x = ex; x.siteId = kSouth; f.serve(QList<Machine>{x}); }},
    };
    auto& dash = managerBoard();
    // Makes sure the rows arrived, as a change to a row the board never had would prove nothing.
    ASSERT_EQ(dash.tx().size(), 1);
    ASSERT_EQ(dash.machines().size(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = dash.revision();
        c.change(*this);
        dash.refresh();
        settle();
        // Exactly one step: none would mean the field is not compared, and two that a list which
        // did not change was assigned again.
        EXPECT_EQ(dash.revision(), before + 1);
    }
}

// patchStop works on the list already shown, without a read, so the results can be checked with no
// settle() in between.
TEST_F(ScopeRead, APatchedStopReplacesItsRowInPlaceOrGoesWhenVoided) {
    const Shift s = shiftOn(5);
    serve(QList<Shift>{s});
    serve(QList<Downtime>{stopOf("a", s, at(5, 7)), stopOf("b", s, at(5, 8)), stopOf("c", s, at(5, 9))});
    auto& dash = managerBoard();
    // Latest first: 09:00, 08:00, 07:00. The replaced row must keep this place, index 1 for b.
    ASSERT_EQ(idsOf(dash.stops()), (QStringList{"c", "b", "a"}));
    const qint64 revision = dash.revision();
    Downtime resumed = stopOf("b", s, at(5, 8), at(5, 8, 30));
    dash.patchStop(resumed);
    EXPECT_EQ(idsOf(dash.stops()), (QStringList{"c", "b", "a"}));
    ASSERT_TRUE(dash.stops().at(1).resumedAt);
    EXPECT_EQ(dash.revision(), revision + 1);
    Downtime voided = stopOf("c", s, at(5, 9));
    voided.endDate = at(5, 9, 30);
    dash.patchStop(voided);
    EXPECT_EQ(idsOf(dash.stops()), (QStringList{"b", "a"}));
    // A stop the board does not show is ignored rather than added, and the revision stays at two
    // steps, one for the replaced row and one for the voided.
    dash.patchStop(stopOf("unknown", s, at(5, 10)));
    EXPECT_EQ(idsOf(dash.stops()), (QStringList{"b", "a"}));
    EXPECT_EQ(dash.revision(), revision + 2);
}

// Diesel and the shifts of open stops are side reads: if they fail, the loads and the rest are
// still taken over and no notice appears. Each failure is logged under its own name, and diesel
// also raises a flag.
TEST_F(ScopeRead, ADieselOrStopShiftFailureFailsAloneAndTheRestOfTheReadStands) {
    shiftWithLoads(shiftOn(5), "a");
    const Shift old = shiftOn(1);
    // On the server only, so the board depends on the separate shift read that is made to fail
    // below.
    serve(QList<Shift>{old}, false);
    serve(QList<Downtime>{stopOf("stop-old", old, at(1, 9, 0))});
    DieselTank tank;
    tank.id = "tank-1";
    tank.orgId = kOrg;
    tank.siteId = kNorth;
    tank.code = "T1";
    tank.name = "Main";
    serve(QList<DieselTank>{tank});
    auto& dash = managerBoard();
    ASSERT_EQ(idsOf(dash.dieselTanks()), QStringList{"tank-1"});
    ASSERT_FALSE(dash.dieselReadFailed());

    remote_->failWith = [](const QString& table, const Query& q) -> std::exception_ptr {
        // The two kinds of shift read are told apart by their first condition: shifts of open
        // stops are asked for with a list of ids, the window's shifts by other conditions. Failing
        // the whole table would bring down the main read too.
        const bool stopShift = table == "shifts" && !q.where.isEmpty() && q.where.first().op == Condition::Op::in;
        if (table == "diesel_sheets" || stopShift) {
            return std::make_exception_ptr(std::runtime_error("table unavailable"));
        }
        // A null exception lets the read go ahead.
        return nullptr;
    };
    LogCapture log;
    dash.refresh();
    settle();
    EXPECT_FALSE(dash.notice()) << "the refresh itself went through";
    EXPECT_TRUE(dash.dieselReadFailed());
    // The failing table is diesel_sheets, yet the tanks are kept as well.
    EXPECT_EQ(idsOf(dash.dieselTanks()), QStringList{"tank-1"}) << "the diesel rows already shown stand in";
    EXPECT_EQ(idsOf(dash.tx()), QStringList{"t-a"});
    EXPECT_TRUE(log.contains("dashboard diesel: table unavailable"));
    EXPECT_TRUE(log.contains("dashboard open-stop shifts: table unavailable"));

    remote_->failWith = nullptr;
    dash.refresh();
    settle();
    EXPECT_FALSE(dash.dieselReadFailed()) << "the next server read clears it";
}

// The roster asks for an active site and a grant; the shell's choices also ask for a built-in
// entry. XPIT fails the first for being closed despite its grant, and QPIT passes the first but
// not the second.
TEST_F(ScopeRead, TheBoardsSiteRosterAndTheShellsSiteChoices) {
    Site closedSite = siteRow("site-x", "XPIT");
    Site unknownCode = siteRow("site-q", "QPIT");  // no built-in entry
    closedSite.isActive = false;
    standardSites();
    serve(QList<Site>{closedSite, unknownCode});
    signIn({grantAt("mine_manager"), grantAt("mine_manager", "site-q"), grantAt("mine_manager", "site-x")});
    auto& dash = make(true);
    QStringList roster;
    for (const Site& s : dash.roster()) roster << s.code;
    EXPECT_EQ(roster, (QStringList{"NPIT", "QPIT"})) << "active sites the grants open, in list order";
    QStringList choices;
    for (const MineSite& m : shell_->siteChoices()) choices << m.code;
    EXPECT_EQ(choices, QStringList{"NPIT"}) << "a roster site without a built-in entry is not offered";
    EXPECT_EQ(dash.siteId(), kNorth);
    // Asked in lower case while the site rows carry upper case codes, so the lookup does not
    // depend on case.
    EXPECT_TRUE(DashboardScopeController::mineSiteFor("spit"));
    EXPECT_FALSE(DashboardScopeController::mineSiteFor("qpit"));

    EXPECT_FALSE(dash.fleetPending("ex-unknown")) << "the reference rows are read: unknown, not loading";
    // With no machine named there is nothing to wait for.
    EXPECT_FALSE(dash.fleetPending(std::nullopt));
}

}  // namespace
}  // namespace qrd::test::scope
