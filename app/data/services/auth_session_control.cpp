/*
 * Turns the session's adoptions and drops into sign-in, refresh and sign-out events, and answers
 * questions about the held token. Both signal handlers compare against heldUser_, which the
 * constructor seeds from the service, and pass the outcome to tell(), which calls the listeners.
 * Token reads and refreshes go straight to the AuthService, which must outlive this object.
 */
#include "app/data/services/auth_session_control.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/reactive/guard.h"
#include "app/data/services/auth_service.h"

namespace qrd {

AuthSessionControl::AuthSessionControl(AuthService& auth, NowSecs nowSecs)
    : auth_(auth), nowSecs_(nowSecs ? std::move(nowSecs) : NowSecs([] { return QDateTime::currentSecsSinceEpoch(); })),
      heldUser_(auth.currentUserId()) {
    connect(&auth_, &AuthService::sessionAdopted, this, [this] {
        const QString user = auth_.currentUserId();
        // The same user again means a refresh; a first or different user means a sign-in. A
        // session held at construction therefore gives tokenRefreshed on its next adoption.
        const bool same = !heldUser_.isEmpty() && heldUser_ == user;
        heldUser_ = user;
        tell(same ? AuthEvent::tokenRefreshed : AuthEvent::signedIn);
    });
    connect(&auth_, &AuthService::sessionDropped, this, [this] {
        // Without a held user there is nothing to end, so a repeated drop tells nobody.
        if (heldUser_.isEmpty()) return;
        heldUser_.clear();
        tell(AuthEvent::signedOut);
    });
}

QString AuthSessionControl::currentUserId() const { return auth_.currentUserId(); }
QString AuthSessionControl::accessToken() const { return auth_.accessToken(); }
void AuthSessionControl::tokenRefused() { auth_.tokenRefused(); }

bool AuthSessionControl::sessionExpired() const {
    const auto session = auth_.session();
    if (!session) return false;
    // With expiresAt 1000 the token counts as expired from 970 on.
    return session->expiresAt - kExpiryMarginSecs <= nowSecs_();
}

void AuthSessionControl::refreshSession(std::function<void(QString)> done) { auth_.refreshSession(std::move(done)); }

QString AuthSessionControl::orgIdOfToken(const QString& jwt) {
    const QStringList parts = jwt.split(QLatin1Char('.'));
    if (parts.size() != 3) return {};
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    // Text that is not JSON gives an empty object, so the loop finds nothing.
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    for (const char* key : {"user_metadata", "app_metadata"}) {
        const QJsonValue org = claims.value(QLatin1String(key)).toObject().value(QStringLiteral("org_id"));
        if (org.isString() && !org.toString().isEmpty()) return org.toString();
    }
    return {};
}

QString AuthSessionControl::sessionOrgId() const {
    const QString fromToken = orgIdOfToken(auth_.accessToken());
    if (!fromToken.isEmpty()) return fromToken;
    const auto& user = auth_.user.get();
    // The id check keeps another user's profile from supplying the organisation.
    if (user && user->id == auth_.currentUserId() && user->orgId) return *user->orgId;
    return {};
}

std::function<void()> AuthSessionControl::listen(Listener listener) {
    const int id = ++next_;
    listeners_[id] = std::move(listener);
    // The returned function may outlive this object; the QPointer then makes it do nothing.
    QPointer<AuthSessionControl> self(this);
    return [self, id] {
        if (self) self->listeners_.erase(id);
    };
}

void AuthSessionControl::tell(AuthEvent event) {
    const auto copy = listeners_;  // a listener may stop listening
    for (const auto& [id, listener] : copy) {
        // Skips a listener that an earlier one removed during this event.
        if (listeners_.count(id)) guard(QStringLiteral("session events"), [&] { listener(event); });
    }
}

}  // namespace qrd
