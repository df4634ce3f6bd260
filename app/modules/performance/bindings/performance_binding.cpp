/*
 * Wraps building and onInit in one factory, so the clock and first load start with the controller,
 * and overrides any registry in the seams.
 */
#include "app/modules/performance/bindings/performance_binding.h"

namespace qrd {

void PerformanceBinding::dependencies(BindingScope& scope) {
    PerformanceSeams seams = seams_;
    seams.registry = &scope.registry();
    scope.lazyPut<PerformanceController>(
        [seams] {
            auto controller = std::make_unique<PerformanceController>(seams);
            controller->onInit();
            return controller;
        },
        Lifetime::permanent);
}

}  // namespace qrd
