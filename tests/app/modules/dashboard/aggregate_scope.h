/*
 * Turns day numbers and clock hours into the records an aggregate test needs. A day number becomes
 * a local date-time, then an instant or a shift window, and the record builders take these
 * together with plain string ids that tie the records to each other. The builders share no mutable
 * state: each call returns a fresh value, with the fields it doesn't name left at their defaults.
 * The last function puts one shift, its window, a clock and the materials into host inputs, to
 * which a test adds its own rows.
 */
#pragma once
// A small mine for the aggregate's tests: site "npit" with day start 6 and
// 12-hour shifts, in a zone without summer time, its materials, and builders
// of the records a scope holds.
#include <QDate>
#include <QDateTime>
#include <QTime>

#include "fakes/fake_aggregate_host.h"
#include "support/fixed_tz.h"

namespace qrd::dash_test {

inline const QString kSite = QStringLiteral("npit");

// 2026-06-01 is a Monday.
inline QDate day(int d) { return QDate(2026, 6, 1).addDays(d - 1); }
// Day numbers may run past the month's end, since day() adds days: at(31, 6) is 06:00 on 1 July.
// Hours may not: 24 makes an invalid QTime, so the next midnight is at(d + 1, 0).
inline QDateTime at(int d, int h, int mi = 0) { return QDateTime(day(d), QTime(h, mi), Qt::LocalTime); }
// Dereferences without a check, so the hour and minute must form a valid time.
inline Instant L(int d, int h, int mi = 0) { return *Instant::fromQDateTime(at(d, h, mi)); }

// The window's date is midnight of the day it starts on, so a window that crosses midnight still
// belongs to its first day.
inline ShiftWindow window(const QDateTime& start, const QDateTime& end, ShiftKind kind = ShiftKind::day) {
    return {QDateTime(start.date(), QTime(0, 0), Qt::LocalTime), kind, start, end};
}
inline ShiftWindow dayShift(int d) { return window(at(d, 6), at(d, 18)); }
// nightShift(2) runs from 18:00 on the 2nd to 06:00 on the 3rd and is dated the 2nd.
inline ShiftWindow nightShift(int d) { return window(at(d, 18), at(d + 1, 6), ShiftKind::night); }
// Spans the day shift and the night shift after it. Its kind stays the default, day, which shiftOf
// would copy into a shift made from it.
inline ShiftWindow productionDay(int d) { return window(at(d, 6), at(d + 1, 6)); }

inline Shift shiftOf(const QString& id, const ShiftWindow& w, ShiftStatus status = ShiftStatus::in_progress,
                     const QString& site = kSite) {
    // The shift date is the calendar date at UTC midnight, while start and end are real local
    // times converted to UTC. The two must not be compared as if they were on one scale.
    return {.id = id,
            .siteId = site,
            .shiftDate = Instant::utcMidnight(w.start.date()),
            .shiftType = w.kind,
            .startsAt = Instant::fromQDateTime(w.start)->toUtc(),
            .endsAt = Instant::fromQDateTime(w.end)->toUtc(),
            .status = status};
}

inline Material material(const QString& id, const QString& name, MaterialKind kind) {
    return {.id = id, .name = name, .kind = kind, .active = true};
}

// coal, waste, rehandle and the dozers' gain (a waste stream by name).
inline QHash<QString, Material> materials() {
    // The dozer material has the same kind as "waste", so only its id and name set it apart. The
    // name has a space at each end, so a plain comparison with "Dozer Gain" fails.
    return fakes::FakeAggregateHost::byId(QList<Material>{
        material("coal", "Coal", MaterialKind::coal),
        material("waste", "2 burden", MaterialKind::waste),
        material("rehandle", "Rehandle", MaterialKind::rehandle),
        material("dozer", " Dozer Gain ", MaterialKind::waste),
    });
}

inline Machine machine(const QString& id, MachineClass cls, MachineStatus status = MachineStatus::available,
                       bool active = true, const QString& site = kSite) {
    return {.id = id, .siteId = site, .fleetNo = id, .machineClass = cls, .status = status, .active = active};
}

inline LogsheetLine line(const QString& id, const QString& shiftId, const Instant& hour, const QString& excavator,
                         const QString& truck, std::optional<QString> block = std::nullopt,
                         std::optional<QString> createdBy = std::nullopt) {
    return {.id = id,
            .siteId = kSite,
            .shiftId = shiftId,
            .hourSlot = hour,
            .excavatorId = excavator,
            .truckId = truck,
            .block = std::move(block),
            .createdBy = std::move(createdBy)};
}

inline ProductionTransaction load(const QString& shiftId, const QString& lineId, const Instant& hour,
                                  const QString& excavator, const QString& truck, const QString& materialId,
                                  qint64 loads, double factor, std::optional<double> bcm = std::nullopt) {
    // The id joins shift, line, hour and material, so two loads alike in these four share an id
    // even if truck or count differ. The volume is stored as given and is not worked out from
    // loads and factor.
    return {.id = shiftId + lineId + QString::number(hour.msecsSinceEpoch()) + materialId,
            .siteId = kSite,
            .shiftId = shiftId,
            .lineId = lineId,
            .hourSlot = hour,
            .excavatorId = excavator,
            .truckId = truck,
            .materialId = materialId,
            .kind = TransactionKind::load,
            .loads = loads,
            .factor = factor,
            .bcm = bcm};
}

inline ProductionTransaction stood(const QString& shiftId, const QString& lineId, const Instant& hour,
                                   const QString& excavator, const QString& truck, std::optional<QString> reason) {
    // Starts from a waste load of zero, so the id equals that of a waste load on the same line and
    // hour. A test that needs both must change one id.
    ProductionTransaction t = load(shiftId, lineId, hour, excavator, truck, "waste", 0, 0);
    t.kind = TransactionKind::stood;
    t.reason = std::move(reason);
    return t;
}

inline Rollover push(const QString& shiftId, const QString& machineId, double opening, std::optional<double> closing,
                     double factor, std::optional<QString> block = std::nullopt) {
    // The opening hours are part of the id, so one machine can have several pushes in a shift.
    // QString::number keeps six significant digits: 12345.67 and 12345.68 both give "12345.7".
    return {.id = shiftId + machineId + QString::number(opening),
            .siteId = kSite,
            .shiftId = shiftId,
            .machineId = machineId,
            .openingHours = opening,
            .closingHours = closing,
            .bcmFactor = factor,
            .block = std::move(block)};
}

inline ProductionPlan plan(const QString& materialId, int d, double bcm, PlanScope scope = PlanScope::both) {
    return {.id = materialId + QString::number(d) + enumName(scope),
            .siteId = kSite,
            .materialId = materialId,
            .planDate = Instant::utcMidnight(day(d)),
            .plannedBcm = bcm,
            .shiftScope = scope};
}

// Factors from the first of the month.
inline SiteFactors factors(std::optional<double> rate, std::optional<double> productive, double scheduled = 0,
                           double fatigue = 0, double other = 0, const QDate& from = QDate(2026, 6, 1)) {
    // The start date is in the id, so sets for different dates stay apart. Productive hours are
    // passed through and not derived from the scheduled hours less the losses.
    return {.id = "f" + from.toString(Qt::ISODate),
            .siteId = kSite,
            .period = Instant::utcMidnight(from),
            .bcmPerHour = rate,
            .scheduledHours = scheduled,
            .fatigueHours = fatigue,
            .otherLossHours = other,
            .productiveHours = productive};
}

// A stop of the machine (none: of the whole pit), open without `to`.
inline Downtime stop(const QString& id, std::optional<QString> machineId, DowntimeCategory category,
                     const Instant& from, std::optional<Instant> to = std::nullopt, const QString& shiftId = "s1",
                     const QString& site = kSite) {
    return {.id = id,
            .siteId = site,
            .shiftId = shiftId,
            .machineId = std::move(machineId),
            .category = category,
            .stoppedAt = from.toUtc(),
            .resumedAt = to ? std::optional<Instant>(to->toUtc()) : std::nullopt};
}

// A loading unit or plant with its own BCM an hour (none: without one).
inline Machine rated(const QString& id, MachineClass cls, std::optional<double> hourlyCubeRate) {
    Machine m = machine(id, cls);
    m.hourlyCubeRate = hourlyCubeRate;
    return m;
}

// A machine's hours on a shift that starts at `start`; none: no hours given.
inline MachineShiftHours hoursRow(const QString& id, const QString& shiftId, const QString& machineId,
                                  const Instant& start, std::optional<double> worked,
                                  ShiftKind kind = ShiftKind::day) {
    return {.id = id,
            .shiftId = shiftId,
            .siteId = kSite,
            .machineId = machineId,
            .shiftStartsAt = start.toUtc(),
            .shiftType = kind,
            .hoursWorked = worked};
}

// A meter reading of the machine on the shift, captured at `captured`.
inline MachineMeterReading meterReading(const QString& id, const QString& shiftId, const QString& machineId,
                                        MeterKind kind, std::optional<double> value, const Instant& captured,
                                        MeterSource source = MeterSource::typed) {
    // Reading time and capture time are the same instant; a test that needs them to differ edits
    // the result.
    return {.id = id,
            .siteId = kSite,
            .shiftId = shiftId,
            .machineId = machineId,
            .kind = kind,
            .reading = value,
            .source = source,
            .readAt = captured.toUtc(),
            .capturedBy = "u1",
            .capturedAt = captured.toUtc()};
}

// A host over day `d`'s day shift "s1", running at 10:30, with the mine's materials.
inline fakes::FakeAggregateHost::Inputs dayShiftScope(int d = 2) {
    fakes::FakeAggregateHost::Inputs in;
    // Must agree with dayShift(), which is fixed at 06:00 to 18:00.
    in.spec = ShiftSpec(6, 12);
    in.window = dayShift(d);
    in.siteId = kSite;
    in.materialById = materials();
    in.shifts = {shiftOf("s1", in.window)};
    // A copy by value: a shift added to one list afterwards does not appear in the other.
    in.recentShifts = in.shifts;
    in.now = L(d, 10, 30);
    in.hourNow = L(d, 10);
    return in;
}

}  // namespace qrd::dash_test
