/*
 * Answers the sign-in endpoints: password and refresh grants, recovery, code verification, the
 * user's own record and logout. handle() parses and checks the body, picks the method and shapes
 * its reply for the API version the request names. Password sign-in and verification both end in
 * newSession(), while a refresh goes straight to session(), which signs the access token. State
 * lives in the database: attempts feed the rate limits, sessions decide which access tokens
 * bearerClaims() accepts, and refresh tokens are replaced at each use.
 */
#include "devserver/auth_api.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>
#include "devserver/jwt.h"
#include "devserver/secrets.h"

namespace qrd::devserver {

namespace {

// Kept apart from authError() so that user() can add the weak_password details before the body
// becomes a reply.
QJsonObject authErrorBody(int status, const QString& errorCode, const QString& message) {
    return QJsonObject{{"code", status}, {"error_code", errorCode}, {"msg", message}};
}

}  // namespace

HttpReply authError(int status, const QString& errorCode, const QString& message) {
    return HttpReply::json(status, authErrorBody(status, errorCode, message));
}

// Wrong tries allowed per address in an hour, kept under one in 100,000 of the possible codes and
// at most 20. Length 6 gives 10 - 1 = 9 tries for 1,000,000 codes; length 7 gives 99, cut to 20. A
// length of 5 or less gives 0, and verify() then turns every try away, so codes need at least 6
// digits.
int wrongCodeBudgetPerHour(int codeLength) {
    qint64 below = 1;
    for (int i = 5; i < codeLength; ++i) below *= 10;  // 10^(length - 5)
    return int(std::clamp<qint64>(below - 1, 0, 20));
}

namespace {

// Serves both as the threshold that handle() compares with and as the version that the reply
// reports.
constexpr auto kApiVersion = "2024-01-01";

qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

QByteArray newUuid() { return QUuid::createUuid().toByteArray(QUuid::WithoutBraces); }

// The hosted service's versioned error shape: {"code": <error code>,
// "message": ...}, for requests that name API version 2024-01-01 or later.
HttpReply versioned(HttpReply reply) {
    // The header goes on every reply to such a request, successes included; only error bodies are
    // reshaped below.
    reply.headers.append(qMakePair(QByteArray("X-Supabase-Api-Version"), QByteArray(kApiVersion)));
    if (reply.status < 400 || !reply.hasBody) return reply;
    QJsonObject old = QJsonDocument::fromJson(reply.body).object();
    // A body without error_code is not in the older shape and passes unchanged. Otherwise {"code":
    // 400, "error_code": "bad_json", "msg": "..."} becomes {"code": "bad_json", "message": "..."}.
    // Members other than weak_password are dropped, so a new detail in an error has to be copied
    // here too.
    if (!old.contains("error_code")) return reply;
    QJsonObject shaped{{"code", old.value("error_code")}, {"message", old.value("msg")}};
    if (old.contains("weak_password")) shaped.insert("weak_password", old.value("weak_password"));
    reply.body = QJsonDocument(shaped).toJson(QJsonDocument::Compact);
    return reply;
}

// The reasons the hosted service gives for a weak password, with its words.
struct Weakness {
    QStringList reasons;
    QStringList messages;
};

// Both lists grow together, one entry per failed rule, and stay empty for an acceptable password.
// With a minimum of 8, "abcdefg" fails both rules: it has 7 characters and neither a capital nor a
// digit.
Weakness weaknessOf(const QString& password, int minLength) {
    Weakness w;
    // Counts code points, not UTF-16 units, so a character stored as a surrogate pair counts once.
    if (password.toUcs4().size() < minLength) {
        w.reasons.append("length");
        w.messages.append(QString("Password should be at least %1 characters.").arg(minLength));
    }
    // Only ASCII letters and digits count towards the three classes, as the message spells out; an
    // accented letter adds to the length alone.
    bool lower = false, upper = false, digit = false;
    for (QChar c : password) {
        lower |= c >= 'a' && c <= 'z';
        upper |= c >= 'A' && c <= 'Z';
        digit |= c >= '0' && c <= '9';
    }
    if (!lower || !upper || !digit) {
        w.reasons.append("characters");
        w.messages.append("Password should contain at least one character of each: abcdefghijklmnopqrstuvwxyz, "
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ, 0123456789.");
    }
    return w;
}

HttpReply sessionNotFound() {
    return authError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
}

}  // namespace

// A decimal code of exactly `length` digits from the system's random source. The number is drawn
// from 0 up to but not including 10^length and padded on the left: for length 6, 4271 becomes
// "004271". The length must not exceed 18, as 10^19 does not fit a qint64.
QByteArray newCode(int length) {
    qint64 bound = 1;
    for (int i = 0; i < length; ++i) bound *= 10;
    return QByteArray::number(QRandomGenerator::system()->bounded(bound)).rightJustified(length, '0');
}

// Looks through nested arrays and objects, including object keys, because a user's metadata is
// stored as jsonb with its keys. PostgreSQL accepts a NUL character neither in text nor in jsonb,
// so handle() turns such a body away before any statement runs.
bool holdsNul(const QJsonValue& v) {
    if (v.isString()) return v.toString().contains(QChar(0));
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (holdsNul(e)) return true;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key().contains(QChar(0)) || holdsNul(it.value())) return true;
    }
    return false;
}

// The claims are constants, so the signing secret is the one input that varies. The expiry has to
// be there, because AccountGate::claimsOf refuses a token without one.
QByteArray AuthApi::anonKeyFor() const {
    return signJwt(QJsonObject{{"iss", "qrd-devserver"}, {"role", "anon"}, {"iat", 1767225600},
                               {"exp", 2082758400}},
                   settings_.jwtSecret);
}

HttpReply AuthApi::handle(const QString& endpoint, const HttpRequest& req) {
    // Dates written year first sort as bytes in calendar order, so a plain comparison is enough. A
    // request without the header gives an empty value, which sorts below the version and keeps the
    // older error shape.
    const bool versionNamed = req.header("X-Supabase-Api-Version").trimmed() >= QByteArray(kApiVersion);
    // Each return below goes through this lambda; a reply returned directly would miss the version
    // header and the reshaping.
    auto answer = [&](HttpReply r) { return versionNamed ? versioned(std::move(r)) : r; };
    if (endpoint == "health") {
        if (req.method != "GET" && req.method != "HEAD") return answer(authError(405, "method_not_allowed", "Use GET or HEAD."));
        HttpReply r = HttpReply::json(200, QJsonObject{{"name", "qrd-devserver auth"}, {"version", "1"},
                                                       {"description", "Signs people in."}});
        r.hasBody = req.method == "GET";
        return answer(r);
    }
    QJsonObject body;
    // An empty body is allowed and leaves an empty object, since a logout or a GET sends none. The
    // methods then report the fields they miss themselves.
    if (!req.body.trimmed().isEmpty()) {
        QJsonDocument doc = QJsonDocument::fromJson(req.body);
        if (!doc.isObject()) return answer(authError(400, "bad_json", "The request body must be a JSON object."));
        body = doc.object();
    }
    if (holdsNul(body))
        return answer(authError(400, "validation_failed",
                                "The request holds a NUL character, which no address, password or code may contain."));
    const QString client = req.remote.toString();
    try {
        // A known endpoint called with another method matches none of these lines and ends in the
        // 404 below; only health answers 405.
        if (endpoint == "token" && req.method == "POST") {
            QString grant = req.query.queryItemValue("grant_type");
            if (grant == "password") return answer(passwordGrant(body, client));
            if (grant == "refresh_token") return answer(refreshGrant(body));
            return answer(authError(400, "unsupported_grant_type", "The grant_type must be password or refresh_token."));
        }
        if (endpoint == "recover" && req.method == "POST") return answer(recover(body, client));
        if (endpoint == "verify" && req.method == "POST") return answer(verify(body, client));
        if (endpoint == "user" && (req.method == "GET" || req.method == "PUT")) return answer(user(req, body));
        if (endpoint == "logout" && req.method == "POST") return answer(logout(req));
    } catch (const PgError& e) {
        return answer(authError(500, "unexpected_failure", e.message));
    }
    return answer(authError(404, "not_found", QString("There is no %1 %2 in the sign-in service.")
                                                  .arg(QString::fromLatin1(req.method), endpoint)));
}

// Counts the attempts of one kind in a sliding window that ends now. `by` only chooses between two
// fixed conditions, with anything but "client" meaning the address, while the value itself travels
// as a parameter. A count gives a row even when nothing matches, so the scalar can be read without
// a test.
qint64 AuthApi::attempts(const char* kind, const QString& by, const QString& value, int seconds) {
    QByteArray column = by == "client" ? "client = $2" : "lower(email) = lower($2)";
    return db_.exec("select count(*) from auth.attempts where kind = $1 and " + column +
                        " and at > now() - make_interval(secs => $3::int)",
                    {QByteArray(kind), value.toUtf8(), QByteArray::number(seconds)})
        .scalar()->toLongLong();
}

// The callers decide what counts: passwordGrant() and verify() note failures only, recover() notes
// each request it lets through. Requests turned away by a limit are not noted, so repeating them
// does not prolong the wait.
void AuthApi::noteAttempt(const char* kind, const QString& email, const QString& client) {
    db_.exec("insert into auth.attempts (kind, email, client) values ($1, $2, $3)",
             {QByteArray(kind), email.toUtf8(), client.toUtf8()});
}

// The account as clients see it, or an empty object when no such account exists. The s(n) calls
// below go by the position of the columns in this select, so a new column belongs at the end.
// Times are converted to UTC before formatting, which is what makes the literal Z true.
QJsonObject AuthApi::userObject(const QByteArray& userId) {
    PgResult r = db_.exec(R"(
        select a.id::text, a.email, a.raw_app_meta_data::text, a.raw_user_meta_data::text,
               to_char(a.created_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
               to_char(a.updated_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
               to_char(a.last_sign_in_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
               to_char(a.banned_until at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
          from auth.users a where a.id = $1::uuid)", {userId});
    if (r.rows.empty()) return {};
    const auto& row = r.rows[0];
    // A database null becomes a JSON null, so last_sign_in_at is present even before the first
    // sign-in.
    auto s = [&](int i) { return row[i] ? QJsonValue(QString::fromUtf8(*row[i])) : QJsonValue(); };
    // The server's own record of the account: its organisation comes from
    // here, never from a profile column that a user's request can reach.
    QJsonObject app = QJsonDocument::fromJson(row[2].value_or("{}")).object();
    // Set after the stored metadata is parsed, so these two values win over stored ones of the
    // same name.
    app.insert("provider", "email");
    app.insert("providers", QJsonArray{"email"});
    QJsonObject mine = QJsonDocument::fromJson(row[3].value_or("{}")).object();
    QJsonObject u{{"id", s(0)}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", s(1)},
                  {"email_confirmed_at", s(4)}, {"app_metadata", app}, {"user_metadata", mine},
                  {"created_at", s(4)}, {"updated_at", s(5)}, {"last_sign_in_at", s(6)}};
    if (row[7]) u.insert("banned_until", s(7));
    return u;
}

// Opens a session for an account whose identity is already proven. It checks nothing itself:
// passwordGrant() and verify() ask the gate before they call it. The session row and the refresh
// token share the new id, which a later refresh uses to find the rest of the family.
HttpReply AuthApi::newSession(const QByteArray& userId) {
    QByteArray sessionId = newUuid();
    db_.exec("insert into auth.sessions (id, user_id) values ($1::uuid, $2::uuid)", {sessionId, userId});
    QByteArray refresh = randomHex(24);
    db_.exec("insert into auth.refresh_tokens (token, user_id, session_id) values ($1, $2::uuid, $3::uuid)",
             {refresh, userId, sessionId});
    return session(userId, sessionId, refresh);
}

// Signs a new access token for an existing session and builds the reply around it. The refresh
// token is only passed along, so the caller must have stored it already.
HttpReply AuthApi::session(const QByteArray& userId, const QByteArray& sessionId, const QByteArray& refreshToken) {
    // Comes before userObject() so that the reply shows this sign-in's time. A refresh moves the
    // time as well.
    db_.exec("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
    QJsonObject user = userObject(userId);
    // expires_in is a duration and expires_at a moment: with a lifetime of 3600 and iat 1000,
    // expires_at is 4600. The exp claim holds the same moment.
    qint64 iat = nowSecs(), exp = iat + settings_.accessTokenTtl;
    // session_id is what bearerClaims() looks up later. The metadata is a copy, so a change to the
    // account shows in tokens issued after it, not in those already handed out.
    QJsonObject claims{{"aud", "authenticated"}, {"iat", iat}, {"exp", exp}, {"sub", QString::fromLatin1(userId)},
                       {"email", user.value("email")}, {"role", "authenticated"}, {"aal", "aal1"},
                       {"session_id", QString::fromLatin1(sessionId)}, {"app_metadata", user.value("app_metadata")},
                       {"user_metadata", user.value("user_metadata")}, {"is_anonymous", false}};
    return HttpReply::json(200, QJsonObject{{"access_token", QString::fromLatin1(signJwt(claims, settings_.jwtSecret))},
                                            {"token_type", "bearer"}, {"expires_in", settings_.accessTokenTtl},
                                            {"expires_at", exp}, {"refresh_token", QString::fromLatin1(refreshToken)},
                                            {"user", user}});
}

// Checks the limits, then the address, then the state of the account and last the password. The
// address is trimmed and compared without case; the password is taken exactly as sent.
HttpReply AuthApi::passwordGrant(const QJsonObject& body, const QString& client) {
    QString email = body.value("email").toString().trimmed();
    QString password = body.value("password").toString();
    if (email.isEmpty() || password.isEmpty())
        return authError(400, "validation_failed", "Sign-in needs an email and a password.");
    // Two separate limits over the same window: one for tries on this address from anywhere, one
    // for tries by this client on any address. With a limit of 5, five noted failures make the
    // sixth request a 429, even with the right password, because the password is not looked at
    // before this point.
    if (attempts("password", "email", email, settings_.signInWindow) >= settings_.signInAttempts ||
        attempts("password", "client", client, settings_.signInWindow) >= settings_.signInAttemptsPerClient)
        return authError(429, "over_request_rate_limit", "Request rate limit reached");
    PgResult r = db_.exec("select id::text, encrypted_password = crypt($2, encrypted_password) "
                          "from auth.users where lower(email) = lower($1)",
                          {email.toUtf8(), password.toUtf8()});
    // An unknown address is noted and answered just like a wrong password, so the reply does not
    // tell which of the two it was.
    if (r.rows.empty()) {
        noteAttempt("password", email, client);
        return authError(400, "invalid_credentials", "Invalid login credentials");
    }
    const QByteArray id = *r.rows[0][0];
    // A refused account answers the same whether the password was right or
    // not, and every try counts, so neither the answer nor the limit tells.
    if (!gate_.refusal(db_, QString::fromLatin1(id)).isEmpty()) {
        noteAttempt("password", email, client);
        return authError(400, "user_banned", "User is banned");
    }
    if (*r.rows[0][1] != "t") {
        noteAttempt("password", email, client);
        return authError(400, "invalid_credentials", "Invalid login credentials");
    }
    // A success is not noted, but earlier failures stay in the count until they leave the window.
    return newSession(id);
}

// Trades a refresh token for a new one and a new access token. Each token is meant for one use; a
// short reuse window lets a client whose refreshes overlapped carry on, while a later reuse ends
// the whole family.
HttpReply AuthApi::refreshGrant(const QJsonObject& body) {
    QByteArray token = body.value("refresh_token").toString().toUtf8();
    if (token.isEmpty()) return authError(400, "validation_failed", "A refresh needs the refresh_token.");
    // The reuse window is measured by the database's clock, the same one that wrote revoked_at. A
    // token never revoked has no time there, and coalesce turns that into false.
    PgResult r = db_.exec("select user_id::text, session_id::text, revoked, "
                          "coalesce(revoked_at > now() - make_interval(secs => $2::int), false) "
                          "from auth.refresh_tokens where token = $1",
                          {token, QByteArray::number(settings_.refreshReuseInterval)});
    if (r.rows.empty())
        return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    const QByteArray userId = *r.rows[0][0], sessionId = *r.rows[0][1];
    const bool revoked = *r.rows[0][2] == "t", withinReuse = *r.rows[0][3] == "t";
    // Asked before anything is written, so a refused account's refresh leaves its token unspent.
    if (!gate_.refusal(db_, QString::fromLatin1(userId)).isEmpty())
        return authError(400, "user_banned", "User is banned");
    if (revoked) {
        // With an interval of 10 seconds, a token replaced 3 seconds ago is still within it. If
        // the session has no unrevoked token left, control falls through to the revocation below.
        if (withinReuse) {
            // Two refreshes raced and the loser presents the token the winner
            // just replaced: it gets the session's current token.
            PgValue current = db_.exec("select token from auth.refresh_tokens where session_id = $1::uuid "
                                       "and not revoked order by id desc limit 1", {sessionId}).scalar();
            if (current) return session(userId, sessionId, *current);
        }
        // A spent token presented again: whoever holds it may have stolen the
        // family, so the whole family is spent.
        db_.exec("update auth.refresh_tokens set revoked = true, revoked_at = '-infinity' "
                 "where session_id = $1::uuid", {sessionId});
        // The -infinity written above lies outside any reuse window, so a token of this family
        // presented again ends here too, not in the branch for overlapping refreshes.
        return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    // The time set here starts the reuse window of the old token.
    db_.exec("update auth.refresh_tokens set revoked = true, revoked_at = now() where token = $1", {token});
    QByteArray next = randomHex(24);
    // The new token stays in the same session and records the one it replaces as its parent.
    db_.exec("insert into auth.refresh_tokens (token, user_id, session_id, parent) values ($1, $2::uuid, $3::uuid, $4)",
             {next, userId, sessionId, token});
    return session(userId, sessionId, next);
}

// Puts a recovery code in place for the address, within two limits: a minimum wait per address and
// an hourly number per client. Past the limits the reply is an empty object whether or not the
// address has an account, and the code is never part of it.
HttpReply AuthApi::recover(const QJsonObject& body, const QString& client) {
    QString email = body.value("email").toString().trimmed();
    if (email.isEmpty()) return authError(400, "validation_failed", "A recovery needs the email address.");
    // Counted by address whether or not an account has it, so the answer
    // tells nothing about which addresses are known.
    PgValue since = db_.exec("select ceil(extract(epoch from now() - max(at)))::int from auth.attempts "
                             "where kind = 'recovery' and lower(email) = lower($1)",
                             {email.toUtf8()}).scalar();
    // There is no value when the address has no earlier request, and the wait is then skipped.
    // With an interval of 60 seconds and a request 12.3 seconds ago, the age rounds up to 13 and
    // the message asks for 47 more seconds.
    if (since && since->toInt() < settings_.recoveryMailInterval)
        return authError(429, "over_email_send_rate_limit",
                         QString("For security purposes, you can only request this after %1 seconds.")
                             .arg(settings_.recoveryMailInterval - since->toInt()));
    if (attempts("recovery", "client", client, 3600) >= settings_.recoveryMailsPerClient)
        return authError(429, "over_email_send_rate_limit", "Email rate limit exceeded");
    noteAttempt("recovery", email, client);
    QByteArray code = newCode(settings_.recoveryCodeLength);
    // A new code replaces the recovery codes sent before it; an invitation's
    // code stays, so asking for a recovery cannot spend someone's invitation.
    db_.exec("update auth.one_time_codes set used_at = now() where lower(email) = lower($1) and kind = 'recovery' "
             "and used_at is null",
             {email.toUtf8()});
    // Selecting from the accounts does the existence check: an unknown address yields no row, so
    // nothing is inserted and no error arises.
    db_.exec("insert into auth.one_time_codes (user_id, email, kind, code, expires_at) "
             "select id, email, 'recovery', $2, now() + make_interval(secs => $3::int) "
             "from auth.users where lower(email) = lower($1)",
             {email.toUtf8(), code, QByteArray::number(settings_.recoveryCodeTtl)});
    return HttpReply::json(200, QJsonObject{});
}

// Exchanges a recovery or invitation code for a session. Only the newest unspent, unexpired code
// of the requested kind is compared, so an older one does not match while a newer one is live.
HttpReply AuthApi::verify(const QJsonObject& body, const QString& client) {
    QString type = body.value("type").toString();
    QString email = body.value("email").toString().trimmed();
    QString token = body.value("token").toString().trimmed();
    // A code verifies only as the kind it was sent as: a recovery code is no
    // invitation's, nor the other way round.
    if (type != "recovery" && type != "invite")
        return authError(400, "validation_failed", "Only recovery and invitation codes can be verified here.");
    if (email.isEmpty() || token.isEmpty())
        return authError(400, "validation_failed", "Verifying a code needs the email and the code.");
    // Both kinds of code draw on one hourly budget per address, worked out from the length of a
    // recovery code. At 6 digits, nine wrong tries are allowed and the tenth request gets a 429
    // whatever code it holds.
    if (attempts("code", "email", email, 3600) >= wrongCodeBudgetPerHour(settings_.recoveryCodeLength))
        return authError(429, "over_request_rate_limit", "Request rate limit reached");
    // An invitation's code is kept as a hash (crypt), compared there; a
    // recovery code as sent, compared here.
    PgResult r = db_.exec("select id, user_id::text, code, case when kind = 'invite' then code = crypt($3, code) end "
                          "from auth.one_time_codes where lower(email) = lower($1) "
                          "and kind = $2 and used_at is null and expires_at > now() "
                          "order by created_at desc, id desc limit 1",
                          {email.toUtf8(), type.toUtf8(), token.toUtf8()});
    // The fourth column is null for a recovery code, since its case has no else branch; hence each
    // kind reads its own column.
    const bool matches = !r.rows.empty() && (type == "invite" ? r.rows[0][3] == PgValue(QByteArray("t"))
                                                              : sameSecret(*r.rows[0][2], token.toUtf8()));
    if (matches) {
        // Spending the code is conditional and returns the account only if the code was still
        // unspent at that moment. No session opens without that row, even though the code matched.
        PgResult spent = db_.exec("update auth.one_time_codes set used_at = now() where id = $1 and used_at is null "
                                  "returning user_id::text", {*r.rows[0][0]});
        if (!spent.rows.empty()) {
            // The gate is asked after the code is spent, so a refused account uses up its code as
            // well.
            if (!gate_.refusal(db_, QString::fromLatin1(*spent.rows[0][0])).isEmpty())
                return authError(400, "user_banned", "User is banned");
            return newSession(*spent.rows[0][0]);
        }
    }
    // Noted even when the address has no live code, so tries on unknown addresses use up a budget
    // too.
    noteAttempt("code", email, client);
    // Besides the hourly budget, each code has its own limit: with codeTries at 5, a code with
    // four wrong tries is marked used by the fifth and a fresh one is needed.
    if (!r.rows.empty())
        db_.exec("update auth.one_time_codes set wrong_tries = wrong_tries + 1, "
                 "used_at = case when wrong_tries + 1 >= $2::int then now() end where id = $1",
                 {*r.rows[0][0], QByteArray::number(settings_.codeTries)});
    // Wrong, expired, spent and never issued codes share this one answer.
    return authError(403, "otp_expired", "Token has expired or is invalid");
}

// The claims of a signed-in user's token whose session still exists. On failure it returns nothing
// and fills `refusal`, which the caller sends as it is: 401 for no token, 403 for a token or
// session that does not hold.
std::optional<QJsonObject> AuthApi::bearerClaims(const HttpRequest& req, HttpReply* refusal) const {
    QByteArray token = req.bearer();
    if (token.isEmpty()) {
        *refusal = authError(401, "no_authorization", "This endpoint requires a Bearer token");
        return std::nullopt;
    }
    QString why;
    auto claims = claimsOf(token, &why);
    // `why` stays empty when the token itself verified but belongs to another role, such as the
    // anonymous key; the message then says so.
    if (!claims || claims->value("role").toString() != "authenticated") {
        *refusal = authError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " +
                                                 (why.isEmpty() ? QString("not a user's token") : why));
        return std::nullopt;
    }
    QString sessionId = claims->value("session_id").toString();
    // The session must exist and belong to the token's user. This lookup is what makes a logout or
    // a password change count here before the access token expires. The id is parsed first because
    // a malformed one would fail the uuid cast with a database error.
    if (QUuid::fromString(sessionId).isNull() ||
        db_.exec("select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid",
                 {sessionId.toUtf8(), claims->value("sub").toString().toUtf8()}).rows.empty()) {
        *refusal = sessionNotFound();
        return std::nullopt;
    }
    return claims;
}

// GET skips both blocks and only reads the record. A PUT may carry data, a password or both; the
// data is written before the password is looked at, and the reply shows the account after the
// changes.
HttpReply AuthApi::user(const HttpRequest& req, const QJsonObject& body) {
    HttpReply refusal;
    auto claims = bearerClaims(req, &refusal);
    if (!claims) return refusal;
    QByteArray id = claims->value("sub").toString().toUtf8();
    QByteArray sessionId = claims->value("session_id").toString().toUtf8();
    if (req.method == "PUT" && body.contains("data")) {
        if (!body.value("data").isObject())
            return authError(400, "validation_failed", "The user's data must be a JSON object.");
        // Merged key by key into the user's own metadata; a null removes its key.
        PgValue raw = db_.exec("select raw_user_meta_data::text from auth.users where id = $1::uuid", {id}).scalar();
        if (!raw) return authError(404, "user_not_found", "User not found");
        QJsonObject mine = QJsonDocument::fromJson(*raw).object();
        const QJsonObject data = body.value("data").toObject();
        // Stored {"a": 1, "b": 2} with data {"b": null, "c": 3} becomes {"a": 1, "c": 3}. The
        // merge is one level deep: a nested object replaces the old value as a whole.
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (it.value().isNull()) mine.remove(it.key());
            else mine.insert(it.key(), it.value());
        }
        db_.exec("update auth.users set raw_user_meta_data = $2::jsonb, updated_at = now() where id = $1::uuid",
                 {id, QJsonDocument(mine).toJson(QJsonDocument::Compact)});
    }
    if (req.method == "PUT" && body.contains("password")) {
        QString password = body.value("password").toString();
        // Checked before any hashing, and the failed rules are reported together, so the user
        // learns of both in one reply.
        Weakness weak = weaknessOf(password, settings_.minPasswordLength);
        if (!weak.reasons.isEmpty()) {
            QJsonObject o = authErrorBody(422, "weak_password", weak.messages.join(' '));
            o.insert("weak_password", QJsonObject{{"reasons", QJsonArray::fromStringList(weak.reasons)}});
            return HttpReply::json(422, o);
        }
        // crypt() takes the method and salt from the stored hash, so equal results mean that the
        // new password is the current one.
        PgResult same = db_.exec("select encrypted_password = crypt($2, encrypted_password) from auth.users where id = $1::uuid",
                                 {id, password.toUtf8()});
        if (same.rows.empty()) return authError(404, "user_not_found", "User not found");
        if (*same.rows[0][0] == "t")
            return authError(422, "same_password", "New password should be different from the old password.");
        // Each change draws a new salt. The method and cost are kept inside the hash, so changing
        // them here affects new passwords only and existing ones still verify.
        db_.exec("update auth.users set encrypted_password = crypt($2, gen_salt('bf', 6)), updated_at = now() "
                 "where id = $1::uuid", {id, password.toUtf8()});
        // A new password ends every other session of the account.
        db_.exec("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid", {id, sessionId});
    }
    // Read back after the updates so that the reply holds what was stored. On a GET this is also
    // where a missing account is noticed.
    QJsonObject u = userObject(id);
    if (u.isEmpty()) return authError(404, "user_not_found", "User not found");
    return HttpReply::json(200, u);
}

// Ends sessions by deleting their rows, after which bearerClaims() no longer accepts their access
// tokens. The caller needs a live session itself, so a second logout with the same token gets the
// session_not_found answer.
HttpReply AuthApi::logout(const HttpRequest& req) {
    HttpReply refusal;
    auto claims = bearerClaims(req, &refusal);
    if (!claims) return refusal;
    QString scope = req.query.queryItemValue("scope");
    QByteArray userId = claims->value("sub").toString().toUtf8();
    QByteArray sessionId = claims->value("session_id").toString().toUtf8();
    // No scope means global, which includes the caller's own session; "others" spares it. An
    // unknown scope deletes nothing and gets a 400.
    if (scope.isEmpty() || scope == "global")
        db_.exec("delete from auth.sessions where user_id = $1::uuid", {userId});
    else if (scope == "local")
        db_.exec("delete from auth.sessions where id = $1::uuid", {sessionId});
    else if (scope == "others")
        db_.exec("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid", {userId, sessionId});
    else
        return authError(400, "validation_failed", "The scope must be global, local or others.");
    return HttpReply::empty(204);
}

}  // namespace qrd::devserver
