#pragma once
// The dashboard's install line: the binding that registers its scope
// controller on the shell's dashboard destination.
#include "app/modules/app_modules.h"

namespace qrd::dashboard {

void install(AppModules& modules);

}  // namespace qrd::dashboard
