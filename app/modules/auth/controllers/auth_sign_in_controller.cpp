/*
 * Checks the two fields, sends them to the session and turns the answer into a message or the next
 * page. submit() holds busy while a request runs, and finish() releases it on every outcome before
 * it sets a message or opens a page. A locked controller sends nothing more.
 */
#include "app/modules/auth/controllers/auth_sign_in_controller.h"

#include <QPointer>

#include "app/core/reactive/guard.h"

namespace qrd {

AuthSignInController::AuthSignInController(AuthActions& session, AuthNavigator& navigator, QObject* parent)
    : QObject(parent), session_(session), navigator_(navigator) {}

void AuthSignInController::submit() {
    if (locked() || busy.get()) return;
    error.set({});
    if (identifier().isEmpty()) {
        error.set(QStringLiteral("Enter your work email."));
        emit focusRequested(Field::email);
        return;
    }
    if (!looksLikeEmail()) {
        error.set(QStringLiteral("That does not look like an email address."));
        emit focusRequested(Field::email);
        return;
    }
    if (password.get().isEmpty()) {  // blanks count as a password
        error.set(QStringLiteral("Enter your password."));
        emit focusRequested(Field::password);
        return;
    }
    busy.set(true);
    QPointer<AuthSignInController> self(this);
    try {
        session_.signIn(identifier(), password.get(), [self](AuthOutcome outcome) {
            if (self) guard(QStringLiteral("sign-in"), [&] { self->finish(outcome); });
        });
    } catch (...) {
        finish(AuthOutcome::failed(Guard::currentDetail()));
    }
}

void AuthSignInController::finish(const AuthOutcome& outcome) {
    if (outcome.refusal) {
        // Only wrong credentials count; a network refusal does not. The count goes up before
        // locked() is asked, so with a limit of 5 the fifth wrong password already shows
        // lockedMessage.
        if (outcome.refusal->kind == AuthRefusalKind::invalidCredentials) failedAttempts.set(failedAttempts.get() + 1);
        busy.set(false);
        error.set(locked() ? lockedMessage : outcome.refusal->message);
        return;
    }
    if (outcome.unexpected) {
        logLine(QStringLiteral("sign-in"), *outcome.unexpected);
        busy.set(false);
        error.set(brokenMessage);
        return;
    }
    busy.set(false);
    failedAttempts.set(0);
    // Once accepted, the password does not stay in the controller or in the field bound to it.
    password.set({});
    if (session_.mustChangePassword()) {
        navigator_.replaceAll(Routes::changePassword, Routes::forced);
    } else {
        navigator_.replaceAll(Routes::shell);
    }
}

void AuthSignInController::forgotPassword() { navigator_.push(Routes::forgotPassword); }

}  // namespace qrd
