#pragma once
// A month of one site's stops for the downtime benchmarks: the North Pit
// (day start 06:00, 12-hour shifts) with 60 machines of six classes, and
// stops spread at random over the month, a tenth of them whole-site stops
// and every 97th voided.
#include <QList>
#include <random>

#include "app/records/records.h"

namespace qrd::bench::downtime_month {

inline Site site() {
    Site s;
    s.id = "S1";
    s.code = "NPIT";
    s.name = "North Pit";
    s.dayStartHour = 6;
    s.shiftHours = 12;
    return s;
}

inline QList<Machine> fleet() {
    const MachineClass classes[] = {MachineClass::excavator, MachineClass::adt, MachineClass::rdt,
                                    MachineClass::dozer, MachineClass::fel, MachineClass::grader};
    QList<Machine> machines;
    for (int i = 0; i < 60; ++i) {
        Machine machine;
        machine.id = QStringLiteral("m-%1").arg(i);
        machine.siteId = "S1";
        machine.fleetNo = QStringLiteral("FL%1").arg(i, 2, 10, QLatin1Char('0'));
        machine.machineClass = classes[i % 6];
        machine.active = true;
        machines << machine;
    }
    return machines;
}

// The i-th stop, starting within `days` days of `start`, 10 minutes to 2 h 10 long.
inline Downtime stopAt(int i, const Instant& start, std::mt19937& rng, const QList<Machine>& machines, int days) {
    Downtime d;
    d.id = QStringLiteral("dt-%1").arg(i, 6, 10, QLatin1Char('0'));
    d.orgId = "O1";
    d.siteId = "S1";
    d.shiftId = "sh";
    if (i % 10 != 0) d.machineId = machines[int(rng() % machines.size())].id;
    d.category = DowntimeCategory(int(rng() % 9));
    d.description = "Stop";
    d.stoppedAt = start.addSecs(qint64(rng() % (qint64(days) * 24 * 3600)));
    d.resumedAt = d.stoppedAt.addSecs(600 + qint64(rng() % 7200));
    d.capturedBy = "u1";
    d.capturedAt = d.stoppedAt;
    if (i % 97 == 0) d.endDate = *d.resumedAt;
    return d;
}

}  // namespace qrd::bench::downtime_month
