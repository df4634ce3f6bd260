/*
 * Declares the adapter for MachineMeterReading records; the constructor gives the base its
 * mapping.
 */
#pragma once
#include "app/records/machine_meter_reading.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MachineMeterReadingAdapter final : public RecordAdapter<MachineMeterReading> {
public:
    MachineMeterReadingAdapter();
};

}  // namespace qrd::brick
