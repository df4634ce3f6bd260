// The dashboard card kit: the plan bar's arithmetic and colours, the plan
// card's rows and button, and the hourly pace chart's rules (colours, axis,
// key, tips, shortfall labels, in-place updates) and its drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QChart>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/plan_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/thin_bar.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Absorbs rounding in the divisions behind the bar's fractions, such as 40 / 125, so the expected
// values can be written as plain decimals.
constexpr double kEps = 1e-9;

// In every row the expected scale is the largest of the actual, the to-now figure and plan / 0.8,
// and fill and tick are shares of it. With 20 hauled, 40 due by now and a plan of 100, the scale
// is 125, the fill 20 / 125 = 0.16 and the tick 40 / 125 = 0.32. With no inputs the scale is 0,
// and the fill must then be 0 rather than the result of dividing by zero.
TEST(PlanBarTest, ScaleFillTickAndPlanMark) {
    struct Case {
        const char* name;
        double actual;
        std::optional<double> toNow, plan;
        double scale, fill;
        std::optional<double> tick, mark;
        bool tickShown;
    } cases[] = {
        {"over plan, no to-now: plan at 80 %", 120, std::nullopt, 100, 125, 0.96, std::nullopt, 0.8, false},
        {"nothing yet: track, mark and tick only", 0, 40, 100, 125, 0, 0.32, 0.8, true},
        {"no plan, no to-now: the actual fills the bar", 50, std::nullopt, std::nullopt, 50, 1, std::nullopt,
         std::nullopt, false},
        {"nothing at all: only the track", 0, std::nullopt, std::nullopt, 0, 0, std::nullopt, std::nullopt, false},
        {"period over: the tick falls on the mark and is not drawn", 90, 100, 100, 125, 0.72, 0.8, 0.8, false},
        {"half-way to the tick", 20, 40, 100, 125, 0.16, 0.32, 0.8, true},
        {"a plan of 0 counts as none", 30, 60, 0, 60, 0.5, 1.0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanBarGeometry g = planBarGeometry(c.actual, c.toNow, c.plan);
        EXPECT_NEAR(g.scale, c.scale, kEps);
        EXPECT_NEAR(g.fill, c.fill, kEps);
        // A fatal check, because the next step dereferences both optionals and may only do so when
        // they agree on having a value.
        ASSERT_EQ(g.toNow.has_value(), c.tick.has_value());
        if (c.tick) {
            EXPECT_NEAR(*g.toNow, *c.tick, kEps);
        }
        // Compared without a tolerance, so the mark has to be the very double that 0.8 denotes. An
        // absent mark must match an absent expectation.
        EXPECT_EQ(g.planMark, c.mark);
        EXPECT_EQ(g.tickShown, c.tickShown);
    }
}

TEST(PlanBarTest, TheFillEndsInTheColourOfHowFarItCameTowardsTheTick) {
    ThemedWindow w({300, 100});
    const PlanBarColours c = PlanBarColours::of(&w.window);
    // Here the fill ends at 0.16 and the tick stands at 0.32, so the end of the fill is halfway to
    // the tick.
    const PlanBarGeometry g = planBarGeometry(20, 40, 100);
    // Half-way to the tick: five sixths of the way from error to warning.
    const QColor end = planBarColourAt(g, c, g.fill);
    // A straight blend that starts at the error colour and is five sixths done at 0.5 of the way
    // reaches the warning colour at 0.6, since 0.5 / 0.6 = 5 / 6. Moving that stop changes this
    // fraction.
    const QColor want = Paint::lerpColor(c.error, c.warning, 5.0 / 6.0);
    // Channels run from 0 to 1 here, so 0.01 allows about two and a half steps of an 8-bit
    // channel.
    EXPECT_NEAR(end.redF(), want.redF(), 0.01);
    EXPECT_NEAR(end.greenF(), want.greenF(), 0.01);
    EXPECT_EQ(planBarColourAt(g, c, 0.0).rgb(), c.error.rgb());
    EXPECT_EQ(planBarColourAt(g, c, 0.5).rgb(), c.success.rgb());  // beyond the tick
    // Without a to-now figure there is no tick to measure against, so the colours run from light
    // success at the start to dark success at the fill's end, here 120 / 125 = 0.96.
    const PlanBarGeometry over = planBarGeometry(120, std::nullopt, 100);
    EXPECT_EQ(planBarColourAt(over, c, 0).rgb(), c.lightSuccess.rgb());
    EXPECT_EQ(planBarColourAt(over, c, over.fill).rgb(), c.darkSuccess.rgb());
}

TEST(PlanBarTest, ThePaintedPlanMarkStandsAtEightyPercent) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({420, 60}, b);
        PlanBar::Options o;
        o.actual = 30;
        o.plan = 100;
        auto* bar = new PlanBar(o, &w.window);
        // The width of 400 fixes the pixel columns checked below: 0.8 × 400 = 320 for the mark and
        // 30 / 125 × 400 = 96 for the end of the fill. Changing it means recomputing those
        // columns.
        bar->setGeometry(10, 10, 400, PlanBar::kHeight);
        bar->show();
        QCoreApplication::processEvents();
        // The image is in the bar's own coordinates, so the (10, 10) offset plays no part. Its
        // pixels match logical units only at a device pixel ratio of 1.
        const QImage img = bar->grab().toImage();
        const QColor ink = AppThemeContext::scheme(bar).onSurface;
        // The mark: 2 px wide from 0.8 × 400 − 1 over the full height, above and below the track.
        for (int x : {319, 320}) {
            EXPECT_EQ(img.pixelColor(x, 1).rgb(), ink.rgb()) << x;
            EXPECT_EQ(img.pixelColor(x, 12).rgb(), ink.rgb()) << x;
        }
        // Same row as the upper mark check but 19 px to its left, which shows that the ink belongs
        // to the mark and not to a band along the whole bar.
        EXPECT_NE(img.pixelColor(300, 1).rgb(), ink.rgb());
        // Filled to 24 %: green-ish before, the track after.
        const PlanBarColours c = PlanBarColours::of(bar);
        // Column 200 lies between the fill's end at 96 and the mark at 319, and row 7 is inside
        // the track, so the bare track colour must show.
        EXPECT_EQ(img.pixelColor(200, 7).rgb(), c.track.rgb());
        // The theme is part of the name, so the light and dark passes do not share one.
        w.grab(QStringLiteral("plan_bar_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

// The three figures are all doubles, so swapping them compiles silently: day plan first, then the
// shift's share, then what the shift hauled.
PlanRow row(double day, double share, double hauled, std::optional<double> still = std::nullopt) {
    PlanRow r;
    r.label = QStringLiteral("Coal");
    r.kind = QStringLiteral("coal");
    r.dayPlan = day;
    r.shiftPlan = share;
    r.shiftHauled = hauled;
    r.stillToHaul = still;
    return r;
}

// A row's texts and progress as ruled, and as the card draws them in either
// theme: the tag's warning tint without a day plan, the bar (only with a day
// plan) in its colour on the highest container, the detail line.
TEST(PlanCardTest, TagDetailAndProgressOfARow) {
    // Progress is hauled over the shift's share, not over the day plan: 10 of 1,000 gives 0.01
    // although the day plan is 2,000. A share of 0 gives progress 0 yet counts as met, and 99.9 of
    // 100 is not rounded up to met.
    struct Case {
        const char* name;
        PlanRow r;
        QString tag, detail;
        double progress;
        bool met;
    } cases[] = {
        {"no day plan", row(0, 0, 0), "coal · no plan", "hauled 0.0 this shift · nothing planned", 0, true},
        {"share of 0 with a day plan: empty but met", row(500, 0, 0), "coal",
         "this shift 0.0 of 0.0 · day 500.0", 0, true},
        {"share met", row(200, 100, 100), "coal", "this shift 100.0 of 100.0 · day 200.0", 1, true},
        {"nearly", row(200, 100, 99.9), "coal", "this shift 99.9 of 100.0 · day 200.0", 0.999, false},
        {"night remainder", row(2000, 1000, 10, 1234.5), "coal",
         "this shift 10.0 of 1,000.0 · day 2,000.0 · 1,234.5 still to haul today", 0.01, false},
    };
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({360, 400}, b);
        const AppThemeData& t = AppThemeContext::of(&w.window);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (b == Brightness::dark ? " dark" : " light"));
            EXPECT_EQ(plan_card::tagText(c.r), c.tag);
            EXPECT_EQ(plan_card::detailText(c.r), c.detail);
            EXPECT_NEAR(plan_card::progressOf(c.r), c.progress, 1e-9);
            EXPECT_EQ(plan_card::progressMet(c.r), c.met);

            PlanCard::Options o;
            o.title = QStringLiteral("PLAN TODAY · 5 Mar");
            o.rows = {c.r};
            auto* card = new PlanCard(o, &w.window);
            // The day plan decides this, not the shift's share, so the row with a share of 0 and a
            // day plan of 500 still gets a bar.
            const bool planned = c.r.dayPlan > 0;
            auto* tag = card->findChild<TagChip*>(QStringLiteral("plan_card.tag"));
            ASSERT_TRUE(tag);
            EXPECT_EQ(tag->text(), c.tag) << "not upper-cased";
            // Comparing two booleans checks both directions at once: the warning tint must be
            // there without a day plan and must be absent with one. The text colour and dot checks
            // work the same way.
            EXPECT_EQ(tag->fill() == t.colors.warnContainer, !planned);
            EXPECT_EQ(tag->textColor() == t.colors.onWarnContainer, !planned);
            EXPECT_EQ(tag->findChild<Dot*>() != nullptr, !planned) << "a warning dot";
            auto* bar = card->findChild<ThinBar*>(QStringLiteral("plan_card.bar"));
            ASSERT_EQ(bar != nullptr, planned);
            if (bar) {
                EXPECT_NEAR(bar->value(), c.progress, 1e-9);
                // The colour follows the met flag and not the length. The row with a share of 0
                // has an empty bar in the good colour, while 0.999 stays primary.
                EXPECT_EQ(bar->options().fill, c.met ? t.colors.good : t.scheme.primary);
                EXPECT_EQ(bar->options().track, t.scheme.surfaceContainerHighest);
                EXPECT_EQ(bar->options().height, 5);
            }
            auto* detail = card->findChild<QLabel*>(QStringLiteral("plan_card.detail"));
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->text(), c.detail);
            EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("plan_card.empty")), nullptr);
            // The window outlives this loop, so each card is removed before the next is built.
            // Deleting a child also takes it off its parent, so the window does not delete it
            // again.
            delete card;
        }
    }
}

TEST(PlanCardTest, TheButtonShowsOnlyToPlannersAndIsDisabledWithoutAnAction) {
    struct Case {
        const char* name;
        bool canPlan, filed, withAction;
        // No label means that the button must not exist at all, which is different from existing
        // but being disabled.
        std::optional<QString> label;
        bool enabled;
    } cases[] = {
        {"no right: no button", false, true, true, std::nullopt, false},
        {"filed: Edit", true, true, true, QStringLiteral("Edit"), true},
        {"none filed: Set plan", true, false, true, QStringLiteral("Set plan"), true},
        {"no action for the state: disabled", true, true, false, QStringLiteral("Edit"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemedWindow w({360, 300});
        int taps = 0;
        PlanCard::Options o;
        o.title = QStringLiteral("PLAN TODAY · 5 Mar");
        o.canPlan = c.canPlan;
        o.planFiled = c.filed;
        // Both callbacks raise the same counter, so a tap counts once whichever of them the filed
        // state selects. Leaving both unset is what produces the disabled case.
        if (c.withAction) o.onEdit = o.onSet = [&] { ++taps; };
        o.caption = QStringLiteral("capacity");
        auto* card = new PlanCard(o, &w.window);
        auto* b = card->findChild<QPushButton*>(QStringLiteral("plan_card.action"));
        ASSERT_EQ(b != nullptr, c.label.has_value());
        // The check above has already confirmed that the button's absence was expected, so this
        // case has nothing left to test.
        if (!b) continue;
        EXPECT_EQ(b->text(), *c.label);
        EXPECT_EQ(b->isEnabled(), c.enabled);
        // Qt ignores click() on a disabled button, so the count stays 0 in that case.
        b->click();
        EXPECT_EQ(taps, c.enabled ? 1 : 0);
    }
    ThemedWindow w({360, 300});
    // Default options carry no rows, which is what brings up the line for an empty card.
    auto* empty = new PlanCard(PlanCard::Options{}, &w.window);
    auto* line = empty->findChild<QLabel*>(QStringLiteral("plan_card.empty"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Nothing filed and nothing hauled yet today."));
}

// The tip text is fixed whatever the label, so the tip tests expect 07:00 – 08:00 even for points
// labelled 10 or 06. The defaults give an elapsed hour that has a record.
HourPoint pt(const char* label, double bcm, std::optional<double> plan, HourPointState s = HourPointState::elapsed,
             bool missing = false) {
    HourPoint p;
    p.label = QString::fromLatin1(label);
    p.bcm = bcm;
    p.plan = plan;
    p.state = s;
    p.missing = missing;
    p.tip = QStringLiteral("07:00 – 08:00");
    return p;
}

TEST(HourlyPaceChartRules, ColumnColours) {
    const ColorScheme& s = ColorScheme::of(Brightness::light);
    const AppColors& a = AppColors::light();
    using hourly_pace_chart::barColour;
    EXPECT_EQ(barColour(s, a, std::nullopt, true, 50), s.primary);
    EXPECT_EQ(barColour(s, a, 0.0, false, 50), s.primary);  // a plan of 0 never counts as behind
    // Reaching the plan exactly already counts as met, with either value of the flag.
    EXPECT_EQ(barColour(s, a, 100.0, true, 100), a.good);
    EXPECT_EQ(barColour(s, a, 100.0, false, 100), a.good);
    EXPECT_EQ(barColour(s, a, 100.0, true, 50), s.error);
    // With the flag off, a shortfall is graded: 50 of 100 lands halfway between error and warning.
    // With it on, the same figures give plain error.
    EXPECT_EQ(barColour(s, a, 100.0, false, 50), Paint::lerpColor(s.error, a.warn, 0.5));
}

TEST(HourlyPaceChartRules, AxisEmptinessKeyAndTips) {
    using namespace hourly_pace_chart;
    // Plans count towards the axis as well as hauled figures. With 9.9 and 5 the default floor
    // applies, while a plan of 10 over only 3 hauled is enough to drop it.
    EXPECT_EQ(axisFloorFor({pt("07", 9.9, 5)}), AxisFloor{});
    EXPECT_EQ(axisFloorFor({pt("07", 3, 10)}), std::nullopt);
    EXPECT_TRUE(isEmpty({pt("07", 0, std::nullopt), pt("08", 0, std::nullopt)}));
    EXPECT_FALSE(isEmpty({pt("07", 0, std::nullopt), pt("08", 0, std::nullopt, HourPointState::elapsed, true)}));
    // A plan of 0 that is set still makes the chart non-empty, unlike in the column colours, where
    // it counts as no plan. A missing hour does so too.
    EXPECT_FALSE(isEmpty({pt("07", 0, 0.0)}));

    const ColorScheme& s = ColorScheme::of(Brightness::light);
    const AppColors& a = AppColors::light();
    const auto labels = [&](const QList<HourPoint>& pts, bool strict) {
        QStringList out;
        for (const auto& e : keyEntries(pts, strict, QStringLiteral("This hour"), s, a)) out << e.label;
        return out;
    };
    // The strict key leaves out "Close", since strict columns have no graded colour between behind
    // and on plan. The caller's own label is added only when a running hour is present.
    EXPECT_EQ(labels({pt("07", 5, 10), pt("08", 1, 10, HourPointState::running)}, true),
              (QStringList{"Behind", "On plan", "Plan", "This hour"}));
    EXPECT_EQ(labels({pt("07", 5, 10)}, false), (QStringList{"Behind", "Close", "On plan", "Plan"}));
    EXPECT_EQ(labels({pt("07", 5, std::nullopt), pt("08", 0, std::nullopt, HourPointState::elapsed, true)}, true),
              (QStringList{"Actual", "No record"}));

    // The last tip line shows the signed difference from the plan: 120.5 − 100 = +20.5.
    HourPoint running = pt("10", 120.5, 100, HourPointState::running);
    running.loads = 9;
    EXPECT_EQ(tipLines(running, QStringLiteral("plan")),
              (QStringList{"07:00 – 08:00 · in progress", "120.5 BCM · 9 loads", "plan 100.0 · +20.5"}));
    HourPoint missing = pt("06", 0, std::nullopt, HourPointState::elapsed, true);
    EXPECT_EQ(tipLines(missing, QStringLiteral("capacity")), (QStringList{"07:00 – 08:00 · no record", "nothing captured"}));
    HourPoint stood = pt("06", 0, 50);
    stood.stood = true;
    EXPECT_EQ(tipLines(stood, QStringLiteral("capacity")).first(), QStringLiteral("07:00 – 08:00 · no loads"));
    EXPECT_EQ(tipLines(pt("11", 0, std::nullopt, HourPointState::upcoming), QStringLiteral("plan")).first(),
              QStringLiteral("07:00 – 08:00 · not reached"));
}

TEST(HourlyPaceChartRules, ShortfallLabelsGoToTheWorstThreeApart) {
    QList<HourPoint> pts;
    // All twelve hours start exactly on plan, so only the hours lowered below have a shortfall to
    // label.
    for (int i = 0; i < 12; ++i) pts << pt("h", 100, 100);
    pts[0].bcm = 50;  // shortfall 50
    pts[1].bcm = 60;  // 40, within 2 of index 0
    pts[5].bcm = 70;  // 30
    pts[9].bcm = 80;  // 20
    // Index 1 is passed over even though its 40 exceeds the 30 and 20 that do get labels, because
    // the larger shortfall at index 0 is too close.
    EXPECT_EQ(hourly_pace_chart::shortfallIndexes(pts, std::nullopt), (QList<int>{0, 5, 9}));
    // The running hour's shortfall of 90 and the missing hour's 99 would both outrank index 0, so
    // the unchanged result proves that they are left out before ranking.
    pts[11].bcm = 10;
    pts[11].state = HourPointState::running;  // never labelled
    pts[7].bcm = 1;
    pts[7].missing = true;  // never labelled
    EXPECT_EQ(hourly_pace_chart::shortfallIndexes(pts, std::nullopt), (QList<int>{0, 5, 9}));
    // Index 3 now leads with 95 and rules out indexes 1 and 5, each 2 away. Index 0 is 3 away and
    // stays. The result is ordered by shortfall, not by position.
    pts[3].bcm = 5;  // the worst now
    EXPECT_EQ(hourly_pace_chart::shortfallIndexes(pts, std::nullopt), (QList<int>{3, 0, 9}));
}

TEST(HourlyPaceChartRules, OnlyTheRunningColumnsFiguresUpdateInPlace) {
    using hourly_pace_chart::Change;
    using hourly_pace_chart::changeBetween;
    const QList<HourPoint> before{pt("07", 50, 100), pt("08", 20, 100, HourPointState::running)};
    QList<HourPoint> after = before;
    EXPECT_EQ(changeBetween(before, after).first, Change::none);
    after[1].bcm = 32;
    after[1].loads = 3;
    // The second value is the index of the column to update, here the running one.
    EXPECT_EQ(changeBetween(before, after), std::make_pair(Change::inPlace, 1));
    QList<HourPoint> other = before;
    other[0].bcm = 60;
    EXPECT_EQ(changeBetween(before, other).first, Change::rebuild);
    QList<HourPoint> planMoved = after;
    // A plan change forces a rebuild even on the running column, whose hauled figure and loads may
    // change in place.
    planMoved[1].plan = 90;
    EXPECT_EQ(changeBetween(before, planMoved).first, Change::rebuild);
    EXPECT_EQ(changeBetween(before, before.mid(0, 1)).first, Change::rebuild);
    const QList<HourPoint> empty{pt("07", 0, std::nullopt), pt("08", 0, std::nullopt, HourPointState::running)};
    QList<HourPoint> firstLoad = empty;
    // The changed column is the running one, so on its own this would be an in-place update.
    // Leaving the empty state takes precedence.
    firstLoad[1].bcm = 12;
    EXPECT_EQ(changeBetween(empty, firstLoad).first, Change::rebuild);  // empty to not empty
}

TEST(HourlyPaceChartTest, EmptyStateKeyRowAndInPlaceUpdate) {
    ThemedWindow w({600, 320});
    HourlyPaceChart::Options o;
    o.emptyText = QStringLiteral("Nothing captured yet this shift.");
    o.chartHeight = 150;
    o.points = {pt("07", 0, std::nullopt), pt("08", 0, std::nullopt, HourPointState::running)};
    auto* chart = new HourlyPaceChart(o, &w.window);
    auto* empty = chart->findChild<QLabel*>(QStringLiteral("hourly_pace_chart.empty"));
    ASSERT_TRUE(empty);
    // This is 18 more than the chart height of 150 set above.
    EXPECT_EQ(empty->minimumHeight(), 168);  // untitled
    EXPECT_FALSE(chart->findChild<QWidget*>(QStringLiteral("hourly_pace_chart.key")));

    o.points = {pt("07", 80, 100), pt("08", 20, 100, HourPointState::running)};
    auto* live = new HourlyPaceChart(o, &w.window);
    EXPECT_EQ(live->bodyBuilds(), 1);
    QList<HourPoint> next = o.points;
    next[1].bcm = 44;
    live->setPoints(next);
    // The build count tells the two paths apart: it stays at 1 when only the running hour moves,
    // although the stored points do change.
    EXPECT_EQ(live->bodyBuilds(), 1);
    EXPECT_EQ(live->points()[1].bcm, 44);
    // Index 0 is an elapsed hour, so changing it must rebuild the body.
    next[0].bcm = 90;
    live->setPoints(next);
    EXPECT_EQ(live->bodyBuilds(), 2);
    // Only indexes 0 and 1 exist. One past the end or below zero must give an empty tip instead of
    // reading outside the list.
    EXPECT_EQ(live->tipAt(5), QString());
    EXPECT_EQ(live->tipAt(-1), QString());
}

}  // namespace
