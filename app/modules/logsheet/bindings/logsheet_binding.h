#pragma once
// Registers the logsheet's controller the first time the page asks for it.
// It stays registered while the shell shows other destinations (it follows
// the shell's filter itself), so a registration that already stands is kept
// and nothing is built again.
#include <functional>

#include "app/core/reactive/registry.h"
#include "app/modules/shell/shell_ports.h"

namespace qrd {

class LogsheetBinding final : public PageBinding {
public:
    // clock: the controller's local time; none: the system clock.
    explicit LogsheetBinding(LocalClock clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    LocalClock clock_;
};

}  // namespace qrd
