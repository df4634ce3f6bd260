#pragma once
// The pieces the program's logsheet page is built from. Each family of the
// page's views (cards, figures and plan, side panel, capture flows) puts its
// own pieces in here over the stand-ins, one call per family.
#include "app/modules/logsheet/views/logsheet_slots.h"

namespace qrd {

SheetSlots pageSlots();

}  // namespace qrd
