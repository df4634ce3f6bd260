/*
 * Declares the adapter for MachineFactor records, with the mapping in its constructor.
 */
#pragma once
#include "app/records/machine_factor.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MachineFactorAdapter final : public RecordAdapter<MachineFactor> {
public:
    MachineFactorAdapter();
};

}  // namespace qrd::brick
