#pragma once
// The strip at the foot of the shift panel from which the shift is sent for
// approval or approved: its advisories, the one button that runs the whole
// close-out (the meter round, the confirmation, the sign-off, the next
// shift) and, once signed, the shift's status.
#include <QFuture>
#include <memory>

#include "app/modules/logsheet/views/logsheet_panel.h"

namespace qrd {

class CloseOutDock : public PanelView {
public:
    CloseOutDock(LogsheetController& controller, std::shared_ptr<PanelFlows> flows, QWidget* parent = nullptr);

protected:
    QWidget* build() override;

private:
    QWidget* action(CloseOutPhase phase);
    QWidget* resolvedRow(CloseOutPhase phase);
    std::shared_ptr<PanelFlows> flows_;
};

namespace close_out_dock {

// The user approves and the crew never sent the shift up.
bool notSentUpByCrew(LogsheetController& c);
// The whole close-out of the sheet's shift, started by `origin`: refused
// with the gate's sentence when it is not enabled, one run per shift at a
// time; it stops quietly once origin has left the screen. Finishes when the
// run is over (failing with the sign-off's error).
QFuture<void> runCloseOut(QWidget* origin, LogsheetController& c, const PanelFlows& flows);

}  // namespace close_out_dock
}  // namespace qrd
