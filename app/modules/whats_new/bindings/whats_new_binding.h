#pragma once
// Registers the what's-new page's controller for as long as the page is
// open: made when the page first asks for it, loading at once. It reads the
// release notes through the registered ReleaseNoteSource and follows the
// registered UpdateService; either may be missing.
#include "app/core/reactive/registry.h"

namespace qrd {

class WhatsNewBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override;
};

}  // namespace qrd
