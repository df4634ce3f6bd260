#pragma once
// The machine-hours controller against a backend of its own with the demo
// mine at its pinned instant, signed in as the mine manager: the repository
// over it, the shell on the pinned clock and the session in the registry;
// and the same with North Pit's awkward records loaded (the
// machine_hours_cases fixture), with the figures worked out here from the
// server's own rows.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/program/program_adapters.h"
#include "devserver/backend_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {

// The demo mine's pinned instant. Its own name: an inline variable of the
// same name and another type in another test header of this binary would be
// folded into one symbol by the linker and read as garbage here.
inline const char* kMachineHoursDemoNow = "2026-03-05T10:40:00+02:00";

inline QSet<QString> idsOf(const QJsonArray& rows) {
    QSet<QString> out;
    for (const auto& r : rows) out.insert(r.toObject()["id"].toString());
    return out;
}

template <class T>
QSet<QString> idsOf(const QList<T>& rows) {
    QSet<QString> out;
    for (const auto& r : rows) out.insert(r.id);
    return out;
}

class MachineHoursOnline : public ::testing::Test {
protected:
    static inline PrivateDevserver* server_ = nullptr;
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    ScopedHttpClient authHttp_;
    MemoryPreferences authPrefs_;
    MemorySessionStore authStore_;
    std::unique_ptr<SessionPermissions> permissions_;
    QByteArray token_;
    std::unique_ptr<ShellController> shell_;
    QDateTime readClock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);

    static void SetUpTestSuite() {
        server_ = new PrivateDevserver;
        ASSERT_TRUE(server_->start({"--demo-now", kMachineHoursDemoNow}));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // The suite's backend.
    virtual PrivateDevserver* server() const { return server_; }

    void SetUp() override {
        PrivateDevserver* backend = server();
        ASSERT_NE(backend, nullptr);
        be_ = std::make_unique<Backend>(backend->info);
        ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
        const QJsonObject manager = backend->info.account("mine_manager");
        token_ = be_->token(manager["email"].toString());
        session_.set(manager["id"].toString(), QString::fromUtf8(token_));
        testing::configureOnline(dir_.path(), backend->info.url, backend->info.publicKey, session_);
        // What the sync service pulls at start: the sites and the fleet.
        ASSERT_TRUE(waitFor(RemoteAuthoritative().refresh<Site>([](const Site& s) { return s.id; })));
        ASSERT_TRUE(waitFor(RemoteAuthoritative().refresh<Machine>([](const Machine& m) { return m.id; })));
        // The rights the figures ask for are the signed-in manager's own.
        AuthSetup authSetup;
        authSetup.backendUrl = backend->info.url;
        authSetup.publicKey = backend->info.publicKey;
        authSetup.auth = &authHttp_;
        authSetup.preferences = &authPrefs_;
        authSetup.store = &authStore_;
        auto auth = std::make_unique<AuthService>(std::move(authSetup));
        auto signedIn = testing::awaited(auth->signIn(manager["email"].toString(), backend->info.demoPassword));
        ASSERT_TRUE(signedIn.isFinished());
        ASSERT_TRUE(auth->canAt(QStringLiteral("report.read"), kNorthPit));
        permissions_ = std::make_unique<SessionPermissions>(*auth);
        Registry::instance().put<AuthService>(std::move(auth));
        ShellPorts ports;
        ports.permissions = permissions_.get();
        ports.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime); };
        ports.tickClock = false;
        shell_ = std::make_unique<ShellController>(ports);
    }
    void TearDown() override {
        if (be_) be_->admin("DELETE", "/faults");
        shell_.reset();
        permissions_.reset();
        Registry::instance().remove<AuthService>({}, true);
        AppRepository::close();
    }

    // North Pit's last closed week: 26 February to 4 March.
    std::unique_ptr<MachineHoursController> week() {
        auto mh = std::make_unique<MachineHoursController>(shell_.get(), [this] { return readClock_; });
        mh->anchor = QDate(2026, 3, 4);
        mh->period = MhPeriod::week;
        return mh;
    }
    QJsonArray rest(const QString& path) { return be_->get("/rest/v1/" + path, token_).rows(); }
    void fault(const QJsonObject& rule, const QString& path) {
        QJsonObject r = rule;
        r["match"] = QJsonObject{{"path", path}, {"method", "GET"}};
        ASSERT_EQ(be_->admin("POST", "/faults", r).status, 201);
    }
};


// ---- North Pit's awkward records (the machine_hours_cases fixture) ---------

template <class T>
QList<T> recordsOf(const QJsonArray& rows) {
    const auto& remote = brick::supabaseMappings().get<T>();
    QList<T> out;
    for (const auto& r : rows) out.append(remote.fromSupabase(r.toObject()));
    return out;
}

// What a machine's row says, without the mirror keys the device's records
// carry: the time split, the meter, its segments and the stops charged.
inline QString digestOf(const MachineFigures& f) {
    QStringList stops;
    for (const auto& s : f.stops) {
        QString overlaps;
        for (const auto& o : s.overlaps) overlaps += QStringLiteral("~%1:%2").arg(o.other.id).arg(o.minutes);
        stops << QStringLiteral("%1:%2%3%4").arg(s.downtime.id).arg(s.minutes).arg(s.probablyForgotten ? "!" : "",
                                                                                     overlaps);
    }
    QStringList segments;
    for (const auto& seg : f.meter.setAside) {
        segments << QStringLiteral("%1>%2:%3").arg(seg.from.dial.id, seg.to.dial.id,
                                                  seg.setAside ? enumName(*seg.setAside) : QString());
    }
    QStringList chips;
    for (const auto c : f.chips()) chips << enumName(c);
    return QStringLiteral("%1 th=%2 eng=%3 ops=%4 smr=%5 counted=%6 bridged=%7 aside=[%8] stops=[%9] chips=[%10] "
                          "fleet=%11 voided=%12 over=%13")
        .arg(f.machine.fleetNo)
        .arg(f.time.windowMinutes)
        .arg(f.time.engineeringMinutes)
        .arg(f.time.otherMinutes)
        .arg(f.time.meterTenths ? QString::number(*f.time.meterTenths) : QStringLiteral("-"))
        .arg(f.meter.counted)
        .arg(f.meter.bridged)
        .arg(segments.join(','), stops.join(','), chips.join(','))
        .arg(f.inFleet)
        .arg(f.voidedStops)
        .arg(f.overShifts);
}

inline QMap<QString, QString> digestsOf(const MachineHoursFigures& figures) {
    QMap<QString, QString> out;
    for (const auto& f : figures.machines()) out.insert(f.machine.fleetNo, digestOf(f));
    return out;
}

class MachineHoursCases : public MachineHoursOnline {
protected:
    static inline PrivateDevserver* cases_ = nullptr;

    static void SetUpTestSuite() {
        cases_ = new PrivateDevserver;
        ASSERT_TRUE(cases_->start({"--demo-now", kMachineHoursDemoNow}));
        Backend be(cases_->info);
        const Answer loaded = be.admin("POST", "/fixture", {{"name", "machine_hours_cases"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.toStdString();
    }
    static void TearDownTestSuite() {
        delete cases_;
        cases_ = nullptr;
    }
    PrivateDevserver* server() const override { return cases_; }

    // The figures of the week, computed here from the server's own rows:
    // every shift, reading and stop of North Pit, the fleet, and the unended
    // lines of the window's shifts.
    MachineHoursFigures fromTheServer(MachineHoursController& mh) {
        const QList<Shift> shifts = recordsOf<Shift>(rest("shifts?site_id=eq." + kNorthPit));
        QList<MachineMeterReading> readings;
        QList<LogsheetLine> lines;
        for (const auto& shift : shifts) {
            readings += recordsOf<MachineMeterReading>(rest("machine_meter_readings?shift_id=eq." + shift.id));
        }
        for (const auto& shift : mh.shiftsInWindow()) {
            lines += recordsOf<LogsheetLine>(rest("logsheet_lines?end_date=is.null&shift_id=eq." + shift.id));
        }
        const QList<Machine> machines = recordsOf<Machine>(rest("machines"));
        const QList<Downtime> stops = recordsOf<Downtime>(rest("downtime?site_id=eq." + kNorthPit));
        const QDateTime hour = shell_->hourNow();
        return machineHoursFigures(true, mh.counted(), lines, machines,
                                   Instant::fromMSecsSinceEpoch(hour.toMSecsSinceEpoch()), readings, shifts, kNorthPit,
                                   stops);
    }
    std::unique_ptr<MachineHoursController> summaryWeek() {
        auto mh = week();
        mh->pickedSection = MachineHoursSection::summary;
        return mh;
    }
};


}  // namespace qrd::test
