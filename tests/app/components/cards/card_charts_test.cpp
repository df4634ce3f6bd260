// The card kit's charts: the hourly pace chart's plot (divider, band,
// shortfall labels, axis, trackball, kept body against rebuilds, skeleton),
// the downtime strip's bars, axis steps and key, the hours strip's cells,
// and the diesel burn chart's bars, ticks, heights and paper mode; with
// pixel checks on grabs where the drawing is the point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScatterSeries>
#include <QScreen>
#include <QStackedBarSeries>
#include <QTest>
#include <cmath>
#include <limits>

#include "app/components/cards/chart_plot.h"
#include "app/components/cards/diesel_burn_chart.h"
#include "app/components/cards/downtime_strip.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/hours_strip.h"
#include "app/components/common/skeleton.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "support/kit_gallery.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// The tip spans the whole hour, "07:00 – 07:59" for the label "07", and the downstream texts are
// checked against that form. Loads and the stood mark keep their defaults; a test that needs them
// sets them on the result.
HourPoint hp(const QString& label, double bcm, std::optional<double> plan, HourPointState s = HourPointState::elapsed,
             bool missing = false) {
    HourPoint p;
    p.label = label;
    p.bcm = bcm;
    p.plan = plan;
    p.state = s;
    p.missing = missing;
    p.tip = label + QStringLiteral(":00 – ") + label + QStringLiteral(":59");
    return p;
}

QList<HourPoint> hours(int n, double bcm, std::optional<double> plan) {
    QList<HourPoint> out;
    // Labels are padded to two digits, "00", "01" and so on, and the points are all elapsed, so a
    // test changes just the hours it is about.
    for (int i = 0; i < n; ++i) out << hp(QStringLiteral("%1").arg(i, 2, 10, QChar('0')), bcm, plan);
    return out;
}

// Colour distance, channel by channel.
int distance(const QColor& a, const QColor& b) {
    // The sum runs from 0 to 765 and leaves alpha out; a limit of 30 allows 10 a channel on
    // average.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A colour drawn at `alpha` over `ground`.
QColor over(const QColor& c, const QColor& ground) {
    // The ground is taken as opaque. Black at 0.35 over white gives 0 × 0.35 + 1 × 0.65 = 0.65 in
    // each channel.
    const double a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a + ground.redF() * (1 - a), c.greenF() * a + ground.greenF() * (1 - a),
                            c.blueF() * a + ground.blueF() * (1 - a));
}

// The window's picture, with the widget's own coordinates mapped into it:
// what the widget draws over what lies under it.
struct Grab {
    QImage image;
    QWidget* widget;
    // The point is rounded to a whole pixel and looked up in the window's picture, so this counts
    // on one image pixel for each widget pixel.
    QColor at(QPointF p) const { return image.pixelColor(widget->mapTo(widget->window(), p.toPoint())); }
};
Grab grabOf(QWidget* w) {
    // Pending layout and show events run first; otherwise the picture and the mapped coordinates
    // could belong to different layouts.
    QCoreApplication::processEvents();
    return {w->window()->grab().toImage(), w};
}

// ---- hourly pace chart: rules ----

TEST(HourlyPaceChartPlot, DividerBandAxisLabelsAndShortfallText) {
    using namespace hourly_pace_chart;
    struct Case {
        int columns;
        std::optional<double> divider;
    };
    // Columns are centred on whole numbers, so the middle of 24 lies between columns 11 and 12, at
    // 11.5. One column more or fewer gives no divider at all.
    for (const Case& c : {Case{24, 11.5}, Case{23, std::nullopt}, Case{25, std::nullopt}, Case{0, std::nullopt}})
        EXPECT_EQ(dividerAt(hours(c.columns, 5, 10)), c.divider) << c.columns << " columns";

    QList<HourPoint> pts = hours(6, 5, 10);
    EXPECT_EQ(upcomingBand(pts), std::nullopt);
    pts[3].state = HourPointState::running;
    pts[4].state = pts[5].state = HourPointState::upcoming;
    // A column reaches half a unit to each side of its index, so upcoming columns 4 and 5 cover
    // 3.5 to 5.5. The running column 3 stays outside the band.
    EXPECT_EQ(upcomingBand(pts), std::make_pair(3.5, 5.5));

    EXPECT_EQ(axisLabel(1500, true), QStringLiteral("1.5k"));
    EXPECT_EQ(axisLabel(1500, false), QStringLiteral("1500"));
    // The figure is rounded to the nearest whole number, 50.4 to 50 and 19.6 to 20, and carries
    // the true minus sign U+2212 rather than a hyphen.
    EXPECT_EQ(shortfallText(-50.4), QStringLiteral("\u221250"));
    EXPECT_EQ(shortfallText(-19.6), QStringLiteral("\u221220"));

    // The axis in force: the floor below 10, else a round top over the largest value.
    EXPECT_EQ(valueAxisFor({hp("07", 9.9, 5)}), (ValueAxis{10, 5}));
    // The largest value here is the plan's 150, not the 120 moved, so the axis has to make room
    // for plans too. The top is held to a range rather than one number, and it must be a whole
    // number of intervals.
    const ValueAxis automatic = valueAxisFor({hp("07", 120, 150)});
    EXPECT_GE(automatic.maximum, 150);
    EXPECT_LT(automatic.maximum, 250);
    EXPECT_NEAR(std::fmod(automatic.maximum, automatic.interval), 0, 1e-9);
}

// A label is centred under its slot. With the plot at 30 and slots of 12, slot 0 has its centre at
// 36, so a label 14 wide starts at 29; slot 2 has its centre at 60 and starts at 53. Each expected
// place gives the slot's index, the left edge and the width.
TEST(HourlyPaceChartPlot, LabelPlacesKeepTheEdgesAndDropOverlaps) {
    using hourly_pace_chart::LabelPlace;
    using hourly_pace_chart::labelPlaces;
    struct Case {
        const char* name;
        QList<double> widths;
        double slot;
        QList<LabelPlace> places;
    };
    // Plot from 30 to 30 + n × slot, the view from 0 to 100.
    const QList<Case> cases{
        {"a first label wider than its slot is kept", {14, 0, 14, 0}, 12, {{0, 29, 14}, {2, 53, 14}}},
        {"blank labels take no room", {0, 0, 10}, 20, {{2, 75, 10}}},
        {"a label overlapping the one before is left out", {14, 14, 14}, 12, {{0, 29, 14}, {2, 53, 14}}},
        {"a label a pixel clear of the one before is kept", {10, 10}, 11, {{0, 30.5, 10}, {1, 41.5, 10}}},
        {"the last label is shifted inside the view", {0, 0, 30}, 25, {{2, 70, 30}}},
        {"the first label is shifted inside the view", {70}, 10, {{0, 0, 70}}},
        {"no slots", {10}, 0, {}},
        {"a slot that is not a number", {10}, std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(labelPlaces(c.widths, 30, c.slot, 0, 100), c.places) << c.name;
}

TEST(HourlyPaceChartPlot, TheRunningColumnReadsInEitherTheme) {
    const auto& light = ColorScheme::of(Brightness::light);
    const auto& dark = ColorScheme::of(Brightness::dark);
    // The light look stays the primary colour at 35 %.
    EXPECT_EQ(hourly_pace_chart::runningColour(light), Paint::withOpacity(light.primary, 0.35));
    // The dark primary sits next to the surface; the column takes the ink instead.
    EXPECT_EQ(hourly_pace_chart::runningColour(dark), Paint::withOpacity(dark.onSurface, 0.35));
    for (const ColorScheme* s : {&light, &dark}) {
        // The running colour is translucent and distance() ignores alpha, so it is laid over the
        // surface first; compared raw, it would seem further from the surface than it looks.
        const QColor shown = over(hourly_pace_chart::runningColour(*s), s->surface);
        EXPECT_GT(distance(shown, s->surface), 150) << "the running column against the surface";
        // The key's swatch is the column's colour.
        const auto keys = hourly_pace_chart::keyEntries({hp("07", 5, std::nullopt, HourPointState::running)}, false,
                                                        QStringLiteral("This hour"), *s,
                                                        s == &light ? AppColors::light() : AppColors::dark());
        // A single running point without a plan brings two entries, and the second is the running
        // one. The size is asserted first because the next line reads index 1.
        ASSERT_EQ(keys.size(), 2);
        EXPECT_EQ(keys[1].colour, hourly_pace_chart::runningColour(*s));
    }
}

TEST(HourlyPaceChartPlot, ColoursByRatioStrictAndNot) {
    const ColorScheme& s = ColorScheme::of(Brightness::light);
    const AppColors& a = AppColors::light();
    struct Case {
        std::optional<double> plan;
        double bcm;
        bool strict;
        QColor want;
    };
    const QList<Case> cases{
        {std::nullopt, 40, false, s.primary},
        {0.0, 40, true, s.primary},
        {-5.0, 40, false, s.primary},
        {100.0, 100, true, a.good},
        {100.0, 140, false, a.good},
        {100.0, 50, true, s.error},
        {100.0, 99, true, s.error},
        {100.0, 50, false, Paint::lerpColor(s.error, a.warn, 0.5)},
        {100.0, 0, false, s.error},
        {100.0, 90, false, Paint::lerpColor(s.error, a.warn, 0.9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hourly_pace_chart::barColour(s, a, c.plan, c.strict, c.bcm), c.want)
            << c.plan.value_or(-1) << " " << c.bcm << " strict " << c.strict;
}

TEST(HourlyPaceChartPlot, ShortfallChoiceFollowsTheSpacing) {
    // Hours 0, 1, 5 and 9 fall short of their plan of 100; the others meet it and can have no
    // label.
    QList<HourPoint> pts = hours(12, 100, 100);
    pts[0].bcm = 50;
    pts[1].bcm = 60;
    pts[5].bcm = 70;
    pts[9].bcm = 80;
    struct Case {
        std::optional<double> interval;
        QList<int> want;
    };
    // Hour 1 is left out even with no interval, as it stands right beside hour 0. At 4, hour 5 is
    // far enough from 0 but 9 is just 4 from 5 and goes. At 4.5, hour 5 goes, which leaves 9 with
    // only hour 0 to keep clear of, so it comes back. An interval of 0.3 acts like none.
    for (const Case& c : {Case{std::nullopt, {0, 5, 9}}, Case{2.0, {0, 5, 9}}, Case{4.0, {0, 5}},
                          Case{4.5, {0, 9}}, Case{0.3, {0, 5, 9}}})
        EXPECT_EQ(hourly_pace_chart::shortfallIndexes(pts, c.interval), c.want) << c.interval.value_or(0);
    // An hour that has not come yet owes nothing, though its 80 is still under the plan of 100.
    pts[9].state = HourPointState::upcoming;
    EXPECT_EQ(hourly_pace_chart::shortfallIndexes(pts, std::nullopt), (QList<int>{0, 5}));
}

// Mend: the in-place path keeps the axis it was built with, so a running
// column that outgrows it, or a change that moves the floor, rebuilds.
TEST(HourlyPaceChartPlot, AnInPlaceChangeStaysWithinTheAxisInForce) {
    using hourly_pace_chart::Change;
    using hourly_pace_chart::changeBetween;
    // No top is passed for this pair, so the limit comes from the points themselves: with 6 as the
    // largest value the axis is the floor's 10. A running value of 12 does not fit under it and 9
    // does. The second half of the answer is the index of the column to redraw.
    const QList<HourPoint> small{hp("07", 6, std::nullopt), hp("08", 4, std::nullopt, HourPointState::running)};
    QList<HourPoint> grown = small;
    grown[1].bcm = 12;  // past the floor's 10
    EXPECT_EQ(changeBetween(small, grown).first, Change::rebuild);
    grown[1].bcm = 9;
    EXPECT_EQ(changeBetween(small, grown), std::make_pair(Change::inPlace, 1));

    const QList<HourPoint> big{hp("07", 120, std::nullopt), hp("08", 40, std::nullopt, HourPointState::running)};
    QList<HourPoint> next = big;
    next[1].bcm = 150;
    // The third argument is the axis top in force. A value of 150 does not fit under 140, but it
    // fits under 150, since reaching the top is still inside.
    EXPECT_EQ(changeBetween(big, next, 140.0).first, Change::rebuild);
    EXPECT_EQ(changeBetween(big, next, 150.0), std::make_pair(Change::inPlace, 1));
    EXPECT_EQ(changeBetween(big, next), std::make_pair(Change::inPlace, 1));
}

TEST(HourlyPaceChartPlot, SkeletonLabelSlots) {
    // Without an interval each slot has a label. A step of 2 marks slots 0, 2 and 4; 2.5 behaves
    // as 3 and marks 0 and 3. Asking for no slots still gives one, so the skeleton's label row is
    // not empty.
    EXPECT_EQ(HourlyPaceChartSkeleton::labelSlots(5, std::nullopt), (QList<bool>{true, true, true, true, true}));
    EXPECT_EQ(HourlyPaceChartSkeleton::labelSlots(5, 2.0), (QList<bool>{true, false, true, false, true}));
    EXPECT_EQ(HourlyPaceChartSkeleton::labelSlots(4, 2.5), (QList<bool>{true, false, false, true}));
    EXPECT_EQ(HourlyPaceChartSkeleton::labelSlots(0, 0.5), (QList<bool>{true}));
}

// The plan line's dashes: the pattern runs on through corners, a dash that
// turns one comes in two pieces, and a line shorter than a dash is one piece.
TEST(ChartPlotDashes, PatternAlongALineAndThroughCorners) {
    struct Case {
        const char* name;
        QPolygonF line;
        double on, off;
        QList<QLineF> want;
    };
    // On and off make a period of 7, so a straight line starts dashes at 0, 7 and 14, the last cut
    // at the line's end at 16. Round the corner at 9 the dash from 7 has used 2 of its 4, and the
    // other 2 run down to (9, 2). A gap turns likewise: 1 along and 2 down, so the next dash
    // starts at (5, 2).
    const QList<Case> cases{
        {"straight", QPolygonF({{0, 0}, {16, 0}}), 4, 3, {{0, 0, 4, 0}, {7, 0, 11, 0}, {14, 0, 16, 0}}},
        {"shorter than a dash", QPolygonF({{0, 0}, {2, 0}}), 4, 3, {{0, 0, 2, 0}}},
        {"a dash turns a corner", QPolygonF({{0, 0}, {9, 0}, {9, 5}}), 4, 3,
         {{0, 0, 4, 0}, {7, 0, 9, 0}, {9, 0, 9, 2}}},
        {"the gap turns a corner", QPolygonF({{0, 0}, {5, 0}, {5, 6}}), 4, 3, {{0, 0, 4, 0}, {5, 2, 5, 6}}},
        {"a point", QPolygonF({{3, 3}}), 4, 3, {}},
        {"no dash length", QPolygonF({{0, 0}, {10, 0}}), 0, 3, {}},
        {"a length that is not a number", QPolygonF({{0, 0}, {10, 0}}), std::nan(""), 3, {}},
    };
    for (const Case& c : cases) {
        const QList<QLineF> got = chart_plot::dashes(c.line, c.on, c.off);
        // Asserted rather than expected, because the loop reads the wanted list by the same index
        // and would run past its end on a longer answer.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x1(), c.want[i].x1(), 1e-9) << c.name << " dash " << i;
            EXPECT_NEAR(got[i].y1(), c.want[i].y1(), 1e-9) << c.name << " dash " << i;
            EXPECT_NEAR(got[i].x2(), c.want[i].x2(), 1e-9) << c.name << " dash " << i;
            EXPECT_NEAR(got[i].y2(), c.want[i].y2(), 1e-9) << c.name << " dash " << i;
        }
    }
}

// ---- hourly pace chart: the widget ----

struct PaceCase {
    const char* name;
    std::function<void(HourlyPaceChart::Options&)> change;
    int builds;  // after the change, from 1
};

// Hours 0 to 3 are elapsed, 4 is running and 5 is upcoming. The cases of the next test and the
// trackball test reach for these indexes, so the order must stay.
HourlyPaceChart::Options boardOptions() {
    HourlyPaceChart::Options o;
    o.title = QStringLiteral("Hour by hour");
    o.emptyText = QStringLiteral("Nothing captured yet.");
    o.points = hours(6, 80, 100);
    o.points[4].state = HourPointState::running;
    o.points[4].bcm = 40;
    o.points[5].state = HourPointState::upcoming;
    o.points[5].bcm = 0;
    return o;
}

TEST(HourlyPaceChartView, InPlaceAgainstRebuildForEachKindOfChange) {
    // The constructor makes the first build, so 1 after the change means the body was kept and 2
    // that it was built again. The kept cases are the running column's bcm and loads, the title
    // and subtitle texts, and no change at all. Any other field of the running point rebuilds, and
    // so does a bcm of 400, which the axis laid out for 100 cannot hold.
    const QList<PaceCase> cases{
        {"nothing", [](auto&) {}, 1},
        {"running BCM and loads", [](auto& o) { o.points[4].bcm = 60, o.points[4].loads = 7; }, 1},
        {"another point", [](auto& o) { o.points[1].bcm = 81; }, 2},
        {"running label", [](auto& o) { o.points[4].label = QStringLiteral("x"); }, 2},
        {"running tip", [](auto& o) { o.points[4].tip = QStringLiteral("x"); }, 2},
        {"running plan", [](auto& o) { o.points[4].plan = 90; }, 2},
        {"running stood", [](auto& o) { o.points[4].stood = true; }, 2},
        {"running missing", [](auto& o) { o.points[4].missing = true; }, 2},
        {"the running hour moves on", [](auto& o) { o.points[4].state = HourPointState::elapsed; }, 2},
        {"length", [](auto& o) { o.points.removeLast(); }, 2},
        {"past the axis", [](auto& o) { o.points[4].bcm = 400; }, 2},
        {"shortfall labels", [](auto& o) { o.showShortfalls = false; }, 2},
        {"label interval", [](auto& o) { o.labelInterval = 2; }, 2},
        {"compact axis", [](auto& o) { o.compactAxis = false; }, 2},
        {"strict", [](auto& o) { o.strict = true; }, 2},
        {"title text only", [](auto& o) { o.title = QStringLiteral("Hours"); }, 1},
        {"subtitle only", [](auto& o) { o.subtitle = QStringLiteral("North Pit"); }, 1},
    };
    ThemedWindow w({700, 420});
    for (const PaceCase& c : cases) {
        auto* chart = new HourlyPaceChart(boardOptions(), &w.window);
        // Built a second time instead of copied from the chart, so the "nothing" case shows that
        // points are compared by value.
        HourlyPaceChart::Options next = boardOptions();
        c.change(next);
        chart->setOptions(next);
        EXPECT_EQ(chart->bodyBuilds(), c.builds) << c.name;
        // Keeping the body must not mean keeping the old data: the new points have to be stored on
        // either path.
        EXPECT_EQ(chart->points(), next.points) << c.name;
        // The window is shared by the cases and owns its children, so the charts would pile up in
        // it until the end of the test.
        delete chart;
    }
}

TEST(HourlyPaceChartView, EmptyStateHeights) {
    struct Case {
        std::optional<QString> title;
        std::optional<double> emptyHeight;
        double chartHeight;
        int want;
    };
    ThemedWindow w({600, 400});
    // Without a set height the empty text takes the chart's height and some more: 150 + 18 = 168
    // with no title and 190 + 30 = 220 with one. A set emptyHeight is used as it is, with or
    // without a title.
    for (const Case& c : {Case{std::nullopt, std::nullopt, 150, 168}, Case{QStringLiteral("Hours"), std::nullopt, 190, 220},
                          Case{QStringLiteral("Hours"), 90.0, 190, 90}, Case{std::nullopt, 60.0, 150, 60}}) {
        HourlyPaceChart::Options o;
        o.title = c.title;
        o.emptyHeight = c.emptyHeight;
        o.chartHeight = c.chartHeight;
        // Four hours with nothing moved and no plan count as empty although the list is not; an
        // empty chart shows no key either.
        o.points = hours(4, 0, std::nullopt);
        HourlyPaceChart chart(o, &w.window);
        auto* empty = chart.findChild<QLabel*>(QStringLiteral("hourly_pace_chart.empty"));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->height() > 0 ? empty->minimumHeight() : empty->minimumHeight(), c.want);
        EXPECT_FALSE(chart.findChild<QWidget*>(QStringLiteral("hourly_pace_chart.key")));
    }
}

// Mend: a running column that grows past the floor's 10 is drawn on an axis
// laid out again, not clipped at the top.
TEST(HourlyPaceChartView, TheRunningColumnPastTheFloorRebuildsTheAxis) {
    ThemedWindow w({600, 300});
    HourlyPaceChart::Options o;
    o.points = {hp("07", 6, std::nullopt), hp("08", 4, std::nullopt, HourPointState::running)};
    HourlyPaceChart chart(o, &w.window);
    // Asks the chart for its axes at each call, because a rebuild may put new ones in their place.
    // It answers 0 when there is no vertical value axis, which fails the checks below.
    auto axisTop = [&] {
        for (auto* axis : chart.chart()->axes(Qt::Vertical))
            if (auto* v = qobject_cast<QValueAxis*>(axis)) return v->max();
        return 0.0;
    };
    EXPECT_EQ(axisTop(), 10);
    auto next = o.points;
    // 9.5 still fits under the floor's 10, so the first build stands. 14 does not, and the second
    // build has to bring an axis that reaches at least that far.
    next[1].bcm = 9.5;
    chart.setPoints(next);
    EXPECT_EQ(chart.bodyBuilds(), 1);
    next[1].bcm = 14;
    chart.setPoints(next);
    EXPECT_EQ(chart.bodyBuilds(), 2);
    EXPECT_GE(axisTop(), 14);
}

TEST(HourlyPaceChartView, TrackballTipsAndIndexesOutsideThePoints) {
    ThemedWindow w({600, 320});
    HourlyPaceChart::Options o = boardOptions();
    o.touch = true;
    HourlyPaceChart chart(o, &w.window);
    EXPECT_TRUE(chart.touch());
    // The six points have indexes 0 to 5, so 6 is the first one past the end. An index outside
    // them leaves no trackball and an empty tip rather than the nearest column's.
    for (int bad : {-1, 6, 40}) {
        chart.showTrackball(bad);
        EXPECT_EQ(chart.trackballIndex(), -1);
        EXPECT_EQ(chart.trackballTip(), QString());
    }
    chart.showTrackball(4);
    // Point 4 is the running one, so its tip adds the state after the hour's span. Only the
    // beginning is compared; the figures that follow are left open.
    EXPECT_TRUE(chart.trackballTip().startsWith(QStringLiteral("04:00 – 04:59 · in progress")));
    o.touch.reset();
    HourlyPaceChart pointer(o, &w.window);
    EXPECT_FALSE(pointer.touch());
}

// The columns' colours on the grab: an on-plan, a close and a behind column,
// the running one at 35 %, and the dashed divider of a 24-column chart.
// A chart filling the window, kept as a picture, and the grab of its plot
// (no widget when the plot is missing).
struct ShownPlot {
    // The chart belongs to the window it was built in, so this must not be used once that
    // ThemedWindow is gone.
    HourlyPaceChart* chart;
    Grab img;
};
ShownPlot shownPlot(ThemedWindow& w, const HourlyPaceChart::Options& o, const QString& shot) {
    auto* chart = new HourlyPaceChart(o, &w.window);
    chart->setGeometry(QRect(QPoint(), w.window.size()));
    chart->show();
    // The chart has to be laid out at the window's size before its plot is looked up and its
    // pixels are read.
    QCoreApplication::processEvents();
    auto* view = chart->findChild<QChartView*>(QStringLiteral("hourly_pace_chart.plot"));
    w.grab(shot);
    // The view is grabbed, not the chart, so that positions in the plot can be looked up directly.
    // Callers assert on the widget, since at() follows the pointer.
    return {chart, view ? grabOf(view) : Grab{QImage(), nullptr}};
}

TEST(HourlyPaceChartView, PixelsOfColumnsAndTheDivider) {
    ThemedWindow w({900, 300});
    HourlyPaceChart::Options o;
    // Labels and shading are turned off so that nothing is painted over the pixels sampled below.
    o.chartHeight = 190;
    o.showShortfalls = false;
    o.shadeUpcoming = false;
    o.points = hours(24, 100, 100);
    o.points[2].bcm = 95;   // close
    o.points[5].bcm = 30;   // behind
    o.points[8].state = HourPointState::running;
    const ShownPlot shown = shownPlot(w, o, QStringLiteral("hourly_pace_chart_pixels.png"));
    HourlyPaceChart* chart = shown.chart;
    const Grab& img = shown.img;
    ASSERT_TRUE(img.widget);
    const auto& s = ColorScheme::of(Brightness::light);
    const auto& a = AppColors::light();
    auto* bars = chart->chart()->series().first();
    // Takes a column's index and a value on the axis. The chart fills its view from the corner, so
    // a position in the chart is also one in the view, which is what Grab::at() expects.
    const auto pixel = [&](int i, double value) {
        const QPointF p = chart->chart()->mapToPosition(QPointF(i, value), bars);
        return img.at(p);
    };
    // Taken from the view's corner, outside the plot area, as the plain background that the other
    // samples are compared with.
    const QColor ground = img.at(QPointF(2, 2));
    // Each sample lies well inside its column: 50 in a column of 100, 20 in one of 95, 15 in one
    // of 30. The wanted colours for columns 2 and 5 come from barColour at ratios 0.95 and 0.3,
    // and the running one is laid over the ground first because it is translucent.
    EXPECT_LT(distance(pixel(0, 50), a.good), 30);
    EXPECT_LT(distance(pixel(2, 20), hourly_pace_chart::barColour(s, a, 100.0, false, 95)), 30);
    EXPECT_LT(distance(pixel(5, 15), hourly_pace_chart::barColour(s, a, 100.0, false, 30)), 30);
    EXPECT_LT(distance(pixel(8, 50), over(Paint::withOpacity(s.primary, 0.35), ground)), 40);
    // The divider runs between columns 11 and 12: dashes and gaps.
    const int x = int(std::round(chart->chart()->mapToPosition(QPointF(11.5, 0), bars).x()));
    const QRectF plot = chart->chart()->plotArea();
    int inked = 0, gaps = 0;
    // Walks down one pixel column and leaves out 2 px at each end, where the plot's edges are
    // drawn. Both counts must pass 10: a solid line would leave too few gaps, and a missing one
    // too little ink.
    for (int y = int(plot.top()) + 2; y < int(plot.bottom()) - 2; ++y) {
        const QColor c = img.at(QPointF(x, y));
        (distance(c, ground) > 20 ? inked : gaps) += 1;
    }
    EXPECT_GT(inked, 10);
    EXPECT_GT(gaps, 10);
}

// A board chart on a phone: the slots are narrower than their labels, yet
// the first hour keeps its label (drawn under its column), and the running
// column stands off the dark card.
TEST(HourlyPaceChartView, NarrowBoardKeepsItsFirstLabelAndARunningColumnThatReads) {
    for (const bool dark : {false, true}) {
        ThemedWindow w({340, 260}, dark ? Brightness::dark : Brightness::light);
        HourlyPaceChart::Options o;
        o.labelInterval = 2;
        o.shadeUpcoming = false;
        o.points = hours(24, 100, std::nullopt);
        // The board starts at six and wraps at midnight: index 17 is "23" and index 18 is "00".
        // The first label is therefore "06", not the "00" that hours() gave.
        for (int i = 0; i < 24; ++i) o.points[i].label = QStringLiteral("%1").arg((6 + i) % 24, 2, 10, QChar('0'));
        o.points[3].state = HourPointState::running;
        const ShownPlot shown =
            shownPlot(w, o, QStringLiteral("hourly_pace_chart_narrow_%1.png").arg(dark ? "dark" : "light"));
        HourlyPaceChart* chart = shown.chart;
        const Grab& img = shown.img;
        ASSERT_TRUE(img.widget);
        const QStringList labels = chart->shownLabels();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.first(), QStringLiteral("06"));
        // 24 columns with an interval of 2 give 12 labels, so none was dropped for being wider
        // than its slot.
        EXPECT_EQ(labels.size(), 12);  // every second hour
        const QRectF plot = chart->chart()->plotArea();
        auto* bars = chart->chart()->series().first();
        const double slot = plot.width() / 24;
        // Holds the test to its purpose: if the slots were wide enough for "06", the first label
        // would be kept without any special care and the checks would prove nothing.
        ASSERT_LT(slot, QFontMetricsF(AppThemeContext::of(chart).text.tinyFigure.font()).horizontalAdvance("06"));
        const QColor ground = img.at(QPointF(2, 2));
        // Ink in the label row under the first column.
        int inked = 0;
        // The first column's centre. The search covers 6 px to each side of it and 17 rows
        // starting 3 px below the plot, and the limit of 80 leaves out faint edge pixels.
        const double cx = chart->chart()->mapToPosition(QPointF(0, 0), bars).x();
        for (int x = int(cx) - 6; x <= int(cx) + 6; ++x)
            for (int y = int(plot.bottom()) + 3; y < int(plot.bottom()) + 20; ++y)
                if (distance(img.at(QPointF(x, y)), ground) > 80) ++inked;
        EXPECT_GT(inked, 4) << "the first label is drawn";
        // Halfway up the running column, whose value is 100. The same limit applies in both
        // themes, so a column that fades into the dark card fails here.
        const QColor column = img.at(chart->chart()->mapToPosition(QPointF(3, 50), bars));
        EXPECT_GT(distance(column, ground), 120) << (dark ? "dark" : "light") << ": the running column reads";
    }
}

// What the window's backing store holds: the picture as the event loop
// last painted it, not a fresh render as grab() makes.
QImage shownPicture(QWidget& window) {
    // One round can post more events, as a layout posts a paint, so a single pass could show a
    // picture that is not finished yet.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Both pictures get the same format without alpha, so that the pixel-by-pixel comparison meets
    // differences in colour alone.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The regions a widget repainted.
struct PaintLog : QObject {
    QRegion painted;
    // Adds up the regions of the paint events it sees and answers false, so the widget still
    // handles them and paints as usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// Hour 8 is running, the hours before it are elapsed and those after it upcoming. shownChart puts
// the trackball on index 8, and the test below changes that point, so the three must agree.
HourlyPaceChart::Options shiftBoard() {
    HourlyPaceChart::Options o;
    o.title = QStringLiteral("Hour by hour");
    o.subtitle = QStringLiteral("North Pit · day shift");
    o.labelInterval = 2;
    o.points = hours(24, 100, 100);
    o.points[1].bcm = 70;  // shortfall labels over the elapsed hours
    o.points[5].bcm = 40;
    o.points[2].missing = true, o.points[2].bcm = 0;
    o.points[8].state = HourPointState::running;
    o.points[8].bcm = 35;
    for (int i = 9; i < 24; ++i) o.points[i].state = HourPointState::upcoming, o.points[i].bcm = 0;
    return o;
}

// A board chart filling the window, the trackball on the running column
// when `tracked`.
HourlyPaceChart* shownChart(ThemedWindow& w, const HourlyPaceChart::Options& o, bool tracked) {
    // Owned by the window, so the caller must not delete it or keep it for longer than the window.
    auto* chart = new HourlyPaceChart(o, &w.window);
    chart->setGeometry(QRect(QPoint(), w.window.size()));
    chart->show();
    if (tracked) chart->showTrackball(8);
    return chart;
}

// A change of the running column repaints that column alone, and what the
// screen then shows is what a chart built anew for the same points shows:
// its band, divider, plan line, labels and the other columns untouched.
// (The first change after a build repaints the plot whole once: the view
// still holds the full update its setting up asked for.)
TEST(HourlyPaceChartView, AnInPlaceChangeRepaintsItsColumnAndMatchesAFreshBuild) {
    struct Case {
        const char* name;
        double bcm;
        qint64 loads;
        bool tracked = false;  // the trackball's tip stands on the column
    };
    // Each value differs from the 20 set just before it, so there is a real change to paint. They
    // cover growing, vanishing and just reaching the plan, where the colour changes as well as the
    // height.
    const QList<Case> cases{{"grows", 62, 9},
                            {"shrinks to nothing", 0, 0},
                            {"reaches the plan", 100, 14},
                            {"under the trackball", 55, 8, true}};
    for (const Case& c : cases) {
        HourlyPaceChart::Options o = shiftBoard();
        o.touch = c.tracked;
        ThemedWindow kept({900, 320});
        HourlyPaceChart* chart = shownChart(kept, o, c.tracked);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept.window));
        shownPicture(kept.window);
        // A throwaway change that uses up the one whole repaint noted above. Without it the log
        // would hold the full plot and the width check would fail.
        o.points[8].bcm = 20;
        chart->setPoints(o.points);
        shownPicture(kept.window);
        auto* view = chart->findChild<QChartView*>(QStringLiteral("hourly_pace_chart.plot"));
        ASSERT_TRUE(view);
        PaintLog log;
        // A graphics view paints on its viewport, so a filter on the view itself would miss the
        // paint events.
        view->viewport()->installEventFilter(&log);
        o.points[8].bcm = c.bcm;
        o.points[8].loads = c.loads;
        chart->setPoints(o.points);
        // Taking the picture also runs the event loop, and that is when the repaint happens, so
        // the filter has to stay in place until after this line.
        const QImage inPlace = shownPicture(kept.window);
        view->viewport()->removeEventFilter(&log);
        EXPECT_EQ(chart->bodyBuilds(), 1) << c.name;

        const QRectF plot = chart->chart()->plotArea();
        const double slot = plot.width() / 24;
        const QRect repainted = log.painted.boundingRect();
        EXPECT_FALSE(repainted.isEmpty()) << c.name << ": the column was never repainted";
        // With the trackball on the column its tip changes too and is painted beside it, so the
        // repaint may be wider than one column. That case relies on the picture comparison alone.
        if (!c.tracked) {
            // The slot is rounded up and 2 px are allowed for edges that fall between pixels. The
            // next check needs the repaint centred within half a slot of column 8, so a narrow
            // repaint of another column does not pass.
            EXPECT_LE(repainted.width(), int(std::ceil(slot)) + 2) << c.name << ": more than the column was repainted";
            const double column = chart->chart()->mapToPosition(QPointF(8, 0), chart->chart()->series().first()).x();
            EXPECT_LE(std::abs(repainted.center().x() - column), slot / 2) << c.name;
        }

        // A second chart, built straight from the final points, serves as the reference. Its
        // window must have the same size as the first, since the pictures are compared pixel by
        // pixel.
        ThemedWindow fresh({900, 320});
        shownChart(fresh, o, c.tracked);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh.window));
        const QImage anew = shownPicture(fresh.window);
        // The loops read both pictures at the same coordinates, so a difference in size has to
        // stop the case here.
        ASSERT_EQ(inPlace.size(), anew.size());
        int differing = 0;
        QRect where;
        for (int y = 0; y < anew.height(); ++y)
            for (int x = 0; x < anew.width(); ++x)
                if (inPlace.pixel(x, y) != anew.pixel(x, y)) ++differing, where |= QRect(x, y, 1, 1);
        EXPECT_EQ(differing, 0) << c.name << ": the picture after the change is not the one a new chart draws, at ("
                                << where.x() << ", " << where.y() << ") " << where.width() << "×" << where.height();
        // Both pictures are kept only when they differ, named after the bcm, which is different in
        // each case, so one failure does not overwrite another.
        if (differing) {
            inPlace.save(artefactPath(QStringLiteral("hourly_pace_chart_in_place_%1.png").arg(c.bcm)));
            anew.save(artefactPath(QStringLiteral("hourly_pace_chart_fresh_%1.png").arg(c.bcm)));
        }
    }
}

// ---- downtime strip ----

TEST(DowntimeStripRules, BarsPitPartsAndOrder) {
    using downtime_strip::barsFor;
    const auto labels = [](const QList<DowntimeHour>& bars) {
        QStringList out;
        for (const auto& b : bars) out << b.label;
        return out;
    };
    const auto first = barsFor({{DowntimeCategory::engineering, 90}, {DowntimeCategory::weather, 30}}, std::nullopt);
    EXPECT_EQ(labels(first), (QStringList{"Engineering", "Weather"}));
    // The three numbers are the engineering, operational and whole-pit minutes, in that order.
    // Engineering's 90 go to the first and weather's 30 to the second; with no whole-pit figures
    // given the third stays 0.
    EXPECT_EQ(first[0], (DowntimeHour{"Engineering", 90, 0, 0, {}, "Engineering"}));
    EXPECT_EQ(first[1], (DowntimeHour{"Weather", 0, 30, 0, {}, "Weather"}));
    // Ties keep the enumeration's order.
    EXPECT_EQ(labels(barsFor({{DowntimeCategory::weather, 40}, {DowntimeCategory::diesel_filling, 40},
                              {DowntimeCategory::dust, 0}, {DowntimeCategory::blasting, -5}},
                             std::nullopt)),
              (QStringList{"Refuelling", "Weather"}));
    // Whole-pit parts cut to the cause's minutes; negative ones count as 0.
    const auto pit = barsFor({{DowntimeCategory::blasting, 30}, {DowntimeCategory::engineering, 20}},
                             MinutesByCategory{{DowntimeCategory::blasting, 45}, {DowntimeCategory::engineering, -10}});
    EXPECT_EQ(pit[0], (DowntimeHour{"Blasting", 0, 0, 30, {}, "Blasting"}));
    EXPECT_EQ(pit[1], (DowntimeHour{"Engineering", 20, 0, 0, {}, "Engineering"}));
    EXPECT_EQ(toString(pit[0]), QStringLiteral("DowntimeHour(Blasting eng 0 prod 0 pit 30)"));
    EXPECT_EQ(downtime_strip::causeName(DowntimeCategory::meeting), QStringLiteral("Meeting / briefing"));
    // Minutes are told as hours, 90 as 1.5 h and 30 as 0.5 h, and a part of zero minutes, here the
    // operational one, gets no line.
    EXPECT_EQ(downtime_strip::tipLines(DowntimeHour{"Blasting", 90, 0, 30, {}, "Blasting"}),
              (QStringList{"Blasting", "Engineering 1.5 h", "Whole pit 0.5 h"}));
}

TEST(DowntimeStripRules, AxisSteps) {
    struct Case {
        double hours;
        int step;
        std::optional<int> top;
    };
    // The top is the first whole number of steps that holds the hours: 4.5 with a step of 2 gives
    // 6, and 41 with a step of 20 gives 60. No hours at all still gives a top of 1, so the axis
    // has a length.
    for (const Case& c : {Case{0, 1, 1}, Case{4, 1, 4}, Case{4.5, 2, 6}, Case{20, 5, 20}, Case{40, 10, 40},
                          Case{41, 20, 60}, Case{2, 1, 2}}) {
        EXPECT_EQ(downtime_strip::hourStepFor(c.hours), c.step) << c.hours;
        if (c.top) {
            EXPECT_EQ(downtime_strip::hourMaximumFor(c.hours), *c.top) << c.hours;
        }
    }
}

TEST(DowntimeStripView, KeyRowEmptyStateAndKeptBody) {
    ThemedWindow w({600, 300});
    struct Case {
        MinutesByCategory minutes;
        std::optional<MinutesByCategory> pit;
        QStringList keys;
    };
    // The key appears when the bars show more than one kind of part. Weather and dust are both
    // operational, so the second case has none. In the third, blasting is whole-pit for all its 30
    // minutes, so two entries remain and engineering is not among them.
    const QList<Case> cases{
        {{{DowntimeCategory::engineering, 90}, {DowntimeCategory::weather, 30}}, std::nullopt,
         {"Engineering", "Operational"}},
        {{{DowntimeCategory::weather, 30}, {DowntimeCategory::dust, 10}}, std::nullopt, {}},
        {{{DowntimeCategory::blasting, 30}, {DowntimeCategory::weather, 30}},
         MinutesByCategory{{DowntimeCategory::blasting, 30}}, {"Operational", "Whole pit"}},
    };
    for (const Case& c : cases) {
        DowntimeStrip strip({.minutesByCategory = c.minutes, .pitWideMinutesByCategory = c.pit}, &w.window);
        QStringList keys;
        for (auto* k : strip.findChildren<ChartKey*>()) keys << k->label();
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(bool(strip.findChild<QWidget*>(QStringLiteral("downtime_strip.key"))), !c.keys.isEmpty());
        auto* plot = strip.findChild<QWidget*>(QStringLiteral("downtime_strip.plot"));
        ASSERT_TRUE(plot);
        // A bar takes 28 px and the rest of the plot 16, so the two bars of these cases make 28 ×
        // 2 + 16 = 72.
        EXPECT_EQ(plot->height() > 0 ? plot->maximumHeight() : plot->maximumHeight(), int(28 * strip.bars().size() + 16));
    }
    DowntimeStrip empty({.emptyText = QStringLiteral("No downtime recorded.")}, &w.window);
    auto* line = empty.findChild<QLabel*>(QStringLiteral("downtime_strip.empty"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("No downtime recorded."));
    EXPECT_EQ(line->minimumHeight(), 48);

    DowntimeStrip kept({.minutesByCategory = {{DowntimeCategory::engineering, 90}}}, &w.window);
    // Dust with 0 minutes makes no bar, so the bars are the same as before and the body is kept
    // although the options differ. Going from 90 to 95 minutes changes a bar and rebuilds.
    kept.setOptions({.minutesByCategory = {{DowntimeCategory::engineering, 90}, {DowntimeCategory::dust, 0}}});
    EXPECT_EQ(kept.bodyBuilds(), 1);
    kept.setOptions({.minutesByCategory = {{DowntimeCategory::engineering, 95}}});
    EXPECT_EQ(kept.bodyBuilds(), 2);
    // Loading takes the chart away even though the minutes are there, and the skeleton stands in
    // its place.
    kept.setOptions({.minutesByCategory = {{DowntimeCategory::engineering, 95}}, .loading = true});
    EXPECT_FALSE(kept.chart());
    EXPECT_TRUE(kept.findChild<SkeletonCard*>());
}

// The whole-pit segment is hatched: stripes of the muted colour with the
// ground between them.
TEST(DowntimeStripView, AWholePitBarIsHatched) {
    // All 120 minutes are whole-pit, so the single bar is hatched from 0 to 2 hours and its middle
    // lies at 1.0.
    ThemedWindow w({600, 200});
    auto* strip = new DowntimeStrip({.minutesByCategory = {{DowntimeCategory::blasting, 120}},
                                     .pitWideMinutesByCategory = MinutesByCategory{{DowntimeCategory::blasting, 120}}},
                                    &w.window);
    strip->setGeometry(0, 0, 600, 100);
    strip->show();
    QCoreApplication::processEvents();
    auto* view = strip->findChild<QChartView*>(QStringLiteral("downtime_strip.plot"));
    ASSERT_TRUE(view);
    const Grab img = grabOf(view);
    w.grab(QStringLiteral("downtime_strip_hatch.png"));
    auto* series = strip->chart()->series().first();
    const QPointF mid = strip->chart()->mapToPosition(QPointF(1.0, 0), series);
    const QColor muted = ColorScheme::of(Brightness::light).onSurfaceVariant;
    const QColor ground = img.at(QPointF(view->width() - 2, 2));
    int stripe = 0, gap = 0;
    // Reads 12 neighbouring pixels along one row from the bar's middle. Blended pixels at a
    // stripe's edge may be near neither colour and are not counted; a plain fill would give no
    // gaps and an empty one no stripes.
    for (int dx = 0; dx < 12; ++dx) {
        const QColor c = img.at(QPointF(int(mid.x()) + dx, int(mid.y())));
        if (distance(c, muted) < 60) ++stripe;
        else if (distance(c, ground) < 60) ++gap;
    }
    EXPECT_GT(stripe, 1);
    EXPECT_GT(gap, 1);
}

// ---- hours strip ----

TEST(HoursStripRules, KindsAndAccessibleNames) {
    using namespace hours_strip;
    struct Case {
        const char* name;
        HourPoint point;
        CellKinds kinds;
        QString loads;
        QString spoken;
    };
    HourPoint running = hp("08", 50, 100, HourPointState::running);
    running.loads = 7;
    HourPoint stood = hp("06", 0, 100);
    stood.stood = true;
    // Copied after the stood mark is set, so the two points differ in their loads alone.
    HourPoint stoodLoads = stood;
    stoodLoads.loads = 3;
    HourPoint missing = hp("05", 0, 100, HourPointState::elapsed, true);
    HourPoint missingStood = missing;
    missingStood.stood = true;
    // The four flags are upcoming, running, down and nothing recorded. Loads outweigh standing: an
    // hour marked stood with 3 loads is not down and is read out by its loads. An hour that is
    // both missing and stood sets two flags, but the spoken name tells only that nothing was
    // recorded.
    const QList<Case> cases{
        {"running", running, {false, true, false, false}, "7", "08:00 – 08:59, 7 loads so far"},
        {"down", stood, {false, false, true, false}, "0", "06:00 – 06:59, down"},
        {"stood with loads", stoodLoads, {false, false, false, false}, "3", "06:00 – 06:59, 3 loads"},
        {"nothing recorded", missing, {false, false, false, true}, "—", "05:00 – 05:59, nothing recorded"},
        {"nothing recorded and down", missingStood, {false, false, true, true}, "—",
         "05:00 – 05:59, nothing recorded"},
        {"elapsed, no loads", hp("04", 0, 100), {}, "0", "04:00 – 04:59, 0 loads"},
        {"upcoming", hp("09", 0, 100, HourPointState::upcoming), {true, false, false, false}, "0",
         "09:00 – 09:59, not reached"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindsOf(c.point), c.kinds) << c.name;
        EXPECT_EQ(loadsText(c.point), c.loads) << c.name;
        EXPECT_EQ(accessibleName(c.point), c.spoken) << c.name;
    }
}

// Mend: no hours, or a width that is not a finite number, gives 24 rather
// than a division by zero or a cell width that is not a number.
TEST(HoursStripRules, FillCellWidth) {
    struct Case {
        int hours;
        double width;
        double want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The width is shared out and kept between 24 and 56: 600 over 12 is 50, 200 over 12 would be
    // 16.7 and becomes 24, and 600 over 8 would be 75 and becomes 56. A negative number of hours
    // is treated like none.
    for (const Case& c : {Case{12, 600, 50}, Case{12, 200, 24}, Case{8, 600, 56}, Case{0, 600, 24},
                          Case{-3, 600, 24}, Case{12, nan, 24}, Case{12, inf, 24}, Case{12, -inf, 24}}) {
        const double got = HoursStrip::fillCellWidth(c.hours, c.width);
        // Checked on its own so that a failure says whether the width was no finite number or just
        // the wrong one.
        EXPECT_TRUE(std::isfinite(got)) << c.hours << " " << c.width;
        EXPECT_EQ(got, c.want) << c.hours << " " << c.width;
    }
}

TEST(HoursStripView, CellsSillsOutlinesTapsAndTheLastBorder) {
    ThemedWindow w({1440, 300});
    // One cell of each kind: recorded, missing, running and upcoming. The checks below go by these
    // indexes.
    QList<HourPoint> pts{hp("06", 30, 100), hp("07", 0, 100, HourPointState::elapsed, true),
                         hp("08", 20, 100, HourPointState::running), hp("09", 0, 100, HourPointState::upcoming)};
    pts[0].loads = 4;
    pts[2].loads = 2;
    QList<int> taps;
    auto* strip = new HoursStrip({.points = pts, .onHourTap = [&](int i) { taps << i; }}, &w.window);
    strip->move(10, 10);
    strip->show();
    QCoreApplication::processEvents();
    const auto cells = strip->cells();
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0]->size(), QSize(40, 44));  // the desktop's grid
    // The sill marks the hour with nothing recorded, here index 1; the recorded hour before it has
    // none.
    EXPECT_TRUE(strip->findChild<QWidget*>(QStringLiteral("hoursStrip.sill.1")));
    EXPECT_FALSE(strip->findChild<QWidget*>(QStringLiteral("hoursStrip.sill.0")));
    EXPECT_EQ(cells[2]->accessibleName(), QStringLiteral("08:00 – 08:59, 2 loads so far"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cells[i]->last(), i == 3);
    // Taps: the upcoming cell takes none and no focus.
    for (auto* c : cells) QTest::mouseClick(c, Qt::LeftButton);
    // Four cells were clicked and three reported, each with its own index in the list of points.
    EXPECT_EQ(taps, (QList<int>{0, 1, 2}));
    EXPECT_EQ(cells[3]->focusPolicy(), Qt::NoFocus);
    cells[1]->setFocus();
    // Return on a focused cell must do what a click does, so the tap list gains index 1 once more.
    QTest::keyClick(cells[1], Qt::Key_Return);
    EXPECT_EQ(taps.last(), 1);
    // The focus goes before the grab, so that no focus mark is drawn over the colours sampled
    // below.
    cells[1]->clearFocus();

    const Grab img = grabOf(strip);
    w.grab(QStringLiteral("hours_strip_cells.png"));
    const auto& a = AppColors::light();
    // The running cell's outline in the danger colour, the sill in the warning colour.
    EXPECT_LT(distance(img.at(cells[2]->mapTo(strip, QPoint(0, 22))), a.danger), 90)
        << img.at(cells[2]->mapTo(strip, QPoint(1, 22))).name().toStdString() << " " << a.danger.name().toStdString()
        << " " << cells[2]->mapTo(strip, QPoint(1, 22)).x();
    // Sampled in the middle of the 40 px cell and 2 px above its lower edge, where the sill runs.
    EXPECT_LT(distance(img.at(cells[1]->mapTo(strip, QPoint(20, cells[1]->height() - 2))), a.warn), 60);
    // A right border on every cell but the last.
    const QColor ground = img.at(cells[3]->mapTo(strip, QPoint(cells[3]->width() + 6, 5)));
    const QColor border = img.at(cells[0]->mapTo(strip, QPoint(cells[0]->width() - 1, 5)));
    EXPECT_LT(distance(border, a.hairline), 40);
    EXPECT_GT(distance(border, ground), 0);

    // Skeleton labels win over the points: the strip shows the placeholder and makes no cells,
    // although four points were given.
    HoursStrip narrow({.points = pts, .cellWidth = 10.0, .skeletonLabels = QStringList{"06", "07"}}, &w.window);
    EXPECT_TRUE(narrow.findChild<SkeletonCard*>());
    EXPECT_TRUE(narrow.cells().isEmpty());
}

// ---- diesel burn chart ----

QList<BurnBar> burnBars(int n) {
    QList<BurnBar> out;
    // Bar i reads 40 - i, so the list already runs from the highest to the lowest. Bars with an
    // odd index have a median of 30, and bar 1 alone is marked as partial; the tick test relies on
    // bar 1 having a median.
    for (int i = 0; i < n; ++i)
        out << BurnBar{QStringLiteral("EX%1").arg(i + 1, 2, 10, QChar('0')), 40.0 - i, i % 2 ? std::optional(30.0) : std::nullopt,
                       i == 1};
    return out;
}

TEST(DieselBurnChartRules, HeightsAxisTopAndValueTexts) {
    // The height is 28 px a bar plus 36: 5 bars make 176 and 12 make 372. Zero or fewer count as
    // one bar, and more than 12 count as 12, the number the chart shows at most.
    const std::pair<int, int> heights[] = {{0, 64}, {-2, 64}, {1, 64}, {5, 176}, {12, 372}, {13, 372}, {40, 372}};
    for (auto [n, want] : heights) EXPECT_EQ(DieselBurnChart::heightFor(n), want) << n;
    // Medians count towards the top as bars do: the largest number here is the median 35, and 35 ×
    // 1.18 = 41.3. With nothing above zero, or no bars, the top is 10, so the axis never has zero
    // length.
    EXPECT_NEAR(DieselBurnChart::axisTopFor({{"A", 20, 35.0, false}, {"B", 30, std::nullopt, false}}), 41.3, 1e-9);
    EXPECT_EQ(DieselBurnChart::axisTopFor({{"A", 0, std::nullopt, false}}), 10);
    EXPECT_EQ(DieselBurnChart::axisTopFor({}), 10);
    EXPECT_TRUE((BurnBar{"A", 21.6, std::nullopt, true}).valueText().endsWith(QStringLiteral(" part")));
    EXPECT_FALSE((BurnBar{"A", 21.6, std::nullopt, false}).valueText().endsWith(QStringLiteral(" part")));
    const TextStyle paper = DieselBurnChart::paperText(QColor(0xFF6B6961u), 500);
    EXPECT_EQ(paper.size, 10.5);
    EXPECT_EQ(paper.weight, 500);
    EXPECT_EQ(paper.color, QColor(0xFF6B6961u));
    EXPECT_EQ(DieselBurnChart::boardBarFill(ColorScheme::of(Brightness::light)),
              Paint::withOpacity(ColorScheme::of(Brightness::light).onSurfaceVariant, 0.45));
}

TEST(DieselBurnChartView, TwelveOfFifteenBarsInOrderWithTheirTicks) {
    ThemedWindow w({700, 500});
    auto* chart = new DieselBurnChart({.bars = burnBars(15)}, &w.window);
    chart->setGeometry(0, 0, 700, 400);
    chart->show();
    QCoreApplication::processEvents();
    // Of the 15 bars the first 12 are kept in the order given, and the plot's height of 372 is the
    // one heightFor gives for 12.
    ASSERT_EQ(chart->shown().size(), 12);
    EXPECT_EQ(chart->shown(), burnBars(15).mid(0, 12));
    EXPECT_EQ(chart->findChild<QWidget*>(QStringLiteral("diesel_burn_chart.plot"))->maximumHeight(), 372);
    EXPECT_EQ(chart->barSeries()->barSets().first()->count(), 12);
    // Indexes 1, 3, 5, 7, 9 and 11 of the shown bars have one; those past the twelfth add no tick.
    EXPECT_EQ(chart->medianSeries()->count(), 6);  // every other bar has a median
    EXPECT_EQ(chart->accessibleName(), QStringLiteral("Litres per machine hour by machine"));
    // A median tick on the grab: the on-surface colour at the median of bar 1.
    const Grab img = grabOf(chart);
    w.grab(QStringLiteral("diesel_burn_chart_board.png"));
    // rowOf turns the bar's index into its place on the vertical axis for 12 bars, so the number
    // passed must match the bars shown.
    const QPointF tick =
        chart->chart()->mapToPosition(QPointF(30.0, DieselBurnChart::rowOf(1, 12)), chart->barSeries());
    int inked = 0;
    // Searches 17 rows by 7 columns around the point, since the tick may land a pixel or so to the
    // side. At least 5 pixels near the ink colour show a stroke rather than a stray dot.
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (distance(img.at(tick + QPointF(dx, dy)), ColorScheme::of(Brightness::light).onSurface) < 80) ++inked;
    EXPECT_GE(inked, 5) << "the tick stands across the bar";
}

TEST(DieselBurnChartView, PaperGrabsAreTheSameUnderEitherTheme) {
    const QList<BurnBar> bars = burnBars(5);
    QByteArray shots[2];
    for (int dark = 0; dark < 2; ++dark) {
        ThemedWindow w({640, 260}, dark ? Brightness::dark : Brightness::light);
        auto* chart = new DieselBurnChart({.bars = bars, .paper = true}, &w.window);
        chart->setGeometry(0, 0, 640, DieselBurnChart::heightFor(5));
        chart->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // One fixed format for both pictures, so their bytes can be compared. At four bytes a
        // pixel the lines have no padding, whose contents could differ between equal pictures.
        const QImage img = chart->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The constructor copies the bytes, which is needed because the image is gone at the end
        // of this round.
        shots[dark] = QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        img.save(artefactPath(dark ? QStringLiteral("diesel_burn_paper_dark.png") : QStringLiteral("diesel_burn_paper_light.png")));
    }
    // Two failed grabs would also be equal, so the first is checked to hold something.
    EXPECT_FALSE(shots[0].isEmpty());
    EXPECT_TRUE(shots[0] == shots[1]);
    // The report image reads no theme at all: the same picture every time.
    const QImage light = DieselBurnChart::paperImage(bars, {640, 176});
    EXPECT_EQ(light.size(), QSize(640, 176));
    EXPECT_EQ(light, DieselBurnChart::paperImage(bars, {640, 176}));
    // A corner pixel shows that the sheet is painted white rather than left transparent or in a
    // theme's surface colour.
    EXPECT_EQ(light.pixelColor(2, 2), QColor(Qt::white));
    light.save(artefactPath(QStringLiteral("diesel_burn_paper_image.png")));
}

// The gallery's charts with demo-like shapes, light and dark, at three
// window sizes, kept as artefacts.
TEST(CardChartsShots, TheGalleryChartsInBothThemesAtThreeSizes) {
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            ThemedWindow w(size, dark ? Brightness::dark : Brightness::light);
            auto* gallery = new KitGallery(nullptr, {}, &w.window);
            gallery->setGeometry(w.window.rect());
            gallery->show();
            QCoreApplication::processEvents();
            auto* scroll = gallery->findChild<QScrollArea*>(QStringLiteral("kitGallery.scroll"));
            ASSERT_TRUE(scroll);
            const QString tag = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
            // A second round lets the layouts settle, as scrolling to a widget goes by its
            // position at that moment.
            QCoreApplication::processEvents();
            scroll->ensureWidgetVisible(gallery->paceChart(), 0, 20);
            w.grab(QStringLiteral("card_charts_pace_") + tag + QStringLiteral(".png"));
            scroll->ensureWidgetVisible(gallery->hoursStrip(), 0, 20);
            w.grab(QStringLiteral("card_charts_strips_") + tag + QStringLiteral(".png"));
            if (!dark) {
                // Showing the gallery and laying it out at this size must leave the pace chart at
                // the one build its constructor made. The gallery is new in each round, so the
                // count starts afresh.
                EXPECT_EQ(gallery->paceChart()->bodyBuilds(), 1) << "a resize builds nothing: " << tag.toStdString();
            }
        }
    }
}

}  // namespace
