// The performance board's charts: the bands and their colours, the signed
// numbers, every chart's tip lines as tables, the bars' heights and axis,
// the doughnut's shares and palette, the comparison in and out of the trend
// in place, the tip on a hover, a click and the arrow keys for 5 s, and
// record texts shown as written. Offscreen, in the program's theme.
#include "app/modules/performance/views/perf_charts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "app/components/cards/chart_plot.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

using test::ThemedWindow;

// The Unicode minus sign, not the hyphen of the keyboard; a text written with "-" would not equal
// the charts' own.
const QString kMinus = QString(QChar(0x2212));
// A space as wide as a digit. perfSigned puts it before 0, where other numbers have their sign.
const QString kFigureSpace = QString(QChar(0x2007));

// One day of the trend. With `reached` false the actual is dropped whatever was passed, so a test
// cannot build a future day that already has a figure.
PerfPoint point(const QString& label, std::optional<double> actual, std::optional<double> plan,
                std::optional<double> before, bool reached = true) {
    return PerfPoint{label, reached ? actual : std::nullopt, plan, before, reached};
}

// A site whose name is its code followed by " pit". A `before` of 0 stands for no earlier figure,
// and a plan of 0 for no plan; fields not set here keep their defaults.
PerfSiteRow site(const QString& code, double actual, double plan, double before = 0) {
    PerfSiteRow r;
    r.code = code;
    r.name = code + QStringLiteral(" pit");
    r.now.actual = actual;
    r.now.plan = plan;
    r.before.actual = before;
    return r;
}

// Handling one event may post others, such as a layout that asks for a repaint, so a single round
// could leave the chart half updated.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// ---- rules -------------------------------------------------------------------

TEST(PerfBandRules, TheBandOfAnActualAgainstItsPlanAndOfAPercent) {
    // The lower edges belong to the better band: 100 of 100 is on plan and 90 of 100 is near,
    // while 89.99 is behind. An actual of 0 is behind, but a missing actual, or a plan that is
    // missing, zero or negative, gives no band.
    struct Case {
        std::optional<double> actual, plan;
        std::optional<PerfBand> band;
    } cases[] = {
        {100, 100, PerfBand::on},    {150, 100, PerfBand::on},      {90, 100, PerfBand::near},
        {99.99, 100, PerfBand::near}, {89.99, 100, PerfBand::behind}, {0, 100, PerfBand::behind},
        {50, 0, std::nullopt},       {50, -5, std::nullopt},        {std::nullopt, 100, std::nullopt},
        {50, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(perfBand(c.actual, c.plan), c.band) << c.actual.value_or(-1) << " of " << c.plan.value_or(-1);
        // The two functions have to agree on each case: 90 / 100 * 100 gives 90, which is near.
        // Cases without a plan above 0 are left out, as there is nothing to divide by.
        if (c.actual && c.plan && *c.plan > 0) {
            EXPECT_EQ(perfBandOfPercent(*c.actual / *c.plan * 100), c.band) << *c.actual;
        }
    }
    EXPECT_EQ(perfBandOfPercent(std::nullopt), std::nullopt);
    EXPECT_EQ(words(PerfBand::on), "On plan");
    EXPECT_EQ(words(PerfBand::near), "Within 10% of plan");
    EXPECT_EQ(words(PerfBand::behind), "Behind plan");
    EXPECT_EQ(enumText(PerfBand::near), "PerfBand.near");
}

TEST(PerfBandRules, EachBandsColourInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const auto& t = AppTheme::shared(b);
        // Only this colour is written out for each theme. The near colour is the same in both, and
        // the behind colour is the theme's own error colour.
        EXPECT_EQ(perfBandColour(PerfBand::on, t.scheme, t.colors), QColor(b == Brightness::light ? "#2FB457" : "#4CC96E"));
        EXPECT_EQ(perfBandColour(PerfBand::near, t.scheme, t.colors), QColor("#F2A93B"));
        EXPECT_EQ(perfBandColour(PerfBand::behind, t.scheme, t.colors), t.scheme.error);
        const QColor none = perfBandColour(std::nullopt, t.scheme, t.colors);
        // rgb() leaves the transparency out, so the colour is compared first and its opacity of
        // 0.45 on its own, with room for rounding.
        EXPECT_EQ(none.rgb(), t.scheme.onSurfaceVariant.rgb());
        EXPECT_NEAR(none.alphaF(), 0.45, 0.01);
    }
}

TEST(PerfBandRules, SignedWholeNumbers) {
    // Rounded to whole numbers with halves away from zero: 2.5 gives +3 and 1234.4 gives +1,234.
    const std::pair<double, QString> cases[] = {
        {1234.4, "+1,234"}, {0.6, "+1"}, {-56, kMinus + "56"}, {-1234567, kMinus + "1,234,567"},
        {0, kFigureSpace + "0"}, {2.5, "+3"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(perfSigned(x), text) << x;
}

TEST(PerfChartRules, TheTrendsTipLines) {
    const QString w = QStringLiteral("last week");
    // Each case drops or adds a line, so the whole list is compared and not just the line in
    // question.
    struct Case {
        const char* what;
        PerfPoint p;
        bool compare;
        QStringList lines;
    } cases[] = {
        {"above plan, compared", point("Mon 2", 1200, 1000, 800), true,
         {"Mon 2", "1,200 BCM", "Plan 1,000 BCM", "+200 BCM · 120% of plan", "last week: 800 BCM (+50%)", "On plan"}},
        {"exactly 90%", point("Tue 3", 900, 1000, std::nullopt), true,
         {"Tue 3", "900 BCM", "Plan 1,000 BCM", kMinus + "100 BCM · 90% of plan", "Within 10% of plan"}},
        {"behind, compare off", point("Wed 4", 500, 1000, 800), false,
         {"Wed 4", "500 BCM", "Plan 1,000 BCM", kMinus + "500 BCM · 50% of plan", "Behind plan"}},
        {"not reached", point("Fri 6", std::nullopt, 1000, 700, false), true,
         {"Fri 6", "Not reached yet", "Plan 1,000 BCM", "last week: 700 BCM"}},
        {"no plan: no plan line, no band", point("Sat 7", 300, std::nullopt, 150), true,
         {"Sat 7", "300 BCM", "last week: 150 BCM (+100%)"}},
        {"a comparison of zero", point("Sun 8", 300, std::nullopt, 0), true, {"Sun 8", "300 BCM", "last week: 0 BCM"}},
    };
    // 1,200 against a plan of 1,000 is +200 and 120%; against 800 before it is 400 / 800, or +50%.
    // The percentage goes when there is no actual, as on a day not reached, or when the earlier
    // figure is 0 and cannot be divided by.
    for (const Case& c : cases) EXPECT_EQ(perf_charts::trendTips(c.p, c.compare, w), c.lines) << c.what;
}

TEST(PerfChartRules, TheSitesTipLines) {
    // 900 of 1,000 is 90%, still within 10%, and 900 against 600 before is +50%.
    PerfSiteRow planned = site("NPIT", 900, 1000, 600);
    // A plan of 0 is worded as none filed and gives no band, and a figure of 0 before leaves its
    // line out altogether.
    PerfSiteRow unplanned = site("SPIT", 400, 0, 0);
    struct Case {
        PerfSiteRow row;
        QStringList lines;
    } cases[] = {
        {planned,
         {"NPIT · NPIT pit", "Actual 900 BCM", "Plan 1,000 BCM", kMinus + "100 BCM · 90% of plan",
          "+50% on the period before", "Within 10% of plan"}},
        {unplanned, {"SPIT · SPIT pit", "Actual 400 BCM", "No plan filed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(perf_charts::siteTips(c.row), c.lines) << c.row.code.toStdString();
}

TEST(PerfChartRules, TheDoughnutsTipsLegendAndPalette) {
    // Three situations for the earlier period: a figure to compare with, a figure of 0, which is
    // shown without a percentage, and no entry at all, as for Dust, which gives no line.
    const QList<PerfAmount> before{{"Engineering", 2}, {"Weather", 0}};
    struct Case {
        PerfAmount entry;
        double total;
        QStringList tips;
        QString legend;
    } cases[] = {
        {{"Engineering", 3}, 4, {"Engineering", "3.0 h · 75% of the total", "Period before 2.0 h (+50%)"},
         "Engineering  3.0 h · 75%"},
        {{"Weather", 1}, 4, {"Weather", "1.0 h · 25% of the total", "Period before 0.0 h"}, "Weather  1.0 h · 25%"},
        {{"Dust", 0.5}, 4, {"Dust", "0.5 h · 13% of the total"}, "Dust  0.5 h · 13%"},
        {{"Dust", 0}, 0, {"Dust", "0.0 h"}, "Dust  0.0 h"},
    };
    for (const Case& c : cases) {
        // The share is taken of the total passed in: 0.5 of 4 is 12.5%, shown as 13%. With a total
        // of 0 there is no share, and the amount stands alone.
        EXPECT_EQ(perf_charts::donutTips(c.entry, c.total, "h", before), c.tips) << c.entry.key.toStdString();
        EXPECT_EQ(perf_charts::donutLegendText(c.entry, c.total, "h"), c.legend) << c.entry.key.toStdString();
    }
    const QStringList palette{"#b5523b", "#3f6e8c", "#c9942f", "#5e8c4a", "#7a5c9e",
                              "#3e8c84", "#9e6b4a", "#8c8a82", "#4a5a8c"};
    // 18 indexes go round the nine colours twice, so index 9 has to give the colour of index 0.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(perf_charts::donutColour(i).name(), palette[i % 9]) << i;
}

TEST(PerfChartRules, TheBarsHeightAndAxisByHowManyBars) {
    // Each bar takes 30 on top of a fixed 40: 1 bar gives 70, 2 give 100 and 12 give 400, where it
    // stops, so 20 bars share the same height. No bars are given the room of one. The axis runs to
    // 1.22 times the largest value, or to 10 without bars.
    struct Case {
        int bars;
        int height;
        double axis;
    } cases[] = {{0, 70, 10}, {1, 70, 1.22 * 10}, {2, 100, 1.22 * 10}, {12, 400, 1.22 * 10}, {20, 400, 1.22 * 10}};
    for (const Case& c : cases) {
        QList<PerfBar> bars;
        // The first bar has the largest value, 10, and the rest fall from there; with 20 bars the
        // run starts again at the eleventh, so the maximum stays 10.
        for (int i = 0; i < c.bars; ++i) bars << PerfBar{QStringLiteral("EX%1").arg(i), double(10 - i % 10), {}, {}};
        EXPECT_EQ(perf_charts::barsHeight(c.bars), c.height) << c.bars;
        EXPECT_DOUBLE_EQ(perf_charts::barsAxisMaximum(bars), c.axis) << c.bars;
    }
    // Without a text of its own a bar shows its value shortened, 1234 as 1.2k; a given text is
    // used as it is.
    EXPECT_EQ(perf_charts::barValueText({"a", 1234, {}, std::nullopt}), "1.2k");
    EXPECT_EQ(perf_charts::barValueText({"a", 12.34, {}, QStringLiteral("12.3 L/h")}), "12.3 L/h");
}

// ---- the charts on screen ---------------------------------------------------------

class PerfChartsOnScreen : public ::testing::Test {
protected:
    // Owns the window, and through it the charts, which become its children in put(). The tests
    // therefore create charts with new and need not delete them.
    std::unique_ptr<ThemedWindow> w_ = std::make_unique<ThemedWindow>(QSize(900, 700));

    template <class Chart>
    Chart* put(Chart* chart, int width = 700) {
        // setParent hides a widget, so show() has to follow it. Only the width is set; the height
        // stays the one the chart chose, which several tests measure. settle() lets the layout
        // finish before positions are read.
        chart->setParent(&w_->window);
        chart->move(20, 20);
        chart->resize(width, chart->height());
        chart->show();
        settle();
        return chart;
    }
    // A mouse event on the chart's plot at the middle of a target.
    static void pointAt(PerfChart* chart, int index, QEvent::Type type) {
        // A graphics view receives its mouse events through its viewport, so the event is sent
        // there and not to the chart.
        QWidget* viewport = chart->plot()->viewport();
        // The anchor is in scene coordinates and has to be mapped into the view before it can
        // serve as a mouse position.
        const QPoint at = chart->plot()->mapFromScene(chart->anchorOf(index).center());
        // A move carries no button, as when hovering; a press carries the left one.
        QMouseEvent e(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
};

TEST_F(PerfChartsOnScreen, EveryChartIsBareTransparentWithoutAnimationAtItsHeight) {
    // Three bars at 30 each on top of 40 give the 130 expected below.
    QList<PerfBar> three{{"A", 3, {"a"}, {}}, {"B", 2, {"b"}, {}}, {"C", 1, {"c"}, {}}};
    const QList<std::pair<PerfChart*, int>> charts{
        {put(new PerfTrendChart({point("Mon 2", 10, 20, 5)}, true, "last week")), 300},
        {put(new PerfSiteChart({site("NPIT", 10, 20)})), 280},
        {put(new PerfBars(three)), 130},
        {put(new PerfDonut({{"Engineering", 2}}, "h", {})), 240},
        {put(new PerfPairChart({{"NPIT", 100, 80, {"x"}}}, "This period", "Last week", " L")), 260},
    };
    for (const auto& [chart, height] : charts) {
        const char* name = chart->metaObject()->className();
        // The heights are the charts' own choice, since put() does not set them.
        EXPECT_EQ(chart->height(), height) << name;
        EXPECT_EQ(chart->chart()->animationOptions(), QChart::NoAnimation) << name;
        EXPECT_FALSE(chart->chart()->isBackgroundVisible()) << name;
        EXPECT_FALSE(chart->chart()->isPlotAreaBackgroundVisible()) << name;
        // No margin of the chart's own: its margins are the painted labels' room
        // (hidden axes hold the domain and take none).
        EXPECT_NEAR(chart->chart()->plotArea().left(), chart->chart()->margins().left(), 1) << name;
        EXPECT_LE(chart->chart()->margins().left(), 60) << name;
        EXPECT_TRUE(chart->chart()->title().isEmpty()) << name;
        EXPECT_FALSE(chart->chart()->legend()->isVisible()) << name << ": the chart's own legend, if any, is ours";
        EXPECT_EQ(chart->plot()->backgroundBrush().style(), Qt::NoBrush) << name;
        EXPECT_TRUE(chart->styleSheet().isEmpty()) << name;
    }
}

TEST_F(PerfChartsOnScreen, TheTrendsColumnsLegendAndComparisonInPlace) {
    // One day for each look of a column: 100% of plan, 90%, 50%, no plan at all, and a day not yet
    // reached.
    auto* trend = put(new PerfTrendChart({point("Mon 2", 1000, 1000, 900), point("Tue 3", 900, 1000, 800),
                                          point("Wed 4", 500, 1000, 700), point("Thu 5", 400, std::nullopt, 600),
                                          point("Fri 6", std::nullopt, 1000, 500, false)},
                                         false, "the same days last week"));
    const auto& t = AppThemeContext::of(trend);
    EXPECT_EQ(trend->columnColour(0), t.colors.good);
    EXPECT_EQ(trend->columnColour(1), t.colors.warn);
    EXPECT_EQ(trend->columnColour(2), t.scheme.error);
    EXPECT_EQ(trend->columnColour(3), perfBandColour(std::nullopt, t.scheme, t.colors)) << "no plan: the muted colour";
    // Compare off: no comparison line in the legend or the tips.
    QStringList legend;
    for (const auto& e : trend->legendEntries()) legend << e.text;
    EXPECT_EQ(legend, (QStringList{"Actual", "Plan"}));
    EXPECT_EQ(trend->tipLines(4), (QStringList{"Fri 6", "Not reached yet", "Plan 1,000 BCM"}));
    EXPECT_DOUBLE_EQ(trend->axisMaximum(), 1000) << "the comparison does not count while hidden";
    // Switched on in place: the same plot gains its line, legend entry and tip line.
    auto* plot = trend->plot();
    // Changes the chart in place. A new plot would mean the chart had been built again, so the
    // pointer taken before is compared afterwards.
    trend->setCompare(true, "the same days last week");
    EXPECT_EQ(trend->plot(), plot);
    legend.clear();
    for (const auto& e : trend->legendEntries()) legend << e.text;
    // The legend starts the label with a capital, while the tip lines below keep it as it was
    // passed.
    EXPECT_EQ(legend, (QStringList{"Actual", "Plan", "The same days last week"}));
    EXPECT_EQ(trend->tipLines(4).last(), "the same days last week: 500 BCM");
    // The comparison is the fifth line, after the day, the actual, the plan and the difference.
    // 1,000 against 900 is 100 / 900, or 11%.
    EXPECT_EQ(trend->tipLines(0).at(4), "the same days last week: 900 BCM (+11%)");
}

TEST_F(PerfChartsOnScreen, TheBarsChartAtNoneOneTwelveAndTwentyBars) {
    // No bars, one, the number at which the height reaches its limit, and more than that.
    for (int n : {0, 1, 12, 20}) {
        QList<PerfBar> bars;
        for (int i = 0; i < n; ++i)
            bars << PerfBar{QStringLiteral("EX%1 · NPIT").arg(i + 1, 2, 10, QChar(u'0')), 100.0 - i, {QStringLiteral("tip %1").arg(i)}, {}};
        auto* chart = put(new PerfBars(bars));
        EXPECT_EQ(chart->height(), perf_charts::barsHeight(n)) << n;
        // The largest value is 100, so the axis runs to 1.22 * 100 = 122.
        EXPECT_DOUBLE_EQ(chart->axisMaximum(), n ? 122 : 10) << n;
        EXPECT_EQ(chart->count(), n);
        if (n) {
            EXPECT_EQ(chart->tipLines(n - 1), QStringList{QStringLiteral("tip %1").arg(n - 1)});
            EXPECT_EQ(chart->shownLabels().first(), "EX01 · NPIT") << "the first bar at the top";
            // Each bar's box is 0.62 of its row and its length follows the value.
            const QRectF first = chart->anchorOf(0), last = chart->anchorOf(n - 1);
            if (n > 1) {
                EXPECT_LT(first.top(), last.top());
            }
            // Widths follow values: the last bar is worth 101 - n, so with 12 bars the ratio is
            // 100 / 89, about 1.12, and with 20 it is 100 / 81, about 1.23.
            EXPECT_NEAR(first.width() / last.width(), 100.0 / (101.0 - n), 0.02) << n;
        }
        // Removed before the next round, so that the charts do not pile up in the window. Deleting
        // a child also takes it off its parent.
        delete chart;
    }
}

TEST_F(PerfChartsOnScreen, ADoughnutOfNothingAndItsTenthSegment) {
    // All amounts are 0, so the total is 0 and no share can be worked out. The entries stay in the
    // legend, but there is no segment under the pointer.
    auto* empty = put(new PerfDonut({{"Engineering", 0}, {"Weather", 0}}, "h", {}));
    EXPECT_EQ(empty->legendTexts(), (QStringList{"Engineering  0.0 h", "Weather  0.0 h"})) << "no percentages";
    EXPECT_EQ(empty->tipLines(0), (QStringList{"Engineering", "0.0 h"}));
    EXPECT_EQ(empty->indexAt(QPointF(120, 120)), -1) << "nothing to point at";
    QList<PerfAmount> ten;
    for (int i = 0; i < 10; ++i) ten << PerfAmount{QStringLiteral("cause %1").arg(i), 1};
    auto* full = put(new PerfDonut(ten, "h", {}));
    // The tenth segment, index 9, starts the nine colours again. With ten equal amounts each holds
    // 10%.
    EXPECT_EQ(full->segmentColour(9), full->segmentColour(0));
    EXPECT_EQ(full->segmentColour(8).name(), "#4a5a8c");
    EXPECT_EQ(full->legendTexts().at(9), "cause 9  1.0 h · 10%");
}

TEST_F(PerfChartsOnScreen, APairChartWithAndWithoutTheComparison) {
    // Only the first site has an earlier figure, and one is enough to keep the comparison series.
    auto* pairs = put(new PerfPairChart({{"NPIT", 1200, 1000, {"NPIT · North Pit", "1,200 L issued"}}, {"SPIT", 300, std::nullopt, {}}},
                                        "This period", "Last week", " L"));
    EXPECT_TRUE(pairs->showsComparison());
    EXPECT_EQ(pairs->valueLabel(0), "1.2k L");
    EXPECT_EQ(pairs->tipLines(0), (QStringList{"NPIT · North Pit", "1,200 L issued"}));
    QStringList legend;
    for (const auto& e : pairs->legendEntries()) legend << e.text;
    EXPECT_EQ(legend, (QStringList{"Last week", "This period"}));
    // Without any comparison value the comparison series goes, in place.
    EXPECT_TRUE(pairs->setPairs({{"NPIT", 1200, std::nullopt, {}}, {"SPIT", 300, std::nullopt, {}}}, "Last week"));
    EXPECT_FALSE(pairs->showsComparison());
    EXPECT_EQ(pairs->legendEntries().size(), 1);
    // The chart updates itself only for the same sites. When it returns false, the caller has to
    // build a new chart for the new list.
    EXPECT_FALSE(pairs->setPairs({{"NPIT", 1, std::nullopt, {}}}, "Last week")) << "other sites: made anew";
}

TEST_F(PerfChartsOnScreen, TheTipOpensOnHoverAndClickStaysFiveSecondsAndFollowsTheArrows) {
    auto* sites = put(new PerfSiteChart({site("NPIT", 900, 1000), site("SPIT", 500, 0)}));
    // A move alone opens the tip, without a press; index 1 is the second site, SPIT.
    pointAt(sites, 1, QEvent::MouseMove);
    ASSERT_TRUE(sites->tip());
    EXPECT_EQ(sites->tipIndex(), 1);
    EXPECT_EQ(sites->tip()->lines(), perf_charts::siteTips(site("SPIT", 500, 0)));
    EXPECT_TRUE(sites->tip()->isVisible());
    // As a child of the window rather than of the chart, the tip can reach past the chart's edges
    // without being cut off.
    EXPECT_EQ(sites->tip()->parentWidget(), &w_->window) << "over the rest of the window";
    // Closed first, so that the tip found afterwards can only have come from the press.
    sites->hideTip();
    pointAt(sites, 0, QEvent::MouseButtonPress);
    ASSERT_TRUE(sites->tip());
    EXPECT_EQ(sites->tipIndex(), 0);
    // Shown for 5,000 ms: the tip's own timer.
    auto* timer = sites->findChild<QTimer*>("perf.tip.timer");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 5000);
    // Raises the timer's signal by name instead of waiting the five seconds out.
    QMetaObject::invokeMethod(timer, "timeout");
    settle();
    EXPECT_FALSE(sites->tip()) << "gone when its time is up";
    // By keyboard: the chart takes the focus; the arrows walk its targets.
    sites->setFocus();
    EXPECT_TRUE(sites->hasFocus());
    // With no tip open, the first arrow key goes to the first target and not past it.
    QTest::keyClick(sites, Qt::Key_Right);
    EXPECT_EQ(sites->tipIndex(), 0);
    QTest::keyClick(sites, Qt::Key_Right);
    EXPECT_EQ(sites->tipIndex(), 1);
    QTest::keyClick(sites, Qt::Key_Right);
    EXPECT_EQ(sites->tipIndex(), 1) << "it stops at the last";
    QTest::keyClick(sites, Qt::Key_Left);
    EXPECT_EQ(sites->tipIndex(), 0);
    auto* bars = put(new PerfBars({{"A", 3, {"a"}, {}}, {"B", 2, {"b"}, {}}}));
    bars->setFocus();
    // The first press opens the tip on bar 0 and the second moves to bar 1.
    QTest::keyClick(bars, Qt::Key_Down);
    QTest::keyClick(bars, Qt::Key_Down);
    EXPECT_EQ(bars->tipIndex(), 1) << "bars listed top to bottom step down";
    EXPECT_EQ(bars->tip()->lines(), QStringList{"b"});
}

TEST_F(PerfChartsOnScreen, RecordTextsAreShownAsWrittenNeverAsMarkup) {
    // Both texts hold tags, and the name an ampersand as well, so reading any of it as markup
    // would change what is shown.
    PerfSiteRow odd = site("<b>NPIT</b>", 900, 1000);
    odd.name = QStringLiteral("<i>North</i> & co");
    auto* sites = put(new PerfSiteChart({odd, site("SPIT", 300, 400)}));
    EXPECT_EQ(sites->shownLabels().first(), "<b>NPIT</b>") << "the painted label is the code itself";
    auto* axis = qobject_cast<QBarCategoryAxis*>(sites->chart()->axes(Qt::Horizontal).first());
    // The cast gives null if the axis is of another kind, and the next line would follow that
    // pointer.
    ASSERT_TRUE(axis);
    // The axis therefore holds another text than the record's, which is why shownLabels and the
    // tips are checked against the original.
    EXPECT_FALSE(axis->categories().first().contains(u'<')) << "the axis, which reads markup, gets it escaped";
    EXPECT_EQ(sites->tipLines(0).first(), "<b>NPIT</b> · <i>North</i> & co");
    auto* bars = put(new PerfBars({{"<b>EX01</b> · NPIT", 3, {"<b>EX01</b> · NPIT"}, {}}}));
    EXPECT_EQ(bars->shownLabels(), QStringList{"<b>EX01</b> · NPIT"});
    auto* donut = put(new PerfDonut({{"<u>hot stuff</u>", 2}}, "h", {}));
    auto* key = donut->findChild<QLabel*>(QStringLiteral("perf.donut.key.0"));
    ASSERT_TRUE(key);
    // A label left on its default format detects tags and renders them; plain text has to be set
    // for them to appear as written.
    EXPECT_EQ(key->textFormat(), Qt::PlainText);
    EXPECT_EQ(key->text(), "<u>hot stuff</u>  2.0 h · 100%");
}

TEST_F(PerfChartsOnScreen, AChangeOfThemeTakesTheAxesAndLegendAlong) {
    auto* trend = put(new PerfTrendChart({point("Mon 2", 10, 20, 5)}, true, "last week"));
    // The value labels are painted left of the plot: the pixel there farthest
    // from the background is a label's ink.
    const auto labelInk = [&] {
        // The strip runs from the chart's left edge to where the plot area begins. It is mapped
        // into the window because the window is what is grabbed, background included.
        const QRect strip(trend->mapTo(&w_->window, QPoint(0, 0)), QSize(int(trend->chart()->plotArea().left()), trend->height()));
        const QImage image = w_->window.grab(strip).toImage();
        // Takes the corner pixel as the background, which relies on no label being painted there.
        const QColor ground = image.pixelColor(0, 0);
        // The sum of the three channel differences: 0 for equal colours, 765 between black and
        // white.
        const auto apart = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // Starts at the background, whose distance is 0, so the first pixel that differs replaces
        // it. If no label were painted, the background itself would be compared with the label
        // colour.
        QColor far = ground;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (apart(image.pixelColor(x, y), ground) > apart(far, ground)) far = image.pixelColor(x, y);
        // The theme's colour is read at each call, so after the switch the same lambda compares
        // with the dark one.
        return apart(far, perf_charts::muted(AppThemeContext::scheme(trend)));
    };
    // Not exact equality: smoothing blends the edges of thin digits with the background, so even
    // the strongest pixel may fall a little short of the full colour.
    EXPECT_LT(labelInk(), 30);
    AppTheme::applyTo(&w_->window, Brightness::dark);
    settle();
    const auto& dark = AppTheme::shared(Brightness::dark);
    EXPECT_LT(labelInk(), 30) << "the labels took the dark theme's ink";
    EXPECT_EQ(trend->legendEntries().first().colour, dark.colors.good);
    EXPECT_EQ(trend->columnColour(0), dark.scheme.error) << "10 of 20: behind, in the dark theme's red";
}

TEST_F(PerfChartsOnScreen, TheTipsBody) {
    // A local object with the window as its parent. It is destroyed at the end of the test, before
    // the window, and takes itself off the parent, so it is not deleted twice.
    PerfTip tip({"Mon 2", "1,200 BCM", "Plan 1,000 BCM"}, &w_->window);
    tip.show();
    const QSize s = tip.sizeHint();
    // Padded 10 across and 7 down around three lines.
    EXPECT_GT(s.width(), 20);
    // Padding of 7 above and below makes 14, and three lines of at least 14 each make 42, so the
    // height has to be over 56.
    EXPECT_GT(s.height(), 14 + 3 * 14);
    // The tip lies over the chart; if it took the mouse itself, opening under the pointer would
    // cut the chart off from its own hover events.
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace qrd
