/*
 * Declares the adapter for HourComment records, with all its setup in the constructor.
 */
#pragma once
#include "app/records/hour_comment.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class HourCommentAdapter final : public RecordAdapter<HourComment> {
public:
    HourCommentAdapter();
};

}  // namespace qrd::brick
