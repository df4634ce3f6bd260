#pragma once
// The realtime change feed: Phoenix channels over WebSocket. Rows announced
// by the database triggers (LISTEN "qrd_changes") are read back under each
// subscriber's own rights and filter, and pushed to those who may see them.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <memory>
#include "devserver/auth_api.h"
#include "devserver/catalog.h"
#include "devserver/pg.h"

class QSocketNotifier;

namespace qrd::devserver {

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    RealtimeHub(PgConn& db, const Catalog& catalog, AuthApi& auth, const QByteArray& publicKey);
    ~RealtimeHub() override;

    void listen(const QByteArray& conninfo);  // (re)opens the listening connection
    void stopListening();
    void accept(std::unique_ptr<QWebSocket> socket);
    void closeAll();
    int clientCount() const { return int(clients_.size()); }

private:
    struct Binding {
        int id;
        QString event;  // INSERT, UPDATE, DELETE or *
        QString table;
        QString filter;
    };
    struct Channel {
        QString topic;
        QString joinRef;
        Caller caller;
        QList<Binding> bindings;
    };
    struct Client {
        QWebSocket* socket;
        QHash<QString, Channel> channels;
    };

    void onMessage(QWebSocket* socket, const QString& text);
    void onNotifications();
    void deliver(const QJsonObject& change);
    void send(QWebSocket* socket, const QString& topic, const QString& event, const QJsonValue& payload,
              const QJsonValue& ref, const QJsonValue& joinRef = QJsonValue());
    void reply(QWebSocket* socket, const QJsonObject& frame, const QString& status, const QJsonObject& response);
    void join(Client& client, const QJsonObject& frame);

    PgConn& db_;
    const Catalog& catalog_;
    AuthApi& auth_;
    QByteArray publicKey_;
    PgConn listener_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
    QHash<QWebSocket*, Client> clients_;
    int nextBinding_ = 1;
};

}  // namespace qrd::devserver
