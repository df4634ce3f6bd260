// What a report plot shows, without a widget: heights, tip lines, the drawing
// plan of each kind (axis maximum, the doughnut's kept points, legend texts,
// colours), the colours of both forms, and the geometry clicks are read by.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/modules/reports/views/report_plot_model.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

using namespace qrd;
using namespace qrd::report_plot;

namespace {

using Values = QList<std::optional<double>>;
using Bands = QList<std::optional<PlanBand>>;
// An untyped nullopt, so the one name stands for a missing value in Values, a missing band in
// Bands and a missing band list.
constexpr auto kNone = std::nullopt;

// With the defaults the plot has no series and no band list. Leaving bands out is different from
// passing a list that holds kNone: the first has no list at all, the second a list with an empty
// entry for that category.
DocPlot plotOf(DocPlotKind kind, QStringList categories, QList<DocPlotSeries> series = {},
               std::optional<Bands> bands = std::nullopt, QString unit = QStringLiteral("BCM")) {
    return DocPlot{.caption = QStringLiteral("A plot"),
                   .kind = kind,
                   .categories = std::move(categories),
                   .series = std::move(series),
                   .bands = std::move(bands),
                   .unit = std::move(unit)};
}

// The tests hand over the actual series first and the plan second. The order matters to a reader
// of the compare checks, because the drawing plan comes back with those two the other way round.
DocPlotSeries actual(Values v) { return {QStringLiteral("Actual"), std::move(v)}; }
DocPlotSeries planned(Values v) { return {QStringLiteral("Plan"), std::move(v)}; }

// Gives n different categories, C0 to C(n-1), and an empty list for 0. None of them is a number,
// so they suit tests where only the count matters.
QStringList numbered(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("C%1").arg(i);
    return out;
}

// No series are passed, so the height must come from the kind and the number of categories alone.
TEST(ReportPlotModel, HeightOfEveryKindByCategories) {
    struct Case {
        DocPlotKind kind;
        int categories;
        double height;
    };
    // The bars rows fit 40 plus 30 for each category, held between 70 and 460: 5 categories give
    // 190 and 14 give 460, while 20 would give 640 and stop at 460, and 0 would give 40 and rise
    // to 70. The other three kinds keep one height whatever the count.
    const Case cases[] = {
        {DocPlotKind::bars, 0, 70},     {DocPlotKind::bars, 1, 70},      {DocPlotKind::bars, 5, 190},
        {DocPlotKind::bars, 14, 460},   {DocPlotKind::bars, 20, 460},    {DocPlotKind::share, 0, 220},
        {DocPlotKind::share, 1, 220},   {DocPlotKind::share, 20, 220},   {DocPlotKind::hourly, 0, 230},
        {DocPlotKind::hourly, 1, 230},  {DocPlotKind::hourly, 24, 230},  {DocPlotKind::compare, 0, 230},
        {DocPlotKind::compare, 1, 230}, {DocPlotKind::compare, 20, 230},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heightFor(plotOf(c.kind, numbered(c.categories))), c.height)
            << int(c.kind) << " with " << c.categories << " categories";
}

// A full tip runs heading, value, plan, difference with percentage, band. Each case drops the
// lines its data cannot support, and the whole list is compared, so a surplus line fails as much
// as a missing one.
TEST(ReportPlotModel, TipLinesOfEveryKindAndRule) {
    using K = DocPlotKind;
    // The index is a category's position, which is also the position of its entry in each series
    // and in the bands.
    struct Case {
        const char* name;
        DocPlot plot;
        int index;
        QStringList lines;
    };
    // Differences and percentages are rounded separately from the raw values. For 2.5 against 20
    // the value shows as 3, the difference of -17.5 as 18 below and the 12.5% as 13%. For 3,650
    // against 4,000 the 91.25% shows as 91%. For a share, 90 of 150 minutes is 60% and 90 / 60
    // gives 1.5 h. The minus sign expected is U+2212, not the ASCII hyphen.
    const Case cases[] = {
        {"hourly: a whole-number hour above plan",
         plotOf(K::hourly, {"07"}, {actual({120}), planned({100})}, Bands{PlanBand::onPlan}), 0,
         {"07:00 \u2013 08:00", "120 BCM", "Plan 100 BCM", "+20 BCM \u00B7 120% of plan", "On plan"}},
        {"hourly: the day's last hour, not reached",
         plotOf(K::hourly, {"22", "23"}, {actual({50, kNone}), planned({100, 100})}), 1,
         {"23:00 \u2013 00:00", "Not reached yet", "Plan 100 BCM"}},
        {"hourly: a category that is no number stays as it is",
         plotOf(K::hourly, {"06:00"}, {actual({80}), planned({100})}, Bands{PlanBand::behindPlan}), 0,
         {"06:00", "80 BCM", "Plan 100 BCM", "\u221220 BCM \u00B7 80% of plan", "Behind plan"}},
        {"hourly: a plan of zero gives no plan lines", plotOf(K::hourly, {"07"}, {actual({95}), planned({0})}), 0,
         {"07:00 \u2013 08:00", "95 BCM"}},
        {"hourly: a missing plan gives no plan lines", plotOf(K::hourly, {"07"}, {actual({95}), planned({kNone})}), 0,
         {"07:00 \u2013 08:00", "95 BCM"}},
        {"hourly: without a plan series", plotOf(K::hourly, {"08"}, {actual({95})}, Bands{PlanBand::nearPlan}), 0,
         {"08:00 \u2013 09:00", "95 BCM", "Within 10% of plan"}},
        {"hourly: halves round away from zero", plotOf(K::hourly, {"07"}, {actual({2.5}), planned({20})}), 0,
         {"07:00 \u2013 08:00", "3 BCM", "Plan 20 BCM", "\u221218 BCM \u00B7 13% of plan"}},
        {"hourly: no unit, no series", plotOf(K::hourly, {"09"}, {}, std::nullopt, QString()), 0,
         {"09:00 \u2013 10:00", "Not reached yet"}},
        {"compare: no plan filed", plotOf(K::compare, {"Fines"}, {actual({50}), planned({kNone})}), 0,
         {"Fines", "Actual 50 BCM", "Plan none filed"}},
        {"compare: a plan of zero", plotOf(K::compare, {"Fines"}, {actual({50}), planned({0})}), 0,
         {"Fines", "Actual 50 BCM", "Plan 0 BCM"}},
        {"compare: no actual", plotOf(K::compare, {"2 burden"}, {actual({kNone}), planned({4000})}), 0,
         {"2 burden", "Actual \u2014", "Plan 4,000 BCM"}},
        {"compare: both, within ten percent",
         plotOf(K::compare, {"Coal", "Waste"}, {actual({1000, 3650}), planned({1000, 4000})},
                Bands{PlanBand::onPlan, PlanBand::nearPlan}),
         1, {"Waste", "Actual 3,650 BCM", "Plan 4,000 BCM", "\u2212350 BCM \u00B7 91% of plan", "Within 10% of plan"}},
        {"bars: a value and a band", plotOf(K::bars, {"EX01"}, {actual({3000})}, Bands{PlanBand::behindPlan}), 0,
         {"EX01", "3,000 BCM", "Behind plan"}},
        {"bars: no value", plotOf(K::bars, {"EX01", "EX02"}, {actual({3000})}), 1, {"EX02"}},
        {"share: minutes of the total and in hours",
         plotOf(K::share, {"Blasting", "Engineering"}, {actual({90, 60})}, std::nullopt, "min"), 0,
         {"Blasting", "90 min \u00B7 60% of the total", "1.5 h"}},
        {"share: another unit has no hours line",
         plotOf(K::share, {"Coal", "Waste"}, {actual({1000, 3000})}, std::nullopt, "BCM"), 1,
         {"Waste", "3,000 BCM \u00B7 75% of the total"}},
        {"share: a zero total has no percentage",
         plotOf(K::share, {"Rain", "Fog"}, {actual({0, kNone})}, std::nullopt, "min"), 0, {"Rain", "0 min", "0.0 h"}},
        {"share: no value", plotOf(K::share, {"Rain", "Fog"}, {actual({10})}, std::nullopt, "min"), 1, {"Fog"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tipLines(c.plot, c.index), c.lines) << c.name;

    // Every kind must answer an index outside its categories with an empty list: -1, the first one
    // past two categories, and one far beyond. Index 0 is just as far outside when there are no
    // categories.
    for (K kind : {K::hourly, K::compare, K::bars, K::share}) {
        const DocPlot two = plotOf(kind, {"07", "08"}, {actual({1, 2}), planned({1, 2})});
        for (int index : {-1, 2, 99}) EXPECT_TRUE(tipLines(two, index).isEmpty()) << int(kind) << " at " << index;
        EXPECT_TRUE(tipLines(plotOf(kind, {}), 0).isEmpty()) << int(kind);
    }
}

// The bars maximum is 1.2 times the largest value, which leaves room past the longest bar, and 10
// where no value is above zero.
TEST(ReportPlotModel, TheBarsAxisMaximum) {
    struct Case {
        const char* name;
        Values values;
        double maximum;
    };
    // 3000 * 1.2 gives 3600, with the missing and zero entries beside it ignored. The rows of
    // zeros, gaps, NaN or nothing must all fall back to 10, since an axis from 0 to 0 could not
    // place a point.
    const Case cases[] = {
        {"all zero", {0, 0}, 10},
        {"all missing", {kNone, kNone}, 10},
        {"none at all", {}, 10},
        {"not a number", {std::numeric_limits<double>::quiet_NaN()}, 10},
        {"a positive largest", {1200, kNone, 3000, 0}, 3600},
    };
    for (const Case& c : cases) {
        // The categories are counted from the values, so both lists have the same length in each
        // case, including the empty one.
        const Plan plan = planFor(plotOf(DocPlotKind::bars, numbered(int(c.values.size())), {actual(c.values)}), Ink::paper());
        ASSERT_TRUE(plan.valueMax) << c.name;
        EXPECT_DOUBLE_EQ(*plan.valueMax, c.maximum) << c.name;
        // valueAxis must take the plan's maximum as it stands and not round it up. The last tick
        // may therefore lie below the end of the axis, which is why it is checked with at most and
        // not with equality.
        const Axis axis = valueAxis(plan);
        EXPECT_DOUBLE_EQ(axis.maximum, c.maximum) << c.name;
        EXPECT_DOUBLE_EQ(axis.ticks.first(), 0) << c.name;
        EXPECT_LE(axis.ticks.last(), c.maximum) << c.name;
        EXPECT_TRUE(plan.reversed) << c.name;
        EXPECT_EQ(plan.legend, LegendPlace::none) << c.name;
    }
    // The other kinds take a round maximum over what they draw.
    const Plan hourly = planFor(plotOf(DocPlotKind::hourly, {"06", "07"}, {actual({380, 400}), planned({420, 420})}),
                                Ink::paper());
    // An empty valueMax leaves the maximum to valueAxis. The largest number drawn is the plan's
    // 420, not the actual 400, and it rounds up to 500 in steps of 100.
    EXPECT_FALSE(hourly.valueMax);
    EXPECT_EQ(valueAxis(hourly).maximum, 500);
    EXPECT_EQ(valueAxis(hourly).ticks, (QList<double>{0, 100, 200, 300, 400, 500}));
}

// A doughnut can only draw values above zero. The kept points must still remember which category
// they came from, because colours and tips are looked up by that index and not by the position in
// the ring.
TEST(ReportPlotModel, TheShareKeepsPositiveNumbersWithTheirOwnCategories) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Six categories cover each way to be dropped: missing, NaN, zero and negative. Only the first
    // and the last stay.
    const DocPlot plot = plotOf(DocPlotKind::share, {"Blasting", "Rain", "Fog", "Shift change", "Refuel", "Engineering"},
                                {actual({90, kNone, nan, 0, -5, 60})}, std::nullopt, "min");
    const Plan plan = planFor(plot, Ink::paper());
    ASSERT_EQ(plan.series.size(), 1);
    const Series& ring = plan.series.first();
    EXPECT_EQ(ring.shape, Shape::doughnut);
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(ring.points.size(), 2);
    EXPECT_EQ(ring.points[0].index, 0);
    EXPECT_EQ(ring.points[1].index, 5);
    // The total is 90 + 60 over the kept points only. Counting the -5 would give 145, and the NaN
    // would turn the whole sum into NaN.
    EXPECT_EQ(plan.total, 150);
    // The second segment takes palette entry 5, its category's, not entry 1. A category so keeps
    // its colour when those before it drop out.
    EXPECT_EQ(ring.colours, (QList<QColor>{sharePalette()[0], sharePalette()[5]}));
    EXPECT_EQ(ring.outline, QColor(Qt::white));
    EXPECT_EQ(ring.outlineWidth, 1.5);
    EXPECT_EQ(plan.legend, LegendPlace::right);
    ASSERT_EQ(plan.legendItems.size(), 2);
    EXPECT_EQ(plan.legendItems[0].text, QStringLiteral("Blasting  90 min \u00B7 60%"));
    EXPECT_EQ(plan.legendItems[1].text, QStringLiteral("Engineering  60 min \u00B7 40%"));
    EXPECT_EQ(plan.legendItems[1].colour, sharePalette()[5]);
    // With 0 as the last argument the text has no percentage, and 1500 is shortened to 1.5k.
    EXPECT_EQ(shareLegendText({0, "Idle", 1500, {}}, "min", 0), QStringLiteral("Idle  1.5k min"));

    // Nothing above zero: no segment and no legend entry.
    const Plan empty = planFor(plotOf(DocPlotKind::share, {"A", "B"}, {actual({0, kNone})}, std::nullopt, "min"), Ink::paper());
    EXPECT_TRUE(empty.series.first().points.isEmpty());
    EXPECT_TRUE(empty.legendItems.isEmpty());
    EXPECT_EQ(empty.total, 0);
}

// The palette has nine colours, so shareColour works modulo 9: 9 gives entry 0, 10 gives entry 1
// and 17 gives entry 8.
TEST(ReportPlotModel, ThePaletteWrapsPastItsNinthColour) {
    EXPECT_EQ(sharePalette()[0], QColor::fromRgba(0xFFB5523B));
    EXPECT_EQ(sharePalette()[8], QColor::fromRgba(0xFF4A5A8C));
    EXPECT_EQ(shareColour(9), sharePalette()[0]);
    EXPECT_EQ(shareColour(10), sharePalette()[1]);
    EXPECT_EQ(shareColour(17), sharePalette()[8]);
    // The values run from 11 down to 1. All are above zero, so no category is dropped and point i
    // belongs to category i.
    Values values;
    for (int i = 0; i < 11; ++i) values << 11.0 - i;
    const Plan plan = planFor(plotOf(DocPlotKind::share, numbered(11), {actual(values)}), Ink::paper());
    ASSERT_EQ(plan.series.first().colours.size(), 11);
    EXPECT_EQ(plan.series.first().colours[9], sharePalette()[0]);
    EXPECT_EQ(plan.series.first().colours[10], sharePalette()[1]);
}

// Paper has fixed colours of its own, while the screen form takes most of its colours from the
// theme's scheme. Both must also have a colour for a category without a band.
TEST(ReportPlotModel, EachBandsColourOnScreenAndOnPaper) {
    const Ink paper = Ink::paper();
    EXPECT_EQ(paper.band(PlanBand::onPlan), QColor::fromRgba(0xFF1F7A43));
    EXPECT_EQ(paper.band(PlanBand::nearPlan), QColor::fromRgba(0xFFB07A10));
    EXPECT_EQ(paper.band(PlanBand::behindPlan), QColor::fromRgba(0xFFB23A2A));
    EXPECT_EQ(paper.band(std::nullopt), QColor::fromRgba(0xFF8E8C84));
    EXPECT_EQ(paper.labelStyle.weight, 500);
    EXPECT_EQ(paper.labelStyle.size, 10.5);
    EXPECT_EQ(paper.labelStyle.color, QColor::fromRgba(0xFF6B6961));
    EXPECT_EQ(paper.valueStyle.weight, 600);
    EXPECT_EQ(paper.valueStyle.color, QColor::fromRgba(0xFF1C1C19));

    struct Case {
        Brightness brightness;
        quint32 good, near;
    };
    // The near-plan colour is the same in both themes and the on-plan one differs. The behind-plan
    // colour is compared with the scheme's error colour, so it follows the theme.
    for (const Case& c : {Case{Brightness::light, 0xFF2FB457, 0xFFF2A93B}, Case{Brightness::dark, 0xFF4CC96E, 0xFFF2A93B}}) {
        const AppThemeData& t = AppTheme::shared(c.brightness);
        const Ink ink = Ink::screen(t.scheme, t.colors, t.text);
        EXPECT_EQ(ink.band(PlanBand::onPlan), QColor::fromRgba(c.good));
        EXPECT_EQ(ink.band(PlanBand::nearPlan), QColor::fromRgba(c.near));
        EXPECT_EQ(ink.band(PlanBand::behindPlan), t.scheme.error);
        EXPECT_EQ(ink.band(std::nullopt), Paint::withOpacity(t.scheme.onSurfaceVariant, 0.45));
        EXPECT_EQ(ink.rule, c.brightness == Brightness::light ? QColor::fromRgba(0xFFE5E3DC) : QColor::fromRgba(0xFF2E2E2A));
        EXPECT_EQ(ink.labelStyle.size, 10.5);
        EXPECT_TRUE(ink.labelStyle.tabular);
        EXPECT_EQ(ink.labelStyle.color, t.scheme.onSurfaceVariant);
        EXPECT_EQ(ink.valueStyle.color, t.scheme.onSurface);
        EXPECT_EQ(ink.tipFill, t.scheme.inverseSurface);
        EXPECT_EQ(ink.tipText, t.scheme.onInverseSurface);
        // Columns take their band's colour, the neutral one where there is none.
        const Plan plan = planFor(plotOf(DocPlotKind::hourly, {"06", "07", "08", "09"}, {actual({1, 2, 3, 4})},
                                         Bands{PlanBand::onPlan, PlanBand::nearPlan, PlanBand::behindPlan, kNone}),
                                  ink);
        // There is one colour for each column, in category order, and the missing band still fills
        // its place. Skipping it would shift the colours of the columns after it.
        EXPECT_EQ(plan.series.first().colours,
                  (QList<QColor>{ink.onPlan, ink.nearPlan, ink.behindPlan, ink.neutral}));
    }
}

// The order of plan.series is the order of drawing, so a later series lies over an earlier one.
// The legend follows the same order.
TEST(ReportPlotModel, TheSeriesOfEachKindInDrawingOrder) {
    const Ink ink = Ink::paper();
    // Hourly: columns, then the dashed plan line over them; one legend item a series.
    const Plan one = planFor(plotOf(DocPlotKind::hourly, {"06"}, {actual({5})}), ink);
    ASSERT_EQ(one.series.size(), 1);
    EXPECT_EQ(one.series[0].shape, Shape::columns);
    EXPECT_EQ(one.series[0].width, 0.7);
    EXPECT_EQ(one.series[0].radius, 3);
    EXPECT_TRUE(one.series[0].labels.isEmpty());
    // The columns can each have another band colour, so their single legend entry uses the neutral
    // one.
    EXPECT_EQ(one.legendItems, (QList<LegendItem>{{"Actual", Shape::columns, ink.neutral, QColor()}}));
    // Even without any series an hourly plot plans its columns under the name Actual, so code that
    // reads series[0] finds one.
    EXPECT_EQ(planFor(plotOf(DocPlotKind::hourly, {"06"}), ink).series[0].name, QStringLiteral("Actual"));
    const Plan two = planFor(plotOf(DocPlotKind::hourly, {"06"}, {actual({5}), planned({7})}), ink);
    ASSERT_EQ(two.series.size(), 2);
    EXPECT_EQ(two.series[1].shape, Shape::line);
    EXPECT_EQ(two.series[1].colour, ink.strong);
    EXPECT_EQ(two.series[1].lineWidth, 1.5);
    EXPECT_EQ(two.series[1].dashes, (QList<double>{6, 4}));
    EXPECT_EQ(two.legendItems.size(), 2);
    EXPECT_EQ(two.legend, LegendPlace::bottom);

    // Compare: the plan columns behind, then the actual ones with their labels.
    const Plan compare =
        planFor(plotOf(DocPlotKind::compare, {"Coal", "Fines"}, {actual({1000, kNone}), planned({1000, kNone})}), ink);
    // The input order was actual, then plan. The drawing order is reversed so that the plan
    // columns come first.
    ASSERT_EQ(compare.series.size(), 2);
    EXPECT_EQ(compare.series[0].name, QStringLiteral("Plan"));
    EXPECT_EQ(compare.series[0].colours, (QList<QColor>{ink.planFill, ink.planFill}));
    EXPECT_EQ(compare.series[0].outline, ink.muted);
    EXPECT_EQ(compare.series[0].outlineWidth, 0.8);
    EXPECT_TRUE(compare.series[0].labels.isEmpty());
    EXPECT_EQ(compare.series[1].name, QStringLiteral("Actual"));
    // A missing value gives an empty label and not a shorter list, which keeps label i with
    // category i.
    EXPECT_EQ(compare.series[1].labels, (QStringList{"1.0k", ""}));
    EXPECT_EQ(compare.series[1].spacing, 0.12);
    EXPECT_EQ(compare.legendItems[0].text, QStringLiteral("Plan"));

    // Bars: one series, named after the first or nothing.
    const Plan bars = planFor(plotOf(DocPlotKind::bars, {"EX01", "EX02"}, {{"BCM", {3000, 250}}}), ink);
    EXPECT_EQ(bars.series[0].name, QStringLiteral("BCM"));
    // Values from a thousand up are shortened to one decimal and a k, as 3000 to 3.0k, while 250
    // is written out.
    EXPECT_EQ(bars.series[0].labels, (QStringList{"3.0k", "250"}));
    EXPECT_EQ(bars.series[0].width, 0.62);
    EXPECT_EQ(planFor(plotOf(DocPlotKind::bars, {"EX01"}), ink).series[0].name, QString());
}

TEST(ReportPlotModel, WhereThePointsStand) {
    // Round sizes make the geometry easy to follow by hand: two categories get slots 100 wide, and
    // on an axis to 10 each unit is 10 high.
    const QRectF area(0, 0, 200, 100);
    // Two hours, an axis to 10: columns 0.7 of a 100 wide slot, centred.
    const Plan hourly = planFor(plotOf(DocPlotKind::hourly, {"06", "07"}, {actual({5, kNone}), planned({10, 8})}), Ink::paper());
    const Axis axis = valueAxis(hourly);
    // Every rectangle below depends on this maximum, so the test stops here if it is not 10.
    ASSERT_EQ(axis.maximum, 10);
    // The column is 0.7 * 100 = 70 wide and starts at (100 - 70) / 2 = 15. Its value of 5 on an
    // axis to 10 fills the lower 50, and y grows downwards, so its top is at 50.
    EXPECT_EQ(pointRect(hourly, axis, 0, 0, area), QRectF(15, 50, 70, 50));
    EXPECT_FALSE(pointRect(hourly, axis, 0, 1, area)) << "a missing value draws nothing";
    // A line's point is a rectangle without size: the centre of the second slot at x 150, and 8 of
    // 10 up, which is y 20.
    EXPECT_EQ(pointRect(hourly, axis, 1, 1, area), QRectF(QPointF(150, 20), QSizeF(0, 0)));
    EXPECT_EQ(hitAt(hourly, axis, area, {50, 80}), 0);
    // The click is 3 to the right of the point and 2 below it, so a line point, having no area,
    // must be hit within some distance.
    EXPECT_EQ(hitAt(hourly, axis, area, {153, 22}), 1) << "the plan line's point";
    // This spot is in the second slot, but its column is missing and its plan point is 60 higher.
    // Being in the right slot is not enough for a hit.
    EXPECT_FALSE(hitAt(hourly, axis, area, {150, 80})) << "nothing drawn there";

    // Compare: the plan column left of the actual one in the same slot.
    const Plan compare = planFor(plotOf(DocPlotKind::compare, {"Coal"}, {actual({5}), planned({10})}), Ink::paper());
    const Axis caxis = valueAxis(compare);
    const auto plan = pointRect(compare, caxis, 0, 0, area);
    const auto act = pointRect(compare, caxis, 1, 0, area);
    ASSERT_TRUE(plan && act);
    EXPECT_LT(plan->right(), act->left());
    // One category gets the full 200. The pair takes 0.75 of that, each series half, less the
    // spacing of 0.12: 200 * 0.75 / 2 * 0.88 = 66.
    EXPECT_NEAR(plan->width(), 200 * 0.75 / 2 * 0.88, 1e-9);
    EXPECT_NEAR((plan->left() + act->right()) / 2, 100, 1e-9);

    // Bars: the first category on top.
    const Plan bars = planFor(plotOf(DocPlotKind::bars, {"EX01", "EX02"}, {actual({10, 5})}), Ink::paper());
    const Axis baxis = valueAxis(bars);
    const auto first = pointRect(bars, baxis, 0, 0, area);
    const auto second = pointRect(bars, baxis, 0, 1, area);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->bottom(), second->top());
    // The maximum is 10 * 1.2 = 12, so the longest bar covers 10 / 12 of the width, about 166.7.
    // Two categories share the height of 100, and 0.62 of a 50 high row is 31.
    EXPECT_NEAR(first->width(), 200 / 1.2, 1e-9);
    EXPECT_NEAR(first->height(), 50 * 0.62, 1e-9);
}

TEST(ReportPlotModel, AShareTipNamesTheSegmentsOwnCategory) {
    // A zero value before the kept ones: the first segment draws "Rain".
    const DocPlot plot = plotOf(DocPlotKind::share, {"Fog", "Rain", "Lightning"}, {actual({0, 50, 30})}, std::nullopt, "min");
    const Plan plan = planFor(plot, Ink::paper());
    const QRectF area(0, 0, 200, 200);
    const Ring ring = ringOf(plan, area);
    ASSERT_EQ(ring.spans.size(), 2);
    EXPECT_NEAR(ring.outer, 88, 1e-9);
    EXPECT_NEAR(ring.inner, 58, 1e-9);
    // Rain has 50 of the 80 minutes kept, and 50 / 80 of 360 degrees is 225. Fog adds neither to
    // the total nor to the spans.
    EXPECT_NEAR(ring.spans[0].second, 225, 1e-9);
    // Just right of the top, halfway through the ring: the first segment.
    const auto hit = hitAt(plan, valueAxis(plan), area, {110, 100 - 73});
    ASSERT_TRUE(hit);
    // hitAt answers with the category's index, 1, and not with the segment's place in the ring, 0.
    // That is what lets the result go straight into tipLines.
    EXPECT_EQ(*hit, 1);
    EXPECT_EQ(tipLines(plot, *hit).first(), QStringLiteral("Rain"));
    EXPECT_EQ(plan.series.first().colours.first(), sharePalette()[1]);
    // The spans start at the top and run clockwise, so a point just left of the top falls at the
    // end of the last span, which is Lightning.
    EXPECT_EQ(hitAt(plan, valueAxis(plan), area, {90, 100 - 73}), 2) << "left of the top: the last segment";
    // The centre is nearer than the inner radius of 58, so it belongs to no segment.
    EXPECT_FALSE(hitAt(plan, valueAxis(plan), area, {100, 100})) << "the hole";
}

// The markup must come through character for character, neither escaped nor stripped, since any
// change here would show up in the drawn text.
TEST(ReportPlotModel, RecordTextsStayAsTyped) {
    const QString markup = QStringLiteral("<b>x</b> <img src=\"/etc/passwd\">");
    const DocPlot share = plotOf(DocPlotKind::share, {markup}, {actual({5})}, std::nullopt, "min");
    EXPECT_EQ(planFor(share, Ink::paper()).legendItems.first().text, markup + QStringLiteral("  5 min \u00B7 100%"));
    EXPECT_EQ(tipLines(share, 0).first(), markup);
    const DocPlot bars = plotOf(DocPlotKind::bars, {markup}, {actual({5})});
    EXPECT_EQ(planFor(bars, Ink::paper()).categories, QStringList{markup});
}

}  // namespace
