#include "app/modules/sites/bindings/sites_binding.h"

#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"

namespace qrd {

void SitesBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<SitesController>([registry] {
        auto controller = std::make_unique<SitesController>(registry);
        controller->onInit();
        return controller;
    });
    scope.lazyPut<SiteDetailController>([registry] {
        // The shell's clock, so the month and the counted shifts follow the
        // program's time (pinned in a demonstration) rather than the system's.
        auto clock = [registry] {
            if (auto* shell = registry->tryFind<ShellController>()) return shell->clockNow();
            return QDateTime::currentDateTime();
        };
        auto controller = std::make_unique<SiteDetailController>(clock, registry);
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
