/*
 * Turns tank figures into gauge wording and a colour role, with the same rounding for stock,
 * capacity, room and dip.
 */
#include "app/core/diesel_gauge.h"

#include <QStringList>
#include <cmath>

#include "app/core/fmt.h"

namespace qrd::diesel_gauge {

QString litres(double value) {
    const double whole = std::round(value);
    // The 0.05 band hides small fractions: 899.97 is 0.03 from 900 and is shown as a whole number,
    // while 899.9 is 0.1 away and keeps its decimal.
    if (std::abs(value - whole) < 0.05) return Fmt::loads(whole);
    return Fmt::bcm(value);
}

GaugeTone gaugeTone(double fraction) {
    if (fraction > 1 || fraction < 0.15) return GaugeTone::error;
    if (fraction >= 0.25) return GaugeTone::success;
    return GaugeTone::warning;
}

QString describeGauge(double stockL, double capacityL, std::optional<double> lastDipL) {
    QStringList parts{QStringLiteral("%1 of %2 L").arg(litres(stockL), litres(capacityL))};
    const double room = capacityL - stockL;
    parts << (room >= 0 ? QStringLiteral("room for %1 L").arg(litres(room))
                        : QStringLiteral("%1 L over the tank size").arg(litres(-room)));
    if (lastDipL) parts << QStringLiteral("last dip %1 L").arg(litres(*lastDipL));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace qrd::diesel_gauge
