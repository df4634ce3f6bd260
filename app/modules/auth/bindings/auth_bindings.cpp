#include "app/modules/auth/bindings/auth_bindings.h"

#include "app/components/common/page_router.h"
#include "app/core/reactive/guard.h"
#include "app/modules/auth/views/auth_views.h"

namespace qrd {

AuthSignInController& AuthBindings::signIn(BindingScope& scope) {
    return scope.put(std::make_unique<AuthSignInController>(scope.find<AuthActions>(), scope.find<AuthNavigator>()));
}

AuthForgotPasswordController& AuthBindings::forgotPassword(BindingScope& scope) {
    return scope.put(
        std::make_unique<AuthForgotPasswordController>(scope.find<AuthActions>(), scope.find<AuthNavigator>()));
}

AuthOtpController& AuthBindings::otp(BindingScope& scope, const QVariant& argument) {
    Scheduler* scheduler = scope.registry().tryFind<Scheduler>();
    return scope.put(std::make_unique<AuthOtpController>(scope.find<AuthActions>(), scope.find<AuthNavigator>(),
                                                         argument.toString(),
                                                         scheduler ? *scheduler : Scheduler::system()));
}

AuthChangePasswordController& AuthBindings::changePassword(BindingScope& scope, const QVariant& argument) {
    return scope.put(std::make_unique<AuthChangePasswordController>(
        scope.find<AuthActions>(), scope.find<AuthNavigator>(), argument.toString() == AuthRoutes::forced));
}

void PageRouterNavigator::push(const QString& route, const QVariant& argument) {
    QMetaObject::invokeMethod(
        &router_, [r = &router_, route, argument] { guard(QStringLiteral("navigation"), [&] { r->toNamed(route, argument); }); },
        Qt::QueuedConnection);
}

void PageRouterNavigator::replaceAll(const QString& route, const QVariant& argument) {
    QMetaObject::invokeMethod(
        &router_,
        [r = &router_, route, argument] { guard(QStringLiteral("navigation"), [&] { r->offAllNamed(route, argument); }); },
        Qt::QueuedConnection);
}

void PageRouterNavigator::back() {
    QMetaObject::invokeMethod(
        &router_, [r = &router_] { guard(QStringLiteral("navigation"), [&] { r->back(); }); }, Qt::QueuedConnection);
}

void addAuthRoutes(PageRouter& router, WindowPort* window) {
    router.add({AuthRoutes::signIn,
                [window](const RouteContext& c) { return new AuthSignInView(c.find<AuthSignInController>(), window); },
                std::make_shared<AuthSignInBinding>()});
    router.add({AuthRoutes::forgotPassword,
                [window](const RouteContext& c) {
                    return new AuthForgotPasswordView(c.find<AuthForgotPasswordController>(), window);
                },
                std::make_shared<AuthForgotPasswordBinding>()});
    router.add({AuthRoutes::otp,
                [window](const RouteContext& c) {
                    return new AuthOtpView(AuthBindings::otp(c.scope(), c.arguments()), window);
                },
                nullptr});
    router.add({AuthRoutes::changePassword,
                [window](const RouteContext& c) {
                    return new AuthChangePasswordView(AuthBindings::changePassword(c.scope(), c.arguments()), window);
                },
                nullptr});
}

}  // namespace qrd
