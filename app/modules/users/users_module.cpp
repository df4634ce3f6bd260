/*
 * Hands the shell a builder and a binding for each of the three people pages. A builder runs when
 * the shell calls it and looks its controller up in the registry it is given, so the page's
 * binding has to have registered that controller by then. The list and the person page share one
 * controller, the invite page has its own.
 */
#include "app/modules/users/users_module.h"

#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/users/bindings/invite_binding.h"
#include "app/modules/users/bindings/users_binding.h"
#include "app/modules/users/controllers/invite_controller.h"
#include "app/modules/users/controllers/users_controller.h"
#include "app/modules/users/views/invite_view.h"
#include "app/modules/users/views/user_detail_view.h"
#include "app/modules/users/views/users_view.h"

namespace qrd::users {

void install(AppModules& modules) {
    // One binding for both pages: whichever opens first registers the
    // controller, the other finds it.
    auto binding = std::make_shared<UsersBinding>();
    modules.shell.host(
        ShellPage::users,
        [](Registry& registry, QWidget* parent) {
            return new UsersView(registry.find<UsersController>(), registry.tryFind<AuthService>(), parent);
        },
        binding);
    modules.shell.host(
        ShellPage::userDetail,
        [](Registry& registry, QWidget* parent) {
            return new UserDetailView(registry.find<UsersController>(), registry.tryFind<AuthService>(), parent);
        },
        binding);
    modules.shell.host(
        ShellPage::invite,
        [](Registry& registry, QWidget* parent) {
            // The date picker's bounds follow the program's clock.
            auto today = [&registry] {
                // Looked up at each call, so the bounds move with the clock while the page stays
                // open. With no shell, or a clock without a valid time, the computer's date stands
                // in.
                auto* shell = registry.tryFind<ShellController>();
                return shell && shell->now().isValid() ? shell->now().date() : QDate::currentDate();
            };
            return new InviteView(registry.find<InviteController>(), today, parent);
        },
        std::make_shared<InviteBinding>());
}

}  // namespace qrd::users
