// Saving South Pit's month against a backend of the suite's own, as the
// production manager: the rows the server holds after a save, a save while
// every request is dropped and the queue's drain after it, a refusal, and a
// shift approved while a draft of its day waited.
#include "tests/app/modules/tracker/controllers/tracker_online.h"

namespace qrd::test {
namespace {

TEST_F(TrackerOnline, TheServerHoldsTheRowsOfTheSaveTheSplitDayAsOneWholeDayRowAndTheTargets) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open(recorded_);
    ASSERT_TRUE(c.canEdit());
    draftTheMonth(c);
    EXPECT_EQ(c.splitDays(), 1);
    // Worked out while the drafts still stand, since a save that goes through empties them and
    // leaves nothing to derive the rows from.
    const QList<PlanWrite> expected = expectedWrites(c);
    QFuture<bool> saved = c.save();
    ASSERT_TRUE(waitFor(saved, kLong));
    EXPECT_TRUE(saved.result());
    EXPECT_FALSE(c.error().has_value()) << c.error().value_or("").toStdString();
    EXPECT_EQ(c.dirtyCount(), 0);
    expectSameWrites(recorded_->plans, expected);
    // A finished save means that the writes were made or queued. The server's rows are compared
    // only once the queue is empty, or the check could run ahead of the last write.
    ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    expectOnServer(recorded_->plans);
    EXPECT_DOUBLE_EQ(serverTarget(*c.blastGainId()), 1000);
    EXPECT_DOUBLE_EQ(serverTarget(*dozerGain()), 2700) << "the spread's total is its target";
    EXPECT_EQ(c.stored().value({10, *c.baseId()}), 1200);
    EXPECT_EQ(c.pendingWrites(), 0);
}

TEST_F(TrackerOnline, WithEveryRequestDroppedTheSaveCompletesAtOnceAndTheDrainFilesEachRowOnce) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open(recorded_);
    draftTheMonth(c);
    const QList<PlanWrite> expected = expectedWrites(c);
    // The empty match applies to all requests. It is set after open() and draftTheMonth(), as the
    // month has to be loaded from the server before the connection is cut.
    ASSERT_GT(fault(QJsonObject{}), 0);  // every request of this test
    QFuture<bool> saved = c.save();
    ASSERT_TRUE(waitFor(saved, kLong));
    EXPECT_TRUE(saved.result()) << "a write the queue keeps counts as saved";
    EXPECT_FALSE(c.error().has_value());
    EXPECT_TRUE(c.drafts().isEmpty());
    EXPECT_EQ(c.stored().value({10, *c.baseId()}), 1200) << "shown as filed";
    // Each recorded plan row and target waits as one entry of its own, so the count shows that
    // nothing was lost or queued twice.
    EXPECT_EQ(c.pendingWrites(), recorded_->plans.size() + recorded_->targets.size());
    expectSameWrites(recorded_->plans, expected);
    // Nothing has reached the server yet: the 10th is still filed per shift.
    QMap<QString, double> tenth;
    // The server is asked directly, past the controller, which already shows 1,200 for the 10th.
    // It still has 600 and 400 by shift and no whole-day row.
    for (const auto& v : rest("production_plan?select=shift_scope,planned_bcm&plan_date=eq.2026-03-10&material_id=eq." + *c.baseId())) {
        tenth.insert(v.toObject()["shift_scope"].toString(), v.toObject()["planned_bcm"].toDouble());
    }
    EXPECT_EQ(tenth, (QMap<QString, double>{{"day", 600.0}, {"night", 400.0}}));

    // The fault has to go before the wait, because the queue cannot drain while requests are
    // dropped. After the drain the rows must equal those recorded at the save.
    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    expectOnServer(recorded_->plans);
    EXPECT_DOUBLE_EQ(serverTarget(*c.blastGainId()), 1000);
    // The month is loaded again before the count is read, so this also shows that a reload after
    // the drain brings back no drafts.
    await(c.load());
    EXPECT_EQ(c.pendingWrites(), 0);
    EXPECT_EQ(c.dirtyCount(), 0);
}

TEST_F(TrackerOnline, ASaveTheServerRefusesForRightsSaysSoAndKeepsTheDrafts) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open(recorded_);
    const QString base = *c.baseId();
    ASSERT_TRUE(c.setCell({20, base}, "", 1500));
    ASSERT_TRUE(c.setCell({21, base}, "", 1400));
    const QJsonObject refusal{{"code", "42501"}, {"message", "Not allowed: this needs plan.manage at SPIT."}};
    // Only a POST to the plan table is refused; reading the rows at the end of the test is not
    // touched. Unlike a dropped request, a refusal is an answer, so the write is not kept in the
    // queue as saved.
    ASSERT_GT(fault(QJsonObject{{"method", "POST"}, {"path", "/rest/v1/production_plan"}},
                    QJsonObject{{"status", 403}, {"body", refusal}}),
              0);
    QFuture<bool> saved = c.save();
    ASSERT_TRUE(waitFor(saved, kLong));
    EXPECT_FALSE(saved.result());
    EXPECT_EQ(c.error(), std::optional<QString>("Not saved: plan rights at SPIT are needed."));
    // Two cells are drafted and one write is recorded, the refused one. The 21st is not tried, and
    // both figures stay drafted for a later save.
    EXPECT_EQ(recorded_->plans.size(), 1) << "the first refusal stops the writes";
    EXPECT_EQ(c.drafts().value({20, base}), 1500);
    EXPECT_EQ(c.drafts().value({21, base}), 1400);
    EXPECT_TRUE(recorded_->targets.isEmpty());
    EXPECT_FALSE(c.saving());
    const QJsonArray onServer = rest("production_plan?select=planned_bcm&plan_date=eq.2026-03-20&shift_scope=eq.both&material_id=eq." + base);
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer[0].toObject()["planned_bcm"].toDouble(), 1000) << "the server keeps its plan";
}

TEST_F(TrackerOnline, AShiftApprovedWhileADraftOfItsDayWaitedLeavesThatDayAsFiled) {
    signIn(QStringLiteral("production@kestrel.test"));
    // The test depends on the feed: the approval is made on the server by another user and has to
    // reach this controller without a reload.
    followFeed();
    TrackerController& c = open(recorded_);
    const QString base = *c.baseId();
    ASSERT_FALSE(c.signedDays->contains(5)) << "the 5th's day shift runs";
    // The 5th can still be drafted because its shift is not signed yet. The 20th is drafted along
    // with it to show that a signed day does not hold back the others.
    ASSERT_TRUE(c.setCell({5, base}, "", 1500));
    ASSERT_TRUE(c.setCell({20, base}, "", 1200));

    // The shift supervisor signs the running shift off on another computer.
    const QJsonArray running = rest("shifts?select=id&site_id=eq." + kSouthPit + "&shift_date=eq.2026-03-05&shift_type=eq.day");
    ASSERT_EQ(running.size(), 1);
    const Answer approved =
        be_->json("PATCH", "/rest/v1/shifts?id=eq." + running[0].toObject()["id"].toString(),
                  QJsonObject{{"status", "approved"}}, be_->token("manager@kestrel.test"), {{"Prefer", "return=minimal"}});
    ASSERT_LT(approved.status, 300) << approved.body.constData();
    // The save must not start before the approval has arrived, or the 5th would still count as
    // open and its 1,500 would be written. The arrival alone does not drop the draft; the save
    // does that.
    ASSERT_TRUE(waitFor([&] { return c.signedDays->contains(5); }, kLong));
    EXPECT_TRUE(c.drafts().contains({5, base})) << "the draft waits";

    QFuture<bool> saved = c.save();
    ASSERT_TRUE(waitFor(saved, kLong));
    EXPECT_TRUE(saved.result());
    EXPECT_EQ(c.notice(), std::optional<QString>("1 signed day left as filed."));
    // The plan date of a row is a point in time, so it is turned into its calendar day before the
    // day number is compared.
    for (const PlanWrite& w : recorded_->plans) {
        EXPECT_NE(pace_math::calendarDayOf(w.row.planDate).date().day(), 5) << "nothing of the 5th is written";
    }
    EXPECT_FALSE(c.drafts().contains({5, base}));
    // Both days are read from the server only after the queue has drained. Otherwise the old 1,000
    // on the 5th could simply mean that a write was still under way.
    ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    const QJsonArray fifth = rest("production_plan?select=planned_bcm&plan_date=eq.2026-03-05&shift_scope=eq.both&material_id=eq." + base);
    ASSERT_EQ(fifth.size(), 1);
    EXPECT_EQ(fifth[0].toObject()["planned_bcm"].toDouble(), 1000) << "the plan the shift was judged by";
    const QJsonArray twentieth = rest("production_plan?select=planned_bcm&plan_date=eq.2026-03-20&shift_scope=eq.both&material_id=eq." + base);
    ASSERT_EQ(twentieth.size(), 1);
    EXPECT_EQ(twentieth[0].toObject()["planned_bcm"].toDouble(), 1200);
}

}  // namespace
}  // namespace qrd::test
