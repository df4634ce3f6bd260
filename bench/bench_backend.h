#pragma once
// A private local backend for a benchmark: the demo mine on a free port, from
// QRD_DEVSERVER_BINARY or else the server built beside the benchmarks; it
// stops with the benchmark. Needs a Qt application object first.
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/devserver_info.h"

namespace qrd::bench {

struct BenchBackend {
    QProcess process;
    QTemporaryDir dir;
    test::DevserverInfo info;
    bool ok = false;

    BenchBackend() {
        const QString binary = qEnvironmentVariable("QRD_DEVSERVER_BINARY", QStringLiteral(QRD_DEVSERVER_BIN));
        const QString path = dir.filePath("info.json");
        process.start(binary, {"--demo", "--port", "0", "--info-file", path});
        for (int i = 0; i < 600 && !QFile::exists(path); ++i) QThread::msleep(100);
        QThread::msleep(200);
        if (!QFile::exists(path)) return;
        info = test::DevserverInfo::fromFile(path);
        ok = !info.url.isEmpty();
    }
    ~BenchBackend() {
        process.terminate();
        process.waitForFinished(10000);
    }

    // One request with the public key (and the token, when given); the body of the answer.
    QByteArray call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QString& token = {}) const {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(info.url + path));
        req.setRawHeader("apikey", info.publicKey.toUtf8());
        if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        req.setRawHeader("Content-Type", "application/json");
        QNetworkReply* r = nam.sendCustomRequest(req, method, body);
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray out = r->readAll();
        delete r;
        return out;
    }

    // A fresh session's access token of a demo account.
    QString signIn(const QString& email) const {
        const QByteArray body = QJsonDocument(QJsonObject{{"email", email}, {"password", info.demoPassword}}).toJson();
        return QJsonDocument::fromJson(call("POST", "/auth/v1/token?grant_type=password", body))
            .object()["access_token"].toString();
    }
};

}  // namespace qrd::bench
