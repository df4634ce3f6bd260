/*
 * Describes Rollover to the RecordAdapter base, as rollovers keyed by id, with the record Sent and
 * two of its fields held out.
 */
#include "brick/adapters/rollover_adapter.h"

namespace qrd::brick {

using Record = Rollover;

// createdAt and updatedAt are marked notSent, while capturedAt, the third timestamp, is not. The
// other 13 fields are unmarked and follow the record's Sent mode.
RolloverAdapter::RolloverAdapter()
    : RecordAdapter(QStringLiteral("Rollover"), QStringLiteral("rollovers"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(machineId),
                        QRD_FIELD(openingHours),
                        QRD_FIELD(closingHours),
                        QRD_FIELD(bcmFactor),
                        QRD_FIELD(block),
                        QRD_FIELD(notes),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(capturedAt),
                        QRD_FIELD(deviceId),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
