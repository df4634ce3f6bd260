#pragma once
// Registers the fleet controller lazily in the shell's scope: the first fleet
// page that asks for it builds and starts it, and a controller already
// registered is kept as it is, so the list, the machine page, the editor and
// the factors panel share one.
#include <QDateTime>
#include <functional>

#include "app/core/reactive/registry.h"

namespace qrd {

class FleetBinding final : public PageBinding {
public:
    // clock: the program's local time, which names the production day a
    // figure for today is filed for and stamps a figure ended; none: the
    // system clock.
    explicit FleetBinding(std::function<QDateTime()> clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<QDateTime()> clock_;
};

}  // namespace qrd
