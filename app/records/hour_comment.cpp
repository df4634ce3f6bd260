/*
 * Builds an edited copy of an hour's note; an absent change keeps the old value, so it cannot
 * clear endDate.
 */
#include "app/records/hour_comment.h"

namespace qrd {

HourComment HourComment::copyWith(const Changes& c) const {
    HourComment h = *this;
    if (c.comment) h.comment = *c.comment;
    if (c.capturedAt) h.capturedAt = *c.capturedAt;
    if (c.endDate) h.endDate = c.endDate;
    if (c.endReason) h.endReason = c.endReason;
    h.primaryKey = std::nullopt;
    return h;
}

}  // namespace qrd
