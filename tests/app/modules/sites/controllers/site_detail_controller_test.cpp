// The site detail controller over the test repository and a backend in
// memory that filters and pages as the server does, on a pinned clock.
#include "tests/app/modules/sites/controllers/site_detail_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/log_capture.h"

namespace qrd::test::site_detail_test {
namespace {

using Op = Condition::Op;

// Compares the value as text, so a time has to match its ISO form to the millisecond. One matching
// condition is enough; others on the same field, such as the far end of a window, are ignored.
bool hasCondition(const Query& q, const QString& field, Op op, const QString& value) {
    for (const auto& c : q.where) {
        if (c.field == field && c.op == op && c.value.toString() == value) return true;
    }
    return false;
}

// Gives the backend's failWith hook something to fail a read with. The log checks below search for
// this message, so its wording and their patterns have to change together.
std::exception_ptr unreachable() { return std::make_exception_ptr(std::runtime_error("connection refused")); }

// ---- opening ----------------------------------------------------------------

TEST_F(SiteDetailFixture, OpeningShowsTheSiteAtOnceAndTheMirrorDecides) {
    // The last field is what tells the cases apart: both sites are shown on opening, but only the
    // one the mirror holds is still there once the mirror has been read.
    struct Case {
        const char* name;
        Site site;
        bool shownAfterTheMirror;
    };
    const Case cases[] = {
        {"a site the mirror lacks", siteRow("site-x", "XPIT"), false},
        {"a site the mirror holds", siteRow(kNorth, "NPIT"), true},
    };
    standardPit();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new controller for each case, so that no site or list is carried over from the one
        // before.
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        c_->open(k.site);
        // Before any read the page can show it.
        ASSERT_TRUE(c_->hasContent());
        EXPECT_EQ(c_->site()->id, k.site.id);
        EXPECT_TRUE(idsOf(c_->sites()).contains(k.site.id));

        settle(c_->load());
        EXPECT_EQ(c_->hasContent(), k.shownAfterTheMirror);
        // The same two pits in both cases: site-x was in the list straight after opening, and the
        // mirror's rows replaced it.
        EXPECT_EQ(idsOf(c_->sites()), (QStringList{kNorth, kSouth}));
        EXPECT_FALSE(c_->busy());
    }
}

TEST_F(SiteDetailFixture, OpeningTheSiteShownReadsNothing) {
    standardPit();
    openNorth();
    ASSERT_EQ(idsOf(c_->shifts()), (QStringList{"sh-9d", "sh-9n"}));
    const int fetches = remote_->fetches;
    // Lists are addressed by position here: 9 is the shifts, 12 (used further down) the stops. A
    // list inserted ahead of them would shift these numbers.
    const quint64 shiftsRevision = c_->revisionOf(9);

    c_->open(siteRow(kNorth, "NPIT"));
    settleAll();
    // The fetch count shows that no request went out, and the revision that the shifts list was
    // not even assigned again.
    EXPECT_EQ(remote_->fetches, fetches);
    EXPECT_EQ(c_->revisionOf(9), shiftsRevision);
    EXPECT_FALSE(c_->refreshing());
}

TEST_F(SiteDetailFixture, AnotherSiteClearsTheLedgerAndReadsItsOwn) {
    standardPit();
    // The second argument false puts the rows on the server only; without it they go into the
    // mirror as well. Here South's shift can therefore only come from a server read.
    serve(QList<Shift>{shiftRow("sh-s", 9, false, ShiftStatus::closed, kSouth)}, false);
    openNorth();
    ASSERT_FALSE(c_->loads().isEmpty());

    c_->open(siteRow(kSouth, "SPIT"));
    settleAll();
    EXPECT_EQ(idsOf(c_->shifts()), QStringList{"sh-s"});
    // South has no loads or stops of its own, so any row left here would be one of North's.
    EXPECT_TRUE(c_->loads().isEmpty());
    EXPECT_TRUE(c_->stops().isEmpty());
    // The counter belongs to the controller and not to a site: one read for North and one for
    // South.
    EXPECT_EQ(c_->hydrations(), 2);
    EXPECT_TRUE(c_->hydratedAt.contains(kSouth));
}

TEST_F(SiteDetailFixture, ASiteShownAgainReadsTheServerAgain) {
    standardPit();
    serve(QList<Shift>{shiftRow("sh-8d", 8)}, false);  // the server's alone
    openNorth();
    ASSERT_TRUE(idsOf(c_->shifts()).contains("sh-8d"));
    c_->open(siteRow(kSouth, "SPIT"));
    settleAll();
    // Back within the throttle: the mirror alone would show two shifts of three.
    now_ = now_.addSecs(30);
    // Shifts read from the server are not written to the mirror, so sh-8d was lost when South
    // cleared the lists. Were the throttle to apply here, with 30 of its 120 seconds gone, the
    // page would stay one shift short.
    c_->open(siteRow(kNorth, "NPIT"));
    settleAll();
    // North, South and North again. The stamp for North then moves on to the later time.
    EXPECT_EQ(c_->hydrations(), 3);
    EXPECT_EQ(idsOf(c_->shifts()), (QStringList{"sh-9d", "sh-9n", "sh-8d"}));
    EXPECT_EQ(c_->hydratedAt.value(kNorth), now_);
}

// ---- the server read ------------------------------------------------------------

TEST_F(SiteDetailFixture, FirstReadFillsTheListsFromTheServer) {
    standardPit();
    // Rows only the server has, and another pit's.
    serve(QList<Shift>{shiftRow("sh-8d", 8)}, false);
    // The rows ending in -s belong to South. They lie in the same windows as North's, so only the
    // condition on the site keeps them out.
    serve(QList<ProductionTransaction>{loadRow("tx-2", local(8, 7), "sh-8d"), loadRow("tx-s", local(8, 7), "x", kSouth)},
          false);
    serve(QList<ProductionPlan>{planRow("pl-1", QDate(2026, 12, 10)), planRow("pl-s", QDate(2026, 12, 10), kSouth)},
          false);
    // The readings are a view of the server's: the adapter never writes one.
    remote_->rows[tableOf<MachineLastReading>()].append(QJsonObject{{"machine_id", "ex1"},
                                                                    {"site_id", kNorth},
                                                                    {"reading", 1200},
                                                                    {"read_at", "2026-12-10T04:00:00.000Z"},
                                                                    {"captured_by", "clerk"}});
    serve(QList<Duty>{{.id = "duty-1", .orgId = kOrg, .siteId = kNorth}}, false);
    openNorth();

    EXPECT_EQ(idsOf(c_->shifts()), (QStringList{"sh-9d", "sh-9n", "sh-8d"}));
    EXPECT_EQ(idsOf(c_->loads()), (QStringList{"tx-1", "tx-2"}));
    EXPECT_EQ(idsOf(c_->plans()), QStringList{"pl-1"});
    EXPECT_EQ(idsOf(c_->stops()), QStringList{"st-1"});
    ASSERT_EQ(c_->lastReadings().size(), 1);
    EXPECT_EQ(c_->lastReadings().first().machineId, "ex1");
    EXPECT_EQ(c_->lastReadings().first().reading, 1200);
    EXPECT_EQ(idsOf(c_->duties()), QStringList{"duty-1"});
    EXPECT_EQ(c_->hydrations(), 1);
    EXPECT_TRUE(c_->loadsComplete());
    EXPECT_TRUE(c_->plansComplete());
    EXPECT_FALSE(c_->serverFailed());
    EXPECT_FALSE(c_->error().has_value());
    EXPECT_EQ(c_->hydratedAt.value(kNorth), now_);
    EXPECT_FALSE(c_->refreshing());
    EXPECT_FALSE(c_->ledgerUnread());
    // The plans, stops and readings were read with the repository's
    // mirroring read; the shifts and loads page by page, never mirrored.
    Query mine;
    // sh-8d separates the two kinds of read: it is in the controller's list, yet the mirror still
    // holds just the pit's own two shifts, while the plan that only the server had is now in the
    // mirror.
    mine.eq("siteId", kNorth);
    EXPECT_EQ(AppRepository::instance().getLocal<ProductionPlan>(mine).size(), 1);
    EXPECT_EQ(AppRepository::instance().getLocal<Shift>(mine).size(), 2);
}

TEST_F(SiteDetailFixture, TheThrottleOpensAt120Seconds) {
    struct Case {
        const char* name;
        // Seconds between the first read and the second call. The limit itself counts as open: 119
        // is refused and 120 reads.
        int after;
        bool force;
        bool reads;
    };
    const Case cases[] = {
        {"119 s after", 119, false, false},
        {"120 s after", 120, false, true},
        {"forced at once", 0, true, true},
    };
    standardPit();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The clock goes back to 10:00 for each case, since the case before has moved it on.
        now_ = local(10, 10);
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        openNorth();
        ASSERT_EQ(c_->hydrations(), 1);
        // Counted after the opening read, so that only requests made by the second call can raise
        // it.
        const int before = readsOf("shifts");
        now_ = now_.addSecs(k.after);
        settle(c_->hydrate(k.force));
        EXPECT_EQ(readsOf("shifts") > before, k.reads);
        EXPECT_EQ(c_->hydrations(), k.reads ? 2 : 1);
        EXPECT_FALSE(c_->refreshing());
    }
}

TEST_F(SiteDetailFixture, ATransactionReadCutAtItsPageCapLeavesTheThrottleOpen) {
    struct Case {
        // With 79 rows the fortieth page holds a single row, and that short page proves the end
        // was reached. With 81 all forty pages are full, the read stops at 80 rows and the last
        // one is missing.
        int rows;
        bool complete;
    };
    // Pages of 2 rows: 40 pages hold 80; 79 end on a short page.
    const Case cases[] = {{79, true}, {81, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        remote_->rows.clear();
        remote_->maxRows = 2;
        // The paging code keeps this state outside the controller, so a new controller alone would
        // not clear it and a page size seen earlier could affect the count of pages.
        paged_read::resetWidestPageForTests();
        serve(QList<Site>{siteRow(kNorth, "NPIT")});
        QList<ProductionTransaction> tx;
        for (int i = 0; i < k.rows; ++i) {
            // Padding to three digits makes the ids sort as text in the order of their numbers.
            // The rows are an hour apart from 06:00 on the 4th, so the last of 81 falls at 14:00
            // on the 7th, and it is the page cap and not the window that cuts them.
            tx.append(loadRow(QStringLiteral("tx-%1").arg(i, 3, 10, QLatin1Char('0')), local(4, 6).addSecs(i * 3600),
                              "sh"));
        }
        serve(tx, false);
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        openNorth();
        EXPECT_EQ(c_->loadsComplete(), k.complete);
        EXPECT_EQ(c_->loads().size(), k.complete ? k.rows : 80);
        // A cut read still counts as a read, but it leaves no time stamp, and the throttle works
        // from the stamp.
        EXPECT_EQ(c_->hydratedAt.contains(kNorth), k.complete);
        EXPECT_EQ(c_->hydrations(), 1);

        const int before = readsOf(tableOf<ProductionTransaction>());
        // Unforced and with the clock unmoved: the complete case is refused by the throttle, while
        // the cut one asks the server again.
        settle(c_->hydrate());
        EXPECT_EQ(readsOf(tableOf<ProductionTransaction>()) > before, !k.complete);
    }
}

TEST_F(SiteDetailFixture, PlansAtTheirLimitAreMarkedIncomplete) {
    struct Case {
        // The query asks for at most 500 plans. An answer of exactly 500 looks the same whether or
        // not more rows exist, so it is taken as cut; 499 proves there were no more.
        int rows;
        bool complete;
    };
    const Case cases[] = {{499, true}, {500, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        remote_->rows.clear();
        serve(QList<Site>{siteRow(kNorth, "NPIT")});
        QList<ProductionPlan> plans;
        for (int i = 0; i < k.rows; ++i) {
            // The dates run backwards from 31 December 2026, the last day inside the window. The
            // 500th plan is dated 19 August 2025 and is still expected, so only the limit bounds
            // the list on the early side.
            plans.append(planRow(QStringLiteral("pl-%1").arg(i), QDate(2026, 12, 31).addDays(-i)));
        }
        serve(plans, false);
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        openNorth();
        EXPECT_EQ(c_->plans().size(), k.rows);
        EXPECT_EQ(c_->plansComplete(), k.complete);
        // Incomplete plans alone are enough to withhold the stamp, even though the loads came in
        // full.
        EXPECT_EQ(c_->hydratedAt.contains(kNorth), k.complete);
        EXPECT_TRUE(c_->loadsComplete());
    }
}

TEST_F(SiteDetailFixture, AFailedLedgerReadSaysSoAndKeepsWhatIsHeld) {
    struct Case {
        const char* name;
        // Whether the mirror holds sh-9d before the server is asked. The failure is the same in
        // both cases; only what the page can still show differs.
        bool shiftsHeld;
        bool ledgerUnread;
    };
    const Case cases[] = {
        {"shifts held", true, false},
        {"nothing held", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Clearing the backend does not touch the mirror. Without this the second case would find
        // the first one's shift and would not start from nothing.
        RemoteAuthoritative().forgetLocal(shiftRow("sh-9d", 9));  // the last row's
        remote_->rows.clear();
        serve(QList<Site>{siteRow(kNorth, "NPIT")});
        serve(QList<Shift>{shiftRow("sh-9d", 9)}, k.shiftsHeld);
        serve(QList<Shift>{shiftRow("sh-server", 8)}, false);
        // Only the transactions fail, so the shift read succeeds and sh-server does arrive. That
        // is what lets the test see that a half-read ledger is thrown away.
        remote_->failWith = [](const QString& table, const Query&) {
            return table == "production_transactions" ? unreachable() : nullptr;
        };
        // Captured anew for each case, since exactly one failure line is expected.
        LogCapture log;
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        openNorth();
        // Lifted before the checks so that the forced read at the end of the case gets its answer.
        remote_->failWith = {};

        EXPECT_TRUE(c_->serverFailed());
        EXPECT_EQ(c_->error(), SiteDetailController::kCouldNotReach);
        EXPECT_EQ(c_->ledgerUnread(), k.ledgerUnread);
        // Pending means a read is still under way. After a failure nothing more is coming, so an
        // empty ledger is unread but not pending.
        EXPECT_FALSE(c_->ledgerPending());
        // Only the merge changes a ledger list: the shift read answered, but
        // its rows are not kept.
        EXPECT_EQ(idsOf(c_->shifts()), k.shiftsHeld ? QStringList{"sh-9d"} : QStringList{});
        // A failed read is neither counted nor stamped, so the throttle does not hold back the
        // next attempt.
        EXPECT_EQ(c_->hydrations(), 0);
        EXPECT_TRUE(c_->hydratedAt.isEmpty());
        EXPECT_FALSE(c_->refreshing());
        EXPECT_TRUE(log.lines().filter(QRegularExpression("^site detail hydrate: .*connection refused")).size() == 1)
            << log.lines().join('\n').toStdString();

        // The next read that answers clears the failure.
        settle(c_->hydrate(true));
        EXPECT_FALSE(c_->serverFailed());
        EXPECT_FALSE(c_->error().has_value());
        EXPECT_EQ(c_->hydrations(), 1);
    }
}

TEST_F(SiteDetailFixture, AReferenceTableThatCannotBeRefreshedKeepsItsRowsAndTheReadGoesOn) {
    standardPit();
    // Neither ex3 nor site-e is in the mirror. The first stays out because its table fails, and
    // the second shows that the other tables are still refreshed.
    serve(QList<Machine>{machineRow("ex3")}, false);
    serve(QList<Site>{siteRow("site-e", "EPIT")}, false);
    remote_->failWith = [](const QString& table, const Query&) {
        return table == "machines" ? unreachable() : nullptr;
    };
    LogCapture log;
    openNorth();

    EXPECT_EQ(idsOf(c_->machines()), (QStringList{"ex1", "ex2", "ex9"}));
    EXPECT_TRUE(idsOf(c_->sites()).contains("site-e"));
    // A reference table that fails does not fail the read: it is counted, the page shows no error,
    // and the log line is the only trace. A failing ledger table, as in the test above, does the
    // opposite.
    EXPECT_EQ(c_->hydrations(), 1);
    EXPECT_FALSE(c_->serverFailed());
    EXPECT_FALSE(c_->error().has_value());
    EXPECT_EQ(log.lines().filter(QRegularExpression("^site detail refresh Machine: .*connection refused")).size(), 1)
        << log.lines().join('\n').toStdString();
}

TEST_F(SiteDetailFixture, TheMirrorReadFailingSaysSoAndReadsNoServer) {
    standardPit();
    c_->onInit();
    // A mirror table gone from under the repository.
    AppRepository::instance().mirrorDb().exec(
        QStringLiteral("DROP TABLE `%1`").arg(brick::sqliteMappings().get<Machine>().mirrorTable()));
    LogCapture log;
    // Taken just before opening; the equal count afterwards shows that a failed mirror read ends
    // the work before the server is asked.
    const int fetches = remote_->fetches;
    c_->open(siteRow(kNorth, "NPIT"));
    settleAll();
    EXPECT_TRUE(c_->serverFailed());
    EXPECT_EQ(c_->error(), SiteDetailController::kCouldNotReach);
    EXPECT_FALSE(c_->busy());
    EXPECT_EQ(remote_->fetches, fetches);
    EXPECT_EQ(idsOf(c_->sites()), (QStringList{kNorth, kSouth}));  // read before the failure
    EXPECT_EQ(log.lines().filter(QRegularExpression("^site detail load: ")).size(), 1);
}

// ---- properties -------------------------------------------------------------------

TEST_F(SiteDetailFixture, SpecFollowsTheSiteAndDefaultsWithoutOne) {
    struct Case {
        const char* name;
        std::optional<Site> site;
        ShiftSpec spec;
    };
    // Its start hour is left at the usual 6, so this case tests the length alone: zero hours give
    // way to 12.
    Site zeroHours = siteRow("site-z", "ZPIT");
    zeroHours.shiftHours = 0;
    const Case cases[] = {
        {"no site", std::nullopt, ShiftSpec(6, 12)},
        {"a pit starting at 07:00", siteRow("site-7", "SEVEN", 7), ShiftSpec(7, 12)},
        {"a pit with an impossible length", zeroHours, ShiftSpec(6, 12)},
    };
    AppRepository::close();  // the site stays as opened
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        c_->onInit();
        if (k.site) c_->open(*k.site);
        EXPECT_EQ(c_->spec(), k.spec);
        // Without a site there is still a spec to work with, but no overview.
        EXPECT_EQ(c_->overview().has_value(), k.site.has_value());
    }
}

TEST_F(SiteDetailFixture, TheOverviewIsComputedOncePerKeyAndMovesAtTheTopOfTheHour) {
    standardPit();
    now_ = local(10, 10, 30);
    openNorth();
    const std::optional<SiteOverview> first = c_->overview();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->running.shiftsCaptured, 2);
    EXPECT_EQ(c_->overviewsComputed(), 1);
    // Nothing has changed since the last call, so this one has to be answered from the memo and
    // leave the count at 1.
    c_->overview();
    // The key takes in the hour but not the minute: 10:30 and 10:59:59 share an overview, and
    // 11:00 calls for a new one though no row has changed.
    now_ = local(10, 10, 59, 59);
    EXPECT_EQ(c_->overview(), first);
    EXPECT_EQ(c_->overviewsComputed(), 1);

    now_ = local(10, 11);
    // Taken before the overview is asked for, while memoKey still belongs to the 10 o'clock
    // figures. Asking first would bring the two level and the comparison would show nothing.
    const QString key = c_->currentKey();
    EXPECT_NE(key, c_->memoKey);
    const std::optional<SiteOverview> next = c_->overview();
    EXPECT_EQ(c_->overviewsComputed(), 2);
    EXPECT_EQ(c_->memoKey, key);
    EXPECT_GT(next->running.shiftsOwed, 0);
}

TEST_F(SiteDetailFixture, WithoutARepositoryNothingIsRead) {
    AppRepository::close();
    int refreshingChanges = 0;
    QObject watcher;
    // Counts every change of the flag. Reading it at the end would miss a spell of refreshing that
    // had already come and gone.
    c_->refreshing.watch(&watcher, [&](bool) { ++refreshingChanges; });
    c_->onInit();
    c_->open(siteRow(kNorth, "NPIT"));
    settle(c_->hydrate(true));
    EXPECT_FALSE(c_->busy());
    EXPECT_FALSE(c_->serverFailed());
    EXPECT_FALSE(c_->error().has_value());
    // With no repository there is no mirror to overrule the opened site, so it stays on show.
    EXPECT_TRUE(c_->hasContent());
    EXPECT_EQ(refreshingChanges, 0);
    EXPECT_EQ(c_->hydrations(), 0);
    EXPECT_EQ(remote_->fetches, 0);
}

TEST_F(SiteDetailFixture, LedgerFlagsTellWhenEmptyFiguresProveNothing) {
    struct Case {
        const char* name;
        // Shifts held settle both answers as false. With none held, the ledger is pending while
        // either read runs, and unread while either runs or after a failure. With no read running
        // and no failure, an empty ledger is a real result and both are false.
        bool busy, refreshing, failed, shiftsHeld;
        bool pending, unread;
    };
    const Case cases[] = {
        {"reading the mirror, nothing held", true, false, false, false, true, true},
        {"reading the server, nothing held", false, true, false, false, true, true},
        {"reading the server, shifts held", false, true, false, true, false, false},
        {"failed, nothing held", false, false, true, false, false, true},
        {"failed, shifts held", false, false, true, true, false, false},
        {"read, nothing there", false, false, false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A controller of its own that opens nothing, so no read can change the flags set by hand
        // below.
        SiteDetailController c([this] { return now_; }, &registry_);
        c.busy = k.busy;
        c.refreshing = k.refreshing;
        c.serverFailed = k.failed;
        if (k.shiftsHeld) c.shifts = QList<Shift>{shiftRow("sh", 9)};
        EXPECT_EQ(c.ledgerPending(), k.pending);
        EXPECT_EQ(c.ledgerUnread(), k.unread);
    }
}

// ---- windows ------------------------------------------------------------------------

TEST_F(SiteDetailFixture, QueryWindowsAroundTheDayStartAndTheMonth) {
    struct Case {
        const char* name;
        QDateTime now;
        // The shift window runs from the earlier of the month's and the week's start to the later
        // of their ends. At 03:00 on the 1st the production day is still 30 November, so it starts
        // at 06:00 on the 24th; on the evening of the 31st it ends at 06:00 on 1 January, six
        // hours past the month.
        const char* shiftsFrom;
        const char* shiftsTo;
        // Seven production days including the current one. At 05:59:59 on the 10th the day that
        // began on the 9th still runs, so the window is the 3rd to the 10th at 06:00; one second
        // later both ends move on by a day.
        const char* loadsFrom;
        const char* loadsTo;
    };
    // Local time is UTC+2; North Pit's day starts at 06:00.
    const Case cases[] = {
        {"just before the day start", local(10, 5, 59, 59), "2026-11-30T22:00:00.000Z", "2026-12-31T22:00:00.000Z",
         "2026-12-03T04:00:00.000Z", "2026-12-10T04:00:00.000Z"},
        {"at the day start", local(10, 6), "2026-11-30T22:00:00.000Z", "2026-12-31T22:00:00.000Z",
         "2026-12-04T04:00:00.000Z", "2026-12-11T04:00:00.000Z"},
        {"the 1st before the day start", local(1, 3), "2026-11-24T04:00:00.000Z", "2026-12-31T22:00:00.000Z",
         "2026-11-24T04:00:00.000Z", "2026-12-01T04:00:00.000Z"},
        {"the month's last evening", local(31, 20), "2026-11-30T22:00:00.000Z", "2027-01-01T04:00:00.000Z",
         "2026-12-25T04:00:00.000Z", "2027-01-01T04:00:00.000Z"},
    };
    serve(QList<Site>{siteRow(kNorth, "NPIT")});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Forgets the earlier case's queries, so that the first read of each table below is this
        // case's own.
        remote_->queries.clear();
        now_ = k.now;
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        openNorth();
        const Site north = siteRow(kNorth, "NPIT");

        const Query shifts = SiteDetailController::shiftQuery(north, now_);
        EXPECT_TRUE(hasCondition(shifts, "siteId", Op::equals, kNorth));
        EXPECT_TRUE(hasCondition(shifts, "startsAt", Op::greaterOrEqual, k.shiftsFrom));
        EXPECT_TRUE(hasCondition(shifts, "startsAt", Op::less, k.shiftsTo));
        const Query loads = SiteDetailController::loadQuery(north, now_);
        EXPECT_TRUE(hasCondition(loads, "hourSlot", Op::greaterOrEqual, k.loadsFrom));
        EXPECT_TRUE(hasCondition(loads, "hourSlot", Op::less, k.loadsTo));
        const Query plans = SiteDetailController::planQuery(north, now_);
        // Plans carry a calendar date, so the bound has no UTC offset. It is the same in every
        // case, even on the 31st, when the shift window reaches into January.
        EXPECT_TRUE(hasCondition(plans, "planDate", Op::less, "2027-01-01T00:00:00.000"));

        // What went to the server: the same windows, paged by id.
        const QList<Query> shiftReads = remote_->readsOf("shifts");
        // Stops the test here if nothing was read, since first() must not be called on an empty
        // list.
        ASSERT_FALSE(shiftReads.isEmpty());
        EXPECT_TRUE(hasCondition(shiftReads.first(), "startsAt", Op::greaterOrEqual, k.shiftsFrom));
        EXPECT_TRUE(hasCondition(shiftReads.first(), "startsAt", Op::less, k.shiftsTo));
        // Paging needs an order that does not change between requests, and the id gives one.
        EXPECT_EQ(shiftReads.first().orderBy.first().field, "id");
        const QList<Query> loadReads = remote_->readsOf(tableOf<ProductionTransaction>());
        ASSERT_FALSE(loadReads.isEmpty());
        EXPECT_TRUE(hasCondition(loadReads.first(), "hourSlot", Op::greaterOrEqual, k.loadsFrom));
        EXPECT_TRUE(hasCondition(loadReads.first(), "hourSlot", Op::less, k.loadsTo));
        const QList<Query> planReads = remote_->readsOf(tableOf<ProductionPlan>());
        // Plans are fetched in one request with a limit and not page by page. Newest first means
        // that a cut loses the oldest plans; the stops below work the same way with a limit of
        // 1000.
        ASSERT_EQ(planReads.size(), 1);
        EXPECT_TRUE(hasCondition(planReads.first(), "planDate", Op::less, "2027-01-01T00:00:00.000"));
        EXPECT_EQ(planReads.first().limit, 500);
        ASSERT_EQ(planReads.first().orderBy.size(), 1);
        EXPECT_EQ(planReads.first().orderBy.first().field, "planDate");
        EXPECT_FALSE(planReads.first().orderBy.first().ascending);
        const QList<Query> stopReads = remote_->readsOf(tableOf<Downtime>());
        ASSERT_EQ(stopReads.size(), 1);
        EXPECT_EQ(stopReads.first().limit, 1000);
        EXPECT_EQ(stopReads.first().orderBy.first().field, "stoppedAt");
        EXPECT_FALSE(stopReads.first().orderBy.first().ascending);
    }
}

TEST_F(SiteDetailFixture, TheShiftWindowHoldsTheMonthAndTheWeekTheLoadWindowOnlyTheWeek) {
    // 3 December: the week (from 06:00 on 27 November to 06:00 on the 4th)
    // reaches back into November; the month runs to midnight on 1 January.
    now_ = local(3, 10);
    serve(QList<Site>{siteRow(kNorth, "NPIT")});
    Shift newYear = shiftRow("jan-01", 31);
    // Moved by hand to midnight on 1 January, the first instant outside the month. The window's
    // end is exclusive, so this shift has to stay out.
    newYear.startsAt = instant(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    newYear.endsAt = newYear.startsAt.addSecs(12 * 3600);
    // The start alone decides: nov-26n begins before 06:00 on the 27th and is left out although it
    // runs up to the window, while dec-31n begins inside the month and is kept although it ends in
    // January.
    serve(QList<Shift>{shiftRow("nov-26n", 26, true, ShiftStatus::closed, kNorth, 11),
                       shiftRow("nov-27", 27, false, ShiftStatus::closed, kNorth, 11), shiftRow("dec-03", 3),
                       shiftRow("dec-31n", 31, true, ShiftStatus::open), newYear},
          false);
    // Pairs on either side of each edge. On 27 November 05:00 is out and 06:00 in; on 4 December
    // 05:00 is in and 06:00 out, so the start belongs to the window and the end does not.
    serve(QList<ProductionTransaction>{loadRow("tx-early", local(27, 5, 0, 0, 11), "nov-26n"),
                                       loadRow("tx-first", local(27, 6, 0, 0, 11), "nov-27"),
                                       loadRow("tx-dec-03", local(3, 7), "dec-03"),
                                       loadRow("tx-dec-03-last", local(4, 5), "dec-03n"),
                                       loadRow("tx-dec-04", local(4, 6), "dec-04")},
          false);
    openNorth();
    // Sorted before comparing, so the test depends on which rows are kept and not on their order.
    QStringList shifts = idsOf(c_->shifts()), loads = idsOf(c_->loads());
    shifts.sort();
    loads.sort();
    EXPECT_EQ(shifts, (QStringList{"dec-03", "dec-31n", "nov-27"}));
    EXPECT_EQ(loads, (QStringList{"tx-dec-03", "tx-dec-03-last", "tx-first"}));
}

// ---- the memo follows every change --------------------------------------------------

TEST_F(SiteDetailFixture, AChangeThatKeepsEveryLengthStillMovesTheOverview) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool thenRead;  // a forced server read follows the change
        // Picks the one figure that the change should move, as a double so that counts and rates
        // fit the same table.
        std::function<double(const SiteOverview&)> figure;
        double before, after;
    };
    const Case cases[] = {
        {"a shift signed off on the server",
         [this] { change(shiftRow("sh-9n", 9, true, ShiftStatus::approved)); }, true,
         [](const SiteOverview& o) { return double(o.running.awaitingSignOff); }, 1, 0},
        {"a stop resumed on the server",
         [this] { change(stopRow("st-1", local(9, 9), local(9, 10))); }, true,
         [](const SiteOverview& o) { return double(o.running.stopsOpen); }, 1, 0},
        {"a factors row with a new rate",
         [this] { change(factorsRow("f-1", 520)); }, true,
         [](const SiteOverview& o) { return o.owned.factors ? o.owned.factors->factors.bcmPerHour.value_or(0) : 0; },
         450, 520},
        {"a list assigned in place",
         [this] {
             // Assigned straight to the list with no read after it, so the assignment itself has
             // to make the memo stale.
             c_->stops = QList<Downtime>{stopRow("st-1", local(9, 9), local(9, 10))};
         },
         false,
         [](const SiteOverview& o) { return double(o.running.stopsOpen); }, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        remote_->rows.clear();
        // Puts the pit's rows back to their first state, since the case before changed one of
        // them.
        standardPit();
        serve(QList<SiteFactors>{factorsRow("f-1", 450)});
        c_ = std::make_unique<SiteDetailController>([this] { return now_; }, &registry_);
        openNorth();
        ASSERT_TRUE(c_->overview().has_value());
        // Also fills the memo. Without an overview computed before the change, the later one would
        // be fresh anyway and prove nothing.
        EXPECT_EQ(k.figure(*c_->overview()), k.before);
        const qsizetype shifts = c_->shifts().size(), stops = c_->stops().size(), factors = c_->factors().size();

        k.change();
        if (k.thenRead) settle(c_->hydrate(true));
        // Guards the point of the test: a memo keyed on list lengths alone would pass if the
        // change had added or removed a row.
        ASSERT_EQ(c_->shifts().size(), shifts);
        ASSERT_EQ(c_->stops().size(), stops);
        ASSERT_EQ(c_->factors().size(), factors);
        EXPECT_EQ(k.figure(*c_->overview()), k.after);
    }
}

TEST_F(SiteDetailFixture, AReadThatChangesNoRowKeepsTheListsRevision) {
    standardPit();
    openNorth();
    const quint64 shifts = c_->revisionOf(9), stops = c_->revisionOf(12);
    // Forced, so the server is really asked, as the count of 2 confirms. The rows come back equal,
    // and equal rows must not move the revision, or each read would make the memo stale.
    settle(c_->hydrate(true));
    EXPECT_EQ(c_->revisionOf(9), shifts);
    EXPECT_EQ(c_->revisionOf(12), stops);
    EXPECT_EQ(c_->hydrations(), 2);
}

// ---- rows that wait in the queue ----------------------------------------------------

TEST_F(SiteDetailFixture, RowsSavedOfflineStayThroughTheServerRead) {
    standardPit();
    // A pit and a break saved on this device, their writes still queued;
    // and a pit the server has dropped, with nothing queued.
    const Site offline = siteRow("site-q", "QPIT");
    // Both pits are in the mirror and neither is on the server. The queued write below is the only
    // difference between them, and it decides which one the refresh drops.
    RemoteAuthoritative().mirror(QList<Site>{offline, siteRow("site-gone", "GONE")});
    queueWrite<Site>("site-q");
    const SiteBreak fresh{.id = "brk-q", .orgId = kOrg, .siteId = "site-q", .startMinute = 720, .minutes = 30,
                          .days = 127};
    RemoteAuthoritative().mirror(QList<SiteBreak>{fresh});
    queueWrite<SiteBreak>("brk-q");

    c_->onInit();
    c_->open(offline);
    settleAll();
    // Confirms that the server read took place; otherwise the rows would still be there simply
    // because nothing had challenged them.
    ASSERT_EQ(c_->hydrations(), 1);
    EXPECT_TRUE(c_->hasContent());
    EXPECT_EQ(c_->site()->id, "site-q");
    EXPECT_FALSE(idsOf(c_->sites()).contains("site-gone"));
    EXPECT_EQ(idsOf(c_->breaks()), QStringList{"brk-q"});
}

TEST_F(SiteDetailFixture, ALedgerRowChangedOfflineKeepsTheDevicesCopy) {
    standardPit();
    // Signed off on this device; the server still has it pending.
    const Shift signedOff = shiftRow("sh-9n", 9, true, ShiftStatus::approved);
    // The mirror gets the new status and the queue an entry for the same id. The merge needs that
    // entry to prefer this copy to the server's pending one.
    RemoteAuthoritative().mirror(QList<Shift>{signedOff});
    queueWrite<Shift>("sh-9n");
    openNorth();
    ASSERT_EQ(c_->hydrations(), 1);
    // The server's copy would make this 1.
    EXPECT_EQ(c_->overview()->running.awaitingSignOff, 0);
    // The status check sits inside the loop and would pass unnoticed if the row were missing, so
    // finding it is checked as well.
    bool found = false;
    for (const Shift& s : c_->shifts()) {
        if (s.id == "sh-9n") {
            found = true;
            EXPECT_EQ(s.status, ShiftStatus::approved);
        }
    }
    EXPECT_TRUE(found);
}

// ---- overlapping reads --------------------------------------------------------------

TEST_F(SiteDetailFixture, TwoOverlappingReadsKeepRefreshingUntilTheLastEnds) {
    serve(QList<Site>{siteRow(kNorth, "NPIT")});
    serve(QList<Shift>{shiftRow("sh-9d", 9)}, false);
    openNorth();
    ASSERT_EQ(c_->hydrations(), 1);
    // Set after the opening read has finished, so that only the two forced reads below are held.
    remote_->holdReads = true;
    QFuture<void> first = c_->hydrate(true);
    QFuture<void> second = c_->hydrate(true);
    // A forced read does not join one already under way: both run, and the count is what
    // refreshing has to follow.
    ASSERT_EQ(c_->readsRunning(), 2);
    // Lets go of the oldest held request only, then runs the event loop a few times so that the
    // read can take its answer and send its next request.
    auto step = [this] {
        if (!remote_->heldReads.isEmpty()) remote_->releaseRead(0);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    QDeadlineTimer limit(10000);
    while (!first.isFinished() && !second.isFinished() && !limit.hasExpired()) step();
    // Exactly one has ended. A plain flag cleared by whichever read finishes first would already
    // be false on the next line.
    ASSERT_TRUE(first.isFinished() != second.isFinished());
    EXPECT_TRUE(c_->refreshing());
    while (!(first.isFinished() && second.isFinished()) && !limit.hasExpired()) step();
    // Requests sent from here on are answered at once, so the wait below cannot hang on a held
    // one.
    remote_->holdReads = false;
    settleAll();
    EXPECT_FALSE(c_->refreshing());
    EXPECT_EQ(c_->readsRunning(), 0);
}

TEST_F(SiteDetailFixture, AReadOfASiteNoLongerShownKeepsNothing) {
    standardPit();
    serve(QList<Shift>{shiftRow("sh-s", 9, false, ShiftStatus::closed, kSouth)}, false);
    c_->onInit();
    remote_->holdReads = true;
    c_->open(siteRow(kNorth, "NPIT"));  // its read waits
    // Applies to new requests only. North's stays held while South's are answered at once, so the
    // older read ends last.
    remote_->holdReads = false;
    c_->open(siteRow(kSouth, "SPIT"));
    QDeadlineTimer limit(10000);
    test::waitFor([&] { return c_->hydrations() >= 1; }, int(limit.remainingTime()));
    // This one is South's; North's cannot have finished yet.
    ASSERT_EQ(c_->hydrations(), 1);
    EXPECT_TRUE(c_->refreshing());  // the first read still runs
    while (c_->readsRunning() > 0 && !limit.hasExpired()) {
        // Repeated until the count of running reads is zero, so that North's late answer has been
        // dealt with before the checks. The deadline ends the loop if it is not.
        remote_->releaseReads();
        test::runEventsFor(1);
    }
    EXPECT_EQ(c_->readsRunning(), 0);
    EXPECT_EQ(idsOf(c_->shifts()), QStringList{"sh-s"});
    // The late read is not counted and North gets no stamp, so opening North again would not be
    // held back by the throttle.
    EXPECT_EQ(c_->hydrations(), 1);
    EXPECT_FALSE(c_->hydratedAt.contains(kNorth));
}

}  // namespace
}  // namespace qrd::test::site_detail_test
