#pragma once
// The sheet's figures and plan on the logsheet page: the sheet facts read
// from the controller, the KPI row and the shift shape band, the plan notice
// and the not-started face's plan button, and the rollover band (which picks
// its dozer with `picker`).
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/rollover_band.h"

namespace qrd {

void fillFigureSlots(SheetSlots& s, RolloverPicker picker = {});

// The rollover band's picker on the program's machine picker.
RolloverPicker rolloverMachinePicker();

}  // namespace qrd
