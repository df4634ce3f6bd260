#pragma once
// Whether the account behind a token may still act. Every REST call and every
// realtime join, token change and delivery asks here, so banning, suspending
// or disabling an account stops its access tokens at once, not only at their
// next refresh. The sign-in service asks the same question at sign-in and
// refresh.
//
// The checks read the auth schema, so they run on a connection as the
// server's own role, outside any caller's transaction.
#include <QSet>
#include <QString>
#include <QStringList>
#include "devserver/pg.h"
#include "devserver/rest_sql.h"
#include "devserver/settings.h"

namespace qrd::devserver {

class AccountGate {
public:
    explicit AccountGate(const Settings& settings) : settings_(settings) {}

    // The claims of a token whose signature holds, that carries an expiry and
    // has not expired; otherwise nothing, with the reason in `why`.
    std::optional<QJsonObject> claimsOf(const QByteArray& token, QString* why = nullptr) const;

    // The caller of a REST or realtime request from its bearer token (empty:
    // signed out, the anonymous role). A user's token must also belong to an
    // account that may act now. Throws ApiError 401 (PGRST301) otherwise.
    Caller callerOf(PgConn& db, const QByteArray& bearer) const;

    // Why the account `userId` may not act now, as a whole sentence; empty
    // when it may (active or invited, not banned).
    QString refusal(PgConn& db, const QString& userId) const;

    // The accounts among `userIds` that may not act now, in one statement,
    // for a change fanned out to many subscribers.
    QSet<QString> refusedAmong(PgConn& db, const QStringList& userIds) const;

private:
    const Settings& settings_;
};

}  // namespace qrd::devserver
