// The diesel reports over a year of one site's diesel (two holders, 730
// sheets, 11,000 movements). Timed: the newest sheet's report with its
// message text, document and CSV, and the last seven production days'
// summary with its text and document, each beside the ledger and figure
// calls it is made of (the sheet: the holder's stock and the insights over
// the sheet's span; the summary: the burns, the holder lines and the
// period's insights) made directly on the same lists. Goals: each report
// within 1.5x of its direct calls, and under one 16 ms frame.
#include <benchmark/benchmark.h>

#include "app/modules/reports/diesel_report_figures.h"
#include "app/modules/reports/diesel_report_text.h"
#include "app/modules/reports/export/diesel_report_document.h"
#include "bench/diesel_year.h"

using namespace qrd;

namespace {

using bench::diesel_year::Year;

struct Inputs {
    Year y = bench::diesel_year::make();
    QHash<QString, QString> names = diesel_report_figures::userNames(y.users);
    QHash<QString, double> lengths;
    const DieselSheet* sheet = nullptr;
    Instant from, to, now;
    QString label = QStringLiteral("Day A"), site = QStringLiteral("NPIT"), period = QStringLiteral("Last 7 days");
    std::optional<Instant> shiftDate;

    Inputs() {
        sheet = &y.sheets[y.sheets.size() - 2];  // T1's newest
        to = y.lastDay.addSecs(24 * 3600);
        from = to.addSecs(-7 * 24 * 3600);
        now = y.lastDay.addSecs(13 * 3600);
        shiftDate = Instant::localMidnight(y.lastDay.date());
        for (const Shift& s : y.shifts) {
            if (!(s.startsAt < from)) lengths.insert(s.id, double((s.endsAt - s.startsAt).count() / 60000000) / 60.0);
        }
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

void BM_DieselSheetReport(benchmark::State& state) {
    const Inputs& in = inputs();
    const DieselHolder& holder = in.y.holders[0];
    for (auto _ : state) {
        const DieselSheetReport r = diesel_report_figures::dieselSheetReport({.holder = holder,
                                                                              .holders = in.y.holders,
                                                                              .machineById = in.y.machineById,
                                                                              .movements = in.y.movements,
                                                                              .now = in.now,
                                                                              .shiftDate = in.shiftDate,
                                                                              .sheet = *in.sheet,
                                                                              .sheets = in.y.sheets,
                                                                              .shiftLabel = in.label,
                                                                              .siteCode = in.site,
                                                                              .userNames = in.names});
        benchmark::DoNotOptimize(diesel_report_text::dieselSheetText(r, QStringLiteral("\r\n"), true));
        benchmark::DoNotOptimize(diesel_report_document::dieselSheetDocument(r, QStringLiteral("built from this device")));
        benchmark::DoNotOptimize(diesel_report_document::dieselCsv(r));
    }
}
BENCHMARK(BM_DieselSheetReport)->Unit(benchmark::kMillisecond);

// The stock and the insights of the sheet's span, as the report asks for them.
void BM_DieselSheetDirectCalls(benchmark::State& state) {
    const Inputs& in = inputs();
    const QString key = in.y.holders[0].key();
    const Instant start = *in.sheet->createdAt;
    const Instant end = in.sheet->dipAt->addSecs(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(diesel_ledger::stockOf(key, in.y.sheets, in.y.movements));
        benchmark::DoNotOptimize(diesel_figures::dieselInsights(end, in.y.holders, in.y.machineById, in.y.movements,
                                                                in.y.sheets, start));
    }
}
BENCHMARK(BM_DieselSheetDirectCalls)->Unit(benchmark::kMillisecond);

void BM_DieselSummaryReport(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        const DieselSummaryReport r = diesel_report_figures::dieselSummaryReport({.from = in.from,
                                                                                  .to = in.to,
                                                                                  .holders = in.y.holders,
                                                                                  .hourRows = in.y.hours,
                                                                                  .machineById = in.y.machineById,
                                                                                  .movements = in.y.movements,
                                                                                  .now = in.now,
                                                                                  .periodLabel = in.period,
                                                                                  .sheets = in.y.sheets,
                                                                                  .shiftLengths = in.lengths,
                                                                                  .shiftHours = 12,
                                                                                  .siteCode = in.site});
        benchmark::DoNotOptimize(diesel_report_text::dieselSummaryText(r, QStringLiteral("\r\n"), true));
        benchmark::DoNotOptimize(
            diesel_report_document::dieselSummaryDocument(r, std::nullopt, QStringLiteral("built from this device")));
    }
}
BENCHMARK(BM_DieselSummaryReport)->Unit(benchmark::kMillisecond);

// The burns, the holder lines and the period's insights, as the summary asks for them.
void BM_DieselSummaryDirectCalls(benchmark::State& state) {
    const Inputs& in = inputs();
    const HoursFromRows hours = diesel_figures::hoursFromRows(in.y.hours, in.lengths, 12);
    const DieselWindow window{in.from, in.to};
    for (auto _ : state) {
        const QList<MachineBurn> burns =
            diesel_figures::burnByMachine(in.y.movements, window, hours.hours, in.y.machineById, hours.doubtful);
        const auto medians = diesel_figures::classMedianLph(burns, 20);
        benchmark::DoNotOptimize(diesel_figures::holderLines(in.y.holders, in.y.sheets, in.y.movements));
        benchmark::DoNotOptimize(diesel_figures::dieselInsights(in.to, in.y.holders, in.y.machineById, in.y.movements,
                                                                in.y.sheets, in.from,
                                                                InsightOptions{burns, medians, 20}));
    }
}
BENCHMARK(BM_DieselSummaryDirectCalls)->Unit(benchmark::kMillisecond);

}  // namespace
