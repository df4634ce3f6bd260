#pragma once
// The audit feature's install line: its page on the shell's audit
// destination, with the binding that registers its controller for the rest
// of the run.
#include "app/modules/app_modules.h"

namespace qrd::audit {

void install(AppModules& modules);

}  // namespace qrd::audit
