/*
 * Turns a sign-in link among the program's arguments into a session and a screen. The link's
 * parameters are parsed first; a link that reports an error goes straight to the sign-in screen,
 * and other sign-in links are offered to the session side. The service then polls until the
 * session is there, establishes it and navigates by the link's type. Callbacks that can come late
 * hold a weak pointer to `alive_`, so they do nothing once the service is gone.
 */
#include "app/data/services/deep_link_service.h"

#include <QUrlQuery>

#include "app/core/reactive/guard.h"
#include "app/core/route_names.h"
#include "app/data/services/auth_service.h"

namespace qrd {

namespace {

class AuthLinkSession final : public LinkSession {
public:
    explicit AuthLinkSession(AuthService& auth) : auth_(auth) {}
    void offer(const QMap<QString, QString>& params) override { auth_.takeLinkSession(params); }
    bool hasSession() const override { return auth_.isSignedIn(); }
    QString accessToken() const override { return auth_.accessToken(); }
    void establish(std::function<void(std::optional<QString>, bool)> done) override {
        // Success reports an empty failure. The AuthException handler stands first, so its message
        // goes out as fit for the user; other std::exceptions fall to the second handler, and
        // their text is only logged by handle(). With `auth_` as context the handlers do not run
        // after that object is destroyed.
        auth_.establish()
            .then(&auth_, [done](const std::optional<AppUser>&) { done(std::nullopt, false); })
            .onFailed(&auth_, [done](const AuthException& e) { done(e.message(), true); })
            .onFailed(&auth_, [done](const std::exception& e) { done(QString::fromUtf8(e.what()), false); });
    }

private:
    AuthService& auth_;
};

}  // namespace

std::unique_ptr<LinkSession> linkSessionOf(AuthService& auth) { return std::make_unique<AuthLinkSession>(auth); }

DeepLinkService::DeepLinkService(LinkSession& session, DeepLinkPort& port, Scheduler* scheduler, QObject* parent)
    : QObject(parent), session_(session), port_(port), scheduler_(scheduler ? *scheduler : Scheduler::system()) {}

DeepLinkService::~DeepLinkService() { *alive_ = false; }

QMap<QString, QString> DeepLinkService::params(const QUrl& link) {
    QMap<QString, QString> out;
    auto add = [&](const QString& text) {
        // "+" stays as it came; the description's "+" is read as a space
        // where it is shown.
        for (const auto& [k, v] : QUrlQuery(text).queryItems(QUrl::FullyDecoded)) out.insert(k, v);
    };
    // The query is added last and insert() replaces, so it wins on a shared key: type=invite in
    // the fragment and type=recovery in the query give recovery. Both parts go in still encoded,
    // so an escaped "&" inside a value does not split it; QUrlQuery decodes after splitting.
    add(link.fragment(QUrl::FullyEncoded));
    add(link.query(QUrl::FullyEncoded));
    return out;
}

bool DeepLinkService::isAuthLink(const QMap<QString, QString>& p) {
    return p.contains("access_token") || p.contains("code") || p.contains("error_description");
}

std::optional<QUrl> DeepLinkService::linkIn(const QStringList& arguments) {
    for (const auto& a : arguments) {
        if (!a.contains(QLatin1String("://"))) continue;
        QUrl url(a, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) return url;
    }
    return std::nullopt;
}

void DeepLinkService::init(const QStringList& arguments) {
    guard(QStringLiteral("initial deep link"), [&] {
        auto link = linkIn(arguments);
        if (!link || !isAuthLink(params(*link))) return;
        // Set before handle(), which can return while the session is still awaited; land() would
        // set it only at the end of that wait.
        routed_ = true;
        handle(*link);
    });
}

void DeepLinkService::acceptArguments(const QStringList& arguments) {
    guard(QStringLiteral("deep link stream"), [&] {
        if (auto link = linkIn(arguments)) handle(*link);
    });
}

void DeepLinkService::handle(const QUrl& link) {
    const auto p = params(link);
    if (!isAuthLink(p)) return;
    if (p.contains("error_description")) {
        land(Routes::signIn);
        QString text = p.value("error_description");
        text.replace(u'+', u' ');
        guard(QStringLiteral("deep link"), [&] { port_.snackbar(QStringLiteral("That link did not work"), text); });
        return;
    }
    session_.offer(p);
    const QString type = p.value("type");
    // This callback needs no check of its own on `this`: waitForSession() calls it either directly
    // or after its timer has checked `alive`.
    waitForSession(p.value("access_token"), 0, [this, type](bool arrived) {
        if (!arrived) {
            logLine(QStringLiteral("deep link"), QStringLiteral("no session arrived"));
            land(Routes::signIn);
            return;
        }
        std::weak_ptr<bool> alive = alive_;
        session_.establish([this, alive, type](std::optional<QString> failure, bool userFacing) {
            if (alive.expired()) return;
            if (failure) {
                logLine(QStringLiteral("deep link: could not establish the session"), *failure);
                land(Routes::signIn);
                if (userFacing)
                    guard(QStringLiteral("deep link"),
                          [&] { port_.snackbar(QStringLiteral("That link did not work"), *failure); });
                return;
            }
            if (type == QLatin1String("invite") || type == QLatin1String("recovery"))
                land(Routes::changePassword, Routes::forced);
            else
                land(Routes::shell);
        });
    });
}

void DeepLinkService::waitForSession(QString accessToken, int polls, std::function<void(bool)> done) {
    // When the link names a token, a session with another token does not count as arrived, so a
    // user who was already signed in is not taken for the link's user. A link without a token is
    // content with any session.
    if (session_.hasSession() && (accessToken.isEmpty() || session_.accessToken() == accessToken)) {
        done(true);
        return;
    }
    // 20000 ms / 100 ms makes 200. The first check runs at once with polls 0, and the check with
    // polls 200 gives up, after 200 waits.
    if (polls >= kWait / kPoll) {
        done(false);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    scheduler_.singleShot(kPoll, [this, alive, accessToken, polls, done] {
        if (alive.expired()) return;
        guard(QStringLiteral("deep link"), [&] { waitForSession(accessToken, polls + 1, done); });
    });
}

void DeepLinkService::land(const QString& route, const QString& argument) {
    routed_ = true;
    guard(QStringLiteral("deep link: could not show the window"), [&] { port_.showWindow(); });
    guard(QStringLiteral("deep link"), [&] { port_.offAllNamed(route, argument); });
}

}  // namespace qrd
