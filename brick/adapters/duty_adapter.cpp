/*
 * Maps Duty records to the duties table, keyed by id, as records the program never sends to the
 * backend.
 */
#include "brick/adapters/duty_adapter.h"

namespace qrd::brick {

using Record = Duty;

// createdAt and updatedAt are unmarked because NeverSent already holds for the whole record;
// switching to Sent would put them in play.
DutyAdapter::DutyAdapter()
    : RecordAdapter(QStringLiteral("Duty"), QStringLiteral("duties"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(name),
                        QRD_FIELD(sortOrder),
                        QRD_FIELD(notes),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
