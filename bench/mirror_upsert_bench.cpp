// A capture through the whole repository (the queue row and the mirror row,
// each durably committed, as an offline capture is) against raw inserts of
// the same rows into both files on connections with the same pragmas. Each
// iteration writes a new row in its own commits, as a capture does. The
// mirror alone (a repository without a backend) is timed beside them.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/records/site.h"
#include "bench/north_pit.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

using bench::north_pit::repositorySetup;
// A transport that is never reached: the queue is stopped, as offline.
using bench::north_pit::Unplugged;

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

void BM_MirrorUpsert(benchmark::State& state) {
    QTemporaryDir dir;
    AppRepository::configure(repositorySetup(dir));
    auto& repo = AppRepository::instance();
    qint64 n = 0;
    for (auto _ : state) {
        auto f = repo.upsert(sampleSite(++n));
        benchmark::DoNotOptimize(f.result().primaryKey);
    }
    AppRepository::close();
}
BENCHMARK(BM_MirrorUpsert)->Unit(benchmark::kMicrosecond);

void BM_CaptureThroughRepository(benchmark::State& state) {
    QTemporaryDir dir;
    FixedSession session(QStringLiteral("22222222-2222-4222-8222-222222222222"), QStringLiteral("token"));
    BackendLink link;
    link.session = &session;
    link.transport = [] { return std::make_unique<Unplugged>(); };
    RepositorySetup setup = repositorySetup(dir);
    AppRepository::configure(withBackend(setup, *setup.env, link));
    auto& repo = AppRepository::instance();
    repo.stopQueue();
    qint64 n = 0;
    for (auto _ : state) {
        auto f = repo.upsert(sampleSite(++n));
        // Both rows are committed when upsert returns; the caller hears of
        // the queued write on the next turn of the event loop.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(f.isFinished());
    }
    if (repo.pendingWriteCount() != int(n)) state.SkipWithError("a capture did not reach the queue");
    AppRepository::close();
}
BENCHMARK(BM_CaptureThroughRepository)->Unit(benchmark::kMicrosecond);

// The same two rows through the bare API: the queue's row with its columns,
// then the mirror's, each in its own commit on a fully synchronous file.
void BM_RawCaptureInserts(benchmark::State& state) {
    QTemporaryDir dir;
    AppRepository::configure(repositorySetup(dir));
    const QString mirrorPath = AppRepository::instance().paths().mirror;
    const QString queuePath = AppRepository::instance().paths().queue;
    AppRepository::close();
    {
        // The queue's table as the queue makes it.
        RequestQueue made(platformDatabaseFactory()->open(queuePath), std::make_unique<Unplugged>(),
                          Scheduler::system(), nullptr, QStringLiteral("https://bench.example.test"), QString());
    }
    SqliteDb mirror = platformDatabaseFactory()->open(mirrorPath);
    SqliteDb queue = platformDatabaseFactory()->open(queuePath);
    queue.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    const auto& adapter = brick::sqliteMappings().get<Site>();
    const auto& remote = brick::supabaseMappings().get<Site>();
    QStringList cols, marks;
    for (const auto& c : adapter.mirrorColumns()) {
        if (c.column == QLatin1String("_local_id")) continue;
        cols << QLatin1Char('`') + c.column + QLatin1Char('`');
        marks << QStringLiteral("?");
    }
    auto insert = mirror.prepare(QStringLiteral("INSERT INTO `Site` (%1) VALUES (%2)")
                                     .arg(cols.join(", "), marks.join(", ")));
    auto queued = queue.prepare(QStringLiteral(
        "INSERT INTO http_requests (method, url, headers, body, user_id, created_at, target, row_ids, operation)"
        " VALUES ('POST', 'https://bench.example.test/rest/v1/sites?on_conflict=id',"
        " '[[\"Content-Type\",\"application/json\"]]', ?, ?, ?, 'sites', ?, 'POST')"));
    // The rows are converted once; only the key changes.
    QList<QVariant> values = adapter.mirrorValues(sampleSite(0));
    QJsonObject body = remote.toSupabase(sampleSite(0));
    qint64 n = 0;
    for (auto _ : state) {
        const QString id = sampleSite(++n).id;
        body.insert(QStringLiteral("id"), id);
        queued.bind(1, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        queued.bind(2, QStringLiteral("22222222-2222-4222-8222-222222222222"));
        queued.bind(3, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        queued.bind(4, QStringLiteral("[\"%1\"]").arg(id));
        queued.run();
        queued.reset();
        values[0] = id;
        int i = 1;
        for (const auto& v : values) insert.bind(i++, v);
        insert.run();
        insert.reset();
        benchmark::DoNotOptimize(mirror.lastInsertRowId());
    }
}
BENCHMARK(BM_RawCaptureInserts)->Unit(benchmark::kMicrosecond);

void BM_RawInsert(benchmark::State& state) {
    QTemporaryDir dir;
    // The same migrated file and the same pragmas, through the bare API.
    AppRepository::configure(repositorySetup(dir));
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

