#pragma once
// The tracker feature's install line: its page on the shell's Plan and
// Tracker destinations, with the binding that registers its controllers.
#include "app/modules/app_modules.h"

namespace qrd::tracker {

void install(AppModules& modules);

}  // namespace qrd::tracker
