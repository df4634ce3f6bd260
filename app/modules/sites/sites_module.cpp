#include "app/modules/sites/sites_module.h"

#include "app/data/services/auth_service.h"
#include "app/modules/sites/bindings/sites_binding.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_editor_view.h"

namespace qrd::sites {

void install(AppModules& modules) {
    // The editor has no binding of its own: it opens from the site pages,
    // whose binding has registered the controller, or from the diesel page,
    // which made one; ensure finds either (or makes one).
    modules.shell.host(ShellPage::siteEditor, [](Registry& registry, QWidget* parent) {
        return new SiteEditorView(SitesController::ensure(registry), registry.tryFind<AuthService>(), parent);
    });
}

}  // namespace qrd::sites
