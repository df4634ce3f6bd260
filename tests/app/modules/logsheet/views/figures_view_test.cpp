// The head of the logsheet: the KPI tiles' texts, the capacity sentence, the
// chart's points, and the views over the North Pit fixture (day shift 06:00
// to 18:00 on Thursday 5 March 2026, 10:40 local): the KPI row's folds, the
// owed-hours chip, the shift shape band's arrangements, the chart's unit
// stepper and colours, the plan card, and the page's sheet facts read from
// the controller. Screenshots light and dark at three sizes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/plan_card.h"
#include "app/components/common/status_pill.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/modules/logsheet/views/chart_host.h"
#include "app/modules/logsheet/views/kpi_row.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_view.h"
#include "app/modules/logsheet/views/page_slots.h"
#include "app/modules/logsheet/views/plan_card_host.h"
#include "app/modules/logsheet/views/shift_shape_band.h"
#include "app/modules/logsheet/views/standing_look.h"
#include "sheet_view_fixture.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"
#include "support/typed_child.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Sets only what its arguments give. In particular, loads does not set captured, and stood and
// breakMinutes keep their defaults, so a test that needs them sets them on the result.
HourSummary hourAt(const Instant& start, HourState state, qint64 loads = 0, double bcm = 0,
                   std::optional<double> target = std::nullopt) {
    HourSummary h;
    h.hour = start;
    h.hasShift = true;
    h.state = state;
    h.loads = loads;
    h.bcm = bcm;
    h.target = target;
    return h;
}

// Finds a tile by its key, so the checks do not hang on the order of the tiles. An unknown key
// gives a default tile with an empty key, which is how a test can see that a tile was left out.
KpiTile tileOf(const QList<KpiTile>& tiles, const char* key) {
    for (const KpiTile& t : tiles) {
        if (t.key == QLatin1String(key)) return t;
    }
    return {};
}

// ---- the tiles ---------------------------------------------------------------------------

TEST(KpiTiles, TheHourTileCountsMinutesLoadsAndItsTarget) {
    const Instant ten = L(2026, 3, 5, 10);
    // The extra 59 seconds show that minutes are cut and not rounded: 10:40:59 is still "40 min
    // in".
    const Instant now = L(2026, 3, 5, 10, 40).addSecs(59);
    // The hour's state decides the minutes: a running hour counts from its start, an elapsed one
    // is 60 and an upcoming one 0, whatever the time is. The source picks the word before the
    // target, "plan" for a filed one and "capacity" otherwise, and without a target that part is
    // missing.
    struct Case {
        const char* name;
        HourSummary hour;
        PlanSource source;
        QString label, caption;
    } cases[] = {
        {"the current hour: whole minutes since its start", hourAt(ten, HourState::current, 1, 14.5), PlanSource::none,
         "Hour 10 · now", "1 load · 40 min in"},
        {"an elapsed hour: 60", hourAt(L(2026, 3, 5, 7), HourState::elapsed, 0, 0, 100.0), PlanSource::filed,
         "Hour 07", "0 loads · 60 min in, plan 100.0"},
        {"an upcoming hour: 0", hourAt(L(2026, 3, 5, 13), HourState::upcoming, 0, 0, 83.3), PlanSource::capacity,
         "Hour 13", "0 loads · 0 min in, capacity 83.3"},
        {"two loads", hourAt(ten, HourState::current, 2, 29), PlanSource::none, "Hour 10 · now", "2 loads · 40 min in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KpiFacts f;
        f.hour = c.hour;
        f.shift.source = c.source;
        f.now = now;
        // The second argument asks for the narrow set of tiles, so false gives the full five.
        const KpiTile t = tileOf(kpi_row::tiles(f, false), "logsheet.kpi.hour");
        EXPECT_EQ(t.label, c.label);
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.unit, QStringLiteral("BCM"));
    }
}

TEST(KpiTiles, TheShiftTileSaysWhatItIsMeasuredAgainst) {
    const QString reason = QStringLiteral("no rate is set for this site");
    // Capacity without a target reads the same as no source at all, with the given reason set into
    // the sentence. With a target, filed decides whether capacity stands in for a plan or stands
    // beside one. A filed plan with nothing for this shift and no day plan shows 0.0 for the day.
    struct Case {
        const char* name;
        PlanSource source;
        std::optional<double> target, dayPlan, still;
        bool filed;
        QString caption;
    } cases[] = {
        {"nothing", PlanSource::none, std::nullopt, std::nullopt, std::nullopt, false,
         "No plan filed and no rate is set for this site, so there is nothing to compare against. Capture is unaffected."},
        {"capacity without a target", PlanSource::capacity, std::nullopt, std::nullopt, std::nullopt, false,
         "No plan filed and no rate is set for this site, so there is nothing to compare against. Capture is unaffected."},
        {"capacity stands in", PlanSource::capacity, 1000.0, std::nullopt, std::nullopt, false,
         "capacity 1,000.0 stands in · no plan filed"},
        {"capacity beside a filed plan", PlanSource::capacity, 1000.0, std::nullopt, std::nullopt, true,
         "capacity 1,000.0 · rate × hours × loading units"},
        {"filed, nothing for this shift", PlanSource::filed, std::nullopt, std::nullopt, std::nullopt, true,
         "no plan filed for this shift · 0.0 for the day"},
        {"filed with what is left", PlanSource::filed, 3000.0, 6000.0, 2500.0, true,
         "plan 3,000.0 this shift · 6,000.0 for the day · 2,500.0 still to haul today"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KpiFacts f;
        f.shift.source = c.source;
        f.shift.target = c.target;
        f.shift.dayPlan = c.dayPlan;
        f.shift.stillToHaul = c.still;
        f.planFiled = c.filed;
        f.noTargetReason = reason;
        const KpiTile t = tileOf(kpi_row::tiles(f, false), "logsheet.kpi.shift");
        EXPECT_EQ(t.caption, c.caption);
        // The bar is expected in each case, even where there is no target to fill it against.
        EXPECT_TRUE(t.planBar);
    }
}

TEST(KpiTiles, AgainstPlanLoadsAndHours) {
    // The figure is what was hauled less what is due. With nothing due the difference still shows,
    // +50.0, but there is no percentage, since that would divide by 0. The limits belong to the
    // better standing: 90 of 100 is close, 100 of 100 is on plan, and 89.9 is behind with −10.1.
    // An exact 0.0 has a figure space where the sign would be, so its digits line up with signed
    // figures.
    struct Case {
        const char* name;
        double bcm;
        std::optional<double> due;
        QString figure, caption;
        bool muted;
        std::optional<PlanStanding> standing;
    } cases[] = {
        {"no due-by-now", 50, std::nullopt, "--", "plan-to-now unknown", true, std::nullopt},
        {"due 0", 50, 0.0, "+50.0", "plan-to-now unknown", false, PlanStanding::none},
        {"exactly 90 %: close", 90, 100.0, "−10.0", "90.0% of plan to now", false, PlanStanding::close},
        {"exactly 100 %: on plan", 100, 100.0, "\u2007" "0.0", "100.0% of plan to now", false, PlanStanding::onPlan},
        {"below 90 %: behind", 89.9, 100.0, "−10.1", "89.9% of plan to now", false, PlanStanding::behind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KpiFacts f;
        f.shift.bcm = c.bcm;
        f.shift.dueNow = c.due;
        const KpiTile t = tileOf(kpi_row::tiles(f, false), "logsheet.kpi.against");
        EXPECT_EQ(t.figure, c.figure);
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.muted, c.muted);
        EXPECT_EQ(t.standing, c.standing);
    }
    // The number of hours with loads picks the wording: one hour has its own phrase, and from
    // there on the hours are counted.
    struct Loads {
        qint64 loads;
        int hours;
        QString caption;
    } loads[] = {{0, 0, "none yet"}, {7, 1, "all in one hour"}, {9, 3, "across 3 hours"}};
    for (const Loads& l : loads) {
        KpiFacts f;
        f.shift.loads = l.loads;
        f.shift.hoursWithLoads = l.hours;
        EXPECT_EQ(tileOf(kpi_row::tiles(f, false), "logsheet.kpi.loads").caption, l.caption);
    }
    KpiFacts f;
    f.shift.answered = 3;
    f.shift.shiftHours = 12;
    f.shift.reached = 5;
    // The chip's count is the length of this list and is not worked out from the hours. 12 hours
    // less 3 answered would give 9, but the tile is expected to say 2.
    f.shift.owedHours = {L(2026, 3, 5, 6), L(2026, 3, 5, 7)};
    const QList<KpiTile> wide = kpi_row::tiles(f, false);
    const KpiTile hours = tileOf(wide, "logsheet.kpi.hours");
    EXPECT_EQ(hours.figure, QStringLiteral("3"));
    EXPECT_EQ(hours.unit, QStringLiteral("of 12"));
    EXPECT_EQ(hours.caption, QStringLiteral("answered · 5 reached"));
    EXPECT_EQ(hours.missing, 2);
    EXPECT_EQ(wide.size(), 5);
    // The narrow set drops the loads tile, so the lookup for it below comes back with an empty
    // key.
    const QList<KpiTile> narrow = kpi_row::tiles(f, true);
    EXPECT_EQ(narrow.size(), 4);
    EXPECT_TRUE(tileOf(narrow, "logsheet.kpi.loads").key.isEmpty());
}

// New texts, a figure's colour and the owed hours' count go into the tiles
// on screen; a tile that gains or loses a part is made again.
TEST(KpiTiles, OnlyTextsAndFiguresKeepTheShape) {
    KpiFacts f;
    f.hour = hourAt(L(2026, 3, 5, 10), HourState::current, 1, 14.5);
    f.now = L(2026, 3, 5, 10, 40);
    const QList<KpiTile> was = kpi_row::tiles(f, false);
    // Each change is made to a copy of the same tiles. Text and colour can be written into the
    // existing widgets, so they keep the shape; a part that comes or goes, or another number of
    // tiles, does not. The chip's change flips the count between 0 and 2, so it crosses the point
    // where the chip appears whatever the starting count is.
    struct Case {
        const char* name;
        std::function<void(QList<KpiTile>&)> change;
        bool same;
    } cases[] = {
        {"the same tiles", [](QList<KpiTile>&) {}, true},
        {"new figures and captions", [](QList<KpiTile>& t) { t[0].figure = "29.0"; t[0].caption = "2 loads"; t[1].label = "x"; }, true},
        {"a kind line appears", [](QList<KpiTile>& t) { t[0].kinds = "coal 1"; }, false},
        {"the missing chip comes", [](QList<KpiTile>& t) { t.last().missing = t.last().missing > 0 ? 0 : 2; }, false},
        {"a muted figure", [](QList<KpiTile>& t) { t[2].muted = !t[2].muted; }, true},
        {"another standing", [](QList<KpiTile>& t) { t[2].standing = PlanStanding::onPlan; }, true},
        {"a unit gone", [](QList<KpiTile>& t) { t[0].unit.clear(); }, false},
        {"a tile fewer", [](QList<KpiTile>& t) { t.removeLast(); }, false},
    };
    for (const Case& k : cases) {
        // A fresh copy for each case, so that one change does not carry over into the next.
        QList<KpiTile> now = was;
        k.change(now);
        EXPECT_EQ(kpi_row::sameShape(was, now), k.same) << k.name;
    }
    // Both counts are above 0, so the chip is there before and after, and only its text differs.
    QList<KpiTile> owing = was, owingMore = was;
    owing.last().missing = 2;
    owingMore.last().missing = 3;
    EXPECT_TRUE(kpi_row::sameShape(owing, owingMore)) << "another count of owed hours";
}

// ---- the capacity sentence and the chart's points -------------------------------------------

MonthFactors factors(std::optional<double> rate, double productive, bool carried = false) {
    // The period is March 2026, the month a carried set names in the sentence. An empty rate
    // stands for a site where none has been set.
    MonthFactors m;
    m.factors.siteId = kSite;
    m.factors.bcmPerHour = rate;
    m.factors.productiveHours = productive;
    m.factors.period = Instant::utcMidnight(QDate(2026, 3, 1));
    m.carried = carried;
    return m;
}

TEST(PlanCardHostRules, TheCapacitySentence) {
    const auto expect = [](const char* name, CapacityFacts f, const char* line) {
        EXPECT_EQ(plan_card_host::capacityLine(f), QString::fromUtf8(line)) << name;
    };
    // The two capacities and the two unit counts come in pairs, first for this shift and then for
    // the day. The sentence falls back on the day's pair when nothing is counted for the shift.
    const auto facts = [](std::optional<MonthFactors> m, std::optional<double> shift, int counted,
                          std::optional<double> day, int today) {
        CapacityFacts f;
        f.factors = m;
        f.capacityThisShift = shift;
        f.excavatorsCounted = counted;
        f.dayCapacity = day;
        f.excavatorsToday = today;
        return f;
    };
    // The 20 productive hours are for the day and half of them fall to the shift: 100.0 × 10 h × 2
    // units = 2,000.0.
    expect("two units counted", facts(factors(100, 20), 2000.0, 2, 4000.0, 2),
           "capacity 2,000.0 this shift = 100.0 × 10 h × 2 loading units on this sheet");
    expect("carried from March 2026", facts(factors(100, 20, true), 2000.0, 2, 4000.0, 2),
           "capacity 2,000.0 this shift = 100.0 × 10 h × 2 loading units on this sheet · Mar 2026 figures, none set "
           "for this month");
    expect("no rate", facts(factors(std::nullopt, 20), std::nullopt, 2, std::nullopt, 2),
           "no rate set for this site in any month");
    expect("no factors row", facts(std::nullopt, std::nullopt, 0, std::nullopt, 0),
           "no rate set for this site in any month");
    expect("no loading unit at all", facts(factors(100, 20), std::nullopt, 0, std::nullopt, 0),
           "no loading unit at this site to plan for");
    // No unit is on the sheet yet, so the figure comes from the fleet: the day's 2,000.0 is halved
    // to 1,000.0 for the shift, which is 100.0 × 10 h × 1 unit.
    expect("nothing paired, one unit in the fleet", facts(factors(100, 20), std::nullopt, 0, 2000.0, 1),
           "nothing paired yet · the fleet could move 1,000.0 this shift = 100.0 × 10 h × 1 loading unit");
    // 10 scheduled hours less 8 and 5 lost would be −3, which is held at 0 so that no capacity
    // turns negative.
    SiteFactors f;
    f.scheduledHours = 10;
    f.fatigueHours = 8;
    f.otherLossHours = 5;
    EXPECT_EQ(plan_card_host::productiveHours(f), 0);  // never below 0
    EXPECT_EQ(plan_card_host::dayLabel(QDate(2026, 2, 3)), QStringLiteral("3 Feb"));
}

TEST(ChartHostRules, PointsTakeTheHoursTargetElseTheEvenShare) {
    // The loop fills 06:00 to 17:00, so index i is the hour 6 + i. Index 3 is 09:00 with one load
    // of 14.5, and index 4 is 10:00, the running hour.
    ChartSnapshot s;
    for (int h = 6; h < 18; ++h)
        s.hours << hourAt(L(2026, 3, 5, h), h < 10 ? HourState::elapsed : h == 10 ? HourState::current : HourState::upcoming,
                          h == 9 ? 1 : 0, h == 9 ? 14.5 : 0);
    s.hours[1].target = 250;
    s.hours[2].stood = true;                         // stood and nothing else
    s.hours[3].stood = s.hours[3].captured = true;   // stood beside loads
    // The even share is 1,200 over the 12 hours, 100.0 each. It does not take off the 250 that
    // hour 1 has as its own target; if it did, the other hours would get about 86.4.
    s.shift.target = 1200;
    const QList<HourPoint> pts = chart_host::points(s);
    ASSERT_EQ(pts.size(), 12);
    EXPECT_EQ(pts[0].label, QStringLiteral("06"));
    EXPECT_EQ(pts[0].tip, QStringLiteral("06:00 – 07:00"));
    EXPECT_EQ(pts[0].plan, 100.0);  // 1,200 over 12 hours
    EXPECT_EQ(pts[1].plan, 250.0);  // its own target
    EXPECT_TRUE(pts[2].stood);
    EXPECT_FALSE(pts[3].stood);
    EXPECT_EQ(pts[3].loads, 1);
    EXPECT_EQ(pts[4].state, HourPointState::running);
    EXPECT_EQ(pts[5].state, HourPointState::upcoming);
    // Hours 06, 07 and 08 are elapsed and have no loads, yet none is marked. The chart takes
    // missing hours from shift.owedHours, which this snapshot leaves empty, and does not judge
    // them itself.
    EXPECT_TRUE(std::none_of(pts.begin(), pts.end(), [](const HourPoint& p) { return p.missing; }));
    // Without a shift target there is nothing to share out, so an hour with no target of its own
    // gets no plan at all, which is not the same as a plan of 0.
    s.shift.target.reset();
    EXPECT_EQ(chart_host::points(s)[0].plan, std::nullopt);
    // One unit: its own figures against the per-unit target; never stood.
    QList<chart_host::UnitHour> unit(12);
    // The list runs in step with s.hours, so index 3 is 09:00 again. The first value is the BCM
    // and the second the loads.
    unit[3] = {29, 2};
    const QList<HourPoint> mine = chart_host::points(s, unit, 40.0);
    EXPECT_EQ(mine[3].bcm, 29);
    EXPECT_EQ(mine[3].loads, 2);
    // In the view of one unit the per-unit 40.0 also replaces the 250 that hour 1 holds for the
    // whole shift.
    EXPECT_EQ(mine[1].plan, 40.0);
    EXPECT_FALSE(mine[2].stood);

    const QList<Machine> units{machineOf("ex01", "EX01", MachineClass::excavator),
                               machineOf("ex02", "EX02", MachineClass::excavator)};
    EXPECT_EQ(chart_host::unitLabel(units, std::nullopt), QStringLiteral("All units"));
    EXPECT_EQ(chart_host::unitLabel(units, QStringLiteral("ex02")), QStringLiteral("EX02"));
    // An id that is not among the units, such as one that has left the sheet, falls back to the
    // label for all of them.
    EXPECT_EQ(chart_host::unitLabel(units, QStringLiteral("ex09")), QStringLiteral("All units"));
}

// The chart marks exactly the hours the hours tile counts as missing: the
// shift's owed hours, worked out by the sheet's own rule, in both views.
TEST(ChartHostRules, OwedHoursAreTheChartsMissingHours) {
    struct Case {
        const char* name;
        HourState state;
        qint64 loads;
        bool stood;
        int breakMinutes;
        bool missing;
    };
    const QList<Case> cases{
        {"elapsed, nothing recorded", HourState::elapsed, 0, false, 0, true},
        {"elapsed with loads", HourState::elapsed, 3, false, 0, false},
        {"elapsed, a stood reason", HourState::elapsed, 0, true, 0, false},
        {"elapsed, a fatigue break in it", HourState::elapsed, 0, false, 20, false},
        {"the running hour, nothing yet", HourState::current, 0, false, 0, false},
        {"not reached", HourState::upcoming, 0, false, 0, false},
    };
    ChartSnapshot s;
    for (int i = 0; i < cases.size(); ++i) {
        // Each case becomes one hour, the first at 06:00, so that a case and its chart point share
        // an index.
        HourSummary h = hourAt(L(2026, 3, 5, 6 + i), cases[i].state, cases[i].loads, cases[i].loads * 14.5);
        h.stood = cases[i].stood;
        h.captured = cases[i].loads > 0;
        h.breakMinutes = cases[i].breakMinutes;
        s.hours << h;
    }
    s.shift.owedHours = pace_math::owedHoursOf(s.hours, true);
    ASSERT_EQ(s.shift.owedHours.size(), 1);  // what the hours tile shows as "1 missing"
    const QList<HourPoint> all = chart_host::points(s);
    // The unit's own list is empty in each hour, but missing still follows the shift. The second
    // hour has 3 loads from the shift as a whole, so it is not missing for a unit that hauled
    // nothing in it.
    const QList<HourPoint> one = chart_host::points(s, QList<chart_host::UnitHour>(cases.size()), 40.0);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(all[i].missing, cases[i].missing);
        EXPECT_EQ(one[i].missing, cases[i].missing);
    }
    // The same moment written in another zone is the same owed hour.
    s.shift.owedHours = {s.hours[0].hour.toUtc()};
    EXPECT_TRUE(chart_host::points(s)[0].missing);
    // An owed hour outside the window marks nothing.
    s.shift.owedHours = {L(2026, 3, 4, 6)};
    // 06:00 is the clock time of the first hour, but a day earlier. A match on the time of day
    // alone would wrongly mark it.
    const QList<HourPoint> none = chart_host::points(s);
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const HourPoint& p) { return p.missing; }));
}

// ---- the views over the sheet ------------------------------------------------------------

class SheetHead : public SheetViewFixture {
public:
    // The lists are served before a test calls open(). Three excavators are enough to tell the
    // stepper's wrap backwards from its wrap forwards.
    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("ex03", "EX03", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    }
    // Gives each named unit one line and one load at 09:00, in place of whatever the sheet held.
    // Ids follow the order of the units, so the second unit has "line-2" and "tx-2", and other
    // tests rely on those names when they add loads.
    void lines(LogsheetController& c, const QStringList& units) {
        QList<LogsheetLine> out;
        QList<ProductionTransaction> rows;
        int n = 0;
        for (const QString& u : units) {
            out << line(QStringLiteral("line-%1").arg(++n), QStringLiteral("shift-day"), L(2026, 3, 5, 9), u, "dt01");
            ProductionTransaction t = load(QStringLiteral("tx-%1").arg(n), QStringLiteral("shift-day"), L(2026, 3, 5, 9));
            t.excavatorId = u;
            t.lineId = out.last().id;
            rows << t;
        }
        // Lines and loads are both set before the single bump(), so no view is told of a change
        // while loads still point at lines that are not there.
        c.lines = out;
        c.tx = rows;
        c.bump();
    }
};

TEST_F(SheetHead, TheKpiRowFoldsByWidthAndTheMissingChipGoesToTheFirstOwedHour) {
    auto& c = open();
    windowOf({1500, 400});
    struct Case {
        // 899 and 900 are the two sides of the fold. The narrow case is 1,400 wide and still
        // folds, so there the flag decides and not the width.
        const char* name;
        bool narrow;
        int width, rows, tiles;
    } cases[] = {{"under 900: three and two", false, 899, 2, 5},
                 {"at 900: one row", false, 900, 1, 5},
                 {"narrow: two by two", true, 1400, 2, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* row = place(new KpiRow(c, k.narrow), {k.width, 300});
        auto* fold = typed<KpiFold>(row);
        ASSERT_TRUE(fold);
        EXPECT_EQ(fold->rows(), k.rows);
        EXPECT_EQ(allTyped<Kpi>(row).size(), k.tiles);
        delete row;
    }
    auto* row = place(new KpiRow(c, false), {1400, 300});
    // The chip is part of the hours tile only while something is owed, so the pointer has to be
    // checked before it is clicked.
    auto* chip = row->findChild<TagChip*>(QStringLiteral("logsheet.kpi.missing"));
    ASSERT_TRUE(chip);
    // 06:00, 07:00 and 08:00 are owed; 09:00 has its load; 10:00 runs.
    EXPECT_EQ(chip->text(), QStringLiteral("3 missing"));
    QTest::mouseClick(chip, Qt::LeftButton);
    settle();
    EXPECT_TRUE(LogsheetController::sameSlot(c.selectedHour(), L(2026, 3, 5, 6)));
    auto* hour = typed<Kpi>(row, QStringLiteral("logsheet.kpi.hour"));
    ASSERT_TRUE(hour);
    auto* label = hour->findChild<QLabel*>(QStringLiteral("kpi.label"));
    settle();
    ASSERT_TRUE(label);
    // The row follows the selected hour (it rebuilds when the figures move).
    auto* again = place(new KpiRow(c, false), {1400, 300});
    // The label is drawn in capitals, so the tile's "Hour 06" reads "HOUR 06". The "· now" is gone
    // because the chosen hour is no longer the running one.
    EXPECT_EQ(typed<Kpi>(again, QStringLiteral("logsheet.kpi.hour"))->findChild<QLabel*>("kpi.label")->text(),
              QStringLiteral("HOUR 06"));
}

TEST_F(SheetHead, TheAgainstPlanFigureTakesItsStandingsAccentColourInBothThemes) {
    auto& c = open();
    planned(c, 240);  // capacity stands in: far more is due by 10:40 than the 14.5 hauled
    c.refreshChart();
    const ShiftSummary s = c.shiftSummary();
    ASSERT_TRUE(s.dueNow);
    // Worked out by the row's own rule from the sheet's figures. The next check pins it to behind,
    // so the colour test cannot pass on some other standing.
    const PlanStanding standing = kpi_row::againstPlan(s.bcm, s.dueNow);
    EXPECT_EQ(standing, PlanStanding::behind);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        windowOf({1400, 300}, b);
        auto* row = place(new KpiRow(c, false), {1400, 300});
        auto* against = typed<Kpi>(row, QStringLiteral("logsheet.kpi.against"));
        ASSERT_TRUE(against);
        auto* value = against->findChild<QLabel*>(QStringLiteral("kpi.value"));
        ASSERT_TRUE(value);
        // The accent depends on the theme, so it is looked up through the label on screen, once
        // for light and once for dark.
        const QColor accent = standingLook(value, standing).accent;
        // Some pixel of the figure is drawn in the accent colour.
        const QImage img = value->grab().toImage();
        // Edges of the digits blend into the background, but the inside of a stroke has the plain
        // colour, so one exact match is enough. Both loops stop as soon as it is found.
        bool found = false;
        for (int y = 0; y < img.height() && !found; ++y)
            for (int x = 0; x < img.width() && !found; ++x) found = img.pixelColor(x, y).rgb() == accent.rgb();
        EXPECT_TRUE(found) << (b == Brightness::light ? "light" : "dark");
        delete row;
    }
}

TEST_F(SheetHead, TheBandShowsThePlanCardAloneUntilTheFirstSnapshotThenByWidth) {
    auto& c = open();
    // Takes the snapshot away before the band is built, so the band starts with nothing to chart.
    // refreshChart() below supplies one, and the same band then has to rearrange itself.
    c.chart = std::nullopt;
    windowOf({1400, 600});
    auto* band = place(new ShiftShapeBand(c, {}), {1000, 500});
    EXPECT_EQ(band->arrangement(), QStringLiteral("plan"));
    EXPECT_FALSE(typed<HourlyChartHost>(band));
    EXPECT_TRUE(typed<PlanCardHost>(band));
    c.refreshChart();
    settle();
    EXPECT_EQ(band->arrangement(), QStringLiteral("row"));
    // 760 is the smallest width that keeps the chart and the card side by side; one pixel less
    // stacks them.
    band->resize(760, 500);
    settle();
    EXPECT_EQ(band->arrangement(), QStringLiteral("row"));
    band->resize(759, 500);
    settle();
    EXPECT_EQ(band->arrangement(), QStringLiteral("stack"));
    ASSERT_TRUE(typed<HourlyChartHost>(band));
}

TEST_F(SheetHead, TheUnitStepperShowsFromTwoUnitsAndWrapsBothWays) {
    auto& c = open();
    windowOf({1000, 400});
    c.refreshChart();
    auto* host = place(new HourlyChartHost(c, false, 10), {900, 360});
    EXPECT_FALSE(host->findChild<QWidget*>(QStringLiteral("logsheet.chart.units")));  // one unit
    lines(c, {"ex01", "ex02", "ex03"});
    c.refreshChart();
    settle();
    // Looks the label up at each call, since the stepper can be built anew when the units change,
    // and a kept pointer could then be stale.
    const auto unitText = [&] {
        auto* l = host->findChild<QLabel*>(QStringLiteral("logsheet.chart.unit"));
        return l ? l->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(unitText(), QStringLiteral("All units"));
    // The choices form a ring that starts with "All units". One step back from there lands on the
    // last unit, EX03, one step forward returns to all, and the next gives EX01.
    host->findChild<QToolButton*>(QStringLiteral("logsheet.chart.prev"))->click();
    settle();
    EXPECT_EQ(unitText(), QStringLiteral("EX03"));
    host->findChild<QToolButton*>(QStringLiteral("logsheet.chart.next"))->click();
    settle();
    EXPECT_EQ(unitText(), QStringLiteral("All units"));
    host->findChild<QToolButton*>(QStringLiteral("logsheet.chart.next"))->click();
    settle();
    EXPECT_EQ(unitText(), QStringLiteral("EX01"));
    // The unit's own figures: its one load at 09:00.
    ASSERT_TRUE(host->chart());
    // Index 3 is 09:00. The sheet has three loads in that hour, one for each unit, so a count of 1
    // shows that the other two units are left out.
    EXPECT_EQ(host->chart()->points()[3].loads, 1);
    EXPECT_DOUBLE_EQ(host->chart()->points()[3].bcm, 14.5);
}

// One unit's chart keeps its plot and points while another unit's load
// moves the shift's figures, and shows its own next load.
TEST_F(SheetHead, TheUnitChartMovesWithItsOwnFiguresOnly) {
    auto& c = open();
    windowOf({1000, 400});
    lines(c, {"ex01", "ex02"});
    auto* host = place(new HourlyChartHost(c, false, 10), {900, 360});
    // Sets the choice on the controller directly and not through the stepper, so the host has to
    // follow the controller.
    c.chartUnit = QStringLiteral("ex01");
    settle();
    ASSERT_TRUE(host->chart());
    // The pointer is kept to compare identity: the same address later on, with the same
    // bodyBuilds(), means the chart was neither replaced nor drawn from scratch.
    HourlyPaceChart* chart = host->chart();
    const int builds = chart->bodyBuilds();
    const QList<HourPoint> before = chart->points();
    // Adds one load at 09:00 and names its unit in bump(). The line id has to belong to the same
    // unit; lines() gave "line-1" to ex01 and "line-2" to ex02.
    auto loadOn = [&](const QString& unit, const QString& lineId, const QString& id) {
        ProductionTransaction t = load(id, QStringLiteral("shift-day"), L(2026, 3, 5, 9));
        t.excavatorId = unit;
        t.lineId = lineId;
        c.tx.mutate([&](QList<ProductionTransaction>& all) { all.append(t); });
        c.bump(unit);
        settle();
    };
    loadOn("ex02", "line-2", "tx-ex02-2");
    // Each of the two units had one load, so this one makes three. Without this check the chart
    // could stay as it was simply because nothing had changed.
    ASSERT_EQ(c.chart()->hours[3].loads, 3) << "the shift's 09:00 moved";
    EXPECT_EQ(host->chart(), chart);
    EXPECT_EQ(chart->bodyBuilds(), builds);
    EXPECT_EQ(chart->points(), before);
    loadOn("ex01", "line-1", "tx-ex01-2");
    // The chart is fetched again and not taken from the kept pointer, as the host may replace it
    // when its own unit's figures move. Two loads of 14.5 make 29.
    ASSERT_TRUE(host->chart());
    EXPECT_EQ(host->chart()->points()[3].loads, 2);
    EXPECT_DOUBLE_EQ(host->chart()->points()[3].bcm, 29);
}

TEST_F(SheetHead, TheChartDrawsBehindAndOnPlanInTwoColoursAndNoClose) {
    auto& c = open();
    planned(c, 24, false);  // 12 a shift: 1 an hour; 09:00 with 14.5 is on plan, 06:00 behind
    c.refreshChart();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        windowOf({900, 300}, b);
        auto* host = place(new HourlyChartHost(c, false, 0), {880, 280});
        ASSERT_TRUE(host->chart());
        QStringList keys;
        // Gathers the labels of the chart's legend. The chart knows no "Close" standing, unlike
        // the tile that compares the shift with its plan.
        for (auto* k : host->findChildren<ChartKey*>()) keys << k->entry().label;
        EXPECT_FALSE(keys.contains(QStringLiteral("Close")));
        EXPECT_TRUE(keys.contains(QStringLiteral("Behind")));
        settle();
        auto* view = host->findChild<QChartView*>();
        ASSERT_TRUE(view);
        const QImage img = view->grab().toImage();
        const auto& t = AppThemeContext::of(host);
        // Scans the picture for one pixel of exactly this colour and returns at the first hit. The
        // picture is of the chart view alone and not of the whole host.
        const auto has = [&](const QColor& want) {
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y).rgb() == want.rgb()) return true;
            return false;
        };
        EXPECT_TRUE(has(t.colors.good)) << "on plan";
        window_->grab(QStringLiteral("logsheet_chart_%1.png").arg(b == Brightness::light ? "light" : "dark"));
        delete host;
    }
}

TEST_F(SheetHead, ALockedPlanShowsTheButtonDisabledAndTheLockSentenceInTheFooter) {
    auto& c = open();
    planned(c);
    windowOf({600, 400});
    // Signs the clerk in with the right to manage plans, and bump() has to follow so that the
    // sheet takes in the new rights before the card is built.
    signIn(kClerk, {{kSite, {"logsheet.capture", "plan.manage"}}});
    c.bump();
    int opened = 0;
    auto* host = place(new PlanCardHost(c, [&](QWidget*) { ++opened; }), {500, 300});
    auto* b = host->findChild<QPushButton*>(QStringLiteral("plan_card.action"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), QStringLiteral("Edit"));
    EXPECT_TRUE(b->isEnabled());
    b->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(host->findChild<QLabel*>(QStringLiteral("plan_card.title"))->text(), QStringLiteral("PLAN TODAY · 5 Mar"));
    delete host;
    // The shift sent up: the day's plan is part of its record.
    Shift sent = dayShift(ShiftStatus::pending_approval);
    // Replaces the whole list of shifts, so the night before has to be given again beside the
    // shift that was sent.
    c.shifts = QList<Shift>{sent, nightBefore()};
    c.bump();
    // Stops the test if there is no reason, since the caption check below dereferences it.
    ASSERT_TRUE(c.planLockedReason());
    host = place(new PlanCardHost(c, [&](QWidget*) { ++opened; }), {500, 300});
    b = host->findChild<QPushButton*>(QStringLiteral("plan_card.action"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isEnabled());
    // Compares with the controller's own sentence, so the card has to repeat the reason word for
    // word, after a dot and at the very end.
    EXPECT_TRUE(host->findChild<QLabel*>(QStringLiteral("plan_card.caption"))
                    ->text()
                    .endsWith(QStringLiteral(" · ") + *c.planLockedReason()));
}

TEST_F(SheetHead, ThePageReadsItsSheetFactsFromTheController) {
    auto& c = open();
    // The slots are functions the page is handed to read the sheet with. Each is held against the
    // controller's own answer here, so a slot that began to work something out for itself would
    // show up.
    const SheetSlots s = pageSlots();
    for (const Instant& h : c.hours()) EXPECT_EQ(s.hourSummary(c, h), c.hourSummary(h));
    EXPECT_EQ(s.planEditable(c), c.planEditable());
    // A plan is missing only for someone who may file one: a user without that right is not told
    // about it, and neither is anyone once a plan is filed.
    EXPECT_EQ(s.planMissing(c), c.canPlan() && !c.planFiled());
    EXPECT_TRUE(s.planMissing(c));  // the clerk may plan and nothing is filed
    planned(c);
    EXPECT_FALSE(s.planMissing(c));
    EXPECT_EQ(s.hasRollovers(c), false);
    EXPECT_EQ(s.hasRolloverChoices(c), !c.rolloverChoices().isEmpty());
    c.rollovers = QList<Rollover>{rolloverOf(QStringLiteral("ro-1"), QStringLiteral("dz01"), 100, 180)};
    c.bump();
    EXPECT_TRUE(s.hasRollovers(c));
    // The slot gives an optional note, and value_or() turns a missing one into an empty text, so
    // that it can be compared with the controller's plain string.
    EXPECT_EQ(s.breakNoteFor(c, c.selectedHour()).value_or(QString()), c.breakNoteFor(c.selectedHour()));
}

// The plan card of a day with its plan filed and nothing hauled yet, and of
// a shift under way, as a person sees them.
TEST_F(SheetHead, ThePlanCardPlanOnlyAndFilledAsItLooks) {
    auto& c = open();
    planned(c);
    // Clears the lines and loads after the plan is in, so the card has a plan but nothing hauled
    // against it.
    c.lines = QList<LogsheetLine>{};
    c.tx = QList<ProductionTransaction>{};
    c.bump();
    // Builds the card in a new window, checks the parts that hold in both states, saves a picture
    // and returns the detail text, or an empty one if the card has no such label. The text is
    // copied before the host is deleted.
    const auto shot = [&](const char* name, Brightness b) {
        windowOf({480, 420}, b);
        auto* host = place(new PlanCardHost(c, [](QWidget*) {}, &window_->window), {440, 380});
        settle();
        EXPECT_EQ(host->findChild<QLabel*>(QStringLiteral("plan_card.title"))->text(), QStringLiteral("PLAN TODAY · 5 Mar"));
        auto* label = host->findChild<QLabel*>(QStringLiteral("plan_card.label"));
        EXPECT_TRUE(label && label->text().contains(QStringLiteral("Coal"))) << name << ": a row for the planned stream";
        window_->grab(QStringLiteral("plan_card_%1_%2.png").arg(QString::fromLatin1(name), b == Brightness::light ? "light" : "dark"));
        auto* detail = host->findChild<QLabel*>(QStringLiteral("plan_card.detail"));
        const QString text = detail ? detail->text() : QString();
        delete host;
        return text;
    };
    QString planOnly[2], filled[2];
    int i = 0;
    for (Brightness b : {Brightness::light, Brightness::dark}) planOnly[i++] = shot("plan_only", b);
    lines(c, {"ex01", "ex02"});
    i = 0;
    for (Brightness b : {Brightness::light, Brightness::dark}) filled[i++] = shot("filled", b);
    // Compares the light pair. The loads were added between the two rounds of pictures, so an
    // equal text would mean that the card ignored them.
    EXPECT_NE(planOnly[0], filled[0]) << "the hauled figure shows once there are loads";
}

TEST_F(SheetHead, ScreenshotsOfTheHeadAtThreeSizesInBothThemes) {
    auto& c = open();
    planned(c);
    lines(c, {"ex01", "ex02"});
    c.refreshChart();
    struct Size {
        const char* name;
        QSize size;
    } sizes[] = {{"1440x900", {1440, 900}}, {"1024x768", {1024, 768}}, {"420x860", {420, 860}}};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // Two themes and three sizes make six pictures. The check in the loop only makes sure that
        // the head is on the page; the rest is for the eye.
        for (const Size& s : sizes) {
            windowOf(s.size, b);
            auto* page = place(new LogsheetView(c, pageSlots(), &window_->window, shell_), s.size);
            page->rebuildNow();
            settle();
            window_->grab(QStringLiteral("logsheet_head_%1_%2.png")
                              .arg(QString::fromLatin1(s.name), b == Brightness::light ? "light" : "dark"));
            EXPECT_TRUE(typed<KpiRow>(page)) << s.name;
            delete page;
        }
    }
}

// The five tiles as the 1440 × 900 page lays them out beside the shift panel
// (about 1,030 px for the row), with the running shift's material split under
// the shift's bar and its capacity line below: every line of a tile takes the
// height its text needs, so none is drawn into the next.
TEST(KpiTileLines, EachLineOfATileTakesTheHeightItsTextNeeds) {
    // A plain TEST has no fixture to fix the time zone, so it is done here, before the first
    // Instant::local().
    test::FixedTz tz{"Africa/Johannesburg"};
    KpiFacts f;
    f.now = Instant::local(2026, 3, 5, 10, 40);
    f.hour.hour = Instant::local(2026, 3, 5, 10);
    f.hour.state = HourState::current;
    f.hour.bcm = 1897.2;
    f.hour.loads = 83;
    f.hour.target = 3600;
    f.shift.bcm = 11614.2;
    f.shift.loads = 479;
    f.shift.target = 37800;
    // 11,614.2 hauled less 18,000 due is −6,385.8, or 64.5% of plan to now, so this tile has a
    // long figure to fit as well.
    f.shift.dueNow = 18000;
    f.shift.source = PlanSource::capacity;
    f.shift.answered = 5;
    f.shift.reached = 5;
    f.shift.shiftHours = 12;
    f.planFiled = true;
    // The parts add up to the tiles' figures: 1,044.0 + 594.0 + 259.2 = 1,897.2 for the hour, and
    // 5,466.0 + 4,679.4 + 1,468.8 = 11,614.2 for the shift. A change to one side needs the same on
    // the other.
    f.hourKinds = QStringLiteral("coal 1,044.0 · waste 594.0 · rehandle 259.2");
    f.shiftKinds = QStringLiteral("coal 5,466.0 · waste 4,679.4 · rehandle 1,468.8");
    const QList<KpiTile> tiles = kpi_row::tiles(f, false);
    ASSERT_EQ(tiles.size(), 5);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        SCOPED_TRACE(tone.toStdString());
        AppTheme::applyToApplication(b);
        test::ThemedWindow window({1440, 900}, b);
        QList<QWidget*> made;
        for (const KpiTile& tile : tiles) made << kpi_row::makeTile(tile, f, &window.window, [] {});
        auto* fold = new KpiFold(made, false, &window.window);
        // A widget whose height does not depend on its width answers −1 here, and 200 is the
        // height to start from in that case.
        fold->setGeometry(20, 12, 1030, fold->heightForWidth(1030) > 0 ? fold->heightForWidth(1030) : 200);
        fold->show();
        QApplication::processEvents();
        // Asks for the height again after the events have run, because the first answer was given
        // before the row had been shown and laid out.
        fold->resize(1030, fold->hasHeightForWidth() ? fold->heightForWidth(1030) : fold->sizeHint().height());
        QApplication::processEvents();
        ASSERT_EQ(fold->rows(), 1);
        window.grab(QStringLiteral("logsheet_kpi_tiles_1440x900_%1.png").arg(tone));
        for (QWidget* tile : made) {
            SCOPED_TRACE(tile->objectName().toStdString());
            // Gathers what a person sees in the tile: visible labels that have text, and the plan
            // bar if there is one. Empty or hidden labels take no part, as they cannot be drawn
            // into anything.
            QList<QWidget*> lines;
            for (auto* label : tile->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) lines << label;
            if (auto* bar = tile->findChild<QWidget*>(QStringLiteral("logsheet.kpi.bar"))) lines << bar;
            // Guards the loops below, which would pass without checking anything if the tile had
            // no lines.
            ASSERT_GE(lines.size(), 2);
            for (QWidget* line : lines) {
                SCOPED_TRACE(line->objectName().toStdString());
                // A line may sit in a nested widget, so its place is converted to the tile's
                // coordinates before it is compared with the others.
                const QRect in(line->mapTo(tile, QPoint(0, 0)), line->size());
                EXPECT_TRUE(tile->rect().contains(in)) << "inside its tile";
                // A label that wraps needs the height its text takes at the width it was given;
                // other lines need at least their smallest height.
                if (auto* label = qobject_cast<QLabel*>(line); label && label->wordWrap()) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
                } else {
                    EXPECT_GE(line->height(), line->minimumSizeHint().height());
                }
                for (QWidget* other : lines) {
                    // A widget lies within its own parent by nature, so such pairs are left out,
                    // as is a line with itself.
                    if (other == line || other->isAncestorOf(line) || line->isAncestorOf(other)) continue;
                    const QRect them(other->mapTo(tile, QPoint(0, 0)), other->size());
                    EXPECT_FALSE(in.intersects(them)) << "drawn into " << other->objectName().toStdString();
                }
            }
        }
        // A caption is at most two lines; one cut short ends in an ellipsis
        // and says its whole text as tooltip.
        for (QWidget* tile : made) {
            auto* foot = tile->findChild<CappedCaption*>(QStringLiteral("kpi.foot"));
            ASSERT_NE(foot, nullptr);
            // The limit is two line spacings rounded up, plus 2 px of slack. At a spacing of 16.5
            // that is 33 + 2 = 35.
            const qreal line = QFontMetricsF(foot->font()).lineSpacing();
            EXPECT_LE(foot->height(), int(std::ceil(2 * line)) + 2) << foot->fullText().toStdString();
            // The tooltip is there only when something was cut; a caption that fits must not
            // repeat itself.
            EXPECT_EQ(foot->toolTip(), foot->cut() ? foot->fullText() : QString());
            if (foot->cut()) {
                EXPECT_TRUE(foot->text().endsWith(QChar(0x2026)));
            }
        }
        // The material split reads whole under the shift's bar.
        auto* kinds = made[1]->findChild<QLabel*>(QStringLiteral("logsheet.kpi.kinds"));
        // made keeps the order of tiles, in which the shift's tile is the second.
        ASSERT_NE(kinds, nullptr);
        EXPECT_EQ(kinds->text(), f.shiftKinds);
    }
    // The theme is set for the whole application and outlives this test, so it goes back to light.
    AppTheme::applyToApplication(Brightness::light);
}

}  // namespace
