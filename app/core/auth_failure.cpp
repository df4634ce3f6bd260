/*
 * Maps an error answer of the sign-in service to a failure kind and, separately, to the sentence
 * the user reads. The kind comes from the code and then the status, the sentence from the code
 * alone, so a 429 without a known code is classed as locked while its text stays the service's
 * own. AuthFailure::network is not produced here, since both functions start from an answer that
 * did arrive.
 */
#include "app/core/auth_failure.h"

#include <QList>
#include <QPair>

namespace qrd {

QString authFailureText(AuthFailure failure) {
    switch (failure) {
    case AuthFailure::invalidCredentials: return QStringLiteral("AuthFailure.invalidCredentials");
    case AuthFailure::locked: return QStringLiteral("AuthFailure.locked");
    case AuthFailure::disabled: return QStringLiteral("AuthFailure.disabled");
    case AuthFailure::network: return QStringLiteral("AuthFailure.network");
    case AuthFailure::unknown: break;
    }
    // Reached by unknown and by a value outside the enum. Having no default case lets the compiler
    // point out a new enumerator.
    return QStringLiteral("AuthFailure.unknown");
}

AuthFailure classifyAuthError(const QString& errorCode, int status) {
    // The codes decide before the statuses: the service answers a banned
    // account and a rate limit with 400 too, and those are not a wrong
    // password.
    if (errorCode == QLatin1String("invalid_credentials")) return AuthFailure::invalidCredentials;
    if (errorCode == QLatin1String("over_request_rate_limit")) return AuthFailure::locked;
    if (errorCode == QLatin1String("user_banned")) return AuthFailure::disabled;
    if (status == 429) return AuthFailure::locked;
    if (status == 400) return AuthFailure::invalidCredentials;
    return AuthFailure::unknown;
}

QString authMessageFor(const QString& errorCode, const QString& serviceMessage) {
    static const QList<QPair<QString, QString>> known{
        {"invalid_credentials", "Invalid work email or password."},
        {"over_request_rate_limit", "Too many attempts. Wait a few minutes and try again."},
        {"otp_expired", "That code has expired. Request a new one."},
        {"same_password", "The new password must be different from the current one."},
        {"weak_password", "That password is too weak. Use a longer one."},
        {"user_banned", auth_texts::notActive},
    };
    // The match is exact and case-sensitive; an empty code matches no entry.
    for (const auto& [code, text] : known) {
        if (code == errorCode) return text;
    }
    return serviceMessage;
}

}  // namespace qrd
