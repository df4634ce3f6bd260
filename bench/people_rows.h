/*
 * Builds a fixed set of people, roles, grants and postings in memory, mirrors them into a
 * repository in a temporary directory, and reads them back into a controller to be queried.
 * `peopleMirror` has to run first, because `fill` reads whatever repository is open. Personal
 * grants take another path: they stay on the mirror object and are copied from there. `drawOnce`
 * then asks the filled controller for what a list and a person page show.
 */
#pragma once
// The people benchmarks' organisation in a mirror of its own: 500 people
// with three role grants and two postings each, eleven roles with 120 role
// permissions and 300 personal grants, at two pits. One fixture at a time
// holds the program's slots; `fill` gives a people controller its lists as
// a load leaves them.
#include <QTemporaryDir>

#include "app/data/remote_authoritative.h"
#include "app/modules/users/controllers/users_controller.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"

namespace qrd::bench::people_rows {

using namespace qrd::bench::north_pit;


inline constexpr int kPeople = 500;
inline constexpr int kRoles = 11;
inline constexpr int kRolePermissions = 120;
inline constexpr int kPermissionCodes = 20;
// One grant each for the first 300 people, so this must not exceed `kPeople`, or grants would name
// people who do not exist.
inline constexpr int kPersonalGrants = 300;
inline const QString kSouthSite = QStringLiteral("44444444-4444-4444-8444-444444444444");

inline QString personId(int p) { return idOf("person", p); }
inline QString roleCode(int r) { return QStringLiteral("role_%1").arg(r); }

struct PeopleMirror {
    QTemporaryDir dir;
    QList<PersonalGrant> personal;
    // Counts the mirrored rows only, without `personal`: 2 + 11 + 120 + 500 + 1500 + 1000 = 3133.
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
            // Roles 0 to 4 are organisation-wide and 5 to 10 belong to a site. The grants below
            // pick their role codes by this same split.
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
            // Each role gets a run of consecutive codes starting at its own number, so none
            // repeats within a role. For i = 25, r is 3 and 25 / 11 is 2, which gives perm.5. Role
            // 10 gets ten codes, the others eleven.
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
            // Multiples of 7 from 0 to 497 are suspended: 72 people, leaving 428 active.
            u.status = p % 7 == 0 ? UserStatus::suspended : UserStatus::active;
            users.append(u);
            // One organisation-wide role and one at each pit.
            grants.append({.id = idOf("grant", p, 0), .userId = u.id, .roleCode = roleCode(p % 5)});
            grants.append({.id = idOf("grant", p, 1), .userId = u.id, .roleCode = roleCode(5 + p % 6), .siteId = kSite});
            // The shift by one makes the role here differ from the one at the other pit. Person 5
            // holds role_10 there and 5 + 6 % 6, role_5, here.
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
    // The body runs before the members are destroyed, so the repository is closed before `dir`
    // removes its files.
    ~PeopleMirror() { AppRepository::close(); }
};

inline PeopleMirror* theMirror = nullptr;

inline PeopleMirror& peopleMirror() {
    if (!theMirror) {
        // The slots are taken before the new mirror opens its repository. The callback also clears
        // the pointer, so a later call builds a fresh mirror; references handed out earlier are
        // then dead.
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new PeopleMirror;
    }
    return *theMirror;
}

// The controller's lists, as a load from this mirror leaves them.
inline void fill(UsersController& c, const PeopleMirror& m) {
    // Everything but the personal grants comes from the open repository, so `m` must be the mirror
    // that opened it.
    AppRepository& repo = AppRepository::instance();
    c.sites = repo.getLocal<Site>();
    c.roleDefs = repo.getLocal<RoleDef>();
    c.rolePermissions = repo.getLocal<RolePermission>();
    c.users = repo.getLocal<AppUser>();
    c.roleGrants = repo.getLocal<UserRoleGrant>();
    c.postings = repo.getLocal<UserSite>();
    c.personalGrants = m.personal;
    c.loading = false;
}

// One draw of the people list and a person page; answers the cells made.
inline qint64 drawOnce(UsersController& c) {
    qint64 cells = 0;
    const QList<AppUser> rows = c.visibleUsers();
    for (const AppUser& u : rows) {
        cells += c.roleNamesFor(u.id).size();
        cells += c.permissionsFor(u.id).size();
        cells += c.crewFor(u.id).size();
    }
    // Person 1 holds a site role at both pits, and a personal grant at `kSite` only, as odd
    // numbers get theirs there.
    cells += c.sourcesAt(personId(1), kSite).size();
    cells += c.sourcesAt(personId(1), kSouthSite).size();
    return cells + rows.size();
}

}  // namespace qrd::bench::people_rows
