// The hourly report controller over the bench North Pit's mirror (8 units,
// 40 trucks, today's day shift with 2,000 loads and 480 lines, 30 earlier
// shifts of the same size): its local read of every list, then the report's
// figures and its message text, against a raw sqlite3 read of the same rows
// from the same file. Goal: the controller's pass within 3x of the raw read.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "app/core/reactive/futures.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/records/records.h"
#include "bench/logsheet_mine.h"
#include "bench/report_seams.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;

using bench::NoSink;
using bench::QuietClipboard;

std::unique_ptr<HourlyReportController> controller() {
    const QDateTime now = mine().now;
    HourlyReportSeams seams;
    seams.clock = [now] { return now; };
    return std::make_unique<HourlyReportController>(std::make_shared<QuietClipboard>(), std::make_shared<NoSink>(),
                                                    std::move(seams));
}

void BM_HourlyReportReadLocal(benchmark::State& state) {
    auto c = controller();
    for (auto _ : state) {
        c->readLocal();
        benchmark::DoNotOptimize(c->transactions().size());
    }
    if (c->transactions().size() != 2000) state.SkipWithError("the shift's loads were not read");
    state.counters["rows"] = double(c->transactions().size() + c->lines().size() + c->shifts().size() +
                                    c->machines().size() + c->stops().size() + c->rollovers().size());
}
BENCHMARK(BM_HourlyReportReadLocal)->Unit(benchmark::kMillisecond);

void BM_HourlyReportFiguresAndText(benchmark::State& state) {
    auto c = controller();
    c->readLocal();
    qsizetype chars = 0;
    for (auto _ : state) {
        const auto report = c->report();
        const auto body = c->body();
        if (!report || !body) state.SkipWithError("no report");
        chars = body ? body->size() : 0;
        benchmark::DoNotOptimize(chars);
    }
    state.counters["chars"] = double(chars);
}
BENCHMARK(BM_HourlyReportFiguresAndText)->Unit(benchmark::kMillisecond);

// The page's whole pass: the local read, then the figures and the text.
void BM_HourlyReportReadFiguresAndText(benchmark::State& state) {
    auto c = controller();
    for (auto _ : state) {
        c->readLocal();
        benchmark::DoNotOptimize(c->report());
        benchmark::DoNotOptimize(c->body());
    }
}
BENCHMARK(BM_HourlyReportReadFiguresAndText)->Unit(benchmark::kMillisecond);

void BM_RawSqliteReadOfTheReportsRows(benchmark::State& state) {
    mine();
    const QString shift = idOf("shift", 0);
    const QList<std::pair<QByteArray, QStringList>> reads{
        {bench::selectBy<Site>(nullptr), {}},
        {bench::selectBy<Machine>(nullptr), {}},
        {bench::selectBy<Material>(nullptr), {}},
        {bench::selectBy<SiteFactors>(nullptr), {}},
        {bench::selectBy<AppUser>(nullptr), {}},
        {bench::selectBy<Shift>(nullptr), {}},
        {bench::selectBy<ProductionTransaction>("shiftId"), {shift}},
        {bench::selectBy<LogsheetLine>("shiftId"), {shift}},
        {bench::selectBy<Rollover>("shiftId"), {shift}},
        {bench::selectBy<Downtime>("siteId"), {kSite}},
    };
    bench::timeRawReads(state, AppRepository::instance().paths().mirror, reads);
}
BENCHMARK(BM_RawSqliteReadOfTheReportsRows)->Unit(benchmark::kMillisecond);

}  // namespace
