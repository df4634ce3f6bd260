/*
 * Declares the adapter for Device records, configured entirely by its constructor.
 */
#pragma once
#include "app/records/device.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DeviceAdapter final : public RecordAdapter<Device> {
public:
    DeviceAdapter();
};

}  // namespace qrd::brick
