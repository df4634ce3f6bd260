/*
 * Adds the splash route with its view builder and a shared binding that keeps the ports function
 * and calls it for each controller.
 */
#include "app/modules/splash/splash_module.h"

#include "app/core/route_names.h"
#include "app/modules/splash/bindings/splash_binding.h"
#include "app/modules/splash/views/splash_view.h"

namespace qrd::splash {

void install(AppModules& modules, std::function<SplashPorts()> ports) {
    modules.routes.add(
        Routes::splash, [](const RouteContext& c) { return new SplashView(c.find<SplashController>()); },
        std::make_shared<SplashBinding>(std::move(ports)));
}

}  // namespace qrd::splash
