#include "app/modules/users/users_module.h"

#include "app/data/services/auth_service.h"
#include "app/modules/users/bindings/users_binding.h"
#include "app/modules/users/controllers/users_controller.h"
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
}

}  // namespace qrd::users
