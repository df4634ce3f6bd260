#pragma once
// The session as the services made before it see it. The request queue, the
// device and sync services are built before the session service exists (the
// session service itself sends through the queue), so they hold this relay;
// it answers "nobody signed in" until the session service is attached and
// then forwards to it. It also passes on the session's changes: to the queue
// first (its waiting writes may go now), then to every listener.
#include <QObject>
#include <QString>
#include <functional>
#include <map>

#include "app/data/request_chain.h"
#include "app/data/session_control.h"

namespace qrd {

class AuthService;

class SessionRelay final : public QObject, public SessionControl {
    Q_OBJECT
public:
    SessionRelay() = default;

    void attach(AuthService* auth);
    AuthService* auth() const { return auth_; }

    // Called first on every change of the session or its token (the queue's
    // sessionChanged).
    std::function<void()> onChanged;
    // The session service's hook: the session or its token changed.
    void sessionChanged();

    // SessionSource
    QString currentUserId() const override;
    QString accessToken() const override;
    void tokenRefused() override;
    // SessionControl
    bool sessionExpired() const override;
    void refreshSession(std::function<void(QString error)> done) override;
    // The "org_id" of the token's app metadata, else the profile's
    // organisation. The token comes first: the sync service starts realtime
    // before the profile is read at sign-in.
    QString sessionOrgId() const override;
    std::function<void()> listen(Listener listener) override;

    // The "org_id" that a JWT's payload carries in "app_metadata" (never
    // "user_metadata", which the user may write); empty when it carries none
    // or is no JWT. The signature is not checked: the value only narrows what
    // the change feed sends.
    static QString orgIdOfToken(const QString& jwt);

private:
    void tell(AuthEvent event);

    AuthService* auth_ = nullptr;
    QString lastUser_;
    std::map<quint64, Listener> listeners_;
    quint64 nextListener_ = 0;
};

// The refusal register as the request chain sees it before the sync service
// that keeps it exists; refusals before then are only logged.
class RefusalRelay final : public RefusalNotes {
public:
    RefusalNotes* target = nullptr;
    void noteRejected(const QString& method, const QString& path, const QString& rowId, int status,
                      const QString& table) override;
    QSet<QString> refusedKeys() const override { return target ? target->refusedKeys() : QSet<QString>{}; }
    void clearRefused(const QString& table, const QString& rowId) override {
        if (target) target->clearRefused(table, rowId);
    }
};

}  // namespace qrd
