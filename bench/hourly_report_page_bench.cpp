// The hourly report page on an offscreen window 1440 px wide, over the bench
// North Pit's mirror (8 units, 40 trucks, today's day shift of 12 hours with
// 2,000 loads).
//
// BM_HourlyPageStepsAnHourBack: from stepHour(-1) to the page rebuilt, laid
// out and its next frame painted (what changed is drawn into the window's
// backing store). Beside it, in the same iterations, the raw work of that
// hour: the report's figures (hourlyReport) and its message text. Goal: under
// one 16 ms frame, or within 3x of the raw work. Also counted: how often the
// page remade its frame and content (none for an hour in the same shift).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <chrono>

#include "app/core/reactive/registry.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/records/records.h"
#include "app/modules/reports/views/hourly_report_view.h"
#include "app/theme/app_theme.h"
#include "bench/logsheet_mine.h"
#include "bench/report_seams.h"
#include "bench/wall_clock.h"
#include "bench/next_frame.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;
using bench::Clock;
using bench::ms;
using bench::nextFrame;

void BM_HourlyPageStepsAnHourBack(benchmark::State& state) {
    const QDateTime now = mine().now;
    HourlyReportSeams seams;
    seams.clock = [now] { return now; };
    Registry& registry = Registry::instance();
    HourlyReportController& c = registry.put<HourlyReportController>(std::make_unique<HourlyReportController>(
        std::make_shared<bench::QuietClipboard>(), std::make_shared<bench::NoSink>(), std::move(seams)));
    c.readLocal();
    c.loading = false;
    if (!c.report()) {
        state.SkipWithError("no report for the bench shift");
        registry.remove<HourlyReportController>({}, true);
        return;
    }
    {
        QWidget window;
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(1440, 900);
        auto* v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        auto* page = new HourlyReportView({}, &window, &registry);
        v->addWidget(page);
        window.show();
        QApplication::processEvents();
        const QDateTime last = c.window().hours().last();
        c.pickedHour = last;
        nextFrame();
        const int frames = page->frameBuilds(), contents = page->contentBuilds();
        double paged = 0, raw = 0;
        for (auto _ : state) {
            if (!c.canStep(-1)) {
                state.PauseTiming();
                c.pickedHour = last;
                nextFrame();
                state.ResumeTiming();
            }
            const auto t0 = Clock::now();
            c.stepHour(-1);
            nextFrame();
            const auto t1 = Clock::now();
            const std::optional<HourlyReport> r = c.report();
            const QString text = r ? hourly_report_text::renderHourlyReport(*r, c.lineEnding(), c.markers()) : QString();
            benchmark::DoNotOptimize(text.size());
            const auto t2 = Clock::now();
            paged += ms(t1 - t0);
            raw += ms(t2 - t1);
            state.PauseTiming();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
        const double n = double(state.iterations());
        state.counters["page_ms"] = paged / n;
        state.counters["raw_ms"] = raw / n;
        state.counters["ratio"] = paged / raw;
        state.counters["frames_remade"] = page->frameBuilds() - frames;
        state.counters["contents_remade"] = page->contentBuilds() - contents;
    }
    registry.remove<HourlyReportController>({}, true);
}
BENCHMARK(BM_HourlyPageStepsAnHourBack)->Unit(benchmark::kMillisecond);

}  // namespace
