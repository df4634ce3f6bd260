#pragma once
// Registers the fleet controller lazily in the shell's scope: the first fleet
// page that asks for it builds and starts it, and a controller already
// registered is kept as it is, so the list, the machine page, the editor and
// the factors panel share one.
#include "app/core/reactive/registry.h"

namespace qrd {

class FleetBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
