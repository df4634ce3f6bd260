#pragma once
// The sign-in screens' port on the session service. Every failure comes back
// as an outcome (an AuthException as a refusal, anything else as an
// unexpected failure), never as an exception. A password change also clears
// the profile's must-change mark on the server itself and waits for that,
// so the sign-out that follows cannot drop it with the local queue.
#include <QObject>
#include <QPointer>

#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/auth/auth_actions.h"

namespace qrd {

class SessionAuthActions final : public AuthActions {
public:
    // `rest` reaches the backend's REST interface at `backendUrl` with the
    // public key.
    SessionAuthActions(AuthService& auth, HttpClient& rest, QString backendUrl, QString publicKey);

    void signIn(const QString& identifier, const QString& password, Done done) override;
    bool mustChangePassword() const override { return auth_.mustChangePassword.get(); }
    void sendPasswordResetCode(const QString& email, Done done) override;
    void verifyPasswordResetCode(const QString& email, const QString& code, Done done) override;
    void changePassword(const QString& newPassword, Done done) override;
    void signOut(std::function<void()> done) override;

    // The outcome of a finished request of the session service.
    template <class T>
    static AuthOutcome outcomeOf(QFuture<T>& finished);

private:
    template <class T>
    void relay(QFuture<T> future, Done done);
    void clearMustChange(const QString& userId, const QString& token, Done done);

    AuthService& auth_;
    HttpClient& rest_;
    QString backendUrl_;
    QString publicKey_;
    QObject context_;
};

}  // namespace qrd
