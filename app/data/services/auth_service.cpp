/*
 * Keeps one user signed in against the backend's sign-in service and publishes who that is and
 * what they may do. A new session from a password, a link, a reset code or a renewal is taken in
 * by adopt, which also sets the timer for the next refresh. establishInto then runs the account
 * check, device registration, sync, invitation and access load in that order before user is set.
 * signOut drops the session before it clears the local data. Answers arrive later than the call
 * that asked, so session_ may have changed by then.
 */
#include "app/data/services/auth_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QUrlQuery>

#include "app/core/preferences.h"
#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"

namespace qrd {

namespace {

// The offline copy of the access rights. loadAccessInto writes all three keys, accessFromCache
// reads them and signOut removes them, so a key added here has to be handled in all three places.
const QString kPermissionsKey = QStringLiteral("qrd.permissions");
const QString kBySiteKey = QStringLiteral("qrd.permissionsBySite");
const QString kRolesKey = QStringLiteral("qrd.roles");

// QPromise is move-only while the callbacks here are kept in std::function, which needs copies, so
// the promise is shared by pointer. It is to be settled once, by resolve or reject; without their
// finish() the future would stay pending.
template <class T>
std::shared_ptr<QPromise<T>> started() {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}
template <class T>
void resolve(const std::shared_ptr<QPromise<T>>& p, T value) {
    p->addResult(std::move(value));
    p->finish();
}
inline void resolve(const std::shared_ptr<QPromise<void>>& p) { p->finish(); }
template <class T>
void reject(const std::shared_ptr<QPromise<T>>& p, std::exception_ptr e) {
    p->setException(e);
    p->finish();
}

// Gives an object or a list; a missing answer, an empty body or text that is no JSON gives null.
// Callers then chain toObject() or toArray() and read empty values instead of testing for each
// failure.
QJsonValue bodyJson(const HttpResult& r) {
    if (!r.response) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(r.response->body);
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return {};
}

// The text of a REST error answer for a log line (never a token: the
// server's message and code only).
QString restErrorText(const HttpResult& r) {
    if (!r.answered()) return r.error;
    const QJsonObject o = bodyJson(r).toObject();
    QString text = o.value("message").toString();
    if (text.isEmpty()) text = o.value("msg").toString();
    if (text.isEmpty()) text = QStringLiteral("HTTP %1").arg(r.status());
    const QString code = o.value("code").isString() ? o.value("code").toString() : QString();
    return code.isEmpty() ? text : text + QStringLiteral(" (") + code + u')';
}

bool ok(const HttpResult& r) { return r.answered() && r.status() >= 200 && r.status() < 300; }

std::optional<QString> optText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    return std::nullopt;
}

QStringList storedList(Preferences* prefs, const QString& key) {
    QStringList out;
    if (!prefs) return out;
    if (auto v = prefs->json(key); v && v->isArray()) {
        for (const auto& item : v->toArray()) {
            if (item.isString()) out.append(item.toString());
        }
    }
    return out;
}

}  // namespace

AuthService::AuthService(AuthSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)),
      scheduler_(setup_.scheduler ? *setup_.scheduler : Scheduler::system()) {
    if (!setup_.auth) throw StateError("AuthService needs an HTTP client for the sign-in service.");
    if (!setup_.rest) setup_.rest = setup_.auth;
    while (setup_.backendUrl.endsWith(u'/')) setup_.backendUrl.chop(1);
}

// Requests on the way hold only a weak pointer to alive_, so their answers are dropped once this
// object is gone. The timer is cancelled because its callback would call refresh on it.
AuthService::~AuthService() {
    *alive_ = false;
    if (refreshTimer_) scheduler_.cancel(*refreshTimer_);
}

qint64 AuthService::now() const {
    return setup_.nowSecs ? setup_.nowSecs() : QDateTime::currentSecsSinceEpoch();
}

// Sends one request and hands any answer, failed ones included, to then, which has to test it. A
// null body sends none, while an empty object still sends "{}". The bearer token is read from
// session_ at this moment, so a call made after dropSession goes out without one.
void AuthService::post(HttpClient& client, const QByteArray& method, const QString& path, const QJsonObject* body,
                       std::function<void(HttpResult)> then, bool withToken) {
    HttpRequest req;
    req.method = method;
    req.url = QUrl(setup_.backendUrl + path);
    req.setHeader("apikey", setup_.publicKey.toUtf8());
    if (withToken && session_) req.setHeader("Authorization", "Bearer " + session_->accessToken.toUtf8());
    if (body) {
        req.setHeader("Content-Type", "application/json");
        req.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    std::weak_ptr<bool> alive = alive_;
    client.send(std::move(req), [alive, then = std::move(then)](HttpResult r) {
        if (alive.expired()) return;
        guard(QStringLiteral("auth"), [&] { then(std::move(r)); });
    });
}

std::optional<AuthSession> AuthService::sessionFromJson(const QJsonObject& o, qint64 now) {
    AuthSession s;
    s.accessToken = o.value("access_token").toString();
    s.refreshToken = o.value("refresh_token").toString();
    const QJsonObject user = o.value("user").toObject();
    s.userId = user.value("id").toString();
    s.email = user.value("email").toString();
    if (o.value("expires_at").isDouble()) {
        s.expiresAt = static_cast<qint64>(o.value("expires_at").toDouble());
    } else {
        // A relative lifetime is counted from the given now: expires_in 600 at 1000 gives 1600,
        // and with neither field the session is taken to last 3600 seconds.
        s.expiresAt = now + static_cast<qint64>(o.value("expires_in").toDouble(3600));
    }
    // A session without its refresh token could not be renewed, and one without a user id has no
    // profile to load, so a partial answer counts as no session. The email may be empty.
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || s.userId.isEmpty()) return std::nullopt;
    return s;
}

// kind replaces the classification only for an answered request; without an answer the failure is
// network whatever the caller passed. The text is the first that is not empty of msg, message and
// error_description, then a sentence with the status.
AuthException AuthService::errorOf(const HttpResult& r, std::optional<AuthFailure> kind) {
    if (!r.answered()) return AuthException(AuthFailure::network, auth_texts::unreachable);
    const QJsonObject o = bodyJson(r).toObject();
    QString code = o.value("error_code").toString();
    if (code.isEmpty() && o.value("code").isString()) code = o.value("code").toString();
    QString message = o.value("msg").toString();
    if (message.isEmpty()) message = o.value("message").toString();
    if (message.isEmpty()) message = o.value("error_description").toString();
    if (message.isEmpty()) message = QStringLiteral("The sign-in service answered %1.").arg(r.status());
    return AuthException(kind.value_or(classifyAuthError(code, r.status())), authMessageFor(code, message));
}

// The order matters: session_ is in place before the store, the timer and the listeners need it,
// and sessionChanged runs last so that it finds signedIn already true. A store that throws is only
// logged, and the session still holds in memory.
void AuthService::adopt(AuthSession s) {
    session_ = std::move(s);
    if (setup_.store) {
        try {
            setup_.store->save(*session_);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("session store"), QString::fromUtf8(e.what()));
        }
    }
    scheduleRefresh(session_->expiresAt - now() - kRefreshAheadSecs);
    signedIn.set(true);
    if (setup_.hooks.sessionChanged) guard(QStringLiteral("session changed"), setup_.hooks.sessionChanged);
}

// Ends the session on this device only: the timer, the stored copy and signedIn go with it, but
// the profile and the rights stay until signOut reaches clearState.
void AuthService::dropSession() {
    session_.reset();
    if (refreshTimer_) scheduler_.cancel(*refreshTimer_);
    refreshTimer_.reset();
    if (setup_.store) guard(QStringLiteral("session store"), [&] { setup_.store->clear(); });
    signedIn.set(false);
    if (setup_.hooks.sessionChanged) guard(QStringLiteral("session changed"), setup_.hooks.sessionChanged);
}

void AuthService::scheduleRefresh(qint64 inSecs) {
    if (refreshTimer_) scheduler_.cancel(*refreshTimer_);
    std::weak_ptr<bool> alive = alive_;
    // A moment already past becomes 0: with 30 seconds left and a lead of, say, 60 the delay would
    // be -30, and the refresh then runs as soon as the scheduler allows.
    refreshTimer_ = scheduler_.singleShot(std::chrono::seconds(std::max<qint64>(0, inSecs)), [this, alive] {
        if (alive.expired()) return;
        refreshTimer_.reset();
        refresh([](int) {});
    });
}

// Answers with 0 for a renewed session, 1 for no answer from the server and 2 for a session that
// was refused or is not there. Callers share one request, so three calls made while it runs all
// get the same outcome.
void AuthService::refresh(std::function<void(int)> then) {
    if (!session_) {
        then(2);
        return;
    }
    // A refresh asked for while one is under way waits for that one: the
    // token it would answer with is about to be replaced.
    refreshWaiters_.push_back(std::move(then));
    if (refreshing_) return;
    refreshing_ = true;
    auto finish = [this](int outcome) {
        refreshing_ = false;
        // refreshing_ is cleared and the list emptied before the waiters run, so a waiter that
        // asks for another refresh starts a new request instead of changing the list under the
        // loop.
        for (auto& waiter : std::exchange(refreshWaiters_, {})) waiter(outcome);
    };
    const QJsonObject body{{"refresh_token", session_->refreshToken}};
    post(*setup_.auth, "POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), &body,
         [this, finish](HttpResult r) {
             if (!r.answered()) {
                 logLine(QStringLiteral("session refresh unreachable, staying signed in"), r.error);
                 // No answer says nothing about the session itself, so it is kept and the refresh
                 // is tried again after kRetrySecs.
                 scheduleRefresh(kRetrySecs);
                 finish(1);
                 return;
             }
             auto fresh = ok(r) ? sessionFromJson(bodyJson(r).toObject(), now()) : std::nullopt;
             if (!fresh) {
                 // Stored before finish, because establishInto reads it when its waiter is told 2.
                 // signOut drops session_ before it returns, so the waiters already find no
                 // session, though the rest of the clearing may still be under way.
                 refusedRefresh_ = errorOf(r);
                 logLine(QStringLiteral("session refresh failed, signing out"), refusedRefresh_->message());
                 signOut();
                 finish(2);
                 return;
             }
             adopt(*fresh);
             finish(0);
         },
         false);
}

bool AuthService::sessionExpired() const { return session_ && session_->expiresAt <= now(); }

void AuthService::refreshSession(std::function<void(QString)> done) {
    refresh([done = std::move(done)](int outcome) {
        if (!done) return;
        if (outcome == 0) done(QString());
        else if (outcome == 1) done(QStringLiteral("The server could not be reached to refresh the session."));
        else done(QStringLiteral("The server did not renew the session; sign in again."));
    });
}

// Several requests refused at the same time lead to one renewal, because refresh joins those that
// overlap. The outcome needs no handling here, as refresh signs out by itself when the renewal is
// refused.
void AuthService::tokenRefused() {
    if (session_) refresh([](int) {});
}

// Answers whether a session is still held at the end, not whether the set-up went well: a profile
// or sync that fails offline still leaves the user signed in. An AuthException puts its sentence
// in notice, while another std::exception is only logged.
QFuture<bool> AuthService::init() {
    auto p = started<bool>();
    restoreSession().then(this, [this, p](bool present) {
        if (!present) {
            resolve(p, false);
            return;
        }
        establish()
            .then(this, [this, p](std::optional<AppUser>) { resolve(p, isSignedIn()); })
            .onFailed(this, [this, p](const AuthException& e) {
                notice.set(e.message());
                resolve(p, isSignedIn());
            })
            .onFailed(this, [this, p](const std::exception& e) {
                logLine(QStringLiteral("session set-up failed"), QString::fromUtf8(e.what()));
                resolve(p, isSignedIn());
            });
    });
    return p->future();
}

// Answers whether there is a session to go on with. One already in memory, such as from
// takeLinkSession, wins over the stored one, and a store that throws while loading counts as
// empty.
QFuture<bool> AuthService::restoreSession() {
    auto p = started<bool>();
    std::optional<AuthSession> stored = session_;
    if (!stored && setup_.store) {
        try {
            stored = setup_.store->load();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("session store"), QString::fromUtf8(e.what()));
        }
    }
    if (!stored) {
        resolve(p, false);
        return p->future();
    }
    if (stored->expiresAt > now()) {
        if (!session_) adopt(*stored);
        resolve(p, true);
        return p->future();
    }
    // Expired: held as it is while the refresh runs, so an unreachable
    // server leaves the user signed in offline.
    session_ = *stored;
    signedIn.set(true);
    // Only outcome 2 means the session is over; 0 and 1 both let init go on, with a new token or
    // with the expired one.
    refresh([p](int outcome) { resolve(p, outcome != 2); });
    return p->future();
}

// A token is three parts joined by dots, and the claims are the middle one in the URL form of
// base64. A middle part that cannot be read gives an empty object, which leaves takeLinkSession
// without a user id, so it answers false.
std::optional<QJsonObject> AuthService::claimsOfToken(const QString& jwt) {
    const QList<QByteArray> parts = jwt.toUtf8().split('.');
    if (parts.size() != 3) return std::nullopt;
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

// Puts the link's text parameters into the shape of a sign-in answer, so sessionFromJson applies
// the same rules: expires_in "600" at 1000 ends at 1600. It only adopts the session; the account
// check comes with establish or init, which finds it in session_.
bool AuthService::takeLinkSession(const QMap<QString, QString>& params) {
    QJsonObject o{{"access_token", params.value("access_token")}, {"refresh_token", params.value("refresh_token")}};
    if (params.contains("expires_at")) o.insert("expires_at", params.value("expires_at").toDouble());
    else o.insert("expires_in", params.value("expires_in", QStringLiteral("3600")).toDouble());
    // The user id is the token's subject.
    if (const auto claims = claimsOfToken(params.value("access_token")))
        o.insert("user", QJsonObject{{"id", claims->value("sub")}, {"email", claims->value("email")}});
    auto s = sessionFromJson(o, now());
    if (!s) return false;
    adopt(*s);
    return true;
}

// Gives the user only after the whole chain in establishInto has run, and fails with the service's
// error, that of a later step, or noProfile. Blanks around the email are cut, while the password
// is sent as typed.
QFuture<AppUser> AuthService::signIn(const QString& email, const QString& password) {
    auto p = started<AppUser>();
    notice.set(QString());
    const QJsonObject body{{"email", email.trimmed()}, {"password", password}};
    post(*setup_.auth, "POST", QStringLiteral("/auth/v1/token?grant_type=password"), &body,
         [this, p](HttpResult r) {
             auto fresh = ok(r) ? sessionFromJson(bodyJson(r).toObject(), now()) : std::nullopt;
             if (!fresh) {
                 reject(p, std::make_exception_ptr(errorOf(r)));
                 return;
             }
             adopt(*fresh);
             establishInto([this, p](std::optional<AppUser> profile, std::exception_ptr error) {
                 if (error) {
                     reject(p, error);
                     return;
                 }
                 if (!profile) {
                     // Rejected only after signOut has finished, so whoever handles the error
                     // finds the state already cleared.
                     signOut().then(this, [p] {
                         reject(p, std::make_exception_ptr(AuthException(AuthFailure::unknown, auth_texts::noProfile)));
                     });
                     return;
                 }
                 resolve(p, *profile);
             });
         },
         false);
    return p->future();
}

QFuture<std::optional<AppUser>> AuthService::establish() {
    auto p = started<std::optional<AppUser>>();
    establishInto([p](std::optional<AppUser> profile, std::exception_ptr error) {
        if (error) reject(p, error);
        else resolve(p, std::move(profile));
    });
    return p->future();
}

namespace {

// The user's row read from the server through the repository (and stored in
// the mirror), whatever the mirror holds; an empty profile when it has none.
template <class Profile>
void profileFromServer(QObject* context, const QString& userId, std::function<void(Profile, std::exception_ptr)> done) {
    QFuture<QList<AppUser>> read;
    // get may throw before there is a future, and the read may fail later; both end in done, so
    // the caller has one path to watch.
    try {
        Query byId;
        byId.eq(QStringLiteral("id"), userId);
        read = AppRepository::instance().get<AppUser>(ReadPolicy::awaitRemote, byId);
    } catch (...) {
        done({}, std::current_exception());
        return;
    }
    read.then(context, [done](const QList<AppUser>& rows) {
            Profile p;
            if (!rows.isEmpty())
                p = Profile{rows.first(), rows.first().status == UserStatus::active ||
                                              rows.first().status == UserStatus::invited};
            done(p, nullptr);
        })
        .onFailed(context, [done] { done({}, std::current_exception()); });
}

}  // namespace

// Walks the way in one callback at a time and calls done at its end or at the first error. The
// profile, device and sync steps can stop it; the invitation and the access load only log a
// failure and go on.
void AuthService::establishInto(std::function<void(std::optional<AppUser>, std::exception_ptr)> done) {
    if (!session_) {
        done(std::nullopt, nullptr);
        return;
    }
    const QString userId = session_->userId;
    // The account is checked first, on every way in (sign-in, a restored
    // session, a link): an account that is not active registers no device,
    // starts no sync and redeems no invitation.
    loadProfile(userId, [this, userId, done](Profile profile, std::exception_ptr error) {
        if (error) {
            // The server refuses the token itself (a banned, suspended or
            // disabled account): ask it to renew the session, so the refusal
            // and its sentence come from the sign-in service and the session
            // ends.
            bool refused = false;
            try {
                std::rethrow_exception(error);
            } catch (const BackendError& e) {
                // Only a 401 points at the token. Another error, such as a 500 or one that is no
                // BackendError, is passed on and the session stays.
                refused = e.status() == 401;
            } catch (...) {
            }
            if (!refused) {
                done(std::nullopt, error);
                return;
            }
            // Cleared first, or a refusal left from an earlier refresh could be reported for this
            // one. When the renewal succeeds or gets no answer, done still gets the first error,
            // and the steps are not run again.
            refusedRefresh_.reset();
            refresh([this, done, error](int outcome) {
                if (outcome == 2 && refusedRefresh_) done(std::nullopt, std::make_exception_ptr(*refusedRefresh_));
                else done(std::nullopt, error);
            });
            return;
        }
        // Needs a row that says so: an account without a row is not stopped here but goes through
        // the steps and ends with an empty profile, which signIn turns into noProfile.
        if (profile.user && !profile.active) {
            signOut().then(this, [done] {
                done(std::nullopt, std::make_exception_ptr(AuthException(AuthFailure::disabled, auth_texts::notActive)));
            });
            return;
        }
        // The steps are written last one first, as each needs the next as its callback: the run
        // goes from registerDevice to startSync, then redeemInvite, loadAccessInto and finish.
        // Values are captured by copy because the callbacks can outlive this call.
        auto afterSync = [this, userId, done, profile](std::exception_ptr failed) {
            if (failed) {
                done(std::nullopt, failed);
                return;
            }
            redeemInvite([this, userId, done, profile] {
                loadAccessInto(userId, [this, userId, done, profile] {
                    auto finish = [this, done, userId](const Profile& p) {
                        // Compared by id and not only for presence: another user may have signed
                        // in while the requests ran, and this profile must not be shown under that
                        // session.
                        if (!session_ || session_->userId != userId) {
                            done(std::nullopt, nullptr);  // signed out meanwhile
                            return;
                        }
                        user.set(p.user);
                        mustChangePassword.set(p.user && p.user->mustChangePassword);
                        done(p.user, nullptr);
                    };
                    // An invitation just redeemed makes the account active:
                    // read it again so the profile shows that, from the
                    // server (the mirror still holds the invited row the
                    // sync brought).
                    if (profile.user && profile.user->status == UserStatus::invited) {
                        auto again = [finish, profile](Profile read, std::exception_ptr e) {
                            // A second read that fails or finds nothing does not undo the way in;
                            // the row read first is used, still marked invited.
                            finish(!e && read.user ? read : profile);
                        };
                        if (AppRepository::isConfigured()) profileFromServer<Profile>(this, userId, again);
                        else loadProfile(userId, again);
                    } else {
                        finish(profile);
                    }
                });
            });
        };
        auto afterDevice = [this, userId, afterSync](std::exception_ptr failed) {
            // A failed registration skips the sync and goes to afterSync, which passes the error
            // on. A missing hook is just a step left out.
            if (failed || !setup_.hooks.startSync) {
                afterSync(failed);
                return;
            }
            setup_.hooks.startSync(userId, afterSync);
        };
        if (setup_.hooks.registerDevice) setup_.hooks.registerDevice(afterDevice);
        else afterDevice(nullptr);
    });
}

// Gives the user's row and whether its status lets it in; no row gives an empty profile without an
// error. With a repository the row is read through it, otherwise straight from the REST address.
void AuthService::loadProfile(const QString& userId, std::function<void(Profile, std::exception_ptr)> done) {
    auto activeStatus = [](UserStatus s) { return s == UserStatus::active || s == UserStatus::invited; };
    if (AppRepository::isConfigured()) {
        QFuture<QList<AppUser>> read;
        try {
            Query byId;
            byId.eq(QStringLiteral("id"), userId);
            read = AppRepository::instance().get<AppUser>(ReadPolicy::awaitRemoteWhenNoneExist, byId);
        } catch (...) {
            done({}, std::current_exception());
            return;
        }
        read.then(this, [done, activeStatus](const QList<AppUser>& rows) {
                Profile p;
                if (!rows.isEmpty()) p = Profile{rows.first(), activeStatus(rows.first().status)};
                done(p, nullptr);
            })
            .onFailed(this, [done] { done({}, std::current_exception()); });
        return;
    }
    // The id is percent-encoded so that a character such as & stays inside the filter: "a&b"
    // becomes "a%26b".
    const QString path = QStringLiteral("/rest/v1/users?select=id,email,full_name,employee_no,phone,org_id,"
                                        "default_site_id,status,must_change_password&id=eq.") +
                         QString::fromUtf8(QUrl::toPercentEncoding(userId)) + QStringLiteral("&limit=1");
    post(*setup_.rest, "GET", path, nullptr, [done](HttpResult r) {
        if (!ok(r)) {
            const QJsonObject o = bodyJson(r).toObject();
            // The status travels in the BackendError because establishInto looks for 401 there.
            done({}, std::make_exception_ptr(BackendError(o.value("code").toString(), restErrorText(r), r.status())));
            return;
        }
        const QJsonArray rows = bodyJson(r).toArray();
        if (rows.isEmpty()) {
            done({}, nullptr);
            return;
        }
        const QJsonObject o = rows.first().toObject();
        AppUser u;
        u.id = o.value("id").toString();
        u.email = o.value("email").toString();
        u.fullName = optText(o, "full_name");
        u.employeeNo = optText(o, "employee_no");
        u.phone = optText(o, "phone");
        u.orgId = optText(o, "org_id");
        u.defaultSiteId = optText(o, "default_site_id");
        u.mustChangePassword = o.value("must_change_password").toBool(false);
        // A status this program does not know is not taken for invited:
        // such an account is not let in.
        const auto status = tryEnumByName<UserStatus>(o.value("status").toString());
        u.status = status.value_or(UserStatus::disabled);
        done(Profile{u, status && (*status == UserStatus::active || *status == UserStatus::invited)}, nullptr);
    });
}

// Asked for each account that gets this far, invited or not, and then runs whatever the answer is.
// The empty object makes post send "{}" with its content type.
void AuthService::redeemInvite(std::function<void()> then) {
    const QJsonObject none;
    post(*setup_.rest, "POST", QStringLiteral("/rest/v1/rpc/accept_my_invite"), &none, [then](HttpResult r) {
        if (!ok(r)) logLine(QStringLiteral("invite redemption skipped"), restErrorText(r));
        then();
    });
}

QFuture<void> AuthService::loadAccess(const QString& userId) {
    auto p = started<void>();
    loadAccessInto(userId, [p] { resolve(p); });
    return p->future();
}

void AuthService::loadAccessInto(const QString& userId, std::function<void()> then) {
    const QString path =
        QStringLiteral("/rest/v1/v_my_access?select=site_id,role_code,role_name,role_scope,permission_code&user_id=eq.") +
        QString::fromUtf8(QUrl::toPercentEncoding(userId));
    post(*setup_.rest, "GET", path, nullptr, [this, then](HttpResult r) {
        try {
            // Both throws end in accessFromCache, so a refused request, no answer or a body of the
            // wrong shape all lead to the stored rights. An empty list is a real answer: it is
            // applied as it is and overwrites the cache.
            if (!ok(r)) throw std::runtime_error(restErrorText(r).toStdString());
            const QJsonValue body = bodyJson(r);
            if (!body.isArray()) throw std::runtime_error("the access view did not answer a list");
            QList<AccessRow> rows;
            for (const auto& v : body.toArray()) rows.append(access::rowFromJson(v.toObject()));
            const Access a = access::fromRows(rows);
            applyAccess(a);
            if (auto* prefs = setup_.preferences) {
                prefs->setString(kBySiteKey, access::encodeBySite(a.permissionsBySite));
                QStringList codes(a.permissions.begin(), a.permissions.end());
                // A QSet has no fixed order; sorted, the same rights give the same stored list
                // each time.
                std::sort(codes.begin(), codes.end());
                prefs->setJson(kPermissionsKey, QJsonArray::fromStringList(codes));
                prefs->setJson(kRolesKey, QJsonArray::fromStringList(access::encodeGrants(a.grants)));
            }
        } catch (const std::exception& e) {
            accessFromCache(QString::fromUtf8(e.what()));
        }
        then();
    });
}

// The three stored parts are read apart: one that is missing or unreadable stays empty and the
// others still apply. No user id is compared here; the cache is taken for the current user's
// because signOut removes it.
void AuthService::accessFromCache(const QString& why) {
    logLine(QStringLiteral("access load failed, using cache"), why);
    Access a;
    const QStringList codes = storedList(setup_.preferences, kPermissionsKey);
    a.permissions = QSet<QString>(codes.begin(), codes.end());
    if (setup_.preferences) {
        if (auto text = setup_.preferences->string(kBySiteKey)) {
            QString reason;
            if (auto map = access::decodeBySite(*text, &reason)) a.permissionsBySite = *map;
            else logLine(QStringLiteral("access by site unreadable"), reason);
        }
    }
    a.grants = access::decodeGrants(storedList(setup_.preferences, kRolesKey));
    applyAccess(a);
}

void AuthService::applyAccess(const Access& a) {
    permissions.set(a.permissions);
    permissionsBySite.set(a.permissionsBySite);
    grants.set(a.grants);
}

// Asks the rights by site, not the flat permissions set; the rule for an absent siteId lies in
// access::canAt.
bool AuthService::canAt(const QString& code, const std::optional<QString>& siteId) const {
    return access::canAt(permissionsBySite.get(), code, siteId);
}

bool AuthService::isOrgWide() const {
    return std::any_of(grants->begin(), grants->end(), [](const RoleGrant& g) { return g.isOrgWide(); });
}

bool AuthService::isSuperAdmin() const {
    return std::any_of(grants->begin(), grants->end(), [](const RoleGrant& g) { return g.code == "super_admin"; });
}

QString AuthService::primaryRoleName() const {
    return grants->isEmpty() ? QStringLiteral("No role assigned") : grants->first().name;
}

void AuthService::deviceRevoked() { signOut(); }

// Resets what establishInto and applyAccess publish; signedIn is left to dropSession.
void AuthService::clearState() {
    user.set(std::nullopt);
    mustChangePassword.set(false);
    permissions.set({});
    permissionsBySite.set({});
    grants.set({});
}

// Each local step catches and logs its own error, so one that throws does not keep the following
// ones from running. The future is resolved at the end of rest and does not report such failures.
QFuture<void> AuthService::signOut() {
    auto p = started<void>();
    auto step = [](const char* name, const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            logLine(QStringLiteral("sign-out (%1)").arg(QLatin1String(name)), Guard::currentDetail());
        }
    };
    // Stopped before the mirror is cleared, as a sync still running could write rows back into it.
    step("stop sync", [&] {
        if (setup_.hooks.stopSync) setup_.hooks.stopSync();
    });
    auto rest = [this, p, step] {
        step("clear mirror", [&] {
            if (setup_.hooks.resetMirror) setup_.hooks.resetMirror();
            else AppRepository::resetLocalCache();
        });
        step("clear grants", [&] {
            if (auto* prefs = setup_.preferences) {
                // Removed so that the next user cannot fall back on these rights in
                // accessFromCache.
                prefs->remove(kPermissionsKey);
                prefs->remove(kRolesKey);
                prefs->remove(kBySiteKey);
            }
        });
        clearState();
        resolve(p);
    };
    // Without a session there is nothing to end on the server, but the local data is still
    // cleared, so a second call does the local part again.
    if (!session_) {
        rest();
        return p->future();
    }
    // The session ends here at once (nothing more leaves under it), then on
    // the server with the token it had.
    const QByteArray bearer = "Bearer " + session_->accessToken.toUtf8();
    dropSession();
    try {
        // Built by hand and not through post, which takes the token from session_ and so would
        // send none now.
        HttpRequest req;
        req.method = "POST";
        req.url = QUrl(setup_.backendUrl + QStringLiteral("/auth/v1/logout?scope=local"));
        req.setHeader("apikey", setup_.publicKey.toUtf8());
        req.setHeader("Authorization", bearer);
        std::weak_ptr<bool> alive = alive_;
        setup_.auth->send(std::move(req), [alive, rest](HttpResult r) {
            if (alive.expired()) return;
            // A server that is away or refuses does not hold up the sign-out: the failure is
            // logged and the clearing goes on.
            if (!ok(r)) logLine(QStringLiteral("sign-out (revoke session)"), restErrorText(r));
            rest();
        });
    } catch (...) {
        logLine(QStringLiteral("sign-out (revoke session)"), Guard::currentDetail());
        rest();
    }
    return p->future();
}

QFuture<void> AuthService::sendPasswordResetCode(const QString& email) {
    auto p = started<void>();
    const QJsonObject body{{"email", email.trimmed()}};
    post(*setup_.auth, "POST", QStringLiteral("/auth/v1/recover"), &body, [p](HttpResult r) {
        if (!r.answered()) reject(p, std::make_exception_ptr(AuthException(AuthFailure::network, auth_texts::unreachable)));
        else if (r.status() >= 500)
            reject(p, std::make_exception_ptr(AuthException(AuthFailure::unknown, auth_texts::codeNotSent)));
        else resolve(p);  // known or not, the screen says the same
    }, false);
    return p->future();
}

// A right code brings a session, which is adopted so that changePassword can send its token. The
// profile and the rights are not loaded here.
QFuture<void> AuthService::verifyPasswordResetCode(const QString& email, const QString& code) {
    auto p = started<void>();
    const QJsonObject body{{"type", "recovery"}, {"email", email.trimmed()}, {"token", code.trimmed()}};
    post(*setup_.auth, "POST", QStringLiteral("/auth/v1/verify"), &body, [this, p](HttpResult r) {
        auto fresh = ok(r) ? sessionFromJson(bodyJson(r).toObject(), now()) : std::nullopt;
        if (!fresh) {
            // An answered refusal is filed as invalidCredentials whatever code the service gives;
            // kind stays empty without an answer, where errorOf reports network by itself.
            std::optional<AuthFailure> kind;
            if (r.answered()) kind = AuthFailure::invalidCredentials;
            reject(p, std::make_exception_ptr(errorOf(r, kind)));
            return;
        }
        adopt(*fresh);
        resolve(p);
    }, false);
    return p->future();
}

QFuture<void> AuthService::changePassword(const QString& newPassword) {
    auto p = started<void>();
    if (!session_) {
        reject(p, std::make_exception_ptr(
                      AuthException(AuthFailure::unknown, QStringLiteral("Sign in again to change the password."))));
        return p->future();
    }
    const QJsonObject body{{"password", newPassword}};
    post(*setup_.auth, "PUT", QStringLiteral("/auth/v1/user"), &body, [this, p](HttpResult r) {
        if (!ok(r)) {
            std::optional<AuthFailure> kind;
            // Overrides the kind errorOf would work out from the code, while the message still
            // comes from the answer.
            if (r.answered()) kind = AuthFailure::unknown;
            reject(p, std::make_exception_ptr(errorOf(r, kind)));
            return;
        }
        // Only the flag goes to the server, directly: a queued copy of the
        // whole profile would outlive a sign-out and could later overwrite
        // fields that changed meanwhile. The change is done once the server
        // has answered the flag too, so a sign-in that follows reads it
        // cleared; the password has changed either way, so a refused flag
        // is logged and the change still succeeds.
        const std::optional<AppUser> current = user.get();
        // Only a loaded user marked for a change needs the second request; otherwise the future is
        // resolved straight after the first answer.
        if (current && current->mustChangePassword) {
            const QJsonObject flag{{"must_change_password", false}};
            post(*setup_.rest, "PATCH",
                 QStringLiteral("/rest/v1/users?id=eq.") + QString::fromUtf8(QUrl::toPercentEncoding(current->id)),
                 &flag, [this, p](HttpResult done) {
                     if (!ok(done)) logLine(QStringLiteral("password change"), restErrorText(done));
                     mustChangePassword.set(false);
                     resolve(p);
                 });
            return;
        }
        mustChangePassword.set(false);
        resolve(p);
    });
    return p->future();
}

}  // namespace qrd
