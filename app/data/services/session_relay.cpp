/*
 * Stands between AuthService and the code that needs the session. sessionChanged() compares the
 * current user id with lastUser_ and turns the difference into events for the listeners. Questions
 * about the session go on to auth_, and get an empty or false answer while none is attached.
 * RefusalRelay passes refused writes on in the same way, or logs them when it has no target.
 */
#include "app/data/services/session_relay.h"

#include <QJsonObject>
#include <QPointer>
#include <memory>

#include "app/core/reactive/guard.h"
#include "app/data/services/auth_service.h"

namespace qrd {

// With null, the current user id becomes empty, so listeners hear signedOut if somebody was signed
// in.
void SessionRelay::attach(AuthService* auth) {
    auth_ = auth;
    sessionChanged();
}

void SessionRelay::sessionChanged() {
    if (onChanged) guard(QStringLiteral("session changed"), onChanged);
    const QString user = currentUserId();
    if (user == lastUser_) {
        if (!user.isEmpty()) tell(AuthEvent::tokenRefreshed);
        return;
    }
    const bool wasSignedIn = !lastUser_.isEmpty();
    // Stored before anyone is told, so a listener that calls back into sessionChanged() is
    // compared with the new user. A switch from user A to user B tells signedOut, then signedIn.
    lastUser_ = user;
    if (wasSignedIn) tell(AuthEvent::signedOut);
    if (!user.isEmpty()) tell(AuthEvent::signedIn);
}

void SessionRelay::tell(AuthEvent event) {
    // A listener may stop listening (or add another) while it is told.
    const auto snapshot = listeners_;
    for (const auto& [id, listener] : snapshot) {
        // The loop runs over a copy: a listener removed earlier in this round is skipped, and one
        // added now first hears the next event.
        if (!listeners_.count(id)) continue;
        guard(QStringLiteral("session listener"), [&] { listener(event); });
    }
}

QString SessionRelay::currentUserId() const { return auth_ ? auth_->currentUserId() : QString(); }
QString SessionRelay::accessToken() const { return auth_ ? auth_->accessToken() : QString(); }

void SessionRelay::tokenRefused() {
    if (auth_) auth_->tokenRefused();
}

bool SessionRelay::sessionExpired() const { return auth_ && auth_->sessionExpired(); }

void SessionRelay::refreshSession(std::function<void(QString)> done) {
    if (!auth_) {
        if (done) done(QStringLiteral("Nobody is signed in on this computer."));
        return;
    }
    auth_->refreshSession(std::move(done));
}

QString SessionRelay::orgIdOfToken(const QString& jwt) {
    const auto claims = AuthService::claimsOfToken(jwt);
    if (!claims) return {};
    // Only the server writes app_metadata; user_metadata is the user's own
    // (updateUser({data}) writes it), so it never names the organisation.
    const QJsonValue org = claims->value(QStringLiteral("app_metadata")).toObject().value(QStringLiteral("org_id"));
    return org.isString() ? org.toString() : QString();
}

QString SessionRelay::sessionOrgId() const {
    if (!auth_) return {};
    const QString fromToken = orgIdOfToken(auth_->accessToken());
    if (!fromToken.isEmpty()) return fromToken;
    const auto& user = auth_->user.get();
    // The profile is used only when its id matches the current user, so one left from another user
    // can't supply the organisation.
    if (user && user->id == auth_->currentUserId() && user->orgId) return *user->orgId;
    return {};
}

std::function<void()> SessionRelay::listen(Listener listener) {
    // Ids aren't reused, so calling the returned function twice can't remove somebody else's
    // listener.
    const quint64 id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    QPointer<SessionRelay> self(this);
    return [self, id] {
        if (self) self->listeners_.erase(id);
    };
}

void RefusalRelay::noteRejected(const QString& method, const QString& path, const QString& rowId, int status,
                                const QString& table) {
    if (target) {
        target->noteRejected(method, path, rowId, status, table);
        return;
    }
    logLine(QStringLiteral("refused write"), QStringLiteral("%1 %2 answered %3").arg(method, path).arg(status));
}

}  // namespace qrd
