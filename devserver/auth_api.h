#pragma once
// The sign-in service: password and refresh-token grants, recovery codes,
// the signed-in user and sign-out. Accounts live in the schema "auth".
#include <QJsonObject>
#include "devserver/http_types.h"
#include "devserver/pg.h"
#include "devserver/rest_sql.h"
#include "devserver/settings.h"

namespace qrd::devserver {

class AuthApi {
public:
    AuthApi(PgConn& db, const Settings& settings) : db_(db), settings_(settings) {}

    HttpReply handle(const QString& endpoint, const HttpRequest& req);

    // The caller of a REST or realtime request from its bearer token (none:
    // signed out). Throws ApiError 401 for a token that does not hold.
    Caller callerOf(const QByteArray& bearer) const;
    // The claims of an access or public token, or nothing (reason in `why`).
    std::optional<QJsonObject> claimsOf(const QByteArray& token, QString* why = nullptr) const;

    QByteArray anonKeyFor() const;

private:
    HttpReply passwordGrant(const QJsonObject& body);
    HttpReply refreshGrant(const QJsonObject& body);
    HttpReply recover(const QJsonObject& body);
    HttpReply verify(const QJsonObject& body);
    HttpReply user(const HttpRequest& req, const QJsonObject& body);
    HttpReply logout(const HttpRequest& req);
    HttpReply session(const QByteArray& userId, const QByteArray& sessionId, const QByteArray& parent);
    QJsonObject userObject(const QByteArray& userId);
    std::optional<QJsonObject> bearerClaims(const HttpRequest& req, HttpReply* refusal) const;

    PgConn& db_;
    const Settings& settings_;
};

// An error answer in the sign-in service's shape.
HttpReply authError(int status, const QString& errorCode, const QString& message);

}  // namespace qrd::devserver
