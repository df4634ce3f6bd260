/*
 * Each test fills a World and then asks it for a report. The free builders return a loose tank or
 * machine for the test to append to the World's lists itself, while the World's own methods append
 * the sheet, movement or hours row they make. Records point at each other only by id strings,
 * which nothing here checks. Nothing is cached: holders, the machine map and both reports are
 * worked out from the lists at each call, so whatever is filed or edited before the call counts.
 */
#pragma once
// A small diesel site for the diesel report tests: tanks, bowsers and
// machines, sheets and their movements, with builders that file each record
// in one line, and the two reports built over everything filed. Instants are
// local wall-clock times of March 2026; a test pins the zone before it files
// anything (Africa/Johannesburg, as the pits keep it).
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "app/core/diesel_ledger.h"
#include "app/modules/reports/diesel_report_figures.h"
#include "app/records/records.h"

namespace qrd::diesel_test {

// at(5, 19) is 19:00:00 on 5 March 2026.
inline Instant at(int day, int hour, int minute = 0, int second = 0) {
    return Instant::local(2026, 3, day, hour, minute, second);
}

// Shared by every builder and by holders(), so a record of another site has to have its siteId
// changed after it is built.
inline const QString kSite = QStringLiteral("S1");

// A tank without a capacity keeps capacityL empty, which is not the same as a capacity of zero.
inline DieselTank tank(const QString& id, const QString& code, const QString& name,
                       std::optional<double> capacity = std::nullopt) {
    DieselTank t;
    t.id = id;
    t.siteId = kSite;
    t.code = code;
    t.name = name;
    t.capacityL = capacity;
    return t;
}

inline Machine machine(const QString& id, const QString& fleet, MachineClass cls,
                       std::optional<QString> contractor = std::nullopt, std::optional<QString> reg = std::nullopt) {
    Machine m;
    m.id = id;
    m.siteId = kSite;
    m.fleetNo = fleet;
    m.machineClass = cls;
    m.active = true;
    m.contractor = std::move(contractor);
    m.registrationNo = std::move(reg);
    return m;
}

// The lists are open to the tests. userNames reaches only the sheet report; hourRows and
// shiftLengths reach only the summary.
struct World {
    QList<DieselTank> tanks;
    QList<Machine> machines;
    QList<DieselSheet> sheets;
    QList<DieselMovement> movements;
    QHash<QString, QString> userNames;
    QList<MachineShiftHours> hourRows;
    QHash<QString, double> shiftLengths;

    // A sheet of tank `tankId`; the reference stays good until the next sheet.
    DieselSheet& tankSheet(const QString& id, const QString& tankId) {
        DieselSheet s;
        s.id = id;
        s.siteId = kSite;
        // Each sheet gets a shift of its own: sheet "A" belongs to "shift-A", and that is the
        // shiftId to give hours() for the same shift.
        s.shiftId = QStringLiteral("shift-") + id;
        s.tankId = tankId;
        s.capturedBy = QStringLiteral("u-clerk");
        sheets << s;
        return sheets.last();
    }
    DieselSheet& bowserSheet(const QString& id, const QString& bowserId) {
        DieselSheet& s = tankSheet(id, QString());
        // tankSheet() stored an empty string, which still counts as a set tankId. Clearing it
        // leaves the bowser as the sheet's one holder.
        s.tankId = std::nullopt;
        s.bowserId = bowserId;
        return s;
    }
    // The reference stays good until the next movement.
    DieselMovement& issue(const QString& id, const QString& sheet, const QString& machineId, double litres,
                          Instant when, std::optional<double> before = std::nullopt,
                          std::optional<double> after = std::nullopt) {
        // The other movement builders also file through here and then alter the filed record in
        // place, so a field set here reaches them too.
        DieselMovement m;
        m.id = id;
        m.siteId = kSite;
        m.sheetId = sheet;
        m.kind = DieselMoveKind::issue;
        m.toMachineId = machineId;
        m.litres = litres;
        m.issuedAt = when;
        m.meterBefore = before;
        m.meterAfter = after;
        movements << m;
        return movements.last();
    }
    DieselMovement& transferToTank(const QString& id, const QString& sheet, const QString& tankId, double litres,
                                   Instant when) {
        DieselMovement& m = issue(id, sheet, QString(), litres, when);
        m.kind = DieselMoveKind::transfer;
        // The empty machine id passed to issue() would otherwise stay as a set value beside the
        // tank.
        m.toMachineId = std::nullopt;
        m.toTankId = tankId;
        return m;
    }
    DieselMovement& transferToMachine(const QString& id, const QString& sheet, const QString& machineId,
                                      double litres, Instant when) {
        DieselMovement& m = issue(id, sheet, machineId, litres, when);
        // toMachineId stays as issue() set it; only the kind differs.
        m.kind = DieselMoveKind::transfer;
        return m;
    }
    DieselMovement& delivery(const QString& id, const QString& sheet, double litres, Instant when,
                             std::optional<QString> supplier = std::nullopt) {
        DieselMovement& m = issue(id, sheet, QString(), litres, when);
        m.kind = DieselMoveKind::delivery;
        // A delivery names no destination, so only its sheetId ties it to a holder.
        m.toMachineId = std::nullopt;
        m.supplier = std::move(supplier);
        return m;
    }
    void hours(const QString& shiftId, const QString& machineId, std::optional<double> worked) {
        MachineShiftHours h;
        // For example "shift-A|M1". Filing the same pair twice appends a second row with the same
        // id rather than replacing the first.
        h.id = shiftId + u'|' + machineId;
        h.shiftId = shiftId;
        h.siteId = kSite;
        h.machineId = machineId;
        // An empty value files a row with no hours, distinct from a row of 0 hours.
        h.hoursWorked = worked;
        hourRows << h;
    }

    QList<DieselHolder> holders() const { return diesel_ledger::holdersAt(kSite, tanks, machines); }
    QHash<QString, Machine> machineById() const {
        QHash<QString, Machine> out;
        // When two machines share an id the later one wins, whereas sheet() returns the first
        // match.
        for (const Machine& m : machines) out.insert(m.id, m);
        return out;
    }
    const DieselSheet& sheet(const QString& id) const {
        for (const DieselSheet& s : sheets) {
            if (s.id == id) return s;
        }
        // Static because a reference is returned. An unknown id therefore gives a blank sheet
        // instead of a failure, so a mistyped id shows up only in the report's figures.
        static const DieselSheet none;
        return none;
    }
    // Matches on the key, and returns a copy because the list from holders() ends with the loop. A
    // sheet whose tank or bowser was not filed gets a blank holder.
    DieselHolder holderOf(const DieselSheet& s) const {
        for (const DieselHolder& h : holders()) {
            if (h.key() == s.holderKey()) return h;
        }
        return {};
    }

    DieselSheetReport sheetReport(const QString& id, const QString& shiftLabel = QStringLiteral("Day"),
                                  std::optional<Instant> shiftDate = Instant::local(2026, 3, 5),
                                  Instant now = at(5, 19)) const {
        const DieselSheet& s = sheet(id);
        const DieselHolder holder = holderOf(s);
        const QList<DieselHolder> all = holders();
        const QHash<QString, Machine> byId = machineById();
        const QString site = QStringLiteral("NPIT");
        // All sheets and movements go in, not just this sheet's, so picking the right ones is left
        // to the function under test. The named fields must keep the order in which the input
        // struct declares them.
        return diesel_report_figures::dieselSheetReport({.holder = holder,
                                                         .holders = all,
                                                         .machineById = byId,
                                                         .movements = movements,
                                                         .now = now,
                                                         .shiftDate = shiftDate,
                                                         .sheet = s,
                                                         .sheets = sheets,
                                                         .shiftLabel = shiftLabel,
                                                         .siteCode = site,
                                                         .userNames = userNames});
    }

    // now stays at 19:00 on 5 March whatever from and to are, unless the test passes its own.
    DieselSummaryReport summary(Instant from, Instant to, const QString& label = QStringLiteral("Today"),
                                Instant now = at(5, 19), double shiftHours = 12) const {
        const QList<DieselHolder> all = holders();
        const QHash<QString, Machine> byId = machineById();
        const QString site = QStringLiteral("NPIT");
        return diesel_report_figures::dieselSummaryReport({.from = from,
                                                           .to = to,
                                                           .holders = all,
                                                           .hourRows = hourRows,
                                                           .machineById = byId,
                                                           .movements = movements,
                                                           .now = now,
                                                           .periodLabel = label,
                                                           .sheets = sheets,
                                                           .shiftLengths = shiftLengths,
                                                           .shiftHours = shiftHours,
                                                           .siteCode = site});
    }
};

}  // namespace qrd::diesel_test
