/*
 * Gives TruckClassFactor a concrete adapter type; it adds no state of its own.
 */
#pragma once
#include "app/records/truck_class_factor.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class TruckClassFactorAdapter final : public RecordAdapter<TruckClassFactor> {
public:
    TruckClassFactorAdapter();
};

}  // namespace qrd::brick
