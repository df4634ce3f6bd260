// The diesel report page on an offscreen window 1440 px wide, over a mirror
// of one site's last seven production days of diesel as the demo mine keeps
// them: the main tank T1 and the bowser DB01, a sheet of each on every day
// shift, about 15 fills a sheet, the machines, shifts and their hours.
//
// BM_DieselPagePicksAHolder: from a pick of the other holder (T1 and DB01 in
// turn) to the page rebuilt, laid out and its next frame painted, both faces
// shown. Beside it, in the same iterations, the raw work of that pick: the
// controller's sheet report and message text for the holder. Goal: within
// 3x of the raw work, or under one 16 ms frame. Also counted: how often the
// page remade its controls and body (never, for a pick with a sheet), and
// the new sheet's own layout at its landscape width, most of the page's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/core/reactive/registry.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/diesel_report_view.h"
#include "app/theme/app_theme.h"
#include "bench/diesel_year.h"
#include "bench/north_pit.h"
#include "bench/report_seams.h"
#include "bench/wall_clock.h"
#include "bench/next_frame.h"

using namespace qrd;

namespace {

using bench::Clock;
using bench::ms;
using bench::nextFrame;

// The year's last seven production days in a mirror, the shell on the last
// day at 19:00.
struct WeekMirror {
    QTemporaryDir dir;
    bench::diesel_year::Year year = bench::diesel_year::make();
    QDateTime now = year.lastDay.addSecs(13 * 3600).toQDateTime();
    int sheets = 0, movements = 0;

    WeekMirror() {
        bench::north_pit::openRepository(dir);
        const Instant from = year.lastDay.addSecs(-6 * 24 * 3600);
        QSet<QString> shifts, kept;
        for (const Shift& s : year.shifts)
            if (!(s.startsAt < from.toUtc())) shifts.insert(s.id);
        QList<DieselSheet> week;
        for (const DieselSheet& s : year.sheets)
            if (shifts.contains(s.shiftId)) {
                week << s;
                kept.insert(s.id);
            }
        QList<DieselMovement> fills;
        for (const DieselMovement& m : year.movements)
            if (kept.contains(m.sheetId)) fills << m;
        sheets = int(week.size());
        movements = int(fills.size());
        RemoteAuthoritative mirror(AppRepository::instance());
        mirror.mirror(QList<Site>{year.site});
        mirror.mirror(year.users);
        mirror.mirror(year.tanks);
        mirror.mirror(year.machines);
        mirror.mirror(year.shifts);
        mirror.mirror(week);
        mirror.mirror(fills);
        mirror.mirror(year.hours);
        bench::north_pit::putShell(now);
    }
    ~WeekMirror() {
        bench::north_pit::removeShell();
        AppRepository::close();
    }
};

void BM_DieselPagePicksAHolder(benchmark::State& state) {
    WeekMirror m;
    Registry& registry = Registry::instance();
    DieselReportSeams seams;
    seams.clock = [now = m.now] { return now; };
    DieselReportController& c = registry.put<DieselReportController>(std::make_unique<DieselReportController>(
        std::make_shared<bench::QuietClipboard>(), std::make_shared<bench::NoSink>(), std::move(seams)));
    c.now = m.now;
    while (c.readLocal().isRunning()) QApplication::processEvents();
    QApplication::processEvents();
    c.loading = false;
    const QList<DieselHolder> holders = c.holders();
    if (holders.size() < 2 || !c.sheet()) {
        state.SkipWithError("no two holders with sheets in the bench week");
        registry.remove<DieselReportController>({}, true);
        return;
    }
    {
        QWidget window;
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(1440, 900);
        auto* v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        auto* page = new DieselReportView(DieselReportKind::sheet, {}, &window, {.registry = &registry});
        v->addWidget(page);
        window.show();
        QApplication::processEvents();
        nextFrame();
        const int controls = page->controlBuilds(), bodies = page->bodyBuilds();
        double paged = 0, raw = 0;
        int turn = 0;
        for (auto _ : state) {
            const QString key = holders[++turn % 2].key();
            const auto t0 = Clock::now();
            c.pickedHolderKey = key;
            // The page's one build for the turn, then its frame.
            QApplication::sendPostedEvents(page, QEvent::MetaCall);
            nextFrame();
            const auto t1 = Clock::now();
            const std::optional<DieselSheetReport> report = c.sheetReport();
            const std::optional<QString> text = c.sheetText();
            benchmark::DoNotOptimize(report.has_value());
            benchmark::DoNotOptimize(text ? text->size() : 0);
            const auto t2 = Clock::now();
            paged += ms(t1 - t0);
            raw += ms(t2 - t1);
            state.PauseTiming();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
        // What of the page's time is the new sheet's own layout at its width.
        double laid = 0;
        const std::optional<ReportDocument> doc = c.document(DieselReportKind::sheet);
        for (int i = 0; doc && i < 10; ++i) {
            const auto l0 = Clock::now();
            benchmark::DoNotOptimize(report_image::layOut(*doc, report_image::kLandscapeSheetWidth).height);
            laid += ms(Clock::now() - l0) / 10;
        }
        state.counters["sheet_layout_ms"] = laid;
        const double n = double(state.iterations());
        state.counters["page_ms"] = paged / n;
        state.counters["raw_ms"] = raw / n;
        state.counters["ratio"] = paged / raw;
        state.counters["sheets"] = m.sheets;
        state.counters["fills"] = m.movements;
        state.counters["controls_remade"] = page->controlBuilds() - controls;
        state.counters["bodies_remade"] = page->bodyBuilds() - bodies;
    }
    registry.remove<DieselReportController>({}, true);
}
BENCHMARK(BM_DieselPagePicksAHolder)->Unit(benchmark::kMillisecond);

}  // namespace
