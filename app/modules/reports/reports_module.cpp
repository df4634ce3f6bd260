#include "app/modules/reports/reports_module.h"

#include "app/core/shell/nav.h"
#include "app/modules/reports/bindings/reports_binding.h"
#include "app/modules/shell/views/placeholder_page.h"

namespace qrd::reports {

void install(AppModules& modules) {
    // The report pages stand in as the placeholder until they are built; the
    // binding registers the controllers all the same.
    modules.shell.destination(
        NavId::reports,
        [](Registry&, QWidget* parent) { return new PlaceholderPage(navDestination(NavId::reports).label, parent); },
        std::make_shared<ReportsBinding>(modules.clock));
}

}  // namespace qrd::reports
