#pragma once
// Registers the invite page's controller for the life of the shell the
// first time the page asks for it, and starts its load; returning to the
// page finds the same form, or the same issued invitation, until it is
// cleared. One already registered is kept.
#include "app/core/reactive/registry.h"
#include "app/modules/users/controllers/invite_controller.h"

namespace qrd {

class InviteBinding final : public PageBinding {
public:
    // The controller's seams; its registry is always the scope's.
    explicit InviteBinding(InviteSeams seams = {}) : seams_(seams) {}
    void dependencies(BindingScope& scope) override;

private:
    InviteSeams seams_;
};

}  // namespace qrd
