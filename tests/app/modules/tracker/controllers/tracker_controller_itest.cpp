// The tracker controller against a backend of the suite's own: loading South
// Pit's month, the derived streams, changes from other devices, pruning and
// rights.
#include "tests/app/modules/tracker/controllers/tracker_online.h"

#include "app/core/uuid.h"
#include "app/data/remote_authoritative.h"

namespace qrd::test {
namespace {

// The controller's figures are checked two ways: the plan against fixed numbers, and the signed
// days and actuals against rows read over REST straight from the server, so an error in the mirror
// cannot hide behind itself.
TEST_F(TrackerOnline, APlannerLoadsSouthPitsMonthIntoAFreshMirrorWithTheMonthsActuals) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open();
    ASSERT_EQ(c.sites->size(), 2) << "North Pit and South Pit; never Basalt Pit";
    EXPECT_EQ(c.siteId(), std::optional<QString>(kSouthPit));
    EXPECT_EQ(c.month(), QDate(2026, 3, 1));
    EXPECT_TRUE(c.canEdit()) << "a production manager holds plan.manage";
    EXPECT_FALSE(c.error().has_value());
    const auto base = c.baseId();
    const auto blast = c.blastGainId();
    // The ids are optionals dereferenced from here on, so a missing stream has to end the test at
    // this point.
    ASSERT_TRUE(base && blast);
    EXPECT_EQ(streamNamed("2 Burden"), base);

    // The filed month: 1,000 a day, the 10th and the 11th per shift.
    EXPECT_EQ(c.stored().value({1, *base}), 1000);
    EXPECT_EQ(c.stored().value({10, *base}), 1000);
    // The filed rows are keyed by stream, day and scope, while the stored grid adds up the rows of
    // a day. The 10th therefore has a day-shift row of 600 and no whole-day row, yet its cell
    // above reads 1,000.
    EXPECT_EQ(c.filedRows().value(RowKey{*base, 10, PlanScope::day}).plannedBcm, 600);
    EXPECT_FALSE(c.filedRows().contains(RowKey{*base, 10, PlanScope::both}));
    // 31 days at 1,000 give 31,000, the same as the filed target on the next line.
    EXPECT_EQ(tracker_math::streamTotal(c.stored(), *base, c.days()), 31000);
    EXPECT_EQ(c.targets().value(*base), 31000);
    EXPECT_EQ(c.lastMonthGrid().value({28, *base}), 800);
    EXPECT_TRUE(c.shownIds->contains(*base));

    // The signed days are the server's approved and closed shifts of the month.
    QSet<int> signedOnServer;
    // The range is half open, from 1 March up to but not including 1 April, so the 31st counts.
    // Several shifts of one day fall together in the set.
    for (const auto& v : rest("shifts?select=shift_date&site_id=eq." + kSouthPit +
                              "&status=in.(approved,closed)&shift_date=gte.2026-03-01&shift_date=lt.2026-04-01")) {
        signedOnServer.insert(QDate::fromString(v.toObject()["shift_date"].toString(), Qt::ISODate).day());
    }
    EXPECT_FALSE(signedOnServer.isEmpty());
    EXPECT_EQ(c.signedDays(), signedOnServer);

    // The month's actuals, as the procedure sums them.
    ASSERT_TRUE(c.monthRead());
    EXPECT_FALSE(c.monthFailed());
    QMap<QString, double> baseActual;
    const auto dozer = streamNamed("Dozer gain");
    ASSERT_TRUE(dozer);
    for (const QVariantMap& row : c.monthRows()) {
        EXPECT_NE(row.value("material_id").toString(), *dozer) << "dozer-gain loads carry no BCM";
        if (row.value("material_id").toString() == *base) baseActual.insert(row.value("day").toString(), row.value("actual_bcm").toDouble());
    }
    // Comparing the whole map also catches a row for a day that should have none, which looking up
    // the three days one by one would miss.
    EXPECT_EQ(baseActual, (QMap<QString, double>{{"2026-03-02", 560.0}, {"2026-03-03", 600.0}, {"2026-03-04", 600.0}}))
        << "a reversal counts, a stood unit and an ended load do not";

    // Another stream's day against the server's own rows of that day.
    const QJsonArray overburden = rest("materials?select=id&name=eq.Overburden&site_id=eq." + kSouthPit);
    ASSERT_EQ(overburden.size(), 1);
    const QString waste = overburden[0].toObject()["id"].toString();
    QStringList shiftIds;
    for (const auto& v : rest("shifts?select=id&site_id=eq." + kSouthPit + "&shift_date=eq.2026-03-03")) {
        shiftIds << v.toObject()["id"].toString();
    }
    ASSERT_EQ(shiftIds.size(), 2);
    double expected = 0;
    for (const QString& shift : shiftIds) {
        // One shift at a time, so no answer reaches the server's row cap.
        const QJsonArray rows = rest("production_transactions?select=bcm,loads,factor&material_id=eq." + waste +
                                     "&shift_id=eq." + shift + "&end_date=is.null&kind=neq.stood");
        // A full page of 1,000 rows could have been cut short by the server, and the expected sum
        // would then be too low without any sign of it.
        ASSERT_LT(rows.size(), 1000);
        for (const auto& v : rows) {
            const QJsonObject t = v.toObject();
            // A load's own BCM wins where the row has one. Only a null falls back to loads times
            // factor, so 10 loads at a factor of 40 would add 400.
            expected += t["bcm"].isNull() ? t["loads"].toDouble() * t["factor"].toDouble() : t["bcm"].toDouble();
        }
    }
    // Without this check an empty answer on both sides, 0 against 0, would pass the comparison
    // below.
    EXPECT_GT(expected, 0);
    double answered = 0;
    for (const QVariantMap& row : c.monthRows()) {
        if (row.value("material_id").toString() == waste && row.value("day").toString() == "2026-03-03") {
            answered = row.value("actual_bcm").toDouble();
        }
    }
    // Both sides add up doubles, possibly in another order, so they are compared within 0.001 and
    // not for equality.
    EXPECT_NEAR(answered, expected, 0.001);
}

TEST_F(TrackerOnline, TheDerivedRehandleStreamFollowsTwoBurdenAtTheDemoFactors) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open();
    ASSERT_TRUE(c.factors().has_value());
    EXPECT_DOUBLE_EQ(*c.factors()->rehandlePct, 0.05) << "5 % held as a fraction";
    EXPECT_DOUBLE_EQ(*c.factors()->blastGainPct, 0.03);
    const auto base = c.baseId();
    const auto rehandle = c.rehandleId();
    const auto blast = c.blastGainId();
    ASSERT_TRUE(base && rehandle && blast);
    // No derived cell may count as typed over here. The rules are given this set, so an overridden
    // cell could explain the empty result below without the figures following the factors.
    for (int day = 1; day <= c.days(); ++day) {
        EXPECT_FALSE(c.overridden->contains({day, *rehandle})) << "day " << day;
        EXPECT_FALSE(c.overridden->contains({day, *blast})) << "day " << day;
    }
    QList<int> days;
    for (int d = 1; d <= c.days(); ++d) days << d;
    // The rules over the filed month leave nothing to draft: the filed figures follow them.
    EXPECT_TRUE(tracker_math::applyRules({}, base, blast, c.factors()->blastGainPct, days, c.stored(), c.signedDays(),
                                         c.overridden(), rehandle, c.factors()->rehandlePct)
                    .isEmpty());
    // A new base figure moves the rehandle stream by 5 %.
    const TrackerGrid moved = tracker_math::applyRules({{{20, *base}, 2000.0}}, base, blast, c.factors()->blastGainPct,
                                                       {20}, c.stored(), c.signedDays(), c.overridden(), rehandle,
                                                       c.factors()->rehandlePct);
    // The day's draft of 2,000 replaces the filed 1,000: 2,000 x 0.05 is 100 for the rehandle
    // stream and 2,000 x 0.03 is 60 for blast gain.
    EXPECT_EQ(moved.value({20, *rehandle}), 100);
    EXPECT_EQ(moved.value({20, *blast}), 60);
}

TEST_F(TrackerOnline, ARowChangedOverRestWhileDraftedIsMarkedChangedOnceTheFeedBringsIt) {
    signIn(QStringLiteral("production@kestrel.test"));
    followFeed();
    TrackerController& c = open();
    const auto base = c.baseId();
    ASSERT_TRUE(base);
    const ProductionPlan filed = c.filedRows().value(RowKey{*base, 20, PlanScope::both});
    // A lookup that finds nothing gives a default row with an empty id, and the PATCH below would
    // then aim at no row at all.
    ASSERT_FALSE(filed.id.isEmpty());
    // Both days carry a draft but only the 20th is changed on the server, so the 21st shows that
    // the mark goes by cell and not by month.
    c.drafts = TrackerGrid{{{20, *base}, 1500.0}, {{21, *base}, 1400.0}};
    // The mine manager files the 20th anew on another computer.
    const Answer changed = be_->json("PATCH", "/rest/v1/production_plan?id=eq." + filed.id,
                                     QJsonObject{{"planned_bcm", 1100}}, be_->token("manager@kestrel.test"),
                                     {{"Prefer", "return=minimal"}});
    ASSERT_LT(changed.status, 300) << changed.body.constData();
    // The PATCH answer says nothing about the mirror; the change comes in later through the feed,
    // so the test waits for the mark before it reads the stored figure.
    ASSERT_TRUE(waitFor([&] { return c.remoteChanged->contains({20, *base}); }, kLong));
    EXPECT_EQ(c.stored().value({20, *base}), 1100);
    EXPECT_FALSE(c.remoteChanged->contains({21, *base}));
    EXPECT_EQ(c.drafts().value({20, *base}), 1500) << "the draft stays";
}

TEST_F(TrackerOnline, ASupersededRowIsPrunedAndOneWhoseWriteWaitsStays) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open();
    const auto base = c.baseId();
    ASSERT_TRUE(base);
    const ProductionPlan day15 = c.filedRows().value(RowKey{*base, 15, PlanScope::both});
    const ProductionPlan day16 = c.filedRows().value(RowKey{*base, 16, PlanScope::both});
    ASSERT_FALSE(day15.id.isEmpty());
    ASSERT_FALSE(day16.id.isEmpty());

    // The 15th under another id, as an earlier copy of the mirror held it.
    ProductionPlan stale = day15;
    // With a new id and no primary key the copy is kept as a row of its own beside the real one,
    // while its stream, day and scope stay the same. That shared key is what makes it superseded.
    stale.id = uuid::uuidV4();
    stale.primaryKey.reset();
    stale.plannedBcm = 900;
    RemoteAuthoritative().mirror(QList<ProductionPlan>{stale});
    // The 16th filed here under a new id while the server cannot be reached.
    const int cut = fault(QJsonObject{{"method", "POST"}, {"path", "/rest/v1/production_plan"}});
    ASSERT_GT(cut, 0);
    ProductionPlan mine = day16;
    mine.id = uuid::uuidV4();
    mine.primaryKey.reset();
    mine.plannedBcm = 1250;
    await(c.store().savePlan(mine, true));
    // Pruning spares a row because its id is among the queued writes, so the write has to be
    // waiting before the plan is pulled.
    ASSERT_TRUE(c.store().queuedIds<ProductionPlan>().contains(mine.id));
    EXPECT_EQ(c.store().queued(), 1);

    await(c.pullPlan());
    Query byId;
    byId.eq(QStringLiteral("id"), stale.id);
    EXPECT_TRUE(AppRepository::instance().getLocal<ProductionPlan>(byId).isEmpty()) << "the superseded row is forgotten";
    // The same query is used three times with only its value exchanged: the stale id, the unsent
    // one and the server's own.
    byId.where[0].value = mine.id;
    EXPECT_EQ(AppRepository::instance().getLocal<ProductionPlan>(byId).size(), 1) << "the unsent row stays";
    byId.where[0].value = day15.id;
    EXPECT_EQ(AppRepository::instance().getLocal<ProductionPlan>(byId).size(), 1);
    // The pull changes the mirror and not the grid, so the mirror is read again before the cell is
    // checked. The 15th is back at 1,000, with nothing left of the stale 900.
    c.readLocal();
    EXPECT_EQ(c.stored().value({15, *base}), 1000);
    EXPECT_EQ(c.pendingWrites(), 0) << "counted by the next load";
    await(c.load());
    EXPECT_EQ(c.pendingWrites(), 1);
}

TEST_F(TrackerOnline, ASiteSupervisorReadsNorthPitOnlyAndMayNotFileIt) {
    signIn(QStringLiteral("sitesup@kestrel.test"));
    TrackerController& c = open();
    ASSERT_EQ(c.sites->size(), 1);
    EXPECT_EQ(c.sites->first().code, "NPIT");
    // South Pit is set in the shell, but the choice is made among the readable sites, which leaves
    // North Pit.
    EXPECT_EQ(c.siteId(), std::optional<QString>(kNorthPit)) << "the shell's South Pit is not readable";
    EXPECT_FALSE(c.canEdit());
    EXPECT_FALSE(c.materials->isEmpty());
    EXPECT_FALSE(c.stored->isEmpty());
    EXPECT_TRUE(c.monthRead()) << "the month section reads North Pit's actuals";
}

TEST_F(TrackerOnline, AnOrganisationAdministratorWithSiteManageAloneFilesATargetTheServerTakes) {
    signIn(QStringLiteral("orgadmin@kestrel.test"));
    TrackerController& c = open();
    ASSERT_EQ(c.siteId(), std::optional<QString>(kSouthPit));
    EXPECT_TRUE(c.canEdit());
    const auto blast = c.blastGainId();
    ASSERT_TRUE(blast);
    // No target may be on file yet, so that the save below creates a row and does not amend one.
    ASSERT_FALSE(c.targetRows().contains(*blast));
    ProductionPlanTarget target;
    target.id = uuid::uuidV4();
    target.orgId = kKestrel;
    target.siteId = kSouthPit;
    target.month = Instant::localMidnight(c.month());
    target.materialId = *blast;
    target.targetBcm = 930;
    await(c.store().saveTarget(target, true));
    // The save may finish while the write is still in the queue. Asking the server before the
    // queue is empty could find no row.
    ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    const QJsonArray onServer = rest("production_plan_target?select=id,month,target_bcm&id=eq." + target.id);
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer[0].toObject()["target_bcm"].toDouble(), 930);
    // The month is held here as an instant at local midnight but filed as a plain date. A
    // conversion through UTC in a zone ahead of it would give 28 February.
    EXPECT_EQ(onServer[0].toObject()["month"].toString(), "2026-03-01");
    await(c.load());
    EXPECT_EQ(c.targets().value(*blast), 930);
}

TEST_F(TrackerOnline, TheMonthsProcedureRefusesAnotherOrganisationsSite) {
    signIn(QStringLiteral("production@kestrel.test"));
    TrackerController& c = open();
    auto refused = c.store().monthRows(kBasaltPit, c.month());
    ASSERT_TRUE(waitFor(refused, kLong));
    try {
        // Waiting on a finished future rethrows the exception it holds. Reaching the next line
        // therefore means that the server answered, and an exception of another type leaves the
        // block and fails the test.
        refused.waitForFinished();
        ADD_FAILURE() << "Basalt Pit's month was read";
    } catch (const BackendError& e) {
        // 42501 is PostgreSQL's code for insufficient privilege, so the refusal comes from the
        // database and not from a check in the client.
        EXPECT_EQ(e.code(), "42501");
        EXPECT_EQ(e.message(), "Not allowed: this needs site.read at that site.");
    }
}

}  // namespace
}  // namespace qrd::test
