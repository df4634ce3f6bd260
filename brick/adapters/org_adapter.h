#pragma once
#include "app/data/models/org.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class OrgAdapter final : public RecordAdapter<Org> {
public:
    OrgAdapter();
};

}  // namespace qrd::brick
