#pragma once
// The reports feature's install line: its page on the shell's reports
// destination, with the binding that registers the report controllers.
#include "app/modules/app_modules.h"

namespace qrd::reports {

void install(AppModules& modules);

}  // namespace qrd::reports
