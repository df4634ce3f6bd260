#pragma once
// The sign-in page: two fields, the check of the address, the sign-in
// through the session, the count of wrong passwords and the lock after five.
// The count lives only as long as this controller (one visit of the page).
#include <QObject>
#include <QString>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/modules/auth/auth_actions.h"
#include "app/modules/auth/auth_rules.h"

namespace qrd {

class AuthSignInController : public QObject {
    Q_OBJECT
public:
    enum class Field { email, password };

    AuthSignInController(AuthActions& session, AuthNavigator& navigator, QObject* parent = nullptr);

    Observable<QString> email;
    Observable<QString> password;
    Observable<bool> obscure{true};
    Observable<bool> busy{false};
    Observable<QString> error;  // empty: no message
    Observable<int> failedAttempts{0};

    QString identifier() const { return email.get().trimmed(); }
    bool looksLikeEmail() const { return auth_rules::looksLikeEmail(identifier()); }
    bool locked() const { return failedAttempts.get() >= auth_rules::maxFailedAttempts; }
    int attemptsRemaining() const { return auth_rules::maxFailedAttempts - failedAttempts.get(); }
    // What the notice area shows now.
    std::optional<auth_rules::Notice> notice() const { return auth_rules::signInNotice(error.get(), failedAttempts.get()); }

    void submit();
    void toggleObscure() { obscure.set(!obscure.get()); }
    void forgotPassword();

    static inline const QString lockedMessage =
        QStringLiteral("Account locked after 5 failed attempts. Contact your Administrator.");
    static inline const QString brokenMessage =
        QStringLiteral("Signing in did not work just now. Try again in a moment.");

signals:
    // The view moves the keyboard focus to this field.
    void focusRequested(qrd::AuthSignInController::Field field);

private:
    void finish(const AuthOutcome& outcome);

    AuthActions& session_;
    AuthNavigator& navigator_;
};

}  // namespace qrd
