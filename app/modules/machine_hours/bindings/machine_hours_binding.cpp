/*
 * Gives the scope a factory that makes the controller without a shell, hands it the clock and runs
 * onInit before returning it.
 */
#include "app/modules/machine_hours/bindings/machine_hours_binding.h"

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

namespace qrd {

void MachineHoursBinding::dependencies(BindingScope& scope) {
    scope.lazyPut<MachineHoursController>([clock = clock_] {
        auto controller = std::make_unique<MachineHoursController>(nullptr, clock);
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
