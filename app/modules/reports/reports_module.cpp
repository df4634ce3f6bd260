#include "app/modules/reports/reports_module.h"

#include "app/core/shell/nav.h"
#include "app/modules/reports/bindings/reports_binding.h"
#include "app/modules/reports/views/reports_view.h"

namespace qrd::reports {

void install(AppModules& modules) {
    // The catalogue, or the report page it opened; the binding registers the
    // report controllers the pages find.
    modules.shell.destination(
        NavId::reports, [](Registry& registry, QWidget* parent) { return new ReportsView(parent, &registry); },
        std::make_shared<ReportsBinding>(modules.clock));
}

}  // namespace qrd::reports
