#pragma once
// Registers the site pages' controllers lazily, each built and started at
// its first look-up: the sites controller (the list, the editor, the factors
// page) and the site detail controller. A controller already registered (the
// diesel page may have made the sites controller) is kept as it is.
#include "app/core/reactive/registry.h"

namespace qrd {

class SitesBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
