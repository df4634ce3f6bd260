#include "app/modules/fleet/fleet_module.h"

#include "app/data/services/auth_service.h"
#include "app/modules/fleet/bindings/fleet_binding.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/fleet_view.h"
#include "app/modules/fleet/views/machine_detail_view.h"
#include "app/modules/fleet/views/machine_editor_view.h"

namespace qrd::fleet {

void install(AppModules& modules) {
    // One binding for the fleet pages: whichever opens first registers the
    // controller, the others find it.
    auto binding = std::make_shared<FleetBinding>(modules.clock);
    modules.shell.host(
        ShellPage::fleet,
        [](Registry& registry, QWidget* parent) {
            return new FleetView(registry.find<FleetController>(), registry.tryFind<AuthService>(), parent);
        },
        binding);
    modules.shell.host(
        ShellPage::machineDetail,
        [](Registry& registry, QWidget* parent) {
            return new MachineDetailView(registry.find<FleetController>(), registry.tryFind<AuthService>(), parent);
        },
        binding);
    // No binding of its own: the editor opens from the list or the machine
    // page, whose binding has registered the controller.
    modules.shell.host(ShellPage::machineEditor, [](Registry& registry, QWidget* parent) {
        return new MachineEditorView(FleetController::ensure(registry), registry.tryFind<AuthService>(), parent);
    });
}

}  // namespace qrd::fleet
