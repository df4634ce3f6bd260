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
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kPeople = 500;
constexpr int kRoles = 11;
constexpr int kRolePermissions = 120;
constexpr int kPermissionCodes = 20;
constexpr int kPersonalGrants = 300;
const QString kSouthSite = QStringLiteral("44444444-4444-4444-8444-444444444444");

QString personId(int p) { return idOf("person", p); }
QString roleCode(int r) { return QStringLiteral("role_%1").arg(r); }

struct PeopleMirror {
    QTemporaryDir dir;
    QList<PersonalGrant> personal;
    qint64 rows = 0;

    PeopleMirror() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        Site south = qrd::bench::north_pit::site();
        south.id = kSouthSite;
        south.code = QStringLiteral("SPIT");
        south.name = QStringLiteral("South Pit");
        QList<Site> sites{qrd::bench::north_pit::site(), south};
        QList<RoleDef> roles;
        for (int r = 0; r < kRoles; ++r) {
            RoleDef d;
            d.code = roleCode(r);
            d.name = QStringLiteral("Role %1").arg(r);
            d.scope = r < 5 ? RoleScope::org : RoleScope::site;
            d.rank = r + 1;
            roles.append(d);
        }
        QList<RolePermission> permissions;
        for (int i = 0; i < kRolePermissions; ++i) {
            const int r = i % kRoles;
            RolePermission p;
            p.id = idOf("role-permission", i);
            p.roleCode = roleCode(r);
            p.permissionCode = QStringLiteral("perm.%1").arg((r + i / kRoles) % kPermissionCodes);
            permissions.append(p);
        }
        QList<AppUser> users;
        QList<UserRoleGrant> grants;
        QList<UserSite> postings;
        for (int p = 0; p < kPeople; ++p) {
            AppUser u;
            u.id = personId(p);
            u.email = QStringLiteral("person%1@kestrel.test").arg(p);
            u.fullName = QStringLiteral("Person %1 Surname%2").arg(p).arg(kPeople - p);
            u.employeeNo = QStringLiteral("E%1").arg(p, 4, 10, QLatin1Char('0'));
            u.orgId = kOrg;
            u.status = p % 7 == 0 ? UserStatus::suspended : UserStatus::active;
            users.append(u);
            // One organisation-wide role and one at each pit.
            grants.append({.id = idOf("grant", p, 0), .userId = u.id, .roleCode = roleCode(p % 5)});
            grants.append({.id = idOf("grant", p, 1), .userId = u.id, .roleCode = roleCode(5 + p % 6), .siteId = kSite});
            grants.append(
                {.id = idOf("grant", p, 2), .userId = u.id, .roleCode = roleCode(5 + (p + 1) % 6), .siteId = kSouthSite});
            postings.append({.id = idOf("posting", p, 0), .userId = u.id, .siteId = kSite,
                             .crew = CrewCode(p % 3), .isPrimary = p % 2 == 0});
            postings.append({.id = idOf("posting", p, 1), .userId = u.id, .siteId = kSouthSite,
                             .crew = CrewCode((p + 1) % 3), .isPrimary = false});
        }
        for (int i = 0; i < kPersonalGrants; ++i)
            personal.append({idOf("personal", i), personId(i), i % 2 ? kSite : kSouthSite,
                             QStringLiteral("perm.%1").arg(i % kPermissionCodes)});
        mirror.mirror(sites);
        mirror.mirror(roles);
        mirror.mirror(permissions);
        mirror.mirror(users);
        mirror.mirror(grants);
        mirror.mirror(postings);
        rows = sites.size() + roles.size() + permissions.size() + users.size() + grants.size() + postings.size();
    }
    ~PeopleMirror() { AppRepository::close(); }
};

PeopleMirror* theMirror = nullptr;

PeopleMirror& peopleMirror() {
    if (!theMirror) {
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new PeopleMirror;
    }
    return *theMirror;
}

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

// One draw of the people list and a person page; answers the cells made.
qint64 drawOnce(UsersController& c) {
    qint64 cells = 0;
    const QList<AppUser> rows = c.visibleUsers();
    for (const AppUser& u : rows) {
        cells += c.roleNamesFor(u.id).size();
        cells += c.permissionsFor(u.id).size();
        cells += c.crewFor(u.id).size();
    }
    cells += c.sourcesAt(personId(1), kSite).size();
    cells += c.sourcesAt(personId(1), kSouthSite).size();
    return cells + rows.size();
}

void BM_PeopleGridLookups(benchmark::State& state) {
    PeopleMirror& m = peopleMirror();
    Registry registry;
    UsersController c(UsersSeams{&registry, nullptr});
    AppRepository& repo = AppRepository::instance();
    c.sites = repo.getLocal<Site>();
    c.roleDefs = repo.getLocal<RoleDef>();
    c.rolePermissions = repo.getLocal<RolePermission>();
    c.users = repo.getLocal<AppUser>();
    c.roleGrants = repo.getLocal<UserRoleGrant>();
    c.postings = repo.getLocal<UserSite>();
    c.personalGrants = m.personal;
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
