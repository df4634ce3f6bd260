/*
 * Builds a fresh environment around the downtime controller for each test: SetUp() wires the fakes
 * into the repository and the shell, serve() fills the server and the mirror, and make() creates a
 * controller on the same registry, scheduler and clock. Rows belong in place before make(true),
 * since that starts a load. Time stands still until a test moves clockNow_, and advance() moves
 * the scheduler along with it. Queued work runs in settle(), so a test acts, settles and then
 * checks.
 */
#pragma once
// The downtime controller's test bench: a mirror in a temporary folder, a
// backend in memory, a scripted request queue, the shell in virtual time and
// the fakes of the stop reader and writer; records built from a few fields.
#include "app/modules/downtime/controllers/downtime_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_downtime.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/fixed_tz.h"
#include "support/wait_for.h"

namespace qrd::test {

inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");

inline Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.code = code;
    // Only the exact code NPIT gives the North Pit name; another spelling such as "npit" gets
    // South Pit, which one test relies on.
    s.name = code == "NPIT" ? QStringLiteral("North Pit") : QStringLiteral("South Pit");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

inline Machine machineRow(const QString& id, const QString& fleetNo, MachineClass cls, const QString& siteId = kNorth) {
    Machine m;
    m.id = id;
    m.orgId = QStringLiteral("org-1");
    m.siteId = siteId;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.status = MachineStatus::available;
    m.active = true;
    return m;
}

// A missing machine makes the stop one of the whole site, and a missing resume time leaves it
// open. The capture time equals the stop time.
inline Downtime stopRow(const QString& id, std::optional<QString> machineId, const Instant& at,
                 std::optional<Instant> resumed = std::nullopt, const QString& siteId = kNorth) {
    Downtime d;
    d.id = id;
    d.orgId = QStringLiteral("org-1");
    d.siteId = siteId;
    d.shiftId = QStringLiteral("shift-1");
    d.machineId = std::move(machineId);
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("Hose");
    d.stoppedAt = at;
    d.resumedAt = resumed;
    d.capturedBy = QStringLiteral("clerk");
    d.capturedAt = at;
    return d;
}

// 1 Dec 2026, local time of the pinned zone (UTC+2, no clock changes).
inline Instant at(int hour, int minute = 0, int day = 1) { return Instant::local(2026, 12, day, hour, minute).toUtc(); }

inline Shift shiftRow(const QString& id, ShiftStatus status, const QDateTime& start, const QDateTime& end) {
    Shift s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.siteId = kNorth;
    // The shift date is the local midnight of the day the shift starts and, unlike the two times
    // below, is not turned into UTC. Converted, it would read 22:00 on the day before.
    s.shiftDate = Instant::fromQDateTime(QDateTime(start.date(), QTime(0, 0))).value();
    s.shiftType = ShiftKind::day;
    s.startsAt = Instant::fromQDateTime(start).value().toUtc();
    s.endsAt = Instant::fromQDateTime(end).value().toUtc();
    s.status = status;
    return s;
}

// 1 Dec 2026 (or another December day), local time.
inline QDateTime local(int hour, int minute = 0, int second = 0, int day = 1) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

// Keeps the order of the list, so comparing with expected ids checks the sorting too.
inline QStringList ids(const QList<Downtime>& list) {
    QStringList out;
    for (const auto& s : list) out << s.id;
    return out;
}

class DowntimeFixture : public ::testing::Test {
protected:
    // First among the members, so the zone is pinned before clockNow_ and the others are built,
    // and released after they are gone.
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Borrowed from the repository, which owns the queue. It is null until makeQueue has run.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    FakePermissions permissions_{
        {QStringLiteral("logsheet.capture"), QStringLiteral("site.read"), QStringLiteral("dashboard.read")}};
    fakes::FakeHttpClient http_;
    // Ten o'clock falls inside the day shift that runs from 06:00 for twelve hours, so a new
    // controller starts in the current shift.
    QDateTime clockNow_ = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    std::shared_ptr<fakes::FakeOpenStopReader> reader_ = std::make_shared<fakes::FakeOpenStopReader>();
    // Owned by registry_, so it must not be used once the registry has been cleared.
    ShellController* shell_ = nullptr;
    std::shared_ptr<fakes::FakeDowntimeWriter> writer_ = std::make_shared<fakes::FakeDowntimeWriter>();
    RepositoryShiftStore shiftStore_;
    // Holds a pointer to the store, which is declared before it and therefore outlives it.
    ShiftGateway gateway_{&shiftStore_, scheduler_};

    void SetUp() override {
        // The widest page is remembered outside the fixture, so a test with a different page cap
        // would otherwise affect the next one.
        paged_read::resetWidestPageForTests();
        remote_->pageCap = 1000;
        RepositorySetup s;
        s.supportDirectory = dir_.path();
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = QStringLiteral("https://a.example.test");
        s.env = env;
        s.remote = remote_;
        s.makeQueue = [this](DatabaseFactory&, const QString&) {
            auto q = std::make_unique<fakes::FakeOfflineQueue>();
            // Taken before the move below, after which q no longer points at the queue.
            queue_ = q.get();
            return std::unique_ptr<OfflineRequestQueue>(std::move(q));
        };
        AppRepository::configure(s);
        ShellPorts ports;
        ports.permissions = &permissions_;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return clockNow_; };
        // The shell puts no tick of its own on the shared scheduler, which the test expecting
        // nothing pending depends on.
        ports.tickClock = false;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        // Starts on downtime, so the controller counts as shown and reacts to filter changes at
        // once.
        shell_->goTo(NavId::downtime);
    }
    void TearDown() override {
        // Whatever the registry owns is destroyed while the repository is still open, in case it
        // needs it on the way out.
        registry_.clear();
        AppRepository::close();
    }

    // Rows on the server and in the mirror alike.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        const auto& adapter = brick::supabaseMappings().get<R>();
        auto& table = remote_->rows[adapter.backendTable()];
        // Rows are appended, not replaced: serving the same id twice leaves two rows on the
        // server.
        for (const auto& r : rows) table.append(adapter.toSupabase(r));
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    void standardSites() { serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")}); }

    // Without init the controller has neither loaded nor started its clock, and the test calls the
    // steps itself. The test owns the result, which holds pointers into this fixture and goes at
    // the end of the test body, before TearDown().
    std::unique_ptr<DowntimeController> make(bool init = false) {
        DowntimeSeams seams;
        seams.openStopReader = reader_;
        seams.tickClock = true;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        seams.clock = [this] { return clockNow_; };
        seams.writer = writer_;
        seams.gateway = &gateway_;
        auto c = std::make_unique<DowntimeController>(std::move(seams));
        if (init) {
            c->onInit();
            settle();
        }
        return c;
    }
    // Runs the events waiting on the Qt loop. It does not move virtual time; ticks need advance().
    static void settle() { QCoreApplication::processEvents(); }

    void showSite(const QString& code) {
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{code, code == "NPIT" ? "North Pit" : code}}));
    }
    // The shell's ruler on another period around a time.
    void showPeriod(RulerPeriod period, const QDateTime& around) {
        // The window comes from the default spec, not from the hours of the site row.
        const ShiftSpec spec;
        shell_->changeFilter(shell_->filter().copyWith(
            {.period = period, .window = spec.windowFor(around, period, ShiftType::day)}));
    }
    void advance(std::chrono::seconds s) {
        // The clock moves first, so a tick set off by the scheduler reads the new time. With a
        // long step, ticks due midway see the end time as well.
        clockNow_ = clockNow_.addSecs(s.count());
        scheduler_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(s));
    }
    AuthSetup authSetup() {
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://backend");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &http_;
        return setup;
    }
    // A signed-in user holding the permissions at the North Pit.
    AuthService& signIn(const QSet<QString>& atNorth, const QString& userId = QStringLiteral("u1")) {
        // An existing service is reused, so a second call changes the user and rights in place and
        // earlier references stay good.
        auto* auth = registry_.tryFind<AuthService>();
        if (!auth) auth = &registry_.put<AuthService>(std::make_unique<AuthService>(authSetup()));
        AppUser user;
        user.id = userId;
        user.email = userId + "@x.test";
        auth->user = user;
        auth->permissions = QSet<QString>{};
        auth->permissionsBySite = SitePermissions{{kNorth, atNorth}};
        return *auth;
    }
    // Counts fetched pages, not loads; a table that was never read gives 0.
    int reads(const QString& table) const { return remote_->fetchesOf.value(table); }
    // A write of the stop waiting in the request queue.
    void queueStopWrite(const QString& id) {
        // Uses the same backend address as SetUp(), so the request looks like one of this
        // repository's own. The queue must have been made by then.
        queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf("https://a.example.test", "downtime", id));
    }
};

}  // namespace qrd::test
