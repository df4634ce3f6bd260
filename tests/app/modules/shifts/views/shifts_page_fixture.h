#pragma once
// The shift pages' view tests: the shifts controller over the test
// repository and a backend in memory, holding a small mine as a load leaves
// it, on a clock pinned at 10:40 on Thursday 5 March 2026 in the pits' zone,
// with a signed-in user whose rights by pit each test chooses (a North Pit
// supervisor unless told otherwise). Two pits (NPIT, SPIT); Tess Tally and
// Theo Tally clerk, Sid Shift supervises both pits, Sam Site runs North Pit,
// Pat Personal holds no role; the shifts of the two days before, the one
// running and one opened for the next day. The pages sit in a shown window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"
#include "support/themed_window.h"

namespace qrd::test::shift_pages {

inline const QString kOrg = QStringLiteral("org-1");
inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");
inline const QString kOpen = QStringLiteral("shift.open");
inline const QString kApprove = QStringLiteral("logsheet.approve");
inline const QString kTess = QStringLiteral("u-tess");
inline const QString kTheo = QStringLiteral("u-theo");
inline const QString kSid = QStringLiteral("u-sid");
inline const QString kSam = QStringLiteral("u-sam");
inline const QString kPat = QStringLiteral("u-pat");
inline const QString kGone = QStringLiteral("u-gone");

// The shifts by what they are.
inline const QString kRunning = QStringLiteral("sh-npit-0305-day");      // in progress, crew A
inline const QString kPending = QStringLiteral("sh-npit-0304-night");    // pending approval, crew B
inline const QString kApproved = QStringLiteral("sh-npit-0304-day");     // approved, crew A
inline const QString kClosed = QStringLiteral("sh-npit-0303-night");     // closed, crew B
inline const QString kOpened = QStringLiteral("sh-npit-0306-day");       // open, no crew
inline const QString kSouthRunning = QStringLiteral("sh-spit-0305-day"); // in progress at South Pit

inline Site siteRow(const QString& id, const QString& code, const QString& name) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = name;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

inline AppUser person(const QString& id, const QString& name, UserStatus status = UserStatus::active) {
    AppUser u;
    u.id = id;
    u.email = id.mid(2) + QStringLiteral("@kestrel.test");
    u.fullName = name;
    u.employeeNo = QStringLiteral("E") + id.mid(2, 3).toUpper();
    u.orgId = kOrg;
    u.status = status;
    return u;
}

// The shift of `site` on the day at 06:00 (day) or 18:00 (night), local time.
inline Shift shiftRow(const QString& id, const QString& site, QDate day, ShiftKind kind, ShiftStatus status,
                      std::optional<CrewCode> crew) {
    Shift s;
    s.id = id;
    s.orgId = kOrg;
    s.siteId = site;
    s.shiftDate = Instant::localMidnight(day);
    s.shiftType = kind;
    s.crew = crew;
    s.startsAt = Instant::local(day.year(), day.month(), day.day(), kind == ShiftKind::day ? 6 : 18).toUtc();
    s.endsAt = s.startsAt.addSecs(12 * 3600);
    s.status = status;
    s.tallyClerkId = site == kNorth ? kTess : kTheo;
    s.supervisorId = kSid;
    s.openedAt = s.startsAt;
    s.createdAt = s.startsAt.addSecs(-3600);
    return s;
}

inline ShiftAssignment entry(const QString& id, const QString& shiftId, const QString& userId,
                             std::optional<CrewCode> crew = CrewCode::A) {
    ShiftAssignment a;
    a.id = id;
    a.shiftId = shiftId;
    a.userId = userId;
    a.crew = crew;
    a.createdAt = Instant::utc(2026, 3, 1, 4);
    return a;
}

inline QList<Shift> mineShifts() {
    return {shiftRow(kOpened, kNorth, QDate(2026, 3, 6), ShiftKind::day, ShiftStatus::open, std::nullopt),
            shiftRow(kRunning, kNorth, QDate(2026, 3, 5), ShiftKind::day, ShiftStatus::in_progress, CrewCode::A),
            shiftRow(kSouthRunning, kSouth, QDate(2026, 3, 5), ShiftKind::day, ShiftStatus::in_progress, CrewCode::A),
            shiftRow(kPending, kNorth, QDate(2026, 3, 4), ShiftKind::night, ShiftStatus::pending_approval, CrewCode::B),
            shiftRow(kApproved, kNorth, QDate(2026, 3, 4), ShiftKind::day, ShiftStatus::approved, CrewCode::A),
            shiftRow(kClosed, kNorth, QDate(2026, 3, 3), ShiftKind::night, ShiftStatus::closed, CrewCode::B)};
}

inline QList<ShiftAssignment> mineRoster() {
    return {entry("as-run-tess", kRunning, kTess), entry("as-run-sid", kRunning, kSid),
            entry("as-app-1", kApproved, kTess), entry("as-app-2", kApproved, kSid), entry("as-app-3", kApproved, kSam),
            entry("as-app-4", kApproved, kTheo), entry("as-app-5", kApproved, kPat)};
}

inline RolePermission perm(const QString& role, const QString& code) {
    RolePermission p;
    p.id = role + QLatin1Char(':') + code;
    p.roleCode = role;
    p.permissionCode = code;
    return p;
}

inline UserRoleGrant grantRow(const QString& id, const QString& user, const QString& role, const QString& site) {
    UserRoleGrant g;
    g.id = id;
    g.userId = user;
    g.roleCode = role;
    g.siteId = site;
    return g;
}

template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

class ShiftPagesTest : public ::testing::Test {
public:
    FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    FakePermissions shellRights_{{QStringLiteral("logsheet.capture"), QStringLiteral("site.read")}};
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    QDateTime now_{QDate(2026, 3, 5), QTime(10, 40)};
    std::unique_ptr<ShiftsController> c_;

    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return now_; };
        ports.tickClock = false;
        ports.preferences = &prefs_;
        ports.permissions = &shellRights_;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://backend");
        a.publicKey = QStringLiteral("key");
        a.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(a));
        grant({{kNorth, {kOpen, kApprove}}});
        c_ = std::make_unique<ShiftsController>(&registry_, [this] { return now_; });
        fill();
    }
    void TearDown() override {
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // The signed-in user's rights by site (kOrgWide for the whole organisation).
    void grant(const SitePermissions& perms, std::optional<QString> org = kOrg) {
        AppUser user;
        user.id = QStringLiteral("u-me");
        user.email = QStringLiteral("me@kestrel.test");
        user.orgId = org;
        auth_->user = user;
        QSet<QString> all;
        for (const auto& codes : perms) all.unite(codes);
        auth_->permissions = all;
        auth_->permissionsBySite = perms;
    }
    // The mine in the mirror and in the controller's lists, as a load leaves them.
    void fill(const QList<Shift>& shifts = mineShifts(), const QList<ShiftAssignment>& roster = mineRoster()) {
        RemoteAuthoritative mirror(AppRepository::instance());
        mirror.mirror(QList<Site>{siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit")});
        mirror.mirror(QList<AppUser>{person(kTess, "Tess Tally"), person(kTheo, "Theo Tally"), person(kSid, "Sid Shift"),
                                     person(kSam, "Sam Site"), person(kPat, "Pat Personal"),
                                     person(kGone, "Gus Gone", UserStatus::disabled)});
        mirror.mirror(QList<RolePermission>{perm("tally_clerk", kOpen), perm("tally_clerk", "logsheet.capture"),
                                            perm("shift_supervisor", kOpen), perm("shift_supervisor", kApprove),
                                            perm("site_supervisor", kOpen), perm("site_supervisor", kApprove)});
        mirror.mirror(QList<UserRoleGrant>{grantRow("g-tess", kTess, "tally_clerk", kNorth),
                                           grantRow("g-theo", kTheo, "tally_clerk", kSouth),
                                           grantRow("g-sid-n", kSid, "shift_supervisor", kNorth),
                                           grantRow("g-sid-s", kSid, "shift_supervisor", kSouth),
                                           grantRow("g-sam", kSam, "site_supervisor", kNorth),
                                           grantRow("g-gone", kGone, "tally_clerk", kNorth)});
        mirror.mirror(shifts);
        mirror.mirror(roster);
        c_->readMirror();
        c_->busy = false;
    }
    // What went to the backend's table, in order.
    QList<QJsonObject> sent(const QString& table) const {
        QList<QJsonObject> out;
        for (const auto& [t, row] : remote_->upserts)
            if (t == table) out.append(row);
        return out;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
};

}  // namespace qrd::test::shift_pages
