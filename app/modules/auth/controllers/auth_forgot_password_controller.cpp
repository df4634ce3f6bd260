/*
 * Checks the typed address, asks the session for a reset code and opens the code page once the
 * request went through. busy blocks a second request while one is running.
 */
#include "app/modules/auth/controllers/auth_forgot_password_controller.h"

#include <QPointer>

#include "app/core/reactive/guard.h"

namespace qrd {

AuthForgotPasswordController::AuthForgotPasswordController(AuthActions& session, AuthNavigator& navigator,
                                                           QObject* parent)
    : QObject(parent), session_(session), navigator_(navigator) {}

void AuthForgotPasswordController::submit() {
    if (busy.get()) return;
    error.set({});
    // The callback keeps this trimmed copy, so the code page gets the address that was used even
    // if the field changes meanwhile.
    const QString address = email.get().trimmed();
    if (address.isEmpty()) {
        error.set(QStringLiteral("Enter your work email."));
        return;
    }
    busy.set(true);
    QPointer<AuthForgotPasswordController> self(this);
    auto done = [self, address](AuthOutcome outcome) {
        if (!self) return;
        guard(QStringLiteral("reset code"), [&] {
            // Cleared for every outcome, success included, because push leaves this page below the
            // code page and the user may return to it.
            self->busy.set(false);
            if (outcome.refusal) {
                self->error.set(outcome.refusal->message);
            } else if (outcome.unexpected) {
                logLine(QStringLiteral("reset code"), *outcome.unexpected);
                self->error.set(brokenMessage);
            } else {
                self->navigator_.push(Routes::otp, address);
            }
        });
    };
    try {
        session_.sendPasswordResetCode(address, done);
    } catch (...) {
        // An exception becomes a failed outcome, which logs its detail and shows brokenMessage.
        done(AuthOutcome::failed(Guard::currentDetail()));
    }
}

}  // namespace qrd
