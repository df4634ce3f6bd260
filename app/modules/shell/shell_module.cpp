/*
 * Puts the shell's page on its route: the page builder asks for the view options anew on each
 * build, while the binding receives the repository check and the program's clock.
 */
#include "app/modules/shell/shell_module.h"

#include "app/core/route_names.h"
#include "app/modules/shell/bindings/shell_binding.h"

namespace qrd::shell {

void install(AppModules& modules, ShellInstall setup) {
    auto options = std::move(setup.options);
    modules.routes.add(
        Routes::shell,
        [options](const RouteContext& c) {
            return new ShellView(c.find<ShellController>(), options ? options() : ShellViewOptions{});
        },
        std::make_shared<ShellBinding>(std::nullopt, std::move(setup.repositoryConfigured), modules.clock));
}

}  // namespace qrd::shell
