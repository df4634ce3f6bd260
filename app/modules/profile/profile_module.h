#pragma once
#include "app/modules/app_modules.h"

namespace qrd::profile {

// Hosts the profile page over the shell's content.
void install(AppModules& modules);

}  // namespace qrd::profile
