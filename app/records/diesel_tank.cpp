/*
 * Builds an edited copy of a tank, leaving the original untouched.
 */
#include "app/records/diesel_tank.h"

namespace qrd {

DieselTank DieselTank::copyWith(const Changes& c) const {
    DieselTank t = *this;
    if (c.code) t.code = *c.code;
    if (c.name) t.name = *c.name;
    if (c.capacityL) t.capacityL = c.capacityL;
    // Follows the capacityL assignment so that the flag wins when both are given.
    if (c.clearCapacity) t.capacityL = std::nullopt;
    if (c.endDate) t.endDate = c.endDate;
    if (c.endReason) t.endReason = c.endReason;
    t.primaryKey = std::nullopt;
    return t;
}

}  // namespace qrd
