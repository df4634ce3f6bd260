#include "devserver/auth_api.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>
#include "devserver/jwt.h"

namespace qrd::devserver {

HttpReply authError(int status, const QString& errorCode, const QString& message) {
    return HttpReply::json(status, QJsonObject{{"code", status}, {"error_code", errorCode}, {"msg", message}});
}

static qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

static QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

static QByteArray bearerOf(const HttpRequest& req) {
    QByteArray h = req.header("Authorization").trimmed();
    if (h.size() > 7 && h.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0) return h.mid(7).trimmed();
    return {};
}

std::optional<QJsonObject> AuthApi::claimsOf(const QByteArray& token, QString* why) const {
    return verifyJwt(token, settings_.jwtSecret, nowSecs(), why);
}

Caller AuthApi::callerOf(const QByteArray& bearer) const {
    Caller c;
    if (bearer.isEmpty()) return c;
    QString why;
    auto claims = claimsOf(bearer, &why);
    if (!claims) throw ApiError{401, "PGRST301", why, {}, {}};
    QString role = claims->value("role").toString();
    if (role != "anon" && role != "authenticated")
        throw ApiError{401, "PGRST301", QString("The token's role %1 is not one this server knows.").arg(role), {}, {}};
    c.role = role.toLatin1();
    c.claims = *claims;
    return c;
}

QByteArray AuthApi::anonKeyFor() const {
    return signJwt(QJsonObject{{"iss", "qrd-devserver"}, {"role", "anon"}, {"iat", 1767225600},
                               {"exp", 2082758400}},
                   settings_.jwtSecret);
}

HttpReply AuthApi::handle(const QString& endpoint, const HttpRequest& req) {
    if (endpoint == "health") {
        if (req.method != "GET" && req.method != "HEAD") return authError(405, "method_not_allowed", "Use GET or HEAD.");
        HttpReply r = HttpReply::json(200, QJsonObject{{"name", "qrd-devserver auth"}, {"version", "1"},
                                                       {"description", "Signs people in."}});
        r.hasBody = req.method == "GET";
        return r;
    }
    QJsonObject body;
    if (!req.body.trimmed().isEmpty()) {
        QJsonDocument doc = QJsonDocument::fromJson(req.body);
        if (!doc.isObject()) return authError(400, "bad_json", "The request body must be a JSON object.");
        body = doc.object();
    }
    try {
        if (endpoint == "token" && req.method == "POST") {
            QString grant = req.query.queryItemValue("grant_type");
            if (grant == "password") return passwordGrant(body);
            if (grant == "refresh_token") return refreshGrant(body);
            return authError(400, "unsupported_grant_type", "The grant_type must be password or refresh_token.");
        }
        if (endpoint == "recover" && req.method == "POST") return recover(body);
        if (endpoint == "verify" && req.method == "POST") return verify(body);
        if (endpoint == "user" && (req.method == "GET" || req.method == "PUT")) return user(req, body);
        if (endpoint == "logout" && req.method == "POST") return logout(req);
    } catch (const PgError& e) {
        return authError(500, "unexpected_failure", e.message);
    }
    return authError(404, "not_found", QString("There is no %1 %2 in the sign-in service.")
                                           .arg(QString::fromLatin1(req.method), endpoint));
}

QJsonObject AuthApi::userObject(const QByteArray& userId) {
    PgResult r = db_.exec(R"(
        select a.id::text, a.email, p.org_id::text,
               to_char(a.created_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
               to_char(a.updated_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
               to_char(a.last_sign_in_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
          from auth.users a left join public.users p on p.id = a.id
         where a.id = $1::uuid)", {userId});
    if (r.rows.empty()) return {};
    const auto& row = r.rows[0];
    auto s = [&](int i) { return row[i] ? QJsonValue(QString::fromUtf8(*row[i])) : QJsonValue(); };
    QJsonObject app{{"provider", "email"}, {"providers", QJsonArray{"email"}}, {"org_id", s(2)}};
    return QJsonObject{{"id", s(0)}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", s(1)},
                       {"email_confirmed_at", s(3)}, {"app_metadata", app}, {"user_metadata", QJsonObject{}},
                       {"created_at", s(3)}, {"updated_at", s(4)}, {"last_sign_in_at", s(5)}};
}

HttpReply AuthApi::session(const QByteArray& userId, const QByteArray& sessionId, const QByteArray& parent) {
    QByteArray refresh = randomHex(24);
    db_.exec("insert into auth.refresh_tokens (token, user_id, session_id, parent) values ($1, $2::uuid, $3::uuid, $4)",
             {refresh, userId, sessionId, parent.isEmpty() ? PgValue{} : PgValue{parent}});
    db_.exec("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
    QJsonObject user = userObject(userId);
    qint64 iat = nowSecs(), exp = iat + settings_.accessTokenTtl;
    QJsonObject claims{{"aud", "authenticated"}, {"iat", iat}, {"exp", exp}, {"sub", QString::fromLatin1(userId)},
                       {"email", user.value("email")}, {"role", "authenticated"}, {"aal", "aal1"},
                       {"session_id", QString::fromLatin1(sessionId)}, {"app_metadata", user.value("app_metadata")},
                       {"user_metadata", QJsonObject{}}};
    return HttpReply::json(200, QJsonObject{{"access_token", QString::fromLatin1(signJwt(claims, settings_.jwtSecret))},
                                            {"token_type", "bearer"}, {"expires_in", settings_.accessTokenTtl},
                                            {"expires_at", exp}, {"refresh_token", QString::fromLatin1(refresh)},
                                            {"user", user}});
}

HttpReply AuthApi::passwordGrant(const QJsonObject& body) {
    QString email = body.value("email").toString().trimmed();
    QString password = body.value("password").toString();
    if (email.isEmpty() || password.isEmpty())
        return authError(400, "validation_failed", "Sign-in needs an email and a password.");
    qint64 failures = db_.exec("select count(*) from auth.sign_in_failures where lower(email) = lower($1) "
                               "and at > now() - make_interval(secs => $2::int)",
                               {email.toUtf8(), QByteArray::number(settings_.signInWindow)})
                          .scalar()->toLongLong();
    if (failures >= settings_.signInAttempts)
        return authError(429, "over_request_rate_limit", "Request rate limit reached");
    PgResult r = db_.exec("select id::text, encrypted_password = crypt($2, encrypted_password), "
                          "coalesce(banned_until > now(), false) from auth.users where lower(email) = lower($1)",
                          {email.toUtf8(), password.toUtf8()});
    if (r.rows.empty() || *r.rows[0][1] != "t") {
        db_.exec("insert into auth.sign_in_failures (email) values ($1)", {email.toUtf8()});
        return authError(400, "invalid_credentials", "Invalid login credentials");
    }
    if (*r.rows[0][2] == "t") return authError(400, "user_banned", "User is banned");
    return session(*r.rows[0][0], QUuid::createUuid().toByteArray(QUuid::WithoutBraces), {});
}

HttpReply AuthApi::refreshGrant(const QJsonObject& body) {
    QByteArray token = body.value("refresh_token").toString().toUtf8();
    if (token.isEmpty()) return authError(400, "validation_failed", "A refresh needs the refresh_token.");
    PgResult r = db_.exec("select t.user_id::text, t.session_id::text, t.revoked, coalesce(u.banned_until > now(), false) "
                          "from auth.refresh_tokens t join auth.users u on u.id = t.user_id where t.token = $1",
                          {token});
    if (r.rows.empty())
        return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    if (*r.rows[0][2] == "t")
        return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    if (*r.rows[0][3] == "t") return authError(400, "user_banned", "User is banned");
    db_.exec("update auth.refresh_tokens set revoked = true where token = $1", {token});
    return session(*r.rows[0][0], *r.rows[0][1], token);
}

HttpReply AuthApi::recover(const QJsonObject& body) {
    QString email = body.value("email").toString().trimmed();
    if (email.isEmpty()) return authError(400, "validation_failed", "A recovery needs the email address.");
    QByteArray code = QByteArray::number(QRandomGenerator::system()->bounded(100000000)).rightJustified(8, '0');
    // An unknown address is answered the same way, so the answer tells nothing.
    db_.exec("insert into auth.one_time_codes (user_id, email, kind, code, expires_at) "
             "select id, email, 'recovery', $2, now() + make_interval(secs => $3::int) "
             "from auth.users where lower(email) = lower($1)",
             {email.toUtf8(), code, QByteArray::number(settings_.recoveryCodeTtl)});
    return HttpReply::json(200, QJsonObject{});
}

HttpReply AuthApi::verify(const QJsonObject& body) {
    QString type = body.value("type").toString();
    QString email = body.value("email").toString().trimmed();
    QString token = body.value("token").toString().trimmed();
    if (type != "recovery") return authError(400, "validation_failed", "Only recovery codes can be verified here.");
    if (email.isEmpty() || token.isEmpty())
        return authError(400, "validation_failed", "Verifying a code needs the email and the code.");
    PgResult r = db_.exec("update auth.one_time_codes set used_at = now() where id = ("
                          "select id from auth.one_time_codes where lower(email) = lower($1) and code = $2 "
                          "and kind = 'recovery' and used_at is null and expires_at > now() "
                          "order by created_at desc limit 1) returning user_id::text",
                          {email.toUtf8(), token.toUtf8()});
    if (r.rows.empty()) return authError(403, "otp_expired", "Token has expired or is invalid");
    return session(*r.rows[0][0], QUuid::createUuid().toByteArray(QUuid::WithoutBraces), {});
}

std::optional<QJsonObject> AuthApi::bearerClaims(const HttpRequest& req, HttpReply* refusal) const {
    QByteArray token = bearerOf(req);
    if (token.isEmpty()) {
        *refusal = authError(401, "no_authorization", "This endpoint requires a Bearer token");
        return std::nullopt;
    }
    QString why;
    auto claims = claimsOf(token, &why);
    if (!claims || claims->value("role").toString() != "authenticated") {
        *refusal = authError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " +
                                                 (why.isEmpty() ? QString("not a user's token") : why));
        return std::nullopt;
    }
    return claims;
}

HttpReply AuthApi::user(const HttpRequest& req, const QJsonObject& body) {
    HttpReply refusal;
    auto claims = bearerClaims(req, &refusal);
    if (!claims) return refusal;
    QByteArray id = claims->value("sub").toString().toUtf8();
    if (req.method == "PUT" && body.contains("password")) {
        QString password = body.value("password").toString();
        if (password.size() < settings_.minPasswordLength)
            return authError(422, "weak_password",
                             QString("Password should be at least %1 characters.").arg(settings_.minPasswordLength));
        PgResult same = db_.exec("select encrypted_password = crypt($2, encrypted_password) from auth.users where id = $1::uuid",
                                 {id, password.toUtf8()});
        if (same.rows.empty()) return authError(404, "user_not_found", "User not found");
        if (*same.rows[0][0] == "t")
            return authError(422, "same_password", "New password should be different from the old password.");
        db_.exec("update auth.users set encrypted_password = crypt($2, gen_salt('bf', 6)), updated_at = now() "
                 "where id = $1::uuid", {id, password.toUtf8()});
    }
    QJsonObject u = userObject(id);
    if (u.isEmpty()) return authError(404, "user_not_found", "User not found");
    return HttpReply::json(200, u);
}

HttpReply AuthApi::logout(const HttpRequest& req) {
    HttpReply refusal;
    auto claims = bearerClaims(req, &refusal);
    if (!claims) return refusal;
    QString scope = req.query.queryItemValue("scope");
    if (scope == "local")
        db_.exec("update auth.refresh_tokens set revoked = true where session_id = $1::uuid",
                 {claims->value("session_id").toString().toUtf8()});
    else
        db_.exec("update auth.refresh_tokens set revoked = true where user_id = $1::uuid",
                 {claims->value("sub").toString().toUtf8()});
    return HttpReply::empty(204);
}

}  // namespace qrd::devserver
