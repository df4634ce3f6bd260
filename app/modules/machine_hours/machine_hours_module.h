#pragma once
// The machine-hours feature: its page in the shell's machine-hours
// destination, bound to the page controller for as long as it is open.
#include "app/modules/app_modules.h"

namespace qrd::machine_hours {

void install(AppModules& modules);

}  // namespace qrd::machine_hours
