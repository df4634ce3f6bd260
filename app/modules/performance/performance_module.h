#pragma once
// The performance feature's install line: the board on the shell's
// performance destination, with the binding that registers its controller
// for the rest of the run, and the route that presents it full screen.
#include "app/modules/app_modules.h"

namespace qrd {
class WindowPort;
}

namespace qrd::performance {

// `window`: the program's window, which presenting takes full screen (none:
// presenting stays in the window as it stands).
void install(AppModules& modules, WindowPort* window = nullptr);

}  // namespace qrd::performance
