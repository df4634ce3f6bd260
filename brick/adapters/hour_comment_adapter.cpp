/*
 * Maps HourComment records to the hour_comments table and sends them to the backend, apart from
 * the two row times.
 */
#include "brick/adapters/hour_comment_adapter.h"

namespace qrd::brick {

using Record = HourComment;

// The key is the comment's own id, not the shift, excavator and hour slot together, so this
// mapping alone does not stop two comments from landing on one slot.
HourCommentAdapter::HourCommentAdapter()
    : RecordAdapter(QStringLiteral("HourComment"), QStringLiteral("hour_comments"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(excavatorId),
                        QRD_FIELD(hourSlot),
                        QRD_FIELD(comment),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(capturedAt),
                        QRD_FIELD(deviceId),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
