#include "app/modules/sites/sites_module.h"

#include "app/modules/sites/bindings/sites_binding.h"

namespace qrd::sites {

void install(AppModules& modules) {
    // The hosted site pages register here, each with a SitesBinding; none
    // is hosted yet, so nothing is registered before the first page needs it.
    (void)modules;
}

}  // namespace qrd::sites
