// The diesel report controller over a mirror holding a year of one site's
// diesel (two holders, 730 sheets, 11,000 movements, 41 machines, 730
// shifts, machine hours for the last seven production days): its local read
// of the site's records, and its read of the last seven days' machine hours
// (one query a shift), each against a raw sqlite3 read of the same rows from
// the same file. Goal: each within 3x of its raw read.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/core/reactive/futures.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "bench/diesel_year.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"

using namespace qrd;

namespace {

class NoSink final : public ReportSink {
public:
    bool canSave() const override { return false; }
    QFuture<std::optional<SavedReport>> save(const QByteArray&, const QString&) override {
        return readyFuture(std::optional<SavedReport>{});
    }
};

// The mirror of the year, with the shell on its last day at 19:00.
struct DieselMirror {
    QTemporaryDir dir;
    bench::diesel_year::Year year = bench::diesel_year::make();
    QDateTime now = year.lastDay.addSecs(13 * 3600).toQDateTime();

    DieselMirror() {
        bench::north_pit::openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        mirror.mirror(QList<Site>{year.site});
        mirror.mirror(year.users);
        mirror.mirror(year.tanks);
        mirror.mirror(year.machines);
        mirror.mirror(year.shifts);
        mirror.mirror(year.sheets);
        mirror.mirror(year.movements);
        mirror.mirror(year.hours);
        bench::north_pit::putShell(now);
    }
    ~DieselMirror() {
        bench::north_pit::removeShell();
        AppRepository::close();
    }
};

DieselMirror* theMirror = nullptr;

std::unique_ptr<DieselReportController> controller() {
    DieselMirror& m = bench::heldFixture(theMirror);
    DieselReportSeams seams;
    seams.clock = [now = m.now] { return now; };
    auto c = std::make_unique<DieselReportController>(nullptr, std::make_shared<NoSink>(), std::move(seams));
    c->now = m.now;
    c->period = DieselPeriod::last7;
    return c;
}

void BM_DieselReportReadLocal(benchmark::State& state) {
    auto c = controller();
    for (auto _ : state) {
        finishOf(c->readLocal());
        benchmark::DoNotOptimize(c->movements().size());
    }
    if (c->movements().size() != bench::diesel_year::kMovements) state.SkipWithError("the year of diesel was not read");
    state.counters["rows"] = double(c->sites().size() + c->users().size() + c->tanks().size() + c->machines().size() +
                                    c->shifts().size() + c->sheets().size() + c->movements().size());
}
BENCHMARK(BM_DieselReportReadLocal)->Unit(benchmark::kMillisecond);

void BM_RawSqliteReadOfTheDieselReportsRows(benchmark::State& state) {
    bench::heldFixture(theMirror);
    const QString site = bench::diesel_year::kSite;
    const QList<std::pair<QByteArray, QStringList>> reads{
        {bench::selectBy<Site>(nullptr), {}},
        {bench::selectBy<AppUser>(nullptr), {}},
        {bench::selectBy<DieselTank>("siteId"), {site}},
        {bench::selectBy<Machine>("siteId"), {site}},
        {bench::selectBy<Shift>("siteId"), {site}},
        {bench::selectBy<DieselSheet>("siteId"), {site}},
        {bench::selectBy<DieselMovement>("siteId"), {site}},
    };
    bench::timeRawReads(state, AppRepository::instance().paths().mirror, reads);
}
BENCHMARK(BM_RawSqliteReadOfTheDieselReportsRows)->Unit(benchmark::kMillisecond);

void BM_DieselReportReadHours(benchmark::State& state) {
    auto c = controller();
    finishOf(c->readLocal());
    for (auto _ : state) {
        finishOf(c->readHours());
        benchmark::DoNotOptimize(c->hours().size());
    }
    if (c->hours().size() != 14 * bench::diesel_year::kMachines) state.SkipWithError("the week's hours were not read");
    state.counters["rows"] = double(c->hours().size());
    state.counters["shifts"] = double(c->periodShifts().size());
}
BENCHMARK(BM_DieselReportReadHours)->Unit(benchmark::kMillisecond);

void BM_RawSqliteReadOfTheWeeksHours(benchmark::State& state) {
    auto c = controller();
    finishOf(c->readLocal());
    QList<std::pair<QByteArray, QStringList>> reads;
    for (const Shift& s : c->periodShifts()) reads.append({bench::selectBy<MachineShiftHours>("shiftId"), {s.id}});
    bench::timeRawReads(state, AppRepository::instance().paths().mirror, reads);
}
BENCHMARK(BM_RawSqliteReadOfTheWeeksHours)->Unit(benchmark::kMillisecond);

}  // namespace
