// Filing the month: what a save writes and in which order, what a failure
// keeps, the targets, the offline queue, the split days, edits made while
// the writes are awaited, and days signed since their cells were drafted.
#include <gtest/gtest.h>

#include <functional>

#include "support/log_capture.h"
#include "tests/app/modules/tracker/controllers/tracker_month_fixture.h"

namespace qrd::test {
namespace {

using Cells = TrackerGrid;
using Targets = QMap<QString, std::optional<double>>;

// March without factors (no derived figures follow): coal filed on the 2nd
// (900), 2 Burden and Blast gain filed per shift on the 10th, 2 Burden's
// shift rows of the 11th at 0 and those of the signed 3rd, 2 Burden's month
// target of 31,000 with its note. South Pit's own organisation id differs
// from the rows', so a new row shows whose it took.
class TrackerSaving : public TrackerMonth {
protected:
    static inline const QString kSiteOrg = QStringLiteral("org-site");

    void SetUp() override {
        TrackerMonth::SetUp();
        southPit([](Site& s) { s.orgId = kSiteOrg; });
        fileMarch(kCoalStream, {{2, 900}});
        // The 10th is filed at 300 + 200 = 500 for 2 Burden and 50 + 50 = 100 for Blast gain, with
        // no whole-day row. The 11th has the same two rows at 0 and the 3rd has them on a signed
        // day: the two cases that must not count as split.
        held(QList<ProductionPlan>{
            planOn("b10d", kBaseStream, dayOf2026(3, 10), 300, PlanScope::day),
            planOn("b10n", kBaseStream, dayOf2026(3, 10), 200, PlanScope::night),
            planOn("g10d", kBlastStream, dayOf2026(3, 10), 50, PlanScope::day),
            planOn("g10n", kBlastStream, dayOf2026(3, 10), 50, PlanScope::night),
            planOn("b11d", kBaseStream, dayOf2026(3, 11), 0, PlanScope::day),
            planOn("b11n", kBaseStream, dayOf2026(3, 11), 0, PlanScope::night),
            planOn("b3d", kBaseStream, dayOf2026(3, 3), 400, PlanScope::day),
            planOn("b3n", kBaseStream, dayOf2026(3, 3), 400, PlanScope::night)});
        ProductionPlanTarget base = targetOf("t-base", kBaseStream, dayOf2026(3, 1), 31000);
        // The note is there to be lost: a save of the target has to write the filed row back with
        // it, not a bare new one.
        base.notes = QStringLiteral("board figure");
        held(QList<ProductionPlanTarget>{base});
        signMarch({3});
    }
    // Runs the save to its end.
    bool saved(TrackerController& c) {
        // Waits for the save to end before reading its result. It is of no use while writes are
        // held, as it would wait for a write that nobody releases; those tests call save()
        // themselves.
        QFuture<bool> f = c.save();
        EXPECT_TRUE(waitFor(f));
        return f.result();
    }
    // A new row gets an id that cannot be foretold, so it is listed as "new". The filed rows keep
    // their ids, which makes the order of the writes readable.
    QStringList writtenIds() const {
        QStringList ids;
        for (const auto& [row, isNew] : store_->savedPlans) ids << (isNew ? QStringLiteral("new") : row.id);
        return ids;
    }
};

// ---- what is written -----------------------------------------------------------------------------

TEST_F(TrackerSaving, NothingDirtyWritesNothingAndChangesNoFlag) {
    TrackerController& c = open();
    // 0.004 away from the filed 900 is too little to count as a change. With nothing dirty the
    // save ends at once with true and touches neither the draft nor the error shown before.
    c.drafts = Cells{{{2, kCoalStream}, 900.004}};
    c.error = QStringLiteral("an earlier error");
    EXPECT_TRUE(saved(c));
    EXPECT_TRUE(store_->savedPlans.isEmpty());
    EXPECT_TRUE(store_->savedTargets.isEmpty());
    EXPECT_FALSE(c.saving());
    EXPECT_EQ(c.error(), std::optional<QString>("an earlier error"));
    EXPECT_EQ(c.drafts().size(), 1);
}

TEST_F(TrackerSaving, ADraftEqualToTheFiledFigureIsNotWrittenAndGoesWithTheSave) {
    TrackerController& c = open();
    // Three kinds of draft: equal to the filed 900, a 0 where nothing is filed, and a real change.
    // No row is the same as 0, so the 4th needs no write and the 5th is the only one. Once a save
    // does run, the two others leave the drafts with it.
    c.drafts = Cells{{{2, kCoalStream}, 900.0}, {{4, kCoalStream}, 0.0}, {{5, kCoalStream}, 450.0}};
    EXPECT_TRUE(saved(c));
    ASSERT_EQ(store_->savedPlans.size(), 1);
    const auto& [row, isNew] = store_->savedPlans[0];
    EXPECT_TRUE(isNew);
    EXPECT_EQ(row.plannedBcm, 450);
    EXPECT_EQ(row.planDate, dayOf2026(3, 5));
    // No row is filed for the 5th from which an organisation could be taken, so the new one gets
    // the site's.
    EXPECT_EQ(row.orgId, kSiteOrg);
    EXPECT_EQ(row.siteId, kSouthSite);
    EXPECT_EQ(row.shiftScope, PlanScope::both);
    EXPECT_TRUE(c.drafts().isEmpty());
    EXPECT_EQ(c.stored().value({5, kCoalStream}), 450) << "read back as filed";
    EXPECT_FALSE(c.saving());
}

TEST_F(TrackerSaving, ASplitDayIsSavedAsOneWholeDayRowAndItsShiftRowsAtZeroInOrder) {
    TrackerController& c = open();
    // The 10th is drafted ahead of the 2nd, yet the writes go by day. Two drafts make four writes:
    // the coal row, the new whole-day row of 600 and the two shift rows of the 10th.
    c.drafts = Cells{{{10, kBaseStream}, 600.0}, {{2, kCoalStream}, 950.0}};
    c.noteDrafts = QHash<CellKey, QString>{{{2, kCoalStream}, QStringLiteral("face 2")}};
    EXPECT_EQ(c.splitDays(), 1);
    EXPECT_TRUE(saved(c));
    EXPECT_EQ(writtenIds(), (QStringList{"p-m-coal-2", "new", "b10d", "b10n"})) << "by day, the whole-day row first";
    ASSERT_EQ(store_->savedPlans.size(), 4);
    EXPECT_EQ(store_->savedPlans[0].first.notes, std::optional<QString>("face 2"));
    EXPECT_EQ(store_->savedPlans[1].first.plannedBcm, 600);
    EXPECT_EQ(store_->savedPlans[1].first.shiftScope, PlanScope::both);
    // The shift rows are set to 0 and not removed. Left at 300 and 200 beside the new row, the
    // 10th would add up to 1,100 instead of 600.
    EXPECT_EQ(store_->savedPlans[2].first.plannedBcm, 0);
    EXPECT_EQ(store_->savedPlans[2].first.shiftScope, PlanScope::day);
    EXPECT_EQ(store_->savedPlans[3].first.plannedBcm, 0);
    EXPECT_EQ(store_->savedPlans[3].first.shiftScope, PlanScope::night);
    EXPECT_EQ(c.stored().value({10, kBaseStream}), 600);
    EXPECT_TRUE(c.noteDrafts().isEmpty());
    // The shift rows are still there, but at 0 they no longer make the day a split one, so a later
    // save need not write them again.
    EXPECT_EQ(c.splitDays(), 0);
}

TEST_F(TrackerSaving, SplitDaysCountsADayOnceAndNeitherShiftRowsOfZeroNorSignedDays) {
    TrackerController& c = open();
    // Four cells and one split day: the two streams of the 10th count once, the rows of the 11th
    // are at 0 and the 3rd is signed, so a save would not touch it.
    c.drafts = Cells{{{10, kBaseStream}, 600.0}, {{10, kBlastStream}, 90.0}, {{11, kBaseStream}, 70.0},
                     {{3, kBaseStream}, 900.0}};
    EXPECT_EQ(c.splitDays(), 1);
    c.drafts = Cells{{{11, kBaseStream}, 70.0}};
    EXPECT_EQ(c.splitDays(), 0);
}

// ---- failures ------------------------------------------------------------------------------------

TEST_F(TrackerSaving, AFailureAtTheThirdOfFiveWritesKeepsTheDraftsFromThereOnAndWritesNoTarget) {
    TrackerController& c = open();
    // Coal has no row on these days, so each cell is one write and the five go out in the order of
    // the days.
    c.drafts = Cells{{{4, kCoalStream}, 400.0}, {{5, kCoalStream}, 500.0}, {{6, kCoalStream}, 600.0},
                     {{7, kCoalStream}, 700.0}, {{8, kCoalStream}, 800.0}};
    c.targetDrafts = Targets{{kCoalStream, 9000.0}};
    c.remoteChanged = QSet<CellKey>{{4, kCoalStream}, {7, kCoalStream}};
    // The failures are keyed by the position of the write, counted from 0: 2 is the third, that of
    // the 6th.
    store_->planFailures.insert(2, std::make_exception_ptr(std::runtime_error("The mirror could not be written.")));
    LogCapture log;
    EXPECT_FALSE(saved(c));
    EXPECT_EQ(c.error(), std::optional<QString>(
                             "Saved 2 of 5 rows. The rest are still in your changes; try Save again."));
    EXPECT_TRUE(log.contains("tracker save: The mirror could not be written."));
    EXPECT_EQ(c.drafts(), (Cells{{{6, kCoalStream}, 600.0}, {{7, kCoalStream}, 700.0}, {{8, kCoalStream}, 800.0}}));
    EXPECT_EQ(c.stored().value({5, kCoalStream}), 500) << "what went through is filed";
    // Targets come after all the days, so a failure among the days means that none is tried. The
    // target draft waits for the next save.
    EXPECT_TRUE(store_->savedTargets.isEmpty());
    EXPECT_EQ(c.targetDrafts(), (Targets{{kCoalStream, 9000.0}}));
    EXPECT_EQ(c.remoteChanged(), (QSet<CellKey>{{7, kCoalStream}})) << "a saved cell loses its mark, an unsaved one keeps it";
    // Three cells and the target. The two that went through are filed and no longer count, so
    // pressing Save again writes just the rest.
    EXPECT_EQ(c.dirtyCount(), 4);
    EXPECT_FALSE(c.saving());
}

TEST_F(TrackerSaving, ARefusalForWantOfRightsNamesThePlanRightsAtTheSite) {
    const struct {
        const char* name;
        std::exception_ptr error;
        bool refused;
    } cases[] = {
        {"42501", std::make_exception_ptr(BackendError("42501", "Not allowed: this needs plan.manage at SPIT.", 403)), true},
        {"403", std::make_exception_ptr(BackendError("403", "Forbidden", 403)), true},
        {"401", std::make_exception_ptr(BackendError("401", "JWT expired", 401)), true},
        {"a duplicate", std::make_exception_ptr(BackendError("23505", "duplicate key", 409)), false},
        {"no backend error", std::make_exception_ptr(std::runtime_error("disk full")), false},
    };
    for (const auto& k : cases) {
        // An exception_ptr cannot be looked into, so it is thrown again to get at the error. It is
        // caught as std::exception, the type refused() is handed, which therefore has to tell a
        // backend error from any other by itself.
        try {
            std::rethrow_exception(k.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(TrackerController::refused(e), k.refused) << k.name;
        }
    }
    TrackerController& c = open();
    c.drafts = Cells{{{4, kCoalStream}, 400.0}, {{5, kCoalStream}, 500.0}};
    // The very first write is refused. The sentence then speaks of the rights and not of how many
    // rows were saved, since trying again would not help without them.
    store_->planFailures.insert(0, cases[0].error);
    EXPECT_FALSE(saved(c));
    EXPECT_EQ(c.error(), std::optional<QString>("Not saved: plan rights at SPIT are needed."));
    EXPECT_EQ(c.drafts().size(), 2);
    EXPECT_EQ(c.dirtyCount(), 2);
}

TEST_F(TrackerSaving, WithoutPlanRightsOrASiteNothingIsSavedAndTheSentenceSaysWhere) {
    TrackerController& c = open();
    c.drafts = Cells{{{4, kCoalStream}, 400.0}};
    // The rights are taken away after the controller was opened and the cell drafted, so the save
    // has to look at them when it is called. It stops before the first write and keeps the draft.
    grant({{kSouthSite, {"site.read"}}});
    EXPECT_FALSE(saved(c));
    EXPECT_EQ(c.error(), std::optional<QString>("Not saved. Filing the month needs plan rights at SPIT."));
    EXPECT_TRUE(store_->savedPlans.isEmpty());
    EXPECT_EQ(c.drafts().size(), 1);
    // Now the rights are there but the site is not among those read, so there is no code to name
    // and the sentence falls back on "this site".
    grant({{kSouthSite, {"site.read", "plan.manage"}}, {"site-x", {"plan.manage"}}});
    c.siteId = QStringLiteral("site-x");  // not among the sites the user reads
    EXPECT_FALSE(saved(c));
    EXPECT_EQ(c.error(), std::optional<QString>("Not saved. Filing the month needs plan rights at this site."));
    EXPECT_FALSE(c.saving());
}

// ---- targets --------------------------------------------------------------------------------------

TEST_F(TrackerSaving, TargetsAreWrittenAfterTheDaysWithTheirFiledRowOrAsNewRows) {
    ProductionPlanTarget blast = targetOf("t-blast", kBlastStream, dayOf2026(3, 1), 900);
    blast.orgId.clear();
    held(QList<ProductionPlanTarget>{blast});
    TrackerController& c = open();
    c.drafts = Cells{{{4, kCoalStream}, 400.0}};
    // A draft without a value is not the same as no draft: it asks for the filed target to be
    // cleared. 2 Burden and Blast gain have a filed row to write back, coal has none.
    c.targetDrafts = Targets{{kBaseStream, std::nullopt}, {kBlastStream, 950.0}, {kCoalStream, 4000.0}};
    EXPECT_TRUE(saved(c));
    ASSERT_EQ(store_->savedPlans.size(), 1);
    ASSERT_EQ(store_->savedTargets.size(), 3);
    // In the order of the streams' ids: 2 Burden, Blast gain, coal.
    const auto& [cleared, clearedNew] = store_->savedTargets[0];
    // Clearing is an update of the filed row, which keeps its id, note and organisation. The row
    // is not deleted.
    EXPECT_FALSE(clearedNew);
    EXPECT_EQ(cleared.id, "t-base");
    EXPECT_EQ(cleared.targetBcm, std::nullopt) << "a target of none clears the filed one";
    EXPECT_EQ(cleared.notes, std::optional<QString>("board figure"));
    EXPECT_EQ(cleared.orgId, kTrackerOrg);
    const auto& [blastRow, blastNew] = store_->savedTargets[1];
    EXPECT_FALSE(blastNew);
    EXPECT_EQ(blastRow.id, "t-blast");
    EXPECT_EQ(blastRow.orgId, kSiteOrg) << "a filed row without an organisation takes the site's";
    const auto& [coal, coalNew] = store_->savedTargets[2];
    EXPECT_TRUE(coalNew);
    // The length of a UUID in text form. The id itself differs from run to run, so only its size
    // can be checked.
    EXPECT_EQ(coal.id.size(), 36);
    EXPECT_EQ(coal.orgId, kSiteOrg);
    EXPECT_EQ(coal.siteId, kSouthSite);
    EXPECT_EQ(coal.month, Instant::localMidnight(QDate(2026, 3, 1)));
    EXPECT_EQ(coal.materialId, kCoalStream);
    EXPECT_EQ(coal.targetBcm, std::optional<double>(4000));
    EXPECT_TRUE(c.targetDrafts().isEmpty());
    // 2 Burden is missing here because targets() holds streams with a figure, while targetRows()
    // keeps the row itself. A target set later can thus go into that row again.
    EXPECT_EQ(c.targets(), (QMap<QString, double>{{kBlastStream, 950.0}, {kCoalStream, 4000.0}}));
    EXPECT_TRUE(c.targetRows().contains(kBaseStream)) << "the row stays, without a target";
}

TEST_F(TrackerSaving, AFailedTargetKeepsItsDraftAndThoseAfterIt) {
    const struct {
        const char* name;
        std::exception_ptr error;
        const char* sentence;
    } cases[] = {
        {"refused", std::make_exception_ptr(BackendError("42501", "Not allowed.", 403)),
         "Not saved: plan rights at SPIT are needed."},
        {"any other failure", std::make_exception_ptr(std::runtime_error("timed out")),
         "The days are saved; a month target is not. Try Save again."},
    };
    for (const auto& k : cases) {
        ProductionPlanTarget base = targetOf("t-base", kBaseStream, dayOf2026(3, 1), 31000);
        // The first case files 30,000 for 2 Burden. Without this reset the second would find its
        // draft equal to the filed target and have one write fewer.
        held(QList<ProductionPlanTarget>{base});  // as filed before the case
        store_->savedTargets.clear();
        // Position 1 is the second target, Blast gain. 2 Burden before it goes through and loses
        // its draft; coal after it is not tried and keeps its own.
        store_->targetFailures = {{1, k.error}};
        auto c = make();
        c->drafts = Cells{{{4, kCoalStream}, 400.0}};
        c->targetDrafts = Targets{{kBaseStream, 30000.0}, {kBlastStream, 950.0}, {kCoalStream, 4000.0}};
        EXPECT_FALSE(saved(*c)) << k.name;
        EXPECT_EQ(c->error(), std::optional<QString>(k.sentence)) << k.name;
        EXPECT_EQ(c->targetDrafts(), (Targets{{kBlastStream, 950.0}, {kCoalStream, 4000.0}})) << k.name;
        // The failed attempt is recorded too, so 2 stands for one target filed and one refused.
        EXPECT_EQ(store_->savedTargets.size(), 2) << k.name << ": no target after the failed one";
        EXPECT_TRUE(c->drafts().isEmpty()) << k.name << ": the days are saved";
    }
}

// ---- offline ------------------------------------------------------------------------------------------

TEST_F(TrackerSaving, OfflineTheSaveCompletesAndTheQueuedWritesAreCounted) {
    // Stands in for being offline: each write the store takes also leaves an upsert waiting in the
    // queue, under the table and id of its row.
    store_->onWrite = [this](const QString& table, const QString& id) {
        queue_->waiting << fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, table, id);
    };
    TrackerController& c = open();
    c.drafts = Cells{{{4, kCoalStream}, 400.0}, {{10, kBaseStream}, 600.0}};
    c.targetDrafts = Targets{{kCoalStream, 4000.0}};
    EXPECT_TRUE(saved(c));
    EXPECT_FALSE(c.error().has_value());
    EXPECT_TRUE(c.drafts().isEmpty());
    EXPECT_TRUE(c.targetDrafts().isEmpty());
    EXPECT_EQ(c.stored().value({4, kCoalStream}), 400) << "shown as filed";
    EXPECT_EQ(c.stored().value({10, kBaseStream}), 600);
    // One row for coal on the 4th, three for the split 10th (the whole day and two shifts at 0)
    // and the target make five.
    EXPECT_EQ(c.pendingWrites(), 5) << "four plan rows and a target wait";
}

// ---- edits while the writes are awaited ------------------------------------------------------------------

TEST_F(TrackerSaving, AFigureNoteOrTargetChangedWhileTheSaveRunsStaysDrafted) {
    store_->holdWrites = true;
    TrackerController& c = open();
    c.drafts = Cells{{{2, kCoalStream}, 1000.0}, {{5, kCoalStream}, 1200.0}, {{6, kCoalStream}, 1300.0},
                     {{7, kCoalStream}, 700.0}};
    c.targetDrafts = Targets{{kCoalStream, 4000.0}};
    QFuture<bool> save = c.save();
    // One write is held and not four, because the save waits for each answer before it sends the
    // next. That leaves room for edits at a known point, with the first write out and none
    // answered.
    ASSERT_EQ(store_->heldWrites.size(), 1);
    EXPECT_TRUE(c.saving());

    // The editors stay open while the server answers.
    ASSERT_TRUE(c.setCell({5, kCoalStream}, "", 1250));       // retyped
    ASSERT_TRUE(c.setCell({9, kCoalStream}, "", 400));        // a new cell
    // The tricky one: 900 equals the figure on file now, but the write of 1,000 is already on its
    // way. Judged against the old figure the edit would vanish and 1,000 would stay, so it must be
    // kept as a change.
    ASSERT_TRUE(c.setCell({2, kCoalStream}, "", 900));        // back to the figure filed before
    ASSERT_TRUE(c.setCell({6, kCoalStream}, "face 6", 1300)); // the same figure with a note
    c.setTarget(kCoalStream, 4500);

    // Each write is released as it appears, since the next is held only after the one before was
    // answered. The wait on a condition that is never true lets the event loop run for a moment so
    // that the save can go on.
    for (qsizetype released = 0; !save.isFinished();) {
        if (released < store_->heldWrites.size()) store_->releaseWrite(released++);
        waitFor([] { return false; }, 5);
    }
    EXPECT_EQ(store_->savedPlans.size(), 4);
    EXPECT_EQ(store_->savedTargets.size(), 1);
    EXPECT_EQ(store_->savedTargets[0].first.targetBcm, std::optional<double>(4000)) << "what the save began with";
    // All the writes went through, and still the result is false: true would tell the caller that
    // nothing is left to save.
    EXPECT_FALSE(save.result()) << "changes are left unwritten";
    EXPECT_FALSE(c.saving());
    EXPECT_EQ(c.stored().value({2, kCoalStream}), 1000);
    EXPECT_EQ(c.stored().value({7, kCoalStream}), 700);
    // The 7th is gone, as it was filed and not touched. The 6th stays although its 1,300 is now on
    // file, because the note typed meanwhile was not part of the write.
    EXPECT_TRUE(sameGrid(c.drafts(), Cells{{{2, kCoalStream}, 900.0},
                                           {{5, kCoalStream}, 1250.0},
                                           {{6, kCoalStream}, 1300.0},
                                           {{9, kCoalStream}, 400.0}}));
    EXPECT_EQ(c.noteDrafts(), (QHash<CellKey, QString>{{{6, kCoalStream}, "face 6"}}));
    EXPECT_EQ(c.targetDrafts(), (Targets{{kCoalStream, 4500.0}}));
    EXPECT_EQ(c.dirtyKeys(), (QList<CellKey>{{2, kCoalStream}, {5, kCoalStream}, {6, kCoalStream}, {9, kCoalStream}}));
    // Four cells and the target. The shell must show the same number, as it has no count of its
    // own to go by here.
    EXPECT_EQ(c.dirtyCount(), 5);
    EXPECT_EQ(shell_->unsavedPlanChanges(), 5);

    // The next save files them.
    store_->holdWrites = false;
    // With the writes no longer held, the helper can run the save to its end. The 2nd is filed at
    // 900 once more, the figure it had before the first save.
    EXPECT_TRUE(saved(c));
    EXPECT_EQ(c.stored().value({5, kCoalStream}), 1250);
    EXPECT_EQ(c.stored().value({2, kCoalStream}), 900);
    EXPECT_EQ(c.dirtyCount(), 0);
}

TEST_F(TrackerSaving, DraftsDiscardedWhileTheSaveRunsStayDiscarded) {
    store_->holdWrites = true;
    TrackerController& c = open();
    c.drafts = Cells{{{5, kCoalStream}, 1200.0}};
    QFuture<bool> save = c.save();
    ASSERT_EQ(store_->heldWrites.size(), 1);
    // The write of the 5th is already out and cannot be called back, so discarding affects the
    // drafts alone. When the save ends it must neither bring the 5th back nor clear the 9th, which
    // was drafted after it began.
    c.discard();
    c.drafts = Cells{{{9, kCoalStream}, 400.0}};
    store_->releaseWrite(0);
    ASSERT_TRUE(waitFor(save));
    EXPECT_EQ(c.drafts(), (Cells{{{9, kCoalStream}, 400.0}})) << "nothing comes back";
    EXPECT_EQ(c.stored().value({5, kCoalStream}), 1200) << "the write asked for went through";
}

// ---- days signed since they were drafted ---------------------------------------------------------------

TEST_F(TrackerSaving, CellsOfDaysSignedSinceTheyWereDraftedAreLeftAsFiled) {
    TrackerController& c = open();
    c.drafts = Cells{{{6, kCoalStream}, 1300.0}, {{7, kCoalStream}, 700.0}, {{8, kCoalStream}, 800.0}};
    c.noteDrafts = QHash<CellKey, QString>{{{8, kCoalStream}, QStringLiteral("late")}};
    // The Logsheet's approval of the 6th and the 8th arrives.
    held(QList<Shift>{dayShift("a6", QDate(2026, 3, 6), ShiftStatus::approved),
                      nightShift("a8", QDate(2026, 3, 8), ShiftStatus::closed)});
    // The approvals reach the controller through this read. A single approved day shift or closed
    // night shift is enough to sign its day; the 3rd was signed by the fixture.
    c.readLocal();
    ASSERT_EQ(c.signedDays(), (QSet<int>{3, 6, 8}));
    // The read leaves the drafts alone, so the cells of the signed days still count as changes. It
    // is the save that sorts them out.
    ASSERT_EQ(c.dirtyCount(), 3);
    EXPECT_TRUE(saved(c));
    ASSERT_EQ(store_->savedPlans.size(), 1);
    EXPECT_EQ(store_->savedPlans[0].first.planDate, dayOf2026(3, 7));
    // Counts the signed days that had a draft, the 6th and the 8th, and not the 3rd. Their figures
    // and the note of the 8th are dropped, and the save still succeeds, as leaving them is no
    // failure.
    EXPECT_EQ(c.notice(), std::optional<QString>("2 signed days left as filed."));
    EXPECT_TRUE(c.drafts().isEmpty());
    EXPECT_TRUE(c.noteDrafts().isEmpty());
    EXPECT_FALSE(c.stored().contains({6, kCoalStream}));
    EXPECT_EQ(c.dirtyCount(), 0);

    // The notice belongs to a single save. A later one without signed days has to clear it, or the
    // old count would go on showing.
    c.drafts = Cells{{{9, kCoalStream}, 900.0}};
    EXPECT_TRUE(saved(c));
    EXPECT_FALSE(c.notice().has_value()) << "no signed day this time";
}

}  // namespace
}  // namespace qrd::test
