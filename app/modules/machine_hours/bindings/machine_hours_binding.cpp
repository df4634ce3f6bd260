#include "app/modules/machine_hours/bindings/machine_hours_binding.h"

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

namespace qrd {

void MachineHoursBinding::dependencies(BindingScope& scope) {
    scope.lazyPut<MachineHoursController>([] {
        auto controller = std::make_unique<MachineHoursController>();
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
