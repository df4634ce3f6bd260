/*
 * Declares the adapter for Downtime records, set up by its constructor.
 */
#pragma once
#include "app/records/downtime.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DowntimeAdapter final : public RecordAdapter<Downtime> {
public:
    DowntimeAdapter();
};

}  // namespace qrd::brick
