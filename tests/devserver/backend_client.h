/*
 * Sends one HTTP request at a time and blocks until it is answered or aborted, returning the
 * outcome as plain values. The public calls differ only in what they add: a bearer token, a JSON
 * body, or the admin address and its own token. All of them end in one private sender. Sign-in
 * runs through the same path, and its access tokens are kept per email, so a test can ask for a
 * role's token repeatedly.
 */
#pragma once
// A plain HTTP client for the protocol tests (not the program's own code).
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include "support/devserver_info.h"

namespace qrd::test {

// A status such as 404 fills both status and error, because Qt reports HTTP failures as network
// errors too; error alone does not mean the server was silent.
struct Answer {
    int status = 0;  // 0: no HTTP answer (dropped, refused, timed out)
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers;
    // An empty or malformed body gives an empty object, so looking up a key in it is harmless.
    QJsonValue json() const {
        QJsonDocument d = QJsonDocument::fromJson(body);
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
    // An error object also yields an empty array, so check status before trusting a count of 0.
    QJsonArray rows() const { return QJsonDocument::fromJson(body).array(); }
    // Goes through QVariant because QJsonValue::toString() gives an empty string for a number:
    // both 401 and "401" come out as "401".
    QString code() const { return json().toObject().value("code").toVariant().toString(); }
};

class Backend {
public:
    explicit Backend(DevserverInfo info = DevserverInfo::get()) : info_(std::move(info)) {}
    const DevserverInfo& info() const { return info_; }

    Answer send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                QList<QPair<QByteArray, QByteArray>> headers = {}, bool withKey = true, int timeoutMs = 10000) {
        return sendTo(info_.url + path, method, body, headers, withKey, timeoutMs);
    }

    Answer json(const QByteArray& method, const QString& path, const QJsonValue& body, const QByteArray& token,
                QList<QPair<QByteArray, QByteArray>> headers = {}) {
        if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token});
        // A value that is neither array nor object, such as get()'s null, becomes an empty body
        // and so carries no Content-Type.
        QByteArray raw = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                         : body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                           : QByteArray();
        return send(method, path, raw, headers);
    }
    Answer get(const QString& path, const QByteArray& token, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return json("GET", path, QJsonValue(), token, std::move(headers));
    }

    // An empty password selects the demo one, so this cannot try signing in with a blank password.
    QJsonObject session(const QString& email, const QString& password = {}) {
        Answer a = json("POST", "/auth/v1/token?grant_type=password",
                        QJsonObject{{"email", email}, {"password", password.isEmpty() ? info_.demoPassword : password}}, {});
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.json().toObject();
    }
    QByteArray token(const QString& email) {
        auto it = tokens_.find(email);
        // A failed sign-in is stored as an empty token, and later requests for that email then go
        // out without an Authorization header.
        if (it == tokens_.end()) it = tokens_.insert(email, session(email).value("access_token").toString().toUtf8());
        return *it;
    }
    QByteArray tokenFor(const QString& role, const QString& org = "KESTREL", const QString& site = {}) {
        return token(info_.account(role, org, site).value("email").toString());
    }

    Answer admin(const QByteArray& method, const QString& path, const QJsonObject& body = {}, int timeoutMs = 10000) {
        return sendTo(info_.adminUrl + path, method,
                      body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                      {{"x-admin-token", info_.adminToken.toUtf8()}}, false, timeoutMs);
    }

private:
    Answer sendTo(const QString& url, const QByteArray& method, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers, bool withKey, int timeoutMs) {
        QNetworkRequest req{QUrl(url)};
        if (withKey) req.setRawHeader("apikey", info_.publicKey.toUtf8());
        if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Set last, so a caller's header replaces a default of the same name.
        for (const auto& [k, v] : headers) req.setRawHeader(k, v);
        // A manager per request: a pooled connection that a fault switch drops
        // would otherwise be retried behind the test's back.
        QNetworkAccessManager nam;
        QNetworkReply* reply = method == "HEAD" ? nam.head(req) : nam.sendCustomRequest(req, method, body);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // Aborting makes the reply emit finished, which is what ends the loop on a timeout.
        QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
        Answer a;
        // Without an HTTP answer the attribute is invalid and converts to 0.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.error = reply->error();
        // Names are stored in lower case, so look them up that way.
        for (const auto& [k, v] : reply->rawHeaderPairs()) a.headers.insert(k.toLower(), v);
        reply->deleteLater();
        return a;
    }

    DevserverInfo info_;
    QHash<QString, QByteArray> tokens_;
};

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Demo identifiers the tests lean on.
inline const QString kKestrel = "a0000000-0000-4000-8000-000000000001";
inline const QString kBasalt = "a0000000-0000-4000-8000-000000000002";
inline const QString kNorthPit = "c0000000-0000-4000-8000-000000000001";
inline const QString kSouthPit = "c0000000-0000-4000-8000-000000000002";
inline const QString kBasaltPit = "c0000000-0000-4000-8000-000000000003";

// The options of a backend whose clock is pinned at 10:40 at the pits
// (UTC+2), when the running shifts hold loads.
inline const QStringList kPinnedDemo{"--demo-now", "2026-03-05T10:40:00+02:00"};

}  // namespace qrd::test
