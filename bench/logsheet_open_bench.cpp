// Opening the logsheet from the mirror: the controller built and its mirror
// half of the page load (every list read and assigned, the hours and their
// states memoised), against a raw sqlite3 read of the same rows from the same
// file. After the load the sheet's model is built as the grid first asks it:
// the unit groups of every hour and the cards of the selected hour, then the
// shift's figures, the chart's data and the ruler's marks. The
// mirror holds one site with 8 loading units and 40 trucks, the
// shift to open (12 hours, 480 lines, 2,000 loads, 48 opening readings) and
// 30 earlier shifts of the same size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "bench/logsheet_mine.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;

void BM_LogsheetOpenFromMirror(benchmark::State& state) {
    auto& m = mine();
    SessionInRegistry session;
    qint64 rows = 0;
    for (auto _ : state) {
        LogsheetSetup setup;
        setup.tickClock = false;
        setup.clock = [t = m.now] { return t; };
        LogsheetController c(std::move(setup));
        auto loaded = c.loadLocal();
        loaded.waitForFinished();
        for (const Instant& h : c.hours()) benchmark::DoNotOptimize(c.stateOf(h));
        qint64 groups = 0;
        for (const Instant& h : c.hours()) groups += c.groupsFor(h).size();
        const qint64 cards = c.cardsFor(c.selectedHour()).size();
        benchmark::DoNotOptimize(c.shiftSummary());
        c.refreshChart();
        c.publishMarks();
        if (groups == 0 || cards == 0) state.SkipWithError("the sheet showed no unit");
        rows = c.lines().size() + c.tx().size() + c.readings().size() + c.shifts().size() + c.machines().size();
        if (c.tx().size() != 2000) state.SkipWithError("the shift to open was not read");
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LogsheetOpenFromMirror)->Unit(benchmark::kMillisecond);

using bench::mirrorColumn;
using bench::readAll;

template <class R>
QByteArray selectBy(const char* field) {
    const auto& a = brick::sqliteMappings().get<R>();
    QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(a.mirrorTable());
    if (field) sql += QStringLiteral(" WHERE \"%1\" = ?").arg(mirrorColumn(a, field));
    return sql.toUtf8();
}

void BM_RawSqliteReadOfTheSameRows(benchmark::State& state) {
    auto& m = mine();
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QString focused = idOf("shift", 0);
    const QString previous = idOf("shift", 1);
    const QList<std::pair<QByteArray, QList<QString>>> reads{
        {selectBy<Site>(nullptr), {}},
        {selectBy<Machine>(nullptr), {}},
        {selectBy<Downtime>(nullptr), {}},
        {selectBy<Material>(nullptr), {}},
        {selectBy<UserSite>(nullptr), {}},
        {selectBy<AppUser>(nullptr), {}},
        {selectBy<SiteFactors>(nullptr), {}},
        {selectBy<TruckClassFactor>(nullptr), {}},
        {selectBy<MachineFactor>(nullptr), {}},
        {selectBy<Shift>("siteId"), {kSite}},
        {selectBy<Operator>("siteId"), {kSite}},
        {selectBy<Duty>("siteId"), {kSite}},
        {selectBy<SiteBreak>("siteId"), {kSite}},
        {selectBy<LogsheetLine>("shiftId"), {focused}},
        {selectBy<MachineMeterReading>("shiftId"), {focused}},
        {selectBy<Rollover>("shiftId"), {focused}},
        {selectBy<HourComment>("shiftId"), {focused}},
        {selectBy<MachineShiftDuty>("shiftId"), {focused}},
        {selectBy<ProductionTransaction>("shiftId"), {focused}},
        {selectBy<LogsheetLine>("shiftId"), {previous}},
        {selectBy<MachineMeterReading>("shiftId"), {previous}},
        {selectBy<Rollover>("shiftId"), {previous}},
        {selectBy<HourComment>("shiftId"), {previous}},
        {selectBy<MachineShiftDuty>("shiftId"), {previous}},
        {selectBy<ProductionPlan>("siteId"), {kSite}},
        {selectBy<MachineLastReading>("siteId"), {kSite}},
    };
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const auto& [sql, params] : reads) rows += readAll(db, sql, params);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close(db);
    (void)m;
}
BENCHMARK(BM_RawSqliteReadOfTheSameRows)->Unit(benchmark::kMillisecond);

// The same reads through the repository's mirror reads (rows to records),
// without the controller: the share of the open that is the repository's.
void BM_RepositoryReadOfTheSameRows(benchmark::State& state) {
    mine();
    auto& repo = AppRepository::instance();
    auto bySite = Query().eq(QStringLiteral("siteId"), kSite);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        rows += repo.getLocal<Site>().size() + repo.getLocal<Machine>().size() + repo.getLocal<Downtime>().size() +
                repo.getLocal<Material>().size() + repo.getLocal<UserSite>().size() + repo.getLocal<AppUser>().size() +
                repo.getLocal<SiteFactors>().size() + repo.getLocal<TruckClassFactor>().size() +
                repo.getLocal<MachineFactor>().size();
        rows += repo.getLocal<Shift>(bySite).size() + repo.getLocal<Operator>(bySite).size() +
                repo.getLocal<Duty>(bySite).size() + repo.getLocal<SiteBreak>(bySite).size();
        for (const QString& shift : {idOf("shift", 0), idOf("shift", 1)}) {
            auto byShift = Query().eq(QStringLiteral("shiftId"), shift);
            rows += repo.getLocal<LogsheetLine>(byShift).size() + repo.getLocal<MachineMeterReading>(byShift).size() +
                    repo.getLocal<Rollover>(byShift).size() + repo.getLocal<HourComment>(byShift).size() +
                    repo.getLocal<MachineShiftDuty>(byShift).size();
        }
        rows += repo.getLocal<ProductionTransaction>(Query().eq(QStringLiteral("shiftId"), idOf("shift", 0))).size();
        rows += repo.getLocal<ProductionPlan>(bySite).size() + repo.getLocal<MachineLastReading>(bySite).size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RepositoryReadOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace
