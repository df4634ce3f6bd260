/*
 * Gives Shift a concrete adapter type with a fixed mapping.
 */
#pragma once
#include "app/records/shift.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ShiftAdapter final : public RecordAdapter<Shift> {
public:
    ShiftAdapter();
};

}  // namespace qrd::brick
