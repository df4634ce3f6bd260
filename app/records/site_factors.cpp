/*
 * Works out a factor row's start day, productive hours and daily BCM.
 */
#include "app/records/site_factors.h"

#include <algorithm>

namespace qrd {

Instant SiteFactors::startsOn() const {
    return Instant::localMidnight(effectiveFrom.value_or(period).toLocal().date());
}

double SiteFactors::dayProductiveHours() const {
    const double hours = productiveHours ? *productiveHours : scheduledHours - fatigueHours - otherLossHours;
    // Losses above the scheduled hours, or a negative given value, come out as 0.
    return std::max(0.0, hours);
}

std::optional<double> SiteFactors::perExcavatorDay() const {
    if (!bcmPerHour) return std::nullopt;
    return *bcmPerHour * dayProductiveHours();
}

}  // namespace qrd
