#pragma once
// What the strip's tests share: North Pit's 06:00 day and 12-hour shifts,
// the dates of June 2026 (the hour shown is Wednesday 10 June, 10:00), the
// boards' policies and the sites of the roster.
#include <QDate>
#include <QDateTime>

#include "app/core/instant.h"
#include "app/core/shift_pattern.h"
#include "app/modules/dashboard/dashboard_policy.h"
#include "app/records/site.h"

namespace qrd::strip_fixtures {

inline const ShiftSpec kSpec(6, 12);
inline QDate june(int d) { return QDate(2026, 6, d); }
// A local instant on the hour.
inline Instant L(const QDate& d, int h) {
    return *Instant::fromQDateTime(QDateTime(d, QTime(h, 0), Qt::LocalTime));
}

// An active site of that code and name.
inline Site site(const QString& code, const QString& name = QStringLiteral("North Pit")) {
    Site s;
    s.id = QStringLiteral("id-") + code;
    s.code = code;
    s.name = name;
    s.isActive = true;
    return s;
}

}  // namespace qrd::strip_fixtures
