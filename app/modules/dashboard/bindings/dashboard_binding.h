#pragma once
// Registers the dashboard's scope controller for the rest of the run, with
// the shell's clock as its clock. A controller already bound to that clock
// is kept; one bound to another clock is replaced.
#include "app/core/reactive/registry.h"

namespace qrd {

class DashboardBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
