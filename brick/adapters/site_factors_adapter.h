/*
 * Gives SiteFactors a concrete adapter type whose constructor fixes the mapping.
 */
#pragma once
#include "app/records/site_factors.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class SiteFactorsAdapter final : public RecordAdapter<SiteFactors> {
public:
    SiteFactorsAdapter();
};

}  // namespace qrd::brick
