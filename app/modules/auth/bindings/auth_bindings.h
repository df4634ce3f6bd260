#pragma once
// The page bindings of the sign-in road. Each registers its page controller
// for the life of the page, built on the session (AuthActions), the
// navigator (AuthNavigator) and, for the code page, the registry's
// Scheduler (the system one when none is registered). The code and
// change-password pages take their route argument, so their routes bind in
// the page builder, where the argument is known.
#include <QVariant>

#include "app/core/reactive/registry.h"
#include "app/modules/auth/controllers/auth_change_password_controller.h"
#include "app/modules/auth/controllers/auth_forgot_password_controller.h"
#include "app/modules/auth/controllers/auth_otp_controller.h"
#include "app/modules/auth/controllers/auth_sign_in_controller.h"

namespace qrd {

class PageRouter;
class WindowPort;

struct AuthBindings {
    static AuthSignInController& signIn(BindingScope& scope);
    static AuthForgotPasswordController& forgotPassword(BindingScope& scope);
    // `argument`: the address the code went to.
    static AuthOtpController& otp(BindingScope& scope, const QVariant& argument);
    // `argument`: "forced" for the forced mode.
    static AuthChangePasswordController& changePassword(BindingScope& scope, const QVariant& argument);
};

class AuthSignInBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override { AuthBindings::signIn(scope); }
};

class AuthForgotPasswordBinding final : public PageBinding {
public:
    void dependencies(BindingScope& scope) override { AuthBindings::forgotPassword(scope); }
};

// Navigation through the router. Each step runs on the next turn of the
// event loop, so the page that asked for it is not torn down under its own
// call.
class PageRouterNavigator final : public AuthNavigator {
public:
    explicit PageRouterNavigator(PageRouter& router) : router_(router) {}
    void push(const QString& route, const QVariant& argument = {}) override;
    void replaceAll(const QString& route, const QVariant& argument = {}) override;
    void back() override;

private:
    PageRouter& router_;
};

// Adds "/auth/sign-in", "/auth/forgot-password", "/auth/otp" and
// "/auth/change-password" to the router. The registry must hold an
// AuthActions and an AuthNavigator by the time a route opens.
void addAuthRoutes(PageRouter& router, WindowPort* window = nullptr);

}  // namespace qrd
