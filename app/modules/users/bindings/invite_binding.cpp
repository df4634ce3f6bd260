/*
 * Each call copies the seams and points the copy at the scope's registry, so the controller's
 * factory never refers back to the binding.
 */
#include "app/modules/users/bindings/invite_binding.h"

namespace qrd {

void InviteBinding::dependencies(BindingScope& scope) {
    InviteSeams seams = seams_;
    seams.registry = &scope.registry();
    scope.lazyPut<InviteController>(
        [seams] {
            auto controller = std::make_unique<InviteController>(seams);
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
