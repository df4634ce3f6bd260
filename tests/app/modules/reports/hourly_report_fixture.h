/*
 * Sets up the input of one hourly report and runs it through hourly_report_figures::hourlyReport.
 * The World constructor fills in the shift, site factors, machines, materials and users, and
 * leaves lines, transactions, stops and rollovers empty for the builders to append to. Each
 * builder converts its instants to UTC, stamps the site and shift, takes an id from nextId and
 * returns a reference to the stored record so that a test can adjust it. report() hands over the
 * lists as they stand, so edits must come before that call.
 */
#pragma once
// A small North Pit for the hourly report's tests: the day shift of 5 March
// 2026 (06:00 to 18:00 in Johannesburg), two excavators, three trucks, two
// dozers and three materials, a planned rate of 100 BCM an hour, and
// builders that add one record from a few fields. Records carry UTC
// instants as the backend gives them; the hour and the clock are local.
// Build a World only while a FixedTz holds the zone.
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "app/modules/reports/hourly_report_figures.h"

namespace qrd::hourly_test {

inline const QString kSite = QStringLiteral("site-n");
inline const QString kOtherSite = QStringLiteral("site-s");
inline const QString kShift = QStringLiteral("shift-day");
inline const QString kEx1 = QStringLiteral("ex-1");
inline const QString kEx2 = QStringLiteral("ex-2");
inline const QString kT1 = QStringLiteral("truck-1");
inline const QString kT2 = QStringLiteral("truck-2");
inline const QString kT3 = QStringLiteral("truck-3");
inline const QString kDz1 = QStringLiteral("dozer-1");
inline const QString kDz2 = QStringLiteral("dozer-2");
inline const QString kCoal = QStringLiteral("mat-coal");
inline const QString kWaste = QStringLiteral("mat-waste");
inline const QString kRehandle = QStringLiteral("mat-rehandle");
inline const QString kClerk = QStringLiteral("user-clerk");
inline const QString kSupervisor = QStringLiteral("user-super");

// A local time on 5 March 2026.
inline Instant at(int hour, int minute = 0, int second = 0) { return Instant::local(2026, 3, 5, hour, minute, second); }

// The machine is active and belongs to kSite; a test that needs something else changes the entry
// in World::machines.
inline Machine machineOf(const QString& id, const QString& fleetNo, MachineClass cls) {
    Machine m;
    m.id = id;
    m.siteId = kSite;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.active = true;
    return m;
}

inline Material materialOf(const QString& id, const QString& name, MaterialKind kind, qint64 sortOrder) {
    Material m;
    m.id = id;
    m.name = name;
    m.kind = kind;
    m.sortOrder = sortOrder;
    m.active = true;
    return m;
}

struct World {
    Shift shift;
    QList<SiteFactors> factors;
    QList<LogsheetLine> lines;
    QList<Machine> machines;
    QList<Material> materials;
    QList<Rollover> rollovers;
    QList<Downtime> stops;
    QList<ProductionTransaction> tx;
    QList<AppUser> users;
    // Left unset unless a test fills it, and passed to the figures unchanged; unset and an empty
    // set are two different inputs.
    std::optional<QSet<QString>> diggers;
    // hour is the start of the reported hour and now is the clock. A test that moves one should
    // check the other, since their distance decides whether the hour still runs.
    Instant hour = at(10);
    Instant now = at(11, 20);  // the shift runs, the hour is past

    World() {
        shift.id = kShift;
        shift.siteId = kSite;
        shift.shiftDate = Instant::localMidnight(QDate(2026, 3, 5));
        shift.shiftType = ShiftKind::day;
        shift.crew = CrewCode::B;
        // Johannesburg is two hours ahead of UTC, so 06:00 local is stored as 04:00 UTC and 18:00
        // as 16:00 UTC.
        shift.startsAt = at(6).toUtc();
        shift.endsAt = at(18).toUtc();
        shift.status = ShiftStatus::in_progress;
        shift.tallyClerkId = kClerk;
        shift.supervisorId = kSupervisor;

        // Records refer to a machine by its id while the report prints the fleet number, so a load
        // by kT1 shows up as AD01.
        machines = {machineOf(kEx1, "EX01", MachineClass::excavator), machineOf(kEx2, "EX02", MachineClass::excavator),
                    machineOf(kT1, "AD01", MachineClass::adt),        machineOf(kT2, "AD02", MachineClass::adt),
                    machineOf(kT3, "AD03", MachineClass::adt),        machineOf(kDz1, "DZ01", MachineClass::dozer),
                    machineOf(kDz2, "DZ02", MachineClass::dozer)};
        materials = {materialOf(kCoal, "Coal", MaterialKind::coal, 1),
                     materialOf(kWaste, "Overburden", MaterialKind::waste, 2),
                     materialOf(kRehandle, "ROM rehandle", MaterialKind::rehandle, 3)};

        SiteFactors f;
        f.id = QStringLiteral("factors-mar");
        f.siteId = kSite;
        f.period = Instant::localMidnight(QDate(2026, 3, 1));
        f.bcmPerHour = 100;
        factors = {f};

        AppUser clerk;
        clerk.id = kClerk;
        clerk.email = QStringLiteral("clerk@kestrel.test");
        // The outer spaces are part of the test data: the printed heading must show the name
        // without them. The supervisor below has no full name, so that name has to come from the
        // first and last name.
        clerk.fullName = QStringLiteral(" Thandi Mokoena ");
        AppUser supervisor;
        supervisor.id = kSupervisor;
        supervisor.email = QStringLiteral("super@kestrel.test");
        supervisor.firstName = QStringLiteral("Sipho");
        supervisor.lastName = QStringLiteral(" Dlamini");
        users = {clerk, supervisor};
    }

    // Numbers the record by the total of all four lists, so ids differ even between kinds as long
    // as records are only appended. With three lines stored, the first load becomes tx-3. It must
    // run before the append, and removing a record would let a number come back.
    QString nextId(const char* kind) const {
        return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(lines.size() + tx.size() + stops.size() + rollovers.size());
    }

    // A line or a transaction of the shift in the hour slot.
    template <class Row>
    Row rowIn(const char* kind, const Instant& slot) const {
        // Row needs id, siteId, shiftId and hourSlot, which lines and transactions share; stops
        // and rollovers have no hour slot here and are filled by hand.
        Row row;
        row.id = nextId(kind);
        row.siteId = kSite;
        row.shiftId = kShift;
        row.hourSlot = slot.toUtc();
        return row;
    }

    LogsheetLine& line(const QString& ex, const QString& truck, const QString& material, const Instant& slot,
                       std::optional<QString> block = std::nullopt) {
        LogsheetLine l = rowIn<LogsheetLine>("line", slot);
        l.excavatorId = ex;
        l.truckId = truck;
        l.materialId = material;
        l.block = std::move(block);
        lines.append(l);
        // The reference points into the list, so use it before the next append, which may move the
        // elements.
        return lines.last();
    }

    // `loads` loads of `factor` BCM each in the hour slot, captured at `capturedAt`.
    ProductionTransaction& load(const QString& ex, const QString& truck, const QString& material, const Instant& slot,
                                const Instant& capturedAt, qint64 loads = 1, double factor = 10) {
        ProductionTransaction t = rowIn<ProductionTransaction>("tx", slot);
        t.excavatorId = ex;
        t.truckId = truck;
        t.materialId = material;
        // A negative count makes the record a reversal and the sign stays in loads; zero still
        // counts as a load.
        t.kind = loads < 0 ? TransactionKind::reversal : TransactionKind::load;
        t.loads = loads;
        t.factor = factor;
        t.capturedAt = capturedAt.toUtc();
        tx.append(t);
        return tx.last();
    }

    ProductionTransaction& stood(const QString& ex, const Instant& slot, std::optional<QString> reason) {
        ProductionTransaction t = rowIn<ProductionTransaction>("tx", slot);
        t.excavatorId = ex;
        t.kind = TransactionKind::stood;
        t.reason = std::move(reason);
        // A stood record takes no capture time from the caller: it is set five minutes into the
        // slot, so slot 10:00 gives 10:05.
        t.capturedAt = slot.addSecs(300).toUtc();
        tx.append(t);
        return tx.last();
    }

    // A stop of the machine, or of the whole pit without one.
    Downtime& stop(std::optional<QString> machine, DowntimeCategory category, const QString& description,
                   const Instant& stoppedAt, std::optional<Instant> resumedAt = std::nullopt) {
        Downtime d;
        d.id = nextId("stop");
        d.siteId = kSite;
        d.shiftId = kShift;
        d.machineId = std::move(machine);
        d.category = category;
        d.description = description;
        d.stoppedAt = stoppedAt.toUtc();
        // Without a resume time the field stays unset, which marks the stop as still open.
        if (resumedAt) d.resumedAt = resumedAt->toUtc();
        // The capture follows the stop by one minute, whether or not the machine has resumed.
        d.capturedAt = stoppedAt.addSecs(60).toUtc();
        stops.append(d);
        return stops.last();
    }

    Rollover& rollover(const QString& machine, double opening, std::optional<double> closing, double factor,
                       const Instant& capturedAt, std::optional<QString> block = std::nullopt) {
        Rollover r;
        r.id = nextId("rollover");
        r.siteId = kSite;
        r.shiftId = kShift;
        r.machineId = machine;
        r.openingHours = opening;
        // No closing reading means the rollover is still open; the text then prints its opening
        // hours and no volume.
        r.closingHours = closing;
        r.bcmFactor = factor;
        r.block = std::move(block);
        r.capturedAt = capturedAt.toUtc();
        rollovers.append(r);
        return rollovers.last();
    }

    // Nothing is cached: each call computes the report from the current members, so one World can
    // be changed and reported again.
    HourlyReport report() const {
        return hourly_report_figures::hourlyReport({
            .diggers = diggers,
            .factors = factors,
            .lines = lines,
            .machines = machines,
            .materials = materials,
            .rollovers = rollovers,
            .stops = stops,
            .transactions = tx,
            .users = users,
            .shift = shift,
            .site = QStringLiteral("NPIT"),
            .siteId = kSite,
            .hour = hour,
            .now = now,
        });
    }
};

}  // namespace qrd::hourly_test
