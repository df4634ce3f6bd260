/*
 * Maps Downtime records to the downtime table, keyed by id, with writes sent to the backend. The
 * table name is singular, unlike most of its neighbours.
 */
#include "brick/adapters/downtime_adapter.h"

namespace qrd::brick {

using Record = Downtime;

// stoppedAt and resumedAt sit on one record, so a stop and its end share a row, and resumedBy and
// resolution are sent with it. Only createdAt and updatedAt are held back.
DowntimeAdapter::DowntimeAdapter()
    : RecordAdapter(QStringLiteral("Downtime"), QStringLiteral("downtime"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(machineId),
                        QRD_FIELD(category),
                        QRD_FIELD(description),
                        QRD_FIELD(attendedBy),
                        QRD_FIELD(comments),
                        QRD_FIELD(stoppedAt),
                        QRD_FIELD(resumedAt),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(capturedAt),
                        QRD_FIELD(deviceId),
                        QRD_FIELD(resumedBy),
                        QRD_FIELD(resolution),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
