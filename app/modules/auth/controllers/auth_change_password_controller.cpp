/*
 * Sends the new password to the session, then signs the user out and opens the sign-in page in
 * place of all others. The steps form a chain of callbacks, with busy set from submit() until a
 * refusal, an unexpected failure or the end of the sign-out.
 */
#include "app/modules/auth/controllers/auth_change_password_controller.h"

#include <QPointer>

#include "app/core/reactive/guard.h"

namespace qrd {

AuthChangePasswordController::AuthChangePasswordController(AuthActions& session, AuthNavigator& navigator,
                                                           bool forced, QObject* parent)
    : QObject(parent), session_(session), navigator_(navigator), forced_(forced) {}

void AuthChangePasswordController::submit() {
    if (!canSubmit() || busy.get()) return;
    error.set({});
    busy.set(true);
    // The callbacks may outlive the page; this pointer turns null once the controller is
    // destroyed, and they then return early.
    QPointer<AuthChangePasswordController> self(this);
    auto done = [self](AuthOutcome outcome) {
        if (!self) return;
        guard(QStringLiteral("password change"), [&] {
            if (outcome.refusal) {
                self->error.set(outcome.refusal->message);
                self->busy.set(false);
                return;
            }
            if (outcome.unexpected) {
                logLine(QStringLiteral("password change"), *outcome.unexpected);
                self->error.set(brokenMessage);
                self->busy.set(false);
                return;
            }
            // The new password and the cleared must-change mark are on the
            // server now; the page stays busy until nobody is signed in.
            self->session_.signOut([self] {
                // Checked again because the page may have gone while the sign-out was running.
                if (!self) return;
                guard(QStringLiteral("password change"), [&] {
                    self->busy.set(false);
                    self->navigator_.replaceAll(Routes::signIn);
                });
            });
        });
    };
    try {
        session_.changePassword(newText.get(), done);
    } catch (...) {
        // A throwing call takes the same path as a reported failure, so busy is cleared there too.
        done(AuthOutcome::failed(Guard::currentDetail()));
    }
}

}  // namespace qrd
