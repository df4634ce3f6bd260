// A server answer stored into a mirror that holds two years of North Pit's
// shifts: the last week's fourteen shifts as a page read brings them back
// (one of them changed), and a whole read of the site's shifts. What a
// store reads of the mirror grows with the rows it stores, not with the
// history; the rows read per iteration are reported beside the time.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "bench/north_pit.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kDays = 730;

QList<Shift> history() {
    QList<Shift> out;
    const Instant first = Instant::fromQDateTime(QDateTime(QDate(2024, 9, 1), QTime(6, 0))).value();
    for (int d = 0; d < kDays; ++d) {
        for (int half = 0; half < 2; ++half) {
            const Instant start = first.addSecs(qint64(d) * 86400 + half * 12 * 3600);
            out.append(shift(idOf("shift", d, half), start, ShiftStatus::approved));
        }
    }
    return out;
}

void storeShifts(benchmark::State& state, qsizetype last) {
    QTemporaryDir dir;
    openRepository(dir);
    auto& repo = AppRepository::instance();
    QList<Shift> all = history();
    RemoteAuthoritative(repo).mirror(all);
    const QList<Shift> answer = last < 0 ? all : all.mid(all.size() - last);
    qint64 n = 0;
    const qint64 readBefore = repo.rowsRead();
    for (auto _ : state) {
        QList<Shift> rows = answer;
        rows.last().notes = QStringLiteral("note %1").arg(++n);
        benchmark::DoNotOptimize(RemoteAuthoritative(repo).mirror(rows).changed);
    }
    state.counters["rows read"] =
        benchmark::Counter(double(repo.rowsRead() - readBefore), benchmark::Counter::kAvgIterations);
    AppRepository::close();
}

void BM_StoreLastWeeksShiftsOverTwoYears(benchmark::State& state) { storeShifts(state, 14); }
BENCHMARK(BM_StoreLastWeeksShiftsOverTwoYears)->Unit(benchmark::kMicrosecond);

void BM_StoreTwoYearsOfShifts(benchmark::State& state) { storeShifts(state, -1); }
BENCHMARK(BM_StoreTwoYearsOfShifts)->Unit(benchmark::kMillisecond);

}  // namespace
