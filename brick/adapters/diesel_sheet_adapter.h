/*
 * Declares the adapter for DieselSheet records, with its mapping in the constructor.
 */
#pragma once
#include "app/records/diesel_sheet.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class DieselSheetAdapter final : public RecordAdapter<DieselSheet> {
public:
    DieselSheetAdapter();
};

}  // namespace qrd::brick
