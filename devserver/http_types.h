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
    // A body over the server's limit is read and dropped: its size here, so
    // the request is answered 413 without it. 0 when the body was kept.
    qint64 refusedBodyBytes = 0;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    // The token of an "Authorization: Bearer <token>" header; empty without one.
    QByteArray bearer() const {
        const QByteArray h = header("Authorization").trimmed();
        if (h.size() > 7 && h.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0) return h.mid(7).trimmed();
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
};

// The reason phrase of an answer's status line.
inline const char* reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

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

    // The answer as it goes on the wire: status line, headers, Content-Length
    // and, but for a HEAD request, the body.
    QByteArray wire(bool head) const {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
        const bool sent = hasBody && status != 204 && status != 304;
        out += "Content-Length: " + QByteArray::number(sent ? body.size() : 0) + "\r\n\r\n";
        if (sent && !head) out += body;
        return out;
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
