#include "app/core/shift_window.h"

namespace qrd {

ShiftWindow ShiftWindow::containing(const ShiftSpec& spec, const QDateTime& instant) {
    const QDateTime local = instant.toLocalTime();
    const TimeRange range = spec.shiftOf(local);
    return {ShiftSpec::localAt(range.start.date(), 0), shiftKindOf(spec.typeAt(local)), range.start, range.end};
}

QString ShiftWindow::keyAt(const QString& siteId) const {
    return siteId + u'@' + start.toUTC().toString(Qt::ISODateWithMs);
}

bool ShiftWindow::matches(const Shift& shift, const QString& siteId) const {
    if (shift.siteId != siteId || shift.shiftType != kind) return false;
    // The start's wall clock read as UTC lies within a day of its moment (no
    // zone is a day off UTC): a shift further off is told apart without
    // reading the zone's rules, which every lookup of the sheet's shift asks.
    const qint64 wall = QDateTime(start.date(), start.time(), Qt::UTC).toMSecsSinceEpoch();
    if (qAbs(wall - shift.startsAt.msecsSinceEpoch()) > 86'400'000) return false;
    const auto own = Instant::fromQDateTime(start);
    return own && own->toUtc().isSameMoment(shift.startsAt.toUtc());
}

QList<QDateTime> ShiftWindow::hours() const {
    QList<QDateTime> out;
    const qint64 whole = start.msecsTo(end) / 3'600'000;
    out.reserve(whole > 0 ? whole : 0);
    for (qint64 i = 0; i < whole; ++i) out.append(start.addSecs(i * 3600));
    return out;
}

size_t qHash(const ShiftWindow& window, size_t seed) {
    return qHashMulti(seed, window.start.toMSecsSinceEpoch(), static_cast<int>(window.kind));
}

}  // namespace qrd
