/*
 * Turns the futures of the session service into one AuthOutcome per call, handed to a callback.
 * Sign-in, sending a code and checking one go straight through relay(), which attaches a
 * continuation, and outcomeOf(), which reads the result. changePassword() adds a second step, a
 * request of its own to the REST interface. The continuations run in the thread of context_, a
 * member, so the object has to live until the answers are in.
 */
#include "app/modules/auth/session_auth_actions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "app/core/auth_failure.h"
#include "app/core/reactive/guard.h"

namespace qrd {

namespace {

AuthRefusalKind kindOf(AuthFailure failure) {
    switch (failure) {
    case AuthFailure::invalidCredentials: return AuthRefusalKind::invalidCredentials;
    case AuthFailure::locked: return AuthRefusalKind::locked;
    case AuthFailure::disabled: return AuthRefusalKind::disabled;
    case AuthFailure::network: return AuthRefusalKind::network;
    case AuthFailure::unknown: return AuthRefusalKind::unknown;
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // report a case missing above.
    return AuthRefusalKind::unknown;
}

}  // namespace

SessionAuthActions::SessionAuthActions(AuthService& auth, HttpClient& rest, QString backendUrl, QString publicKey)
    : auth_(auth), rest_(rest), backendUrl_(std::move(backendUrl)), publicKey_(std::move(publicKey)) {}

template <class T>
AuthOutcome SessionAuthActions::outcomeOf(QFuture<T>& finished) {
    try {
        // This has to come before the test for cancelling: it throws the exception stored in the
        // future, and such a future also counts as cancelled, so a refusal would otherwise be
        // reported as a cancelled request.
        finished.waitForFinished();
        if (finished.isCanceled()) return AuthOutcome::failed(QStringLiteral("the request was cancelled"));
        return AuthOutcome::ok();
    } catch (const AuthException& e) {
        return AuthOutcome::refused(kindOf(e.failure()), e.message());
    } catch (...) {
        return AuthOutcome::failed(Guard::currentDetail());
    }
}

template <class T>
void SessionAuthActions::relay(QFuture<T> future, Done done) {
    // Taking the future instead of its value makes the continuation run after a failure too.
    future.then(&context_, [done = std::move(done)](QFuture<T> f) { done(outcomeOf(f)); });
}

void SessionAuthActions::signIn(const QString& identifier, const QString& password, Done done) {
    relay(auth_.signIn(identifier, password), std::move(done));
}

void SessionAuthActions::sendPasswordResetCode(const QString& email, Done done) {
    relay(auth_.sendPasswordResetCode(email), std::move(done));
}

void SessionAuthActions::verifyPasswordResetCode(const QString& email, const QString& code, Done done) {
    relay(auth_.verifyPasswordResetCode(email, code), std::move(done));
}

void SessionAuthActions::changePassword(const QString& newPassword, Done done) {
    // The mark is cleared after every change, not only when the profile says
    // so: after a reset code the profile is not loaded yet, and a password
    // the user just chose satisfies the mark either way.
    const QString userId = auth_.currentUserId();
    // Id and token are both read before the change starts, so the second request uses the pair
    // current at the call.
    const QString token = auth_.accessToken();
    relay(auth_.changePassword(newPassword), [this, userId, token, done](AuthOutcome outcome) {
        // Without a user id there is no row to address, so the outcome of the change stands alone.
        if (!outcome.succeeded() || userId.isEmpty()) {
            done(outcome);
            return;
        }
        clearMustChange(userId, token, done);
    });
}

void SessionAuthActions::clearMustChange(const QString& userId, const QString& token, Done done) {
    HttpRequest request;
    request.method = "PATCH";
    // The id is percent-encoded so that a character such as & stays part of the filter value: a&b
    // is sent as a%26b.
    request.url = QUrl(backendUrl_ + QStringLiteral("/rest/v1/users?id=eq.") +
                       QString::fromUtf8(QUrl::toPercentEncoding(userId)));
    request.setHeader("apikey", publicKey_.toUtf8());
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Prefer", "return=minimal");
    request.body = QJsonDocument(QJsonObject{{"must_change_password", false}}).toJson(QJsonDocument::Compact);
    rest_.send(std::move(request), [done](HttpResult result) {
        // The password is changed either way; a mark the server did not take
        // is logged, and the profile's queued copy still carries it.
        if (!result.answered() || result.status() >= 300) {
            logLine(QStringLiteral("password change"),
                    QStringLiteral("the must-change mark was not cleared on the server (%1)")
                        .arg(result.answered() ? QString::number(result.status()) : result.error));
        }
        done(AuthOutcome::ok());
    });
}

void SessionAuthActions::signOut(std::function<void()> done) {
    auth_.signOut().then(&context_, [done = std::move(done)](QFuture<void> f) {
        try {
            f.waitForFinished();
        } catch (...) {
            logLine(QStringLiteral("sign-out"), Guard::currentDetail());
        }
        // Runs after a failed sign-out as well, which is only logged.
        done();
    });
}

}  // namespace qrd
