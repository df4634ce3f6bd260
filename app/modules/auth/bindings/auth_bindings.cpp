/*
 * Connects the sign-in pages to the session, the navigator and the router. The AuthBindings
 * functions look up what a controller needs through the page's scope and put the new controller
 * into that same scope. PageRouterNavigator then carries the controllers' page changes to the
 * router as queued calls. addAuthRoutes collects the feature's pages in temporary containers and
 * hands them to the router.
 */
#include "app/modules/auth/bindings/auth_bindings.h"

#include "app/components/common/page_router.h"
#include "app/core/reactive/guard.h"
#include "app/modules/auth/views/auth_views.h"
#include "app/modules/auth/auth_module.h"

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
    // A missing route argument turns into an empty address here.
    return scope.put(std::make_unique<AuthOtpController>(scope.find<AuthActions>(), scope.find<AuthNavigator>(),
                                                         argument.toString(),
                                                         scheduler ? *scheduler : Scheduler::system()));
}

AuthChangePasswordController& AuthBindings::changePassword(BindingScope& scope, const QVariant& argument) {
    // Only the exact text of Routes::forced turns the forced mode on; a missing argument leaves it
    // off.
    return scope.put(std::make_unique<AuthChangePasswordController>(
        scope.find<AuthActions>(), scope.find<AuthNavigator>(), argument.toString() == Routes::forced));
}

void PageRouterNavigator::push(const QString& route, const QVariant& argument) {
    // The lambda holds copies of the route and argument, since the caller's references may be gone
    // when it runs. With the router as context object, Qt drops the queued call if the router is
    // destroyed first.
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
    Registry scratch;  // the pages only; the router's registry holds what they find
    RoutePages pages;
    ShellPageCatalogue none;
    AppModules modules{scratch, pages, none};
    // Fills only the route pages; the scratch registry and the catalogue are there to complete
    // AppModules.
    auth::install(modules, window);
    // A page added in auth::install reaches this router only if its name is listed here as well.
    for (const QString& name : {Routes::signIn, Routes::forgotPassword, Routes::otp, Routes::changePassword}) {
        RoutePage page = pages.of(name);
        router.add(RouteDef{name, std::move(page.build), std::move(page.binding)});
    }
}

}  // namespace qrd
