/*
 * Declares the adapter for MachineShiftHours records, which are never sent.
 */
#pragma once
#include "app/records/machine_shift_hours.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MachineShiftHoursAdapter final : public RecordAdapter<MachineShiftHours> {
public:
    MachineShiftHoursAdapter();
};

}  // namespace qrd::brick
