/*
 * Registers a factory with the page's scope that builds the controller from whatever services the
 * registry holds.
 */
#include "app/modules/whats_new/bindings/whats_new_binding.h"

#include "app/data/release_note_source.h"
#include "app/data/services/update_service.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"

namespace qrd {

void WhatsNewBinding::dependencies(BindingScope& scope) {
    Registry* registry = &scope.registry();
    scope.lazyPut<WhatsNewController>([registry] {
        auto controller = std::make_unique<WhatsNewController>(registry->tryFind<ReleaseNoteSource>(),
                                                               registry->tryFind<UpdateService>());
        // Loading starts before the controller is handed over, so whoever first receives it finds
        // the load begun.
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
