/*
 * Gives ReleaseNote a concrete adapter type over the shared RecordAdapter behaviour.
 */
#pragma once
#include "app/records/release_note.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class ReleaseNoteAdapter final : public RecordAdapter<ReleaseNote> {
public:
    ReleaseNoteAdapter();
};

}  // namespace qrd::brick
