#pragma once
// Registers the downtime page's controller the first time the page asks for
// it. It stays registered while the shell shows other destinations (it
// follows the shell's filter itself), so a registration that already stands
// is kept and nothing is built again.
#include "app/core/reactive/registry.h"

namespace qrd {

class DowntimeBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
