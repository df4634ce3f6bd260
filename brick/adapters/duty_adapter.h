/*
 * Declares the adapter for Duty records; the constructor holds the mapping.
 */
#pragma once
#include "app/records/duty.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DutyAdapter final : public RecordAdapter<Duty> {
public:
    DutyAdapter();
};

}  // namespace qrd::brick
