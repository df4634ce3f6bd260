#pragma once
// The local backend: a throwaway PostgreSQL cluster and, on one port, the
// REST interface, remote procedures, server functions, sign-in service,
// realtime feed and the admin switches that tests use to inject faults.
#include <QJsonArray>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include "devserver/auth_api.h"
#include "devserver/catalog.h"
#include "devserver/faults.h"
#include "devserver/http_front.h"
#include "devserver/pg_cluster.h"
#include "devserver/pg_pool.h"
#include "devserver/realtime_hub.h"
#include "devserver/rest_api.h"
#include "devserver/settings.h"

namespace qrd::devserver {

class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(Settings settings, QObject* parent = nullptr);
    ~DevServer() override;

    // Starts PostgreSQL, loads the SQL and listens. Throws std::runtime_error.
    void start();
    void stop();

    QString url() const;
    quint16 port() const { return port_; }
    const Settings& settings() const { return settings_; }
    QString dataDir() const { return cluster_.dataDir(); }
    // The demo accounts: email, role, organisation code, site code.
    QJsonArray accounts();

private:
    void handleRequest(const HttpRequest& req, QTcpSocket* socket);
    // Answers `req` through `done`: a REST request or a server function on a
    // worker thread with a pooled connection, so a long one holds up no
    // other caller; the rest at once on this thread. `done` runs on this thread.
    void dispatch(const HttpRequest& req, std::function<void(const HttpReply&)> done);
    // Starts the waiting REST requests that may have a connection now, in the
    // order they came, each caller within its share of the pool.
    void startWaiting();
    HttpReply process(const HttpRequest& req);
    std::optional<HttpReply> keyRefusal(const HttpRequest& req) const;
    HttpReply admin(const HttpRequest& req);
    QStringList sqlFiles() const;  // in the order they load
    void loadSql(PgConn& db);
    void createTemplate();
    // What the loaded template depends on, as a name for the cluster cache;
    // none when it cannot be cached.
    std::optional<QByteArray> templateKey() const;
    void createDatabase();
    void reset();
    QString clockNow();
    HttpReply setClock(const QJsonObject& body);
    HttpReply loadFixture(const QString& name);
    // Every row of every table; or, with `digestOnly`, one SHA-256 of them.
    // `tables`: only these tables (every one of schema public when empty).
    HttpReply dump(bool digestOnly, const QStringList& tables = {});
    // Writes the answer to the socket's request; the front then reads its next one.
    void write(QTcpSocket* socket, const HttpReply& reply, bool head);
    QString subjectOf(const HttpRequest& req) const;
    // Who a request counts against for its share of the database
    // connections: the signed-in user, else the caller's address.
    QString callerKey(const HttpRequest& req) const;

    Settings settings_;
    PgCluster cluster_;
    PgConn db_;        // sign-in, realtime and admin, on this thread
    PgPool pool_;      // REST requests, on the workers
    QThreadPool workers_;
    // REST requests waiting for a connection: who asks, and the work to run
    // with the connection once it is theirs.
    struct Waiting {
        QString caller;
        std::function<void(PgPool::Lease)> run;
    };
    std::deque<Waiting> waiting_;
    Catalog catalog_;
    AuthApi auth_;
    std::unique_ptr<RealtimeHub> hub_;
    std::unique_ptr<HttpFront> front_;
    Faults faults_;
    bool healthUp_ = true;
    quint16 port_ = 0;
};

}  // namespace qrd::devserver
