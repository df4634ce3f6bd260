#pragma once
// The one-time-code page: the eight digits, their verification, and the
// 60 s countdown before another code may be asked for. A page opened without
// the address the code went to offers neither verification nor a new code:
// it says why and sends nothing.
#include <QObject>
#include <QString>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/modules/auth/auth_actions.h"
#include "app/modules/auth/auth_rules.h"

namespace qrd {

class AuthOtpController : public QObject {
    Q_OBJECT
public:
    // `recipient`: the address the code was sent to (may be empty).
    AuthOtpController(AuthActions& session, AuthNavigator& navigator, QString recipient,
                      Scheduler& scheduler = Scheduler::system(), QObject* parent = nullptr);
    ~AuthOtpController() override;

    Observable<QString> code;
    Observable<bool> busy{false};
    Observable<bool> hasError{false};
    Observable<QString> error;  // empty: no message
    Observable<int> secondsLeft{auth_rules::resendSeconds};

    bool hasRecipient() const { return !recipient_.isEmpty(); }
    // The address, or "your registered contact" without one.
    QString sentTo() const;
    QString maskedRecipient() const { return auth_rules::maskedRecipient(sentTo()); }
    bool canResend() const { return hasRecipient() && secondsLeft.get() == 0; }
    bool complete() const { return code.get().size() == auth_rules::codeLength(); }
    bool canVerify() const { return hasRecipient() && complete() && !busy.get(); }

    void startCountdown();
    void resend();
    void onCodeChanged(const QString& value);
    void verify();
    void proceed();
    void back() { navigator_.back(); }

    static inline const QString noRecipientMessage = QStringLiteral(
        "We do not know which address the code went to. Go back and enter your work email again.");
    static inline const QString brokenMessage =
        QStringLiteral("We could not check the code just now. Try again in a moment.");
    static inline const QString resendBrokenMessage =
        QStringLiteral("We could not send another code just now. Try again in a moment.");

private:
    AuthActions& session_;
    AuthNavigator& navigator_;
    QString recipient_;
    Workers countdown_;
};

}  // namespace qrd
