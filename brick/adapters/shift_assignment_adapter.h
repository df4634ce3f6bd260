/*
 * Gives ShiftAssignment a concrete adapter type that is built without any arguments.
 */
#pragma once
#include "app/records/shift_assignment.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ShiftAssignmentAdapter final : public RecordAdapter<ShiftAssignment> {
public:
    ShiftAssignmentAdapter();
};

}  // namespace qrd::brick
