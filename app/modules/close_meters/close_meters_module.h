#pragma once
// The meter round's install line: its page on the "/close-meters/:id" route,
// bound to the shift the route names, closing with its done flag.
#include "app/modules/app_modules.h"

namespace qrd {
class WindowPort;
}

namespace qrd::close_meters {

// window: the title bar's window buttons (none in tests).
void install(AppModules& modules, WindowPort* window = nullptr);

}  // namespace qrd::close_meters
