#pragma once
// The words every fleet page uses for a machine's class, status and BCM
// method, and for a material's kind. A page that shows something else in
// their place says so itself.
//
//   machine_vocabulary::classLabel(MachineClass::water_truck)   // "Water truck"
#include <QString>

#include "app/records/enums.h"

namespace qrd::machine_vocabulary {

QString classLabel(MachineClass machineClass);
// One line on what the class does, as the editor's class picker shows it.
QString classDescription(MachineClass machineClass);
QString statusLabel(MachineStatus status);
QString methodLabel(BcmMethod method);
QString kindLabel(MaterialKind kind);

}  // namespace qrd::machine_vocabulary
