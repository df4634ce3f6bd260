/*
 * Gives the shell a factory for the diesel page together with its binding; the factory looks the
 * controller up only when it runs, so it must be registered by then.
 */
#include "app/modules/diesel/diesel_module.h"

#include "app/modules/diesel/bindings/diesel_binding.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/diesel/views/diesel_view.h"

namespace qrd::diesel {

void install(AppModules& modules) {
    modules.shell.destination(
        NavId::diesel,
        [](Registry& registry, QWidget* parent) {
            return new DieselView(registry.find<DieselController>(), &registry, parent);
        },
        std::make_shared<DieselBinding>(modules.clock));
}

}  // namespace qrd::diesel
