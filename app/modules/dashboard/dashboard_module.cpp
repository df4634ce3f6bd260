#include "app/modules/dashboard/dashboard_module.h"

#include "app/core/shell/nav.h"
#include "app/modules/dashboard/bindings/dashboard_binding.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/dashboard_view.h"

namespace qrd::dashboard {

void install(AppModules& modules) {
    // The binding keeps the scope controller registered for the run; the
    // page finds it there.
    modules.shell.destination(
        NavId::dashboard,
        [](Registry& registry, QWidget* parent) {
            return new DashboardView(registry.find<DashboardScopeController>(), registry, parent);
        },
        std::make_shared<DashboardBinding>());
}

}  // namespace qrd::dashboard
