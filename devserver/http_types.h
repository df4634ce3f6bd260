#pragma once
// Plain copies of an HTTP request and the answer to it, so handling never
// depends on the life of the socket that carried them.
#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace qrd::devserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;  // upper case
    QString path;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QHostAddress remote;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
};

struct HttpReply {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    bool hasBody = true;

    static HttpReply json(int status, const QByteArray& body) {
        HttpReply r;
        r.status = status;
        r.body = body;
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
        return r;
    }
    static HttpReply json(int status, const QJsonObject& body) {
        return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    static HttpReply empty(int status) {
        HttpReply r;
        r.status = status;
        r.hasBody = false;
        return r;
    }
};

// A refusal in the REST interface's shape: code, message, details, hint.
struct ApiError {
    int status;
    QByteArray code;
    QString message;
    QString details;
    QString hint;

    HttpReply reply() const {
        QJsonObject o{{"code", QString::fromLatin1(code)}, {"message", message},
                      {"details", details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                      {"hint", hint.isEmpty() ? QJsonValue() : QJsonValue(hint)}};
        return HttpReply::json(status, o);
    }
};

}  // namespace qrd::devserver
