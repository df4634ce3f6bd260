/*
 * Defers building the diesel page's controller to its first look-up and runs onInit() before
 * handing it out, so its first reader finds the watchers set.
 */
#include "app/modules/diesel/bindings/diesel_binding.h"

#include "app/modules/diesel/controllers/diesel_controller.h"

namespace qrd {

void DieselBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<DieselController>([registry, clock = clock_] {
        DieselControllerOptions options;
        options.registry = registry;
        options.clock = clock;
        auto controller = std::make_unique<DieselController>(std::move(options));
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
