/*
 * Builds one in-memory data set and writes it through `RemoteAuthoritative` into a repository
 * opened in a temporary directory. Ids and the links between rows come from loop indices, so every
 * build produces the same rows. `shiftsMirror()` is the entry point: it builds the mirror on the
 * first call and returns that same one until the release callback deletes it.
 */
#pragma once
// A year of two pits' shifts in a mirror of its own (1,460, a day and a
// night shift a day each), four roster entries a shift, 60 people with a
// role grant each and the role tables: the shifts controller's and the
// shifts page's benchmarks read the same rows.
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"

namespace qrd::bench::shifts_year {

using namespace qrd::bench::north_pit;

inline constexpr int kPits = 2;
inline constexpr int kShiftsPerPit = 730;  // a year of day and night shifts
inline constexpr int kRoster = 4;
inline constexpr int kPeople = 60;
inline constexpr double kFrameMs = 16.0;

// Pit 0 keeps `kSite`, so rows made for that id elsewhere in the fixtures match it; pit 1 gets an
// id of its own.
inline QString pitId(int p) { return p == 0 ? kSite : idOf("site", p); }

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
            // The id's number is the list's size before the append, so it runs 0 to 11 across the
            // four roles and never repeats.
            for (const char* code : {"shift.open", "logsheet.capture", "logsheet.approve"})
                permissions.append({.id = idOf("perm", r, int(permissions.size())), .roleCode = roleCodes[r],
                                    .permissionCode = QString::fromLatin1(code)});
        }
        QList<AppUser> users;
        QList<UserRoleGrant> grants;
        // Role goes by `u % 4` and pit by `u % 2`, so a role's 15 holders all share a pit: user 5
        // is a shift_supervisor at pit 1.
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
                // Starts are 12 hours apart: even `k` is the day shift and odd `k` the night
                // shift, so `k` = 3 starts 36 hours after the first.
                Shift sh = shift(idOf("shift", p, k), first.addSecs(qint64(k) * 12 * 3600), ShiftStatus::closed);
                sh.siteId = s.id;
                sh.crew = CrewCode::A;
                // Clerk and supervisor are never the same person, as their indices differ by the
                // odd number 2k + 1 and 60 is even. For `k` = 21, `p` = 1 they are users 4 and 47.
                sh.tallyClerkId = idOf("user", (k * 3 + p) % kPeople);
                sh.supervisorId = idOf("user", (k * 5 + p + 1) % kPeople);
                sh.weather = QStringLiteral("Clear");
                shifts.append(sh);
                for (int r = 0; r < kRoster; ++r) {
                    ShiftAssignment a;
                    a.id = idOf("roster", p, k * kRoster + r);
                    a.shiftId = sh.id;
                    // Steps of 11 stay distinct modulo 60, so a shift has four different people:
                    // `k` = 50, `p` = 1 gives 51, 2, 13 and 24.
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
        // 1,460 + 5,840 + 2 + 60 + 4 + 12 + 60 = 7,438 rows.
        rows = shifts.size() + roster.size() + sites.size() + users.size() + roles.size() + permissions.size() +
               grants.size();
    }
    // The body runs before `dir` is destroyed, so the repository is closed before its directory is
    // removed.
    ~ShiftsMirror() { AppRepository::close(); }
};

inline ShiftsMirror* theMirror = nullptr;

inline ShiftsMirror& shiftsMirror() {
    if (!theMirror) {
        // Taken before the new mirror opens the repository. The callback also nulls the pointer,
        // so a later call rebuilds instead of returning a deleted mirror.
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new ShiftsMirror;
    }
    return *theMirror;
}

}  // namespace qrd::bench::shifts_year
