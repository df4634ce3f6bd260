#pragma once
// Registers the machine-hours page's controller for as long as the page is
// open: made at its first lookup, without arguments (it finds the shell in
// the registry), and started at once.
#include <QDateTime>
#include <functional>

#include "app/core/reactive/registry.h"

namespace qrd {

class MachineHoursBinding final : public PageBinding {
public:
    // `clock`: the local time the controller stamps its reads with; none:
    // the system clock.
    explicit MachineHoursBinding(std::function<QDateTime()> clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<QDateTime()> clock_;
};

}  // namespace qrd
