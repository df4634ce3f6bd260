/*
 * Hands the scope a factory that builds the fleet controller on first request, with the binding's
 * clock.
 */
#include "app/modules/fleet/bindings/fleet_binding.h"

#include "app/modules/fleet/controllers/fleet_controller.h"

namespace qrd {

void FleetBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<FleetController>([registry, clock = clock_] {
        auto controller = std::make_unique<FleetController>(registry, clock);
        // Started here, since the constructor loads nothing.
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
