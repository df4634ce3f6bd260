#pragma once
#include "app/modules/app_modules.h"

namespace qrd::settings {

// Hosts the settings page over the shell's content.
void install(AppModules& modules);

}  // namespace qrd::settings
