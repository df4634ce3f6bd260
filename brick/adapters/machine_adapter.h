/*
 * Declares the adapter for Machine records, configured by its constructor.
 */
#pragma once
#include "app/records/machine.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MachineAdapter final : public RecordAdapter<Machine> {
public:
    MachineAdapter();
};

}  // namespace qrd::brick
