#pragma once
// The forgotten-password page: asks the session to e-mail a reset code and
// opens the code page with the address.
#include <QObject>
#include <QString>

#include "app/core/reactive/observable.h"
#include "app/modules/auth/auth_actions.h"

namespace qrd {

class AuthForgotPasswordController : public QObject {
    Q_OBJECT
public:
    AuthForgotPasswordController(AuthActions& session, AuthNavigator& navigator, QObject* parent = nullptr);

    Observable<QString> email;
    Observable<bool> busy{false};
    Observable<QString> error;  // empty: no message

    void submit();
    void back() { navigator_.back(); }

    static inline const QString brokenMessage =
        QStringLiteral("We could not send the code just now. Try again in a moment.");

private:
    AuthActions& session_;
    AuthNavigator& navigator_;
};

}  // namespace qrd
