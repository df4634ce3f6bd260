#pragma once
// The fleet feature's install line: the fleet pages the shell hosts (the
// list, the machine page, the editor), with the binding that registers their
// one controller.
#include "app/modules/app_modules.h"

namespace qrd::fleet {

void install(AppModules& modules);

}  // namespace qrd::fleet
