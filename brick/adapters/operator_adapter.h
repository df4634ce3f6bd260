/*
 * Declares the adapter for Operator records; its constructor supplies the mapping.
 */
#pragma once
#include "app/records/operator.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class OperatorAdapter final : public RecordAdapter<Operator> {
public:
    OperatorAdapter();
};

}  // namespace qrd::brick
