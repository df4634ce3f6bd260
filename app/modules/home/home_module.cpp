/*
 * Adds the specimen route, pairing a view built on the controller found in the route's context
 * with the binding that registers that controller.
 */
#include "app/modules/home/home_module.h"

#include "app/core/route_names.h"
#include "app/modules/home/bindings/home_binding.h"
#include "app/modules/home/views/home_view.h"

namespace qrd::home {

void install(AppModules& modules) {
    modules.routes.add(
        Routes::specimen, [](const RouteContext& c) { return new HomeView(c.find<HomeController>()); },
        std::make_shared<HomeBinding>());
}

}  // namespace qrd::home
