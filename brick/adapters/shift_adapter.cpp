/*
 * Describes Shift to the RecordAdapter base, as shifts keyed by id, leaving every field on the
 * record's own write mode.
 */
#include "brick/adapters/shift_adapter.h"

namespace qrd::brick {

using Record = Shift;

// None of the 18 fields has a marker, so Sent covers createdAt and updatedAt as well as the
// openedAt, closedAt and approvedAt stamps. Holding one back takes a marker on its own entry.
ShiftAdapter::ShiftAdapter()
    : RecordAdapter(QStringLiteral("Shift"), QStringLiteral("shifts"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftDate),
                        QRD_FIELD(shiftType),
                        QRD_FIELD(crew),
                        QRD_FIELD(startsAt),
                        QRD_FIELD(endsAt),
                        QRD_FIELD(status),
                        QRD_FIELD(tallyClerkId),
                        QRD_FIELD(supervisorId),
                        QRD_FIELD(weather),
                        QRD_FIELD(notes),
                        QRD_FIELD(openedAt),
                        QRD_FIELD(closedAt),
                        QRD_FIELD(approvedAt),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
