/*
 * Gives ProductionPlanTarget a concrete adapter type; behaviour is inherited, only the mapping is
 * its own.
 */
#pragma once
#include "app/records/production_plan_target.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ProductionPlanTargetAdapter final : public RecordAdapter<ProductionPlanTarget> {
public:
    ProductionPlanTargetAdapter();
};

}  // namespace qrd::brick
