#pragma once
// Registers the diesel page's controller lazily, built at the page's first
// look-up. It goes into the scope the shell builds its destinations in, so it
// stays registered while the shell is open (also while another destination
// shows) and goes when the shell closes.
#include "app/core/reactive/registry.h"

namespace qrd {

class DieselBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
