#include "devserver/realtime_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSocketNotifier>
#include <QUrlQuery>
#include <libpq-fe.h>
#include "devserver/rest_api.h"

namespace qrd::devserver {

RealtimeHub::RealtimeHub(PgConn& db, const Catalog& catalog, AuthApi& auth, const QByteArray& publicKey)
    : db_(db), catalog_(catalog), auth_(auth), publicKey_(publicKey) {}

RealtimeHub::~RealtimeHub() {
    closeAll();
    stopListening();
}

void RealtimeHub::listen(const QByteArray& conninfo) {
    stopListening();
    listener_.open(conninfo);
    listener_.exec("listen qrd_changes");
    notifier_ = new QSocketNotifier(PQsocket(listener_.raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RealtimeHub::onNotifications);
}

void RealtimeHub::stopListening() {
    delete notifier_;
    notifier_ = nullptr;
    listener_.close();
}

void RealtimeHub::onNotifications() {
    if (!listener_.isOpen()) return;
    PQconsumeInput(listener_.raw());
    QList<QJsonObject> changes;
    while (PGnotify* n = PQnotifies(listener_.raw())) {
        changes.append(QJsonDocument::fromJson(QByteArray(n->extra)).object());
        PQfreemem(n);
    }
    for (const QJsonObject& change : changes) {
        try {
            deliver(change);
        } catch (const std::exception& e) {
            qWarning("realtime: delivering a change: %s", e.what());
        }
    }
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket) {
    QUrlQuery q(socket->requestUrl());
    if (q.queryItemValue("apikey").toUtf8() != publicKey_) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Invalid API key");
        socket.release()->deleteLater();
        return;
    }
    QWebSocket* ws = socket.get();
    clients_.insert(ws, Client{ws, {}});
    connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) {
        try {
            onMessage(ws, text);
        } catch (const std::exception& e) {
            qWarning("realtime: %s", e.what());
        }
    });
    connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        clients_.remove(ws);
        for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
            if (it->get() == ws) {
                it->release()->deleteLater();
                sockets_.erase(it);
                break;
            }
        }
    });
    sockets_.push_back(std::move(socket));
}

void RealtimeHub::closeAll() {
    for (auto& s : sockets_) {
        s->disconnect(this);
        s->close();
    }
    clients_.clear();
    sockets_.clear();
}

void RealtimeHub::send(QWebSocket* socket, const QString& topic, const QString& event, const QJsonValue& payload,
                       const QJsonValue& ref, const QJsonValue& joinRef) {
    QJsonObject frame{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    if (!joinRef.isNull() && !joinRef.isUndefined()) frame.insert("join_ref", joinRef);
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeHub::reply(QWebSocket* socket, const QJsonObject& frame, const QString& status,
                        const QJsonObject& response) {
    send(socket, frame.value("topic").toString(), "phx_reply", QJsonObject{{"status", status}, {"response", response}},
         frame.value("ref"), frame.value("join_ref"));
}

void RealtimeHub::onMessage(QWebSocket* socket, const QString& text) {
    auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    QString topic = frame.value("topic").toString();
    QString event = frame.value("event").toString();
    if (topic == "phoenix" && event == "heartbeat") {
        reply(socket, frame, "ok", {});
        return;
    }
    if (event == "phx_join") {
        join(*it, frame);
        return;
    }
    auto ch = it->channels.find(topic);
    if (ch == it->channels.end()) {
        reply(socket, frame, "error", {{"reason", "unmatched topic"}});
        return;
    }
    if (event == "phx_leave") {
        QString joinRef = ch->joinRef;
        it->channels.erase(ch);
        reply(socket, frame, "ok", {});
        send(socket, topic, "phx_close", QJsonObject{}, joinRef, joinRef);
    } else if (event == "access_token") {
        QByteArray token = frame.value("payload").toObject().value("access_token").toString().toUtf8();
        try {
            ch->caller = auth_.callerOf(token);
            reply(socket, frame, "ok", {});
        } catch (const ApiError& e) {
            send(socket, topic, "system", QJsonObject{{"channel", topic.mid(9)}, {"extension", "system"},
                                                      {"message", e.message}, {"status", "error"}},
                 QJsonValue());
        }
    } else {
        reply(socket, frame, "error", {{"reason", "unknown event " + event}});
    }
}

void RealtimeHub::join(Client& client, const QJsonObject& frame) {
    QString topic = frame.value("topic").toString();
    QJsonObject payload = frame.value("payload").toObject();
    Channel ch;
    ch.topic = topic;
    ch.joinRef = frame.value("join_ref").toString(frame.value("ref").toString());
    QByteArray token = payload.value("access_token").toString().toUtf8();
    try {
        ch.caller = auth_.callerOf(token.isEmpty() ? publicKey_ : token);
    } catch (const ApiError& e) {
        reply(client.socket, frame, "error", {{"reason", e.message}});
        return;
    }
    QJsonArray answer;
    for (const QJsonValue& v : payload.value("config").toObject().value("postgres_changes").toArray()) {
        QJsonObject c = v.toObject();
        Binding b{nextBinding_++, c.value("event").toString("*").toUpper(), c.value("table").toString(),
                  c.value("filter").toString()};
        QString schema = c.value("schema").toString("public");
        const Relation* rel = catalog_.relation(b.table);
        if (schema != "public" || !rel) {
            reply(client.socket, frame, "error",
                  {{"reason", QString("Unable to subscribe to changes of %1.%2: no such table.").arg(schema, b.table)}});
            return;
        }
        if (!b.filter.isEmpty()) {
            try {
                SqlParams probe;
                whereClause(*rel, {splitFeedFilter(b.filter)}, probe);
            } catch (const ApiError& e) {
                reply(client.socket, frame, "error",
                      {{"reason", QString("Unable to subscribe with the filter %1: %2").arg(b.filter, e.message)}});
                return;
            }
        }
        if (b.event != "*" && b.event != "INSERT" && b.event != "UPDATE" && b.event != "DELETE") {
            reply(client.socket, frame, "error", {{"reason", "Unknown change event " + b.event}});
            return;
        }
        ch.bindings.append(b);
        QJsonObject echo{{"id", b.id}, {"event", b.event}, {"schema", schema}, {"table", b.table}};
        if (!b.filter.isEmpty()) echo.insert("filter", b.filter);
        answer.append(echo);
    }
    client.channels.insert(topic, ch);
    reply(client.socket, frame, "ok", {{"postgres_changes", answer}});
    send(client.socket, topic, "system",
         QJsonObject{{"channel", topic.startsWith("realtime:") ? topic.mid(9) : topic},
                     {"extension", "postgres_changes"}, {"message", "Subscribed to PostgreSQL"}, {"status", "ok"}},
         QJsonValue());
}

void RealtimeHub::deliver(const QJsonObject& change) {
    QString table = change.value("table").toString();
    QString type = change.value("type").toString();
    const Relation* rel = catalog_.relation(table);
    if (!rel) return;
    QString keyColumn = change.value("key_column").toString();
    if (!rel->has(keyColumn)) return;
    QJsonArray columns;
    for (const QString& c : rel->columns) columns.append(QJsonObject{{"name", c}, {"type", rel->types.value(c)}});
    qint64 now = QDateTime::currentSecsSinceEpoch();

    for (Client& client : clients_) {
        QStringList expired;
        for (Channel& ch : client.channels) {
            QJsonArray ids;
            QByteArray record;
            if (ch.caller.claims.contains("exp") && qint64(ch.caller.claims.value("exp").toDouble()) <= now) {
                expired.append(ch.topic);
                continue;
            }
            for (const Binding& b : ch.bindings) {
                if (b.table != table || (b.event != "*" && b.event != type)) continue;
                SqlParams params;
                QByteArray key = params.add(change.value("key").toString().toUtf8());
                QList<QPair<QString, QString>> filters;
                if (!b.filter.isEmpty()) filters.append(splitFeedFilter(b.filter));
                QByteArray where = whereClause(*rel, filters, params);
                QByteArray sql = "select to_json(_r)::text from (select * from " + ident(rel->name) +
                                 (where.isEmpty() ? QByteArray(" where ") : where + " and ") + ident(keyColumn) +
                                 "::text = " + key + ") _r";
                PgValue row;
                try {
                    runAs(db_, ch.caller, [&] { row = db_.exec(sql, params.values()).scalar(); });
                } catch (const PgError&) {
                    continue;  // not visible to this subscriber
                }
                if (!row) continue;
                record = *row;
                ids.append(b.id);
            }
            if (ids.isEmpty()) continue;
            QJsonObject data{{"schema", "public"}, {"table", table}, {"type", type},
                             {"commit_timestamp", change.value("at")}, {"columns", columns},
                             {"record", QJsonDocument::fromJson(record).object()}, {"errors", QJsonValue()}};
            if (type == "UPDATE") data.insert("old_record", QJsonObject{{keyColumn, change.value("key")}});
            send(client.socket, ch.topic, "postgres_changes", QJsonObject{{"data", data}, {"ids", ids}}, QJsonValue());
        }
        for (const QString& topic : expired) {
            QString joinRef = client.channels.value(topic).joinRef;
            client.channels.remove(topic);
            send(client.socket, topic, "system",
                 QJsonObject{{"channel", topic.mid(9)}, {"extension", "system"},
                             {"message", "Token has expired; send a fresh access token and join again."},
                             {"status", "error"}},
                 QJsonValue());
            send(client.socket, topic, "phx_close", QJsonObject{}, joinRef, joinRef);
        }
    }
}

}  // namespace qrd::devserver
