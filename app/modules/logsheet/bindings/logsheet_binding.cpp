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
            auto controller = std::make_unique<LogsheetController>(std::move(setup));
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
