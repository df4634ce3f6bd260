/*
 * Builds the world a logsheet controller test runs in, plus small builders for the records it
 * works on. SetUp configures the repository, puts the session, shell and sync services into the
 * process-wide registry, signs the clerk in and seeds a few rows; a test then calls open() or
 * make() and passes the controller's futures to run(). Rows travel through serve(), which encodes
 * them for the in-memory backend and normally copies them to the local mirror as well, so the two
 * can also be made to differ. Shell, sync service and sheet read the time from clock(), which
 * moves only with scheduler_. TearDown undoes the setup in reverse, because the registry and the
 * repository outlive a single test.
 */
#pragma once
// The logsheet controller over a repository in a temporary folder, a backend
// in memory, the shell's controller and the session in the registry, and
// virtual time. North Pit (days 06:00 to 18:00) on Thursday 5 March 2026,
// 10:40 local time (UTC+2), with the day shift open.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/data/services/sync_service.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_logsheet_writer.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"

namespace qrd::test {

// Used both as the repository's backend address and for the writes made by queueWriteOf(), so a
// queued request names the same backend as the repository.
inline const QString kBackend = QStringLiteral("https://a.example.test");
inline const QString kSite = QStringLiteral("site-n");
inline const QString kOrg = QStringLiteral("org-k");
inline const QString kClerk = QStringLiteral("u-clerk");

// Takes wall-clock time in the local zone, so the result depends on the zone in force when it is
// called. Under the fixture's zone L(2026, 3, 5, 6) is 04:00 UTC.
inline Instant L(int y, int mo, int d, int h, int mi = 0) { return Instant::local(y, mo, d, h, mi); }

// A usable machine and an active material of the organisation.
inline Machine machineOf(const QString& id, const QString& fleetNo, MachineClass cls, const QString& site = kSite) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = site;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.active = true;
    m.status = MachineStatus::available;
    return m;
}

// The default factor of 12 differs from the 14.5 that line() and load() write, so a result shows
// which of the two it came from.
inline Material materialOf(const QString& id, const QString& name, qint64 sortOrder = 0, double factor = 12) {
    Material m;
    m.id = id;
    m.orgId = kOrg;
    m.name = name;
    m.kind = MaterialKind::coal;
    m.defaultFactor = factor;
    m.active = true;
    m.sortOrder = sortOrder;
    return m;
}

// A push of `machine` on North Pit's day shift (or `shiftId`): from `opening`
// hours at `rate` BCM an hour, closed at `closing` when given.
inline Rollover rolloverOf(const QString& id, const QString& machine, double opening, double rate,
                           std::optional<double> closing = std::nullopt,
                           const QString& shiftId = QStringLiteral("shift-day")) {
    Rollover r;
    r.id = id;
    r.orgId = kOrg;
    r.siteId = kSite;
    r.shiftId = shiftId;
    r.machineId = machine;
    r.openingHours = opening;
    // Stays empty when no closing reading is given, which leaves the push open.
    r.closingHours = closing;
    r.bcmFactor = rate;
    return r;
}

// Members are built in declaration order and destroyed in reverse, and the order matters: tz_ must
// precede start_, which is a local time, and scheduler_ and shiftStore_ must precede gateway_,
// which is constructed from them.
class LogsheetFixture : public ::testing::Test {
public:
    FixedTz tz_{"Africa/Johannesburg"};
    QDateTime start_{QDate(2026, 3, 5), QTime(10, 40)};
    FakeScheduler scheduler_;
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Owned by the repository, not the fixture. It is null until the repository asks makeQueue for
    // a queue, and must not be used after the repository is closed.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    fakes::FakeHttpClient http_;
    RecordingMessageSink messages_;
    // The shell's rights are separate from the session's: signIn() does not change them, so a test
    // that alters the clerk's rights leaves the shell's as they are here.
    FakePermissions shellRights_{{"dashboard.read", "site.read", "logsheet.capture"}, true};
    std::shared_ptr<fakes::RecordingLogsheetWriter> writer_ = std::make_shared<fakes::RecordingLogsheetWriter>();
    // This and the next two pointers refer to objects the registry owns; they are valid from SetUp
    // until TearDown removes them.
    AuthService* auth_ = nullptr;
    ShellController* shell_ = nullptr;
    SyncService* sync_ = nullptr;
    RepositoryShiftStore shiftStore_;
    ShiftGateway gateway_{&shiftStore_, scheduler_};
    std::unique_ptr<LogsheetController> sheet_;

    // The order counts: signIn() writes through auth_, so the session must be registered first,
    // and seedNorthPit() mirrors rows through the repository instance, so that must be configured
    // by then.
    void SetUp() override {
        configureRepository();
        AuthSetup session;
        session.backendUrl = QStringLiteral("http://backend");
        session.publicKey = QStringLiteral("key");
        session.auth = &http_;
        auth_ = &Registry::instance().put<AuthService>(std::make_unique<AuthService>(std::move(session)));
        ShellPorts ports;
        ports.permissions = &shellRights_;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return clock(); };
        ports.tickClock = false;
        shell_ = &Registry::instance().put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
        SyncService::Deps deps;
        deps.scheduler = &scheduler_;
        deps.clock = [this] { return clock(); };
        sync_ = &Registry::instance().put<SyncService>(std::make_unique<SyncService>(std::move(deps)));
        sync_->state = SyncState::offline;
        signIn(kClerk, {{kSite, {"logsheet.capture"}}});
        seedNorthPit();
    }

    // The sheet goes first because it was given raw pointers to the scheduler, the message sink
    // and the gateway and works beside the registered services. Those follow in reverse order of
    // registration, and the repository closes last, before dir_ deletes its folder.
    void TearDown() override {
        sheet_.reset();
        Registry::instance().remove<SyncService>({}, true);
        Registry::instance().remove<ShellController>({}, true);
        Registry::instance().remove<AuthService>({}, true);
        AppRepository::close();
    }

    void configureRepository() {
        RepositorySetup s;
        s.supportDirectory = dir_.path();
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = kBackend;
        s.env = env;
        s.remote = remote_;
        s.makeQueue = [this](DatabaseFactory&, const QString&) {
            auto q = std::make_unique<fakes::FakeOfflineQueue>();
            // The pointer is taken before ownership moves to the caller. If the repository builds
            // another queue, queue_ follows the newest one.
            queue_ = q.get();
            return std::unique_ptr<OfflineRequestQueue>(std::move(q));
        };
        AppRepository::configure(s);
    }

    // Virtual milliseconds are added to the fixed start: once the scheduler stands at 1,200,000
    // ms, 10:40 has become 11:00.
    QDateTime clock() const { return start_.addMSecs(scheduler_.now().count()); }
    Instant nowLocal() const { return *Instant::fromQDateTime(clock()); }

    // The user signed in with these rights: per site, "" for the organisation.
    void signIn(const QString& userId, const QMap<QString, QSet<QString>>& bySite, const QString& fullName = {}) {
        // Replaces the previous session's user and rights rather than adding to them. An empty map
        // leaves the user signed in with no rights.
        AppUser u;
        u.id = userId;
        u.email = userId + QStringLiteral("@kestrel.test");
        if (!fullName.isEmpty()) u.fullName = fullName;
        auth_->user = u;
        // The flat set is the union over the sites: {"site-n": {a}, "": {b}} gives {a, b}. Which
        // site a right belongs to is kept only in permissionsBySite.
        QSet<QString> all;
        for (const auto& codes : bySite) all += codes;
        auth_->permissions = all;
        auth_->permissionsBySite = bySite;
    }

    // Leaves onInit() to the caller, so a test can still change things before the sheet loads. A
    // second call destroys the earlier controller, and references to it become invalid.
    LogsheetController& make(bool tick = false) {
        LogsheetSetup s;
        s.tickClock = tick;
        s.writer = writer_;
        s.scheduler = &scheduler_;
        s.clock = [this] { return clock(); };
        s.messages = &messages_;
        s.gateway = &gateway_;
        sheet_ = std::make_unique<LogsheetController>(std::move(s));
        return *sheet_;
    }
    // Built, started and loaded.
    LogsheetController& open(bool tick = false) {
        auto& c = make(tick);
        c.onInit();
        settle();
        return c;
    }
    // Several passes are made because handling one event can post another. Virtual time does not
    // move here, so work that waits on scheduler_ needs the test to advance it.
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The command's answer once the event loop has run it out (30 s at most).
    template <class T>
    T run(QFuture<T> f) {
        settle();
        return qrd::testing::awaitResult(f);
    }
    // Settles again after completion, so follow-up events have run before the test looks at the
    // result; the overload that returns a value does not.
    void run(QFuture<void> f) {
        settle();
        qrd::testing::awaited(f);
        settle();
    }

    // ---- records ----
    static Site northPit() {
        Site s;
        s.id = kSite;
        s.orgId = kOrg;
        s.code = QStringLiteral("NPIT");
        s.name = QStringLiteral("North Pit");
        s.dayStartHour = 6;
        s.shiftHours = 12;
        s.isActive = true;
        return s;
    }
    static Shift shiftAt(const QString& id, const Instant& start, ShiftKind kind,
                         ShiftStatus status = ShiftStatus::in_progress) {
        Shift s;
        s.id = id;
        s.orgId = kOrg;
        s.siteId = kSite;
        // The date is the local day on which the shift starts, stored as midnight UTC. A night
        // starting at 18:00 on 4 March is dated 4 March although it ends on the 5th.
        s.shiftDate = Instant::utcMidnight(start.toLocal().date());
        s.shiftType = kind;
        s.startsAt = start.toUtc();
        // The twelve hours are fixed here and not read from northPit(), so a change to shiftHours
        // there must be made here too.
        s.endsAt = start.addSecs(12 * 3600).toUtc();
        s.status = status;
        s.tallyClerkId = kClerk;
        return s;
    }
    static Shift dayShift(ShiftStatus status = ShiftStatus::in_progress) {
        return shiftAt(QStringLiteral("shift-day"), L(2026, 3, 5, 6), ShiftKind::day, status);
    }
    // Ends at 06:00 on 5 March, exactly where dayShift() begins. It takes the default status, so
    // it is in progress as well.
    static Shift nightBefore() { return shiftAt(QStringLiteral("shift-night-4"), L(2026, 3, 4, 18), ShiftKind::night); }
    static Shift nightAfter() { return shiftAt(QStringLiteral("shift-night-5"), L(2026, 3, 5, 18), ShiftKind::night); }
    static LogsheetLine line(const QString& id, const QString& shiftId, const Instant& hour,
                             const QString& unit = QStringLiteral("ex01"), const QString& truck = QStringLiteral("dt01")) {
        LogsheetLine l;
        l.id = id;
        l.orgId = kOrg;
        l.siteId = kSite;
        l.shiftId = shiftId;
        // Stored in UTC: the 09:00 slot becomes 07:00.
        l.hourSlot = hour.toUtc();
        l.excavatorId = unit;
        l.truckId = truck;
        l.materialId = QStringLiteral("mat-coal");
        l.factor = 14.5;
        l.createdBy = kClerk;
        return l;
    }
    static ProductionTransaction load(const QString& id, const QString& shiftId, const Instant& hour,
                                      const QString& capturedBy = kClerk) {
        ProductionTransaction t;
        t.id = id;
        t.orgId = kOrg;
        t.siteId = kSite;
        t.shiftId = shiftId;
        // The line, unit and truck are fixed to match the seeded line-1. A load meant for another
        // line needs these fields overwritten.
        t.lineId = QStringLiteral("line-1");
        t.hourSlot = hour.toUtc();
        t.excavatorId = QStringLiteral("ex01");
        t.truckId = QStringLiteral("dt01");
        t.materialId = QStringLiteral("mat-coal");
        t.kind = TransactionKind::load;
        t.loads = 1;
        t.factor = 14.5;
        t.capturedBy = capturedBy;
        // Ten minutes into the slot: a load in the 09:00 hour is captured at 09:10.
        t.capturedAt = hour.addSecs(600).toUtc();
        return t;
    }

    // The plan filed for the day and the rate of the month.
    static void planned(LogsheetController& c, double dayBcm = 2400, bool rate = true) {
        // Writes straight into the controller, past the repository and the server. With rate false
        // the factor list is emptied, which gives a plan without a rate.
        SiteFactors f;
        f.id = QStringLiteral("sf-1");
        f.orgId = kOrg;
        f.siteId = kSite;
        f.period = Instant::utcMidnight(QDate(2026, 3, 1));
        f.bcmPerHour = 100;
        f.productiveHours = 20;
        c.siteFactors = rate ? QList<SiteFactors>{f} : QList<SiteFactors>{};
        ProductionPlan p;
        p.id = QStringLiteral("plan-1");
        p.orgId = kOrg;
        p.siteId = kSite;
        p.materialId = QStringLiteral("mat-coal");
        p.planDate = Instant::utcMidnight(QDate(2026, 3, 5));
        p.plannedBcm = dayBcm;
        p.shiftScope = PlanScope::both;
        c.plan = QList<ProductionPlan>{p};
        // Comes after both lists are set, so that anything reacting to it sees the plan and the
        // rate together.
        c.bump();
    }
    // Rows the server holds (and, with mirrored, the mirror too).
    template <class R>
    void serve(const QList<R>& rows, bool mirrored = true) {
        // The mapping supplies both the table name and the server's encoding. Rows are appended
        // without a check on id, so serving a record twice leaves two rows; replaceServed() avoids
        // that.
        const auto& remote = brick::supabaseMappings().get<R>();
        for (const R& r : rows) remote_->rows[remote.backendTable()].append(remote.toSupabase(r));
        if (mirrored) mirror(rows);
    }
    template <class R>
    void mirror(const QList<R>& rows) {
        RemoteAuthoritative(AppRepository::instance()).mirror(rows);
    }
    template <class R>
    void replaceServed(const QList<R>& rows) {
        // Only the server's table for this type changes. The mirror keeps its old rows, which sets
        // up a server that has moved on; an empty list leaves the table empty.
        const auto& remote = brick::supabaseMappings().get<R>();
        remote_->rows[remote.backendTable()].clear();
        for (const R& r : rows) remote_->rows[remote.backendTable()].append(remote.toSupabase(r));
    }
    template <class R>
    void queueWriteOf(const QString& id) {
        // Needs a queue to exist already, since queue_ is dereferenced without a check.
        queue_->waiting.append(
            fakes::FakeOfflineQueue::upsertOf(kBackend, brick::supabaseMappings().get<R>().backendTable(), id));
    }

    void seedNorthPit() {
        serve(QList<Site>{northPit()});
        serve(QList<Shift>{dayShift(), nightBefore()});
        serve(QList<LogsheetLine>{line(QStringLiteral("line-1"), QStringLiteral("shift-day"), L(2026, 3, 5, 9))});
        serve(QList<ProductionTransaction>{load(QStringLiteral("tx-1"), QStringLiteral("shift-day"), L(2026, 3, 5, 9))});
    }

    // Starts again from North Pit with these shifts on the server and in
    // the mirror, and nothing else but the first line and load.
    void reseed(const QList<Shift>& shiftRows) {
        // Both sides are emptied first because serve() only appends: otherwise the seeded shifts
        // would remain beside the new ones. An already open sheet is not reloaded here.
        AppRepository::resetLocalCache();
        remote_->rows.clear();
        serve(QList<Site>{northPit()});
        serve(shiftRows);
        // This line and its load refer to shift-day, so a list without that shift leaves them
        // pointing at one that is not served.
        serve(QList<LogsheetLine>{line(QStringLiteral("line-1"), QStringLiteral("shift-day"), L(2026, 3, 5, 9))});
        serve(QList<ProductionTransaction>{load(QStringLiteral("tx-1"), QStringLiteral("shift-day"), L(2026, 3, 5, 9))});
    }

    // Moves the sheet to the focused window of this instant by the ruler.
    void pinFocus(const Instant& at) { shell_->scrubTime = at.toQDateTime(); }
};

}  // namespace qrd::test
