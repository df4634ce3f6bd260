#include "app/modules/sites/controllers/sites_controller.h"

#include "app/core/reactive/registry.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

SitesController::SitesController(Registry* registry) : registry_(registry) {}

SitesController& SitesController::ensure(Registry& registry) {
    if (auto* found = registry.tryFind<SitesController>()) return *found;
    return registry.put<SitesController>(std::make_unique<SitesController>(&registry));
}

void SitesController::openEditor(const Site& site, const QString& focusOn, std::optional<NavId> backTo) {
    editing = site;
    focus = focusOn;
    Registry& registry = registry_ ? *registry_ : Registry::instance();
    if (auto* shell = registry.tryFind<ShellController>()) shell->showSiteEditor(backTo);
}

}  // namespace qrd
