/*
 * Declares the adapter for DieselMovement records; the base class does the work.
 */
#pragma once
#include "app/records/diesel_movement.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DieselMovementAdapter final : public RecordAdapter<DieselMovement> {
public:
    DieselMovementAdapter();
};

}  // namespace qrd::brick
