#include "app/modules/dashboard/dashboard_scope.h"

#include <QDateTime>
#include <initializer_list>

namespace qrd {

QString ScopeLoad::toString() const {
    return QStringLiteral("ScopeLoad(%1, %2)").arg(key, enumName(phase));
}

namespace dashboard_scope {

namespace {

const QString kNull = QStringLiteral("null");

Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }
QString utc(const Instant& t) { return t.toUtc().toIso(); }
QString utc(const std::optional<Instant>& t) { return t ? utc(*t) : kNull; }
QString num(double x) { return QString::number(x, 'g', 17); }
QString num(const std::optional<double>& x) { return x ? num(*x) : kNull; }
QString num(qint64 x) { return QString::number(x); }
QString text(const QString& s) { return s; }
QString text(const std::optional<QString>& s) { return s ? *s : kNull; }
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString flag(const std::optional<bool>& b) { return b ? flag(*b) : kNull; }
template <class E>
QString name(E e) {
    return enumName(e);
}
template <class E>
QString name(const std::optional<E>& e) {
    return e ? enumName(*e) : kNull;
}
QString join(std::initializer_list<QString> parts) {
    QString out;
    bool first = true;
    for (const QString& p : parts) {
        if (!first) out += QLatin1Char(':');
        out += p;
        first = false;
    }
    return out;
}

}  // namespace

QString readKeyOf(const QString& siteId, const ShiftWindow& window) {
    return (siteId.isEmpty() ? QStringLiteral("-") : siteId) + QLatin1Char('|') + utc(instantOf(window.start)) +
           QLatin1Char('|') + utc(instantOf(window.end));
}

QString historySignature(const Shift& shift) {
    return join({name(shift.status), utc(shift.startsAt), utc(shift.endsAt)});
}

bool isSettledHistory(const Shift& shift, const Instant& now, const ShiftSpec& spec) {
    if (shift.status != ShiftStatus::approved && shift.status != ShiftStatus::closed) return false;
    const QDateTime current = spec.startOfShift(now.toQDateTime().toLocalTime());
    const Instant before = instantOf(spec.startOfShift(current.addSecs(-60)));
    return !(before < shift.endsAt);
}

QList<InstantRange> shiftReadRanges(const Instant& now, const ShiftSpec& spec, const Instant& from,
                                    const Instant& to) {
    const auto dayStart = [&spec](const QDateTime& productionDay, int days) {
        const QDateTime d = productionDay.addDays(days);
        return instantOf(QDateTime(d.date(), QTime(spec.dayStartHour(), 0), Qt::LocalTime));
    };
    const QDateTime fromDay = spec.productionDayOf(from.toQDateTime().toLocalTime());
    const QDateTime nowDay = spec.productionDayOf(now.toQDateTime().toLocalTime());
    const InstantRange window{dayStart(fromDay, -1), to};
    const InstantRange live{dayStart(nowDay, -1), dayStart(nowDay, 1)};
    if (!(to < live.start) && !(live.end < window.start)) {
        return {InstantRange{std::min(window.start, live.start), std::max(window.end, live.end)}};
    }
    return {window, live};
}

ShiftRows shiftRowsOf(const Shift& shift, const QList<ProductionTransaction>& tx, const QList<LogsheetLine>& lines,
                      QList<MachineShiftHours> hours, QList<Rollover> rollovers,
                      QList<MachineMeterReading> readings) {
    ShiftRows out;
    out.signature = historySignature(shift);
    for (const auto& t : tx) {
        if (!t.endDate) out.tx.append(t);
    }
    for (const auto& l : lines) {
        if (l.endDate) out.retiredLines.append(l);
        else out.lines.append(l);
    }
    out.hours = std::move(hours);
    out.rollovers = std::move(rollovers);
    out.readings = std::move(readings);
    return out;
}

// ---- signatures ----

QString signatureOf(const Site& r) {
    return join({r.id, r.code, flag(r.isActive), num(r.dayStartHour), num(r.shiftHours),
                 // read by the figures
                 text(r.name), flag(r.chargeWholePitStops), name(r.planCoalUnit), name(r.planRecovery)});
}

QString signatureOf(const Machine& r) {
    return join({r.id, r.fleetNo, name(r.status), flag(r.active), num(r.hourlyCubeRate),
                 // read by the figures
                 name(r.machineClass), r.siteId});
}

QString signatureOf(const Material& r) {
    return join({r.id, r.name, name(r.kind), flag(r.active),
                 // read by the figures
                 text(r.siteId)});
}

QString signatureOf(const SiteFactors& r) {
    return join({r.id, num(r.bcmPerHour), num(r.scheduledHours), num(r.fatigueHours), num(r.otherLossHours),
                 num(r.coalDensity), name(r.source),
                 // read by the figures
                 r.siteId, utc(r.period), num(r.productiveHours), num(r.rehandlePct), num(r.blastGainPct),
                 utc(r.effectiveFrom), utc(r.endDate)});
}

QString signatureOf(const TruckClassFactor& r) {
    return join({r.id, name(r.machineClass), name(r.materialKind), num(r.factor),
                 // read by the figures
                 r.siteId});
}

QString signatureOf(const MachineFactor& r) {
    return join({r.id, r.machineId, text(r.materialId), name(r.materialKind), name(r.basis), num(r.factor),
                 utc(r.effectiveFrom), utc(r.effectiveTo), utc(r.endDate)});
}

QString signatureOf(const SiteBreak& r) {
    return join({r.id, r.siteId, num(r.startMinute), num(r.minutes), num(r.days), utc(r.endDate)});
}

QString shiftSignature(const Shift& r) {
    return join({r.id, name(r.status), name(r.crew), text(r.tallyClerkId), text(r.supervisorId),
                 // read by the figures
                 name(r.shiftType), utc(r.startsAt), utc(r.endsAt), r.siteId, utc(r.shiftDate)});
}

QString recentShiftSignature(const Shift& r) {
    return join({r.id, name(r.status), name(r.shiftType), utc(r.startsAt), utc(r.endsAt), name(r.crew),
                 text(r.tallyClerkId),
                 // read by the figures
                 r.siteId, text(r.supervisorId), utc(r.shiftDate)});
}

QString stopShiftSignature(const Shift& r) {
    return join({r.id, name(r.status), name(r.crew), text(r.tallyClerkId), utc(r.startsAt),
                 // read by the figures
                 name(r.shiftType), utc(r.endsAt), r.siteId});
}

QString signatureOf(const MachineMeterReading& r) {
    return join({r.id, text(r.supersedes), name(r.kind), name(r.source), num(r.reading),
                 // read by the figures
                 r.machineId, r.shiftId, utc(r.readAt), flag(r.meterBreak)});
}

QString signatureOf(const UserSite& r) {
    return join({r.id, r.siteId, name(r.crew),
                 // read by the figures
                 r.userId});
}

QString signatureOf(const ProductionTransaction& r) {
    return join({r.id, num(r.loads), num(r.factor), num(r.bcm),
                 // read by the figures
                 r.shiftId, r.lineId, utc(r.hourSlot), r.excavatorId, r.truckId, r.materialId, name(r.kind),
                 text(r.reason), r.siteId});
}

QString lineSignature(const LogsheetLine& r) {
    return join({r.id, r.materialId, num(r.factor), r.excavatorId, r.truckId, text(r.block),
                 // read by the figures
                 r.shiftId, utc(r.hourSlot), text(r.createdBy), r.siteId});
}

QString retiredLineSignature(const LogsheetLine& r) {
    return join({r.id, r.shiftId, r.excavatorId, r.truckId,
                 // read by the figures
                 utc(r.hourSlot), r.materialId, text(r.block), utc(r.endDate), text(r.endMachineId)});
}

QString signatureOf(const Downtime& r) {
    return join({r.id, text(r.machineId), name(r.category), utc(r.stoppedAt), utc(r.resumedAt),
                 // read by the figures
                 r.siteId, r.shiftId});
}

QString signatureOf(const MachineShiftHours& r) {
    return join({r.id, num(r.opening), num(r.closing), num(r.hoursWorked), flag(r.closed), flag(r.meterBreak),
                 flag(r.spansPrior),
                 // read by the figures
                 r.machineId, r.shiftId, utc(r.shiftStartsAt), r.siteId});
}

QString signatureOf(const Rollover& r) {
    return join({r.id, num(r.openingHours), num(r.closingHours), num(r.bcmFactor), text(r.block),
                 // read by the figures
                 r.machineId, r.shiftId, r.siteId});
}

QString signatureOf(const ProductionPlan& r) {
    return join({r.id, num(r.plannedBcm), name(r.shiftScope),
                 // read by the figures
                 r.materialId, utc(r.planDate), r.siteId});
}

QString signatureOf(const DieselTank& r) {
    return join({r.id, r.code, r.name, num(r.capacityL), utc(r.endDate)});
}

QString signatureOf(const DieselSheet& r) {
    return join({r.id, num(r.pumpOpen), num(r.pumpClose), num(r.dipL), utc(r.dipAt), utc(r.signedAt),
                 text(r.signedBy), text(r.refNo),
                 r.requisitionNo ? num(*r.requisitionNo) : kNull});
}

QString signatureOf(const DieselMovement& r) {
    return join({r.id, num(r.litres), num(r.meterBefore), num(r.meterAfter), num(r.machineReading), utc(r.endDate),
                 utc(r.issuedAt), text(r.toMachineId), name(r.kind), r.sheetId, text(r.transferTo()),
                 text(r.workType)});
}

}  // namespace dashboard_scope
}  // namespace qrd
