#include "app/core/shift_window.h"

#include "app/data/models/shift.h"

namespace qrd {

bool ShiftWindow::matches(const Shift& shift, const QString& siteId) const {
    return shift.siteId == siteId && shift.startsAt.toQDateTime().toUTC() == start.toUTC() && shift.shiftType == kind;
}

ShiftWindow ShiftWindow::containing(const ShiftSpec& spec, const QDateTime& instant) {
    const QDateTime local = instant.toLocalTime();
    const TimeRange range = spec.shiftOf(local);
    return {ShiftSpec::localAt(range.start.date(), 0), shiftKindOf(spec.typeAt(local)), range.start, range.end};
}

QString ShiftWindow::keyAt(const QString& siteId) const {
    return siteId + u'@' + start.toUTC().toString(Qt::ISODateWithMs);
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
