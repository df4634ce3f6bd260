// The people grid's lookups over a large organisation in the mirror: 500
// people with three role grants and two postings each, eleven roles with
// 120 role permissions and 300 personal grants. One pass is what the people
// list and the person page draw after a load: the visible rows, every
// person's role names, permissions and crew, and one person's sources at two
// sites, with the lookups made afresh (as after any change of a list).
// Goal: within 3x of a raw sqlite3 read of the same rows from the same file
// in the same run (the "ratio_to_raw" counter), and under one 16 ms frame.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/users/controllers/users_controller.h"
#include "bench/people_rows.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

using namespace qrd::bench::people_rows;

template <class R>
QString tableOf() {
    return brick::sqliteMappings().get<R>().mirrorTable();
}

// The same rows as plain sqlite3 statements over the same file.
struct RawReads {
    sqlite3* db = nullptr;
    QList<QByteArray> reads;

    RawReads() {
        sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        for (const QString& t : {tableOf<Site>(), tableOf<RoleDef>(), tableOf<RolePermission>(), tableOf<AppUser>(),
                                 tableOf<UserRoleGrant>(), tableOf<UserSite>()})
            reads.append(QStringLiteral("SELECT * FROM \"%1\"").arg(t).toUtf8());
    }
    ~RawReads() { sqlite3_close(db); }
    qint64 run() const {
        qint64 n = 0;
        for (const auto& sql : reads) n += qrd::bench::readAll(db, sql, {});
        return n;
    }
};

void BM_PeopleGridLookups(benchmark::State& state) {
    PeopleMirror& m = peopleMirror();
    Registry registry;
    UsersController c(UsersSeams{&registry, nullptr});
    fill(c, m);
    const qint64 listRows = c.sites().size() + c.roleDefs().size() + c.rolePermissions().size() + c.users().size() +
                            c.roleGrants().size() + c.postings().size();
    if (listRows != m.rows) state.SkipWithError("the mirror did not give back every row");
    if (c.visibleUsers().size() != kPeople) state.SkipWithError("the grid does not show everyone");
    if (c.sourcesAt(personId(1), kSite).isEmpty()) state.SkipWithError("the person holds nothing at the pit");

    qint64 iterations = 0;
    qint64 cells = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        c.roleGrants.notify();  // the lookups are made afresh, as after a reload
        cells = drawOnce(c);
        benchmark::DoNotOptimize(cells);
        ++iterations;
    }
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(1, iterations));

    RawReads raw;
    if (raw.run() != listRows) state.SkipWithError("the raw read and the controller hold different rows");
    QElapsedTimer rawTimer;
    rawTimer.start();
    constexpr int kRawRuns = 20;
    for (int i = 0; i < kRawRuns; ++i) benchmark::DoNotOptimize(raw.run());
    const double rawMs = double(rawTimer.nsecsElapsed()) / 1e6 / kRawRuns;
    state.counters["rows"] = double(listRows + m.personal.size());
    state.counters["cells"] = double(cells);
    state.counters["ms_each"] = msEach;
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio_to_raw"] = msEach / rawMs;
}
BENCHMARK(BM_PeopleGridLookups)->Unit(benchmark::kMillisecond);

}  // namespace
