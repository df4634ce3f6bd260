// The shifts controller over a year of two pits' shifts (1,460, a day and a
// night shift a day each), four roster entries a shift, 60 people with a
// role grant each and the role tables. Goals: the load's mirror step within
// 3x of a raw sqlite3 read of the same rows from the same file in the same
// run (the "ratio_to_raw" counter), and the shifts page's filtered, sorted
// list for a search within one 16 ms frame (the "frame_share" counter, 1.0
// being the whole frame).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kPits = 2;
constexpr int kShiftsPerPit = 730;  // a year of day and night shifts
constexpr int kRoster = 4;
constexpr int kPeople = 60;
constexpr double kFrameMs = 16.0;

QString pitId(int p) { return p == 0 ? kSite : idOf("site", p); }

struct ShiftsMirror {
    QTemporaryDir dir;
    qint64 rows = 0;

    ShiftsMirror() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        const QStringList roleCodes{"tally_clerk", "shift_supervisor", "site_supervisor", "engineering"};
        QList<RoleDef> roles;
        QList<RolePermission> permissions;
        for (int r = 0; r < roleCodes.size(); ++r) {
            roles.append({.code = roleCodes[r], .name = roleCodes[r], .scope = RoleScope::site, .rank = 8 + r});
            for (const char* code : {"shift.open", "logsheet.capture", "logsheet.approve"})
                permissions.append({.id = idOf("perm", r, int(permissions.size())), .roleCode = roleCodes[r],
                                    .permissionCode = QString::fromLatin1(code)});
        }
        QList<AppUser> users;
        QList<UserRoleGrant> grants;
        for (int u = 0; u < kPeople; ++u) {
            AppUser person;
            person.id = idOf("user", u);
            person.email = QStringLiteral("person%1@kestrel.test").arg(u);
            person.fullName = QStringLiteral("Person %1 Surname%2").arg(u).arg(u % 7);
            person.orgId = kOrg;
            person.status = UserStatus::active;
            users.append(person);
            grants.append({.id = idOf("grant", u), .userId = person.id, .roleCode = roleCodes[u % roleCodes.size()],
                           .siteId = pitId(u % kPits)});
        }
        QList<Site> sites;
        QList<Shift> shifts;
        QList<ShiftAssignment> roster;
        const Instant first = Instant::local(2025, 3, 18, 6);
        for (int p = 0; p < kPits; ++p) {
            Site s = qrd::bench::north_pit::site();
            s.id = pitId(p);
            s.code = QStringLiteral("PIT%1").arg(p);
            sites.append(s);
            for (int k = 0; k < kShiftsPerPit; ++k) {
                Shift sh = shift(idOf("shift", p, k), first.addSecs(qint64(k) * 12 * 3600), ShiftStatus::closed);
                sh.siteId = s.id;
                sh.crew = CrewCode::A;
                sh.tallyClerkId = idOf("user", (k * 3 + p) % kPeople);
                sh.supervisorId = idOf("user", (k * 5 + p + 1) % kPeople);
                sh.weather = QStringLiteral("Clear");
                shifts.append(sh);
                for (int r = 0; r < kRoster; ++r) {
                    ShiftAssignment a;
                    a.id = idOf("roster", p, k * kRoster + r);
                    a.shiftId = sh.id;
                    a.userId = idOf("user", (k + r * 11 + p) % kPeople);
                    a.crew = CrewCode::A;
                    roster.append(a);
                }
            }
        }
        mirror.mirror(shifts);
        mirror.mirror(roster);
        mirror.mirror(sites);
        mirror.mirror(users);
        mirror.mirror(roles);
        mirror.mirror(permissions);
        mirror.mirror(grants);
        rows = shifts.size() + roster.size() + sites.size() + users.size() + roles.size() + permissions.size() +
               grants.size();
    }
    ~ShiftsMirror() { AppRepository::close(); }
};

ShiftsMirror* theMirror = nullptr;

ShiftsMirror& shiftsMirror() {
    if (!theMirror) {
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new ShiftsMirror;
    }
    return *theMirror;
}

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
