/*
 * Gives the shell a factory for the settings page, which holds its own copy of the clock, not a
 * reference into `modules`.
 */
#include "app/modules/settings/settings_module.h"

#include "app/modules/settings/views/settings_view.h"

namespace qrd::settings {

void install(AppModules& modules) {
    std::function<QDateTime()> clock = modules.clock;
    modules.shell.host(ShellPage::settings, [clock](Registry& registry, QWidget* parent) {
        return new SettingsView(registry, clock, parent);
    });
}

}  // namespace qrd::settings
