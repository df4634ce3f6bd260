/*
 * Gives Site a concrete adapter type over shared RecordAdapter behaviour.
 */
#pragma once
#include "app/records/site.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class SiteAdapter final : public RecordAdapter<Site> {
public:
    SiteAdapter();
};

}  // namespace qrd::brick
