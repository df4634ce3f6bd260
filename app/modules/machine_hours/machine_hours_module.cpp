/*
 * Registers the machine-hours page with the shell under its navigation entry: a factory builds the
 * view around the controller found in the registry, and a binding made from the modules' clock
 * goes with it.
 */
#include "app/modules/machine_hours/machine_hours_module.h"

#include "app/modules/machine_hours/bindings/machine_hours_binding.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/views/machine_hours_view.h"

namespace qrd::machine_hours {

void install(AppModules& modules) {
    modules.shell.destination(
        NavId::machineHours,
        [](Registry& registry, QWidget* parent) {
            return new MachineHoursView(registry.find<MachineHoursController>(), {}, parent);
        },
        std::make_shared<MachineHoursBinding>(modules.clock));
}

}  // namespace qrd::machine_hours
