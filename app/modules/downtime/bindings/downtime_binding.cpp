/*
 * Builds the downtime controller on first request from the scope's registry and the binding's
 * clock, and runs its onInit before handing it over, so the page receives it already set up.
 */
#include "app/modules/downtime/bindings/downtime_binding.h"

#include "app/modules/downtime/controllers/downtime_controller.h"

namespace qrd {

void DowntimeBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<DowntimeController>(
        [registry, clock = clock_] {
            DowntimeSeams seams;
            seams.registry = registry;
            seams.clock = clock;
            auto controller = std::make_unique<DowntimeController>(std::move(seams));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
