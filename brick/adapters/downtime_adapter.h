#pragma once
#include "app/data/models/downtime.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DowntimeAdapter final : public RecordAdapter<Downtime> {
public:
    DowntimeAdapter();
};

}  // namespace qrd::brick
