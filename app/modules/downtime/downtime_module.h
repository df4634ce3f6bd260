#pragma once
// The downtime feature's install line: its page on the shell's downtime
// destination, with the binding that registers its controller.
#include "app/modules/app_modules.h"

namespace qrd::downtime {

void install(AppModules& modules);

}  // namespace qrd::downtime
