#pragma once
// Registers the shifts controller lazily, built and started at its first
// look-up; an instance already registered is kept, so the editor opened
// from the shifts page finds the shift the page has just set. The shift
// editor's page runs ShiftsBinding; the tracker's binding, which shows the
// shifts page as a section, calls shifts::registerIn itself.
#include "app/core/reactive/registry.h"

namespace qrd {

namespace shifts {
// Puts the shifts controller into the scope unless one is registered; it is
// made (and its load started) when first found, and made again on demand
// after the scope removed it.
void registerIn(BindingScope& scope);
}  // namespace shifts

class ShiftsBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
