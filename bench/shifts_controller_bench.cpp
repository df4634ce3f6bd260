// The shifts controller over a year of two pits' shifts with their rosters
// (bench/shifts_year.h). Goals: the load's mirror step within 3x of a raw
// sqlite3 read of the same rows from the same file in the same run (the
// "ratio_to_raw" counter), and the shifts page's filtered, sorted list for a
// search within one 16 ms frame (the "frame_share" counter, 1.0 being the
// whole frame).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "bench/raw_sqlite_read.h"
#include "bench/shifts_year.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;
using namespace qrd::bench::shifts_year;

namespace {

template <class R>
QByteArray everyRowOf() {
    return QStringLiteral("SELECT * FROM \"%1\"").arg(brick::sqliteMappings().get<R>().mirrorTable()).toUtf8();
}

// The same rows as plain sqlite3 statements over the same file.
struct RawReads {
    sqlite3* db = nullptr;
    QList<QByteArray> reads{everyRowOf<Shift>(),   everyRowOf<ShiftAssignment>(), everyRowOf<Site>(),
                            everyRowOf<AppUser>(), everyRowOf<RoleDef>(),         everyRowOf<RolePermission>(),
                            everyRowOf<UserRoleGrant>()};

    RawReads() {
        sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~RawReads() { sqlite3_close(db); }
    qint64 run() const {
        qint64 n = 0;
        for (const auto& sql : reads) n += qrd::bench::readAll(db, sql, {});
        return n;
    }
};

qint64 listRows(const ShiftsController& c) {
    return c.shifts().size() + c.assignments().size() + c.sites().size() + c.users().size() + c.roles().size() +
           c.rolePermissions().size() + c.roleGrants().size();
}

void BM_ShiftsControllerMirrorStep(benchmark::State& state) {
    ShiftsMirror& m = shiftsMirror();
    Registry registry;
    ShiftsController c(&registry);
    qint64 iterations = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        c.readMirror();
        ++iterations;
    }
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(1, iterations));
    if (listRows(c) != m.rows) state.SkipWithError("the controller did not read every row");

    RawReads raw;
    if (raw.run() != listRows(c)) state.SkipWithError("the raw read and the controller read different rows");
    QElapsedTimer rawTimer;
    rawTimer.start();
    constexpr int kRawRuns = 10;
    for (int i = 0; i < kRawRuns; ++i) benchmark::DoNotOptimize(raw.run());
    const double rawMs = double(rawTimer.nsecsElapsed()) / 1e6 / kRawRuns;
    state.counters["rows"] = double(listRows(c));
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio_to_raw"] = msEach / rawMs;
}
BENCHMARK(BM_ShiftsControllerMirrorStep)->Unit(benchmark::kMillisecond);

// A search for one clerk's surname, as typed into the shifts page, and the
// whole list with no search.
void BM_ShiftsControllerVisible(benchmark::State& state) {
    shiftsMirror();
    Registry registry;
    ShiftsController c(&registry);
    c.readMirror();
    c.search.set(state.range(0) ? QStringLiteral("surname3") : QString());
    qint64 shown = 0;
    qint64 iterations = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        shown = c.visible().size();
        benchmark::DoNotOptimize(shown);
        ++iterations;
    }
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(1, iterations));
    if (shown == 0) state.SkipWithError("the search matched nothing");
    state.counters["shifts"] = double(c.shifts().size());
    state.counters["shown"] = double(shown);
    state.counters["frame_share"] = msEach / kFrameMs;
}
BENCHMARK(BM_ShiftsControllerVisible)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
