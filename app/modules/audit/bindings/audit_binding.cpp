/*
 * Registers the controller's recipe with the scope's own registry in its seams; onInit runs inside
 * the recipe, so building the controller also starts its first read.
 */
#include "app/modules/audit/bindings/audit_binding.h"

namespace qrd {

void AuditBinding::dependencies(BindingScope& scope) {
    AuditSeams seams = seams_;
    seams.registry = &scope.registry();
    scope.lazyPut<AuditController>(
        [seams] {
            auto controller = std::make_unique<AuditController>(seams);
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
