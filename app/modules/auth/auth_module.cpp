#include "app/modules/auth/auth_module.h"

#include "app/core/route_names.h"
#include "app/modules/auth/bindings/auth_bindings.h"
#include "app/modules/auth/views/auth_views.h"

namespace qrd::auth {

void install(AppModules& modules, WindowPort* window) {
    RoutePages& routes = modules.routes;
    routes.add(
        Routes::signIn,
        [window](const RouteContext& c) { return new AuthSignInView(c.find<AuthSignInController>(), window); },
        std::make_shared<AuthSignInBinding>());
    routes.add(
        Routes::forgotPassword,
        [window](const RouteContext& c) {
            return new AuthForgotPasswordView(c.find<AuthForgotPasswordController>(), window);
        },
        std::make_shared<AuthForgotPasswordBinding>());
    // The code and change-password pages take their route argument, so they
    // bind in the page builder, where the argument is known.
    routes.add(Routes::otp, [window](const RouteContext& c) {
        return new AuthOtpView(AuthBindings::otp(c.scope(), c.arguments()), window);
    });
    routes.add(Routes::changePassword, [window](const RouteContext& c) {
        return new AuthChangePasswordView(AuthBindings::changePassword(c.scope(), c.arguments()), window);
    });
}

}  // namespace qrd::auth
