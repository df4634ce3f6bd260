#pragma once
// The mirror of one site for the logsheet benchmarks: 8 loading units and 40
// trucks (5 under each), today's day shift (12 hours, 480 lines, 2,000
// loads, 48 opening readings) and 30 earlier shifts of the same size, with
// the shell's controller at 17:30 of that shift; filled once for every run.
// SessionInRegistry signs the clerk in while a run needs it.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/data/remote_authoritative.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"

namespace qrd::bench::logsheet_mine {

using namespace north_pit;

inline constexpr int kUnits = 8;
inline constexpr int kTrucks = 40;
inline constexpr int kEarlierShifts = 30;

// The mirror, filled once for every run.
struct Mine {
    QTemporaryDir dir;
    QDateTime now;  // inside the shift to open
    Unplugged http;

    Mine() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());

        const QDate today = QDate::currentDate();
        now = QDateTime(today, QTime(17, 30));
        mirror.mirror(QList<Site>{site()});

        QList<Machine> machines;
        for (int i = 0; i < kUnits + kTrucks; ++i) {
            const QString fleetNo = (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("DT%1")).arg(i, 2, 10, QLatin1Char('0'));
            machines.append(machine(i, fleetNo, i < kUnits ? MachineClass::excavator : MachineClass::adt));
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
            const Shift sh = shift(idOf("shift", k), start, k == 0 ? ShiftStatus::in_progress : ShiftStatus::closed);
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

        putShell(now);
    }
    ~Mine() {
        removeShell();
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
    SessionInRegistry() { signIn(mine().http, QStringLiteral("clerk@bench.test"), QStringLiteral("logsheet.capture")); }
    ~SessionInRegistry() { signOut(); }
};

}  // namespace qrd::bench::logsheet_mine
