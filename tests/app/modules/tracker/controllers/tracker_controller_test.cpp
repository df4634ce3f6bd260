// The tracker controller over a store whose server the test plays: choosing
// the site and month, reading the mirror, refreshing and pruning, the month's
// actuals, the dirty counts, the discard question and the quit guard.
#include "app/modules/tracker/controllers/tracker_controller.h"

#include <gtest/gtest.h>

#include "app/data/services/quit_guards.h"
#include "tests/app/modules/tracker/controllers/tracker_fixture.h"

namespace qrd::test {
namespace {

// ---- choosing the site and the month -------------------------------------------------------

TEST_F(TrackerFixture, WithSiteReadAtNoActiveSiteNothingIsChosenAndNoPlanIsRead) {
    // Each site misses one condition: South Pit has the rights but is not active, North Pit is
    // active but lacks site.read. Neither may be chosen.
    store_->sites = {trackerSite(kSouthSite, "SPIT", false), trackerSite(kNorthSite, "NPIT")};
    held(store_->sites);
    grant({{kSouthSite, {"site.read", "plan.manage"}}, {kNorthSite, {"dashboard.read"}}});
    // A plan row for South Pit lies in the mirror, so the empty grid below shows that it was left
    // unread and not that there was nothing to read.
    held(QList<ProductionPlan>{planOn("p1", kBaseStream, dayOf2026(3, 2), 900)});
    auto c = make();
    EXPECT_TRUE(c->sites->isEmpty());
    EXPECT_FALSE(c->siteId().has_value());
    EXPECT_FALSE(c->site().has_value());
    EXPECT_TRUE(c->stored->isEmpty());
    EXPECT_TRUE(store_->planQueries.isEmpty()) << "no plan is asked of the server without a site";
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->busy());
    EXPECT_FALSE(c->error().has_value());
    EXPECT_FALSE(c->canEdit());
}

TEST_F(TrackerFixture, TheShellsSiteIsFoundWhateverTheCaseOfItsCodeAndAnUnknownOneGivesTheFirstByCode) {
    // Three spellings find their site without regard to case. XPIT matches none, and NPIT then
    // comes first because it sorts before SPIT.
    const struct {
        const char* code;
        QString site;
    } cases[] = {{"spit", kSouthSite}, {"SPIT", kSouthSite}, {"NpIt", kNorthSite}, {"XPIT", kNorthSite}};
    standardSite();
    for (const auto& c : cases) {
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{c.code, "A pit"}}));
        // The site is chosen when a controller starts, so each case needs a new one after the
        // shell's filter has changed.
        auto t = make();
        EXPECT_EQ(t->siteId(), std::optional<QString>(c.site)) << c.code;
        ASSERT_EQ(t->sites->size(), 2);
        EXPECT_EQ(t->sites->first().code, "NPIT") << "sites go by code";
    }
}

TEST_F(TrackerFixture, BeforeTheDayStartOnTheFirstTheTrackerOpensOnThePreviousMonth) {
    // At 5:30 on 1 April the working day is still that of 31 March, so March opens; at 6:00 it is
    // April. Ten past midnight on 1 January goes back over the year's end to December 2025.
    const struct {
        QDateTime now;
        QDate month;
    } cases[] = {
        {QDateTime(QDate(2026, 4, 1), QTime(5, 30)), QDate(2026, 3, 1)},
        {QDateTime(QDate(2026, 4, 1), QTime(6, 0)), QDate(2026, 4, 1)},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 10)), QDate(2025, 12, 1)},
        {QDateTime(QDate(2026, 3, 5), QTime(10, 40)), QDate(2026, 3, 1)},
    };
    for (const auto& c : cases) {
        clockNow_ = c.now;
        // The shell keeps its own time, so changing the clock has no effect on the controller
        // until the shell has taken it over.
        shell_->refreshClock();
        auto t = make();
        EXPECT_EQ(t->month(), c.month) << c.now.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(TrackerFixture, APastMonthReadsItsFactorsAtItsLastDayAFutureOneAtItsFirstAndTheCurrentOneToday) {
    standardSite();
    showSouthPit();
    held(QList<SiteFactors>{factorsFrom("f-feb", dayOf2026(2, 1)), factorsFrom("f-mar10", dayOf2026(3, 10)),
                            factorsFrom("f-apr", dayOf2026(4, 1))});
    auto c = make();
    // The row in force is the latest one that starts on or before the reading date. On 5 March
    // that is the February row, carried into March; on 12 March it is the one from the 10th. For
    // January there is none so early, so the earliest row stands in and is marked as carried too.
    const struct {
        const char* name;
        QDate month;
        QDateTime today;
        QString factors;
        bool carried;
    } cases[] = {
        {"the current month before its own row", QDate(2026, 3, 1), QDateTime(QDate(2026, 3, 5), QTime(10, 0)), "f-feb", true},
        {"the current month from its own row", QDate(2026, 3, 1), QDateTime(QDate(2026, 3, 12), QTime(10, 0)), "f-mar10", false},
        {"a past month at its last day", QDate(2026, 3, 1), QDateTime(QDate(2026, 4, 20), QTime(10, 0)), "f-mar10", false},
        {"a future month at its first day", QDate(2026, 4, 1), QDateTime(QDate(2026, 3, 12), QTime(10, 0)), "f-apr", false},
        {"February, past", QDate(2026, 2, 1), QDateTime(QDate(2026, 3, 5), QTime(10, 0)), "f-feb", false},
        {"January, before any row", QDate(2026, 1, 1), QDateTime(QDate(2026, 3, 5), QTime(10, 0)), "f-feb", true},
    };
    for (const auto& k : cases) {
        clockNow_ = k.today;
        shell_->refreshClock();
        // Setting the month directly and reading the mirror leaves out the pull from the server,
        // so the six cases run on the same three rows.
        c->month = k.month;
        c->readLocal();
        ASSERT_TRUE(c->factors().has_value()) << k.name;
        EXPECT_EQ(c->factors()->id, k.factors) << k.name;
        EXPECT_EQ(c->factorsCarried(), k.carried) << k.name;
    }
}

TEST_F(TrackerFixture, WithoutFactorsTheDensityIsTheDefaultAndEveryDerivedCellCountsAsTypedOver) {
    standardSite();
    showSouthPit();
    auto c = make();
    EXPECT_FALSE(c->factors().has_value());
    EXPECT_FALSE(c->factorsCarried());
    EXPECT_EQ(c->density(), 1.5);
    EXPECT_EQ(c->coalUnit(), PlanCoalUnit::bcm);
    EXPECT_EQ(c->baseId(), std::optional<QString>(kBaseStream)) << "\" 2 Burden \" trimmed, in any case";
    EXPECT_EQ(c->rehandleId(), std::optional<QString>(kRehandleStream));
    EXPECT_EQ(c->blastGainId(), std::optional<QString>(kBlastStream));
    // Two derived streams over 31 days make 62 cells. Without a fraction there is no rule that a
    // figure could follow, so even the cells with nothing filed are in the set.
    EXPECT_EQ(c->overridden->size(), 2 * 31);
}

// ---- the local read ---------------------------------------------------------------------------

TEST_F(TrackerFixture, TheMirrorGivesTheStreamsTheFiledMonthTargetsLastMonthAndTheSignedDays) {
    standardSite();
    showSouthPit();
    // Neither row may appear among the streams: the first is switched off and the second belongs
    // to North Pit.
    held(QList<Material>{stream("m-old", "Old", MaterialKind::waste, 9, kSouthSite, false),
                         stream("m-north", "Overburden", MaterialKind::waste, 1, kNorthSite)});
    // The 10th is filed per shift, 600 and 400, and must show as one cell of 1,000. The February
    // row goes to last month's grid, and the one of 1 April belongs to neither grid.
    held(QList<ProductionPlan>{
        planOn("p1", kBaseStream, dayOf2026(3, 2), 1000), planOn("p2", kBaseStream, dayOf2026(3, 10), 600, PlanScope::day),
        planOn("p3", kBaseStream, dayOf2026(3, 10), 400, PlanScope::night),
        planOn("p4", kCoalStream, dayOf2026(2, 27), 700), planOn("p5", kCoalStream, dayOf2026(4, 1), 50)});
    // A row without a figure still counts as a filed row but gives no target, which is why two
    // target rows stand against one target below.
    held(QList<ProductionPlanTarget>{targetOf("t1", kBaseStream, dayOf2026(3, 1), 31000),
                                     targetOf("t2", kBaseStream, dayOf2026(3, 1), 99),  // a second row: not read
                                     targetOf("t3", kCoalStream, dayOf2026(3, 1), std::nullopt)});
    // One approved or closed shift is enough to sign a day: the 4th counts although its night is
    // still pending. The 5th has only a shift in progress and stays open.
    held(QList<Shift>{dayShift("s1", QDate(2026, 3, 3), ShiftStatus::closed),
                      nightShift("s2", QDate(2026, 3, 3), ShiftStatus::approved),
                      dayShift("s3", QDate(2026, 3, 4), ShiftStatus::approved),
                      nightShift("s4", QDate(2026, 3, 4), ShiftStatus::pending_approval),
                      nightShift("s5", QDate(2026, 2, 28), ShiftStatus::closed),  // ends on 1 March, but is February's
                      dayShift("s6", QDate(2026, 3, 5), ShiftStatus::in_progress)});
    auto c = make();
    QStringList ids;
    for (const Material& m : c->materials()) ids << m.id;
    EXPECT_EQ(ids, (QStringList{kCoalStream, kBaseStream, kBlastStream, kRehandleStream}));
    EXPECT_EQ(c->stored(), (TrackerGrid{{{2, kBaseStream}, 1000.0}, {{10, kBaseStream}, 1000.0}}));
    EXPECT_EQ(c->lastMonthGrid(), (TrackerGrid{{{27, kCoalStream}, 700.0}}));
    EXPECT_EQ(c->filedRows().size(), 3);
    EXPECT_EQ(c->targets(), (QMap<QString, double>{{kBaseStream, 31000.0}}));
    EXPECT_EQ(c->targetRows().size(), 2);
    EXPECT_EQ(c->targetRows().value(kBaseStream).id, "t1");
    EXPECT_EQ(c->signedDays(), (QSet<int>{3, 4}));
    EXPECT_EQ(c->shownIds(), (QSet<QString>{kBaseStream, kCoalStream})) << "streams planned this month or last";
    EXPECT_EQ(c->days(), 31);
    EXPECT_EQ(c->prevMonth(), QDate(2026, 2, 1));
    EXPECT_EQ(c->nextMonth(), QDate(2026, 4, 1));
}

TEST_F(TrackerFixture, AMonthWithoutAnyPlanShowsEveryStreamAndKeepsTheShownOnes) {
    standardSite();
    showSouthPit();
    auto c = make();
    // With nothing planned this month or last there is nothing to choose by, so the four streams
    // of the site are shown and not an empty table.
    EXPECT_EQ(c->shownIds(), (QSet<QString>{kBaseStream, kBlastStream, kRehandleStream, kCoalStream}));
    held(QList<ProductionPlan>{planOn("p1", kCoalStream, dayOf2026(3, 2), 900)});
    // Each stream of the result has a reason of its own: coal through its plan row, rehandle
    // through its draft, blast gain because it was shown already. The unknown id goes, and 2
    // Burden, shown at first, does not come back.
    c->shownIds = QSet<QString>{kBlastStream, QStringLiteral("m-gone")};
    c->drafts = TrackerGrid{{{4, kRehandleStream}, 5.0}};
    c->readLocal();
    EXPECT_EQ(c->shownIds(), (QSet<QString>{kCoalStream, kRehandleStream, kBlastStream}))
        << "planned and drafted streams, then those already shown that the site still has";
}

TEST_F(TrackerFixture, AFiledDerivedFigureThatDoesNotFollowTheRuleCountsAsTypedOver) {
    standardSite();
    showSouthPit();
    // Rehandle gets 5 % and blast gain no fraction at all, so one read shows both a rule that can
    // be checked and one that cannot.
    held(QList<SiteFactors>{factorsFrom("f-mar", dayOf2026(3, 1), 0.05, std::nullopt)});
    // The rule gives 1,000 x 0.05 = 50 on both days. The 50.004 of the 2nd is only 0.004 off and
    // passes as rounding; the 70 of the 3rd does not, so a later change of the base must not be
    // taken to explain it.
    held(QList<ProductionPlan>{planOn("b2", kBaseStream, dayOf2026(3, 2), 1000),
                               planOn("r2", kRehandleStream, dayOf2026(3, 2), 50.004),
                               planOn("b3", kBaseStream, dayOf2026(3, 3), 1000),
                               planOn("r3", kRehandleStream, dayOf2026(3, 3), 70)});
    auto c = make();
    EXPECT_FALSE(c->overridden->contains({2, kRehandleStream}));
    EXPECT_TRUE(c->overridden->contains({3, kRehandleStream}));
    EXPECT_FALSE(c->overridden->contains({4, kRehandleStream})) << "0 follows a base of 0";
    EXPECT_TRUE(c->overridden->contains({2, kBlastStream})) << "blast gain has no fraction this month";
    // A typed-over cell with a draft stays marked across a read; one without goes.
    c->overridden = QSet<CellKey>{{5, kRehandleStream}, {6, kRehandleStream}};
    // Only the 5th has a draft. The mark of the 6th has nothing behind it, neither a draft nor a
    // filed figure that departs from the rule, so the read removes it.
    c->drafts = TrackerGrid{{{5, kRehandleStream}, 80.0}};
    c->readLocal();
    EXPECT_TRUE(c->overridden->contains({5, kRehandleStream}));
    EXPECT_FALSE(c->overridden->contains({6, kRehandleStream}));
}

TEST_F(TrackerFixture, ADraftThatNowEqualsItsFiledTargetGoesOnTheNextRead) {
    standardSite();
    showSouthPit();
    held(QList<ProductionPlanTarget>{targetOf("t1", kBaseStream, dayOf2026(3, 1), 31000)});
    auto c = make();
    // Of the three drafts only the last is a change: 31,000.004 lies within the tolerance of the
    // filed 31,000, and an empty draft for coal equals having no target there.
    c->targetDrafts = QMap<QString, std::optional<double>>{
        {kBaseStream, 31000.004}, {kCoalStream, std::nullopt}, {kBlastStream, 500.0}};
    EXPECT_EQ(c->dirtyTargets(), QStringList{kBlastStream})
        << "within 0.005 of the filed one, or none where none is filed, is no change";
    EXPECT_EQ(c->dirtyCount(), 1);
    // Until this read the two idle drafts stay in the map and are merely not counted. Reading the
    // mirror is what takes them out.
    c->readLocal();
    EXPECT_EQ(c->targetDrafts(), (QMap<QString, std::optional<double>>{{kBlastStream, 500.0}}));
    // An empty draft asks for the target to be cleared. It is a change for 2 Burden, which has one
    // on file, while the same value for coal above was none.
    c->targetDrafts = QMap<QString, std::optional<double>>{{kBaseStream, std::nullopt}, {kCoalStream, 1.0}};
    EXPECT_EQ(c->dirtyTargets(), (QStringList{kBaseStream, kCoalStream})) << "clearing a filed target is a change";
}

TEST_F(TrackerFixture, ACellIsDirtyOnlyWhenItsDraftOrNoteDiffersFromTheFiledOnes) {
    standardSite();
    showSouthPit();
    held(QList<ProductionPlan>{planOn("p1", kBaseStream, dayOf2026(3, 2), 1000, PlanScope::both, QStringLiteral("face 3")),
                               planOn("p2", kBaseStream, dayOf2026(3, 3), 400, PlanScope::day)});
    auto c = make();
    // A figure is compared with the day's sum, a note only with that of the whole-day row. The 3rd
    // is filed for the day shift alone, so it has no note to compare with: an empty one is no
    // change there and any text is.
    const struct {
        const char* name;
        CellKey key;
        std::optional<double> draft;
        std::optional<QString> note;
        bool dirty;
    } cases[] = {
        {"a draft within 0.005 of the filed figure", {2, kBaseStream}, 1000.004, std::nullopt, false},
        {"a draft of another figure", {2, kBaseStream}, 1000.01, std::nullopt, true},
        {"a draft of 0 where nothing is filed", {9, kBaseStream}, 0.0, std::nullopt, false},
        {"the filed note again", {2, kBaseStream}, std::nullopt, QStringLiteral("face 3"), false},
        {"another note", {2, kBaseStream}, std::nullopt, QStringLiteral("face 4"), true},
        {"an empty note where no whole-day row is filed", {3, kBaseStream}, std::nullopt, QString(), false},
        {"a note on a day filed per shift", {3, kBaseStream}, std::nullopt, QStringLiteral("split"), true},
        {"an equal draft with a changed note", {2, kBaseStream}, 1000.0, QStringLiteral("face 4"), true},
    };
    for (const auto& k : cases) {
        // Both maps are replaced in each case, so nothing is left over from the case before and
        // the dirty count can only be 0 or 1.
        c->drafts = k.draft ? TrackerGrid{{k.key, *k.draft}} : TrackerGrid{};
        c->noteDrafts = k.note ? QHash<CellKey, QString>{{k.key, *k.note}} : QHash<CellKey, QString>{};
        EXPECT_EQ(c->isDirty(k.key), k.dirty) << k.name;
        EXPECT_EQ(c->dirtyCount(), k.dirty ? 1 : 0) << k.name;
        // Nothing is called between setting the drafts and this check: changing the maps must be
        // enough to bring the count to the shell.
        EXPECT_EQ(shell_->unsavedPlanChanges(), c->dirtyCount()) << k.name << ": the shell follows";
    }
    EXPECT_EQ(c->filedNote({2, kBaseStream}), std::optional<QString>("face 3"));
    EXPECT_EQ(c->filedNote({3, kBaseStream}), std::nullopt);
}

// ---- loading ----------------------------------------------------------------------------------------

TEST_F(TrackerFixture, AFreshMirrorIsFilledByTheFirstLoadWithTheMonthOfTheShellsSite) {
    // Only the server has rows here and the mirror is empty. The controller cannot choose a site
    // until the sites have arrived, so they have to be pulled first.
    showSouthPit();
    store_->sites = {trackerSite(kSouthSite, "SPIT"), trackerSite(kNorthSite, "NPIT")};
    store_->materials = {stream(kBaseStream, "2 Burden", MaterialKind::waste, 1)};
    store_->factors = {factorsFrom("f-mar", dayOf2026(3, 1))};
    store_->plans = {planOn("p1", kBaseStream, dayOf2026(3, 9), 1200)};
    store_->targets = {targetOf("t1", kBaseStream, dayOf2026(3, 1), 31000)};
    store_->shifts = {dayShift("s1", QDate(2026, 3, 2), ShiftStatus::closed)};
    store_->queuedCount = 2;
    auto c = make();
    EXPECT_EQ(store_->pulls, (QStringList{"sites", "materials", "site_factors", "production_plan",
                                          "production_plan_target", "shifts"}));
    EXPECT_EQ(c->siteId(), std::optional<QString>(kSouthSite));
    // The plan is asked for once, after the site is known. A query sent before that would show up
    // here as a second one.
    ASSERT_EQ(store_->planQueries.size(), 1);
    const Query& q = store_->planQueries[0];
    ASSERT_EQ(q.where.size(), 3);
    EXPECT_EQ(q.where[0].value.toString(), kSouthSite);
    // The range starts a month early because the same read also fills last month's grid, and it
    // ends before 1 April.
    EXPECT_EQ(q.where[1].value.toString(), "2026-02-01T00:00:00") << "local dates, without a zone";
    EXPECT_EQ(q.where[2].value.toString(), "2026-04-01T00:00:00");
    EXPECT_EQ(c->stored(), (TrackerGrid{{{9, kBaseStream}, 1200.0}}));
    EXPECT_EQ(c->targets(), (QMap<QString, double>{{kBaseStream, 31000.0}}));
    EXPECT_EQ(c->signedDays(), QSet<int>{2});
    EXPECT_EQ(c->factors()->id, "f-mar");
    EXPECT_EQ(c->pendingWrites(), 2);
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->error().has_value());
}

TEST_F(TrackerFixture, TheShiftReadReachesADayBeyondEachEndOfTheMonth) {
    // The controller is made without its first load, as the query builders need only the month and
    // the site.
    auto c = make(false);
    c->month = QDate(2026, 3, 1);
    const Query q = c->shiftQuery(kSouthSite);
    ASSERT_EQ(q.where.size(), 3);
    EXPECT_EQ(q.where[1].op, Condition::Op::greaterOrEqual);
    // In a local zone two hours ahead of UTC this is midnight on 28 February, a day before the
    // month, and the upper end is midnight on 2 April. The wider read can bring in shifts of the
    // neighbouring months, so the signed days have to be picked by shift date afterwards.
    EXPECT_EQ(q.where[1].value.toString(), "2026-02-27T22:00:00.000Z");
    EXPECT_EQ(q.where[2].op, Condition::Op::less);
    EXPECT_EQ(q.where[2].value.toString(), "2026-04-01T22:00:00.000Z");
    // Targets are asked for the shown month alone, with local dates as for the plan and not the
    // UTC instants of the shifts.
    const Query t = c->targetQuery(kSouthSite);
    EXPECT_EQ(t.where[1].value.toString(), "2026-03-01T00:00:00");
    EXPECT_EQ(t.where[2].value.toString(), "2026-04-01T00:00:00");
}

TEST_F(TrackerFixture, AFailedPullIsLoggedAndTheMirrorsRowsStand) {
    standardSite();
    showSouthPit();
    held(QList<ProductionPlan>{planOn("p1", kBaseStream, dayOf2026(3, 9), 1200)});
    // Every pull fails, yet this is no error for the user: the page can still show what the mirror
    // holds. Only a mirror that cannot be read is reported, as the next test shows.
    store_->failPulls = std::make_exception_ptr(std::runtime_error("The backend could not be reached."));
    auto c = make();
    EXPECT_FALSE(c->error().has_value());
    EXPECT_EQ(c->stored(), (TrackerGrid{{{9, kBaseStream}, 1200.0}}));
    EXPECT_FALSE(c->loading());
}

TEST_F(TrackerFixture, AMirrorThatCannotBeReadSaysSoAndTheLoadEnds) {
    standardSite();
    showSouthPit();
    queue_->failReads = true;  // counting the queued writes fails
    auto c = make();
    EXPECT_EQ(c->error(), std::optional<QString>("Could not read the plan on this device."));
    // Both flags must fall on the way out of a failed load as well, or the page would look as if
    // it were still working.
    EXPECT_FALSE(c->busy());
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->materials->size(), 4) << "what was read before the failure stays";
}

TEST_F(TrackerFixture, TheTrackersQueuedWritesAloneCountAsPending) {
    standardSite();
    showSouthPit();
    const QString url = testing::kTestBackendUrl;
    // Three writes wait, but the load transaction does not belong to the tracker, so the count is
    // 2.
    queue_->waiting = {fakes::FakeOfflineQueue::upsertOf(url, "production_plan", "p-1"),
                       fakes::FakeOfflineQueue::upsertOf(url, "production_plan_target", "t-1"),
                       fakes::FakeOfflineQueue::upsertOf(url, "production_transactions", "x-1")};
    auto c = make();
    EXPECT_EQ(c->pendingWrites(), 2);
}

TEST_F(TrackerFixture, TheActualsAreReadWhenTheMonthShowsOrTheSiteRespreads) {
    standardSite();
    showSouthPit();
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-02", 700)};
    auto plain = make();
    EXPECT_TRUE(store_->monthCalls.isEmpty()) << "the plan section of a site that keeps its plan needs no actuals";
    // Changing the section is enough to start the read of the actuals; the test calls no load and
    // only waits for it to settle.
    shell_->trackerSection = TrackerSection::month;
    settle(*plain);
    ASSERT_EQ(store_->monthCalls.size(), 1);
    EXPECT_EQ(store_->monthCalls[0], (std::pair<QString, QDate>{kSouthSite, QDate(2026, 3, 1)}));
    EXPECT_TRUE(plain->monthRead());
    EXPECT_EQ(plain->monthRows(), store_->monthAnswer);
    // The first controller still follows the shell. Closing it keeps it from adding calls of its
    // own to the count below.
    plain->onClose();

    shell_->trackerSection = TrackerSection::plan;
    Site respreads = trackerSite(kSouthSite, "SPIT");
    respreads.planRecovery = PlanRecovery::respread;
    held(QList<Site>{respreads});
    // The server must hold the changed site too, or the pull would put the old setting back into
    // the mirror.
    store_->sites = {respreads, trackerSite(kNorthSite, "NPIT")};
    auto c = make();
    EXPECT_TRUE(c->respreadOn());
    // One call is left from the controller above and one is new, made while the plan section
    // shows. Spreading the shortfall over the coming days needs the actuals there as well.
    EXPECT_EQ(store_->monthCalls.size(), 2);
    EXPECT_TRUE(c->monthRead());
}

TEST_F(TrackerFixture, AFailedMonthReadIsMarkedAndKeepsWhatWasRead) {
    standardSite();
    showSouthPit();
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-02", 700)};
    auto c = make();
    finish(c->loadMonth());
    ASSERT_TRUE(c->monthRead());
    store_->failMonth = std::make_exception_ptr(std::runtime_error("offline"));
    finish(c->loadMonth());
    // The two flags are independent: one tells that there are rows to show, the other that the
    // latest attempt failed. After a failure the page can show the older rows and still say so.
    EXPECT_TRUE(c->monthFailed());
    EXPECT_TRUE(c->monthRead());
    EXPECT_EQ(c->monthRows().size(), 1);
    EXPECT_FALSE(c->monthLoading());
    store_->failMonth = nullptr;
    // A successful read clears the mark without any other step.
    finish(c->loadMonth());
    EXPECT_FALSE(c->monthFailed());
}

TEST_F(TrackerFixture, AMonthReadThatAnswersAfterTheUserSteppedOnIsDropped) {
    standardSite();
    showSouthPit();
    shell_->trackerSection = TrackerSection::month;
    store_->holdMonths = true;
    auto c = make(false);
    // The March read that this sets off stays open until the test answers it, which makes it
    // possible to overtake it.
    c->onInit();
    ASSERT_TRUE(waitFor([&] { return store_->heldMonths.size() == 1; }));
    EXPECT_TRUE(c->monthLoading());
    // The step finishes although April's actuals are still unanswered, so loading a month does not
    // wait for them.
    finish(c->stepMonth(+1));
    ASSERT_TRUE(waitFor([&] { return store_->heldMonths.size() == 2; }));
    EXPECT_EQ(store_->heldMonths[1].month, QDate(2026, 4, 1));
    store_->answerMonth(0, {actualRow(kBaseStream, "2026-03-02", 700)});
    // The condition is never met on purpose. The wait only gives the event loop 50 ms in which a
    // wrongly accepted answer would show.
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(c->monthRows->isEmpty()) << "March's answer is dropped in April";
    EXPECT_FALSE(c->monthRead());
    // The flag belongs to the newest read. An overtaken one must not clear it, or the page would
    // look finished without April's rows.
    EXPECT_TRUE(c->monthLoading()) << "the newer read is still running";
    store_->answerMonth(1, {actualRow(kBaseStream, "2026-04-01", 10)});
    ASSERT_TRUE(waitFor([&] { return !c->monthLoading(); }));
    EXPECT_EQ(c->monthRows().size(), 1);
    EXPECT_TRUE(c->monthRead());
    // Two reads were started, one for March and one for April, and the counter went up with each.
    // An answer counts only if it belongs to the latest.
    EXPECT_EQ(c->monthGeneration(), 2);
}

TEST_F(TrackerFixture, AFailureOfAnOverriddenMonthReadMarksNothing) {
    standardSite();
    showSouthPit();
    store_->holdMonths = true;
    auto c = make();
    // Both reads are for the same site and month, so those cannot tell them apart. Only the order
    // in which they were started shows that the first is out of date.
    auto first = c->loadMonth();
    auto second = c->loadMonth();
    store_->failHeldMonth(0, std::make_exception_ptr(std::runtime_error("offline")));
    waitFor([] { return false; }, 50);
    EXPECT_FALSE(c->monthFailed());
    EXPECT_TRUE(c->monthLoading());
    // An empty answer is still an answer: the month counts as read although it has no rows.
    store_->answerMonth(1, {});
    finish(second);
    EXPECT_FALSE(c->monthLoading());
    EXPECT_TRUE(c->monthRead());
}

// ---- realtime changes and pruning ---------------------------------------------------------------------

TEST_F(TrackerFixture, ADraftedCellIsMarkedWhenItsFiledFigureMovesOnARereadButNotAfterAReset) {
    standardSite();
    showSouthPit();
    store_->plans = {planOn("p9", kBaseStream, dayOf2026(3, 9), 1200), planOn("p10", kBaseStream, dayOf2026(3, 10), 800)};
    auto c = make();
    c->drafts = TrackerGrid{{{9, kBaseStream}, 1500.0}, {{10, kBaseStream}, 900.0}};
    store_->plans[0].plannedBcm = 1300;  // another device filed day 9 anew
    // Both days are drafted, but only the filed figure of the 9th has moved, from 1,200 to 1,300.
    // The 10th still has the 800 it was drafted against and gets no mark.
    finish(c->onRemote());
    EXPECT_EQ(c->remoteChanged(), (QSet<CellKey>{{9, kBaseStream}}));
    EXPECT_EQ(c->stored().value({9, kBaseStream}), 1300);
    EXPECT_EQ(c->drafts().value({9, kBaseStream}), 1500) << "the draft stays";

    c->resetDraft();
    EXPECT_TRUE(c->remoteChanged->isEmpty());
    // A change can be told only against an earlier read of the same site and month. The reset
    // forgets which one that was, so the next read has nothing to compare with and only sets the
    // new base.
    EXPECT_FALSE(c->lastRead().has_value());
    c->drafts = TrackerGrid{{{10, kBaseStream}, 900.0}};
    store_->plans[1].plannedBcm = 850;
    finish(c->onRemote());
    EXPECT_TRUE(c->remoteChanged->isEmpty()) << "the first read after a reset marks nothing";
    // The read before has set 850 as the base, so the step to 870 is noticed again.
    store_->plans[1].plannedBcm = 870;
    finish(c->onRemote());
    EXPECT_EQ(c->remoteChanged(), (QSet<CellKey>{{10, kBaseStream}}));
}

TEST_F(TrackerFixture, ALocalRowSupersededOnTheServerIsForgottenUnlessItsWriteWaits) {
    standardSite();
    showSouthPit();
    // On the server: the day 9 and day 10 rows and a target, filed from another device.
    store_->plans = {planOn("s9", kBaseStream, dayOf2026(3, 9), 1200), planOn("s10", kBaseStream, dayOf2026(3, 10), 800)};
    store_->targets = {targetOf("st", kBaseStream, dayOf2026(3, 1), 31000)};
    // Here: rows of the same keys under other ids, one of them still queued,
    // a row of a key the server does not hold, and a night row of day 9.
    held(QList<ProductionPlan>{planOn("l9", kBaseStream, dayOf2026(3, 9), 1100),
                               planOn("l10", kBaseStream, dayOf2026(3, 10), 750),
                               planOn("l11", kBaseStream, dayOf2026(3, 11), 700),
                               planOn("l9n", kBaseStream, dayOf2026(3, 9), 100, PlanScope::night)});
    held(QList<ProductionPlanTarget>{targetOf("lt", kBaseStream, dayOf2026(3, 1), 30000),
                                     targetOf("lc", kCoalStream, dayOf2026(3, 1), 9000)});
    // Only the row of the 10th has a write waiting. It has to be queued before the controller is
    // made, because the first load already prunes.
    queue_->waiting = {fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, "production_plan", "l10")};
    auto c = make();
    QStringList plans;
    for (const auto& p : AppRepository::instance().getLocal<ProductionPlan>()) plans << p.id;
    plans.sort();
    // Of the local rows only l9 goes, replaced by s9 with the same stream, day and scope. l10 is
    // still to be sent, l11 has no counterpart on the server, and l9n is for the night, which is
    // another key than the whole day.
    EXPECT_EQ(plans, (QStringList{"l10", "l11", "l9n", "s10", "s9"}));
    QStringList targets;
    for (const auto& t : AppRepository::instance().getLocal<ProductionPlanTarget>()) targets << t.id;
    targets.sort();
    // Targets follow the same rule: lt gives way to the server's row for that stream and month,
    // while lc stays because the server has none.
    EXPECT_EQ(targets, (QStringList{"lc", "st"}));
    EXPECT_EQ(c->stored().value({9, kBaseStream}), 1300) << "the server's 1,200 and the night's 100";
}

TEST_F(TrackerFixture, ARemoteChangeReadsTheActualsWhereTheyShow) {
    standardSite();
    showSouthPit();
    auto c = make();
    finish(c->onRemote());
    // The plan section of a site that does not respread shows no actuals, so a remote change costs
    // no month read there.
    EXPECT_TRUE(store_->monthCalls.isEmpty());
    shell_->trackerSection = TrackerSection::month;
    settle(*c);
    finish(c->onRemote());
    settle(*c);
    EXPECT_EQ(store_->monthCalls.size(), 2) << "once for the section, once for the change";
}

// ---- switching month and site ---------------------------------------------------------------------------

TEST_F(TrackerFixture, SteppingBackFromJanuaryGivesDecemberAndAZeroStepDoesNothing) {
    standardSite();
    showSouthPit();
    clockNow_ = QDateTime(QDate(2026, 1, 14), QTime(9, 0));
    shell_->refreshClock();
    auto c = make();
    ASSERT_EQ(c->month(), QDate(2026, 1, 1));
    // The number of pulls is kept so that the step of 0 can be shown to ask the server for
    // nothing, not merely to end on the same month.
    const int pulls = int(store_->pulls.size());
    finish(c->stepMonth(0));
    EXPECT_EQ(c->month(), QDate(2026, 1, 1));
    EXPECT_EQ(store_->pulls.size(), pulls);
    finish(c->stepMonth(-1));
    EXPECT_EQ(c->month(), QDate(2025, 12, 1));
    // The last read is recorded with its site and month. It is what a later read is compared with
    // before a drafted cell is marked.
    EXPECT_EQ(c->lastRead(), (std::optional<TrackerRead>{TrackerRead{kSouthSite, QDate(2025, 12, 1)}}));
    // 13 months on from December 2025 is January 2027, so a step may be longer than a year.
    finish(c->stepMonth(+13));
    EXPECT_EQ(c->month(), QDate(2027, 1, 1));
}

TEST_F(TrackerFixture, TheDiscardQuestionNamesTheCountAndKeepsOrDropsTheDrafts) {
    standardSite();
    showSouthPit();
    auto c = make();
    // The first case refuses and the second agrees, so the month must stay at March and then move
    // to April. They also cover the singular and the plural of the title.
    const struct {
        int changes;
        bool answer;
        QString title;
    } cases[] = {{1, false, "Discard 1 unsaved change?"}, {3, true, "Discard 3 unsaved changes?"}};
    for (const auto& k : cases) {
        TrackerGrid drafts;
        // The drafts lie on the 11th and after, where nothing is filed, so each of them is a
        // change and the count equals the number of drafts.
        for (int d = 1; d <= k.changes; ++d) drafts.insert({d + 10, kBaseStream}, 100.0 * d);
        c->drafts = drafts;
        dialogs_.asked.clear();
        dialogs_.answer = k.answer;
        const QDate before = c->month();
        finish(c->stepMonth(+1));
        ASSERT_EQ(dialogs_.asked.size(), 1);
        EXPECT_EQ(dialogs_.asked[0].count, k.changes);
        EXPECT_EQ(dialogs_.asked[0].title(), k.title);
        EXPECT_EQ(c->month(), k.answer ? before.addMonths(1) : before);
        EXPECT_EQ(c->drafts->isEmpty(), k.answer);
    }
    // The keys and texts are compared as literals, so changing one of them has to be done here
    // too.
    EXPECT_EQ(DiscardQuestion::kKey, "tracker.discard_confirm");
    EXPECT_EQ(DiscardQuestion::kDiscardKey, "tracker.discard_confirm.yes");
    EXPECT_EQ(DiscardQuestion::kBody, "They have not been saved. The plan on file stays as it is.");
    EXPECT_EQ(DiscardQuestion::kKeep, "Keep editing");
    EXPECT_EQ(DiscardQuestion::kDiscard, "Discard");
}

TEST_F(TrackerFixture, WithNowhereToAskTheMonthAndSiteStay) {
    standardSite();
    showSouthPit();
    withDialogs_ = false;
    auto c = make();
    c->drafts = TrackerGrid{{{12, kBaseStream}, 100.0}};
    // Without a port nobody can agree to lose the draft, so the answer is taken as no and the call
    // ends without moving.
    finish(c->stepMonth(+1));
    finish(c->setSite(kNorthSite));
    EXPECT_EQ(c->month(), QDate(2026, 3, 1));
    EXPECT_EQ(c->siteId(), std::optional<QString>(kSouthSite));
    // A port in the registry is asked.
    registry_.put<TrackerDialogs>(std::make_unique<FakeTrackerDialogs>());
    // The cast holds because the object put in the line above is of that type. The controller
    // existed before it, so the port is looked up when the question comes up and not once at the
    // start.
    auto& registered = static_cast<FakeTrackerDialogs&>(registry_.find<TrackerDialogs>());
    registered.answer = true;
    finish(c->setSite(kNorthSite));
    EXPECT_EQ(registered.asked.size(), 1);
    EXPECT_EQ(c->siteId(), std::optional<QString>(kNorthSite));
}

TEST_F(TrackerFixture, AnotherSiteDropsTheDraftsAndTheActualsAndLoadsAgain) {
    standardSite();
    showSouthPit();
    held(QList<Material>{stream("m-north", "Overburden", MaterialKind::waste, 1, kNorthSite)});
    // The server needs the stream as well as the mirror, so that North Pit has it whichever of the
    // two is read last.
    store_->materials.append(stream("m-north", "Overburden", MaterialKind::waste, 1, kNorthSite));
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-02", 700)};
    auto c = make();
    finish(c->loadMonth());
    c->notice = QStringLiteral("1 signed day left as filed.");
    c->noteDrafts = QHash<CellKey, QString>{{{2, kBaseStream}, QString()}};  // no row, no note: not dirty
    // Choosing the site already shown must return early: the notice and the actuals would be lost
    // if it went through the reset and load.
    finish(c->setSite(kSouthSite));
    EXPECT_TRUE(c->notice().has_value()) << "the same site changes nothing";
    finish(c->setSite(kNorthSite));
    EXPECT_TRUE(dialogs_.asked.isEmpty()) << "nothing unsaved, nothing asked";
    EXPECT_EQ(c->siteId(), std::optional<QString>(kNorthSite));
    EXPECT_FALSE(c->notice().has_value());
    EXPECT_TRUE(c->noteDrafts->isEmpty());
    // The actuals belong to South Pit and would be wrong under the new name, so they go together
    // with the mark that says they were read.
    EXPECT_TRUE(c->monthRows->isEmpty());
    EXPECT_FALSE(c->monthRead());
    ASSERT_EQ(c->materials->size(), 1);
    EXPECT_EQ(c->materials->first().id, "m-north");
    // North Pit has no plan at all, so its one stream is shown by the rule for an empty month.
    EXPECT_EQ(c->shownIds(), QSet<QString>{"m-north"});
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->canEdit()) << "site.read alone at North Pit";
}

TEST_F(TrackerFixture, DiscardDropsTheDraftsButKeepsTheActuals) {
    standardSite();
    showSouthPit();
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-02", 700)};
    held(QList<ProductionPlanTarget>{targetOf("t1", kBaseStream, dayOf2026(3, 1), 31000)});
    auto c = make();
    finish(c->loadMonth());
    // One draft of each kind is set, with a typed-over mark and an error beside them, so that each
    // of these has something to lose.
    c->drafts = TrackerGrid{{{12, kBaseStream}, 100.0}};
    c->targetDrafts = QMap<QString, std::optional<double>>{{kBaseStream, 1.0}};
    c->overridden = QSet<CellKey>{{12, kRehandleStream}};
    c->error = QStringLiteral("Not saved.");
    // Unlike a change of site or month this asks no question and moves nowhere. The actuals
    // therefore still fit the page and are kept without another read.
    c->discard();
    EXPECT_EQ(c->dirtyCount(), 0);
    EXPECT_TRUE(c->targetDrafts->isEmpty());
    EXPECT_EQ(c->targets(), (QMap<QString, double>{{kBaseStream, 31000.0}})) << "read again from the mirror";
    EXPECT_FALSE(c->error().has_value());
    EXPECT_TRUE(c->monthRead());
    EXPECT_EQ(c->monthRows().size(), 1);
    EXPECT_EQ(shell_->unsavedPlanChanges(), 0);
}

// ---- rights --------------------------------------------------------------------------------------------------

TEST_F(TrackerFixture, PlanOrSiteManagementAtTheSiteMayEdit) {
    standardSite();
    showSouthPit();
    // Either of the two management rights is enough beside site.read. Capturing log sheets is not,
    // and reading alone is not either.
    const struct {
        QSet<QString> rights;
        bool edit;
    } cases[] = {{{"site.read", "plan.manage"}, true},
                 {{"site.read", "site.manage"}, true},
                 {{"site.read", "logsheet.capture"}, false},
                 {{"site.read"}, false}};
    for (const auto& k : cases) {
        grant({{kSouthSite, k.rights}});
        auto c = make();
        EXPECT_EQ(c->canEdit(), k.edit) << QStringList(k.rights.values()).join(",").toStdString();
    }
}

// ---- closing and the quit guard -------------------------------------------------------------------------------

class TrackerQuitFixture : public TrackerFixture {
protected:
    FakeWindowPort window_;
    FakeTrayPort trayPort_;
    FakeNotifier notifier_;
    // The registry owns the service; this pointer is only borrowed and stays null until the set-up
    // has run.
    TrayService* tray_ = nullptr;

    void SetUp() override {
        TrackerFixture::SetUp();
        // The tray must be in the registry before a test makes its controller, since the
        // controller adds its quit guard to it as it starts. The fixture's own set-up comes first
        // because the registry and the scheduler belong to it.
        tray_ = &registry_.put<TrayService>(std::make_unique<TrayService>(window_, trayPort_, notifier_, nullptr, scheduler_));
    }
    bool quitAllowed() {
        // The context lives on the stack and outlasts the wait, as the result is taken before the
        // function returns.
        QObject context;
        auto f = askQuitGuards(tray_->quitGuards, &context);
        // A fatal assertion cannot be used in a function that returns a value, so a wait that runs
        // out is only noted here.
        EXPECT_TRUE(waitFor(f));
        return f.result();
    }
};

TEST_F(TrackerQuitFixture, AQuitAsksWhileDraftsWouldBeLostAndNothingOnceThePageClosed) {
    standardSite();
    showSouthPit();
    auto c = make();
    // The controller has put in exactly one guard of its own; the same list must be empty again
    // once it is closed.
    ASSERT_EQ(tray_->quitGuards.size(), 1);
    EXPECT_TRUE(quitAllowed()) << "nothing unsaved";
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    c->drafts = TrackerGrid{{{12, kBaseStream}, 100.0}, {{13, kBaseStream}, 100.0}};
    EXPECT_EQ(shell_->unsavedPlanChanges(), 2);
    dialogs_.answer = false;
    // The guard asks the same question as a change of month. Refusing it stops the quit and leaves
    // both drafts in place.
    EXPECT_FALSE(quitAllowed()) << "Keep editing keeps the program running";
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_EQ(dialogs_.asked[0].count, 2);
    EXPECT_EQ(c->drafts->size(), 2);
    dialogs_.answer = true;
    EXPECT_TRUE(quitAllowed()) << "Discard lets it quit";

    c->onClose();
    // The count must fall to 0 on closing, or the shell would go on warning of changes whose page
    // is gone.
    EXPECT_EQ(shell_->unsavedPlanChanges(), 0);
    EXPECT_TRUE(tray_->quitGuards.isEmpty());
    dialogs_.asked.clear();
    EXPECT_TRUE(quitAllowed());
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    c->onClose();  // a second close does nothing
    // Setting drafts on an open page would bring the count to 1. After closing, that link is cut.
    c->drafts = TrackerGrid{{{14, kBaseStream}, 1.0}};
    EXPECT_EQ(shell_->unsavedPlanChanges(), 0) << "a closed page tells the shell nothing";
}

// ---- without a repository --------------------------------------------------------------------------------------

TEST_F(TrackerFixture, WithoutARepositoryALoadOnlyClearsLoadingAndTheMonthAndRemoteReadsDoNothing) {
    standardSite();
    showSouthPit();
    // The repository is closed before the controller is made, so even the first load runs without
    // one.
    AppRepository::close();
    auto c = make();
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->busy());
    EXPECT_TRUE(store_->pulls.isEmpty());
    // No load could choose a site, so one is set by hand. Otherwise the calls below might do
    // nothing for want of a site and prove nothing about the repository.
    c->siteId = kSouthSite;
    finish(c->loadMonth());
    finish(c->onRemote());
    EXPECT_TRUE(store_->monthCalls.isEmpty());
    EXPECT_TRUE(store_->pulls.isEmpty());
    // The counter has not moved, so the month read turned back before it began and not after a
    // failed call.
    EXPECT_EQ(c->monthGeneration(), 0);
    // Pruning itself does not pass over a missing repository in silence but throws. Its callers
    // have to check first, as the two reads above do.
    EXPECT_THROW(c->prunePlan(c->planQuery(kSouthSite), {}), StateError);
}

}  // namespace
}  // namespace qrd::test
