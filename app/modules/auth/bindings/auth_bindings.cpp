#include "app/modules/auth/bindings/auth_bindings.h"

#include "app/components/common/page_router.h"
#include "app/core/reactive/guard.h"
#include "app/modules/auth/views/auth_views.h"
#include "app/routes/app_routes.h"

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

void addAuthPages(RoutePages& pages, WindowPort* window) {
    pages.signIn = [window](const RouteContext& c) { return new AuthSignInView(c.find<AuthSignInController>(), window); };
    pages.signInBinding = std::make_shared<AuthSignInBinding>();
    pages.forgotPassword = [window](const RouteContext& c) {
        return new AuthForgotPasswordView(c.find<AuthForgotPasswordController>(), window);
    };
    pages.forgotPasswordBinding = std::make_shared<AuthForgotPasswordBinding>();
    pages.otp = [window](const RouteContext& c) {
        return new AuthOtpView(AuthBindings::otp(c.scope(), c.arguments()), window);
    };
    pages.changePassword = [window](const RouteContext& c) {
        return new AuthChangePasswordView(AuthBindings::changePassword(c.scope(), c.arguments()), window);
    };
}

void addAuthRoutes(PageRouter& router, WindowPort* window) {
    RoutePages pages;
    addAuthPages(pages, window);
    const QStringList authRoutes{AuthRoutes::signIn, AuthRoutes::forgotPassword, AuthRoutes::otp,
                                 AuthRoutes::changePassword};
    for (RouteDef& route : AppPages::routes(pages))
        if (authRoutes.contains(route.name)) router.add(std::move(route));
}

}  // namespace qrd
