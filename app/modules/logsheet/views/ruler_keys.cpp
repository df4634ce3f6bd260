/*
 * Moves the logsheet's selected hour by a signed step, and registers that move with the shell
 * until the LogsheetRulerKeys object is destroyed.
 */
#include "app/modules/logsheet/views/ruler_keys.h"

#include "app/modules/logsheet/views/hour_cells.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

void stepSelectedHour(const CellContext& cell, int step, bool withUnit) {
    LogsheetController& c = *cell.controller;
    const QList<Instant> hours = c.hours();
    const Instant selected = c.selectedHour();
    int at = -1;
    for (int i = 0; i < hours.size(); ++i) {
        if (LogsheetController::sameSlot(hours[i], selected)) at = i;
    }
    const int next = at + step;
    // A selected hour missing from the list, or a step past either end, opens nothing: with 12
    // hours, index 11 plus 1 gives 12 and stops here.
    if (at < 0 || next < 0 || next >= hours.size()) return;
    openHour(cell, hours[next], withUnit);
}

LogsheetRulerKeys::LogsheetRulerKeys(LogsheetController& controller, ShellController& shell, QObject* parent)
    : QObject(parent), shell_(&shell) {
    // The shell keeps the handler, so it checks that the controller still exists.
    QPointer<LogsheetController> c = &controller;
    shell.setRulerStep(this, [c](int step) {
        if (c) stepSelectedHour(CellContext{c.data(), nullptr, {}, {}, false}, step, false);
    });
}

LogsheetRulerKeys::~LogsheetRulerKeys() {
    if (shell_) shell_->clearRulerStep(this);
}

}  // namespace qrd
