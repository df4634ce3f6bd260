/*
 * Runs the page on which an emailed code is typed, checked and, after a wait, sent again. Typing
 * reaches onCodeChanged(), verify() sends the code, and an accepted one leads through proceed() to
 * the change-password page. Requests hold the controller through a QPointer, so an answer that
 * comes after the page is gone is dropped. hasError stands for a refused code, while error also
 * carries the other messages.
 */
#include "app/modules/auth/controllers/auth_otp_controller.h"

#include <QPointer>

#include "app/core/reactive/guard.h"

namespace qrd {

using namespace std::chrono_literals;

AuthOtpController::AuthOtpController(AuthActions& session, AuthNavigator& navigator, QString recipient,
                                     Scheduler& scheduler, QObject* parent)
    : QObject(parent), session_(session), navigator_(navigator), recipient_(std::move(recipient).trimmed()),
      countdown_(scheduler, QStringLiteral("code countdown")) {
    if (!hasRecipient()) error.set(noRecipientMessage);
    startCountdown();
}

AuthOtpController::~AuthOtpController() { countdown_.cancel(); }

QString AuthOtpController::sentTo() const {
    return hasRecipient() ? recipient_ : QStringLiteral("your registered contact");
}

void AuthOtpController::startCountdown() {
    countdown_.cancel();  // one countdown at a time
    secondsLeft.set(auth_rules::resendSeconds);
    // Example with 60: sixty ticks take the count to 0, which opens canResend(), and the next tick
    // stops the timer.
    countdown_.every(1s, [this] {
        if (secondsLeft.get() > 0) {
            secondsLeft.set(secondsLeft.get() - 1);
        } else {
            countdown_.cancel();
        }
    });
}

void AuthOtpController::resend() {
    if (!canResend()) return;
    // Restarting first makes canResend() false, so a second press during the request does nothing;
    // a failed request keeps the wait as well.
    startCountdown();
    // The message about a refused code is left for onCodeChanged() to clear.
    if (!hasError.get()) error.set({});
    QPointer<AuthOtpController> self(this);
    auto done = [self](AuthOutcome outcome) {
        if (!self || outcome.succeeded()) return;
        guard(QStringLiteral("reset code"), [&] {
            if (outcome.unexpected) logLine(QStringLiteral("reset code"), *outcome.unexpected);
            self->error.set(outcome.refusal ? outcome.refusal->message : resendBrokenMessage);
        });
    };
    try {
        session_.sendPasswordResetCode(recipient_, done);
    } catch (...) {
        done(AuthOutcome::failed(Guard::currentDetail()));
    }
}

void AuthOtpController::onCodeChanged(const QString& value) {
    code.set(value);
    // Without a recipient the message set by the constructor stays, since typing cannot help.
    if (hasError.get() || (hasRecipient() && !error.get().isEmpty())) {
        hasError.set(false);
        error.set({});
    }
}

void AuthOtpController::verify() {
    if (!complete() || busy.get() || !hasRecipient()) return;
    busy.set(true);
    QPointer<AuthOtpController> self(this);
    auto done = [self](AuthOutcome outcome) {
        if (!self) return;
        guard(QStringLiteral("code check"), [&] {
            self->busy.set(false);
            if (outcome.refusal) {
                self->hasError.set(true);
                self->error.set(outcome.refusal->message);
            } else if (outcome.unexpected) {
                logLine(QStringLiteral("code check"), *outcome.unexpected);
                // hasError is left alone: the code itself was not refused.
                self->error.set(brokenMessage);
            } else {
                self->proceed();
            }
        });
    };
    try {
        session_.verifyPasswordResetCode(recipient_, code.get(), done);
    } catch (...) {
        done(AuthOutcome::failed(Guard::currentDetail()));
    }
}

void AuthOtpController::proceed() {
    countdown_.cancel();
    navigator_.replaceAll(Routes::changePassword, Routes::forced);
}

}  // namespace qrd
