// The report plot as a widget, offscreen: each kind's height when empty, the
// legend and the broken plan line, paper pictures that are the same under
// either theme and on the first paint, the tooltip on a click (on screen
// only, gone after five seconds of scheduler time), a theme change taken in
// place, record texts handed to the chart as plain text, and the pictures
// of each kind kept as artefacts.
#include <gtest/gtest.h>

#include <QPieSeries>
#include <QPieSlice>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"
#include "support/themed_window.h"
#include "tests/app/modules/reports/views/report_plot_samples.h"

using namespace qrd;
using namespace qrd::test;
using namespace std::chrono_literals;

namespace {

// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white. Alpha is left out.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Dark pixels in a box of the picture: the plan line's ink, antialiased.
int darkPixels(const QImage& img, const QRectF& box) {
    int n = 0;
    // toAlignedRect rounds outwards, so a pixel the box only touches counts too. The cut with the
    // picture keeps img.pixel within bounds, and a box wholly outside gives 0. QRect's right and
    // bottom are the last pixels inside, hence the <= in the loops.
    const QRect r = box.toAlignedRect().intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 160) ++n;
    return n;
}

// A fixed pixel format lets two grabs be compared with == pixel by pixel, without a difference in
// format or alpha getting in the way.
QImage grabbed(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A graphics view gets its mouse events through its viewport, so the clicks are sent there and not
// to the plot itself.
QWidget* viewportOf(ReportPlot* plot) { return plot->findChild<QChartView*>()->viewport(); }

TEST(ReportPlotView, AnEmptyPlotOfEachKindStandsAtItsHeight) {
    struct Case {
        DocPlotKind kind;
        int height;
    };
    for (const bool paper : {true, false}) {
        for (const Case c : {Case{DocPlotKind::hourly, 230}, Case{DocPlotKind::compare, 230}, Case{DocPlotKind::bars, 70},
                             Case{DocPlotKind::share, 220}}) {
            ThemedWindow w({640, 300});
            // The window is the plot's parent and deletes it, so each round of the loop starts
            // without the plot of the last one.
            auto* plot = new ReportPlot(DocPlot{.caption = QStringLiteral("Nothing yet"), .kind = c.kind}, paper,
                                        Scheduler::system(), &w.window);
            // The height is taken from the size hint, so the check below tests what the plot asks
            // for and not a number set by the test.
            plot->setGeometry(0, 0, 640, plot->sizeHint().height());
            plot->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(plot->height(), c.height) << int(c.kind);
            EXPECT_EQ(plot->accessibleName(), QStringLiteral("Nothing yet"));
            EXPECT_EQ(plot->focusPolicy(), Qt::NoFocus);
            EXPECT_FALSE(grabbed(plot).isNull());
            // Hourly and compare may keep legend entries for their series without any data. Bars
            // and share must have none.
            EXPECT_TRUE(plot->plan().legendItems.isEmpty() || c.kind == DocPlotKind::hourly ||
                        c.kind == DocPlotKind::compare);
        }
    }
}

TEST(ReportPlotView, OneSeriesOneLegendEntryTwoADashedLineBrokenWhereThePlanIsMissing) {
    DocPlot one = report_plot_samples::hourly();
    // The plan is the last series of the sample, so this leaves the actual values alone.
    one.series.removeLast();
    ThemedWindow w({640, 500});
    auto* single = new ReportPlot(one, true, Scheduler::system(), &w.window);
    EXPECT_EQ(single->plan().legendItems.size(), 1);
    EXPECT_EQ(single->plan().legendItems.first().text, QStringLiteral("Actual"));

    auto* plot = new ReportPlot(report_plot_samples::hourly(), true, Scheduler::system(), &w.window);
    plot->setGeometry(0, 0, 640, 230);
    plot->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(plot->plan().legendItems.size(), 2);
    EXPECT_EQ(plot->plan().legendItems[1].text, QStringLiteral("Plan"));
    EXPECT_EQ(plot->plan().legendItems[1].icon, report_plot::Shape::line);
    const QImage img = grabbed(plot);
    img.save(artefactPath(QStringLiteral("report_plot_hourly_broken_plan.png")));
    // The plan of 420 stands at this height; hours 4 and 5 (10:00, 11:00) have none.
    const auto at = [&](int category) { return *plot->pointRect(1, category); };
    const double y = at(0).top();
    // The plan is 420 throughout, so all its points share one height and a strip 3 pixels high is
    // enough to find the line. Two pixels are left off at each end.
    const auto band = [&](double from, double to) { return QRectF(from + 2, y - 1, to - from - 4, 3); };
    // Hours 0 and 1 reached 412 and 388, so their columns end below the plan's height and the dark
    // pixels come from the dashes.
    EXPECT_GT(darkPixels(img, band(at(0).left(), at(1).left())), 10) << "dashes between two planned hours";
    EXPECT_GT(darkPixels(img, band(at(9).left(), at(10).left())), 10) << "and after the gap, over hours not reached";
    // There is no point to ask for at these hours, so the strip between them is placed by the
    // centres of their slots.
    const double c4 = report_plot::slotCentre(plot->plan(), 4, plot->plotArea());
    const double c5 = report_plot::slotCentre(plot->plan(), 5, plot->plotArea());
    // The columns here stand at 240 and 398, also below the strip, so even one dark pixel would
    // mean that the line was drawn across the gap.
    EXPECT_EQ(darkPixels(img, band(c4, c5)), 0) << "no line where the plan is missing";
    EXPECT_FALSE(plot->pointRect(1, 4)) << "no plan point at 10:00";
}

TEST(ReportPlotView, PaperIsTheSamePictureUnderEitherThemeAndOnItsFirstPaint) {
    for (const DocPlot& sample : report_plot_samples::shift()) {
        QImage shots[2][2];  // [theme][at once, after the event loop]
        for (int dark = 0; dark < 2; ++dark) {
            ThemedWindow w({700, 500}, dark ? Brightness::dark : Brightness::light);
            auto* plot = new ReportPlot(sample, true, Scheduler::system(), &w.window);
            plot->setGeometry(0, 0, 640, int(ReportPlot::heightFor(sample)));
            plot->show();
            // Grabbed before any event is handled. Work the plot put off to the event loop would
            // be missing here and show as a difference from the second picture.
            shots[dark][0] = grabbed(plot);
            // Two rounds, so that events posted while the first is handled are handled as well.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            shots[dark][1] = grabbed(plot);
        }
        const QString kind = QString::number(int(sample.kind));
        EXPECT_EQ(shots[0][0], shots[0][1]) << "complete on its first paint: kind " << kind.toStdString();
        // The light and the dark window must give the same pixels, so nothing in the paper form
        // may read the window's theme.
        EXPECT_EQ(shots[0][0], shots[1][0]) << "the theme changes nothing: kind " << kind.toStdString();
        EXPECT_EQ(shots[1][0], shots[1][1]);
        EXPECT_EQ(shots[0][0].pixelColor(1, 1), QColor(Qt::white));
    }
}

TEST(ReportPlotView, AClickShowsTheTipOnScreenForFiveSecondsAndNothingOnPaper) {
    // Time in this scheduler moves only when the test calls advance, so the five seconds pass at
    // once and to the exact millisecond.
    FakeScheduler scheduler;
    ThemedWindow w({700, 600});
    auto* screen = new ReportPlot(report_plot_samples::hourly(), false, scheduler, &w.window);
    auto* paper = new ReportPlot(report_plot_samples::hourly(), true, scheduler, &w.window);
    screen->setGeometry(0, 0, 640, 230);
    paper->setGeometry(0, 260, 640, 230);
    screen->show();
    paper->show();
    QCoreApplication::processEvents();

    // Hour 1 has a column, so the click does land on something, and it is the paper form that
    // keeps the tip away.
    const QPoint column = paper->pointRect(0, 1)->center().toPoint();
    QTest::mouseClick(viewportOf(paper), Qt::LeftButton, {}, column);
    EXPECT_FALSE(paper->tip());
    // Nothing may be scheduled either, since no tip is there to be taken down.
    EXPECT_EQ(scheduler.pending(), 0u);

    QTest::mouseClick(viewportOf(screen), Qt::LeftButton, {}, screen->pointRect(0, 1)->center().toPoint());
    ASSERT_TRUE(screen->tip());
    EXPECT_TRUE(screen->tip()->isVisible());
    // The index is the category's, so 1 is the hour from 07:00, and the tip's lines are those of
    // tipLines for the same index.
    EXPECT_EQ(screen->tipIndex(), 1);
    EXPECT_EQ(screen->tip()->lines(), ReportPlot::tipLines(report_plot_samples::hourly(), 1));
    EXPECT_EQ(screen->tip()->lines().first(), QStringLiteral("07:00 \u2013 08:00"));
    w.grab(QStringLiteral("report_plot_tip_light.png"));
    // At 4999 ms the tip must still stand, and one more millisecond makes the full 5000. This pins
    // the limit from both sides.
    scheduler.advance(4999ms);
    EXPECT_TRUE(screen->tip());
    scheduler.advance(1ms);
    EXPECT_FALSE(screen->tip()) << "gone after five seconds";

    // Another point moves the tip and starts its five seconds again.
    QTest::mouseClick(viewportOf(screen), Qt::LeftButton, {}, screen->pointRect(0, 3)->center().toPoint());
    // The second click comes 3 s after the first. Another 3 s on, 6 s have passed since the first
    // and 3 since the second, so a timer left over from the first click would already have closed
    // the tip.
    scheduler.advance(3000ms);
    QTest::mouseClick(viewportOf(screen), Qt::LeftButton, {}, screen->pointRect(0, 6)->center().toPoint());
    ASSERT_TRUE(screen->tip());
    EXPECT_EQ(screen->tipIndex(), 6);
    scheduler.advance(3000ms);
    EXPECT_TRUE(screen->tip());
    // A click on nothing takes it away.
    QTest::mouseClick(viewportOf(screen), Qt::LeftButton, {}, QPoint(int(screen->plotArea().right()) - 2, 12));
    EXPECT_FALSE(screen->tip());
    // Closing the tip by hand must also drop its timer, or that timer could later close a newer
    // tip.
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(ReportPlotView, TheDoughnutsTipNamesTheClickedSegment) {
    FakeScheduler scheduler;
    ThemedWindow w({700, 300});
    DocPlot causes = report_plot_samples::causes();
    causes.series[0].values[0] = 0;  // a skipped first cause: the first segment is "Engineering"
    auto* plot = new ReportPlot(causes, false, scheduler, &w.window);
    plot->setGeometry(0, 0, 640, 220);
    plot->show();
    QCoreApplication::processEvents();
    // Asked for by category index. Category 0 has no segment now, so category 1 is the first one
    // in the ring, and tipIndex must still say 1 and not 0.
    const auto anchor = plot->anchorOf(1);
    ASSERT_TRUE(anchor);
    QTest::mouseClick(viewportOf(plot), Qt::LeftButton, {}, anchor->toPoint());
    ASSERT_TRUE(plot->tip());
    EXPECT_EQ(plot->tipIndex(), 1);
    EXPECT_EQ(plot->tip()->lines().first(), QStringLiteral("Engineering"));
}

TEST(ReportPlotView, AThemeChangeRecoloursInPlace) {
    ThemedWindow w({700, 300});
    auto* plot = new ReportPlot(report_plot_samples::hourly(), false, Scheduler::system(), &w.window);
    plot->setGeometry(0, 0, 640, 230);
    plot->show();
    QCoreApplication::processEvents();
    // The same spot is read before and after the theme change. Nothing moves the plot in between,
    // so only the colour there can differ.
    const QPoint behind = plot->pointRect(0, 2)->center().toPoint();  // 08:00 is behind plan
    // Up to 30 over the three channels is allowed, so the check does not hang on an exact pixel
    // value.
    EXPECT_LT(distance(grabbed(plot).pixelColor(behind), AppTheme::shared(Brightness::light).scheme.error), 30);
    AppTheme::applyTo(&w.window, Brightness::dark);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_LT(distance(grabbed(plot).pixelColor(behind), AppTheme::shared(Brightness::dark).scheme.error), 30);
    EXPECT_EQ(plot->ink().rule, AppColors::dark().hairline);
    // builds counts the constructor's build as the first. A theme change and an equal plot leave
    // it at 1, and only a plot that differs raises it.
    EXPECT_EQ(plot->builds(), 1) << "recoloured, not built again";
    plot->setPlot(report_plot_samples::hourly());
    EXPECT_EQ(plot->builds(), 1) << "the same plot draws nothing anew";
    plot->setPlot(report_plot_samples::streams());
    EXPECT_EQ(plot->builds(), 2);
}

// A plot given another one where it stands draws what a plot made afresh
// with it draws, on screen and on paper, across the kinds and a doughnut
// of fewer or more segments; and only a change of family makes a chart anew.
TEST(ReportPlotView, ANewPlotInPlaceDrawsAsAFreshOne) {
    // Categories and values are cut to the same two entries, because they belong together by
    // position.
    DocPlot fewer = report_plot_samples::causes();
    fewer.categories = fewer.categories.mid(0, 2);
    fewer.series[0].values = fewer.series[0].values.mid(0, 2);
    // sameChart tells whether the QChart object must survive. Hourly, compare and bars share one
    // family, the doughnut is the other, and only a step between the two replaces the chart.
    struct Case {
        const char* what;
        DocPlot from;
        DocPlot to;
        bool sameChart;
    };
    const QList<Case> cases = {
        {"hourly to streams", report_plot_samples::hourly(), report_plot_samples::streams(), true},
        {"streams to diggers", report_plot_samples::streams(), report_plot_samples::diggers(), true},
        {"diggers to fewer diggers", report_plot_samples::diggers(8), report_plot_samples::diggers(3), true},
        {"diggers to causes", report_plot_samples::diggers(), report_plot_samples::causes(), false},
        {"causes to fewer causes", report_plot_samples::causes(), fewer, true},
        {"fewer causes to causes", fewer, report_plot_samples::causes(), true},
        {"causes to hourly", report_plot_samples::causes(), report_plot_samples::hourly(), false},
    };
    for (const bool paper : {false, true}) {
        for (const Case& c : cases) {
            ThemedWindow w({700, 600});
            auto* moved = new ReportPlot(c.from, paper, Scheduler::system(), &w.window);
            // Only the width is fixed. The height has to follow the new plot by itself, which the
            // comparison with the fresh one checks.
            moved->setFixedWidth(640);
            moved->show();
            QCoreApplication::processEvents();
            // A QPointer turns null when its object is deleted. A plain pointer could by chance
            // equal a new chart made at the same address, and the check below would take that for
            // the old one.
            const QPointer<QChart> before(moved->chart());
            moved->setPlot(c.to);
            auto* fresh = new ReportPlot(c.to, paper, Scheduler::system(), &w.window);
            fresh->setFixedWidth(640);
            // Placed clear of the first plot, whose tallest sample here, eight diggers, needs 280.
            fresh->move(0, 300);
            fresh->show();
            QCoreApplication::processEvents();
            const std::string what = std::string(c.what) + (paper ? " on paper" : " on screen");
            // One build from the constructor and one from setPlot, also where the chart object was
            // replaced.
            EXPECT_EQ(moved->builds(), 2) << what;
            EXPECT_EQ(before && before == moved->chart(), c.sameChart) << what;
            EXPECT_EQ(moved->height(), fresh->height()) << what;
            EXPECT_EQ(moved->plotArea(), fresh->plotArea()) << what;
            EXPECT_EQ(moved->accessibleName(), fresh->accessibleName()) << what;
            EXPECT_TRUE(grabbed(moved) == grabbed(fresh)) << what;
        }
    }
}

TEST(ReportPlotView, TabPassesOverThePlots) {
    ThemedWindow w({700, 800});
    auto* column = new QVBoxLayout(&w.window);
    auto* before = new QLineEdit;
    column->addWidget(before);
    // The plots stand between the two fields, so Tab would stop at one of them, or at a chart view
    // inside it, if either took the focus.
    for (const DocPlot& p : report_plot_samples::shift()) column->addWidget(new ReportPlot(p, false));
    auto* after = new QLineEdit;
    column->addWidget(after);
    QCoreApplication::processEvents();
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST(ReportPlotView, RecordTextsAreDrawnAsPlainText) {
    const QString markup = QStringLiteral("<b>EX01</b><img src=\"/etc/hosts\">");
    DocPlot bars = report_plot_samples::diggers(2);
    bars.categories[0] = markup;
    DocPlot causes = report_plot_samples::causes();
    causes.categories[0] = markup;
    for (const DocPlot& sample : {bars, causes}) {
        // This plot has no parent and is never shown. The grab lays it out and paints it all the
        // same, so the size has to be set first.
        ReportPlot plot(sample, true);
        plot.resize(900, int(ReportPlot::heightFor(sample)));
        const QImage img = grabbed(&plot);
        // The plot draws its category labels itself and gives the chart no axes. An axis or slice
        // label added to the chart would bring the record's text back to it.
        EXPECT_TRUE(plot.chart()->axes().isEmpty()) << "no record text reaches Qt Charts, which reads rich text";
        for (QAbstractSeries* s : plot.chart()->series()) {
            if (auto* pie = qobject_cast<QPieSeries*>(s)) {
                for (QPieSlice* slice : pie->slices()) EXPECT_TRUE(slice->label().isEmpty());
            }
        }
        if (sample.kind == DocPlotKind::bars) {
            // Read after the grab, so it holds what was painted.
            EXPECT_EQ(plot.shownLabels().first(), markup) << "drawn as typed";
            img.save(artefactPath(QStringLiteral("report_plot_markup.png")));
        }
        EXPECT_EQ(plot.plan().categories.first(), markup);
    }
}

TEST(ReportPlotView, OverlappingCategoryLabelsAreLeftOut) {
    DocPlot day = report_plot_samples::hourly();
    // Every list grows by the same twelve entries, to 24 in all. The labels run on from 18 to 29,
    // each two digits wide, since only the room they need matters here.
    for (int i = 0; i < 12; ++i) {
        day.categories << QStringLiteral("%1").arg(18 + i, 2, 10, QLatin1Char('0'));
        day.series[0].values << 300.0;
        day.series[1].values << 420.0;
        day.bands->append(std::nullopt);
    }
    ReportPlot wide(day, true), narrow(day, true);
    wide.resize(1030, 230);
    narrow.resize(260, 230);
    (void)grabbed(&wide);
    (void)grabbed(&narrow);
    // At 1030 wide a slot has at most about 43 pixels, enough for two digits. At 260 it has less
    // than 11, so some labels must go.
    EXPECT_EQ(wide.shownLabels().size(), 24);
    EXPECT_LT(narrow.shownLabels().size(), 24);
    // The lower limit catches a rule that drops too many, and the first label has to stay in any
    // case.
    EXPECT_GT(narrow.shownLabels().size(), 4);
    EXPECT_EQ(narrow.shownLabels().first(), QStringLiteral("06"));
}

// Each kind on screen in both themes and on paper, kept to be looked at.
TEST(ReportPlotShots, EachKindOnScreenInBothThemesAndOnPaper) {
    for (const bool dark : {false, true}) {
        // The plots need 230 + 230 + 280 + 220 = 960, the gaps between them 72 and the margins 40,
        // together 1072, so 1120 shows all four at full height.
        ThemedWindow w({720, 1120}, dark ? Brightness::dark : Brightness::light);
        auto* column = new QVBoxLayout(&w.window);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(24);
        for (const DocPlot& p : report_plot_samples::shift()) column->addWidget(new ReportPlot(p, false));
        column->addStretch(1);
        QCoreApplication::processEvents();
        w.grab(dark ? QStringLiteral("report_plots_screen_dark.png") : QStringLiteral("report_plots_screen_light.png"));
    }
    const auto pngs = report_image::offscreen::plotPngs(report_plot_samples::shift()).result();
    ASSERT_TRUE(pngs);
    ASSERT_EQ(pngs->size(), 4);
    // In the order of shift(); a change there has to be made here too, or the pictures are saved
    // under the wrong names.
    const char* names[] = {"hourly", "compare", "bars", "share"};
    for (int i = 0; i < 4; ++i) {
        // Each picture can be missing on its own, so it is checked before it is dereferenced and
        // decoded.
        ASSERT_TRUE((*pngs)[i]) << names[i];
        const QImage img = QImage::fromData(*(*pngs)[i], "PNG");
        EXPECT_EQ(img.width(), 1545) << "1030 wide at 1.5";
        img.save(artefactPath(QStringLiteral("report_plot_paper_%1.png").arg(QLatin1String(names[i]))));
    }
}

}  // namespace
