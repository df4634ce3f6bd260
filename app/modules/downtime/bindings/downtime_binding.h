#pragma once
// Registers the downtime page's controller the first time the page asks for
// it. It stays registered while the shell shows other destinations (it
// follows the shell's filter itself), so a registration that already stands
// is kept and nothing is built again.
#include <QDateTime>
#include <functional>

#include "app/core/reactive/registry.h"

namespace qrd {

class DowntimeBinding final : public PageBinding {
public:
    // clock: the controller's local time; none: the system clock.
    explicit DowntimeBinding(std::function<QDateTime()> clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<QDateTime()> clock_;
};

}  // namespace qrd
