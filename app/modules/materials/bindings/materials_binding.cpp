/*
 * Registers a permanent, lazily built materials controller that has already started its load when
 * handed out.
 */
#include "app/modules/materials/bindings/materials_binding.h"

#include "app/modules/materials/controllers/materials_controller.h"

namespace qrd {

void MaterialsBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    // Copied into the factory, which may run after this call.
    auto clock = clock_;
    scope.lazyPut<MaterialsController>(
        [registry, clock] {
            auto controller = std::make_unique<MaterialsController>(registry, clock);
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
