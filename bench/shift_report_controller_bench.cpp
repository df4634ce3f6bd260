// The shift report controller over the bench North Pit's mirror (8 units,
// 40 trucks, today's running day shift with 2,000 loads and 480 lines, 30
// earlier shifts of the same size) with a year of diesel (two tanks, a sheet
// a shift and ten movements a sheet): its local read of every list for the
// running shift, against a raw sqlite3 read of the same rows from the same
// file. Goal: the controller's read within 3x of the raw read.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "app/core/reactive/futures.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "app/records/records.h"
#include "bench/logsheet_mine.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;

// Two twelve-hour shifts a day for 365 days; at ten movements a sheet this makes 7,300 movements.
constexpr int kDieselShifts = 730;
constexpr int kMovesPerSheet = 10;

// Stands in for the export target, since only reading is measured: it refuses saves, and a call to
// save still gets an already finished, empty result.
class NoSink final : public ReportSink {
public:
    bool canSave() const override { return false; }
    QFuture<std::optional<SavedReport>> save(const QByteArray&, const QString&) override {
        return readyFuture(std::optional<SavedReport>{});
    }
};

// The mine, with its year of diesel added once.
Mine& dieselMine() {
    // Both benchmarks come through here, so the diesel is in the mirror whichever runs first or
    // alone, and the flag keeps it from being written twice.
    static bool added = false;
    Mine& m = mine();
    if (added) return m;
    added = true;
    QList<DieselTank> tanks;
    for (int t = 0; t < 2; ++t) {
        DieselTank tank;
        tank.id = idOf("tank", t);
        tank.orgId = kOrg;
        tank.siteId = kSite;
        tank.code = QStringLiteral("T%1").arg(t + 1);
        tank.name = QStringLiteral("Tank %1").arg(t + 1);
        tank.capacityL = 60000;
        tanks.append(tank);
    }
    QList<DieselSheet> sheets;
    QList<DieselMovement> moves;
    const QDate today = QDate::currentDate();
    const Instant dayStart = Instant::local(today.year(), today.month(), today.day(), 6);
    for (int k = 0; k < kDieselShifts; ++k) {
        // Shifts step back twelve hours at a time from 06:00 today: k = 0 starts then, k = 1 at
        // 18:00 yesterday.
        const Instant start = dayStart.addSecs(-12 * 3600 * qint64(k));
        DieselSheet sheet;
        sheet.id = idOf("sheet", k);
        sheet.orgId = kOrg;
        sheet.siteId = kSite;
        // These shift ids have their own prefix and differ from the id the raw read uses for the
        // running shift, so the diesel rows are selected by site, not by shift.
        sheet.shiftId = idOf("dieselshift", k);
        sheet.tankId = tanks[k % 2].id;
        sheet.capturedBy = kUser;
        sheets.append(sheet);
        for (int n = 0; n < kMovesPerSheet; ++n) {
            DieselMovement mv;
            mv.id = idOf("move", k, n);
            mv.orgId = kOrg;
            mv.siteId = kSite;
            mv.shiftId = sheet.shiftId;
            mv.sheetId = sheet.id;
            mv.kind = DieselMoveKind::issue;
            mv.toMachineId = idOf("machine", n);
            mv.litres = 300 + n;
            // Issues fall ten minutes past each hour, the tenth 33,000 s in, so all stay within
            // the twelve-hour shift.
            mv.issuedAt = start.addSecs(600 + 3600 * n).toUtc();
            mv.capturedAt = mv.issuedAt;
            mv.capturedBy = kUser;
            moves.append(mv);
        }
    }
    RemoteAuthoritative mirror(AppRepository::instance());
    mirror.mirror(tanks);
    mirror.mirror(sheets);
    mirror.mirror(moves);
    return m;
}

// The clock is fixed at the mine's own time and the same moment is picked, so the choice of shift
// does not drift while the benchmark runs.
std::unique_ptr<ShiftReportController> controller() {
    const QDateTime now = dieselMine().now;
    ShiftReportSeams seams;
    seams.clock = [now] { return now; };
    auto c = std::make_unique<ShiftReportController>(std::make_shared<NoSink>(), std::move(seams));
    c->picked = now;  // the running shift
    return c;
}

void BM_ShiftReportReadLocal(benchmark::State& state) {
    auto c = controller();
    for (auto _ : state) {
        finishOf(c->readLocal());
        benchmark::DoNotOptimize(c->transactions().size());
    }
    // Checked after the loop because a read that missed rows would only look fast: the shift must
    // give 2,000 loads and the site all 7,300 movements.
    if (c->transactions().size() != 2000) state.SkipWithError("the shift's loads were not read");
    if (c->movements().size() != kDieselShifts * kMovesPerSheet) state.SkipWithError("the year of diesel was not read");
    state.counters["rows"] = double(c->transactions().size() + c->lines().size() + c->readings().size() +
                                    c->shifts().size() + c->machines().size() + c->stops().size() +
                                    c->tanks().size() + c->sheets().size() + c->movements().size());
}
BENCHMARK(BM_ShiftReportReadLocal)->Unit(benchmark::kMillisecond);

void BM_RawSqliteReadOfTheShiftReportsRows(benchmark::State& state) {
    // Called for its effect alone: the rows must be in the file before it is read.
    dieselMine();
    // This must be the shift the controller picks, or the two timings would cover different rows.
    const QString shift = idOf("shift", 0);
    // Each entry pairs a statement with its bound values. A null column means no filter and so no
    // values; a list added to the controller's read needs its entry here to keep the comparison
    // fair.
    const QList<std::pair<QByteArray, QStringList>> reads{
        {bench::selectBy<Site>(nullptr), {}},
        {bench::selectBy<Machine>(nullptr), {}},
        {bench::selectBy<Material>(nullptr), {}},
        {bench::selectBy<SiteFactors>(nullptr), {}},
        {bench::selectBy<TruckClassFactor>(nullptr), {}},
        {bench::selectBy<MachineFactor>(nullptr), {}},
        {bench::selectBy<SiteBreak>(nullptr), {}},
        {bench::selectBy<AppUser>(nullptr), {}},
        {bench::selectBy<Shift>("siteId"), {kSite}},
        {bench::selectBy<ProductionTransaction>("shiftId"), {shift}},
        {bench::selectBy<LogsheetLine>("shiftId"), {shift}},
        {bench::selectBy<MachineShiftHours>("shiftId"), {shift}},
        {bench::selectBy<Rollover>("shiftId"), {shift}},
        {bench::selectBy<MachineMeterReading>("shiftId"), {shift}},
        {bench::selectBy<Downtime>("siteId"), {kSite}},
        {bench::selectBy<ProductionPlan>("siteId"), {kSite}},
        {bench::selectBy<DieselTank>("siteId"), {kSite}},
        {bench::selectBy<DieselSheet>("siteId"), {kSite}},
        {bench::selectBy<DieselMovement>("siteId"), {kSite}},
    };
    bench::timeRawReads(state, AppRepository::instance().paths().mirror, reads);
}
BENCHMARK(BM_RawSqliteReadOfTheShiftReportsRows)->Unit(benchmark::kMillisecond);

}  // namespace
