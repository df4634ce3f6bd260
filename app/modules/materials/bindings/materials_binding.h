#pragma once
// Registers the materials controller the first time the materials page asks
// for it, for the rest of the run: opening the page again finds the lists as
// they were left, and a registration that stands is kept.
#include <QDateTime>
#include <functional>

#include "app/core/reactive/registry.h"

namespace qrd {

class MaterialsBinding final : public PageBinding {
public:
    // clock: the time new rows are stamped with; none: the system clock.
    explicit MaterialsBinding(std::function<QDateTime()> clock = {}) : clock_(std::move(clock)) {}
    void dependencies(BindingScope& scope) override;

private:
    std::function<QDateTime()> clock_;
};

}  // namespace qrd
