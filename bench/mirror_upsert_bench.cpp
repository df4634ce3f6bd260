// A mirror upsert through the repository against a raw insert of the same row
// on a connection with the same pragmas. Each iteration writes a new row in
// its own commit, as a capture does.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/models/site.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

Site sampleSite(qint64 n) {
    Site s;
    s.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    s.orgId = QStringLiteral("11111111-1111-4111-8111-111111111111");
    s.code = QStringLiteral("PIT");
    s.name = QStringLiteral("North pit");
    s.timezone = QStringLiteral("Africa/Johannesburg");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    s.chargeWholePitStops = false;
    s.planCoalUnit = PlanCoalUnit::tonnes;
    s.planRecovery = PlanRecovery::keep;
    s.updatedAt = Instant::utc(2026, 9, 1, 6, 30);
    return s;
}

RepositorySetup setupIn(const QTemporaryDir& dir) {
    RepositorySetup s;
    s.supportDirectory = dir.path();
    EnvValues env;
    env.appEnv = QStringLiteral("bench");
    env.supabaseUrl = QStringLiteral("https://bench.example.test");
    s.env = env;
    return s;
}

void BM_MirrorUpsert(benchmark::State& state) {
    QTemporaryDir dir;
    AppRepository::configure(setupIn(dir));
    auto& repo = AppRepository::instance();
    qint64 n = 0;
    for (auto _ : state) {
        auto f = repo.upsert(sampleSite(++n));
        benchmark::DoNotOptimize(f.result().primaryKey);
    }
    AppRepository::close();
}
BENCHMARK(BM_MirrorUpsert)->Unit(benchmark::kMicrosecond);

void BM_RawInsert(benchmark::State& state) {
    QTemporaryDir dir;
    // The same migrated file and the same pragmas, through the bare API.
    AppRepository::configure(setupIn(dir));
    const QString path = AppRepository::instance().paths().mirror;
    AppRepository::close();
    SqliteDb db = platformDatabaseFactory()->open(path);
    const auto& adapter = brick::sqliteMappings().get<Site>();
    QStringList cols, marks;
    for (const auto& c : adapter.mirrorColumns()) {
        if (c.column == QLatin1String("_local_id")) continue;
        cols << QLatin1Char('`') + c.column + QLatin1Char('`');
        marks << QStringLiteral("?");
    }
    auto insert = db.prepare(QStringLiteral("INSERT INTO `Site` (%1) VALUES (%2)")
                                 .arg(cols.join(", "), marks.join(", ")));
    // The row's values are converted once; only the key changes.
    QList<QVariant> values = adapter.mirrorValues(sampleSite(0));
    qint64 n = 0;
    for (auto _ : state) {
        values[0] = sampleSite(++n).id;
        int i = 1;
        for (const auto& v : values) insert.bind(i++, v);
        insert.run();
        insert.reset();
        benchmark::DoNotOptimize(db.lastInsertRowId());
    }
}
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMicrosecond);

}  // namespace
