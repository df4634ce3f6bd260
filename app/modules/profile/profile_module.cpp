/*
 * Hosts the profile page in the shell: the binding registers the controller, and the view factory
 * then finds it in the registry and takes it by reference.
 */
#include "app/modules/profile/profile_module.h"

#include "app/modules/profile/bindings/profile_binding.h"
#include "app/modules/profile/controllers/profile_controller.h"
#include "app/modules/profile/views/profile_view.h"

namespace qrd::profile {

void install(AppModules& modules) {
    modules.shell.host(
        ShellPage::profile,
        [](Registry& registry, QWidget* parent) { return new ProfileView(registry.find<ProfileController>(), parent); },
        std::make_shared<ProfileBinding>(ProfileSeams{.clock = modules.clock}));
}

}  // namespace qrd::profile
