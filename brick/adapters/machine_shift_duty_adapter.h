/*
 * Declares the adapter for MachineShiftDuty records, with its mapping in the constructor.
 */
#pragma once
#include "app/records/machine_shift_duty.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MachineShiftDutyAdapter final : public RecordAdapter<MachineShiftDuty> {
public:
    MachineShiftDutyAdapter();
};

}  // namespace qrd::brick
