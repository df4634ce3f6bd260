/*
 * Stands in for the network under a realtime client: each frame the client sends is parsed and
 * kept in `sent`, and server frames go back through the handlers it registered. With the defaults,
 * the opened callback and the join reply run inside open() and send(), before those calls return.
 */
#pragma once
// A WebSocket that the test opens, feeds and drops by hand.
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "app/data/services/realtime_socket.h"

namespace qrd::test {

class FakeRealtimeSocket final : public RealtimeSocket {
public:
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    void open(const QUrl& url) override {
        opened.append(url);
        if (autoAccept && handlers.opened) handlers.opened();
    }
    // Text that is not a JSON object is still recorded, as an empty object, so `sent` counts every
    // send.
    void send(const QString& text) override {
        const QJsonObject f = QJsonDocument::fromJson(text.toUtf8()).object();
        sent.append(f);
        if (autoReply && f.value("event").toString() == "phx_join") {
            reply(f, joinStatus, joinReason);
        }
    }
    // Only counted: the closed handler does not run here, but in drop().
    void close() override { closes++; }

    // Echoes the frame's topic and ref, so the reply can be matched to its request.
    void reply(const QJsonObject& frame, const QString& status, const QString& reason = {}) {
        QJsonObject payload{{"status", status}, {"response", QJsonObject{{"reason", reason}}}};
        deliver(QJsonObject{{"topic", frame.value("topic")}, {"event", "phx_reply"}, {"payload", payload},
                            {"ref", frame.value("ref")}});
    }
    void deliver(const QJsonObject& frame) {
        if (handlers.text) handlers.text(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    // Takes the topic without its prefix: "a" is delivered as "realtime:a".
    void change(const QString& topic, const QString& table) {
        deliver(QJsonObject{{"topic", "realtime:" + topic}, {"event", "postgres_changes"},
                            {"payload", QJsonObject{{"data", QJsonObject{{"table", table}, {"type", "UPDATE"}}}}}});
    }
    void drop() {
        if (handlers.closed) handlers.closed();
    }
    QList<QJsonObject> joins() const {
        QList<QJsonObject> out;
        for (const auto& f : sent) {
            if (f.value("event").toString() == "phx_join") out.append(f);
        }
        return out;
    }

    Handlers handlers;
    QList<QUrl> opened;
    QList<QJsonObject> sent;
    int closes = 0;
    // Clear these before open() or send() to leave the connection or join unanswered.
    bool autoAccept = true, autoReply = true;
    QString joinStatus = "ok", joinReason;
};

}  // namespace qrd::test
