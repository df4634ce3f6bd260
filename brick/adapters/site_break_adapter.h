/*
 * Gives SiteBreak a concrete adapter type whose constructor fixes the mapping.
 */
#pragma once
#include "app/records/site_break.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class SiteBreakAdapter final : public RecordAdapter<SiteBreak> {
public:
    SiteBreakAdapter();
};

}  // namespace qrd::brick
