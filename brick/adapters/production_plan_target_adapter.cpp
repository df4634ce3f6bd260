/*
 * Describes ProductionPlanTarget to the shared RecordAdapter base, under the name
 * production_plan_target with id as its key.
 */
#include "brick/adapters/production_plan_target_adapter.h"

namespace qrd::brick {

using Record = ProductionPlanTarget;

// The adapter as a whole is Sent; updatedAt is the one field set apart, as mirrorOnly, and the
// other seven have no marker.
ProductionPlanTargetAdapter::ProductionPlanTargetAdapter()
    : RecordAdapter(QStringLiteral("ProductionPlanTarget"), QStringLiteral("production_plan_target"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(month),
                        QRD_FIELD(materialId),
                        QRD_FIELD(targetBcm),
                        QRD_FIELD(notes),
                        QRD_FIELD(updatedAt).mirrorOnly(),
                    }) {}

}  // namespace qrd::brick
