#pragma once
// What the sign-in screens need of the session and of navigation: two small
// ports. The session's adapter (session_auth_actions.h) puts AuthService
// behind AuthActions; PageRouterNavigator puts the router behind
// AuthNavigator. Tests use the fakes in tests/fakes/fake_auth.h.
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "app/core/route_names.h"

namespace qrd {

// Why the session turned a request down.
enum class AuthRefusalKind { invalidCredentials, locked, disabled, network, unknown };

// A refusal the user must read: its kind and a whole sentence.
struct AuthRefusal {
    AuthRefusalKind kind = AuthRefusalKind::unknown;
    QString message;
    bool operator==(const AuthRefusal&) const = default;
};

// What came of a request: it went through, the session refused it, or
// something unexpected broke (its technical detail, for the log only).
struct AuthOutcome {
    std::optional<AuthRefusal> refusal;
    std::optional<QString> unexpected;

    static AuthOutcome ok() { return {}; }
    static AuthOutcome refused(AuthRefusalKind kind, QString message) {
        return AuthOutcome{AuthRefusal{kind, std::move(message)}, std::nullopt};
    }
    static AuthOutcome failed(QString detail) { return AuthOutcome{std::nullopt, std::move(detail)}; }
    bool succeeded() const { return !refusal && !unexpected; }
};

class AuthActions {
public:
    using Done = std::function<void(AuthOutcome)>;
    virtual ~AuthActions() = default;

    // Each request calls done exactly once, possibly before it returns.
    virtual void signIn(const QString& identifier, const QString& password, Done done) = 0;
    // After a sign-in went through: the account must choose a new password.
    virtual bool mustChangePassword() const = 0;
    virtual void sendPasswordResetCode(const QString& email, Done done) = 0;
    // On success the user holds a session.
    virtual void verifyPasswordResetCode(const QString& email, const QString& code, Done done) = 0;
    // Goes through only once the new password and the cleared must-change
    // mark of the profile are both on the server.
    virtual void changePassword(const QString& newPassword, Done done) = 0;
    // Never fails; done runs once nobody is signed in.
    virtual void signOut(std::function<void()> done) = 0;
};

class AuthNavigator {
public:
    virtual ~AuthNavigator() = default;
    // Opens a page on top of the current one.
    virtual void push(const QString& route, const QVariant& argument = {}) = 0;
    // Closes every page and opens this one.
    virtual void replaceAll(const QString& route, const QVariant& argument = {}) = 0;
    // Returns to the page below.
    virtual void back() = 0;
};

}  // namespace qrd
