#pragma once
// Links the operating system hands the program (the one it started with and
// any a second copy passes on): sign-in links of invitations and password
// recovery. The service waits for the link's session, sets it up and
// navigates; screens are reached only through DeepLinkPort.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/scheduler.h"

namespace qrd {

class AuthService;

// Where the service shows what it did: the window, the navigation stack
// and a snackbar.
class DeepLinkPort {
public:
    virtual ~DeepLinkPort() = default;
    virtual void showWindow() = 0;
    // Replaces the whole navigation stack by the route.
    virtual void offAllNamed(const QString& route, const QString& argument) = 0;
    virtual void snackbar(const QString& title, const QString& message) = 0;
};

// What the service needs of the session service.
class LinkSession {
public:
    virtual ~LinkSession() = default;
    // Lets the session side turn the link into a session (a link that
    // carries one whole); the service then waits for it to land.
    virtual void offer(const QMap<QString, QString>& params) = 0;
    virtual bool hasSession() const = 0;
    virtual QString accessToken() const = 0;
    // The session set-up; done(empty) on success, else the sentence why.
    virtual void establish(std::function<void(std::optional<QString> failure, bool userFacing)> done) = 0;
};

// The session service as a LinkSession.
std::unique_ptr<LinkSession> linkSessionOf(AuthService& auth);

class DeepLinkService final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kWait{20000};
    static constexpr std::chrono::milliseconds kPoll{100};

    DeepLinkService(LinkSession& session, DeepLinkPort& port, Scheduler* scheduler = nullptr,
                    QObject* parent = nullptr);
    ~DeepLinkService() override;

    // Takes the program's arguments: a sign-in link among them sets
    // `routed` at once (the splash leaves navigation to this service) and
    // is handled.
    void init(const QStringList& arguments);
    bool routed() const { return routed_; }

    // Arguments a second copy passed on (InstanceLock::linkReceived).
    void acceptArguments(const QStringList& arguments);
    void handle(const QUrl& link);

    // Fragment as a query string, then the query on top.
    static QMap<QString, QString> params(const QUrl& link);
    static bool isAuthLink(const QMap<QString, QString>& params);
    // The first argument that is a link (has a scheme and "://").
    static std::optional<QUrl> linkIn(const QStringList& arguments);

private:
    void waitForSession(QString accessToken, int polls, std::function<void(bool)> done);
    void land(const QString& route, const QString& argument = {});

    LinkSession& session_;
    DeepLinkPort& port_;
    Scheduler& scheduler_;
    bool routed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
