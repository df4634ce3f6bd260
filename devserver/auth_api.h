#pragma once
// The sign-in service: password and refresh-token grants, recovery and
// invitation codes, the signed-in user and sign-out. Accounts, sessions and codes live in the
// schema "auth". It answers as the hosted sign-in service does, including its
// versioned error shape for requests that name an API version.
#include <QJsonObject>
#include "devserver/account_gate.h"
#include "devserver/http_types.h"
#include "devserver/pg.h"
#include "devserver/rest_sql.h"
#include "devserver/settings.h"

namespace qrd::devserver {

// Whether any text in a request body (a key or a value, at any depth) holds
// a NUL character, which would cut an address, a name or a password short
// further down.
bool holdsNul(const QJsonValue& v);
// A code of `length` digits from the system's generator.
QByteArray newCode(int length);

class AuthApi {
public:
    AuthApi(PgConn& db, const Settings& settings) : db_(db), settings_(settings), gate_(settings) {}

    HttpReply handle(const QString& endpoint, const HttpRequest& req);

    // The caller of a REST or realtime request from its bearer token (none:
    // signed out), checked by the account gate on the service's connection.
    // Throws ApiError 401 for a token that does not hold.
    Caller callerOf(const QByteArray& bearer) const { return gate_.callerOf(db_, bearer); }
    // The claims of an access or public token, or nothing (reason in `why`).
    std::optional<QJsonObject> claimsOf(const QByteArray& token, QString* why = nullptr) const {
        return gate_.claimsOf(token, why);
    }
    const AccountGate& gate() const { return gate_; }

    QByteArray anonKeyFor() const;

private:
    HttpReply passwordGrant(const QJsonObject& body, const QString& client);
    HttpReply refreshGrant(const QJsonObject& body);
    HttpReply recover(const QJsonObject& body, const QString& client);
    HttpReply verify(const QJsonObject& body, const QString& client);
    HttpReply user(const HttpRequest& req, const QJsonObject& body);
    HttpReply logout(const HttpRequest& req);
    HttpReply newSession(const QByteArray& userId);
    HttpReply session(const QByteArray& userId, const QByteArray& sessionId, const QByteArray& refreshToken);
    QJsonObject userObject(const QByteArray& userId);
    // The claims of the request's bearer token whose session is still live.
    std::optional<QJsonObject> bearerClaims(const HttpRequest& req, HttpReply* refusal) const;
    qint64 attempts(const char* kind, const QString& by, const QString& value, int seconds);
    void noteAttempt(const char* kind, const QString& email, const QString& client);

    PgConn& db_;
    const Settings& settings_;
    AccountGate gate_;
};

// An error answer in the sign-in service's (unversioned) shape.
HttpReply authError(int status, const QString& errorCode, const QString& message);

// The most wrong recovery codes one address may try in an hour, so that the
// chance of guessing a code of `codeLength` digits stays below 1 in 100,000
// an hour.
int wrongCodeBudgetPerHour(int codeLength);

}  // namespace qrd::devserver
