/*
 * Decides from a token, and then from the account rows in the database, whether a caller may act.
 * Signature, expiry and role are checked first, so a bad token costs no query. One account or a
 * whole list can be asked about, and both ways end in the same usable() test.
 */
#include "devserver/account_gate.h"

#include <QDateTime>
#include <QUuid>
#include "devserver/jwt.h"

namespace qrd::devserver {

namespace {

const char* kRefusedAccount = "This account is not active (suspended, disabled or banned), so its tokens are refused.";

// Whether an account in this state may act: not banned, not suspended or disabled.
bool usable(const PgValue& banned, const PgValue& status) {
    // A missing status, as when the account has no profile row, does not block it; only the two
    // named states do.
    if (banned && *banned == "t") return false;
    return !status || (*status != "suspended" && *status != "disabled");
}

}  // namespace

std::optional<QJsonObject> AccountGate::claimsOf(const QByteArray& token, QString* why) const {
    auto claims = verifyJwt(token, settings_.jwtSecret, QDateTime::currentSecsSinceEpoch(), why);
    // Without a numeric expiry a token would stay good for ever, so it is refused even when its
    // signature holds.
    if (claims && !claims->value("exp").isDouble()) {
        if (why) *why = QStringLiteral("JWT has no expiry");
        return std::nullopt;
    }
    return claims;
}

Caller AccountGate::callerOf(PgConn& db, const QByteArray& bearer) const {
    Caller c;
    if (bearer.isEmpty()) return c;
    QString why;
    auto claims = claimsOf(bearer, &why);
    if (!claims) throw ApiError{401, "PGRST301", why, {}, {}};
    QString role = claims->value("role").toString();
    // A token without a role gives an empty string here and is refused as well.
    if (role != "anon" && role != "authenticated")
        throw ApiError{401, "PGRST301", QString("The token's role %1 is not one this server knows.").arg(role), {}, {}};
    c.role = role.toLatin1();
    c.claims = *claims;
    if (c.signedIn()) {
        QString refused = refusal(db, claims->value("sub").toString());
        if (!refused.isEmpty()) throw ApiError{401, "PGRST301", refused, {}, {}};
    }
    return c;
}

QString AccountGate::refusal(PgConn& db, const QString& userId) const {
    // Checked before the query, because the cast to uuid would fail there with a database error
    // instead of a refusal.
    if (QUuid::fromString(userId).isNull()) return QStringLiteral("The token names no account.");
    PgResult r = db.exec("select coalesce(a.banned_until > now(), false), p.status "
                         "from auth.users a left join public.users p on p.id = a.id where a.id = $1::uuid",
                         {userId.toUtf8()});
    if (r.rows.empty()) return QStringLiteral("The account of this token no longer exists.");
    return usable(r.rows[0][0], r.rows[0][1]) ? QString() : QString::fromLatin1(kRefusedAccount);
}

QSet<QString> AccountGate::refusedAmong(PgConn& db, const QStringList& userIds) const {
    QSet<QString> out;
    QStringList valid;
    for (const QString& id : userIds) {
        // One malformed id would fail the whole array cast, so such ids are refused here and kept
        // out of it.
        if (QUuid::fromString(id).isNull()) out.insert(id);
        else valid.append(id);
    }
    if (valid.isEmpty()) return out;
    QString list = "{" + valid.join(',') + "}";
    PgResult r = db.exec("select w.id::text, a.id is not null, coalesce(a.banned_until > now(), false), p.status "
                         "from unnest($1::uuid[]) w(id) left join auth.users a on a.id = w.id "
                         "left join public.users p on p.id = w.id",
                         {list.toUtf8()});
    for (const auto& row : r.rows) {
        QString id = QString::fromLatin1(*row[0]);
        // The left join from the asked ids gives a row for a deleted account too, with "f" in the
        // second column.
        if (*row[1] != "t" || !usable(row[2], row[3])) out.insert(id);
    }
    // Ids were compared as uuids; answer them as the caller spelt them.
    QSet<QString> spelt;
    // PostgreSQL answers in lower case: an id asked as "AB12..." comes back as "ab12..." and is
    // found through its normalised form. Malformed ids match as they stand.
    for (const QString& id : userIds)
        if (out.contains(id) || out.contains(QUuid::fromString(id).toString(QUuid::WithoutBraces))) spelt.insert(id);
    return spelt;
}

}  // namespace qrd::devserver
