// The plan against what was moved: the month's actuals, the closed days, the
// month band with its group rows and units, and the respread of what a
// stream is behind.
#include <gtest/gtest.h>

#include "tests/app/modules/tracker/controllers/tracker_month_fixture.h"

namespace qrd::test {
namespace {

// ---- actuals and closed days ----------------------------------------------------------------------

TEST_F(TrackerMonth, TheClosedDaysAreTheDaysBeforeTodaysProductionDay) {
    TrackerController& c = open();
    // The cases turn on the production day, not the calendar day. At 05:30 on 1 April it is still
    // 31 March, so March has 31 as today and 30 closed days, while April has no today and none
    // closed. A month without a today is either closed in full, as February with its 28 days, or
    // not at all.
    const struct {
        const char* name;
        QDateTime now;
        QDate month;
        std::optional<int> today;
        int closed;
    } cases[] = {
        {"on the 1st", QDateTime(QDate(2026, 3, 1), QTime(10, 0)), QDate(2026, 3, 1), 1, 0},
        {"on the 15th", QDateTime(QDate(2026, 3, 15), QTime(10, 0)), QDate(2026, 3, 1), 15, 14},
        {"last month", QDateTime(QDate(2026, 3, 5), QTime(10, 40)), QDate(2026, 2, 1), std::nullopt, 28},
        {"next month", QDateTime(QDate(2026, 3, 5), QTime(10, 40)), QDate(2026, 4, 1), std::nullopt, 0},
        {"the 1st before the day starts, in the new month", QDateTime(QDate(2026, 4, 1), QTime(5, 30)),
         QDate(2026, 4, 1), std::nullopt, 0},
        {"the 1st before the day starts, in the month before", QDateTime(QDate(2026, 4, 1), QTime(5, 30)),
         QDate(2026, 3, 1), 31, 30},
    };
    // One controller serves all the cases, so both answers must follow the clock and the month
    // shown. refreshClock() comes after the change of clockNow_, as the shell has to take up the
    // new time before the controller is asked.
    for (const auto& k : cases) {
        clockNow_ = k.now;
        shell_->refreshClock();
        c.month = k.month;
        EXPECT_EQ(c.today(), k.today) << k.name;
        EXPECT_EQ(c.closedDays(), k.closed) << k.name;
    }
}

TEST_F(TrackerMonth, TheActualsTakeTheLaterRowOfACellAndPassOverRowsTheyCannotRead) {
    TrackerController& c = open();
    // This row and the next carry a figure of 5 for 2 Burden on the 4th. Were either read in spite
    // of its missing field, the expected grid would hold a cell of 2 Burden on a day where it has
    // none.
    QVariantMap noStream = actualRow(kBaseStream, "2026-03-04", 5);
    noStream.remove("material_id");
    QVariantMap noDay = actualRow(kBaseStream, "2026-03-04", 5);
    noDay.remove("day");
    // A missing figure and a null one are both read as 0 and keep their cell. The figure sent as
    // text further down is treated otherwise: its row is passed over, so Blast gain has no cell on
    // the 4th.
    QVariantMap noFigure = actualRow(kCoalStream, "2026-03-04", 0);
    noFigure.remove("actual_bcm");
    QVariantMap nullFigure = actualRow(kRehandleStream, "2026-03-04", 0);
    nullFigure.insert("actual_bcm", QVariant::fromValue(nullptr));
    QVariantMap textFigure = actualRow(kBlastStream, "2026-03-04", 0);
    textFigure.insert("actual_bcm", "12");
    QVariantMap numberedDay = actualRow(kBlastStream, "2026-03-05", 0);
    numberedDay.insert("day", 5);
    c.monthRows = QList<QVariantMap>{
        actualRow(kBaseStream, "2026-03-02", 560), actualRow(kBaseStream, "2026-03-02", 600),
        actualRow(kBaseStream, "2026-02-28", 700), actualRow(kBaseStream, "2026-04-01", 700),
        actualRow(kBaseStream, "not a day", 700), noStream, noDay, noFigure, nullFigure, textFigure, numberedDay,
        actualRow(kCoalStream, "2026-03-31", 12.5)};
    // The second row of the 2nd replaces the first: 600, not 560 + 600 = 1,160. The rows of 28
    // February and 1 April fall outside the month shown and must not land on a day of March, while
    // the 31st still counts. A day given as the number 5 is no readable day.
    EXPECT_EQ(c.actual(), (TrackerGrid{{{2, kBaseStream}, 600.0},
                                       {{4, kCoalStream}, 0.0},
                                       {{4, kRehandleStream}, 0.0},
                                       {{31, kCoalStream}, 12.5}}));
    EXPECT_EQ(c.kindOf().value(kCoalStream), MaterialKind::coal);
    EXPECT_EQ(c.kindOf().size(), 4);
    // perDay lists the whole month from index 0, so base[1] is the 2nd. A day without a row reads
    // 0 and the list keeps its 31 entries.
    const QList<double> base = c.perDay(c.actual(), kBaseStream);
    ASSERT_EQ(base.size(), 31);
    EXPECT_EQ(base[1], 600);
    EXPECT_EQ(base[0], 0);
}

// ---- the month band -------------------------------------------------------------------------------

TEST_F(TrackerMonth, TheMonthBandJudgesTheFiledPlanAndGroupsTheStreamsInTheirUnits) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    factorsOfMarch(0.12, 0.03, 1.5);
    QMap<int, double> everyDay;
    for (int d = 1; d <= 31; ++d) everyDay.insert(d, 100);
    // 100 BCM a day at a density of 1.5 is 150 t a day, 4,650 t for the month. The target held
    // below is 3,000 BCM or 4,500 t, so the two sums tell whether the band took the target or the
    // plan total.
    fileMarch(kCoalStream, everyDay);
    for (int d = 1; d <= 31; ++d) everyDay.insert(d, 1000);
    fileMarch(kBaseStream, everyDay);
    held(QList<ProductionPlanTarget>{targetOf("t-coal", kCoalStream, dayOf2026(3, 1), 3000)});
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-02", 600), actualRow(kBaseStream, "2026-03-03", 600),
                           actualRow(kCoalStream, "2026-03-02", 80), actualRow(kRehandleStream, "2026-03-03", 40)};
    // The section is set before open(), so that the load finds it and reads the actuals along with
    // the plan. The figures to date below rest on that read, hence the assertion on monthRead().
    shell_->trackerSection = TrackerSection::month;
    TrackerController& c = open();
    ASSERT_TRUE(c.monthRead());
    // Counted in, the draft would lift 2 Burden's month total to 35,000 and the plan for the days
    // left to (26 x 1,000 + 5,000) / 27, about 1,148 a day.
    c.drafts = TrackerGrid{{{20, kBaseStream}, 5000.0}};  // drafts are not on file: the band ignores them

    const QList<MonthBandRow> band = c.monthBand(c.materials());
    QStringList keys, labels, units;
    for (const MonthBandRow& r : band) {
        keys << r.key;
        labels << r.label;
        units << r.unit;
    }
    // The rows of the streams come first, in the order given, then the three groups. The checks
    // below pick rows by index and depend on this order. The Coal group follows the site's coal
    // unit, Waste and TCM stay in BCM.
    EXPECT_EQ(keys, (QStringList{kCoalStream, kBaseStream, kBlastStream, kRehandleStream, "waste", "coal", "tcm"}));
    EXPECT_EQ(labels, (QStringList{"Seam 2 coal", " 2 Burden ", "Blast gain", "Rehandle", "Waste", "Coal", "TCM"}));
    EXPECT_EQ(units, (QStringList{"t", "BCM", "BCM", "BCM", "BCM", "t", "BCM"}));

    const MonthBandRow& coal = band[0];
    EXPECT_TRUE(coal.own);
    EXPECT_EQ(coal.pace.target, 4500) << "3,000 BCM in tonnes";
    EXPECT_EQ(coal.pace.planToDate, 600) << "four closed days of 150 t";
    // The 80 BCM moved on the 2nd, times 1.5. Target, plan and actual of a row are all turned into
    // its unit, so that they can be compared with each other.
    EXPECT_EQ(coal.pace.actualToDate, 120);
    const MonthBandRow& base = band[1];
    EXPECT_FALSE(base.own) << "no filed target: the filed month total stands in";
    EXPECT_EQ(base.pace.target, 31000);
    EXPECT_EQ(base.pace.planToDate, 4000);
    EXPECT_EQ(base.pace.actualToDate, 1200);
    // Four days are closed, so 31 - 4 = 27 are left, today among them. The rate needed spreads
    // what is still to be moved over these: 29,800 / 27, about 1,104 a day against 1,000 planned.
    EXPECT_EQ(base.pace.daysLeft, 27);
    ASSERT_TRUE(base.pace.neededPerDay.has_value());
    EXPECT_DOUBLE_EQ(*base.pace.neededPerDay, (31000.0 - 1200.0) / 27);
    EXPECT_EQ(base.pace.plannedPerDayLeft, std::optional<double>(1000.0)) << "the filed plan, not the draft of the 20th";

    const MonthBandRow& waste = band[4];
    EXPECT_FALSE(waste.own);
    EXPECT_EQ(waste.pace.target, 31000) << "2 Burden and Blast gain";
    const MonthBandRow& coalGroup = band[5];
    // Coal is the one stream in this group and has a filed target, so the group counts as having
    // its own and its pace equals that of the stream. Waste and TCM hold no stream with a target
    // and fall back on the filed totals.
    EXPECT_TRUE(coalGroup.own);
    EXPECT_EQ(coalGroup.pace, coal.pace);
    const MonthBandRow& tcm = band[6];
    // 1,200 of 2 Burden and 40 of Rehandle make 1,240. The 80 BCM of coal stay out of it.
    EXPECT_FALSE(tcm.own);
    EXPECT_EQ(tcm.pace.actualToDate, 1240) << "all that is not coal, rehandle with it";
    EXPECT_EQ(tcm.pace.target, 31000);

    // Only the given streams get rows; the groups take every stream of the site.
    const QList<MonthBandRow> one = c.monthBand(c.shown().mid(0, 1));
    // One stream row and three group rows. The last is TCM, whose pace must not change with the
    // selection: the one stream shown is coal, which TCM does not even count.
    ASSERT_EQ(one.size(), 4);
    EXPECT_EQ(one[3].pace, tcm.pace);
}

// ---- respread ---------------------------------------------------------------------------------------

// South Pit planning coal in tonnes (density 1.5) and respreading what is
// behind. Coal: 200 BCM filed on the 2nd and 100 on each of the 10th to the
// 13th, a target of 922.67 BCM (1,384 t), 100.01 BCM moved by the 4th.
// 2 Burden: 1,000 on each of the 1st to the 4th and on the 20th and 21st, no
// target, 1,200 moved. The 3rd is signed.
class TrackerRespread : public TrackerMonth {
protected:
    // The month is laid out before a test opens its controller, and the base SetUp runs first
    // because the helpers used here work on the state it prepares. A test that needs another plan
    // changes it before calling open().
    void SetUp() override {
        TrackerMonth::SetUp();
        southPit([](Site& s) {
            s.planCoalUnit = PlanCoalUnit::tonnes;
            s.planRecovery = PlanRecovery::respread;
        });
        factorsOfMarch(0.12, 0.03, 1.5);
        fileMarch(kCoalStream, {{2, 200}, {10, 100}, {11, 100}, {12, 100}, {13, 100}});
        fileMarch(kBaseStream, {{1, 1000}, {2, 1000}, {3, 1000}, {4, 1000}, {20, 1000}, {21, 1000}});
        // The odd hundredths are there to part rounded tonnes from exact BCM: 922.67 x 1.5 =
        // 1,384.005 t and 100.01 x 1.5 = 150.015 t, shown as 1,384 and 150.
        held(QList<ProductionPlanTarget>{targetOf("t-coal", kCoalStream, dayOf2026(3, 1), 922.67)});
        signMarch({3});
        store_->monthAnswer = {actualRow(kCoalStream, "2026-03-02", 100.01), actualRow(kBaseStream, "2026-03-02", 600),
                               actualRow(kBaseStream, "2026-03-03", 600)};
    }
};

TEST_F(TrackerRespread, TheRestInTonnesIsSharedInWholeTensAndFiledToTheExactBcm) {
    TrackerController& c = open();
    ASSERT_TRUE(c.respreadOn());
    ASSERT_TRUE(c.monthRead()) << "a site that respreads reads its actuals with the plan";
    const QList<BehindStream> behind = c.behindStreams();
    ASSERT_EQ(behind.size(), 2);
    const BehindStream& coal = behind[0];
    EXPECT_EQ(coal.materialId, kCoalStream);
    EXPECT_EQ(coal.name, "Seam 2 coal");
    // Behind compares closed days alone: the 200 BCM planned on the 2nd are 300 t. The 100 BCM a
    // day from the 10th on are still to come and give the 150 t in now, the daily figure before
    // the respread.
    EXPECT_DOUBLE_EQ(coal.behind, 150) << "300 t planned, 150 t moved";
    EXPECT_EQ(coal.days, 4);
    EXPECT_EQ(coal.each, 300);
    EXPECT_DOUBLE_EQ(coal.now, 150);
    const auto shown = c.respreadFor(kCoalStream);
    ASSERT_TRUE(shown.has_value());
    // 1,384 less 150 leaves 1,234 t, or 308.5 a day. The days get the whole ten below that, 300,
    // and the last one takes the remainder: 1,234 - 3 x 300 = 334. So each is the figure of the
    // ordinary days, not of the last.
    EXPECT_EQ(shown->perDay, (QMap<int, double>{{10, 300}, {11, 300}, {12, 300}, {13, 334}})) << "1,234 t over four days";
    // What is filed is in BCM: 300 t / 1.5 = 200. The last day is worked out in BCM as well and
    // not from its rounded tonnes, so that 100.01 + 600 + 222.66 comes to the target of 922.67
    // exactly.
    const auto stored = c.respreadStored(kCoalStream);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->keys(), (QList<int>{10, 11, 12, 13}));
    EXPECT_DOUBLE_EQ(stored->value(10), 200);
    EXPECT_DOUBLE_EQ(stored->value(12), 200);
    EXPECT_NEAR(stored->value(13), 222.66, 1e-9) << "922.67 less 100.01 less 600: not 334 t's own 222.67";
    EXPECT_EQ(behind[1].materialId, kBaseStream);
    // 4,000 planned on the 1st to the 4th less 1,200 moved. The signed 3rd still counts in the
    // plan to date; signing takes a day out of the respread, not out of the comparison.
    EXPECT_DOUBLE_EQ(behind[1].behind, 2800);
    EXPECT_EQ(behind[1].days, 2);
    EXPECT_EQ(behind[1].each, 2400) << "the month total 6,000 less 1,200 moved, over the 20th and 21st";
}

TEST_F(TrackerRespread, ARespreadIsAppliedInTheDraftsPendingUntilSavedAndThenOnFile) {
    TrackerController& c = open();
    EXPECT_FALSE(c.respreadApplied(kCoalStream));
    EXPECT_FALSE(c.respreadPending(kCoalStream));
    c.respreadStream(kCoalStream);
    // The drafts take the exact BCM of respreadStored, not the tonnes that respreadFor shows.
    EXPECT_NEAR(c.drafts().value({13, kCoalStream}), 222.66, 1e-9);
    EXPECT_EQ(c.drafts().value({10, kCoalStream}), 200);
    EXPECT_TRUE(c.respreadApplied(kCoalStream));
    EXPECT_TRUE(c.respreadPending(kCoalStream)) << "into the draft: save to file it";
    EXPECT_FALSE(c.targetDrafts().contains(kCoalStream)) << "a stream with a target keeps it";
    // The target and the moved figure are the same as before, so the share comes out the same
    // again. That is how an applied respread can be recognised by comparing the plan with it.
    EXPECT_EQ(c.behindStreams().first().each, 300) << "the line still reads 4 days at 300 t";

    EXPECT_TRUE(waitFor(c.save()));
    EXPECT_TRUE(c.drafts().isEmpty());
    EXPECT_NEAR(c.stored().value({13, kCoalStream}), 222.66, 1e-9);
    EXPECT_TRUE(c.respreadApplied(kCoalStream)) << "on file";
    EXPECT_FALSE(c.respreadPending(kCoalStream));
    // Behind is measured over the closed days, and the respread changes the 10th to the 13th
    // alone. Saving it therefore cannot take the stream off the list.
    ASSERT_EQ(c.behindStreams().size(), 2) << "still behind to date, also once saved";
    EXPECT_EQ(c.behindStreams().first().days, 4);
}

TEST_F(TrackerRespread, RespreadingAStreamWithoutATargetPinsItsMonthTotalFromBefore) {
    TrackerController& c = open();
    ASSERT_FALSE(c.hasTarget(kBaseStream));
    // No target is filed, so the total of the plan stands in: six days of 1,000.
    EXPECT_EQ(c.targetOf(kBaseStream), 6000);
    c.respreadStream(kBaseStream);
    EXPECT_EQ(c.drafts().value({20, kBaseStream}), 2400);
    EXPECT_EQ(c.drafts().value({21, kBaseStream}), 2400);
    // Left unpinned, the total would follow the drafts: 4 x 1,000 + 2 x 2,400 = 8,800. A second
    // respread would then share 7,600 and raise the two days to 3,800, so the plan would grow with
    // each use.
    EXPECT_EQ(c.targetDrafts(), (QMap<QString, std::optional<double>>{{kBaseStream, 6000.0}}))
        << "the month total before the respread, not the 8,800 after it";
    EXPECT_EQ(c.targetOf(kBaseStream), 6000);
    EXPECT_TRUE(c.respreadApplied(kBaseStream));
}

TEST_F(TrackerRespread, RespreadAllTakesOnlyTheStreamsThatStillWait) {
    TrackerController& c = open();
    c.respreadStream(kCoalStream);
    QList<TrackerEdit> edits;
    QObject watcher;
    // The edits are counted to see what respreadAll touches. A stream comes as a single edit
    // although 2 Burden has two cells in it. The watcher is declared after the list its callback
    // writes to and so is destroyed before it.
    c.edited.watch(&watcher, [&](const TrackerEdit& e) { edits << e; });
    c.respreadAll();
    ASSERT_EQ(edits.size(), 1) << "coal is respread already";
    EXPECT_TRUE(edits[0].cells.contains({20, kBaseStream}));
    EXPECT_TRUE(c.respreadApplied(kBaseStream));
    c.respreadAll();
    EXPECT_EQ(edits.size(), 1) << "nothing waits any more";
}

TEST_F(TrackerRespread, AStreamWhosePlannedDaysLeftAreSignedHasNoDayToRespread) {
    signMarch({10, 11, 12, 13});
    TrackerController& c = open();
    // Coal stays on the list, since it is behind whether or not a day is left to make up for it.
    // With no open planned day the share and the present figure read 0 instead of being divided by
    // zero days.
    const QList<BehindStream> behind = c.behindStreams();
    ASSERT_FALSE(behind.isEmpty());
    EXPECT_EQ(behind[0].materialId, kCoalStream);
    EXPECT_EQ(behind[0].days, 0);
    EXPECT_EQ(behind[0].each, 0);
    EXPECT_EQ(behind[0].now, 0);
    EXPECT_FALSE(c.respreadFor(kCoalStream).has_value());
    EXPECT_FALSE(c.respreadApplied(kCoalStream));
    c.respreadStream(kCoalStream);
    c.respreadAll();
    EXPECT_FALSE(c.drafts().contains({10, kCoalStream}));
    EXPECT_TRUE(c.respreadApplied(kBaseStream)) << "respreadAll still takes 2 Burden";
}

TEST_F(TrackerRespread, ATargetAlreadyReachedGivesZeroToEveryOpenPlannedDay) {
    held(QList<ProductionPlanTarget>{targetOf("t-coal", kCoalStream, dayOf2026(3, 1), 50)});
    TrackerController& c = open();
    // 50 less 100.01 is below zero, and the share stops at 0. The days come back with an explicit
    // 0 and not as an empty map, so applying the respread replaces the 100 filed on each of them.
    const auto stored = c.respreadStored(kCoalStream);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (QMap<int, double>{{10, 0}, {11, 0}, {12, 0}, {13, 0}}));
}

TEST_F(TrackerRespread, NoStreamIsBehindWhereTheSiteKeepsItsPlanOrTheActualsAreUnread) {
    shell_->trackerSection = TrackerSection::month;  // the actuals are read all the same
    for (const std::optional<PlanRecovery> recovery : {std::optional<PlanRecovery>(PlanRecovery::keep),
                                                       std::optional<PlanRecovery>()}) {
        southPit([&](Site& s) {
            s.planCoalUnit = PlanCoalUnit::tonnes;
            s.planRecovery = recovery;
        });
        // A fresh controller for each setting, kept or not set at all. With the respread off,
        // respreadStream must leave the drafts alone even when it is called directly, though coal
        // is behind by the figures.
        auto c = make();
        ASSERT_TRUE(c->monthRead());
        EXPECT_FALSE(c->respreadOn());
        EXPECT_TRUE(c->behindStreams().isEmpty());
        c->respreadStream(kCoalStream);
        EXPECT_TRUE(c->drafts().isEmpty());
    }
    southPit([](Site& s) { s.planRecovery = PlanRecovery::respread; });
    // Here the respread is on and the read of the actuals fails. An unread month must not pass for
    // one in which nothing was moved, or the whole plan to date would show as behind.
    store_->failMonth = std::make_exception_ptr(std::runtime_error("offline"));
    auto c = make();
    EXPECT_TRUE(c->respreadOn());
    EXPECT_TRUE(c->monthFailed());
    EXPECT_TRUE(c->behindStreams().isEmpty());
}

}  // namespace
}  // namespace qrd::test
