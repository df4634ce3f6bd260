/*
 * Registers a factory that builds the shifts controller and runs its onInit before handing it out.
 * The factory runs later, so it captures the registry's address, not the scope.
 */
#include "app/modules/shifts/bindings/shifts_binding.h"

#include "app/modules/shifts/controllers/shifts_controller.h"

namespace qrd {

namespace shifts {
void registerIn(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<ShiftsController>([registry] {
        auto controller = std::make_unique<ShiftsController>(registry);
        controller->onInit();
        return controller;
    });
}
}  // namespace shifts

void ShiftsBinding::dependencies(BindingScope& scope) { shifts::registerIn(scope); }

}  // namespace qrd
