#include "app/modules/fleet/fleet_module.h"

#include "app/modules/fleet/bindings/fleet_binding.h"

namespace qrd::fleet {

void install(AppModules& modules) {
    // The hosted fleet pages register here, each with a FleetBinding; none
    // is hosted yet, so nothing is registered before the first page needs it.
    (void)modules;
}

}  // namespace qrd::fleet
