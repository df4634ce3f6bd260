#pragma once
// Registers the diesel page's controller lazily, built at the page's first
// look-up. It goes into the scope the shell builds its destinations in, so it
// stays registered while the shell is open (also while another destination
// shows) and goes when the shell closes.
#include <QDateTime>
#include <functional>

#include "app/core/reactive/registry.h"

namespace qrd {

class DieselBinding final : public PageBinding {
public:
    // clock: the program's local time, which names the current shift and so
    // which shifts take captures; none: the system clock.
    explicit DieselBinding(std::function<QDateTime()> clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<QDateTime()> clock_;
};

}  // namespace qrd
