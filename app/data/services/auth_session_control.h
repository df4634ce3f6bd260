#pragma once
// The session service as the long-lived services see it (SessionControl):
// the realtime service asks whether the token has expired and refreshes it
// before it joins, the sync service reads the user's organisation, and both
// follow sign-in, token refresh and sign-out.
//
//   AuthSessionControl control(auth);
//   SyncService sync({&store, &control, ...});
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

#include "app/data/session_control.h"

namespace qrd {

class AuthService;

class AuthSessionControl final : public QObject, public SessionControl {
    Q_OBJECT
public:
    using NowSecs = std::function<qint64()>;
    // A token this close to its expiry counts as expired: a join takes a
    // few seconds, and the server must not see it lapse half-way.
    static constexpr qint64 kExpiryMarginSecs = 30;

    explicit AuthSessionControl(AuthService& auth, NowSecs nowSecs = {});

    // SessionSource
    QString currentUserId() const override;
    QString accessToken() const override;
    void tokenRefused() override;

    // SessionControl
    bool sessionExpired() const override;
    void refreshSession(std::function<void(QString error)> done) override;
    // The "org_id" of the token's user metadata (then of its app metadata),
    // else the profile's organisation; empty when none is known.
    QString sessionOrgId() const override;
    std::function<void()> listen(Listener listener) override;

    // The "org_id" that a JWT's payload carries in "user_metadata" or
    // "app_metadata"; empty when it carries none or is not a JWT. The
    // signature is not checked: the value only narrows what the feed sends.
    static QString orgIdOfToken(const QString& jwt);

private:
    void tell(AuthEvent event);

    AuthService& auth_;
    NowSecs nowSecs_;
    QString heldUser_;  // the user whose session was last taken; empty when none
    int next_ = 0;
    std::map<int, Listener> listeners_;
};

}  // namespace qrd
