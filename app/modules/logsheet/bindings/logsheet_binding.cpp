#include "app/modules/logsheet/bindings/logsheet_binding.h"

#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

void LogsheetBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<LogsheetController>(
        [registry, clock = clock_] {
            LogsheetSetup setup;
            setup.clock = clock;
            // Failed captures are told in the program's snackbar.
            setup.messages = registry->tryFind<MessageSink>();
            // The program's sheet follows the server through the sync
            // service's pulls, as it always has. Its own reread on every
            // realtime change, once the program's realtime service was in
            // the registry, made the sheet's parts anew under the keyboard
            // (the line-up and rollover pickers lost their keys) and is left
            // off here until that reread keeps what the clerk is doing.
            setup.followRealtime = false;
            auto controller = std::make_unique<LogsheetController>(std::move(setup));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
