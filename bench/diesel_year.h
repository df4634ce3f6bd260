/*
 * Builds in memory a repeatable set of linked diesel records for the benchmarks to read directly
 * or mirror into a store. make() works from the outside in, because each record takes ids from
 * those made before it: site, tank and machines, then the holders drawn from them, then each day's
 * shifts, sheets and movements. A movement number and one pump meter per holder run on across the
 * days. One generator with a fixed seed supplies the varied values, so adding or moving a draw
 * changes the values after it. List order matters too: callers take the second-last sheet as the
 * tank's newest.
 */
#pragma once
// A year of one site's diesel for the diesel report benchmarks: the main
// tank T1 and the bowser DB01, a sheet of each on every production day's day
// shift (730 sheets), about 15 movements a sheet (11,000 in all: issues to
// 40 machines, transfers from the tank to the bowser, a delivery a day, one
// movement in 97 voided), pump meters that run on, a dip on every sheet, the
// day and night shifts of the year, and machine hours for the last seven
// production days. The year ends on 05/03/2026, local time.
#include <random>

#include <QHash>
#include <QList>
#include <QString>

#include "app/core/diesel_ledger.h"
#include "app/records/records.h"

namespace qrd::bench::diesel_year {

constexpr int kDays = 365;
constexpr int kMovements = 11000;
// Leaves out the bowser, so the machines list holds 41 entries.
constexpr int kMachines = 40;
inline const QString kSite = QStringLiteral("site-npit");
inline const QString kOrg = QStringLiteral("org-kestrel");

struct Year {
    Site site;
    QList<DieselTank> tanks;
    QList<Machine> machines;
    QHash<QString, Machine> machineById;
    QList<DieselHolder> holders;
    QList<Shift> shifts;
    QList<DieselSheet> sheets;
    QList<DieselMovement> movements;
    QList<MachineShiftHours> hours;  // the last seven production days
    QList<AppUser> users;
    // The first day shift's start and the last day's (05/03/2026 06:00).
    Instant first;
    Instant lastDay;
};

inline Year make() {
    Year y;
    std::mt19937 rng(11);
    y.site.id = kSite;
    y.site.orgId = kOrg;
    y.site.code = QStringLiteral("NPIT");
    y.site.name = QStringLiteral("North Pit");
    y.site.dayStartHour = 6;
    y.site.shiftHours = 12;
    y.site.isActive = true;
    DieselTank t1;
    t1.id = QStringLiteral("tank-t1");
    t1.orgId = kOrg;
    t1.siteId = kSite;
    t1.code = QStringLiteral("T1");
    t1.name = QStringLiteral("Main tank");
    t1.capacityL = 60000;
    y.tanks << t1;
    const MachineClass classes[] = {MachineClass::adt, MachineClass::excavator, MachineClass::dozer, MachineClass::fel,
                                    MachineClass::water_truck, MachineClass::adt, MachineClass::adt, MachineClass::grader};
    // The loop number is also the machine's place in y.machines: 0 is the bowser and 1 to 40 are
    // the machines that get fuel. The hours and movements below pick machines by that place.
    for (int m = 0; m <= kMachines; ++m) {
        Machine machine;
        machine.id = QStringLiteral("machine-%1").arg(m, 2, 10, QLatin1Char('0'));
        machine.orgId = kOrg;
        machine.siteId = kSite;
        machine.active = true;
        if (m == 0) {
            machine.fleetNo = QStringLiteral("DB01");
            machine.machineClass = MachineClass::diesel_bowser;
            machine.tankCapacityL = 9000;
        } else {
            machine.machineClass = classes[m % 8];
            machine.fleetNo = QStringLiteral("FL%1").arg(m, 2, 10, QLatin1Char('0'));
            machine.tankCapacityL = 900;
            machine.contractor = m % 3 == 0 ? std::optional<QString>(QStringLiteral("Haulco")) : std::nullopt;
            machine.registrationNo = QStringLiteral("CA %1").arg(1000 + m);
        }
        y.machines << machine;
        y.machineById.insert(machine.id, machine);
    }
    // Needs the tanks and machines filled in first. The sheet loop takes holder 0 as the tank and
    // holder 1 as the bowser, so this order must hold for a sheet's key to match its tankId or
    // bowserId.
    y.holders = diesel_ledger::holdersAt(kSite, y.tanks, y.machines);
    AppUser clerk;
    clerk.id = QStringLiteral("user-clerk");
    clerk.email = QStringLiteral("clerk@kestrel.test");
    clerk.fullName = QStringLiteral("Sipho Dlamini");
    y.users << clerk;

    y.lastDay = Instant::local(2026, 3, 5, 6);
    // Must stay kDays - 1 days before lastDay, as the loop counts forward from here: day 364 lands
    // on 05/03/2026.
    y.first = Instant::local(2025, 3, 6, 6);
    // 11,000 over 730 sheets gives 15 each with 50 left over. The first 50 sheets, those of days 0
    // to 24, take one more, so 50 x 16 + 680 x 15 comes to exactly kMovements.
    const qint64 perSheet = kMovements / (kDays * 2);
    const qint64 extra = kMovements % (kDays * 2);
    qint64 moveNo = 0;
    double pump[2] = {100000, 20000};
    for (int d = 0; d < kDays; ++d) {
        const Instant day = y.first.addSecs(qint64(d) * 24 * 3600);
        for (int night = 0; night < 2; ++night) {
            Shift s;
            s.id = QStringLiteral("shift-%1-%2").arg(d, 3, 10, QLatin1Char('0')).arg(night);
            s.orgId = kOrg;
            s.siteId = kSite;
            s.shiftDate = Instant::localMidnight(day.toLocal().date());
            s.shiftType = night ? ShiftKind::night : ShiftKind::day;
            s.crew = CrewCode(d % 3);
            s.startsAt = day.addSecs(night * 12 * 3600);
            s.endsAt = s.startsAt.addSecs(12 * 3600);
            s.status = d >= kDays - 2 ? ShiftStatus::pending_approval : ShiftStatus::closed;
            y.shifts << s;
            if (d >= kDays - 7) {
                for (int m = 1; m <= kMachines; ++m) {
                    MachineShiftHours h;
                    h.id = s.id + QStringLiteral("|") + y.machines[m].id;
                    h.shiftId = s.id;
                    h.siteId = kSite;
                    h.machineId = y.machines[m].id;
                    // Machines 13, 26 and 39 have a row with no hours. The others get 8 to 10.8,
                    // so machine 4 has 8 + 4 x 0.7 = 10.8.
                    h.hoursWorked = m % 13 == 0 ? std::nullopt : std::optional<double>(8 + (m % 5) * 0.7);
                    y.hours << h;
                }
            }
        }
        // The day shift was appended just before the night shift, so it is second from the end.
        // The reference holds because y.shifts does not grow while the sheets are made.
        const Shift& dayShift = y.shifts[y.shifts.size() - 2];
        for (int holder = 0; holder < 2; ++holder) {
            DieselSheet sheet;
            const QString key = y.holders[holder].key();
            sheet.id = DieselSheet::idFor(dayShift.id, key);
            sheet.orgId = kOrg;
            sheet.siteId = kSite;
            sheet.shiftId = dayShift.id;
            if (holder == 0) sheet.tankId = t1.id;
            else sheet.bowserId = y.machines[0].id;
            sheet.requisitionNo = 5000 + d * 2 + holder;
            sheet.capturedBy = clerk.id;
            sheet.createdAt = day;
            sheet.pumpOpen = pump[holder];
            const qint64 count = perSheet + (d * 2 + holder < extra ? 1 : 0);
            for (qint64 i = 0; i < count; ++i) {
                DieselMovement m;
                m.id = QStringLiteral("move-%1").arg(moveNo++, 5, 10, QLatin1Char('0'));
                m.orgId = kOrg;
                m.siteId = kSite;
                m.sheetId = sheet.id;
                m.shiftId = dayShift.id;
                m.capturedBy = clerk.id;
                // One movement every 40 minutes from 06:10. Even a sixteenth falls at 16:10,
                // before the 17:40 dip.
                m.issuedAt = day.addSecs(600 + i * 2400);
                m.capturedAt = m.issuedAt;
                // A tank sheet of 15 holds one delivery, two transfers (i = 5 and 11) and 12
                // issues. A bowser sheet holds issues only.
                if (holder == 0 && i == 0) {
                    m.kind = DieselMoveKind::delivery;
                    m.supplier = QStringLiteral("Fuelco");
                    m.litres = 8000;
                } else if (holder == 0 && i % 6 == 5) {
                    m.kind = DieselMoveKind::transfer;
                    m.toMachineId = y.machines[0].id;
                    m.litres = 1500;
                } else {
                    m.kind = DieselMoveKind::issue;
                    const int target = 1 + int(rng() % kMachines);
                    m.toMachineId = y.machines[target].id;
                    m.litres = 80 + int(rng() % 500) + (rng() % 2 ? 0.5 : 0);
                    m.machineReading = 1000 + d * 10.5 + target;
                    m.workType = QStringLiteral("Haul, ramp");
                    m.driverName = QStringLiteral("Driver %1").arg(target);
                    m.driverCoyNo = QStringLiteral("C-%1").arg(target);
                }
                // A delivery does not pass through the pump, so it gets no meter readings. For the
                // rest, each meterBefore equals the meterAfter of that holder's previous pumped
                // movement, across sheets as well.
                if (m.kind != DieselMoveKind::delivery) {
                    m.meterBefore = pump[holder];
                    pump[holder] += m.litres;
                    m.meterAfter = pump[holder];
                }
                // moveNo has already moved on, so the first one voided is move-00096. Voiding
                // comes after the meter step, so a voided movement keeps its readings and the next
                // one still follows on from them.
                if (moveNo % 97 == 0) m = m.voided(m.issuedAt.addSecs(60), QStringLiteral("keyed twice"));
                y.movements << m;
            }
            // Every fifth day the close reads 12 above the last movement's meter. The 12 is not
            // added to pump, so the next sheet opens at that movement's reading.
            sheet.pumpClose = pump[holder] + (d % 5 == 0 ? 12 : 0);
            sheet.dipL = (holder == 0 ? 30000 : 5000) + int(rng() % 200);
            sheet.dipAt = day.addSecs(11 * 3600 + 40 * 60);
            // The same last two days whose shifts are pending approval keep their sheets unsigned.
            if (d < kDays - 2) {
                sheet.signedBy = clerk.id;
                sheet.signedAt = day.addSecs(12 * 3600 + 20 * 60);
            }
            y.sheets << sheet;
        }
    }
    return y;
}

}  // namespace qrd::bench::diesel_year
