// The excavator and fleet figures of one live shift: North Pit's day shift
// (12 hours, 2,000 loads, 8 excavators, 40 trucks) read once from the
// mirror into an aggregate host, then for every excavator and hour its
// cell, trucks, loads to pace and materials, its window row, and the fleet
// at every hour. Cold: every run starts from empty memos (a new revision);
// memoised: the same reads again. Beside them a raw sqlite3 read of the
// same rows from the same file, the yardstick of the cold figure.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/records/records.h"
#include "bench/logsheet_mine.h"
#include "bench/north_pit_scope.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"
#include "fakes/fake_aggregate_host.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;
using bench::shiftScope;

// Every figure the excavator cards and fleet rows read; the number of cells.
qint64 readEveryFigure(const DashboardAggregate& a) {
    qint64 cells = 0;
    const QList<QDateTime> hours = a.host().window().hours();
    const QStringList excavators = a.excavatorsOnSheet();
    for (const QString& ex : excavators) benchmark::DoNotOptimize(a.excavatorRow(ex));
    for (const QDateTime& t : hours) {
        const Instant hour = *Instant::fromQDateTime(t);
        for (const QString& ex : excavators) {
            benchmark::DoNotOptimize(a.excavatorHourCell(ex, hour));
            benchmark::DoNotOptimize(a.trucksAt(ex, hour));
            benchmark::DoNotOptimize(a.loadsToPace(ex, hour));
            benchmark::DoNotOptimize(a.materialsAt(ex, hour));
            ++cells;
        }
        benchmark::DoNotOptimize(a.fleetStatusAt(hour, false));
    }
    return cells;
}

void checkShape(benchmark::State& state, const fakes::FakeAggregateHost& host, qint64 cells) {
    if (host.in.tx.size() != 2000 || cells != 96) state.SkipWithError("the shift was not read whole");
    if (!host.aggregate.loadsToPace(host.aggregate.excavatorsOnSheet().value(0), host.in.hourNow)) {
        state.SkipWithError("no pace to hold");
    }
}

void BM_DashboardFiguresCold(benchmark::State& state) {
    fakes::FakeAggregateHost host(shiftScope());
    qint64 cells = 0;
    for (auto _ : state) {
        host.bump();
        cells = readEveryFigure(host.aggregate);
    }
    checkShape(state, host, cells);
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_DashboardFiguresCold)->Unit(benchmark::kMillisecond);

void BM_DashboardFiguresMemoised(benchmark::State& state) {
    fakes::FakeAggregateHost host(shiftScope());
    qint64 cells = readEveryFigure(host.aggregate);
    for (auto _ : state) cells = readEveryFigure(host.aggregate);
    checkShape(state, host, cells);
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_DashboardFiguresMemoised)->Unit(benchmark::kMillisecond);

using bench::mirrorColumn;
using bench::readAll;

template <class R>
QByteArray selectBy(const char* field) {
    const auto& a = brick::sqliteMappings().get<R>();
    QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(a.mirrorTable());
    if (field) sql += QStringLiteral(" WHERE \"%1\" = ?").arg(mirrorColumn(a, field));
    return sql.toUtf8();
}

// The rows the figures above are worked out from.
void BM_RawSqliteReadOfTheFigureRows(benchmark::State& state) {
    mine();
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QString focused = idOf("shift", 0);
    const QList<std::pair<QByteArray, QList<QString>>> reads{
        {selectBy<Machine>(nullptr), {}},
        {selectBy<Material>(nullptr), {}},
        {selectBy<SiteFactors>(nullptr), {}},
        {selectBy<Shift>("id"), {focused}},
        {selectBy<LogsheetLine>("shiftId"), {focused}},
        {selectBy<ProductionTransaction>("shiftId"), {focused}},
        {selectBy<MachineMeterReading>("shiftId"), {focused}},
    };
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const auto& [sql, params] : reads) rows += readAll(db, sql, params);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteReadOfTheFigureRows)->Unit(benchmark::kMillisecond);

}  // namespace
