#pragma once
// The program's one session service: who is signed in, what they may do
// where, and the password flows. Sign-in calls ("/auth/v1/...") go straight
// to the server; REST and procedure calls go through the `rest` client (the
// request queue in the program), so an invitation accepted offline is sent
// later. Screens watch the observable fields; the request queue reads the
// token through SessionSource.
//
//   auth.signIn(email, password).then(this, [](AppUser u) {...})
//       .onFailed(this, [](const AuthException& e) { error->setText(e.message()); });
#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/access_grants.h"
#include "app/core/auth_failure.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/data/http_client.h"
#include "app/records/app_user.h"
#include "app/data/services/session_store.h"
#include "app/data/session_source.h"

namespace qrd {

class Preferences;

// What the session set-up and sign-out call on other services. Each is
// optional; an empty one is skipped.
struct SessionHooks {
    using Done = std::function<void(std::exception_ptr)>;  // null: it went through
    // Registers this device (DeviceService::registerDevice). A failure it
    // reports stops the set-up.
    std::function<void(Done)> registerDevice;
    // Starts sync for the user on this device; done once its first sweep ran.
    std::function<void(const QString& userId, Done)> startSync;
    // Stops sync for the user (sign-out's first step).
    std::function<void()> stopSync;
    // Empties the local mirror; empty: AppRepository::resetLocalCache.
    std::function<void()> resetMirror;
    // The session or its token changed (the request queue's sessionChanged).
    std::function<void()> sessionChanged;
};

struct AuthSetup {
    QString backendUrl;
    QString publicKey;
    HttpClient* auth = nullptr;  // straight to the server
    HttpClient* rest = nullptr;  // REST and procedures; empty: the auth client
    Preferences* preferences = nullptr;
    SessionStore* store = nullptr;   // empty: the session lasts only for this run
    Scheduler* scheduler = nullptr;  // empty: the system scheduler
    std::function<qint64()> nowSecs;  // empty: the system clock
    SessionHooks hooks;
};

class AuthService final : public QObject, public SessionSource {
    Q_OBJECT
public:
    // How long before expiry the token is refreshed, and how soon a refresh
    // that could not reach the server is tried again.
    static constexpr qint64 kRefreshAheadSecs = 60;
    static constexpr qint64 kRetrySecs = 30;

    // The claims in a JWT's payload, unchecked (the signature is the
    // server's business); nullopt when the text is no JWT.
    static std::optional<QJsonObject> claimsOfToken(const QString& jwt);

    explicit AuthService(AuthSetup setup, QObject* parent = nullptr);
    ~AuthService() override;

    // The signed-in user's profile; none when signed out.
    Observable<std::optional<AppUser>> user;
    Observable<bool> mustChangePassword{false};
    Observable<QSet<QString>> permissions;
    Observable<QList<RoleGrant>> grants;
    Observable<SitePermissions> permissionsBySite;
    // True while a session is held (also offline, before the set-up ran).
    Observable<bool> signedIn{false};
    // Why the program signed the user out by itself (an inactive account
    // found at start or by a link); the sign-in screen shows it. Empty when
    // there is nothing to say.
    Observable<QString> notice;

    // Restores the stored session and, when there is one, sets it up.
    // Finishes true when somebody is signed in; never fails.
    QFuture<bool> init();
    // Whether a usable session is present (a stored one, refreshed when it
    // has expired; kept offline when the server cannot be reached).
    QFuture<bool> restoreSession();
    // Fails with AuthException for every expected failure.
    QFuture<AppUser> signIn(const QString& email, const QString& password);
    // Never fails; see the steps in auth_service.cpp.
    QFuture<void> signOut();
    QFuture<void> sendPasswordResetCode(const QString& email);
    // On success a session for that user is held (not yet set up): the
    // next screen is the password change.
    QFuture<void> verifyPasswordResetCode(const QString& email, const QString& code);
    QFuture<void> changePassword(const QString& newPassword);

    // The session set-up: account check, device, sync, invitation, access,
    // profile. Finishes with the profile, none without a session; fails with
    // AuthException(disabled) for an account that is not active (after
    // signing out), or with the failure of a step that must not fail.
    QFuture<std::optional<AppUser>> establish();
    // A sign-in link's parameters: a link that carries a whole session
    // (access and refresh token) is taken as the session. True when taken.
    bool takeLinkSession(const QMap<QString, QString>& params);

    bool can(const QString& code) const { return permissions.get().contains(code); }
    bool canAt(const QString& code, const std::optional<QString>& siteId) const;
    bool isOrgWide() const;
    bool isSuperAdmin() const;
    QString primaryRoleName() const;
    bool isSignedIn() const { return session_.has_value(); }
    std::optional<AuthSession> session() const { return session_; }

    // Whether the held session's access token has expired (false without one).
    bool sessionExpired() const;
    // Refreshes the session now; done hears an empty text when it was
    // refreshed, else the sentence why not.
    void refreshSession(std::function<void(QString error)> done);

    // The sync service noticed that this device was revoked.
    void deviceRevoked();

    // SessionSource
    QString currentUserId() const override { return session_ ? session_->userId : QString(); }
    QString accessToken() const override { return session_ ? session_->accessToken : QString(); }
    void tokenRefused() override;

    // The access the user holds, loaded from the server or, failing that,
    // from the preference cache. Exposed for the start-up's offline path.
    QFuture<void> loadAccess(const QString& userId);

private:
    using Done = std::function<void(std::exception_ptr)>;
    struct Profile {
        std::optional<AppUser> user;
        bool active = false;
    };

    void post(HttpClient& client, const QByteArray& method, const QString& path, const QJsonObject* body,
              std::function<void(HttpResult)> then, bool withToken = true);
    void adopt(AuthSession session);
    void dropSession();
    void scheduleRefresh(qint64 inSecs);
    void refresh(std::function<void(int outcome)> then);  // 0 refreshed, 1 unreachable, 2 refused
    void establishInto(std::function<void(std::optional<AppUser>, std::exception_ptr)> done);
    void loadProfile(const QString& userId, std::function<void(Profile, std::exception_ptr)> done);
    void redeemInvite(std::function<void()> then);
    void loadAccessInto(const QString& userId, std::function<void()> then);
    void accessFromCache(const QString& why);
    void applyAccess(const Access& access);
    void clearState();
    qint64 now() const;
    static std::optional<AuthSession> sessionFromJson(const QJsonObject& o, qint64 now);
    static AuthException errorOf(const HttpResult& result, std::optional<AuthFailure> kind = std::nullopt);

    AuthSetup setup_;
    Scheduler& scheduler_;
    std::optional<AuthSession> session_;
    std::optional<Scheduler::TimerId> refreshTimer_;
    bool refreshing_ = false;
    // Why the server last refused to renew the session (for the set-up that
    // asked for the renewal).
    std::optional<AuthException> refusedRefresh_;
    std::vector<std::function<void(int)>> refreshWaiters_;  // callers of the running refresh
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
