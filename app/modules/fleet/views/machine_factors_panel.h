#pragma once
// The machine's own BCM figures, on the machine page of a hauler or a dozer.
// It holds the machine it shows; the figures themselves are read from the
// fleet controller.
#include <QWidget>

#include "app/records/machine.h"

namespace qrd {

class FleetController;

class MachineFactorsPanel : public QWidget {
public:
    MachineFactorsPanel(FleetController& controller, const Machine& machine, QWidget* parent = nullptr);
    // Another machine, or the same one changed.
    void setMachine(const Machine& machine);
    const Machine& machine() const { return machine_; }

private:
    FleetController& controller_;
    Machine machine_;
};

}  // namespace qrd
