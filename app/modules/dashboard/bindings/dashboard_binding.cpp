/*
 * Compares clocks by address to tell whether the registered dashboard controller still belongs to
 * the current shell, and builds a new one in its place when it does not.
 */
#include "app/modules/dashboard/bindings/dashboard_binding.h"

#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

void DashboardBinding::dependencies(BindingScope& scope) {
    Registry& registry = scope.registry();
    ShellController& shell = registry.find<ShellController>();
    if (auto* held = registry.tryFind<DashboardScopeController>()) {
        if (held->clockSource() == &shell.now) return;
        registry.remove<DashboardScopeController>({}, true);
    }
    DashboardScopeSeams seams;
    seams.registry = &registry;
    auto controller = std::make_unique<DashboardScopeController>(shell.now, seams);
    // Runs before put, so the registry hands out a controller that already has its workers.
    controller->onInit();
    registry.put<DashboardScopeController>(std::move(controller), Lifetime::permanent);
}

}  // namespace qrd
