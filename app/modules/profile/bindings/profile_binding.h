#pragma once
// Registers the profile page's controller the first time the page opens and
// starts its load; each later opening reads the page's data again.
#include "app/core/reactive/registry.h"
#include "app/modules/profile/controllers/profile_controller.h"

namespace qrd {

class ProfileBinding final : public PageBinding {
public:
    // The controller's seams; its registry is always the scope's.
    explicit ProfileBinding(ProfileSeams seams = {}) : seams_(std::move(seams)) {}
    void dependencies(BindingScope& scope) override;

private:
    ProfileSeams seams_;
};

}  // namespace qrd
