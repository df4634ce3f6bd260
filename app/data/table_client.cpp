/*
 * Turns table calls into HTTP requests in PostgREST's address syntax and their answers into
 * futures. Names pass requireName and filter texts are percent-encoded before they enter an
 * address. Reads go out through the direct client; inserts, upserts, updates and deletes build a
 * request and meet in write(), which picks the queue or the direct client. An exception thrown
 * while a read or write is being built is caught in the public method and comes back as a failed
 * future.
 */
#include "app/data/table_client.h"

#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/request_urls.h"

namespace qrd {

namespace {

// Table and column names go into the address as they are, so only plain
// identifiers pass.
void requireName(const QString& name, const char* what) {
    // A leading digit is turned down too: "notes_2024" passes, "2024_notes" throws. The pattern is
    // static, so it is built once for all calls.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw std::invalid_argument(QStringLiteral("The %1 name \"%2\" is not a plain name of letters, digits and "
                                                   "underscores, so it was not sent.")
                                        .arg(QLatin1String(what), name)
                                        .toStdString());
}

// The plain text of a filter value. An invalid QVariant gives an empty text, so an equality filter
// on it asks for the empty string; a test for null needs Op::isNull.
QString literal(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// A value inside in.(...) is quoted when it holds a separator or a quote.
QString listItem(const QVariant& v) {
    QString s = literal(v);
    // An empty item is quoted as well, since otherwise it would leave nothing between the commas
    // or brackets.
    if (s.isEmpty() || s.contains(QRegularExpression(QStringLiteral("[,()\"\\\\ ]")))) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // just put before a quote would be doubled too. The text a"b becomes "a\"b".
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// Writes operator and value as PostgREST expects them after "column=", still unescaped;
// filterItems() encodes the result.
QString filterText(const TableFilter& f) {
    using Op = TableFilter::Op;
    switch (f.op) {
        case Op::eq: return QStringLiteral("eq.") + literal(f.value);
        case Op::neq: return QStringLiteral("neq.") + literal(f.value);
        case Op::lt: return QStringLiteral("lt.") + literal(f.value);
        case Op::lte: return QStringLiteral("lte.") + literal(f.value);
        case Op::gt: return QStringLiteral("gt.") + literal(f.value);
        case Op::gte: return QStringLiteral("gte.") + literal(f.value);
        case Op::isNull: return QStringLiteral("is.null");
        case Op::notNull: return QStringLiteral("not.is.null");
        case Op::in: {
            QStringList items;
            // Items are quoted one by one, so a comma inside a value is not taken for a separator:
            // the values a and b,c give in.(a,"b,c").
            for (const auto& v : f.value.toList()) items << listItem(v);
            return QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    }
    return {};
}

// Every byte but the unreserved ones is escaped: "&", "=", "," and "#" in a
// value stay inside it.
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// One "column=operator.value" item per filter, in the given order; equals("name", "A&B") gives
// name=eq.A%26B. Joined with "&", they must all hold for a row to be selected. Throws on a bad
// column name.
QStringList filterItems(const QList<TableFilter>& filters) {
    QStringList items;
    for (const auto& f : filters) {
        requireName(f.column, "column");
        items << f.column + QLatin1Char('=') + encoded(filterText(f));
    }
    return items;
}

// The row ids that a queued insert or upsert is labelled with. A row whose id is missing or not a
// string is skipped, so the list can be shorter than the rows.
QStringList idsOf(const QJsonArray& rows) {
    QStringList ids;
    for (const auto& r : rows) {
        const QJsonValue id = r.toObject().value(QStringLiteral("id"));
        if (id.isString()) ids << id.toString();
    }
    return ids;
}

// answered() is asked first, so a status is read only when there is an answer.
bool isSuccess(const HttpResult& result) {
    return result.answered() && result.status() >= 200 && result.status() < 300;
}

// The items are already percent-encoded where needed, so the query is parsed strictly and taken as
// it stands.
void setQuery(QUrl& url, const QStringList& items) {
    if (!items.isEmpty()) url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
}

}  // namespace

// Trailing slashes are dropped, however many, because tableUrl() adds its own. Both clients are
// plain pointers that are never deleted here, so they must live for as long as they are set.
TableClient::TableClient(QString backendUrl, HttpClient* direct, WriteSender* writes)
    : base_(std::move(backendUrl)), direct_(direct), writes_(writes) {
    while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
}

QString TableClient::unreachableSentence(const QString& table) {
    return QStringLiteral("The server could not be reached, so the table %1 was not asked; nothing was kept to "
                          "send later. Try again when this device is online.")
        .arg(table);
}

// Throws on a bad name. The read and write calls run it inside their try block, while selectUrl()
// lets the exception reach its own caller.
QUrl TableClient::tableUrl(const QString& table) const {
    requireName(table, "table");
    return QUrl(base_ + QStringLiteral("/rest/v1/") + table);
}

// Columns id and name, a filter site = 7 and an ascending order on name give
// "select=id,name&site=eq.7&order=name.asc". Without an order that item is left out.
QUrl TableClient::selectUrl(const QString& table, const QStringList& columns, const QList<TableFilter>& filters,
                            const QList<TableOrder>& order) const {
    QUrl url = tableUrl(table);
    for (const auto& c : columns) requireName(c, "column");
    QStringList items{QStringLiteral("select=") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(','))};
    items << filterItems(filters);
    QStringList by;
    for (const auto& o : order) {
        requireName(o.column, "column");
        by << o.column + (o.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    }
    if (!by.isEmpty()) items << QStringLiteral("order=") + by.join(',');
    setQuery(url, items);
    return url;
}

// The answer may arrive after this method has returned, so the callback shares ownership of the
// promise. Each path through the callback ends in finish(), after either the rows or an exception.
QFuture<QList<QJsonObject>> TableClient::select(const QString& table, const QStringList& columns,
                                                const QList<TableFilter>& filters, const QList<TableOrder>& order) {
    try {
        if (!direct_) throw StateError("The backend client has no direct client, so a table read cannot go out.");
        HttpRequest req;
        req.url = selectUrl(table, columns, filters, order);
        req.setHeader("Accept", "application/json");
        auto promise = std::make_shared<QPromise<QList<QJsonObject>>>();
        promise->start();
        QFuture<QList<QJsonObject>> future = promise->future();
        direct_->send(std::move(req), [promise, table](HttpResult result) {
            try {
                if (!result.answered())
                    throw UserFacingError(QStringLiteral("Server not reached"), unreachableSentence(table));
                // A refused read fails the future, unlike a refused write, which is an ordinary
                // outcome.
                if (!isSuccess(result)) throw request_urls::errorOf(result);
                QJsonParseError error{};
                // An empty body is not valid JSON, so it fails here even with status 200; a table
                // without matching rows answers [] and gives an empty list.
                const QJsonDocument doc = QJsonDocument::fromJson(result.response->body, &error);
                if (error.error != QJsonParseError::NoError || !doc.isArray())
                    throw BackendError(QStringLiteral("PGRST102"),
                                       QStringLiteral("The server's answer for %1 is not a list of rows.").arg(table),
                                       result.status());
                QList<QJsonObject> rows;
                rows.reserve(doc.array().size());
                // An entry that is not an object becomes an empty row, so the number of rows
                // matches the answer.
                for (const auto& v : doc.array()) rows.append(v.toObject());
                promise->addResult(std::move(rows));
            } catch (...) {
                // Nothing may be thrown into the HTTP client that runs this callback, so the
                // exception travels in the future.
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    } catch (...) {
        return failedFuture<QList<QJsonObject>>(std::current_exception());
    }
}

// The one way out for writes. Throws StateError when the client that the chosen send needs is not
// set; the callers' catch blocks turn that into a failed future. The row ids serve the queue only,
// and a straight write drops them.
QFuture<WriteOutcome> TableClient::write(HttpRequest request, const QString& table, QStringList rowIds,
                                         TableSend send) {
    auto promise = std::make_shared<QPromise<WriteOutcome>>();
    promise->start();
    QFuture<WriteOutcome> future = promise->future();
    if (send == TableSend::queued) {
        if (!writes_) throw StateError("The backend client has no request queue to send writes through.");
        // Copied before the request is moved: arguments are evaluated in no fixed order, so
        // request.method read inside the call could already be empty.
        const QByteArray method = request.method;
        writes_->submit(std::move(request), WriteTarget::table(table, std::move(rowIds), method),
                        [promise](WriteOutcome outcome) {
                            promise->addResult(std::move(outcome));
                            promise->finish();
                        });
        return future;
    }
    if (!direct_) throw StateError("The backend client has no direct client, so a straight write cannot go out.");
    // A straight write ends in one of three ways: no answer fails the future, a 2xx answer gives a
    // taken outcome with the body, and another status gives a refused outcome with the server's
    // code and message.
    direct_->send(std::move(request), [promise, table](HttpResult result) {
        if (!result.answered()) {
            promise->setException(std::make_exception_ptr(
                UserFacingError(QStringLiteral("Server not reached"), unreachableSentence(table))));
        } else if (isSuccess(result)) {
            promise->addResult(WriteOutcome::taken(result.status(), result.response->body));
        } else {
            const BackendError e = request_urls::errorOf(result);
            promise->addResult(WriteOutcome::refused(result.status(), e.code(), e.message(), e.details()));
        }
        promise->finish();
    });
    return future;
}

namespace {
HttpRequest jsonRequest(QByteArray method, QUrl url, const QJsonDocument& body, QByteArray prefer) {
    HttpRequest req;
    req.method = std::move(method);
    req.url = std::move(url);
    req.setHeader("Content-Type", "application/json");
    // With return=representation PostgREST answers with the written rows, which end up as the body
    // of the outcome.
    req.setHeader("Prefer", prefer);
    req.body = body.toJson(QJsonDocument::Compact);
    return req;
}
}  // namespace

QFuture<WriteOutcome> TableClient::insert(const QString& table, const QJsonArray& rows, TableSend send) {
    try {
        return write(jsonRequest("POST", tableUrl(table), QJsonDocument(rows), "return=representation"), table,
                     idsOf(rows), send);
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

QFuture<WriteOutcome> TableClient::upsert(const QString& table, const QJsonArray& rows, const QString& onConflict,
                                          TableSend send) {
    try {
        QUrl url = tableUrl(table);
        // "org_id,finding_key" is split so that each name is checked alone. An empty text splits
        // into one empty name and is refused, as is a space after the comma.
        const QStringList keys = onConflict.split(QLatin1Char(','));
        for (const auto& k : keys) requireName(k, "conflict column");
        setQuery(url, {QStringLiteral("on_conflict=") + keys.join(',')});
        return write(jsonRequest("POST", url, QJsonDocument(rows), "resolution=merge-duplicates,return=representation"),
                     table, idsOf(rows), send);
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

QFuture<WriteOutcome> TableClient::update(const QString& table, const QJsonObject& values,
                                          const QList<TableFilter>& filters, TableSend send) {
    try {
        if (filters.isEmpty())
            throw std::invalid_argument("An update without a filter would change every row, so it was not sent.");
        QUrl url = tableUrl(table);
        setQuery(url, filterItems(filters));
        // Only an equality filter on id names its row. Other filters, even a list of ids, leave
        // this empty although the request still changes the rows they select.
        QStringList ids;
        for (const auto& f : filters)
            if (f.column == QLatin1String("id") && f.op == TableFilter::Op::eq) ids << literal(f.value);
        return write(jsonRequest("PATCH", url, QJsonDocument(values), "return=representation"), table, ids, send);
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

QFuture<WriteOutcome> TableClient::remove(const QString& table, const QList<TableFilter>& filters, bool returning,
                                          TableSend send) {
    try {
        if (filters.isEmpty())
            throw std::invalid_argument("A delete without a filter would remove every row, so it was not sent.");
        QUrl url = tableUrl(table);
        setQuery(url, filterItems(filters));
        HttpRequest req;
        req.method = "DELETE";
        req.url = url;
        // With return=minimal the server sends no rows back, so a caller that needs to know what
        // was deleted must ask for returning.
        req.setHeader("Prefer", returning ? "return=representation" : "return=minimal");
        QStringList ids;
        for (const auto& f : filters)
            if (f.column == QLatin1String("id") && f.op == TableFilter::Op::eq) ids << literal(f.value);
        return write(std::move(req), table, ids, send);
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

}  // namespace qrd
