#pragma once
// How a sign-in or password request can fail, and the sentence the user
// reads for it. The sign-in and password screens show AuthException's
// message as it stands.
#include <QString>
#include <stdexcept>

namespace qrd {

enum class AuthFailure { invalidCredentials, locked, disabled, network, unknown };

// "AuthFailure.invalidCredentials" ...
QString authFailureText(AuthFailure failure);

class AuthException : public std::runtime_error {
public:
    AuthException(AuthFailure failure, QString message)
        : std::runtime_error(message.toStdString()), failure_(failure), message_(std::move(message)) {}
    AuthFailure failure() const { return failure_; }
    const QString& message() const { return message_; }

private:
    AuthFailure failure_;
    QString message_;
};

namespace auth_texts {
inline const QString unreachable = QStringLiteral("Cannot reach the server. Check your connection and try again.");
inline const QString notActive = QStringLiteral("This account is not active. Contact your Administrator.");
inline const QString noProfile = QStringLiteral("Signed in, but no profile is linked to this account.");
inline const QString codeNotSent = QStringLiteral("We could not send the code just now. Try again in a moment.");
}  // namespace auth_texts

// The failure kind of an error answer of the sign-in service, from its
// error code (empty when it gave none) and its HTTP status.
AuthFailure classifyAuthError(const QString& errorCode, int status);
// The sentence for an error answer: a known code has its own, any other
// passes the service's own message through.
QString authMessageFor(const QString& errorCode, const QString& serviceMessage);

}  // namespace qrd
