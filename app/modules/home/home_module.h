#pragma once
#include "app/modules/app_modules.h"

namespace qrd::home {

// Fills the route "/specimen" with the design specimen.
void install(AppModules& modules);

}  // namespace qrd::home
