#include "app/modules/logsheet/views/page_slots.h"

#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/excavator_card.h"
#include "app/modules/logsheet/views/figure_slots.h"
#include "app/modules/logsheet/views/lineup_flows.h"
#include "app/modules/logsheet/views/logsheet_panel.h"

namespace qrd {

SheetSlots pageSlots() {
    SheetSlots s = SheetSlots::standIns();
    // Each view family fills its own slots here, one line each.
    fillCardSlots(s);
    fillFigureSlots(s, rolloverMachinePicker());
    fillPanelSlots(s);
    fillCaptureSlots(s);
    fillLineupSlots(s);
    return s;
}

}  // namespace qrd
