#pragma once
// Small records of one site ("s1") for the machine-hours tests.
#include <QList>
#include <QString>
#include <optional>

#include "app/core/report_window.h"
#include "app/records/downtime.h"
#include "app/records/machine.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/shift.h"
#include "app/modules/machine_hours/machine_hours_figures.h"

namespace qrd::mh_test {

// Local wall-clock times in March 2026 (Johannesburg: no daylight saving, two
// hours ahead of UTC, so a local reading differs from a UTC one).
inline Instant L(int day, int hour, int minute = 0) { return Instant::local(2026, 3, day, hour, minute); }

inline CountedWindow windowOf(Instant start, Instant end) {
    return CountedWindow::whole(TimeRange{start.toQDateTime(), end.toQDateTime()});
}

inline Machine machine(const QString& id, const QString& fleetNo, MachineClass c = MachineClass::excavator) {
    Machine m;
    m.id = id;
    m.siteId = QStringLiteral("s1");
    m.fleetNo = fleetNo;
    m.machineClass = c;
    m.active = true;
    m.status = MachineStatus::available;
    return m;
}

// Shifts are stored in UTC; the figures read them in local time.
inline Shift shift(const QString& id, Instant start, Instant end, ShiftKind kind = ShiftKind::day) {
    Shift s;
    s.id = id;
    s.siteId = QStringLiteral("s1");
    s.shiftType = kind;
    s.shiftDate = Instant::localMidnight(start.date());
    s.startsAt = start.toUtc();
    s.endsAt = end.toUtc();
    return s;
}

inline Downtime stop(const QString& id, std::optional<QString> machineId, DowntimeCategory c, Instant start,
              std::optional<Instant> end) {
    Downtime d;
    d.id = id;
    d.siteId = QStringLiteral("s1");
    d.machineId = std::move(machineId);
    d.category = c;
    d.stoppedAt = start.toUtc();
    if (end) d.resumedAt = end->toUtc();
    return d;
}

inline MachineMeterReading reading(const QString& id, const QString& machineId, const Shift& s, MeterKind kind,
                            double value) {
    MachineMeterReading r;
    r.id = id;
    r.siteId = QStringLiteral("s1");
    r.shiftId = s.id;
    r.machineId = machineId;
    r.kind = kind;
    r.reading = value;
    r.source = MeterSource::typed;
    r.readAt = kind == MeterKind::closing ? s.endsAt : s.startsAt;
    return r;
}

// An opening and a closing reading of one machine on one shift.
inline QList<MachineMeterReading> ran(const QString& machineId, const Shift& s, double from, double to) {
    return {reading(machineId + s.id + "o", machineId, s, MeterKind::opening, from),
            reading(machineId + s.id + "c", machineId, s, MeterKind::closing, to)};
}

// Functions, not constants: local times must be read under the test's time zone.
inline Shift dayShift() { return shift("day", L(2, 6), L(2, 18)); }
inline Shift nightShift() { return shift("night", L(2, 18), L(3, 6), ShiftKind::night); }

// A site machine's figures over a 12-hour window: its stop minutes and,
// when given, its counted meter tenths. The fleet number is the id in upper case.
inline MachineFigures fig(const QString& id, MachineClass c, qint64 eng = 0, qint64 ops = 0,
                          std::optional<qint64> tenths = std::nullopt) {
    MachineFigures f;
    f.machine = machine(id, id.toUpper(), c);
    f.time = MachineTime{.windowMinutes = 720, .engineeringMinutes = eng, .otherMinutes = ops, .meterTenths = tenths};
    if (tenths) f.meter.counted = 1;
    f.inFleet = true;
    return f;
}

}  // namespace qrd::mh_test
