/*
 * The lazy factory runs onInit on the new controller before handing it over, so no page receives
 * one that was not initialised.
 */
#include "app/modules/users/bindings/users_binding.h"

namespace qrd {

void UsersBinding::dependencies(BindingScope& scope) {
    UsersSeams seams = seams_;
    seams.registry = &scope.registry();
    scope.lazyPut<UsersController>(
        [seams] {
            auto controller = std::make_unique<UsersController>(seams);
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
