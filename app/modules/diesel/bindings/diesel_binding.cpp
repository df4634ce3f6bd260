#include "app/modules/diesel/bindings/diesel_binding.h"

#include "app/modules/diesel/controllers/diesel_controller.h"

namespace qrd {

void DieselBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<DieselController>([registry] {
        DieselControllerOptions options;
        options.registry = registry;
        auto controller = std::make_unique<DieselController>(std::move(options));
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
