#pragma once
// What the "devserver" fixture tells a test about the local backend: its
// address, public key, admin switches and demo accounts (QRD_DEVSERVER_INFO).
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <stdexcept>

#include "support/test_paths.h"

namespace qrd::test {

struct DevserverInfo {
    QString url;          // http://127.0.0.1:<port>
    QString publicKey;    // the "apikey"
    QString adminUrl;     // <url>/__admin
    QString adminToken;   // header "x-admin-token"
    QString realtimeUrl;  // ws://127.0.0.1:<port>/realtime/v1/websocket
    QString demoPassword;
    QString binary;       // the server program, for tests that need a private one
    QJsonArray accounts;  // {email, roles, org, site, id, org_id, status, banned, must_change_password}
    QString dataDir;      // the PostgreSQL cluster's folder
    QString sqlDir;       // the SQL the server loaded (its sql/rpc/*.sql are the remote procedures)

    static DevserverInfo fromFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("Cannot read the local backend's info file " + path + ".").toStdString());
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        return DevserverInfo{o["url"].toString(), o["public_key"].toString(), o["admin_url"].toString(),
                             o["admin_token"].toString(), o["realtime_url"].toString(),
                             o["demo_password"].toString(), o["binary"].toString(), o["accounts"].toArray(),
                             o["data_dir"].toString(),
                             o["sql_dir"].toString()};
    }

    // The fixture's backend; a state error when the test runs without it.
    static const DevserverInfo& get() {
        static const DevserverInfo info = [] {
            QString path = qEnvironmentVariable("QRD_DEVSERVER_INFO", builtDevserverInfoFile());
            if (!QFile::exists(path))
                throw std::runtime_error(("The local backend is not running (no " + path.toStdString() +
                                          "): run this test through ctest, whose \"devserver\" fixture starts it."));
            return fromFile(path);
        }();
        return info;
    }

    // The first demo account holding `role` in organisation `org` (posted at
    // the site with that code, when one is given).
    QJsonObject account(const QString& role, const QString& org = "KESTREL", const QString& site = {}) const {
        for (const auto& a : accounts) {
            QJsonObject o = a.toObject();
            if (o["org"].toString() == org && o["roles"].toString().split(',').contains(role) &&
                (site.isEmpty() || o["site"].toString() == site) &&
                o["status"].toString() == "active" && !o["banned"].toBool() && !o["must_change_password"].toBool())
                return o;
        }
        throw std::runtime_error(("No demo account holds " + role + " in " + org + ".").toStdString());
    }
};

}  // namespace qrd::test
