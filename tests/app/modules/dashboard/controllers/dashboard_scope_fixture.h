/*
 * Builds real controllers and services over in-memory backends and lets a test drive them step by
 * step. Rows go in through serve(), which writes the server's tables and usually the mirror;
 * make() then starts the controller on the shell's clock, and show() makes the page active so that
 * it refreshes. Work is queued on the event loop, so a change is followed by settle() before its
 * result is checked. The repository and the environment are process-wide, which is why SetUp
 * configures them for each test and TearDown closes them again. Sites, sign-in and sync service
 * belong before make().
 */
#pragma once
// The dashboard scope controller's bench: a mirror in a temporary folder over
// a backend in memory that answers queries as the server does, a scripted
// request queue, the shell and the timers in virtual time, a sync service
// over a fake store, preferences in memory, and a fake stop writer. North Pit
// runs 06:00 to 18:00 by day, in the pits' zone; the clock starts at
// Thursday 5 March 2026, 10:40.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/core/env.h"
#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_downtime.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "fakes/fake_sync_store.h"
#include "support/fixed_tz.h"

namespace qrd::test::scope {

// Rows, grants and rights name a site by these ids, while the board's filter and the shell use its
// code, NPIT or SPIT.
inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");
inline const QString kOrg = QStringLiteral("org-1");

// March 2026, local time of the pits (UTC+2 all year).
inline QDateTime local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }
// The local time is read in the process's time zone, so this relies on the fixture's tz_ being in
// force. at(5, 9) is 09:00 at the pits and 07:00 UTC.
inline Instant at(int day, int hour, int minute = 0) { return Instant::fromQDateTime(local(day, hour, minute))->toUtc(); }

// The start hour and shift length must agree with the times in shiftOn(), or the board's shift
// window would miss the served shifts. A code other than NPIT gets South Pit's name.
inline Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code == QLatin1String("NPIT") ? QStringLiteral("North Pit") : QStringLiteral("South Pit");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// The day shift (06-18) or night shift (18-06) that starts on the day.
inline Shift shiftOn(int day, ShiftKind kind = ShiftKind::day, ShiftStatus status = ShiftStatus::in_progress,
                     const QString& site = kNorth) {
    Shift s;
    // Built from site, day and kind, such as "site-n-5-d". The status is not part of it, so
    // serving the same shift with another status replaces the row.
    s.id = QStringLiteral("%1-%2-%3").arg(site).arg(day).arg(kind == ShiftKind::day ? "d" : "n");
    s.orgId = kOrg;
    s.siteId = site;
    // The calendar day as midnight UTC, not the pits' midnight, which would be 22:00 UTC on the
    // day before.
    s.shiftDate = Instant::utcMidnight(QDate(2026, 3, day));
    s.shiftType = kind;
    s.startsAt = kind == ShiftKind::day ? at(day, 6) : at(day, 18);
    // A night shift ends on the next day, so its day must be at most the 30th for that date to
    // exist in March.
    s.endsAt = kind == ShiftKind::day ? at(day, 18) : at(day + 1, 6);
    s.status = status;
    return s;
}

inline LogsheetLine lineOf(const QString& id, const Shift& shift, int hourOffset = 0) {
    LogsheetLine l;
    l.id = id;
    l.orgId = kOrg;
    l.siteId = shift.siteId;
    l.shiftId = shift.id;
    // Counted from the shift's start: offset 1 on the day shift gives the 07:00 slot.
    l.hourSlot = shift.startsAt.addSecs(3600 * hourOffset);
    l.excavatorId = QStringLiteral("ex1");
    l.truckId = QStringLiteral("dt1");
    l.materialId = QStringLiteral("coal");
    l.factor = 10;
    return l;
}

// Everything the load shares with its line is copied from it, so the two cannot disagree on site,
// shift, slot or machines.
inline ProductionTransaction loadOf(const QString& id, const LogsheetLine& line, qint64 loads = 3) {
    ProductionTransaction t;
    t.id = id;
    t.orgId = kOrg;
    t.siteId = line.siteId;
    t.shiftId = line.shiftId;
    t.lineId = line.id;
    t.hourSlot = line.hourSlot;
    t.excavatorId = line.excavatorId;
    t.truckId = line.truckId;
    t.materialId = line.materialId;
    t.kind = TransactionKind::load;
    t.loads = loads;
    t.factor = line.factor;
    t.capturedBy = QStringLiteral("u1");
    t.capturedAt = line.hourSlot;
    return t;
}

// Without a resumed time the stop is still open. It counts as captured at the moment it began.
inline Downtime stopOf(const QString& id, const Shift& shift, const Instant& stopped,
                       std::optional<Instant> resumed = std::nullopt) {
    Downtime d;
    d.id = id;
    d.orgId = kOrg;
    d.siteId = shift.siteId;
    d.shiftId = shift.id;
    d.machineId = QStringLiteral("ex1");
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("Hose");
    d.stoppedAt = stopped;
    d.resumedAt = resumed;
    d.capturedBy = QStringLiteral("u1");
    d.capturedAt = stopped;
    return d;
}

template <class R>
QStringList idsOf(const QList<R>& rows) {
    // Keeps the order of the rows, so comparing with a list checks the order as well.
    QStringList out;
    for (const R& r : rows) out << r.id;
    return out;
}

inline RoleGrant grantAt(const QString& role, const QString& site = kNorth) {
    return RoleGrant{role, role, QStringLiteral("site"), site};
}

class ScopeFixture : public ::testing::Test {
protected:
    // First among the members, so the zone is set before the others are built and is restored
    // after they are gone.
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Not owned: the repository holds the queue, and this pointer is set when it calls makeQueue.
    // prefs_, shell_ and sync_ likewise point into the registry.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    FakePermissions permissions_{
        {QStringLiteral("logsheet.capture"), QStringLiteral("site.read"), QStringLiteral("dashboard.read")}};
    fakes::FakeHttpClient http_;
    MemoryPreferences* prefs_ = nullptr;
    ShellController* shell_ = nullptr;
    SyncService* sync_ = nullptr;
    FakeSyncStore syncStore_;
    std::shared_ptr<fakes::FakeDowntimeWriter> writer_ = std::make_shared<fakes::FakeDowntimeWriter>();
    std::unique_ptr<DashboardScopeController> dash_;

    void SetUp() override {
        EnvValues values;
        values.appEnv = QStringLiteral("prod");
        values.refreshSeconds = 0;
        Env::use(values);
        paged_read::resetWidestPageForTests();
        remote_->honourQueries = true;
        RepositorySetup s;
        s.supportDirectory = dir_.path();
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = QStringLiteral("https://a.example.test");
        s.env = env;
        s.remote = remote_;
        s.makeQueue = [this](DatabaseFactory&, const QString&) {
            auto q = std::make_unique<fakes::FakeOfflineQueue>();
            // The address is taken before ownership moves to the repository, so tests can still
            // script the queue.
            queue_ = q.get();
            return std::unique_ptr<OfflineRequestQueue>(std::move(q));
        };
        AppRepository::configure(s);
        auto prefs = std::make_unique<MemoryPreferences>();
        prefs_ = prefs.get();
        registry_.put<Preferences>(std::move(prefs));
        registry_.put(std::make_unique<DashboardRefreshPreference>(prefs_));
        ShellPorts ports;
        ports.permissions = &permissions_;
        ports.scheduler = &scheduler_;
        // A constant start time with ticking switched off, so the shell's time moves only when
        // clockAt() sets it.
        ports.clock = [] { return local(5, 10, 40); };
        ports.tickClock = false;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
    }
    void TearDown() override {
        // The controller goes first because it uses the shell and the registry. The registry is
        // cleared by hand because it is declared before the scheduler, permissions and stores that
        // its services point to, and would otherwise outlive them.
        dash_.reset();
        registry_.clear();
        AppRepository::close();
        Env::clearSelection();
    }

    // A sync service (idle, synced once) the controller finds.
    SyncService& withSync(SyncState state = SyncState::idle) {
        SyncService::Deps deps;
        deps.store = &syncStore_;
        deps.scheduler = &scheduler_;
        sync_ = &registry_.put<SyncService>(std::make_unique<SyncService>(deps));
        // Forty minutes before the clock's start, so the device counts as having synced once.
        sync_->lastSync = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        sync_->state = state;
        return *sync_;
    }

    // A signed-in user: the mine manager's and the site supervisor's grants at
    // North Pit, capturing there.
    AuthService& signIn(QList<RoleGrant> grants = {grantAt("mine_manager"), grantAt("site_supervisor")}) {
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://backend");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &http_;
        auto& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser user;
        user.id = QStringLiteral("u1");
        user.email = QStringLiteral("u1@x.test");
        // User, grants and rights are set directly, without a sign-in request. Rights at North Pit
        // cover capture only; a test that needs more replaces the map.
        auth.user = user;
        auth.grants = grants;
        auth.permissionsBySite = SitePermissions{{kNorth, {QStringLiteral("logsheet.capture")}}};
        return auth;
    }

public:
    // Rows on the server, and in the mirror too unless told.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        const auto& adapter = brick::supabaseMappings().get<R>();
        auto& table = remote_->rows[adapter.backendTable()];
        for (const auto& r : rows) {
            const QJsonObject row = adapter.toSupabase(r);
            bool replaced = false;
            // A row with the same id is replaced in place, so serving it again acts as an update
            // and never leaves two rows with one id.
            for (auto& held : table) {
                if (held.value("id") == row.value("id")) {
                    held = row;
                    replaced = true;
                }
            }
            if (!replaced) table.append(row);
        }
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    // The server's row ended (the server ends rows itself; a capture never sends the stamp).
    void endOnServer(const QString& table, const QString& id, const Instant& at) {
        // Changes the server's row alone. The mirror keeps the old one until something reads it
        // again.
        for (auto& row : remote_->rows[table]) {
            if (row.value("id").toString() == id) row.insert("end_date", at.toUtc().toIso());
        }
    }

protected:
    void standardSites() { serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")}); }

    // The controller started; `shown` sets the page showing and lets the first refresh run.
    DashboardScopeController& make(bool shown = false) {
        DashboardScopeSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        seams.writer = writer_;
        // The shell's clock itself is passed on, which is how clockAt() also moves the
        // controller's time.
        dash_ = std::make_unique<DashboardScopeController>(shell_->now, seams);
        dash_->onInit();
        settle();
        if (shown) show();
        return *dash_;
    }
    void show() {
        dash_->active = true;
        settle();
    }
    static void settle() {
        // Handling one event can post others, so a single pass is not enough. A longer chain, such
        // as held reads released in rounds, needs settle() again after each step.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The shell's clock moved to a local time.
    void clockAt(const QDateTime& t) {
        shell_->now = t;
        settle();
    }
    // How many refreshes reached the server: each probes the site's row once.
    int probes() const {
        int n = 0;
        // Only site reads limited to one row count, which leaves out reads of the whole site list.
        // The number runs from the start of the test, so tests compare it with an earlier value.
        for (const Query& q : remote_->readsOf(QStringLiteral("sites"))) n += q.limit == 1 ? 1 : 0;
        return n;
    }
    // Starts from the current filter, so fields not named keep their values. make() must have run
    // before.
    DashboardFilter filterWith(const DashboardFilter::Change& change) const { return dash_->filter().copyWith(change); }
};

}  // namespace qrd::test::scope
