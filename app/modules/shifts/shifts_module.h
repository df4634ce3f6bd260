#pragma once
// The shift administration feature's install line: the shift editor the
// shell hosts and the shifts page the tracker shows, with the binding that
// registers their controller.
#include "app/modules/app_modules.h"

namespace qrd::shifts {

void install(AppModules& modules);

}  // namespace qrd::shifts
