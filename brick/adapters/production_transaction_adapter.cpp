/*
 * Describes ProductionTransaction to the RecordAdapter base, as production_transactions keyed by
 * id; all the work is done by the constructor's arguments.
 */
#include "brick/adapters/production_transaction_adapter.h"

namespace qrd::brick {

using Record = ProductionTransaction;

// Sent applies to the record, and single fields opt out: bcm, endDate and endReason are marked
// notSent, which leaves 18 of the 21 fields unmarked. loads and factor are among the unmarked
// ones, and so is createdAt. A new field without a marker joins that group.
ProductionTransactionAdapter::ProductionTransactionAdapter()
    : RecordAdapter(QStringLiteral("ProductionTransaction"), QStringLiteral("production_transactions"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(lineId),
                        QRD_FIELD(hourSlot),
                        QRD_FIELD(excavatorId),
                        QRD_FIELD(truckId),
                        QRD_FIELD(materialId),
                        QRD_FIELD(kind),
                        QRD_FIELD(loadNumber),
                        QRD_FIELD(loads),
                        QRD_FIELD(factor),
                        QRD_FIELD(bcm).notSent(),
                        QRD_FIELD(reason),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(capturedAt),
                        QRD_FIELD(deviceId),
                        QRD_FIELD(endDate).notSent(),
                        QRD_FIELD(endReason).notSent(),
                        QRD_FIELD(createdAt),
                    }) {}

}  // namespace qrd::brick
