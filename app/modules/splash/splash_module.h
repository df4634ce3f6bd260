#pragma once
// The splash feature: the page of "/splash" and its binding. The program
// hands in the ports of its boot.
#include <functional>

#include "app/modules/app_modules.h"
#include "app/modules/splash/controllers/splash_controller.h"

namespace qrd::splash {

// Fills "/splash"; `ports` gives the boot's ports each time the route opens.
void install(AppModules& modules, std::function<SplashPorts()> ports);

}  // namespace qrd::splash
