// The materials controller at the size of a large organisation: 400 material
// rows, twenty names at each of twenty pits, a few of them switched off and
// one figure differing by pit. Goals: the streams computed from the rows
// well within one 16 ms frame (the page reads them on every change); the
// load's mirror step (sites, then materials) within 3x of a raw sqlite3 read
// of the same rows from the same file in the same run ("ratio_to_raw").
// The page's groups built from these streams are timed in
// materials_view_bench.cpp, which needs a widget application.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/materials/controllers/materials_controller.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kPits = 20;
constexpr int kNames = 20;

QList<Site> pits() {
    QList<Site> out;
    for (int p = 0; p < kPits; ++p) {
        Site s = qrd::bench::north_pit::site();
        s.id = idOf("site", p);
        s.code = QStringLiteral("PIT%1").arg(p, 2, 10, QLatin1Char('0'));
        out.append(s);
    }
    return out;
}

// Pit by pit, as a whole-table refresh leaves them; names in varying case.
QList<Material> rows() {
    QList<Material> out;
    for (int p = 0; p < kPits; ++p) {
        for (int n = 0; n < kNames; ++n) {
            Material m;
            m.id = idOf("material", p, n);
            m.orgId = kOrg;
            m.siteId = idOf("site", p);
            m.name = (p % 2 ? QStringLiteral("SEAM %1") : QStringLiteral("Seam %1")).arg(n);
            m.description = QStringLiteral("Seam %1 of the north block").arg(n);
            m.kind = n % 3 == 0 ? MaterialKind::waste : n % 3 == 1 ? MaterialKind::coal : MaterialKind::rehandle;
            m.defaultFactor = n == 7 ? 12.0 + p : 14.0;
            m.active = n % 9 != 8;
            m.sortOrder = n + 1;
            m.createdAt = Instant::utc(2026, 1, 5, 8);
            out.append(m);
        }
    }
    return out;
}

struct MaterialsMirror {
    QTemporaryDir dir;
    qint64 rows = 0;
    MaterialsMirror() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        const QList<Site> s = pits();
        const QList<Material> m = ::rows();
        mirror.mirror(s);
        mirror.mirror(m);
        rows = s.size() + m.size();
    }
    ~MaterialsMirror() { AppRepository::close(); }
};

MaterialsMirror* theMirror = nullptr;

MaterialsMirror& materialsMirror() {
    if (!theMirror) {
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new MaterialsMirror;
    }
    return *theMirror;
}

void BM_MaterialStreams(benchmark::State& state) {
    const QList<Material> all = rows();
    qsizetype streams = 0;
    for (auto _ : state) {
        const QList<MaterialStream> s = materials_controller::materialStreams(all);
        // What the page reads of each stream.
        for (const MaterialStream& m : s) {
            benchmark::DoNotOptimize(m.factor());
            benchmark::DoNotOptimize(m.active());
            benchmark::DoNotOptimize(m.description());
        }
        streams = s.size();
    }
    if (streams != kNames) state.SkipWithError("the rows did not form one stream a name");
    state.counters["rows"] = double(all.size());
    state.counters["streams"] = double(streams);
}
BENCHMARK(BM_MaterialStreams)->Unit(benchmark::kMicrosecond);

template <class R>
QString tableOf() {
    return brick::sqliteMappings().get<R>().mirrorTable();
}

void BM_MaterialsMirrorStep(benchmark::State& state) {
    MaterialsMirror& m = materialsMirror();
    Registry registry;
    MaterialsController c(&registry);
    qint64 iterations = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        c.readMirror();
        ++iterations;
    }
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(1, iterations));
    const qint64 read = c.sites().size() + c.materials().size();
    if (read != m.rows) state.SkipWithError("the controller did not read every row");

    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sites = QStringLiteral("SELECT * FROM \"%1\"").arg(tableOf<Site>()).toUtf8();
    const QByteArray materials = QStringLiteral("SELECT * FROM \"%1\"").arg(tableOf<Material>()).toUtf8();
    auto raw = [&] { return qrd::bench::readAll(db, sites, {}) + qrd::bench::readAll(db, materials, {}); };
    if (raw() != read) state.SkipWithError("the raw read and the controller read different rows");
    QElapsedTimer rawTimer;
    rawTimer.start();
    constexpr int kRawRuns = 50;
    for (int i = 0; i < kRawRuns; ++i) benchmark::DoNotOptimize(raw());
    const double rawMs = double(rawTimer.nsecsElapsed()) / 1e6 / kRawRuns;
    sqlite3_close(db);
    state.counters["rows"] = double(read);
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio_to_raw"] = msEach / rawMs;
}
BENCHMARK(BM_MaterialsMirrorStep)->Unit(benchmark::kMillisecond);

}  // namespace
