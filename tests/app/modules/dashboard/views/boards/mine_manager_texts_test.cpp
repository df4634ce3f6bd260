// The mine manager board's rules over figures given as values: the tiles'
// values, footers and badges in the shift and range forms, the streams, the
// chart's modes and points, the downtime and stops cards, the machines card's
// rows and captions, the diesel tiles and cards, and "Waiting on me" with
// the refused writes it now counts.
#include <gtest/gtest.h>

#include "app/components/downtime/downtime_bits.h"
#include "app/modules/dashboard/views/boards/mine_manager_board_test_support.h"
#include "app/modules/dashboard/views/boards/mine_manager_texts.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

namespace mm = mine_manager;
using namespace test::board;

// The zone member is constructed before each test body and destroyed after it, so every local time
// in a test is read at UTC+2, without daylight saving. Footers such as "as of 10:30" and the
// signatures' UTC times depend on that.
class MineManagerRules : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// The value a tile shows when it has no figure, as opposed to a figure that is zero.
const QString kDash = QStringLiteral("\u2014");

// ---- tiles ----

TEST_F(MineManagerRules, PlanTileFootersAndBadgesOfAShiftOrDay) {
    // Both sets of factors start from the fixture's own and change only the source and, for the
    // carried case, the month. February together with the carried flag is what yields "rate
    // carried from Feb 2026".
    SiteFactors fleetFactors = liveShift().monthFactors->factors;
    fleetFactors.source = FactorSource::fleet;
    SiteFactors earlier = fleetFactors;
    earlier.period = Instant::utcMidnight(QDate(2026, 2, 1));
    const struct {
        const char* name;
        PlanSource source;
        std::optional<MonthFactors> factors;
        std::optional<CardCapacity> capacity;
        std::optional<QString> section;
        std::optional<double> target;
        std::optional<QString> footer;
        std::optional<QString> badge;
        QString value;
    } cases[] = {
        {"no plan and no rate", PlanSource::none, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "no plan filed · no rate for Mar", std::nullopt, kDash},
        {"no plan, a rate", PlanSource::none, MonthFactors{fleetFactors, false}, std::nullopt, std::nullopt,
         std::nullopt, "no plan filed", std::nullopt, kDash},
        {"no plan, the fleet's capacity", PlanSource::none, MonthFactors{fleetFactors, false},
         CardCapacity{.bcm = 9000, .estimate = true}, std::nullopt, std::nullopt,
         "no plan filed · fleet 9,000.0 BCM · unconfirmed", std::nullopt, kDash},
        {"capacity of the sheet, carried rate", PlanSource::capacity, MonthFactors{earlier, true},
         CardCapacity{.bcm = 9000, .estimate = false}, std::nullopt, 9000.0,
         "rate carried from Feb 2026 · unconfirmed", "capacity", "9,000.0"},
        {"capacity of the fleet", PlanSource::capacity, MonthFactors{fleetFactors, false},
         CardCapacity{.bcm = 9000, .estimate = true}, std::nullopt, 9000.0, "fleet · unconfirmed", "capacity",
         "9,000.0"},
        {"filed", PlanSource::filed, liveShift().monthFactors, std::nullopt, std::nullopt, 40000.0, std::nullopt,
         "filed", "40,000.0"},
        {"filed, a section", PlanSource::filed, liveShift().monthFactors, std::nullopt, QString("B1"), 40000.0,
         "site plan", "filed", "40,000.0"},
    };
    // Every case starts from fresh figures and overwrites all five inputs, empty ones included, so
    // nothing of the fixture's filed plan leaks into a case without one. The estimate flag decides
    // between "fleet" with "unconfirmed" and a capacity that needs no such remark.
    for (const auto& c : cases) {
        MineManagerFigures f = liveShift();
        f.planSource = c.source;
        f.monthFactors = c.factors;
        f.capacity = c.capacity;
        f.section = c.section;
        f.target = c.target;
        const mm::TileContent t = mm::planTile(f);
        EXPECT_EQ(t.footer, c.footer) << c.name;
        EXPECT_EQ(t.badge, c.badge) << c.name;
        EXPECT_EQ(t.value, c.value) << c.name;
        // A dash stands without a unit; the unit appears exactly when there is a target to
        // measure.
        EXPECT_EQ(t.unit.has_value(), c.target.has_value()) << c.name;
    }
}

// Two window days put the tile into its range form, where the badge and footer come from the
// counts of planDays. One of two days filed reads "part filed", and a day on capacity changes the
// badge to "capacity".
TEST_F(MineManagerRules, PlanTileOfARange) {
    const struct {
        const char* name;
        DashboardAggregate::PlanDays days;
        QList<Instant> withoutRate;
        std::optional<QString> footer;
        std::optional<QString> badge;
    } cases[] = {
        {"both filed", {.capacity = 0, .filed = 2, .none = 0, .started = 2}, {}, std::nullopt, "filed"},
        {"one of two filed", {.capacity = 0, .filed = 1, .none = 1, .started = 2}, {}, "1 day with no plan",
         "part filed"},
        {"one on capacity", {.capacity = 1, .filed = 0, .none = 1, .started = 2}, {midnight(28, 2)},
         "1 day with no plan · capacity for 1 day · no rate for Feb", "capacity"},
        {"three without a plan", {.capacity = 0, .filed = 0, .none = 3, .started = 3}, {}, "3 days with no plan",
         std::nullopt},
        {"none started", {.capacity = 0, .filed = 0, .none = 0, .started = 0}, {}, "no day of this window started",
         std::nullopt},
    };
    for (const auto& c : cases) {
        MineManagerFigures f = liveShift();
        // The window stays at two days for all cases while planDays varies, even to three days
        // without a plan. The wording therefore follows the counts and not the length of the
        // window.
        f.windowDays = {midnight(4), midnight(5)};
        f.planDays = c.days;
        f.monthsWithoutRate = c.withoutRate;
        const mm::TileContent t = mm::planTile(f);
        EXPECT_EQ(t.footer, c.footer) << c.name;
        EXPECT_EQ(t.badge, c.badge) << c.name;
    }
    // A chosen section gives the range the same "site plan" footer as a single shift, because the
    // plan is held for the whole site.
    MineManagerFigures f = liveShift();
    f.windowDays = {midnight(4), midnight(5)};
    f.section = QStringLiteral("B1");
    EXPECT_EQ(mm::planTile(f).footer, QStringLiteral("site plan"));
}

// The tile's value is all material moved, 4,000.0, while its footer names coal and waste only. The
// 200 BCM of rehandle is therefore in the value but not in the footer's parts.
TEST_F(MineManagerRules, ActualTile) {
    {
        const mm::TileContent t = mm::actualTile(liveShift());
        EXPECT_EQ(t.value, "4,000.0");
        EXPECT_EQ(t.unit, "BCM");
        EXPECT_EQ(t.footer, "coal 1,500.0 · waste 2,300.0 · 200 loads");
        EXPECT_FALSE(t.badge);
    }
    // Every load on material mapped to no stream.
    MineManagerFigures f = liveShift();
    // actualBcm stays at 4000 while the three sums go to 0, so the tile still shows the tonnage
    // moved and its footer accounts for the gap.
    f.coalBcm = f.wasteBcm = f.totalBcm = 0;
    f.unknownMaterialBcm = 4000;
    EXPECT_EQ(mm::actualTile(f).footer, "coal 0.0 · waste 0.0 · 200 loads · incl. 4,000.0 on unmapped material");
    // The variance is measured on coal plus waste, which is 0 here although the actual tile reads
    // 4,000.0. The footer names its own basis so that the two tiles do not seem to contradict each
    // other.
    EXPECT_EQ(mm::varianceTile(f).footer, "coal + waste 0.0 against 12,000.0 to now");
    // A dozer gain of 0 adds nothing here; one above 0 leads.
    f = liveShift();
    f.rolloverGain = 0;
    EXPECT_EQ(mm::actualTile(f).footer, "coal 1,500.0 · waste 2,300.0 · 200 loads");
    f.rolloverGain = 150;
    EXPECT_EQ(mm::actualTile(f).footer, "incl. dozer gain 150.0 · coal 1,500.0 · waste 2,300.0 · 200 loads");
    // Nothing captured: no footer.
    f = liveShift();
    // The footer depends on the load count alone; the coal and waste amounts are still set here.
    f.loads = 0;
    EXPECT_FALSE(mm::actualTile(f).footer);
    // Before the window starts.
    f = liveShift();
    // The amounts are still in the figures, so it is the started flag that suppresses value, unit
    // and footer together.
    f.started = false;
    EXPECT_EQ(mm::actualTile(f).value, kDash);
    EXPECT_FALSE(mm::actualTile(f).unit);
    EXPECT_FALSE(mm::actualTile(f).footer);
    // A shift waiting for approval anywhere makes it provisional.
    f = liveShift();
    f.awaitingApproval = {{shiftOn(4, ShiftKind::night, ShiftStatus::pending_approval), std::chrono::hours(5)}};
    EXPECT_EQ(mm::actualTile(f).badge, "provisional");
    f = liveShift();
    // A shift that has ended but was never sent up makes the figures provisional as well, even
    // when it belongs to an earlier day than the board shows.
    f.elapsedUnsigned = {{shiftOn(3, ShiftKind::day, ShiftStatus::in_progress), std::chrono::hours(40)}};
    EXPECT_TRUE(mm::provisional(f));
}

// Both tiles read the same achievement, so each case checks them as a pair. The live flag chooses
// between "to now" and "planned", and a section replaces both footers because no variance is
// worked out for it.
TEST_F(MineManagerRules, VarianceAndAchievementTiles) {
    const struct {
        const char* name;
        std::optional<QString> section;
        bool live;
        std::optional<double> plan, variance, percent;
        QString variance_value;
        std::optional<QString> variance_footer;
        QString percent_value;
        std::optional<QString> percent_footer;
    } cases[] = {
        {"live", std::nullopt, true, 12000.0, -8200.0, 31.7, "\u22128,200.0", "against 12,000.0 to now", "31.7%",
         "behind · to now"},
        {"ended", std::nullopt, false, 12000.0, 0.0, 100.0, "\u20070.0", "against 12,000.0 planned", "100.0%",
         "behind"},
        {"no plan", std::nullopt, true, std::nullopt, std::nullopt, std::nullopt, kDash, std::nullopt, kDash,
         std::nullopt},
        {"a section", QString("B1"), true, std::nullopt, std::nullopt, std::nullopt, kDash, "no section variance",
         kDash, "no section variance"},
    };
    // The standing is left at the fixture's "behind" throughout, which is why the ended case at
    // 100.0% still says so: the word comes from the standing given, not from the percentage.
    // Negative values use the true minus sign, and zero is padded with a figure space in its
    // place.
    for (const auto& c : cases) {
        MineManagerFigures f = liveShift();
        f.section = c.section;
        f.achievement.live = c.live;
        f.achievement.plan = c.plan;
        f.achievement.variance = c.variance;
        f.achievement.percent = c.percent;
        const mm::TileContent v = mm::varianceTile(f);
        const mm::TileContent a = mm::achievementTile(f);
        EXPECT_EQ(v.value, c.variance_value) << c.name;
        EXPECT_EQ(v.footer, c.variance_footer) << c.name;
        EXPECT_EQ(a.value, c.percent_value) << c.name;
        EXPECT_EQ(a.footer, c.percent_footer) << c.name;
        // The gauge takes the raw percentage, not the formatted text, and is empty whenever the
        // percentage is.
        EXPECT_EQ(a.gauge, c.percent) << c.name;
    }
    // The remaining standings, which the cases above do not reach because they all keep "behind".
    EXPECT_EQ(mm::standingWord(PlanStanding::onPlan), "on plan");
    EXPECT_EQ(mm::standingWord(PlanStanding::close), "close");
    EXPECT_EQ(mm::standingWord(PlanStanding::none), "no target");
}

// The subtitle is chosen in order: a missing plan wins over a section, and a section wins over the
// live wording. A filed plan on an ended shift needs no subtitle.
TEST_F(MineManagerRules, StreamsSubtitlesRowsAndNotes) {
    const struct {
        const char* name;
        PlanSource source;
        bool live;
        std::optional<QString> section;
        std::optional<QString> subtitle;
    } cases[] = {
        {"filed, live", PlanSource::filed, true, std::nullopt, "against plan to now"},
        {"filed, ended", PlanSource::filed, false, std::nullopt, std::nullopt},
        {"capacity", PlanSource::capacity, true, std::nullopt, "capacity has no stream split"},
        {"none", PlanSource::none, true, std::nullopt, "no plan filed"},
        {"filed, a section", PlanSource::filed, true, QString("B1"), "site plan; no section variance"},
        {"none, a section", PlanSource::none, true, QString("B1"), "no plan filed"},
    };
    for (const auto& c : cases) {
        MineManagerFigures f = liveShift();
        f.planSource = c.source;
        f.live = c.live;
        f.section = c.section;
        EXPECT_EQ(mm::streams(f).subtitle, c.subtitle) << c.name;
    }
    MineManagerFigures f = liveShift();
    // A gain of exactly 0 is set, not left empty, so that the waste row's note can be told apart
    // from the case without any gain further down.
    f.rolloverGain = 0;
    const mm::StreamsContent s = mm::streams(f);
    // The rows stand in the fixed order coal, waste, rehandle, and the checks below rely on it
    // when they index them.
    ASSERT_EQ(s.rows.size(), 3);
    EXPECT_EQ(s.rows[0].label, "Coal");
    // The amount comes from coalBcm, 1500, and not from the 1000 that byKind holds for coal; the
    // plan of 2000 on the next line does come from byKind.
    EXPECT_EQ(s.rows[0].actual, 1500);
    EXPECT_EQ(s.rows[0].plan, 2000);
    EXPECT_FALSE(s.rows[0].note);
    EXPECT_EQ(s.rows[1].note, "incl. dozer gain 0.0");  // a gain of 0 still notes the waste row
    EXPECT_EQ(s.rows[2].note, "TCM 2,500.0");
    // Emptying the optional removes the note, where a gain of 0 kept it. The waste row thus tells
    // "no dozer figure" from "a dozer figure of nothing".
    f.rolloverGain.reset();
    EXPECT_FALSE(mm::streams(f).rows[1].note);
    // Before the start the content is cleared as a whole: no rows and no subtitle, although a plan
    // is filed and the amounts are still set.
    f.started = false;
    EXPECT_FALSE(mm::streams(f).started);
    EXPECT_TRUE(mm::streams(f).rows.isEmpty());
    EXPECT_FALSE(mm::streams(f).subtitle);
}

// ---- the chart ----

TEST_F(MineManagerRules, ChartModesTitlesAndSubtitles) {
    // The number of days picks the mode: 0 or 1 gives 24 hourly bars, 2 to 7 give one bar a day,
    // and 8 is already too long. The cases sit on both sides of each limit, so moving a limit
    // breaks one of them.
    const struct {
        int days;
        std::optional<MaterialKind> stream;
        bool compact;
        mm::ChartMode mode;
        QString title, subtitle;
        int bars;
        std::optional<double> interval;
    } cases[] = {
        {0, std::nullopt, false, mm::ChartMode::byHour, "By hour", "BCM per hour", 24, std::nullopt},
        {1, MaterialKind::waste, false, mm::ChartMode::byHour, "By hour", "BCM per hour · waste", 24, std::nullopt},
        {1, std::nullopt, true, mm::ChartMode::byHour, "By hour", "BCM per hour", 24, 3.0},
        {2, std::nullopt, false, mm::ChartMode::byDay, "By day", "BCM per day", 2, 1.0},
        {7, MaterialKind::coal, true, mm::ChartMode::byDay, "By day", "BCM per day · coal", 7, 1.0},
        {8, std::nullopt, false, mm::ChartMode::tooLong, "By day", "BCM per day", 8, 1.0},
    };
    // The compact flag matters only by the hour, where it labels every third bar; by the day each
    // bar keeps its label, compact or not.
    for (const auto& c : cases) {
        const mm::ChartFrame frame = mm::chartFrame(c.days, c.stream, c.compact);
        EXPECT_EQ(frame.mode, c.mode) << c.days;
        EXPECT_EQ(frame.title, c.title) << c.days;
        EXPECT_EQ(frame.subtitle, c.subtitle) << c.days;
        EXPECT_EQ(frame.bars, c.bars) << c.days;
        EXPECT_EQ(frame.labelInterval, c.interval) << c.days;
    }
    EXPECT_EQ(mm::streamLabel(std::nullopt), "Total");
    EXPECT_EQ(mm::streamLabel(MaterialKind::rehandle), "Rehandle");
    EXPECT_EQ(mm::chartSubtitle(MaterialKind::rehandle, true), "BCM per day · rehandle");
    // The target line is called "capacity" when all the days rest on capacity. One filed day among
    // them, or no plan at all, turns the word back to "plan".
    const struct {
        DashboardAggregate::PlanDays days;
        const char* word;
    } words[] = {{{.capacity = 2, .filed = 0, .none = 0, .started = 2}, "capacity"},
                 {{.capacity = 1, .filed = 1, .none = 0, .started = 2}, "plan"},
                 {{.capacity = 0, .filed = 0, .none = 2, .started = 2}, "plan"}};
    for (const auto& w : words) EXPECT_EQ(mm::rangeTargetWord(w.days), w.word);
}

// Points are the chart's form of the summaries: a short axis label, a longer tip, a state and the
// amounts. Hours and days go through separate functions but end in the same point type.
TEST_F(MineManagerRules, ChartPointsOfHoursAndDays) {
    // Index 4 is 06:00 plus four hours, the one hour of the fixture in the running state.
    HourSummary h = hoursOf()[4];  // 10:00, running
    HourPoint p = mm::hourPoint(h);
    EXPECT_EQ(p.label, "10");
    EXPECT_EQ(p.tip, QStringLiteral("10:00 \u2013 11:00"));
    EXPECT_EQ(p.state, HourPointState::running);
    EXPECT_EQ(p.bcm, 800);
    EXPECT_EQ(p.plan, 1000);
    EXPECT_EQ(p.loads, 40);
    EXPECT_FALSE(p.missing);
    // Stood with nothing else: "no loads"; stood beside loads: not.
    h.stood = true;
    // The fixture hour is captured, so the flag has to be cleared first for the stood mark to
    // show; setting it again removes the mark while stood itself stays true.
    h.captured = false;
    EXPECT_TRUE(mm::hourPoint(h).stood);
    h.captured = true;
    EXPECT_FALSE(mm::hourPoint(h).stood);

    // The plan of 40000 stays set although the day had no shift, so the missing mark has to come
    // from the state and hasShifts.
    DaySummary d{.day = midnight(3), .state = HourState::elapsed, .bcm = 0, .plan = 40000, .loads = 0, .hasShifts = false};
    p = mm::dayPoint(d, false);
    EXPECT_EQ(p.label, "Tue 3");
    EXPECT_EQ(p.tip, "Tue 3 Mar");
    EXPECT_TRUE(p.missing);  // an elapsed day without a shift: a "No record" mark
    // The second argument asks for the compact label, which drops the weekday and keeps the day
    // number.
    EXPECT_EQ(mm::dayPoint(d, true).label, "3");
    // A day that is still running is not marked missing, since a shift may yet be recorded on it.
    d.state = HourState::current;
    EXPECT_FALSE(mm::dayPoint(d, false).missing);
    EXPECT_EQ(mm::dayPoint(d, false).state, HourPointState::running);
    d.hasShifts = true;
    d.state = HourState::elapsed;
    // An elapsed day with a shift and no production is a real zero, not a gap in the record.
    EXPECT_FALSE(mm::dayPoint(d, false).missing);
}

// ---- downtime and stops ----

TEST_F(MineManagerRules, DowntimeTitlesAndRanges) {
    // The title depends on scope, live state and the window's first and last day. "Today" is said
    // only while the window is live. A span names the month once when both ends share it, as in 3
    // to 5 Mar, and twice when they do not, as in 27 Feb to 2 Mar.
    const struct {
        const char* name;
        QList<Instant> days;
        DashboardScope scope;
        bool live;
        QString title;
    } cases[] = {
        {"today, live", {midnight(5)}, DashboardScope::today, true, "Downtime today"},
        {"today, ended", {midnight(5)}, DashboardScope::today, false, "Downtime"},
        {"yesterday", {midnight(4)}, DashboardScope::yesterday, false, "Downtime yesterday"},
        {"a shift", {midnight(5)}, DashboardScope::shift, true, "Downtime"},
        {"within a month", {midnight(3), midnight(4), midnight(5)}, DashboardScope::week, true,
         QStringLiteral("Downtime · 3 \u2013 5 Mar")},
        {"across two months", {midnight(27, 2), midnight(28, 2), midnight(1), midnight(2)}, DashboardScope::range, false,
         QStringLiteral("Downtime · 27 Feb \u2013 2 Mar")},
    };
    for (const auto& c : cases) {
        MineManagerFigures f = liveShift();
        f.windowDays = c.days;
        // The scope is replaced along with the days, because a single day alone cannot tell
        // "today" from "a shift": both cases use 5 March.
        f.filter = f.filter.copyWith({.scope = c.scope});
        f.live = c.live;
        EXPECT_EQ(mm::downtimeTitle(f), c.title) << c.name;
    }
}

// The card has three forms: empty before the start, an all-zero line when the shift runs without
// stops, and the figures with their causes. The two flags checked here decide which one is drawn.
TEST_F(MineManagerRules, DowntimeForms) {
    {
        const mm::DowntimeContent d = mm::downtime(liveShift());
        EXPECT_FALSE(d.empty);
        EXPECT_FALSE(d.noStops);
        EXPECT_EQ(d.operationalMinutes, 30);
        EXPECT_EQ(d.engineeringMinutes, 45);
        EXPECT_EQ(d.footer, "as of 10:30");
        // Each cause is written as table, category and minutes. The weather stop appears twice
        // because the fixture adds it both to all minutes and to the pit-wide ones, so the prefix
        // is needed to keep the entries apart.
        EXPECT_EQ(d.causes, (QStringList{"all:engineering:45", "all:weather:25", "pit:weather:25"}));
    }
    // Not started and no stops: the empty form; started without stops: the all-zero line.
    MineManagerFigures f = liveShift();
    // All three totals have to be 0. The minutes by category and the open stop are still in the
    // figures, so noStops is judged by the totals alone.
    f.productionMinutes = f.engineeringMinutes = f.pitStoppedMinutes = 0;
    EXPECT_TRUE(mm::downtime(f).noStops);
    EXPECT_FALSE(mm::downtime(f).empty);
    f.started = false;
    EXPECT_TRUE(mm::downtime(f).empty);
    EXPECT_EQ(mm::kNoStopsLine, "Operational 0m · Engineering 0m · pit 0m · no stops recorded");
    // Only the pit stood: a stop all the same.
    f = liveShift();
    // The 25 pit-stopped minutes of the fixture remain, and they are enough to keep the card from
    // saying that no stops were recorded.
    f.productionMinutes = f.engineeringMinutes = 0;
    EXPECT_FALSE(mm::downtime(f).noStops);
    // Footer parts.
    const struct {
        // The parts follow a fixed order: time of measurement, site rate, then stops without a
        // rate. The time is measuredAt, 10:30, not the board's clock at 10:40. One unrated stop is
        // singular, three are plural.
        LossEstimate loss;
        const char* footer;
    } footers[] = {
        {{.engineeringBcm = 1, .operationalBcm = 1, .unratedStops = 1, .atSiteRate = false},
         "as of 10:30 · 1 stop with no rate (loss understated)"},
        {{.engineeringBcm = 1, .operationalBcm = 1, .unratedStops = 3, .atSiteRate = true},
         "as of 10:30 · loss at site rate · 3 stops with no rate (loss understated)"},
    };
    for (const auto& c : footers) {
        f = liveShift();
        f.loss = c.loss;
        EXPECT_EQ(mm::downtime(f).footer, c.footer);
    }
    EXPECT_EQ(mm::pitLine(25), "pit stopped 25m");
}

// The engineering and operational figures are the stops' whole minutes: a
// 10-minute stop reads 10m, not the 12m of its hours rounded to a tenth.
TEST_F(MineManagerRules, DowntimeCountsWholeMinutes) {
    // The two amounts differ, 10 and 7, so a mix-up between them would show: productionMinutes is
    // what the card calls operational.
    MineManagerFigures f = liveShift();
    f.engineeringMinutes = 10;
    f.productionMinutes = 7;
    const mm::DowntimeContent d = mm::downtime(f);
    EXPECT_EQ(d.engineeringMinutes, 10);
    EXPECT_EQ(d.operationalMinutes, 7);
    EXPECT_EQ(downtime_bits::downForMinutes(d.engineeringMinutes), "10m");
    // A stop of two minutes is a stop (its hours round to 0.0).
    f.engineeringMinutes = 2;
    f.productionMinutes = f.pitStoppedMinutes = 0;
    EXPECT_FALSE(mm::downtime(f).noStops);
}

// A signature joins id, machine id, fleet number, category, description, stop time and resume time
// with bars, writing "null" for an absent one. It lets the card notice that a stop has changed, so
// a field left out of it would be a change that goes unnoticed.
TEST_F(MineManagerRules, StopSignatures) {
    const QHash<QString, Machine> machines{{"ad02", machine("ad02", "NPIT-AD02")}};
    // The stop time is given in UTC here, so the expected text does not depend on the zone of the
    // fixture.
    Downtime d = stop("s1", QString("ad02"), Instant::utc(2026, 3, 5, 8));
    EXPECT_EQ(mm::stopSignature(d, machines), "s1|ad02|NPIT-AD02|engineering|Tyre change|2026-03-05T08:00:00.000Z|null");
    // Without a machine both the machine id and the fleet number read "null", so the number of
    // fields stays the same.
    Downtime site = stop("s2", std::nullopt, Instant::utc(2026, 3, 5, 8), DowntimeCategory::weather);
    EXPECT_EQ(mm::stopSignature(site, machines), "s2|null|null|weather|Tyre change|2026-03-05T08:00:00.000Z|null");
    // A machine id that the table does not hold keeps the id and leaves the fleet number "null".
    // The signature therefore changes once that machine is loaded.
    Downtime unknown = stop("s3", QString("zz"), Instant::utc(2026, 3, 5, 8));
    EXPECT_TRUE(mm::stopSignature(unknown, machines).startsWith("s3|zz|null|"));
    // A new description or a resume changes the signature, and so the card's inputs.
    MineManagerFigures f = liveShift();
    // Taken before any change, as the reference for all the comparisons below.
    const mm::StopsContent before = mm::stops(f, true, 310);
    f.openStops[0].description = QStringLiteral("Tyre change, rim cracked");
    // The comparison and the signature are checked separately, as either could miss the new
    // description on its own.
    EXPECT_NE(mm::stops(f, true, 310), before);
    EXPECT_NE(mm::stops(f, true, 310).signature(), before.signature());
    f = liveShift();
    f.openStops[0].resumedAt = at(5, 10, 35);
    EXPECT_NE(mm::stops(f, true, 310), before);
    // Contents built twice from equal figures must compare equal, or the card would look changed
    // on every pass. The next check shows that the optional last argument is part of the
    // comparison too.
    EXPECT_EQ(mm::stops(liveShift(), true, 310), before);
    EXPECT_NE(mm::stops(liveShift(), true, std::nullopt), before);
    // A stop on a machine not yet loaded marks the card pending.
    f = liveShift();
    // The pending mark is tied to the machine of the open stop, ad02, which is named here as still
    // awaited.
    f.pendingMachines = {QStringLiteral("ad02")};
    EXPECT_TRUE(mm::stops(f, true, 310).pending);
    EXPECT_FALSE(before.pending);
}

// ---- machines ----

TEST_F(MineManagerRules, MachineClassRowsAndNotes) {
    MineManagerFigures f = liveShift();
    // With 0 working of 0 there is nothing to list, while 1 working of 0 below still deserves its
    // row. Of the four buckets set, three rows remain.
    f.fleetCounts.insert(MachineBucket::rdt, FleetCount{.working = 0, .fleet = 0});    // left out
    f.fleetCounts.insert(MachineBucket::dozers, FleetCount{.working = 1, .fleet = 0});  // listed
    mm::MachinesContent m = mm::machines(f, MachinesView::classes);
    ASSERT_EQ(m.classRows.size(), 3);
    EXPECT_EQ(m.classRows[0].bucket, MachineBucket::loaders);
    EXPECT_EQ(m.classRows[0].working, 7);
    EXPECT_EQ(m.classRows[0].fleet, 9);
    EXPECT_EQ(m.classRows[0].availability, 92.5);
    EXPECT_EQ(m.classRows[0].utilisation, 81.2);
    // The fixture has settled utilisation for the loaders only. A bucket without one stays empty
    // and is not shown as 0.
    EXPECT_FALSE(m.classRows[1].utilisation);  // no settled figure for the haulers
    EXPECT_EQ(m.classRows[2].bucket, MachineBucket::dozers);
    EXPECT_FALSE(m.note);
    EXPECT_EQ(m.footer, "Utilisation · settled: Wed 4 Mar · Night");
    EXPECT_TRUE(m.machineRows.isEmpty());
    // A past window: no working counts, "live only".
    f.live = false;
    m = mm::machines(f, MachinesView::classes);
    EXPECT_FALSE(m.classRows[0].working);
    EXPECT_EQ(m.note, "live only");
    // The first ten minutes of an hour.
    f = liveShift();
    // One bucket counted on the previous hour is enough to put the note on the whole card; the
    // haulers' count is left unmarked.
    f.fleetCounts[MachineBucket::loaders].previousHour = true;
    EXPECT_EQ(mm::machines(f, MachinesView::classes).note, "previous hour");
}

TEST_F(MineManagerRules, SettledCaptionsAndSpans) {
    using S = DashboardAggregate::SettledUtilisation;
    // The caption starts with "settled:" when the figure is settled or when it covers several
    // days. A from equal to the day is treated as a single day, so 5 March to 5 March reads "Thu 5
    // Mar · Day". Without a shift kind the last part is dropped.
    const struct {
        S settled;
        const char* caption;
    } cases[] = {
        {S{.from = std::nullopt, .day = midnight(4), .kind = ShiftKind::night, .settled = true},
         "settled: Wed 4 Mar · Night"},
        {S{.from = std::nullopt, .day = midnight(5), .kind = std::nullopt, .settled = false}, "Thu 5 Mar"},
        {S{.from = midnight(5), .day = midnight(5), .kind = ShiftKind::day, .settled = false}, "Thu 5 Mar · Day"},
        {S{.from = midnight(2), .day = midnight(5), .kind = std::nullopt, .settled = false},
         "settled: Mon 2 \u2013 Thu 5 Mar"},
        {S{.from = midnight(27, 2), .day = midnight(2), .kind = std::nullopt, .settled = false},
         "settled: Fri 27 Feb \u2013 Mon 2 Mar"},
    };
    // The expected texts hold a dash and a middle dot outside ASCII, so they are read explicitly
    // as UTF-8.
    for (const auto& c : cases) EXPECT_EQ(mm::settledCaption(c.settled), QString::fromUtf8(c.caption));
}

// The machines view lists rows under their bucket and leaves out a bucket whose list is empty,
// whereas the idle counts cover every group. The footer grows with remarks that apply only to this
// view.
TEST_F(MineManagerRules, MachinesViewRowsAndFooter) {
    MineManagerFigures f = liveShift();
    MachineWindowRow plain;
    plain.machineId = QStringLiteral("ex01");
    plain.bucket = MachineBucket::loaders;
    plain.hours = 4.5;
    plain.shiftCount = 1;
    MachineWindowRow dotted = plain;
    dotted.machineId = QStringLiteral("ad01");
    dotted.bucket = MachineBucket::adt;
    dotted.shiftCount = 2;
    // One of the two shifts has no hours, which is what brings the footer's remark about the dot.
    dotted.noHoursShifts = 1;
    // The haulers are present with an empty list, so the size of 1 checked below shows that such a
    // group is skipped, not that it was never given.
    f.machineRows = {{MachineBucket::loaders, {plain}}, {MachineBucket::adt, {}}};
    f.idleOnRegister = {{MachineBucket::loaders, 1}, {MachineBucket::adt, 3}};
    mm::MachinesContent m = mm::machines(f, MachinesView::machines);
    EXPECT_EQ(m.machineRows.size(), 1);
    // Only two counts were set, yet all six groups are returned.
    EXPECT_EQ(m.idle.size(), 6);  // every group, in the walk's order
    EXPECT_EQ(m.idle.value(MachineBucket::adt), 3);
    EXPECT_EQ(m.footer, "Utilisation · settled: Wed 4 Mar · Night");
    // Adding the dotted row and the section together checks the order of the footer's remarks:
    // settled caption first, then the section, then the dot.
    f.machineRows[MachineBucket::adt] = {dotted};
    f.section = QStringLiteral("B1");
    m = mm::machines(f, MachinesView::machines);
    EXPECT_EQ(m.machineRows.size(), 2);
    EXPECT_EQ(m.footer, "Utilisation · settled: Wed 4 Mar · Night · loads are this section, hours are the whole "
                        "shift · a dot marks a shift with no hours");
    // The classes view says neither.
    EXPECT_EQ(mm::machines(f, MachinesView::classes).footer, "Utilisation · settled: Wed 4 Mar · Night");
}

// ---- diesel ----

TEST_F(MineManagerRules, DieselTiles) {
    MineManagerFigures f = liveShift();
    // One machine has hours and the other has none, so the rate covers 1 of 2 machines and 900 of
    // 1350 litres, which is 66.7%. The totals below are set to match, because the tiles read them
    // separately from the list of machines.
    f.dieselBurn = {MachineBurn{.machineId = "ex01", .fleetNo = "EX01", .litres = 900, .hours = 9.5},
                    MachineBurn{.machineId = "ex02", .fleetNo = "EX02", .litres = 450, .hours = std::nullopt}};
    f.dieselTotals.issuedL = 1350;
    f.dieselTotals.machines = 2;
    EXPECT_EQ(mm::dieselIssuedTile(f).value, "1,350");
    EXPECT_EQ(mm::dieselIssuedTile(f).unit, "L");
    EXPECT_EQ(mm::dieselIssuedTile(f).footer, "2 machines · 20,000 L delivered");
    EXPECT_EQ(mm::dieselLphTile(f).footer, "1 of 2 machines · 66.7% of litres");
    EXPECT_EQ(mm::dieselLphTile(f).unit, "L/h");
    EXPECT_EQ(mm::dieselBcmTile(f).value, "0.78");
    EXPECT_EQ(mm::dieselBcmTile(f).footer, QStringLiteral("all issues ÷ site BCM"));
    // With diesel captured and no insights the tile shows a real 0. The dash is kept for the case
    // where there was nothing to check.
    EXPECT_EQ(mm::dieselChecksTile(f).value, "0");
    EXPECT_EQ(mm::dieselChecksTile(f).footer, "nothing to check");
    f.dieselTotals.machines = 1;
    EXPECT_EQ(mm::dieselIssuedTile(f).footer, "1 machine · 20,000 L delivered");
    // A section: the site's figures say so; per BCM is not split.
    f.section = QStringLiteral("B1");
    // The amount per BCM is emptied together with the section. The footer then gives the section
    // as the reason, while the same empty value without a section reads "no BCM in window".
    f.dieselPerBcm.reset();
    EXPECT_EQ(mm::dieselIssuedTile(f).footer, "1 machine · 20,000 L delivered · site figure");
    EXPECT_EQ(mm::dieselChecksTile(f).footer, "nothing to check · site figure");
    EXPECT_EQ(mm::dieselBcmTile(f).value, kDash);
    EXPECT_EQ(mm::dieselBcmTile(f).footer, "site diesel, not split by section");
    // Nothing captured.
    f = liveShift();
    // The delivered litres go with the issued ones, so nothing moved at all. Each tile then gives
    // its own reason for being empty.
    f.dieselTotals = {};
    f.dieselLph.reset();
    f.dieselPerBcm.reset();
    EXPECT_EQ(mm::dieselIssuedTile(f).value, kDash);
    EXPECT_EQ(mm::dieselIssuedTile(f).footer, "no diesel captured");
    EXPECT_EQ(mm::dieselLphTile(f).footer, "no machine hours");
    EXPECT_EQ(mm::dieselBcmTile(f).footer, "no BCM in window");
    EXPECT_EQ(mm::dieselChecksTile(f).footer, "no diesel captured");
    // Insights without any movement still count.
    f.dieselInsights = {DieselInsight{.kind = InsightKind::dipVariance, .severity = InsightSeverity::watch}};
    // The count comes from the insights alone and replaces the dash, though the totals are still
    // empty from the step above.
    EXPECT_EQ(mm::dieselChecksTile(f).value, "1");
    EXPECT_EQ(mm::dieselChecksTile(f).footer, "1 WATCH · see Stock on hand");
    // Unread: the read failed and nothing is known.
    f = liveShift();
    // A failed read alone is not enough for "not available"; the totals have to be empty as well,
    // so the fixture's litres are cleared first.
    f.dieselTotals = {};
    f.dieselReadFailed = true;
    EXPECT_TRUE(mm::dieselUnread(f));
    // All four tiles must give the same answer, since a single one saying "no diesel captured"
    // would pass off a failed read as a fact.
    for (const auto& t : {mm::dieselIssuedTile(f), mm::dieselLphTile(f), mm::dieselBcmTile(f), mm::dieselChecksTile(f)})
        EXPECT_EQ(t.footer, "diesel not available");
    // A failed read while holders are known shows the figures.
    f.dieselHolders = {HolderLine{}};
    EXPECT_FALSE(mm::dieselUnread(f));
}

// The card shows a limited number of bars and explains gaps in notes. The cases step over each
// limit by one: 12 and 13 machines for the bars, 4 and 5 for the machines named without hours.
TEST_F(MineManagerRules, DieselByMachine) {
    const auto burns = [](int n, int withoutHours) {
        QList<MachineBurn> out;
        for (int i = 0; i < n; ++i) {
            // Numbers are padded to two digits, EX00, EX01 and so on, and those without hours come
            // first. The names expected in the notes follow from that.
            MachineBurn b{.machineId = QString("m%1").arg(i), .fleetNo = QString("EX%1").arg(i, 2, 10, QChar('0')),
                          .machineClass = MachineClass::excavator, .litres = 400, .hours = 10.0};
            if (i < withoutHours) b.hours.reset();
            out << b;
        }
        return out;
    };
    MineManagerFigures f = liveShift();
    f.dieselBurn = burns(12, 0);
    f.dieselMedians = {{MachineClass::excavator, 40}};
    mm::BurnContent b = mm::burn(f, true);
    EXPECT_EQ(b.bars.size(), 12);
    EXPECT_FALSE(b.moreLine);
    EXPECT_TRUE(b.notes.isEmpty());
    f.dieselBurn = burns(13, 0);
    // Thirteen machines are one above the limit, so the surplus goes into a line pointing to the
    // full summary.
    EXPECT_EQ(mm::burn(f, true).moreLine, "+1 more in Diesel Summary");
    // Machines without hours: the first four named.
    f.dieselBurn = burns(9, 5);
    // The sentence counts all five machines but names four, and the ellipsis stands for the rest.
    // With exactly four below there is no ellipsis.
    EXPECT_EQ(mm::burn(f, true).notes.first(), QStringLiteral("5 machines took diesel with no hours: EX00, EX01, EX02, EX03…"));
    f.dieselBurn = burns(9, 4);
    EXPECT_EQ(mm::burn(f, true).notes.first(), "4 machines took diesel with no hours: EX00, EX01, EX02, EX03");
    f.dieselBurn = burns(9, 1);
    EXPECT_EQ(mm::burn(f, true).notes.first(), "1 machine took diesel with no hours: EX00");
    // Bars without medians: the median's needs.
    f.dieselBurn = burns(3, 0);
    // With the medians gone the card has bars but nothing to compare them with, so the note states
    // what a median needs. The limit of 7.2 hours is shown as a whole number, 7 h.
    f.dieselMedians.clear();
    f.dieselBurnMinHours = 7.2;
    b = mm::burn(f, false);
    EXPECT_TRUE(b.noMedians);
    EXPECT_EQ(b.notes, QStringList{"class median needs 3 machines and 7 h"});
    // This follows the second argument, passed as false here.
    EXPECT_FALSE(b.openReports);
}

// ---- "Waiting on me" ----

const mm::WaitingRow* rowOf(const mm::WaitingContent& w, const QString& title) {
    // The pointer returned leads into w.rows, so it is valid only as long as that content lives.
    // Tests that keep the pointer hold the content in a variable; those that pass a temporary read
    // the field within the same expression. A missing title gives nullptr.
    for (const mm::WaitingRow& r : w.rows)
        if (r.title == title) return &r;
    return nullptr;
}

// The row reminds the manager to confirm yesterday, and its detail and target depend on what
// became of yesterday's two shifts. A day on which no shift ran has nothing to confirm and gets no
// row.
TEST_F(MineManagerRules, YesterdayNotConfirmed) {
    using SD = SignedDay;
    const Shift day = shiftOn(4, ShiftKind::day, ShiftStatus::approved);
    const Shift pendingDay = shiftOn(4, ShiftKind::day, ShiftStatus::pending_approval);
    const Shift night = shiftOn(4, ShiftKind::night, ShiftStatus::pending_approval);
    // The tap leads to the shifts while one is unapproved and the tracker can be opened; otherwise
    // it leads to yesterday's board. The pair "both pending" differs in the tracker alone and so
    // shows that fallback.
    const struct {
        const char* name;
        SD signed_;
        bool showsYesterday;
        bool openShifts;
        std::optional<QString> detail;  // none: no row
        mm::WaitingTap tap;
    } cases[] = {
        {"only a day shift, approved", SD{.day = midnight(4), .byKind = {{ShiftKind::day, day}}, .unapproved = {},
                                          .noShift = {ShiftKind::night}},
         false, true, "Day shift approved, the other did not run", mm::WaitingTap::yesterday},
        {"the same on yesterday's board", SD{.day = midnight(4), .byKind = {{ShiftKind::day, day}}, .unapproved = {},
                                             .noShift = {ShiftKind::night}},
         true, true, "31.7%, Day shift approved, the other did not run", mm::WaitingTap::yesterday},
        {"both pending", SD{.day = midnight(4), .byKind = {{ShiftKind::day, pendingDay}, {ShiftKind::night, night}},
                            .unapproved = {ShiftKind::day, ShiftKind::night}, .noShift = {}},
         false, true, "Day and night shifts not approved yet", mm::WaitingTap::shifts},
        {"both pending, no tracker", SD{.day = midnight(4), .byKind = {{ShiftKind::day, pendingDay}, {ShiftKind::night, night}},
                                        .unapproved = {ShiftKind::day, ShiftKind::night}, .noShift = {}},
         false, false, "Day and night shifts not approved yet", mm::WaitingTap::yesterday},
        {"the night pending", liveShift().yesterdaySignature, false, true, "Night shift not approved yet",
         mm::WaitingTap::shifts},
        {"no shift at all", SD{.day = midnight(4), .byKind = {}, .unapproved = {}, .noShift = {ShiftKind::day, ShiftKind::night}},
         false, true, std::nullopt, mm::WaitingTap::none},
    };
    for (const auto& c : cases) {
        MineManagerFigures f = liveShift();
        f.yesterdaySignature = c.signed_;
        if (c.showsYesterday) {
            // Window and scope move together to 4 March. The detail then starts with the
            // achievement, 31.7% in the fixture, which on the live board would describe today and
            // not yesterday.
            f.window = ShiftWindow{local(4, 0), ShiftKind::day, local(4, 6), local(5, 6)};
            f.filter = f.filter.copyWith({.scope = DashboardScope::yesterday});
        }
        // After the figures, the flags say in order whether the shift tracker, the logsheet, the
        // confirm right and a sync service are available. They are bare booleans, so swapping two
        // of them still compiles.
        const mm::WaitingContent w = mm::waiting(f, c.openShifts, true, true, true);
        const mm::WaitingRow* row = rowOf(w, "Yesterday not confirmed");
        EXPECT_EQ(bool(row), bool(c.detail)) << c.name;
        EXPECT_EQ(w.confirm, bool(c.detail)) << c.name;  // the confirm block goes with the row
        // The case without a row ends here, before the pointer is used.
        if (!row) continue;
        EXPECT_EQ(row->detail, c.detail) << c.name;
        EXPECT_EQ(row->tap, c.tap) << c.name;
        EXPECT_EQ(row->count, 1);
        EXPECT_EQ(row->severity, OwedSeverity::warning);
    }
    // Without "production.confirm" no confirm block.
    EXPECT_FALSE(mm::waiting(liveShift(), true, true, false, true).confirm);
}

// Two lists feed two rows: shifts waiting for approval and shifts that ended without being sent
// up. With a single entry the title names the shift, with several it turns plural.
TEST_F(MineManagerRules, ShiftsAwaitingAndEnded) {
    MineManagerFigures f = liveShift();
    // 4 hours and 40 minutes are shown as "waiting 4 h": whole hours, cut off and not rounded up
    // to 5.
    f.awaitingApproval = {{shiftOn(4, ShiftKind::night, ShiftStatus::pending_approval), std::chrono::minutes(4 * 60 + 40)}};
    // Both are past their end, by 30 and by 16 hours. The row has one severity for the two, and
    // its detail shows the shift that has waited longest.
    f.elapsedUnsigned = {{shiftOn(3, ShiftKind::day, ShiftStatus::in_progress), std::chrono::hours(30)},
                         {shiftOn(4, ShiftKind::day, ShiftStatus::open), std::chrono::hours(16)}};
    mm::WaitingContent w = mm::waiting(f, true, true, true, true);
    const mm::WaitingRow* one = rowOf(w, "Night shift awaiting approval");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->count, 1);
    EXPECT_EQ(one->severity, OwedSeverity::warning);
    EXPECT_EQ(one->detail, "Wed 4 Mar · waiting 4 h");
    EXPECT_EQ(one->tap, mm::WaitingTap::shifts);
    const mm::WaitingRow* ended = rowOf(w, "Shifts ended, not sent up");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->count, 2);
    EXPECT_EQ(ended->severity, OwedSeverity::blocking);  // one ended 30 hours ago
    EXPECT_EQ(ended->detail, "Tue 3 Mar · waiting 30 h");
    // The overdue row stands before every warning row.
    QList<OwedItem> items;
    // The rows are turned into the owed list's own items so that the order is checked with the
    // list's sorting, not with a copy of it.
    for (const auto& r : w.rows) items << OwedItem{.title = r.title, .count = r.count, .severity = r.severity};
    EXPECT_EQ(OwedList::visibleRows(items).first().title, "Shifts ended, not sent up");
    // Two awaiting: the plural title.
    f.awaitingApproval << f.awaitingApproval.first();
    EXPECT_TRUE(rowOf(mm::waiting(f, true, true, true, true), "Shifts awaiting approval"));
    // Without the tracker neither counts, whatever their number.
    w = mm::waiting(f, false, true, true, true);
    // The rows are still there with a count of 0, under their plural titles, so the pointer can be
    // used directly. Only the row for yesterday is left out altogether.
    EXPECT_EQ(rowOf(w, "Shifts awaiting approval")->count, 0);
    EXPECT_EQ(rowOf(w, "Shifts ended, not sent up")->count, 0);
}

// These rows cover gaps in the logsheet and writes still held on the device. For each, what is
// counted and whether a tap leads anywhere are settled separately.
TEST_F(MineManagerRules, HoursWithNoRecordAndThisDevice) {
    MineManagerFigures f = liveShift();
    mm::WaitingContent w = mm::waiting(f, true, true, true, true);
    const mm::WaitingRow* hours = rowOf(w, "Hours with no record");
    ASSERT_TRUE(hours);
    EXPECT_EQ(hours->count, 1);
    EXPECT_EQ(hours->detail, "Thu 5 Mar · first at 08:00");
    EXPECT_EQ(hours->tap, mm::WaitingTap::logsheet);
    // The instant is handed over beside the text, so that a tap can open the logsheet at the
    // missing hour without reading it back from the detail.
    EXPECT_EQ(w.firstMissing, at(5, 8));
    // No site or no logsheet: no count.
    EXPECT_EQ(rowOf(mm::waiting(f, true, false, true, true), "Hours with no record")->count, 0);
    // The missing hour is still in the figures. Without a site the row neither counts it nor leads
    // anywhere.
    f.siteCode.reset();
    w = mm::waiting(f, true, true, true, true);
    EXPECT_EQ(rowOf(w, "Hours with no record")->count, 0);
    EXPECT_EQ(rowOf(w, "Hours with no record")->tap, mm::WaitingTap::none);
    // Unsent writes: counted with or without a sync service; sent only with one.
    f = liveShift();
    f.pendingWrites = 2;
    // The last flag is off: the two writes are still owed and must be shown, but there is nothing
    // to send them with, so the row has no tap.
    w = mm::waiting(f, true, true, true, false);
    EXPECT_EQ(rowOf(w, "Unsent on this device")->count, 2);
    EXPECT_EQ(rowOf(w, "Unsent on this device")->detail, "send now");
    EXPECT_EQ(rowOf(w, "Unsent on this device")->severity, OwedSeverity::info);
    EXPECT_EQ(rowOf(w, "Unsent on this device")->tap, mm::WaitingTap::none);
    EXPECT_EQ(rowOf(mm::waiting(f, true, true, true, true), "Unsent on this device")->tap, mm::WaitingTap::sync);
    // Nothing owed and yesterday not run: every count 0.
    f = liveShift();
    // The fixture owes two things by default, an unapproved night shift and a missing hour. Both
    // have to be removed before all counts can be 0.
    f.yesterdaySignature = {.day = midnight(4), .byKind = {}, .unapproved = {}, .noShift = {ShiftKind::day, ShiftKind::night}};
    f.missingHours.clear();
    for (const mm::WaitingRow& r : mm::waiting(f, true, true, true, true).rows) EXPECT_EQ(r.count, 0) << r.title.toStdString();
}

// A capture queued here and then refused leaves the unsent count: the card
// counts it as refused rather than reading "Nothing waiting".
TEST_F(MineManagerRules, RefusedWritesAreWaitingToo) {
    MineManagerFigures f = liveShift();
    f.rejectedWrites = 1;
    // The server's text becomes the row's detail unchanged, and the severity is blocking where an
    // unsent write is only informative.
    f.rejectionNotice = QStringLiteral("The server refused a load: permission denied.");
    mm::WaitingContent w = mm::waiting(f, true, true, true, true);
    const mm::WaitingRow* refused = rowOf(w, "Refused by the server");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->count, 1);
    EXPECT_EQ(refused->severity, OwedSeverity::blocking);
    EXPECT_EQ(refused->detail, f.rejectionNotice);
    EXPECT_EQ(refused->tap, mm::WaitingTap::sync);
    // In the inputs: another count or text is another card.
    MineManagerFigures g = f;
    g.rejectionNotice = QStringLiteral("Another refusal.");
    EXPECT_NE(mm::waiting(g, true, true, true, true), w);
    g = f;
    g.rejectedWrites = 2;
    EXPECT_NE(mm::waiting(g, true, true, true, true), w);
    // Without a sync service it does not show.
    EXPECT_EQ(rowOf(mm::waiting(f, true, true, true, false), "Refused by the server")->count, 0);
}

}  // namespace
}  // namespace qrd
