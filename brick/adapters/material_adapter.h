/*
 * Declares the adapter for Material records, set up by its constructor.
 */
#pragma once
#include "app/records/material.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MaterialAdapter final : public RecordAdapter<Material> {
public:
    MaterialAdapter();
};

}  // namespace qrd::brick
