/*
 * Keeps a table of channels by wire topic and speaks for all of them through one socket. join
 * stores a channel and either sends its phx_join at once or opens the socket, whose open handler
 * sends the joins that waited. Incoming text goes through onText, which matches a reply to its
 * request by reference and calls the channel's callbacks. A failed, timed out or closed channel is
 * taken out of the table before its status callback runs, so that the callback may join the same
 * topic again.
 */
#include "app/data/services/phoenix_link.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace qrd {

namespace {
QString wire(const QString& topic) { return QStringLiteral("realtime:") + topic; }
}  // namespace

PhoenixLink::PhoenixLink(RealtimeSocket& socket, Scheduler& scheduler, QUrl endpoint)
    : socket_(socket), scheduler_(scheduler), endpoint_(std::move(endpoint)) {
    // Channels stored while the socket was opening have sent nothing yet, so opening sends a join
    // for each. No heartbeat is outstanding on a new connection; a reference left set would make
    // the first beat close it.
    socket_.setHandlers({[this] {
                             open_ = true;
                             opening_ = false;
                             for (auto& [t, ch] : channels_) sendJoin(ch);
                             if (heartbeat_) scheduler_.cancel(*heartbeat_);
                             heartbeatRef_.reset();
                             heartbeat_ = scheduler_.singleShot(kHeartbeat, [this] { beat(); });
                         },
                         [this](const QString& text) { onText(text); }, [this] { onClosed(); }});
}

PhoenixLink::~PhoenixLink() {
    // Empty handlers go in first, so the socket, which is only borrowed, can no longer call into
    // this object.
    socket_.setHandlers({});
    if (heartbeat_) scheduler_.cancel(*heartbeat_);
    for (auto& [t, ch] : channels_) {
        if (ch.timeout) scheduler_.cancel(*ch.timeout);
    }
}

QUrl PhoenixLink::endpointFor(const QString& backendUrl, const QString& publicKey) {
    QString base = backendUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QUrl url(base + QStringLiteral("/realtime/v1/websocket"));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), publicKey);
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(q);
    return url;
}

QJsonObject PhoenixLink::change(const QString& event, const QString& table, const QString& filter) {
    QJsonObject c{{"event", event}, {"schema", "public"}, {"table", table}};
    if (!filter.isEmpty()) c.insert("filter", filter);
    return c;
}

void PhoenixLink::join(const QString& topic, const QJsonArray& postgresChanges, const QString& accessToken,
                       StatusFn status, ChangeFn change) {
    const QString t = wire(topic);
    // The replaced channel's status callback is not called. Its timer must go with it, as nothing
    // else holds the timer's id.
    if (auto it = channels_.find(t); it != channels_.end()) {
        if (it->second.timeout) scheduler_.cancel(*it->second.timeout);
        channels_.erase(it);
    }
    Channel ch;
    ch.topic = t;
    QJsonObject config{{"broadcast", QJsonObject{{"self", false}}},
                       {"presence", QJsonObject{{"key", ""}}},
                       {"postgres_changes", postgresChanges}};
    ch.payload = QJsonObject{{"config", config}};
    if (!accessToken.isEmpty()) ch.payload.insert("access_token", accessToken);
    ch.status = std::move(status);
    ch.change = std::move(change);
    // The reference stays good for sendJoin because a std::map does not move its elements.
    auto& stored = channels_[t] = std::move(ch);
    if (open_) {
        sendJoin(stored);
    } else {
        ensureOpen();
    }
}

void PhoenixLink::ensureOpen() {
    // A second join while the socket is opening must not open it again; its channel is joined
    // along with the others.
    if (open_ || opening_) return;
    opening_ = true;
    socket_.open(endpoint_);
}

void PhoenixLink::sendJoin(Channel& ch) {
    // Each attempt gets a new reference, which tells its reply and its timer from those of an
    // earlier one. On a new link the first channel gets "1"; push advances the counter once more,
    // so the next gets "3".
    ch.joinRef = QString::number(++ref_);
    ch.joined = false;
    push(ch.topic, QStringLiteral("phx_join"), ch.payload, ch.joinRef);
    if (ch.timeout) scheduler_.cancel(*ch.timeout);
    const QString t = ch.topic;
    const QString ref = ch.joinRef;
    ch.timeout = scheduler_.singleShot(kJoinTimeout, [this, t, ref] {
        auto it = channels_.find(t);
        if (it == channels_.end() || it->second.joinRef != ref) return;
        it->second.timeout.reset();
        if (!it->second.joined) tell(t, Status::timedOut, QString(), true);
    });
}

void PhoenixLink::push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& joinRef) {
    // Frames are dropped while closed, not queued: the open handler makes the joins anew from
    // channels_, and a channel that was left is no longer there.
    if (!open_) return;
    QJsonObject frame{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", QString::number(++ref_)}};
    if (!joinRef.isEmpty()) {
        frame.insert("ref", joinRef);
        frame.insert("join_ref", joinRef);
    }
    if (topic == QLatin1String("phoenix")) heartbeatRef_ = frame.value("ref").toString();
    socket_.send(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void PhoenixLink::leave(const QString& topic) {
    auto it = channels_.find(wire(topic));
    if (it == channels_.end()) return;
    if (it->second.timeout) scheduler_.cancel(*it->second.timeout);
    const QString joinRef = it->second.joinRef;
    // Erased without a call to status, so an owner that joins again on "closed" is not set off by
    // its own leave.
    channels_.erase(it);
    push(wire(topic), QStringLiteral("phx_leave"), {}, joinRef);
}

void PhoenixLink::setToken(const QString& accessToken) {
    for (auto& [t, ch] : channels_) {
        // The stored payload changes for a channel not yet joined too, so a later phx_join made
        // from it carries the new token.
        ch.payload.insert("access_token", accessToken);
        if (ch.joined) push(t, QStringLiteral("access_token"), QJsonObject{{"access_token", accessToken}}, ch.joinRef);
    }
}

// The first beat, 25 s after opening, sends a heartbeat. If no reply has cleared heartbeatRef_ by
// the second, at 50 s, the link is closed.
void PhoenixLink::beat() {
    heartbeat_.reset();
    if (!open_) return;
    if (heartbeatRef_) {
        // The last heartbeat went unanswered: the link is dead.
        socket_.close();
        // Called directly, so the channels hear of it even if the socket reports nothing; should
        // it report as well, the second call finds both flags false and returns.
        onClosed();
        return;
    }
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    heartbeat_ = scheduler_.singleShot(kHeartbeat, [this] { beat(); });
}

void PhoenixLink::tell(const QString& wireTopic, Status status, const QString& error, bool forget) {
    auto it = channels_.find(wireTopic);
    if (it == channels_.end()) return;
    // Copied because erasing the channel destroys the stored function, and because fn may itself
    // join or leave and so change channels_.
    StatusFn fn = it->second.status;
    if (forget) {
        if (it->second.timeout) scheduler_.cancel(*it->second.timeout);
        channels_.erase(it);
    }
    if (fn) fn(status, error);
}

void PhoenixLink::onText(const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = frame.value("topic").toString();
    const QString event = frame.value("event").toString();
    const QJsonObject payload = frame.value("payload").toObject();
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && frame.value("ref").toString() == heartbeatRef_) heartbeatRef_.reset();
        return;
    }
    auto it = channels_.find(topic);
    if (it == channels_.end()) return;
    Channel& ch = it->second;
    const QString ref = frame.value("ref").toString();
    if (event == QLatin1String("phx_reply")) {
        // Drops replies to an earlier attempt. An access_token push goes out under the join's
        // reference too, so its reply is told apart by the channel being joined already.
        if (ref != ch.joinRef || ch.joined) return;
        const QString status = payload.value("status").toString();
        if (ch.timeout) {
            scheduler_.cancel(*ch.timeout);
            ch.timeout.reset();
        }
        if (status == QLatin1String("ok")) {
            ch.joined = true;
            if (ch.status) {
                StatusFn fn = ch.status;
                fn(Status::subscribed, QString());
            }
        } else {
            tell(topic, Status::channelError, payload.value("response").toObject().value("reason").toString(), true);
        }
    } else if (event == QLatin1String("postgres_changes")) {
        if (ch.change) {
            ChangeFn fn = ch.change;
            fn(payload.value("data").toObject());
        }
    } else if (event == QLatin1String("system")) {
        if (payload.value("status").toString() == QLatin1String("error")) {
            tell(topic, Status::channelError, payload.value("message").toString(), true);
        }
    } else if (event == QLatin1String("phx_error")) {
        tell(topic, Status::channelError, payload.value("reason").toString(), true);
    } else if (event == QLatin1String("phx_close")) {
        tell(topic, Status::closed, QString(), true);
    }
}

void PhoenixLink::onClosed() {
    if (!open_ && !opening_) return;
    open_ = false;
    opening_ = false;
    heartbeatRef_.reset();
    if (heartbeat_) {
        scheduler_.cancel(*heartbeat_);
        heartbeat_.reset();
    }
    // The table is emptied and the flags are down before a callback runs: one that joins again
    // fills the new table and opens the socket, while the loop goes over the old one.
    auto channels = std::move(channels_);
    channels_.clear();
    for (auto& [t, ch] : channels) {
        if (ch.timeout) scheduler_.cancel(*ch.timeout);
    }
    for (auto& [t, ch] : channels) {
        if (ch.status) ch.status(Status::closed, QString());
    }
}

}  // namespace qrd
