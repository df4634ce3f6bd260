/*
 * Declares the adapter for Org records, configured by its constructor.
 */
#pragma once
#include "app/records/org.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class OrgAdapter final : public RecordAdapter<Org> {
public:
    OrgAdapter();
};

}  // namespace qrd::brick
