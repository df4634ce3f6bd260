#pragma once
// The diesel feature's install line: its page on the shell's diesel
// destination, with the binding that registers its controller.
#include "app/modules/app_modules.h"

namespace qrd::diesel {

void install(AppModules& modules);

}  // namespace qrd::diesel
