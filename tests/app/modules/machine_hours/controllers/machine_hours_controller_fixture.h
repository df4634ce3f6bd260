/*
 * Builds a MachineHoursController over fakes whose clocks, rows and answers the test sets. SetUp
 * points AppRepository at the temporary folder, the in-memory backend and a fake queue, then
 * creates the shell that make() hands to the controller. Rows come from the builders and go into
 * the mirror, the server or both; ids are derived from the arguments, so the same arguments name
 * the same row on both sides. The registry and the repository outlive a test object, so TearDown
 * clears them for the next test.
 */
#pragma once
// The machine-hours controller's test bench: a mirror in a temporary folder,
// a backend in memory that honours queries, a scripted request queue and the
// shell in virtual time; records built from a few fields.
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/reactive/registry.h"
#include "app/core/shell/shell_filter.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_realtime_socket.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_session_control.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"

namespace qrd::mh_controller_test {

// The value is read in the zone in force, so a FixedTz has to be alive first: in Johannesburg, two
// hours ahead of UTC, L(2025, 3, 3, 6) is 04:00 UTC.
inline QDateTime L(int y, int mo, int d, int h, int mi = 0, int s = 0, int msec = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, msec), Qt::LocalTime);
}

inline Instant I(const QDateTime& local) { return Instant::fromMSecsSinceEpoch(local.toMSecsSinceEpoch()); }

inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");

inline Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    // A day start of 6 and shifts of 12 hours agree with shiftRow's 06:00 and 18:00; changing one
    // without the other would put a shift across two production days.
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

inline Machine machineRow(const QString& id, const QString& site, MachineClass cls, MachineStatus status = MachineStatus::available) {
    Machine m;
    m.id = id;
    m.orgId = QStringLiteral("org-1");
    m.siteId = site;
    m.fleetNo = id.toUpper();
    m.machineClass = cls;
    m.status = status;
    // Stays true even for a retired machine, so a test that retires one checks the status alone.
    m.active = true;
    return m;
}

// The shift of `day` (production day) and kind at a site, 06:00 and 18:00.
inline Shift shiftRow(const QString& site, const QDate& day, ShiftKind kind) {
    Shift s;
    // Gives ids such as shift|site-n|2025-03-03|night: a shift built twice is the same row, and a
    // test can look for a date inside an id.
    const QString tag = site + QLatin1Char('|') + day.toString(Qt::ISODate) + QLatin1Char('|') + enumName(kind);
    s.id = QStringLiteral("shift|") + tag;
    s.orgId = QStringLiteral("org-1");
    s.siteId = site;
    s.shiftDate = Instant::localMidnight(day);
    s.shiftType = kind;
    const QDateTime start = L(day.year(), day.month(), day.day(), kind == ShiftKind::day ? 6 : 18);
    s.startsAt = I(start);
    // The night of 3 March runs from 18:00 to 06:00 on 4 March, yet keeps 3 March as its shift
    // date.
    s.endsAt = I(start.addSecs(12 * 3600));
    s.status = ShiftStatus::closed;
    return s;
}

inline MachineShiftHours hoursRow(const Shift& shift, const QString& machine, double worked) {
    MachineShiftHours h;
    h.id = QStringLiteral("hours|") + shift.id + QLatin1Char('|') + machine;
    h.shiftId = shift.id;
    h.siteId = shift.siteId;
    h.machineId = machine;
    h.shiftStartsAt = shift.startsAt;
    h.shiftType = shift.shiftType;
    h.opening = 100;
    // The closing follows from the opening, so 9.5 hours worked reads 100 to 109.5 and the row
    // agrees with itself.
    h.closing = 100 + worked;
    h.hoursWorked = worked;
    h.closed = true;
    return h;
}

inline LogsheetLine lineRow(const Shift& shift, const QString& id, const QString& unit, const QString& truck) {
    // No end date is set, so the line counts as unended until a test gives it one.
    LogsheetLine l;
    l.id = id;
    l.orgId = QStringLiteral("org-1");
    l.siteId = shift.siteId;
    l.shiftId = shift.id;
    l.hourSlot = shift.startsAt;
    l.excavatorId = unit;
    l.truckId = truck;
    l.materialId = QStringLiteral("mat-1");
    l.factor = 1;
    return l;
}


// The row as the server answers a read of it: every backend column, those
// the program never sends included.
template <class T>
inline QJsonObject wire(const T& record) {
    QJsonObject row;
    for (const auto& f : brick::supabaseMappings().get<T>().fields()) {
        // Keys are backend column names, whereas the recorded queries name fields, such as
        // shiftId.
        if (f.onBackend()) row.insert(f.backendColumn, f.access().toJson(record));
    }
    return row;
}

class MachineHoursControllerTest : public ::testing::Test {
protected:
    // Declared before start_ because members are initialised in this order and start_ is a local
    // time.
    test::FixedTz tz_{"Africa/Johannesburg"};
    // Wednesday 5 March 2025, 10:40: the day shift runs; the night before has ended.
    QDateTime start_ = L(2025, 3, 5, 10, 40);
    test::FakeScheduler scheduler_;
    // Reading downtime and logsheets is left out; a test that opens those pages grants the
    // permission first.
    test::FakePermissions permissions_{{"dashboard.read", "site.read", "logsheet.capture", "report.read"}, true};
    MemoryPreferences preferences_;
    // Apart from the shell's clock, which reads start_, so a test can age earlier reads without
    // moving the shell's time.
    QDateTime readClock_ = start_;
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Borrowed: the queue's ownership passes to the repository, and this is null until makeQueue
    // has run.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    std::unique_ptr<ShellController> shell_;
    AuthService* auth_ = nullptr;
    fakes::FakeHttpClient http_;

    void SetUp() override {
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
            // Taken before the move, so that tests can still put waiting and refused writes into
            // the queue.
            queue_ = q.get();
            return std::unique_ptr<OfflineRequestQueue>(std::move(q));
        };
        AppRepository::configure(s);
        ShellPorts p;
        p.permissions = &permissions_;
        p.preferences = &preferences_;
        p.scheduler = &scheduler_;
        p.clock = [this] { return start_; };
        p.tickClock = false;
        shell_ = std::make_unique<ShellController>(p);
    }
    void TearDown() override {
        Registry::instance().remove<AuthService>({}, true);
        Registry::instance().remove<RealtimeService>({}, true);
        Registry::instance().remove<Preferences>({}, true);
        AppRepository::close();
        notUsedHere().set({});
    }

    std::unique_ptr<MachineHoursController> make() {
        return std::make_unique<MachineHoursController>(shell_.get(), [this] { return readClock_; });
    }

    // A signed-in user with these role grants (org-wide unless a site is given).
    AuthService& signIn(QList<RoleGrant> grants, SitePermissions bySite = {}) {
        AuthSetup setup;
        setup.auth = &http_;
        auto a = std::make_unique<AuthService>(setup);
        auth_ = a.get();
        AppUser u;
        u.id = QStringLiteral("user-1");
        a->user = u;
        QSet<QString> all;
        // The plain set is the union over the sites; where a code holds is told by
        // permissionsBySite alone.
        for (const auto& codes : bySite) all += codes;
        a->permissions = all;
        a->permissionsBySite = bySite;
        a->grants = grants;
        return Registry::instance().put<AuthService>(std::move(a));
    }

    void onScreen() { shell_->goTo(NavId::machineHours); }
    void offScreen() { shell_->goTo(NavId::dashboard); }

    // The mirror and the server hold the same rows.
    template <class T>
    void both(const QList<T>& rows) {
        mirrorOnly(rows);
        serverOnly(rows);
    }
    template <class T>
    void mirrorOnly(const QList<T>& rows) {
        RemoteAuthoritative().mirror(rows);
    }
    template <class T>
    void serverOnly(const QList<T>& rows) {
        auto& list = remote_->rows[brick::supabaseMappings().get<T>().backendTable()];
        // Rows are appended without a look for the same id, so a changed copy goes through
        // replaceOnServer instead.
        for (const auto& r : rows) list.append(wire(r));
    }
    template <class T>
    void replaceOnServer(const T& row) {
        auto& list = remote_->rows[brick::supabaseMappings().get<T>().backendTable()];
        for (auto& r : list) {
            if (r.value("id").toString() == row.id) r = wire(row);
        }
    }

    // Gives one entry per hours read, in the order asked and with repeats kept, so tests can check
    // both order and rereads.
    QStringList hoursReadShifts() const {
        QStringList out;
        for (const auto& q : remote_->readsOf("v_machine_shift_hours")) {
            for (const auto& c : q.where) {
                if (c.field == "shiftId") out << c.value.toString();
            }
        }
        return out;
    }

    // Runs what is pending for at most 10 ms; a held read stays held.
    static void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }
};

}  // namespace qrd::mh_controller_test
