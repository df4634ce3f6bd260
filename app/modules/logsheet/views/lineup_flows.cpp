/*
 * Connects the page's slots to the widgets for new pairs and support. programLineupFlows supplies
 * the real dialogs, and fillLineupSlots stores factories that make the row and the band when
 * called.
 */
#include "app/modules/logsheet/views/lineup_flows.h"

#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/same_lineup_dialog.h"

namespace qrd {

LineupFlows programLineupFlows() {
    LineupFlows f;
    f.startExcavator = [](QWidget* w, LogsheetController& c, const std::optional<Machine>& unit) {
        return logsheet_widgets::startExcavatorFlow(w, c, unit);
    };
    f.sameLineUp = [](QWidget* w, LogsheetController& c, const QList<LogsheetLine>& pairs) {
        return logsheet_widgets::sameLineUpFlow(w, c, pairs);
    };
    return f;
}

void fillLineupSlots(SheetSlots& s, LineupFlows lineup, SupportFlows support) {
    // The flows are captured by value, since the factory runs after this function has returned and
    // its parameters are gone.
    s.newPairRow = [lineup](LogsheetController& c, const QList<Machine>& idle) -> QWidget* {
        return new NewPairRow({.controller = &c, .idle = idle, .flows = lineup});
    };
    s.supportBand = [support](LogsheetController& c) -> QWidget* { return new SupportBand(c, support); };
}

}  // namespace qrd
