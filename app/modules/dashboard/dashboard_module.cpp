#include "app/modules/dashboard/dashboard_module.h"

#include "app/core/shell/nav.h"
#include "app/modules/dashboard/bindings/dashboard_binding.h"
#include "app/modules/shell/views/placeholder_page.h"

namespace qrd::dashboard {

void install(AppModules& modules) {
    // The boards come later; until then the destination shows its placeholder
    // while the binding keeps the scope controller registered.
    modules.shell.destination(
        NavId::dashboard,
        [](Registry&, QWidget* parent) { return new PlaceholderPage(navDestination(NavId::dashboard).label, parent); },
        std::make_shared<DashboardBinding>());
}

}  // namespace qrd::dashboard
