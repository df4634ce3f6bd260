/*
 * Describes TruckClassFactor to the RecordAdapter base, as truck_class_factors keyed by id.
 */
#include "brick/adapters/truck_class_factor_adapter.h"

namespace qrd::brick {

using Record = TruckClassFactor;

// NeverSent stands for the whole record, so factor and the created and updated stamps need no
// marker. Should the mode become Sent, each of the 11 fields would need its own decision.
TruckClassFactorAdapter::TruckClassFactorAdapter()
    : RecordAdapter(QStringLiteral("TruckClassFactor"), QStringLiteral("truck_class_factors"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(machineClass),
                        QRD_FIELD(materialKind),
                        QRD_FIELD(factor),
                        QRD_FIELD(notes),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                        QRD_FIELD(createdBy),
                        QRD_FIELD(updatedBy),
                    }) {}

}  // namespace qrd::brick
