/*
 * Reuses the controller the registry already holds, or registers a lazy one bound to that same
 * registry.
 */
#include "app/modules/profile/bindings/profile_binding.h"

namespace qrd {

void ProfileBinding::dependencies(BindingScope& scope) {
    if (auto* open = scope.registry().tryFind<ProfileController>()) {
        if (!open->busy()) open->load();
        return;
    }
    // The factory holds its own copy, needing nothing of this binding.
    ProfileSeams seams = seams_;
    seams.registry = &scope.registry();
    scope.lazyPut<ProfileController>([seams] {
        auto controller = std::make_unique<ProfileController>(seams);
        controller->onInit();
        return controller;
    });
}

}  // namespace qrd
