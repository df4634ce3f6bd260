/*
 * Gives Rollover a concrete adapter type over shared RecordAdapter behaviour.
 */
#pragma once
#include "app/records/rollover.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class RolloverAdapter final : public RecordAdapter<Rollover> {
public:
    RolloverAdapter();
};

}  // namespace qrd::brick
