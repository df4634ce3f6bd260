#pragma once
// The logsheet feature's install line: its page on the shell's logsheet
// destination, with the binding that registers its controller.
#include "app/modules/app_modules.h"

namespace qrd::logsheet {

void install(AppModules& modules);

}  // namespace qrd::logsheet
