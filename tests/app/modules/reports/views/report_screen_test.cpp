// What the report pages show on screen, outside any page: a marked message
// put into a text document and shown selectable, and the four plots of a
// shift in a page's scroll. The program's theme is switched the way the
// program does it (ThemeService publishes, the application re-themes): the
// message's colours and the plots' follow where they stand, with nothing
// made again. The plots keep their heights, take no keyboard focus and run
// their tips on the page's scheduler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QChartView>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/core/preferences.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "app/platform/theme_service.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"
#include "tests/app/modules/reports/views/report_plot_samples.h"

namespace qrd {
namespace {

using namespace std::chrono_literals;
using test::FakeScheduler;

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class FixedAppearance final : public SystemAppearance {
public:
    bool isDark() const override { return false; }
};

// The program's theme switch: the service publishes, the application takes
// the theme (as the program wires it). Starts light; ends light.
class ReportScreen : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::applyToApplication(Brightness::light);
        theme_.init();
        QObject::connect(&theme_, &ThemeService::darkChanged, &theme_,
                         [](bool dark) { AppTheme::applyToApplication(dark ? Brightness::dark : Brightness::light); });
    }
    void TearDown() override { AppTheme::applyToApplication(Brightness::light); }

    void switchTo(ThemeMode mode) {
        theme_.set(mode);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    static const AppThemeData& themeOf(Brightness b) { return AppTheme::shared(b); }

    MemoryPreferences prefs_;
    FixedAppearance system_;
    ThemeService theme_{prefs_, system_};
};

// A message of the kind the hourly report writes, with a stop description
// that holds markup as it was typed.
QString message() {
    return QStringLiteral(
        "*NPIT \u2014 Hourly 09:00 \u2013 10:00*\n"
        "_Captured by Sid Shift_\n"
        "\U0001F534 *NPIT-EX01* 412 BCM, behind plan\n"
        "~NPIT-AD04 broken down~ back at 09:40\n"
        "Stop: <b>Hose</b> burst <img src=\"/etc/hosts\">");
}

// The darkest and the brightest pixel of a band of the picture.
std::pair<QColor, QColor> inkRange(const QImage& img, int top, int bottom) {
    int darkest = 800, brightest = -1;
    QColor dark, bright;
    for (int y = std::max(0, top); y < std::min(img.height(), bottom); ++y) {
        for (int x = 8; x < img.width() - 8; ++x) {
            const QColor c = img.pixelColor(x, y);
            const int sum = c.red() + c.green() + c.blue();
            if (sum < darkest) darkest = sum, dark = c;
            if (sum > brightest) brightest = sum, bright = c;
        }
    }
    return {dark, bright};
}

TEST_F(ReportScreen, AMessageDocumentTakesTheThemesColoursInPlaceKeepingItsRunsAndSelection) {
    QWidget window;
    window.resize(560, 200);
    auto* view = new QTextBrowser(&window);
    view->setGeometry(0, 0, 560, 200);
    view->setOpenLinks(false);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const TextStyle base = themeOf(Brightness::light).textTheme.bodyMedium;
    AppTheme::styleText(view, base, themeOf(Brightness::light).scheme.onSurface);
    whatsapp_spans::intoDocument(whatsAppSpans(message(), base), *view->document());
    window.show();
    QCoreApplication::processEvents();

    QTextDocument* doc = view->document();
    const QString shown = doc->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Stop: <b>Hose</b> burst <img src=\"/etc/hosts\">"))) << "drawn as typed";
    EXPECT_FALSE(shown.contains(u'*'));
    const int revision = doc->revision();
    QTextCursor selection(doc);
    selection.setPosition(4);
    selection.setPosition(30, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    const auto formats = [doc] {
        QStringList out;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                out << QStringLiteral("%1|%2|%3|%4").arg(it.fragment().text()).arg(f.fontWeight()).arg(f.fontItalic()).arg(f.fontStrikeOut());
            }
        return out;
    };
    const QStringList before = formats();
    ASSERT_TRUE(before.contains(QStringLiteral("NPIT-AD04 broken down|%1|0|1").arg(base.weight))) << before.join('\n').toStdString();
    ASSERT_TRUE(before.contains(QStringLiteral("Captured by Sid Shift|%1|1|0").arg(base.weight)));
    ASSERT_TRUE(before.contains(QStringLiteral("NPIT-EX01|700|0|0")));
    QSignalSpy changed(doc, &QTextDocument::contentsChange);

    // The ink of the last line, the stop's (the machine has no emoji face to
    // draw the dot of the line above in colour).
    QTextCursor last(doc->lastBlock());
    const QRect line = view->cursorRect(last);
    const auto lineInk = [&] {
        return inkRange(view->viewport()->grab().toImage(), line.top(), line.bottom() + 1);
    };
    view->grab().save(test::artefactPath(QStringLiteral("report_message_light.png")));
    const auto light = lineInk();
    EXPECT_LT(distance(light.first, themeOf(Brightness::light).scheme.onSurface), 60) << light.first.name().toStdString();

    switchTo(ThemeMode::dark);
    const auto dark = lineInk();
    EXPECT_LT(distance(dark.second, themeOf(Brightness::dark).scheme.onSurface), 60) << dark.second.name().toStdString();
    EXPECT_GT(dark.second.lightness(), light.first.lightness() + 100) << "light text on the dark theme";
    view->grab().save(test::artefactPath(QStringLiteral("report_message_dark.png")));

    EXPECT_EQ(view->document(), doc) << "the same document";
    EXPECT_EQ(doc->revision(), revision);
    EXPECT_EQ(changed.count(), 0) << "no run made again";
    EXPECT_EQ(formats(), before);
    EXPECT_EQ(view->textCursor().selectionStart(), 4);
    EXPECT_EQ(view->textCursor().selectionEnd(), 30);
}

// ---- the plots in a page ----------------------------------------------------------

class PlotsPage {
public:
    explicit PlotsPage(Scheduler& scheduler) {
        window.resize(760, 560);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        before = new QLineEdit;
        outer->addWidget(before);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        AppTheme::setRole(scroll, "clear");
        scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes through the content, not the frame
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(20);
        for (const DocPlot& p : report_plot_samples::shift()) {
            auto* plot = new ReportPlot(p, false, scheduler);
            column->addWidget(plot);
            plots << plot;
        }
        column->addStretch(1);
        scroll->setWidget(content);
        outer->addWidget(scroll, 1);
        after = new QLineEdit;
        outer->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    QImage shot(ReportPlot* plot) const { return plot->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QWidget* viewportOf(ReportPlot* plot) const { return plot->findChild<QChartView*>()->viewport(); }

    QWidget window;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    QScrollArea* scroll = nullptr;
    QList<ReportPlot*> plots;
};

TEST_F(ReportScreen, ThePlotsInAPagesScrollKeepTheirHeightsAndTakeNoKeyboard) {
    FakeScheduler scheduler;
    PlotsPage page(scheduler);
    const QList<DocPlot> samples = report_plot_samples::shift();
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        ReportPlot* plot = page.plots[i];
        EXPECT_EQ(plot->height(), int(ReportPlot::heightFor(samples[i]))) << i;
        EXPECT_EQ(plot->accessibleName(), samples[i].caption) << i;
        EXPECT_EQ(plot->focusPolicy(), Qt::NoFocus) << i;
        for (QWidget* inside : plot->findChildren<QWidget*>()) {
            const QWidget* taker = inside->focusProxy() ? inside->focusProxy() : inside;
            EXPECT_EQ(taker->focusPolicy(), Qt::NoFocus) << i << " " << inside->metaObject()->className();
        }
        total += plot->height();
    }
    EXPECT_GT(total, page.scroll->viewport()->height()) << "the page scrolls";
    // A narrower page keeps the heights.
    page.window.resize(520, 560);
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.plots[i]->height(), int(ReportPlot::heightFor(samples[i]))) << i;

    page.before->setFocus();
    QTest::keyClick(page.before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.after) << "Tab passes over the plots";
    QTest::keyClick(page.after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), page.before);
    // A click on a plot shows its tip and leaves the keyboard where it was.
    ReportPlot* hourly = page.plots[0];
    QTest::mouseClick(page.viewportOf(hourly), Qt::LeftButton, {}, hourly->pointRect(0, 1)->center().toPoint());
    EXPECT_TRUE(hourly->tip());
    EXPECT_EQ(QApplication::focusWidget(), page.before);
}

TEST_F(ReportScreen, APlotsTipRunsOnThePagesSchedulerAndEachKindShowsItsTip) {
    FakeScheduler scheduler;
    PlotsPage page(scheduler);
    ReportPlot* hourly = page.plots[0];
    const DocPlot sample = report_plot_samples::hourly();
    QTest::mouseClick(page.viewportOf(hourly), Qt::LeftButton, {}, hourly->pointRect(0, 3)->center().toPoint());
    ASSERT_TRUE(hourly->tip());
    EXPECT_EQ(hourly->tip()->lines(), ReportPlot::tipLines(sample, 3));
    EXPECT_EQ(hourly->tip()->lines().first(), QStringLiteral("09:00 \u2013 10:00"));
    EXPECT_EQ(scheduler.pending(), 1u) << "its five seconds on the page's scheduler";
    scheduler.advance(4999ms);
    EXPECT_TRUE(hourly->tip());
    scheduler.advance(1ms);
    EXPECT_FALSE(hourly->tip());
    EXPECT_EQ(scheduler.pending(), 0u);

    // Each kind's tip on a click of its first point.
    for (ReportPlot* plot : page.plots) {
        page.scroll->ensureWidgetVisible(plot);
        QCoreApplication::processEvents();
        const auto at = plot->anchorOf(0);
        ASSERT_TRUE(at) << plot->plot().caption.toStdString();
        const QPointF inside = plot->plot().kind == DocPlotKind::share ? *at
                               : plot->plot().kind == DocPlotKind::bars ? *at - QPointF(4, 0)
                                                                        : *at + QPointF(0, 4);
        QTest::mouseClick(page.viewportOf(plot), Qt::LeftButton, {}, inside.toPoint());
        ASSERT_TRUE(plot->tip()) << plot->plot().caption.toStdString();
        EXPECT_EQ(plot->tip()->lines(), ReportPlot::tipLines(plot->plot(), 0));
    }
    scheduler.advance(5000ms);
    for (ReportPlot* plot : page.plots) EXPECT_FALSE(plot->tip());
}

// Counts the paints of each widget it watches.
class PaintCount final : public QObject {
public:
    int of(const QObject* watched) const { return paints_.value(watched); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_[watched];
        return false;
    }

private:
    QHash<const QObject*, int> paints_;
};

TEST_F(ReportScreen, AThemeSwitchRecoloursEachPlotWhereItStands) {
    FakeScheduler scheduler;
    PlotsPage page(scheduler);
    page.window.resize(760, 1280);  // all four in sight, each painted by the frame
    QCoreApplication::processEvents();
    ReportPlot* hourly = page.plots[0];
    ReportPlot* streams = page.plots[1];
    ReportPlot* diggers = page.plots[2];
    ReportPlot* causes = page.plots[3];
    const auto sampleAt = [&page](ReportPlot* plot, QPointF at) { return page.shot(plot).pixelColor(at.toPoint()); };
    // The plan line of the hourly plot: the pixel of the line's ink nearest
    // the strong colour in a box at the plan's height between two columns.
    const auto planInk = [&](const QColor& strong) {
        const QImage img = page.shot(hourly);
        const QRectF a = *hourly->pointRect(0, 0), b = *hourly->pointRect(0, 1);
        const auto line = hourly->pointRect(1, 0);
        const int y = int(line ? line->top() : a.top());
        int best = 1000;
        for (int x = int(a.right()) + 1; x < int(b.left()); ++x)
            for (int dy = -3; dy <= 3; ++dy) best = std::min(best, distance(img.pixelColor(x, y + dy), strong));
        return best;
    };
    struct Sample {
        const char* what;
        ReportPlot* plot;
        QPointF at;
        std::function<QColor(const AppThemeData&)> colour;
    };
    page.scroll->ensureWidgetVisible(hourly);
    const QList<Sample> samples = {
        {"an hourly column behind plan", hourly, hourly->pointRect(0, 2)->center(),
         [](const AppThemeData& t) { return t.scheme.error; }},
        {"a stream's plan column", streams, streams->pointRect(0, 0)->center(),
         [](const AppThemeData& t) { return t.scheme.surfaceContainerHigh; }},
        {"a digger's bar on plan", diggers, diggers->pointRect(0, 0)->center(),
         [](const AppThemeData& t) { return t.colors.good; }},
    };
    const auto ring = causes->ring();
    const QPointF segment = *causes->anchorOf(0);
    const int builds = [&] {
        int n = 0;
        for (ReportPlot* p : page.plots) n += p->builds();
        return n;
    }();
    EXPECT_EQ(builds, 4);

    std::map<const char*, QColor> light;
    for (const Sample& s : samples) {
        light[s.what] = sampleAt(s.plot, s.at);
        EXPECT_LT(distance(light[s.what], s.colour(themeOf(Brightness::light))), 30) << s.what;
    }
    EXPECT_LT(planInk(themeOf(Brightness::light).scheme.onSurface), 60) << "the plan line in the light theme's ink";
    const QColor segmentLight = sampleAt(causes, segment);
    // The ring between segments: at the top of the doughnut, the first segment's start.
    const QPointF seam = ring.centre + QPointF(0, -(ring.inner + ring.outer) / 2);
    // The pixel of a small box round the seam nearest a colour, and how near.
    const auto nearest = [&](const QColor& wanted) {
        const QImage img = page.shot(causes);
        int best = 1000;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                best = std::min(best, distance(img.pixelColor(seam.toPoint() + QPoint(dx, dy)), wanted));
        return best;
    };
    // The seam is 1.5 wide over antialiased edges: its pixels lean to the
    // ring's colour, well past the segment's own.
    const QColor ringLight = themeOf(Brightness::light).scheme.surfaceContainer;
    const QColor ringDark = themeOf(Brightness::dark).scheme.surfaceContainer;
    EXPECT_LT(nearest(ringLight), distance(segmentLight, ringLight) / 2) << "the light ring between segments";
    EXPECT_GT(nearest(ringDark), distance(segmentLight, ringDark) / 2);
    for (int i = 0; i < 4; ++i) page.plots[i]->grab().save(test::artefactPath(QStringLiteral("report_screen_plot%1_light.png").arg(i)));
    page.window.grab().save(test::artefactPath(QStringLiteral("report_screen_plots_light.png")));

    // The switch itself recolours: the first frame painted after it, before
    // the event loop turns again, shows the new ring. That frame is the
    // only one of the cartesian plots; the doughnut's recoloured segments
    // ask Qt Charts for more of their own.
    theme_.set(ThemeMode::dark);
    EXPECT_LT(nearest(ringDark), distance(segmentLight, ringDark) / 2) << "the ring in the first frame";
    PaintCount paints;
    for (ReportPlot* p : page.plots) page.viewportOf(p)->installEventFilter(&paints);
    switchTo(ThemeMode::dark);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(paints.of(page.viewportOf(page.plots[i])), 1) << page.plots[i]->plot().caption.toStdString();
    EXPECT_GE(paints.of(page.viewportOf(causes)), 1);
    for (const Sample& s : samples) {
        const QColor now = sampleAt(s.plot, s.at);
        EXPECT_LT(distance(now, s.colour(themeOf(Brightness::dark))), 30) << s.what << " " << now.name().toStdString();
    }
    EXPECT_LT(planInk(themeOf(Brightness::dark).scheme.onSurface), 60) << "the plan line in the dark theme's ink";
    EXPECT_EQ(sampleAt(causes, segment), segmentLight) << "the share palette is the same in both themes";
    EXPECT_LT(nearest(ringDark), distance(segmentLight, ringDark) / 2) << "the ring between segments follows";
    EXPECT_GT(nearest(ringLight), distance(segmentLight, ringLight) / 2);
    page.window.grab().save(test::artefactPath(QStringLiteral("report_screen_plots_dark.png")));

    int after = 0;
    for (ReportPlot* p : page.plots) after += p->builds();
    EXPECT_EQ(after, builds) << "recoloured where they stand, none built again";
}

}  // namespace
}  // namespace qrd
