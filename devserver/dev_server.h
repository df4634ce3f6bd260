#pragma once
// The local backend: a throwaway PostgreSQL cluster and, on one port, the
// REST interface, remote procedures, sign-in service, realtime feed and the
// admin switches that tests use to inject faults.
#include <QAbstractHttpServer>
#include <QJsonArray>
#include <memory>
#include "devserver/auth_api.h"
#include "devserver/catalog.h"
#include "devserver/faults.h"
#include "devserver/pg_cluster.h"
#include "devserver/realtime_hub.h"
#include "devserver/rest_api.h"
#include "devserver/settings.h"

namespace qrd::devserver {

class DevServer : public QAbstractHttpServer {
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

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    HttpReply process(const HttpRequest& req);
    HttpReply admin(const HttpRequest& req);
    void loadSql(PgConn& db);
    void createDatabase();
    void reset();
    QString clockNow();
    HttpReply setClock(const QJsonObject& body);
    HttpReply loadFixture(const QString& name);
    HttpReply dump();
    static void write(QTcpSocket* socket, const HttpReply& reply, bool head);
    QString subjectOf(const HttpRequest& req) const;

    Settings settings_;
    PgCluster cluster_;
    PgConn db_;
    Catalog catalog_;
    AuthApi auth_;
    RestApi rest_;
    std::unique_ptr<RealtimeHub> hub_;
    Faults faults_;
    bool healthUp_ = true;
    quint16 port_ = 0;
};

}  // namespace qrd::devserver
