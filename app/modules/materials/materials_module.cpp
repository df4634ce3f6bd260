/*
 * Hosts the materials page in the shell: the factory builds a MaterialsView on the controller
 * found in the registry, and MaterialsBinding, given the modules' clock, goes with it.
 */
#include "app/modules/materials/materials_module.h"

#include "app/modules/materials/bindings/materials_binding.h"
#include "app/modules/materials/controllers/materials_controller.h"
#include "app/modules/materials/views/materials_view.h"

namespace qrd::materials {

void install(AppModules& modules) {
    modules.shell.host(
        ShellPage::materials,
        [](Registry& registry, QWidget* parent) {
            return new MaterialsView(registry.find<MaterialsController>(), parent, &registry);
        },
        std::make_shared<MaterialsBinding>(modules.clock));
}

}  // namespace qrd::materials
