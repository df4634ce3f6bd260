#pragma once
// The realtime change feed: Phoenix channels over WebSocket, in either of the
// two framings a client may ask for with "vsn" (1.0.0 objects, 2.0.0 arrays).
// The database triggers announce each change with its row (LISTEN
// "qrd_changes"); the hub asks once per change which subscribers may see that
// row and which filters it meets, and pushes it to those it concerns.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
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
    // Caps per socket; a join beyond them is refused with its reason.
    static constexpr int kMaxChannels = 100;
    static constexpr int kMaxBindings = 200;

    RealtimeHub(const Catalog& catalog, AuthApi& auth, const QByteArray& publicKey);
    ~RealtimeHub() override;

    // (Re)opens the listening connection and the hub's own connection for
    // its visibility checks.
    void listen(const QByteArray& conninfo);
    void stopListening();
    void accept(std::unique_ptr<QWebSocket> socket);
    void closeAll();
    int clientCount() const { return int(clients_.size()); }

private:
    enum class Framing { objects, arrays };  // vsn 1.0.0, vsn 2.0.0
    struct Frame {
        QJsonValue joinRef, ref;
        QString topic, event;
        QJsonObject payload;
    };
    struct Binding {
        int id;
        QString event;  // INSERT, UPDATE, DELETE or *
        QString table;
        QString filter;
    };
    struct Channel {
        QString topic;
        QString joinRef;
        QByteArray token;  // the access token the caller was read from
        Caller caller;
        QList<Binding> bindings;
    };
    struct Client {
        QWebSocket* socket;
        Framing framing;
        QHash<QString, Channel> channels;
        int bindingCount() const;
    };
    // What the feed tells of a table's columns: names and short type names.
    struct FeedTable {
        QJsonArray columns;
    };

    void onMessage(Client& client, const QString& text);
    void onNotifications();
    // Delivers the changes told so far, oldest first, for a few milliseconds
    // at a time: a statement that changed thousands of rows does not hold up
    // the server's other callers while its changes go out.
    void drain();
    void deliver(const QJsonObject& change);
    const FeedTable& feedTable(const QString& table);
    QByteArray encode(Framing framing, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
                      const QString& event, const QJsonValue& payload) const;
    void send(Client& client, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QString& event, const QJsonValue& payload);
    void reply(Client& client, const Frame& frame, const QString& status, const QJsonObject& response);
    void join(Client& client, const Frame& frame);
    // The caller of a user's access token, or the refusal's reason.
    std::optional<Caller> userOf(const QByteArray& token, QString& why) const;
    // Closes a channel with a system error that tells why.
    void shut(Client& client, const QString& topic, const QString& message);
    // Closes the channels whose token expired or whose account may no longer
    // be served.
    void recheck(Client& client);

    const Catalog& catalog_;
    AuthApi& auth_;
    QByteArray publicKey_;
    PgConn listener_;
    PgConn checks_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
    QHash<QWebSocket*, Client> clients_;
    QHash<QString, FeedTable> tables_;
    QList<QByteArray> told_;  // changes as the database told them, not yet delivered
    bool drainScheduled_ = false;
    int nextBinding_ = 1;
};

}  // namespace qrd::devserver
