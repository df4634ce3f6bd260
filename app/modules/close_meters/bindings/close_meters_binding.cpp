/*
 * Registers the page's controller in the binding scope, takes it out again and starts it with
 * onInit().
 */
#include "app/modules/close_meters/bindings/close_meters_binding.h"

namespace qrd {

CloseMetersController& CloseMetersBinding::bind(BindingScope& scope, const QVariant& arguments) const {
    // A copy, so the scope's registry fills a gap for this page only.
    CloseMetersSeams seams = seams_;
    if (!seams.registry) seams.registry = &scope.registry();
    const QString shiftId = arguments.toString();
    scope.lazyPut<CloseMetersController>(
        [seams, shiftId] { return std::make_unique<CloseMetersController>(shiftId, seams); }, Lifetime::page);
    CloseMetersController& controller = scope.find<CloseMetersController>();
    controller.onInit();
    return controller;
}

}  // namespace qrd
