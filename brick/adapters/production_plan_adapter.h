#pragma once
#include "app/data/models/production_plan.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ProductionPlanAdapter final : public RecordAdapter<ProductionPlan> {
public:
    ProductionPlanAdapter();
};

}  // namespace qrd::brick
