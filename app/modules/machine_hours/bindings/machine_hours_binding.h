#pragma once
// Registers the machine-hours page's controller for as long as the page is
// open: made at its first lookup, without arguments (it finds the shell in
// the registry), and started at once.
#include "app/core/reactive/registry.h"

namespace qrd {

class MachineHoursBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
