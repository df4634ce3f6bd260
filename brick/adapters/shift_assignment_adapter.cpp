/*
 * Describes ShiftAssignment to the RecordAdapter base, as shift_assignments keyed by id.
 */
#include "brick/adapters/shift_assignment_adapter.h"

namespace qrd::brick {

using Record = ShiftAssignment;

// The list holds no orgId or siteId; shiftId is the link to the shift. All seven fields, createdAt
// included, follow Sent.
ShiftAssignmentAdapter::ShiftAssignmentAdapter()
    : RecordAdapter(QStringLiteral("ShiftAssignment"), QStringLiteral("shift_assignments"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(userId),
                        QRD_FIELD(roleCode),
                        QRD_FIELD(crew),
                        QRD_FIELD(notes),
                        QRD_FIELD(createdAt),
                    }) {}

}  // namespace qrd::brick
