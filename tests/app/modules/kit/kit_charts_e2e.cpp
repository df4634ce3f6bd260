// The card kit's charts in the real program on the pinned demo mine, the
// North Pit clerk signed in: a load taken by keyboard on the logsheet with
// the backend cut off moves the logsheet chart's running column in place at
// once (its body is not built again) and the chart looks as before, and the
// load reaches the server once when it is back; the diesel page, whose rules
// now sit with the core, opens with its figures; and the kit gallery laid over the
// shell's page shows the four charts, an hours-strip cell taking Tab and
// Enter. Screenshots of the charts, light and dark, at three window sizes.
#include <QPointer>
#include <QScrollArea>

#include "app/components/cards/diesel_burn_chart.h"
#include "app/components/cards/diesel_tank_gauge.h"
#include "app/components/cards/downtime_strip.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/hours_strip.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/diesel/views/diesel_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/logsheet/views/chart_host.h"
#include "app/platform/theme_service.h"
#include "support/kit_gallery.h"

namespace qrd::test {
namespace {

class ChartsFlow : public LogsheetBed {
protected:
    // The logsheet's chart on screen.
    HourlyPaceChart* logsheetChart() {
        for (auto* host : program_->window().findChildren<HourlyChartHost*>())
            if (host->isVisible() && host->chart() && host->chart()->isVisible()) return host->chart();
        return nullptr;
    }
    ShellFrame* frame() {
        for (auto* f : program_->window().findChildren<ShellFrame*>())
            if (f->isVisible()) return f;
        return nullptr;
    }
    int runningIndex(const QList<HourPoint>& pts) {
        for (int i = 0; i < pts.size(); ++i)
            if (pts[i].state == HourPointState::running) return i;
        return -1;
    }
};

TEST_F(ChartsFlow, TheLogsheetChartMovesInPlaceTheDieselPageOpensAndTheGalleryShowsTheCharts) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_running"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    const Instant hour = sheet().selectedHour();
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr && logsheetChart() != nullptr; }));
    ASSERT_TRUE(queueDrained());
    const int loadsBefore = int(loadsOf(ad01, hour).size());
    HourlyPaceChart* chart = logsheetChart();
    const int builds = chart->bodyBuilds();
    const int running = runningIndex(chart->points());
    ASSERT_GE(running, 0) << "the running shift has a running hour";
    const double bcmBefore = chart->points()[running].bcm;
    screenshot(QStringLiteral("kit_charts_logsheet_before_1440x900_light.png"));

    // A load by keyboard with the backend cut off: the running column takes
    // it in place at once.
    cutOff();
    auto* plus = onPage(plusKey);
    ASSERT_TRUE(plus);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] {
        HourlyPaceChart* now = logsheetChart();
        return now && running < now->points().size() && now->points()[running].bcm > bcmBefore;
    })) << "the chart never took the load";
    EXPECT_EQ(logsheetChart(), chart) << "the chart is the one built before";
    EXPECT_EQ(chart->bodyBuilds(), builds) << "the load moved the running column in place";
    EXPECT_FALSE(chart->options().showShortfalls);
    EXPECT_FALSE(chart->options().shadeUpcoming);
    EXPECT_FALSE(chart->options().compactAxis);
    screenshot(QStringLiteral("kit_charts_logsheet_after_1440x900_light.png"));
    // Back on line, the load reaches the server, once.
    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_TRUE(loadsReach(ad01, hour, loadsBefore + 1));
    EXPECT_EQ(loadsOf(ad01, hour).size(), loadsBefore + 1) << "once, not twice";
    EXPECT_EQ(chart->bodyBuilds(), builds) << "the load's answer from the server changed nothing on the chart";

    // The diesel page opens with its figures after its rules moved to the core.
    auto& shell = Registry::instance().find<ShellController>();
    shell.goTo(NavId::diesel);
    ASSERT_TRUE(waitFor([&] {
        auto* c = Registry::instance().tryFind<DieselController>();
        for (auto* v : program_->window().findChildren<DieselView*>())
            if (v->isVisible() && c && !c->loading()) return true;
        return false;
    }, 30000)) << "the diesel page never showed its figures";
    settle();
    // The tank's gauge shows from its place among the kit's cards.
    int gauges = 0;
    for (QWidget* w : program_->window().findChildren<QWidget*>())
        if (dynamic_cast<DieselTankGauge*>(w) && w->isVisible() && w->width() > 0) ++gauges;
    EXPECT_EQ(gauges, 1) << "T1, the one tank with a capacity, shows no gauge or more than one";
    // On the program's clock the demo's running shift takes captures.
    EXPECT_EQ(Registry::instance().find<DieselController>().periodRefusal(), std::nullopt);
    screenshot(QStringLiteral("kit_charts_diesel_1440x900_light.png"));

    // The gallery's charts, and an hours-strip cell by Tab and Enter.
    ShellFrame* f = frame();
    ASSERT_TRUE(f && f->page());
    auto* gallery = KitGallery::showOver(f->page(), &Registry::instance().find<SyncService>(),
                                         [&shell] { return shell.now.get(); });
    settle();
    EXPECT_GE(gallery->findChildren<HourlyPaceChart*>().size(), 1);
    EXPECT_GE(gallery->findChildren<HourlyPaceChartSkeleton*>().size(), 1);
    EXPECT_GE(gallery->findChildren<DowntimeStrip*>().size(), 2);
    EXPECT_GE(gallery->findChildren<HoursStrip*>().size(), 2);
    EXPECT_GE(gallery->findChildren<DieselBurnChart*>().size(), 1);
    HoursStrip* strip = gallery->hoursStrip();
    ASSERT_TRUE(strip);
    HourCell* first = strip->cells().value(0);
    ASSERT_TRUE(first && first->tappable());
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), strip->cells().value(1)) << "Tab moves to the next hour";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(gallery->taps.value(QStringLiteral("gallery.hours.1")), 1);

    delete gallery;

    // The gallery's charts in both themes at three sizes; a change of theme
    // or of form factor lays the shell's page anew, so each gets its own.
    ThemeService& theme = Registry::instance().find<ThemeService>();
    for (const bool dark : {false, true}) {
        theme.set(dark ? ThemeMode::dark : ThemeMode::light);
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            program_->window().resize(size);
            settle();
            ShellFrame* now = frame();
            ASSERT_TRUE(now && now->page());
            QPointer<KitGallery> shown = KitGallery::showOver(
                now->page(), &Registry::instance().find<SyncService>(), [&shell] { return shell.now.get(); });
            settle();
            ASSERT_TRUE(shown);
            auto* scroll = shown->findChild<QScrollArea*>(QStringLiteral("kitGallery.scroll"));
            ASSERT_TRUE(scroll);
            const QString tag = QStringLiteral("%1x%2_%3")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            scroll->ensureWidgetVisible(shown->paceChart(), 0, 40);
            settle();
            screenshot(QStringLiteral("kit_charts_pace_") + tag + QStringLiteral(".png"));
            scroll->ensureWidgetVisible(shown->hoursStrip(), 0, 40);
            settle();
            screenshot(QStringLiteral("kit_charts_strips_") + tag + QStringLiteral(".png"));
            delete shown.data();
        }
    }
    theme.set(ThemeMode::light);
}

}  // namespace
}  // namespace qrd::test
