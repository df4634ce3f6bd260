/*
 * Declares the adapter for LogsheetLine records; the base class supplies the behaviour.
 */
#pragma once
#include "app/records/logsheet_line.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class LogsheetLineAdapter final : public RecordAdapter<LogsheetLine> {
public:
    LogsheetLineAdapter();
};

}  // namespace qrd::brick
