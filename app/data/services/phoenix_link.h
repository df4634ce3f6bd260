#pragma once
// Channels of the backend's realtime feed over one WebSocket, in the Phoenix
// framing the backend speaks: phx_join with the postgres_changes config and
// the access token, heartbeats every 25 s, access_token pushes, phx_leave.
// The socket opens on the first join; when it drops, every channel hears
// "closed" and is forgotten (the owner joins again when it wants to).
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "app/core/reactive/scheduler.h"
#include "app/data/services/realtime_socket.h"

namespace qrd {

class PhoenixLink {
public:
    enum class Status { subscribed, closed, channelError, timedOut };
    using StatusFn = std::function<void(Status, const QString& error)>;
    using ChangeFn = std::function<void(const QJsonObject& data)>;

    static constexpr std::chrono::milliseconds kHeartbeat{25000};
    static constexpr std::chrono::milliseconds kJoinTimeout{10000};

    PhoenixLink(RealtimeSocket& socket, Scheduler& scheduler, QUrl endpoint);
    ~PhoenixLink();
    PhoenixLink(const PhoenixLink&) = delete;
    PhoenixLink& operator=(const PhoenixLink&) = delete;

    // "<backend>/realtime/v1/websocket?apikey=<key>&vsn=1.0.0", over ws or wss.
    static QUrl endpointFor(const QString& backendUrl, const QString& publicKey);
    // One listener of the postgres_changes config.
    static QJsonObject change(const QString& event, const QString& table, const QString& filter = {});

    // Joins the channel (replacing a channel of that topic); status and
    // change are called until it is left or closed.
    void join(const QString& topic, const QJsonArray& postgresChanges, const QString& accessToken,
              StatusFn status, ChangeFn change);
    void leave(const QString& topic);
    // Sends the token to every joined channel.
    void setToken(const QString& accessToken);
    bool isOpen() const { return open_; }
    int channelCount() const { return int(channels_.size()); }

private:
    struct Channel {
        QString topic;
        QString joinRef;
        QJsonObject payload;
        StatusFn status;
        ChangeFn change;
        bool joined = false;
        std::optional<Scheduler::TimerId> timeout;
    };

    void ensureOpen();
    void sendJoin(Channel& channel);
    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& joinRef = {});
    void onText(const QString& text);
    void onClosed();
    void beat();
    void tell(const QString& wireTopic, Status status, const QString& error, bool forget);

    RealtimeSocket& socket_;
    Scheduler& scheduler_;
    QUrl endpoint_;
    bool open_ = false, opening_ = false;
    int ref_ = 0;
    std::optional<QString> heartbeatRef_;
    std::optional<Scheduler::TimerId> heartbeat_;
    std::map<QString, Channel> channels_;  // by wire topic ("realtime:" + topic)
};

}  // namespace qrd
