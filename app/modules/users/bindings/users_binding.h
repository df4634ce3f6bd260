#pragma once
// Registers the people controller for the life of the shell the first time
// the people list or the person page asks for it; both pages then share it,
// so the viewed person, the ticks, the search and the column widths survive
// moving between them. One already registered is kept.
#include "app/core/reactive/registry.h"
#include "app/modules/users/controllers/users_controller.h"

namespace qrd {

class UsersBinding final : public PageBinding {
public:
    // The controller's seams; its registry is always the scope's.
    explicit UsersBinding(UsersSeams seams = {}) : seams_(seams) {}
    void dependencies(BindingScope& scope) override;

private:
    UsersSeams seams_;
};

}  // namespace qrd
