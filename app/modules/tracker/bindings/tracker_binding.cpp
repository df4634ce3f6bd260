#include "app/modules/tracker/bindings/tracker_binding.h"

#include "app/modules/shifts/bindings/shifts_binding.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/views/tracker_dialogs_port.h"

namespace qrd {

void TrackerBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    // The discard question as a dialog over the window in front; a port a
    // test registered first stands.
    if (!registry->isRegistered<TrackerDialogs>()) {
        scope.lazyPut<TrackerDialogs>([] { return std::make_unique<WindowTrackerDialogs>(); }, Lifetime::permanent);
    }
    scope.lazyPut<TrackerController>(
        [registry] {
            TrackerSetup setup;
            setup.registry = registry;
            auto controller = std::make_unique<TrackerController>(std::move(setup));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
    // The shifts controller beside the tracker's, for the Tracker
    // destination's shifts section.
    shifts::registerIn(scope);
}

}  // namespace qrd
