/*
 * Registers the what's-new page with the shell; the controller is looked up in the registry when
 * the page is built, not when this runs.
 */
#include "app/modules/whats_new/whats_new_module.h"

#include "app/modules/whats_new/bindings/whats_new_binding.h"
#include "app/modules/whats_new/controllers/whats_new_controller.h"
#include "app/modules/whats_new/views/whats_new_view.h"

namespace qrd::whats_new {

void install(AppModules& modules) {
    modules.shell.host(
        ShellPage::whatsNew,
        [](Registry& registry, QWidget* parent) { return new WhatsNewView(registry.find<WhatsNewController>(), parent); },
        std::make_shared<WhatsNewBinding>());
}

}  // namespace qrd::whats_new
