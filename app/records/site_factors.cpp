#include "app/records/site_factors.h"

#include <algorithm>

namespace qrd {

Instant SiteFactors::startsOn() const {
    return Instant::localMidnight(effectiveFrom.value_or(period).toLocal().date());
}

std::optional<double> SiteFactors::perExcavatorDay() const {
    if (!bcmPerHour) return std::nullopt;
    const double hours =
        productiveHours ? *productiveHours : scheduledHours - fatigueHours - otherLossHours;
    return *bcmPerHour * std::max(0.0, hours);
}

}  // namespace qrd
