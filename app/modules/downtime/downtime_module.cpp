/*
 * Registers the downtime page with the shell: install hands over a factory that builds the view
 * with controllers taken from the registry it is given, together with a binding made on the
 * modules' clock.
 */
#include "app/modules/downtime/downtime_module.h"

#include "app/modules/downtime/bindings/downtime_binding.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/downtime/views/downtime_view.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::downtime {

void install(AppModules& modules) {
    modules.shell.destination(
        NavId::downtime,
        [](Registry& registry, QWidget* parent) {
            return new DowntimeView(registry.find<DowntimeController>(), DowntimeDialogs::program(), parent,
                                    registry.tryFind<ShellController>());
        },
        std::make_shared<DowntimeBinding>(modules.clock));
}

}  // namespace qrd::downtime
