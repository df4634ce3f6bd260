/*
 * Translates record reads, writes and procedure calls into REST requests against the backend.
 * Reads and direct calls pass through exchange, which ties a client's callback to a future;
 * upserts, removals and queued calls pass through submit, which hands them to the write queue with
 * a WriteTarget describing them. A failed read or direct call fails its future, while a queued
 * write's future carries a WriteOutcome. Along the way fetch remembers, per table, the last
 * message about an unknown column until a read of that table succeeds.
 */
#include "app/data/refusal_recording_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QUrlQuery>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/request_urls.h"
#include "brick/record_adapter.h"

namespace qrd {

namespace {

// Fields are the program's names and columns the backend's. An unmapped field throws here, and for
// a read exchange turns that into a failed future.
QString columnOf(const brick::AdapterBase& adapter, const QString& field) {
    for (const auto& c : adapter.backendColumns()) {
        if (c.field == field) return c.column;
    }
    throw StateError(QStringLiteral("The backend table %1 has no column for the field %2.")
                         .arg(adapter.backendTable(), field));
}

QString literal(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// A value inside in.(...) is quoted when it holds a separator or a quote.
QString listItem(const QVariant& v) {
    QString s = literal(v);
    if (s.contains(QRegularExpression(QStringLiteral("[,()\"\\\\ ]")))) {
        // Backslashes are doubled first; done second, the step would also double those just added
        // before quotes. For example, a"b becomes "a\"b".
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// Writes one condition in the operator.value form of the backend's filters: equals 5 gives eq.5,
// and a list of a and b,c gives in.(a,"b,c"). Only list items are quoted, because only there does
// a comma separate values.
QString filterOf(const Condition& c) {
    using Op = Condition::Op;
    switch (c.op) {
        case Op::equals: return QStringLiteral("eq.") + literal(c.value);
        case Op::notEquals: return QStringLiteral("neq.") + literal(c.value);
        case Op::less: return QStringLiteral("lt.") + literal(c.value);
        case Op::lessOrEqual: return QStringLiteral("lte.") + literal(c.value);
        case Op::greater: return QStringLiteral("gt.") + literal(c.value);
        case Op::greaterOrEqual: return QStringLiteral("gte.") + literal(c.value);
        case Op::isNull: return QStringLiteral("is.null");
        case Op::notNull: return QStringLiteral("not.is.null");
        case Op::in: {
            QStringList items;
            for (const auto& v : c.value.toList()) items << listItem(v);
            return QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    }
    return {};
}

bool isSuccess(const HttpResult& result) {
    return result.answered() && result.status() >= 200 && result.status() < 300;
}

// Builds a request and sends it; `answer` finishes the promise from the
// result. A failure while building or sending fails the future.
template <class T, class Build, class Answer>
QFuture<T> exchange(Build build, Answer answer) {
    // QPromise can only be moved, while the callback is stored in a std::function, which must be
    // copyable; hence the shared pointer. It also keeps the promise alive until the answer comes.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    try {
        // The request is built inside the try, so a missing client or an unknown field reaches the
        // caller through the future and not as a thrown exception.
        auto [via, request] = build();
        via->send(std::move(request), [promise, answer = std::move(answer)](HttpResult result) {
            try {
                // An answer function reports failure by throwing; finish below runs either way, so
                // the future does not stay pending.
                answer(*promise, std::move(result));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
    }
    return future;
}

}  // namespace

HttpClient& RefusalRecordingProvider::client() const {
    if (!client_) throw StateError("The backend provider has no request queue to send through.");
    return *client_;
}

// A page query on id after k1 ends in select=*&id=gt.k1&order=id.asc&limit=1000, if the field id
// maps to a column of that name. Two conditions on one column become two parameters, which is how
// a range is expressed.
QUrl RefusalRecordingProvider::readUrl(const brick::AdapterBase& adapter, const Query& query) const {
    QUrl url(base_ + QStringLiteral("/rest/v1/") + adapter.backendTable());
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    for (const auto& c : query.where) {
        // The value is encoded before it is added because QUrlQuery would leave a plus sign or an
        // existing percent sequence as it stands; a&b becomes eq.a%26b and cannot start a new
        // parameter. The filter's own punctuation is exempt.
        q.addQueryItem(columnOf(adapter, c.field), QString::fromUtf8(QUrl::toPercentEncoding(filterOf(c), "(),.\"")));
    }
    QStringList order;
    for (const auto& o : query.orderBy)
        order << columnOf(adapter, o.field) + (o.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (!order.isEmpty()) q.addQueryItem(QStringLiteral("order"), order.join(QLatin1Char(',')));
    if (query.limit) q.addQueryItem(QStringLiteral("limit"), QString::number(*query.limit));
    url.setQuery(q);
    return url;
}

// The first lambda may capture by reference because exchange runs it before returning. The second
// runs when the answer arrives, so it holds its own copy of the table name, and the provider must
// still exist then.
QFuture<QList<QJsonObject>> RefusalRecordingProvider::fetch(const brick::AdapterBase& adapter, const Query& query) {
    const QString table = adapter.backendTable();
    return exchange<QList<QJsonObject>>(
        [&] {
            HttpRequest req;
            req.url = readUrl(adapter, query);
            req.setHeader("Accept", "application/json");
            return std::pair{&client(), std::move(req)};
        },
        [this, table](QPromise<QList<QJsonObject>>& promise, const HttpResult& result) {
            if (!isSuccess(result)) {
                BackendError e = request_urls::errorOf(result);
                // 42703 is PostgreSQL's code for an undefined column. Other errors fail the read
                // without being recorded.
                if (e.code() == QLatin1String("42703")) columnRefusals_.insert(table, e.message());
                throw e;
            }
            QList<QJsonObject> rows;
            for (const auto& v : QJsonDocument::fromJson(result.response->body).array()) rows.append(v.toObject());
            columnRefusals_.remove(table);
            promise.addResult(std::move(rows));
        });
}

// Throws at once when there is no queue, so each caller wraps it in a try and returns a failed
// future. A refusal by the server is no exception here: it arrives as the future's WriteOutcome.
QFuture<WriteOutcome> RefusalRecordingProvider::submit(HttpRequest request, WriteTarget target) {
    if (!writes_) throw StateError("The backend provider has no request queue to send writes through.");
    auto promise = std::make_shared<QPromise<WriteOutcome>>();
    promise->start();
    QFuture<WriteOutcome> future = promise->future();
    writes_->submit(std::move(request), std::move(target), [promise](WriteOutcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    return future;
}

QFuture<WriteOutcome> RefusalRecordingProvider::upsert(const brick::AdapterBase& adapter, const QJsonObject& row,
                                                       WriteMode mode) {
    try {
        HttpRequest req;
        req.method = "POST";
        QUrl url(base_ + QStringLiteral("/rest/v1/") + adapter.backendTable());
        req.setHeader("Content-Type", "application/json");
        if (mode == WriteMode::upsert) {
            // Merging on the key makes a second send of the same row harmless.
            url.setQuery(QStringLiteral("on_conflict=") + adapter.uniqueColumn());
            req.setHeader("Prefer", "resolution=merge-duplicates,return=minimal");
        } else {
            // A plain insert: the backend refuses an id it already holds.
            req.setHeader("Prefer", "return=minimal");
        }
        req.url = url;
        req.body = QJsonDocument(row).toJson(QJsonDocument::Compact);
        QStringList ids;
        // The queue learns the row's id from here and need not parse the body. A key that is
        // missing or not text leaves the id list empty.
        const QJsonValue id = row.value(adapter.uniqueColumn());
        if (id.isString()) ids << id.toString();
        return submit(std::move(req), WriteTarget::table(adapter.backendTable(), ids, "POST"));
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

QFuture<WriteOutcome> RefusalRecordingProvider::remove(const brick::AdapterBase& adapter, const QVariant& key) {
    try {
        HttpRequest req;
        req.method = "DELETE";
        QUrl url(base_ + QStringLiteral("/rest/v1/") + adapter.backendTable());
        QUrlQuery q;
        // This filter limits the DELETE to one row: key k1 gives eq.k1 on the unique column. The
        // same text is recorded as the row id in the WriteTarget.
        q.addQueryItem(adapter.uniqueColumn(),
                       QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("eq.") + literal(key), ".")));
        url.setQuery(q);
        req.url = url;
        return submit(std::move(req), WriteTarget::table(adapter.backendTable(), {literal(key)}, "DELETE"));
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

QString RefusalRecordingProvider::unreachableSentence(const QString& procedure) {
    return QStringLiteral("The server could not be reached, so %1 was not asked; nothing was kept to send later. "
                          "Try again when this device is online.")
        .arg(procedure);
}

namespace {

// Shared by queued and direct calls, which differ only in where the request is sent. The
// parameters travel as one JSON object in the body.
HttpRequest procedureRequest(const QString& base, const QString& procedure, const QJsonObject& params) {
    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(base + QStringLiteral("/rest/v1/rpc/") + procedure);
    req.setHeader("Content-Type", "application/json");
    req.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    return req;
}

}  // namespace

QFuture<WriteOutcome> RefusalRecordingProvider::callQueued(const QString& procedure, const QJsonObject& params) {
    // Behind the writes before it, and heard as a write is.
    try {
        return submit(procedureRequest(base_, procedure, params), WriteTarget::procedure(procedure));
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

// Goes out at once and does not wait behind stored writes. It needs the direct client because the
// request is a POST, which isWrite counts as a write, so the queue's client would store it.
QFuture<QJsonValue> RefusalRecordingProvider::call(const QString& procedure, const QJsonObject& params) {
    HttpRequest req = procedureRequest(base_, procedure, params);
    return exchange<QJsonValue>(
        [&] {
            if (!direct_)
                throw StateError("The backend provider has no direct client, so a read call would be queued.");
            return std::pair{direct_, std::move(req)};
        },
        [procedure](QPromise<QJsonValue>& promise, const HttpResult& result) {
            if (isSuccess(result)) {
                promise.addResult(WriteOutcome::taken(result.status(), result.response->body).answerJson());
                return;
            }
            // No answer at all gets a sentence for the user, since a direct call is not stored and
            // has to be repeated by hand. An answer outside 200 to 299 is thrown as the backend's
            // own error.
            if (!result.answered())
                throw UserFacingError(QStringLiteral("Server not reached"), unreachableSentence(procedure));
            throw request_urls::errorOf(result);
        });
}

}  // namespace qrd
