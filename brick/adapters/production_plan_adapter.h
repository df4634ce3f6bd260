/*
 * Gives ProductionPlan its own RecordAdapter type, whose argument-free constructor needs no
 * outside setup.
 */
#pragma once
#include "app/records/production_plan.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ProductionPlanAdapter final : public RecordAdapter<ProductionPlan> {
public:
    ProductionPlanAdapter();
};

}  // namespace qrd::brick
