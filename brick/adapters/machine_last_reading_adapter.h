/*
 * Declares the adapter for MachineLastReading records, which are keyed by machine.
 */
#pragma once
#include "app/records/machine_last_reading.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MachineLastReadingAdapter final : public RecordAdapter<MachineLastReading> {
public:
    MachineLastReadingAdapter();
};

}  // namespace qrd::brick
