/*
 * Maps ProductionPlan records to the production_plan table, keyed by id, with writes sent to the
 * backend.
 */
#include "brick/adapters/production_plan_adapter.h"

namespace qrd::brick {

using Record = ProductionPlan;

// updatedAt is marked mirrorOnly() instead of notSent(), the one such mark among these adapters,
// so don't swap one for the other.
ProductionPlanAdapter::ProductionPlanAdapter()
    : RecordAdapter(QStringLiteral("ProductionPlan"), QStringLiteral("production_plan"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(materialId),
                        QRD_FIELD(planDate),
                        QRD_FIELD(plannedBcm),
                        QRD_FIELD(shiftScope),
                        QRD_FIELD(notes),
                        QRD_FIELD(updatedAt).mirrorOnly(),
                    }) {}

}  // namespace qrd::brick
