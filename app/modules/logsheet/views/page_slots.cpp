#include "app/modules/logsheet/views/page_slots.h"

#include "app/modules/logsheet/views/logsheet_panel.h"

namespace qrd {

SheetSlots pageSlots() {
    SheetSlots s = SheetSlots::standIns();
    // Each view family fills its own slots here, one line each.
    fillPanelSlots(s);
    return s;
}

}  // namespace qrd
