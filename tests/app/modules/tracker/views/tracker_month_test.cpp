// The tracker's Month section over South Pit: the filed plan against the
// actuals of the month read, on the past, current and a future month, while
// the actuals are read, after they failed, and as new ones arrive.
#include <QLabel>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/data/app_data_grid.h"
#include "app/modules/tracker/views/tracker_month.h"
#include "tests/app/modules/tracker/views/tracker_page_fixture.h"

namespace qrd::test {
namespace {

// The view (the month fixture of the controller tests has its name).
using MonthView = ::qrd::TrackerMonth;

// Checks the Month section by feeding filed plans and month actuals to the store and reading the
// painted cells back by key. A test first sets the plan, the answer or a failure, then monthPage()
// builds the window, waits for the month read and flushes the month view. From there at() gives a
// cell's text and lookOf() its tone, fill and skeleton state. The clock stands on 5 March 2026, so
// 1 to 4 March are closed days and the 5th is today. After any later change to the controller or
// the clock, settleMonth() must run before a cell is read.
class TrackerMonthView : public TrackerPage {
protected:
    // The section is set after the base SetUp and before any page is built, so that the
    // TrackerView made by page() starts on the month and monthView() has something to return.
    void SetUp() override {
        TrackerPage::SetUp();
        shell_->trackerSection = TrackerSection::month;
    }
    MonthView* month() const { return view_ ? view_->monthView() : nullptr; }
    // The month's page, once its actuals are read (or failed).
    MonthView& monthPage(int width = 1440, int height = 900, Brightness b = Brightness::light) {
        // page() opens a controller only when there is none, so a test that made its own c_
        // beforehand keeps it here.
        page(width, height, b);
        // A test that holds the month's answer back would wait here in vain, so holdMonths lets
        // the page through while it is still loading.
        EXPECT_TRUE(waitFor([&] { return !c_->monthLoading() || store_->holdMonths; }));
        settleMonth();
        return *month();
    }
    // The settle() of the page fixture flushes only the plan tab, so the month view needs its own
    // loop. Several rounds are run because handling one batch of events can queue further updates.
    void settleMonth() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            if (auto* m = month()) m->flush();
        }
    }
    QString at(const QString& key) const {
        auto* cell = month() ? month()->cell(key) : nullptr;
        if (!cell && month() && month()->band()) cell = month()->band()->cell(key);
        return cell ? cell->look().text : QStringLiteral("<none>");
    }
    // Needs a built page, as month() is used without a null check. A key with no cell gives a
    // default look and not a failure, so use at() where the test is about whether the cell exists.
    TrackerCellLook lookOf(const QString& key) const {
        auto* cell = month()->cell(key);
        if (!cell && month()->band()) cell = month()->band()->cell(key);
        return cell ? cell->look() : TrackerCellLook{};
    }
    // For example, column "actual" and day 4 give "tracker.month.actual.<stream>.4". The day is
    // not padded, unlike the dates of the actual rows.
    static QString cellKey(const char* column, const QString& stream, int day) {
        return QStringLiteral("tracker.month.%1.%2.%3").arg(QString::fromLatin1(column), stream).arg(day);
    }
    // 2 Burden filed at 1,000 BCM on every day of March, 900 BCM a day moved.
    void burdenMonth() {
        // Sums that the tests lean on: the whole plan is 31 × 1,000 = 31,000, and the variance
        // grows by 900 − 1,000 = −100 with each closed day.
        QMap<int, double> days;
        for (int d = 1; d <= 31; ++d) days.insert(d, 1000);
        fileMarch(kBaseStream, days);
        QList<QVariantMap> rows;
        // The day is padded to two digits to make an ISO date such as 2026-03-05. The fifth row is
        // today's, which totals and variances must leave out.
        for (int d = 1; d <= 5; ++d) rows << actualRow(kBaseStream, QStringLiteral("2026-03-%1").arg(d, 2, 10, QChar('0')), 900);
        store_->monthAnswer = rows;
    }
};

TEST_F(TrackerMonthView, TheCurrentMonthFramesTodayMutesItsFiguresAndCountsTheDaysBefore) {
    // The plan and the answer go in before the page is built, so the first month read already
    // brings them.
    burdenMonth();
    auto& m = monthPage();
    ASSERT_TRUE(m.grid());
    EXPECT_EQ(m.grid()->objectName(), "tracker.month_grid");
    EXPECT_EQ(m.findChildren<QWidget*>("tracker.month.today").size(), 2) << "the day label and the row";
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 4)), "900");
    EXPECT_EQ(lookOf(cellKey("actual", kBaseStream, 4)).tone, CellText::Tone::onSurface);
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 5)), "900") << "today so far";
    EXPECT_EQ(lookOf(cellKey("actual", kBaseStream, 5)).tone, CellText::Tone::muted);
    EXPECT_EQ(at(cellKey("var_cell", kBaseStream, 5)), "") << "no variance for today";
    // The variance column runs on from day to day: four closed days at −100 each make −400 on the
    // 4th, not −100.
    EXPECT_EQ(at(cellKey("var_cell", kBaseStream, 4)), "−400");
    EXPECT_EQ(lookOf(cellKey("var_cell", kBaseStream, 4)).fill, TrackerCellLook::Fill::behind);
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 6)), "");
    // Today's 900 shows in its own cell but is not summed: 4 × 900 = 3,600, where five days would
    // give 4,500. The plan total below still covers all 31 days.
    EXPECT_EQ(at("tracker.month.total.actual." + kBaseStream), "3,600") << "the four closed days";
    EXPECT_EQ(at("tracker.month.total.var." + kBaseStream), "−400");
    EXPECT_EQ(at("tracker.month.total.plan." + kBaseStream), "31,000");
    // The cumulative columns at the 3rd: 3 × 1,000 planned and 3 × 900 moved.
    EXPECT_EQ(at(cellKey("plan_cum", kBaseStream, 3)), "3,000");
    EXPECT_EQ(at(cellKey("actual_cum", kBaseStream, 3)), "2,700");
    EXPECT_EQ(m.findChild<CellText*>("tracker.month.caption")->text(), "PLAN AGAINST ACTUAL · MAR 2026 · BCM");
    EXPECT_EQ(m.findChild<CellText*>("tracker.month.pace_caption")->text(), "PACE TO TARGET · MAR 2026");
    shot("tracker_month_today_1440_light.png");
}

TEST_F(TrackerMonthView, APastMonthShowsEveryDayAndAFutureOneNone) {
    QList<ProductionPlan> rows;
    for (int d = 1; d <= 28; ++d) rows << planOn(QStringLiteral("feb-%1").arg(d), kBaseStream, dayOf2026(2, d), 500);
    for (int d = 1; d <= 30; ++d) rows << planOn(QStringLiteral("apr-%1").arg(d), kBaseStream, dayOf2026(4, d), 600);
    held(rows);
    // One answer holds rows of two months, and the store gives it to whichever month is read. The
    // February total of 450 therefore also shows that April's 610 is not counted in it.
    store_->monthAnswer = {actualRow(kBaseStream, "2026-02-27", 450), actualRow(kBaseStream, "2026-04-02", 610)};
    monthPage();
    // Three steps in this order: the month change finishes, the controller settles on the new
    // month, then the view applies it. Reading cells earlier could still show March.
    finish(c_->stepMonth(-1));
    TrackerFixture::settle(*c_);
    settleMonth();
    EXPECT_TRUE(month()->findChildren<QWidget*>("tracker.month.today").isEmpty());
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 27)), "450");
    // The variance is cumulative and February lies wholly in the past, so all 28 days count: 450 −
    // 28 × 500 = −13,550.
    EXPECT_EQ(at(cellKey("var_cell", kBaseStream, 28)), "−13,550") << "every day closed: 28 × 500 planned, 450 moved";
    EXPECT_EQ(at("tracker.month.total.actual." + kBaseStream), "450");

    // Two months on from February is April, which starts after the clock's date.
    finish(c_->stepMonth(+2));
    TrackerFixture::settle(*c_);
    settleMonth();
    EXPECT_EQ(at(cellKey("plan", kBaseStream, 2)), "600");
    // The answer does hold 610 for 2 April, so the empty cell comes from the day not being closed
    // and not from a lack of data.
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 2)), "") << "no day of a future month is closed";
    EXPECT_EQ(at(cellKey("var_cell", kBaseStream, 2)), "");
    // The totals of a month without closed days read "0", while its day cells stay empty.
    EXPECT_EQ(at("tracker.month.total.actual." + kBaseStream), "0");
    EXPECT_EQ(at("tracker.month.total.var." + kBaseStream), "0");
}

TEST_F(TrackerMonthView, AStreamWithActualsButNotInThePlanGetsItsColumnsAndBandRow) {
    fileMarch(kBaseStream, {{1, 1000}});
    store_->monthAnswer = {actualRow(kCoalStream, "2026-03-02", 300)};
    auto& m = monthPage();
    // Makes sure the case is real: if the plan already showed coal, the checks below would pass
    // without the actuals adding anything.
    ASSERT_FALSE(c_->shownIds().contains(kCoalStream));
    QStringList ids;
    for (const Material& s : m.streams()) ids << s.id;
    EXPECT_TRUE(ids.contains(kCoalStream));
    EXPECT_EQ(at(cellKey("actual", kCoalStream, 2)), "300");
    EXPECT_NE(m.band()->cell("tracker.band." + kCoalStream + ".actual"), nullptr);
}

TEST_F(TrackerMonthView, WhileTheActualsAreReadTheirCellsArePlaceholders) {
    burdenMonth();
    // Must be set before the controller is made, because onInit() starts the month read that has
    // to be held.
    store_->holdMonths = true;
    c_ = make(false);  // its first month read waits
    c_->onInit();
    ASSERT_TRUE(waitFor([&] { return !c_->busy(); }));
    auto& m = monthPage();
    ASSERT_TRUE(c_->monthLoading());
    // One key of each sort that depends on actuals: day cells, cumulative cells, checks, totals
    // and band figures, including the forecast worked out from them.
    for (const QString& key : {cellKey("actual", kBaseStream, 2), cellKey("actual_cum", kBaseStream, 2),
                               cellKey("var_cell", kBaseStream, 2), QStringLiteral("tracker.month.check.waste_act.2"),
                               QStringLiteral("tracker.month.total.actual.") + kBaseStream,
                               QStringLiteral("tracker.month.total.var.") + kBaseStream,
                               QStringLiteral("tracker.month.total_check.strip_act"),
                               QStringLiteral("tracker.band.") + kBaseStream + ".actual",
                               QStringLiteral("tracker.band.waste.forecast")}) {
        EXPECT_TRUE(lookOf(key).skeleton) << key.toStdString();
    }
    EXPECT_EQ(at(cellKey("plan", kBaseStream, 2)), "1,000") << "the plan shows";
    EXPECT_FALSE(lookOf(QStringLiteral("tracker.band.") + kBaseStream + ".plan").skeleton);
    // Taken while the placeholders stand, so an equal count after the answer shows that the cells
    // were updated and the grid was not built again.
    const int builds = m.builds();
    // Index 0 is the first read held by the store, the one begun by onInit().
    store_->answerMonth(0, store_->monthAnswer);
    ASSERT_TRUE(waitFor([&] { return !c_->monthLoading(); }));
    settleMonth();
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 2)), "900");
    EXPECT_EQ(m.builds(), builds) << "the answer lands in place";
}

// Actuals that were never read are unknown, not a shortfall.
TEST_F(TrackerMonthView, FailedActualsReadAsUnknownNotBehind) {
    burdenMonth();
    // The failure is set before the page is built, so the very first month read fails and no
    // earlier actuals exist to fall back on.
    store_->failMonth = std::make_exception_ptr(std::runtime_error("offline"));
    auto& m = monthPage();
    ASSERT_TRUE(c_->monthFailed());
    ASSERT_FALSE(c_->monthRead());
    auto* notice = m.findChild<GridNotice*>("tracker.month.offline");
    ASSERT_TRUE(notice && notice->isVisible());
    // The checks, totals and band figures are listed beside the day cells because each would come
    // out as a large shortfall if a failed read were taken as zero moved.
    for (const QString& key : {cellKey("actual", kBaseStream, 2), cellKey("var_cell", kBaseStream, 2),
                               QStringLiteral("tracker.month.check.waste_act.2"),
                               QStringLiteral("tracker.month.check.strip_act.2"),
                               QStringLiteral("tracker.month.total.actual.") + kBaseStream,
                               QStringLiteral("tracker.month.total.var.") + kBaseStream,
                               QStringLiteral("tracker.month.total_check.tcm_act"),
                               QStringLiteral("tracker.band.") + kBaseStream + ".actual",
                               QStringLiteral("tracker.band.") + kBaseStream + ".var",
                               QStringLiteral("tracker.band.") + kBaseStream + ".needed"}) {
        EXPECT_EQ(at(key), "—") << key.toStdString();
        EXPECT_NE(lookOf(key).fill, TrackerCellLook::Fill::behind) << key.toStdString();
    }
    // The 8th is after today, so it has no actual to be unknown. The dash is kept for days that
    // should have had one.
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 8)), "") << "a day not closed stays empty";
    EXPECT_EQ(at(cellKey("plan", kBaseStream, 2)), "1,000");
    shot("tracker_month_failed_1440_light.png");

    // A read that succeeds later shows the figures in place.
    store_->failMonth = nullptr;
    // Counted after the failed state is on screen, so the comparison at the end covers the change
    // from dashes to figures.
    const int builds = m.builds();
    finish(c_->loadMonth());
    settleMonth();
    EXPECT_FALSE(m.findChild<GridNotice*>("tracker.month.offline"));
    // Two closed days at −100 each.
    EXPECT_EQ(at(cellKey("var_cell", kBaseStream, 2)), "−200");
    EXPECT_EQ(m.builds(), builds);
}

TEST_F(TrackerMonthView, VariancesRoundAsTheyRead) {
    // The variance adds up over the days. Day 1 is 99.996 − 100 = −0.004, day 2 is 199.7 − 200 =
    // −0.3 and day 3 is 298.4 − 300 = −1.6.
    fileMarch(kBaseStream, {{1, 100}, {2, 100}, {3, 100}});
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-01", 99.996), actualRow(kBaseStream, "2026-03-02", 99.704),
                           actualRow(kBaseStream, "2026-03-03", 98.7)};
    monthPage();
    // −0.004 counts as on plan and loses its sign. −0.3 also rounds to zero but is a real
    // shortfall, so it keeps the minus and the behind fill. −1.6 rounds to −2.
    const struct {
        int day;
        const char* text;
        bool behind;
    } cases[] = {{1, "0", false}, {2, "−0", true}, {3, "−2", true}};
    for (const auto& k : cases) {
        EXPECT_EQ(at(cellKey("var_cell", kBaseStream, k.day)), k.text) << k.day;
        EXPECT_EQ(lookOf(cellKey("var_cell", kBaseStream, k.day)).fill == TrackerCellLook::Fill::behind, k.behind) << k.day;
    }
    auto* text = month()->findChild<CellText*>(QStringLiteral("tracker.month.var.") + kBaseStream + ".2");
    ASSERT_TRUE(text) << "the variance's text is keyed";
    EXPECT_EQ(text->text(), "−0");
}

TEST_F(TrackerMonthView, ADayWithoutPlannedCoalHasNoStripRatio) {
    fileMarch(kBaseStream, {{1, 1000}, {2, 1000}});
    fileMarch(kCoalStream, {{1, 250}});
    monthPage();
    // Burden over coal: 1,000 / 250 = 4.00. The 2nd has no coal to divide by and shows a dash.
    EXPECT_EQ(at("tracker.month.check.strip_plan.1"), "4.00");
    EXPECT_EQ(at("tracker.month.check.strip_plan.2"), "—");
    // The total divides the sums and does not average the days: 2,000 / 250 = 8.00, with the
    // burden of the day without coal included.
    EXPECT_EQ(at("tracker.month.total_check.strip_plan"), "8.00");
}

TEST_F(TrackerMonthView, UnsavedChangesAreCountedAndThePlanColumnsShowTheFiledPlan) {
    fileMarch(kBaseStream, {{9, 1000}, {10, 1000}, {11, 1000}});
    auto& m = monthPage();
    EXPECT_FALSE(m.findChild<GridNotice*>("tracker.month.unsaved"));
    // The drafts of the first case stay for the second, so the counts run 1 and then 1 + 2 = 3.
    // The two cases also cover the singular and the plural wording.
    const struct {
        QList<int> days;
        const char* line;
    } cases[] = {{{9}, "Plan columns show the filed plan; 1 unsaved change is on the Plan tab."},
                 {{10, 11}, "Plan columns show the filed plan; 3 unsaved changes are on the Plan tab."}};
    for (const auto& k : cases) {
        for (int d : k.days) ASSERT_TRUE(c_->setCell({d, kBaseStream}, "", 1500));
        settleMonth();
        auto* notice = m.findChild<GridNotice*>("tracker.month.unsaved");
        ASSERT_TRUE(notice);
        ASSERT_TRUE(notice->findChild<QLabel*>());
        EXPECT_EQ(notice->findChild<QLabel*>()->text(), QString::fromUtf8(k.line));
    }
    EXPECT_EQ(at(cellKey("plan", kBaseStream, 9)), "1,000") << "the filed plan, not the draft";
}

TEST_F(TrackerMonthView, TheBandEndsInTheKindTotalsAndTheGroupsCarryTheirUnits) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    // The density of 1.5 is what turns filed BCM into the tonnes shown. Filing stays in BCM
    // whatever unit the site plans coal in.
    factorsOfMarch(0.12, 0.03, 1.5);
    fileMarch(kBaseStream, {{1, 1000}});
    fileMarch(kCoalStream, {{1, 200}});
    auto& m = monthPage();
    EXPECT_EQ(m.findChild<CellText*>("tracker.month.caption")->text(),
              "PLAN AGAINST ACTUAL · MAR 2026 · BCM · COAL IN TONNES");
    EXPECT_EQ(at("tracker.month.group." + kCoalStream), "t · SEAM 2 COAL");
    EXPECT_EQ(at("tracker.month.group." + kBaseStream), "2 BURDEN");
    EXPECT_EQ(at("tracker.month.group.checks"), "CHECKS");
    // 200 × 1.5 = 300. The checks column must give the same tonnes as the stream's own column.
    EXPECT_EQ(at(cellKey("plan", kCoalStream, 1)), "300") << "200 BCM at 1.5 t per BCM";
    EXPECT_EQ(at("tracker.month.check.coal_plan.1"), "300");
    EXPECT_EQ(at("tracker.band.coal.label"), "Coal (t)");
    EXPECT_EQ(at("tracker.band.waste.label"), "Waste (BCM)");
    EXPECT_EQ(lookOf("tracker.band.tcm.label").tooltip, "TCM = waste + rehandle, BCM");
    // The kind totals are marked as headers and the single streams are not, which is how the band
    // tells them apart.
    EXPECT_TRUE(lookOf("tracker.band.tcm.plan").header);
    EXPECT_FALSE(lookOf("tracker.band." + kBaseStream + ".plan").header);
    const QStringList keys = m.band()->cellKeys();
    EXPECT_TRUE(keys.contains("tracker.band.waste.target") && keys.contains("tracker.band.tcm.needed"));
    EXPECT_EQ(lookOf("tracker.band." + kBaseStream + ".target").tooltip, "No target set: plan total");
}

TEST_F(TrackerMonthView, NewActualsAndANewDayLandInPlace) {
    burdenMonth();
    auto& m = monthPage();
    // The three counters only matter as differences, so they are read after the page has settled
    // and before anything changes.
    const int builds = m.builds();
    const int made = m.cellsMade();
    const int repainted = m.cellsRepainted();
    QList<QVariantMap> rows = store_->monthAnswer;
    rows[2] = actualRow(kBaseStream, "2026-03-03", 1000);
    // Setting the rows on the controller skips the store, so the view reacts to the new value
    // alone and no loading state comes between.
    c_->monthRows = rows;
    settleMonth();
    EXPECT_EQ(at(cellKey("actual", kBaseStream, 3)), "1,000");
    EXPECT_EQ(m.builds(), builds);
    EXPECT_EQ(m.cellsMade(), made) << "no cell made anew";
    const int touched = m.cellsRepainted() - repainted;
    EXPECT_GT(touched, 0);
    // The limit separates an update of the affected cells from a repaint of the whole month, which
    // has 31 days with several columns each.
    EXPECT_LT(touched, 30) << "the day's cells, the cumulative ones after it, the totals";
    // The next production day: the frame moves to the 6th, the 5th closes.
    clockNow_ = QDateTime(QDate(2026, 3, 6), QTime(7, 0));
    // Both the fixture's clock and the shell's time must move. With the two apart, controller and
    // view could disagree on which day is today.
    shell_->now = clockNow_;
    settleMonth();
    EXPECT_EQ(m.builds(), builds);
    EXPECT_EQ(lookOf(cellKey("actual", kBaseStream, 5)).tone, CellText::Tone::onSurface);
    auto frames = m.findChildren<QWidget*>("tracker.month.today");
    // Still two frames after the move, so the ones on the 5th were taken away or moved and not
    // left behind.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0]->parentWidget()->objectName(), "tracker.month.day.6");
}

TEST_F(TrackerMonthView, WithoutASiteThePanelSaysWhy) {
    grant({});
    auto& m = monthPage();
    // monthPage() waits only for the month read. Without a site the controller has to finish its
    // start as well before the reason can be shown.
    ASSERT_TRUE(waitFor([&] { return !c_->busy(); }));
    settleMonth();
    ASSERT_FALSE(c_->siteId());
    auto* card = m.findChild<PanelCard*>("tracker.month.no_streams");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel*>()->text(), "No site you can read. Ask an admin for site access.");
    EXPECT_EQ(m.grid(), nullptr);
    // The slot stays in the tree and is only hidden. isVisibleTo() asks about the slot within the
    // month view, whatever the state of the window around it.
    EXPECT_FALSE(m.findChild<QWidget*>("tracker.month.band.slot")->isVisibleTo(&m)) << "no band either";
}

TEST_F(TrackerMonthView, Screenshots) {
    burdenMonth();
    fileMarch(kCoalStream, {{1, 250}, {2, 250}, {3, 250}});
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            // Dropping the controller makes page() open a new one, whose first month read meets
            // the failMonth set for this shot. Each width and theme gets one picture with actuals
            // and one without, 12 in all.
            c_.reset();
            store_->failMonth = nullptr;
            monthPage(size.width(), size.height(), b);
            const QString tone = b == Brightness::light ? "light" : "dark";
            shot(QStringLiteral("tracker_month_%1_%2.png").arg(size.width()).arg(tone));
            c_.reset();
            store_->failMonth = std::make_exception_ptr(std::runtime_error("offline"));
            monthPage(size.width(), size.height(), b);
            shot(QStringLiteral("tracker_month_failed_%1_%2.png").arg(size.width()).arg(tone));
        }
    }
    // The last round leaves the store failing, so the failure is taken back before teardown.
    store_->failMonth = nullptr;
}

}  // namespace
}  // namespace qrd::test
