/*
 * Declares the adapter for DieselTank records; it adds only a constructor.
 */
#pragma once
#include "app/records/diesel_tank.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DieselTankAdapter final : public RecordAdapter<DieselTank> {
public:
    DieselTankAdapter();
};

}  // namespace qrd::brick
