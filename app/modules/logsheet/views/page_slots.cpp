#include "app/modules/logsheet/views/page_slots.h"

namespace qrd {

SheetSlots pageSlots() {
    SheetSlots s = SheetSlots::standIns();
    // Each view family fills its own slots here, one line each.
    return s;
}

}  // namespace qrd
