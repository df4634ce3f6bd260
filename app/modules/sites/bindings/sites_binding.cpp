#include "app/modules/sites/bindings/sites_binding.h"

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
        auto controller = std::make_unique<SiteDetailController>(SiteDetailController::Clock{}, registry);
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
