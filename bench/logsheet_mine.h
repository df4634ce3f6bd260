#pragma once
// The mirror of one site for the logsheet benchmarks: 8 loading units and 40
// trucks (5 under each), today's day shift (12 hours, 480 lines, 2,000
// loads, 48 opening readings) and 30 earlier shifts of the same size, with
// the shell's controller at 17:30 of that shift; filled once for every run.
// SessionInRegistry signs the clerk in while a run needs it.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/http_client.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "bench/program_slots.h"

namespace qrd::bench::logsheet_mine {

inline const QString kOrg = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kSite = QStringLiteral("22222222-2222-4222-8222-222222222222");
inline const QString kUser = QStringLiteral("33333333-3333-4333-8333-333333333333");
inline constexpr int kUnits = 8;
inline constexpr int kTrucks = 40;
inline constexpr int kEarlierShifts = 30;

class Unplugged final : public HttpClient {
public:
    void send(HttpRequest, Done done) override {
        done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("offline")));
    }
};

inline QString idOf(const char* kind, int a, int b = 0) {
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(a).arg(b);
}

// The mirror, filled once for every run.
struct Mine {
    QTemporaryDir dir;
    QDateTime now;  // inside the shift to open
    Unplugged http;

    Mine() {
        RepositorySetup s;
        s.supportDirectory = dir.path();
        EnvValues env;
        env.appEnv = QStringLiteral("bench");
        env.supabaseUrl = QStringLiteral("https://bench.example.test");
        s.env = env;
        AppRepository::configure(s);
        RemoteAuthoritative mirror(AppRepository::instance());

        const QDate today = QDate::currentDate();
        now = QDateTime(today, QTime(17, 30));
        Site site;
        site.id = kSite;
        site.orgId = kOrg;
        site.code = QStringLiteral("NPIT");
        site.name = QStringLiteral("North Pit");
        site.dayStartHour = 6;
        site.shiftHours = 12;
        site.isActive = true;
        mirror.mirror(QList<Site>{site});

        QList<Machine> machines;
        for (int i = 0; i < kUnits + kTrucks; ++i) {
            Machine m;
            m.id = idOf("machine", i);
            m.orgId = kOrg;
            m.siteId = kSite;
            m.fleetNo = (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("DT%1")).arg(i, 2, 10, QLatin1Char('0'));
            m.machineClass = i < kUnits ? MachineClass::excavator : MachineClass::adt;
            m.status = MachineStatus::available;
            m.active = true;
            machines.append(m);
        }
        mirror.mirror(machines);
        Material coal;
        coal.id = QStringLiteral("material-coal");
        coal.orgId = kOrg;
        coal.name = QStringLiteral("Coal");
        coal.defaultFactor = 14.5;
        coal.active = true;
        mirror.mirror(QList<Material>{coal});

        QList<Shift> shifts;
        QList<LogsheetLine> lines;
        QList<ProductionTransaction> tx;
        QList<MachineMeterReading> readings;
        // Shift 0 is today's day shift, the one to open; the earlier ones go
        // back a shift at a time, night and day.
        const Instant dayStart = Instant::local(today.year(), today.month(), today.day(), 6);
        for (int k = 0; k <= kEarlierShifts; ++k) {
            const Instant start = dayStart.addSecs(-12 * 3600 * qint64(k));
            const QDate day = start.date();
            Shift sh;
            sh.id = idOf("shift", k);
            sh.orgId = kOrg;
            sh.siteId = kSite;
            sh.shiftDate = Instant::utcMidnight(day);
            sh.shiftType = k % 2 == 0 ? ShiftKind::day : ShiftKind::night;
            sh.startsAt = start.toUtc();
            sh.endsAt = start.addSecs(12 * 3600).toUtc();
            sh.status = k == 0 ? ShiftStatus::in_progress : ShiftStatus::closed;
            shifts.append(sh);
            // 480 lines: every truck under its unit in each of 12 hours.
            for (int h = 0; h < 12; ++h) {
                for (int t = 0; t < kTrucks; ++t) {
                    LogsheetLine l;
                    l.id = idOf("line", k, h * kTrucks + t);
                    l.orgId = kOrg;
                    l.siteId = kSite;
                    l.shiftId = sh.id;
                    l.hourSlot = start.addSecs(h * 3600).toUtc();
                    l.excavatorId = idOf("machine", t % kUnits);
                    l.truckId = idOf("machine", kUnits + t);
                    l.materialId = coal.id;
                    l.factor = 14.5;
                    l.createdBy = kUser;
                    lines.append(l);
                }
            }
            for (int n = 0; n < 2000; ++n) {
                const LogsheetLine& l = lines[lines.size() - 480 + (n % 480)];
                ProductionTransaction p;
                p.id = idOf("tx", k, n);
                p.orgId = kOrg;
                p.siteId = kSite;
                p.shiftId = sh.id;
                p.lineId = l.id;
                p.hourSlot = l.hourSlot;
                p.excavatorId = l.excavatorId;
                p.truckId = l.truckId;
                p.materialId = l.materialId;
                p.kind = TransactionKind::load;
                p.loadNumber = n / 480 + 1;
                p.loads = 1;
                p.factor = 14.5;
                p.capturedBy = kUser;
                p.capturedAt = l.hourSlot.addSecs(60 + n % 3000);
                tx.append(p);
            }
            for (int r = 0; r < kUnits + kTrucks; ++r) {
                MachineMeterReading m;
                m.id = idOf("reading", k, r);
                m.orgId = kOrg;
                m.siteId = kSite;
                m.shiftId = sh.id;
                m.machineId = idOf("machine", r);
                m.kind = MeterKind::opening;
                m.reading = 1000.0 + r;
                m.source = MeterSource::typed;
                m.readAt = start.toUtc();
                m.capturedBy = kUser;
                m.capturedAt = start.toUtc();
                readings.append(m);
            }
        }
        mirror.mirror(shifts);
        mirror.mirror(lines);
        mirror.mirror(tx);
        mirror.mirror(readings);

        ShellPorts ports;
        ports.clock = [t = now] { return t; };
        ports.tickClock = false;
        Registry::instance().put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
    }
    ~Mine() {
        Registry::instance().remove<ShellController>({}, true);
        AppRepository::close();
    }
};

inline Mine* theMine = nullptr;

// Made on first use and dropped with the application, before static
// destruction: the shell's controller and the repository need Qt.
inline Mine& mine() {
    if (!theMine) {
        bench::takeProgramSlots([] {
            delete theMine;
            theMine = nullptr;
        });
        theMine = new Mine;
    }
    return *theMine;
}

// The signed-in clerk, in the registry while a run needs it.
struct SessionInRegistry {
    SessionInRegistry() {
        auto& m = mine();
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://bench");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &m.http;
        auto auth = std::make_unique<AuthService>(std::move(setup));
        AppUser me;
        me.id = kUser;
        me.email = QStringLiteral("clerk@bench.test");
        auth->user = me;
        auth->permissions = QSet<QString>{QStringLiteral("logsheet.capture")};
        auth->permissionsBySite = SitePermissions{{kSite, {QStringLiteral("logsheet.capture")}}};
        Registry::instance().put<AuthService>(std::move(auth));
    }
    ~SessionInRegistry() { Registry::instance().remove<AuthService>({}, true); }
};

}  // namespace qrd::bench::logsheet_mine
