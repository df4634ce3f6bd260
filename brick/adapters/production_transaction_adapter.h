/*
 * Gives ProductionTransaction a concrete adapter type that is built without arguments and cannot
 * be derived from.
 */
#pragma once
#include "app/records/production_transaction.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ProductionTransactionAdapter final : public RecordAdapter<ProductionTransaction> {
public:
    ProductionTransactionAdapter();
};

}  // namespace qrd::brick
