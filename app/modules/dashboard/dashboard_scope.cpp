/*
 * Works out which shifts the dashboard reads and how their rows are kept, from the time and shift
 * pattern passed in. Keys and signatures are text built from UTC instants, while shift and day
 * boundaries are worked out in local time. The read ranges bound the start times to fetch, and the
 * fetched rows of one shift are then packed under its history signature. No state is held between
 * calls.
 */
#include "app/modules/dashboard/dashboard_scope.h"

#include <QDateTime>
#include <algorithm>

namespace qrd {

QString ScopeLoad::toString() const {
    return QStringLiteral("ScopeLoad(%1, %2)").arg(key, enumName(phase));
}

namespace dashboard_scope {

namespace {

// A date that cannot be converted becomes the default `Instant` instead of an error.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }
QString utc(const Instant& t) { return t.toUtc().toIso(); }

}  // namespace

QString readKeyOf(const QString& siteId, const ShiftWindow& window) {
    return (siteId.isEmpty() ? QStringLiteral("-") : siteId) + QLatin1Char('|') + utc(instantOf(window.start)) +
           QLatin1Char('|') + utc(instantOf(window.end));
}

QString historySignature(const Shift& shift) {
    return enumName(shift.status) + QLatin1Char(':') + utc(shift.startsAt) + QLatin1Char(':') + utc(shift.endsAt);
}

bool isSettledHistory(const Shift& shift, const Instant& now, const ShiftSpec& spec) {
    if (shift.status != ShiftStatus::approved && shift.status != ShiftStatus::closed) return false;
    const QDateTime current = spec.startOfShift(now.toQDateTime().toLocalTime());
    // One minute before the current start lies in the previous shift. With shifts starting at
    // 06:00 and 18:00 and `now` at 20:00, `before` is 06:00: a shift that ended at 06:00 is
    // settled, the one that ended at 18:00 is not.
    const Instant before = instantOf(spec.startOfShift(current.addSecs(-60)));
    return !(before < shift.endsAt);
}

QList<InstantRange> shiftReadRanges(const Instant& now, const ShiftSpec& spec, const Instant& from,
                                    const Instant& to) {
    const auto dayStart = [&spec](const QDateTime& productionDay, int days) {
        const QDateTime d = productionDay.addDays(days);
        // Rebuilt from the calendar date, so the result falls on the day start hour whatever time
        // `productionDay` carries.
        return instantOf(QDateTime(d.date(), QTime(spec.dayStartHour(), 0), Qt::LocalTime));
    };
    const QDateTime fromDay = spec.productionDayOf(from.toQDateTime().toLocalTime());
    const QDateTime nowDay = spec.productionDayOf(now.toQDateTime().toLocalTime());
    const InstantRange window{dayStart(fromDay, -1), to};
    const InstantRange live{dayStart(nowDay, -1), dayStart(nowDay, 1)};
    // Both tests are strict, so ranges that only touch are merged too. With a day start of 06:00,
    // `from` on day 10, `to` at 06:00 on day 11 and `now` on day 12, the bands meet on day 11 and
    // become one range from day 9 to day 13.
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
    // Lists with nothing ended are shared as read rather than copied row by row.
    const auto ended = [](const auto& row) { return row.endDate.has_value(); };
    if (std::none_of(tx.begin(), tx.end(), ended)) {
        out.tx = tx;
    } else {
        for (const auto& t : tx) {
            if (!t.endDate) out.tx.append(t);
        }
    }
    if (std::none_of(lines.begin(), lines.end(), ended)) {
        out.lines = lines;
    } else {
        for (const auto& l : lines) {
            if (l.endDate) out.retiredLines.append(l);
            else out.lines.append(l);
        }
    }
    // These three lists go in as given, without a split by end date.
    out.hours = std::move(hours);
    out.rollovers = std::move(rollovers);
    out.readings = std::move(readings);
    return out;
}

}  // namespace dashboard_scope
}  // namespace qrd
