/*
 * Registers the logsheet page with the shell as a factory and a binding. The factory takes the
 * controller from the registry it is handed when called, so nothing is looked up during install;
 * the binding receives the modules' clock.
 */
#include "app/modules/logsheet/logsheet_module.h"

#include "app/modules/logsheet/bindings/logsheet_binding.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_view.h"
#include "app/modules/logsheet/views/page_slots.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::logsheet {

void install(AppModules& modules) {
    modules.shell.destination(
        NavId::logsheet,
        [](Registry& registry, QWidget* parent) {
            return new LogsheetView(registry.find<LogsheetController>(), pageSlots(), parent,
                                    registry.tryFind<ShellController>());
        },
        std::make_shared<LogsheetBinding>(modules.clock));
}

}  // namespace qrd::logsheet
