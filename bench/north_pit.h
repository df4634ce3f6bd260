#pragma once
// What the benchmarks' mirrors of one site share: the program's repository
// in a folder of its own, the North Pit site of one organisation with its
// machines and its 12-hour shifts, the shell's controller on a pinned clock
// and a signed-in user holding one right there. Each benchmark fills the
// mirror with its own rows on top.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/core/instant.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/http_client.h"
#include "app/data/remote_provider.h"
#include "app/data/services/auth_service.h"
#include "app/records/machine.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::bench::north_pit {

inline const QString kOrg = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kSite = QStringLiteral("22222222-2222-4222-8222-222222222222");
inline const QString kUser = QStringLiteral("33333333-3333-4333-8333-333333333333");

// Sign-in traffic goes nowhere.
class Unplugged final : public HttpClient {
public:
    void send(HttpRequest, Done done) override {
        done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("offline")));
    }
};

// "kind-a-b": the ids of the benchmarks' rows.
inline QString idOf(const char* kind, int a, int b = 0) {
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(a).arg(b);
}

// A repository of the benchmarks' own, kept in `dir`, with no server.
inline RepositorySetup repositorySetup(const QTemporaryDir& dir) {
    RepositorySetup s;
    s.supportDirectory = dir.path();
    EnvValues env;
    env.appEnv = QStringLiteral("bench");
    env.supabaseUrl = QStringLiteral("https://bench.example.test");
    s.env = env;
    return s;
}

// Configures the program's repository in `dir`, reading from `remote` (none:
// the repository has no server at all).
inline void openRepository(const QTemporaryDir& dir, std::shared_ptr<RemoteProvider> remote = {}) {
    RepositorySetup s = repositorySetup(dir);
    s.remote = std::move(remote);
    AppRepository::configure(s);
}

// North Pit: its day begins at 06:00 and its shifts last 12 hours.
inline Site site() {
    Site site;
    site.id = kSite;
    site.orgId = kOrg;
    site.code = QStringLiteral("NPIT");
    site.name = QStringLiteral("North Pit");
    site.dayStartHour = 6;
    site.shiftHours = 12;
    site.isActive = true;
    return site;
}

// Machine i of the site ("machine-i-0"), available and in use.
inline Machine machine(int i, const QString& fleetNo, MachineClass machineClass) {
    Machine m;
    m.id = idOf("machine", i);
    m.orgId = kOrg;
    m.siteId = kSite;
    m.fleetNo = fleetNo;
    m.machineClass = machineClass;
    m.status = MachineStatus::available;
    m.active = true;
    return m;
}

// The site's 12-hour shift that begins at `start`, local 06:00 (day) or
// 18:00 (night), dated by the day it begins on.
inline Shift shift(const QString& id, const Instant& start, ShiftStatus status) {
    Shift sh;
    sh.id = id;
    sh.orgId = kOrg;
    sh.siteId = kSite;
    sh.shiftDate = Instant::utcMidnight(start.addSecs(-6 * 3600).date());
    sh.shiftType = start.toLocal().time().hour() == 6 ? ShiftKind::day : ShiftKind::night;
    sh.startsAt = start.toUtc();
    sh.endsAt = start.addSecs(12 * 3600).toUtc();
    sh.status = status;
    return sh;
}

// The shell's controller in the registry, its clock standing at `now`.
inline void putShell(const QDateTime& now) {
    ShellPorts ports;
    ports.clock = [now] { return now; };
    ports.tickClock = false;
    Registry::instance().put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
}

inline void removeShell() { Registry::instance().remove<ShellController>({}, true); }

// The site's user signed in as `email`, holding `right` there.
inline void signIn(HttpClient& http, const QString& email, const QString& right) {
    AuthSetup setup;
    setup.backendUrl = QStringLiteral("http://bench");
    setup.publicKey = QStringLiteral("key");
    setup.auth = &http;
    auto auth = std::make_unique<AuthService>(std::move(setup));
    AppUser me;
    me.id = kUser;
    me.email = email;
    auth->user = me;
    auth->permissions = QSet<QString>{right};
    auth->permissionsBySite = SitePermissions{{kSite, {right}}};
    Registry::instance().put<AuthService>(std::move(auth));
}

inline void signOut() { Registry::instance().remove<AuthService>({}, true); }

// In `registry`: the organisation's user signed in with `rights`.
inline AuthService& putMember(Registry& registry, HttpClient& http, SitePermissions rights) {
    AuthSetup setup;
    setup.auth = &http;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
    AppUser me;
    me.id = kUser;
    me.orgId = kOrg;
    auth.user = me;
    auth.permissionsBySite = std::move(rights);
    return auth;
}

// In `registry`: the shell on a clock standing at `now`, the mine manager
// signed in organisation-wide as `email`, and a refresh preference of its
// own (nothing stored): what a dashboard controller finds.
inline void putManagerBoard(Registry& registry, HttpClient& http, const QDateTime& now, const QString& email) {
    ShellPorts ports;
    ports.clock = [now] { return now; };
    ports.tickClock = false;
    registry.put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
    AuthSetup setup;
    setup.backendUrl = QStringLiteral("http://bench");
    setup.publicKey = QStringLiteral("key");
    setup.auth = &http;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(std::move(setup)));
    AppUser me;
    me.id = kUser;
    me.email = email;
    auth.user = me;
    auth.grants = QList<RoleGrant>{RoleGrant{"mine_manager", "Mine manager", "org", std::nullopt}};
    registry.put(std::make_unique<DashboardRefreshPreference>(nullptr));
}

}  // namespace qrd::bench::north_pit
