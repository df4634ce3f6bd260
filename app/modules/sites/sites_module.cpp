#include "app/modules/sites/sites_module.h"

#include "app/data/services/auth_service.h"
#include "app/modules/sites/bindings/sites_binding.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/views/site_detail_view.h"
#include "app/modules/sites/views/site_editor_view.h"
#include "app/modules/sites/views/site_factors_view.h"
#include "app/modules/sites/views/sites_view.h"

namespace qrd::sites {

void install(AppModules& modules) {
    // The site list runs the binding that registers the site pages'
    // controllers; a controller already registered (the diesel page may
    // have made one) is kept.
    modules.shell.host(
        ShellPage::sites,
        [](Registry& registry, QWidget* parent) {
            return new SitesView(registry.find<SitesController>(), registry.tryFind<AuthService>(), parent);
        },
        std::make_shared<SitesBinding>());
    // The pit's page opens from the site list (openDetail), whose binding
    // registers both its controllers; its own makes them when it is the
    // first site page shown.
    modules.shell.host(
        ShellPage::siteDetail,
        [](Registry& registry, QWidget* parent) {
            return new SiteDetailView(registry.find<SiteDetailController>(), SitesController::ensure(registry),
                                      registry.tryFind<ShellController>(), parent);
        },
        std::make_shared<SitesBinding>());
    // The editor and "Rate and hours" have no binding of their own: they open
    // from the site pages, whose binding has registered the controller, or
    // from the diesel page, which made one; ensure finds either (or makes one).
    modules.shell.host(ShellPage::siteEditor, [](Registry& registry, QWidget* parent) {
        return new SiteEditorView(SitesController::ensure(registry), registry.tryFind<AuthService>(), parent);
    });
    modules.shell.host(ShellPage::siteFactors, [](Registry& registry, QWidget* parent) {
        return new SiteFactorsView(SitesController::ensure(registry), registry.tryFind<AuthService>(), parent);
    });
}

}  // namespace qrd::sites
