/*
 * Posts JSON to the backend's function addresses and hands the answer back as a future. Both
 * invoke forms turn their body into compact text and meet in post, which builds the address with
 * urlOf, sends the request and settles one promise from the client's callback. Errors raised
 * before sending come out through the same kind of future, so callers have one place to handle
 * failure.
 */
#include "app/data/server_functions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"

namespace qrd {

ServerFunctions::ServerFunctions(QString backendUrl, HttpClient* client) : base_(std::move(backendUrl)), client_(client) {
    while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
}

QUrl ServerFunctions::urlOf(const QString& name) const {
    // Each segment plain, so a name can never reach another path, a query or
    // another host.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*$"));
    // "api/v1/invites" passes; "/a", "a//b" and "a?b=1" do not, since each segment needs at least
    // one plain character and slashes stand only between segments.
    if (!plain.match(name).hasMatch())
        throw std::invalid_argument(QStringLiteral("The server function name \"%1\" is not a path of plain names, so "
                                                   "it was not called.")
                                        .arg(name)
                                        .toStdString());
    return QUrl(base_ + QStringLiteral("/functions/v1/") + name);
}

QByteArray jsonObjectText(const JsonFields& fields) {
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Each key and value as the one element of a list, its brackets cut.
        const QByteArray key = QJsonDocument(QJsonArray{fields[i].first}).toJson(QJsonDocument::Compact);
        // QJsonDocument takes only a list or an object at its top, hence the list: 5 is written as
        // "[5]" and cut to "5". Duplicate keys are each written out.
        const QByteArray value = QJsonDocument(QJsonArray{fields[i].second}).toJson(QJsonDocument::Compact);
        if (i > 0) out += ',';
        out += key.mid(1, key.size() - 2) + ':' + value.mid(1, value.size() - 2);
    }
    return out + '}';
}

QFuture<FunctionReply> ServerFunctions::invoke(const QString& name, const QJsonObject& body) {
    return post(name, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QFuture<FunctionReply> ServerFunctions::invoke(const QString& name, const JsonFields& body) {
    return post(name, jsonObjectText(body));
}

QFuture<FunctionReply> ServerFunctions::post(const QString& name, QByteArray body) {
    try {
        if (!client_) throw StateError("The backend client has no client for server functions, so none can be called.");
        HttpRequest req;
        req.method = "POST";
        req.url = urlOf(name);
        req.setHeader("Content-Type", "application/json");
        req.setHeader("Accept", "application/json");
        req.body = std::move(body);
        // QPromise cannot be copied, so the callback shares it by pointer; that also keeps it
        // alive until the answer comes, after post has returned.
        auto promise = std::make_shared<QPromise<FunctionReply>>();
        promise->start();
        QFuture<FunctionReply> future = promise->future();
        client_->send(std::move(req), [promise](HttpResult result) {
            if (!result.answered()) {
                promise->setException(std::make_exception_ptr(TransportError(result.failure, result.error)));
            } else {
                promise->addResult(FunctionReply{result.response->status, result.response->reason, result.response->body});
            }
            // Needed after either branch, or the future would not count as finished.
            promise->finish();
        });
        return future;
    } catch (...) {
        return failedFuture<FunctionReply>(std::current_exception());
    }
}

}  // namespace qrd
