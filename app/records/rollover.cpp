/*
 * Builds an edited copy of a push, leaving the original as it was.
 */
#include "app/records/rollover.h"

namespace qrd {

Rollover Rollover::copyWith(const Changes& c) const {
    Rollover r = *this;
    if (c.openingHours) r.openingHours = *c.openingHours;
    if (c.closingHours) r.closingHours = c.closingHours;
    // Runs after the assignment above, so clearing beats a given reading.
    if (c.clearClosing) r.closingHours = std::nullopt;
    if (c.bcmFactor) r.bcmFactor = *c.bcmFactor;
    if (c.block) r.block = c.block;
    r.primaryKey = std::nullopt;
    return r;
}

}  // namespace qrd
