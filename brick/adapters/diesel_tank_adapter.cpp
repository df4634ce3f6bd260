/*
 * Maps DieselTank records to the diesel_tanks table, keyed by id, and sends them to the backend.
 */
#include "brick/adapters/diesel_tank_adapter.h"

namespace qrd::brick {

using Record = DieselTank;

// endDate and endReason are sent, so ending a tank travels as an ordinary field change; createdAt
// and updatedAt are not.
DieselTankAdapter::DieselTankAdapter()
    : RecordAdapter(QStringLiteral("DieselTank"), QStringLiteral("diesel_tanks"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(code),
                        QRD_FIELD(name),
                        QRD_FIELD(capacityL),
                        QRD_FIELD(endDate),
                        QRD_FIELD(endReason),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
