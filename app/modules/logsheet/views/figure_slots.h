#pragma once
// The sheet's figures and plan on the logsheet page: the sheet facts read
// from the controller, the KPI row and the shift shape band.
#include "app/modules/logsheet/views/logsheet_slots.h"

namespace qrd {

void fillFigureSlots(SheetSlots& s);

}  // namespace qrd
