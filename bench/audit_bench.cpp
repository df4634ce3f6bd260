// The audit page over a month of findings: the answer of "audit_findings"
// for the month the audit_month fixture fills, recorded once from a private
// local backend as the mine manager, then served as bytes through a source
// of its own. Times the controller's load (the rows read from the bytes),
// the summary, each tab's list and every listed finding's sentence, beside
// a raw QJsonDocument::fromJson of the same bytes in the same run. Goal:
// within 3x of the raw parse (the "ratio" counter) and under 100 ms.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/core/reactive/futures.h"
#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "bench/audit_month.h"

using namespace qrd;

namespace {

using bench::audit_month::recorded;
using bench::audit_month::Recorded;
using bench::audit_month::RecordedSource;

struct Page {
    Registry registry;
    std::unique_ptr<AuditController> audit;
    explicit Page(const Recorded& rec) {
        AuditSeams seams;
        seams.source = std::make_shared<RecordedSource>(rec.bytes);
        seams.registry = &registry;
        seams.clock = [clock = rec.clock] { return clock; };
        audit = std::make_unique<AuditController>(seams);
        audit->period = PerfPeriod::month;
    }
};

// One visit: the read, the summary, each tab's list and every listed sentence.
qsizetype visit(AuditController& audit) {
    audit.load();
    qsizetype words = 0;
    benchmark::DoNotOptimize(audit.summary());
    for (AuditTab tab : {AuditTab::overview, AuditTab::figures, AuditTab::process, AuditTab::books}) {
        audit.setTab(tab);
        for (const auto& f : audit.listed()) words += audit_figures::auditSentence(f).size();
    }
    return words;
}

qsizetype rawParse(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).array().size(); }

void BM_RawJsonOfTheMonth(benchmark::State& state) {
    const Recorded& rec = recorded();
    if (rec.bytes.isEmpty()) return state.SkipWithError("no local backend to record from");
    for (auto _ : state) benchmark::DoNotOptimize(rawParse(rec.bytes));
    state.counters["rows"] = double(rawParse(rec.bytes));
    state.counters["bytes"] = double(rec.bytes.size());
}
BENCHMARK(BM_RawJsonOfTheMonth)->Unit(benchmark::kMillisecond);

void BM_AuditPageOfTheMonth(benchmark::State& state) {
    const Recorded& rec = recorded();
    if (rec.bytes.isEmpty()) return state.SkipWithError("no local backend to record from");
    Page page(rec);
    for (auto _ : state) benchmark::DoNotOptimize(visit(*page.audit));
    state.counters["findings"] = double(page.audit->findings().size());
}
BENCHMARK(BM_AuditPageOfTheMonth)->Unit(benchmark::kMillisecond);

// Both in turn in each iteration: the page's time over the raw parse's.
void BM_AuditPageAgainstRawJson(benchmark::State& state) {
    const Recorded& rec = recorded();
    if (rec.bytes.isEmpty()) return state.SkipWithError("no local backend to record from");
    Page page(rec);
    qint64 raw = 0, full = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(rawParse(rec.bytes));
        raw += timer.nsecsElapsed();
        timer.start();
        benchmark::DoNotOptimize(visit(*page.audit));
        full += timer.nsecsElapsed();
    }
    state.counters["raw_ms"] = double(raw) / 1e6 / double(state.iterations());
    state.counters["page_ms"] = double(full) / 1e6 / double(state.iterations());
    state.counters["ratio"] = raw > 0 ? double(full) / double(raw) : 0;
}
BENCHMARK(BM_AuditPageAgainstRawJson)->Unit(benchmark::kMillisecond);

}  // namespace
