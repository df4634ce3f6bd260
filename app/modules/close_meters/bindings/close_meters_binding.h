#pragma once
// Registers the meter round's controller for the shift the route names. The
// page's builder binds it, where the route's argument (the shift id) is
// known; the controller is made when the page first asks for it and goes
// with the page.
#include <QVariant>

#include "app/core/reactive/registry.h"
#include "app/modules/close_meters/controllers/close_meters_controller.h"

namespace qrd {

class CloseMetersBinding {
public:
    explicit CloseMetersBinding(CloseMetersSeams seams = {}) : seams_(std::move(seams)) {}
    // The round of the shift whose id is the argument (empty without one),
    // started once.
    CloseMetersController& bind(BindingScope& scope, const QVariant& arguments) const;

private:
    CloseMetersSeams seams_;
};

}  // namespace qrd
