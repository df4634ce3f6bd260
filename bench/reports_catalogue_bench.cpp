// The reports page's catalogue as the mine manager sees it (every entry, in
// its five groups) on an offscreen window 1440 px wide.
//
// BM_CatalogueAgainstGrid: the page made, laid out and painted, beside the
// same nine cards made into a plain QGridLayout of three columns, laid out
// and painted, in the same iterations. Goal: within 2x of the grid, and
// under one 16 ms frame.
//
// BM_CatalogueAfterAReplacedPage: with "Availability & Utilisation" open, an
// intent for the Meter Record replaces it (not timed); then back: the
// catalogue shown again, laid out and painted, beside the same grid. Goal:
// the same. The replacement itself is timed apart as replace_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

#include "app/core/reactive/registry.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/reports/views/reports_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "bench/wall_clock.h"

using namespace qrd;

namespace {

using bench::Clock;

using bench::ms;

constexpr QSize kPage{1440, 900};

// Lays the widget out and paints it once, as a frame would.
void frame(QWidget& w, QImage& into) {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    into.fill(Qt::transparent);
    QPainter p(&into);
    w.render(&p);
}

// The baseline: the nine cards in a plain grid, three a row, 12 px apart.
double grid(QWidget& window, QImage& into) {
    const auto t0 = Clock::now();
    auto* box = new QWidget(&window);
    auto* g = new QGridLayout(box);
    g->setSpacing(12);
    g->setContentsMargins(20, 20, 20, 24);
    int i = 0;
    for (const ReportSpec& spec : reports_catalogue::all()) {
        g->addWidget(new ReportCard(spec, [](const ReportSpec&) {}, 340), i / 3, i % 3);
        ++i;
    }
    box->resize(kPage);
    box->show();
    frame(*box, into);
    const auto t1 = Clock::now();
    delete box;
    return ms(t1 - t0);
}

struct Bed {
    test::FakeScheduler scheduler;
    test::FakePermissions permissions{{"site.read", "report.read", "logsheet.capture", "dashboard.read"}, true};
    QWidget window;
    QImage image{kPage, QImage::Format_ARGB32_Premultiplied};
    ShellController* shell = nullptr;
    Bed() {
        ShellPorts p;
        p.permissions = &permissions;
        p.scheduler = &scheduler;
        p.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 40)); };
        p.tickClock = false;
        shell = &Registry::instance().put<ShellController>(std::make_unique<ShellController>(p));
        shell->goTo(NavId::reports);
        Registry::instance().put<MachineHoursController>(std::make_unique<MachineHoursController>(shell));
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(kPage);
        new QVBoxLayout(&window);
        window.show();
        QApplication::processEvents();
    }
    ~Bed() {
        QApplication::processEvents();
        Registry::instance().remove<MachineHoursController>({}, true);
        Registry::instance().remove<ShellController>({}, true);
    }
};

void BM_CatalogueAgainstGrid(benchmark::State& state) {
    Bed bed;
    double page = 0, baseline = 0;
    int cards = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto* view = new ReportsView(&bed.window);
        bed.window.layout()->addWidget(view);
        view->show();
        frame(*view, bed.image);
        page += ms(Clock::now() - t0);
        cards = int(view->catalogue()->cards().size());
        delete view;
        baseline += grid(bed.window, bed.image);
        QApplication::processEvents();
    }
    if (cards != int(reports_catalogue::all().size())) state.SkipWithError("the catalogue did not show every entry");
    const double n = double(state.iterations());
    state.counters["catalogue_ms"] = page / n;
    state.counters["grid_ms"] = baseline / n;
    state.counters["ratio"] = page / baseline;
}
BENCHMARK(BM_CatalogueAgainstGrid)->Unit(benchmark::kMillisecond);

void BM_CatalogueAfterAReplacedPage(benchmark::State& state) {
    Bed bed;
    auto* view = new ReportsView(&bed.window);
    bed.window.layout()->addWidget(view);
    view->show();
    frame(*view, bed.image);
    double back = 0, baseline = 0, replace = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->open(reports_catalogue::kUtilisation);
        QApplication::processEvents();
        const auto r0 = Clock::now();
        bed.shell->reportIntent = reports_catalogue::kMeters.id;
        frame(*view, bed.image);
        replace += ms(Clock::now() - r0);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        view->back();
        frame(*view, bed.image);
        back += ms(Clock::now() - t0);
        baseline += grid(bed.window, bed.image);
        state.PauseTiming();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (view->openId() || !view->catalogue()->isVisible()) state.SkipWithError("the catalogue did not come back");
    const double n = double(state.iterations());
    state.counters["catalogue_ms"] = back / n;
    state.counters["grid_ms"] = baseline / n;
    state.counters["ratio"] = back / baseline;
    state.counters["replace_ms"] = replace / n;
    delete view;
}
BENCHMARK(BM_CatalogueAfterAReplacedPage)->Unit(benchmark::kMillisecond);

}  // namespace
