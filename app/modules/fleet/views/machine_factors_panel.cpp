#include "app/modules/fleet/views/machine_factors_panel.h"

#include "app/modules/fleet/controllers/fleet_controller.h"

namespace qrd {

MachineFactorsPanel::MachineFactorsPanel(FleetController& controller, const Machine& machine, QWidget* parent)
    : QWidget(parent), controller_(controller), machine_(machine) {
    setObjectName(QStringLiteral("machine.factors_panel"));
}

void MachineFactorsPanel::setMachine(const Machine& machine) { machine_ = machine; }

}  // namespace qrd
