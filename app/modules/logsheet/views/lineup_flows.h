#pragma once
// The line-up and support pieces of the logsheet page: the new-pair row
// under the cards and the support band, each with the program's flows.
//
//   fillLineupSlots(slots);   // in pageSlots(), one line
#include "app/modules/logsheet/views/new_pair_row.h"
#include "app/modules/logsheet/views/support_band.h"

namespace qrd {

struct SheetSlots;

// The program's flows of the new-pair row.
LineupFlows programLineupFlows();
// Fills the new-pair row and the support band.
void fillLineupSlots(SheetSlots& s, LineupFlows lineup = programLineupFlows(),
                     SupportFlows support = SupportFlows::program());

}  // namespace qrd
