#pragma once
// The backend client's server functions: a JSON object posted to
// "/functions/v1/<name>" as the signed-in user (the client under it puts the
// key and the user's token on). A call always goes out at once and is never
// stored: the request queue lets the functions' path pass untouched, so a
// call made offline fails at once rather than running hours later.
//
//   functions.invoke(QStringLiteral("api/v1/invites"), body).then(...)
//
// Whatever the server answers, of any status, is the call's reply; only no
// reply at all fails it.
#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "app/data/http_client.h"

namespace qrd {

// What a server function answered.
struct FunctionReply {
    int status = 0;
    QString reason;  // the status line's reason phrase, as the server gave it
    QByteArray body;

    bool succeeded() const { return status >= 200 && status < 300; }
};

// A JSON object's fields in the order they are to be written (a QJsonObject
// keeps its keys sorted).
using JsonFields = QList<QPair<QString, QJsonValue>>;

// The compact JSON text of an object with these fields, in their order.
QByteArray jsonObjectText(const JsonFields& fields);

class ServerFunctions {
public:
    // client sends the calls (the program's request queue); without one
    // every call fails.
    explicit ServerFunctions(QString backendUrl, HttpClient* client = nullptr);
    void setClient(HttpClient* client) { client_ = client; }

    // Posts body to the function. The future gives the reply; it fails with
    // TransportError when no reply came (no connection, a time-out), with
    // std::invalid_argument for a name that is not a path of plain segments
    // ("api/v1/invites"), and with a StateError without a client.
    QFuture<FunctionReply> invoke(const QString& name, const QJsonObject& body);
    // The same, with the body's keys written in the order given.
    QFuture<FunctionReply> invoke(const QString& name, const JsonFields& body);

    // The address of a function; throws std::invalid_argument for a name
    // that is not a path of plain segments.
    QUrl urlOf(const QString& name) const;

private:
    QFuture<FunctionReply> post(const QString& name, QByteArray body);
    QString base_;
    HttpClient* client_;
};

}  // namespace qrd
