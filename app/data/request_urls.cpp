/*
 * Turns a backend request and its answer back into facts the request queue can act on. The first
 * half reads a URL path, an id filter or a JSON body to find the target and the row, and gives
 * nothing when the shape does not match. The second half sorts an answer by its status, and
 * classify joins that with errorOf and isTakenShift into one verdict. Nothing here keeps state, so
 * the functions may be called in any order.
 */
#include "app/data/request_urls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace qrd::request_urls {

namespace {

// The segments after the first "rest" that is followed by "v1".
QStringList afterRestV1(const QUrl& url) {
    const QStringList seg = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only the first "rest" counts: "/rest/v1/rpc/close" gives "rpc" and "close", while
    // "/rest/x/rest/v1/t" gives an empty list because "x" follows the first one.
    const qsizetype i = seg.indexOf(QStringLiteral("rest"));
    if (i < 0 || i + 1 >= seg.size() || seg[i + 1] != QLatin1String("v1")) return {};
    return seg.mid(i + 2);
}

}  // namespace

std::optional<QString> tableOfUrl(const QUrl& url) {
    const QStringList rest = afterRestV1(url);
    if (rest.isEmpty() || rest[0] == QLatin1String("rpc")) return std::nullopt;
    return rest[0];
}

std::optional<QString> rpcOfUrl(const QUrl& url) {
    const QStringList rest = afterRestV1(url);
    if (rest.size() < 2 || rest[0] != QLatin1String("rpc") || rest[1].isEmpty()) return std::nullopt;
    return rest[1];
}

std::optional<QString> targetOf(const QUrl& url) {
    if (auto t = tableOfUrl(url)) return t;
    if (auto p = rpcOfUrl(url)) return QStringLiteral("rpc:") + *p;
    return std::nullopt;
}

std::optional<QString> idOfFilter(const QUrl& url) {
    const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    // "eq.7" gives "7"; a bare "eq." has size 3 and names no row, and another operator such as
    // "in." is passed over.
    if (v.startsWith(QLatin1String("eq.")) && v.size() > 3) return v.mid(3);
    return std::nullopt;
}

QStringList idsOfBody(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) return {};
    QStringList ids;
    if (doc.isObject()) {
        const QJsonValue id = doc.object().value(QStringLiteral("id"));
        if (id.isString()) ids << id.toString();
    } else if (doc.isArray()) {
        for (const auto& e : doc.array()) {
            const QJsonValue id = e.toObject().value(QStringLiteral("id"));
            // e.toObject() is an empty object for an element of another kind, so such an element
            // adds nothing. Duplicates stay in the list, so two equal ids do not count as exactly
            // one in rowIdOfRequest.
            if (e.isObject() && id.isString()) ids << id.toString();
        }
    }
    return ids;
}

std::optional<QString> rowIdOfRequest(const QUrl& url, const QByteArray& body) {
    const QStringList ids = idsOfBody(body);
    if (ids.size() == 1) return ids[0];
    return idOfFilter(url);
}

bool isRetryStatus(int status) {
    return status == 401 || status == 408 || status == 429 || (status >= 500 && status <= 599);
}

// The two sets never overlap: 404 and 409 are refusals, while 401, 408 and 429 are taken out of
// the 4xx range.
bool isRefusalStatus(int status) { return status >= 400 && status <= 499 && !isRetryStatus(status); }

BackendError errorOf(const HttpResult& result) {
    if (!result.answered()) return BackendError(QStringLiteral("0"), result.error, 0);
    const auto& r = *result.response;
    // Checked before the body is read as JSON: the queue's own 501 is told from a server's 501 by
    // the text in its body.
    if (r.status == 501 && r.body.contains(kQueuedAnswer))
        return BackendError(QStringLiteral("501"), QString::fromLatin1(kQueuedAnswer), 501);
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    QString code;
    const QJsonValue c = o.value(QStringLiteral("code"));
    // A code may be text or a number: 42 becomes "42". A body that is no JSON object leaves it
    // empty, so a 404 then gets "404" as its code and the raw text as its message.
    if (c.isString()) code = c.toString();
    else if (c.isDouble()) code = QString::number(c.toInteger());
    if (code.isEmpty()) code = QString::number(r.status);
    QString message = o.value(QStringLiteral("message")).toString();
    if (message.isEmpty()) message = QString::fromUtf8(r.body).left(500);
    return BackendError(code, message, r.status, o.value(QStringLiteral("details")).toString());
}

bool isTakenShift(const WriteTarget& target, const QString& code) {
    return target.target == QLatin1String("shifts") && target.operation != QLatin1String("DELETE") &&
           code == QLatin1String("23505");
}

Classified classify(const SentWrite& write, const HttpResult& result) {
    Classified c;
    if (!result.answered() || isRetryStatus(result.response->status)) {
        c.answer = Answer::retry;
        c.outcome = WriteOutcome::queued();
        return c;
    }
    const HttpResponse& r = *result.response;
    const bool table = !write.target.isCall() && !write.target.target.isEmpty();
    // Only refusals carry a code worth reading; a taken write's body is its answer.
    const BackendError error = (r.status >= 200 && r.status < 300) ? BackendError({}, {}) : errorOf(result);
    // A write merged on its key meets no duplicate of its own key: its 23505
    // names another unique rule, a true refusal however often it was sent.
    c.lostInsert = !write.merged && write.target.operation == QLatin1String("POST") && write.attempt > 0 &&
                   r.status == 409 && table && error.code() == QLatin1String("23505");
    c.takenShift = isTakenShift(write.target, error.code());
    // An unmerged POST with attempt 1 that meets 409 and 23505 is reported as taken with 201, the
    // status of a first insert. With attempt 0 the same answer falls through to the refusal below.
    if (c.lostInsert) {
        c.answer = Answer::done;
        c.outcome = WriteOutcome::taken(201);
    } else if (isRefusalStatus(r.status)) {
        c.answer = Answer::refused;
        c.outcome = WriteOutcome::refused(r.status, error.code(), error.message(), error.details());
    } else if (r.status >= 200 && r.status < 300) {
        c.answer = Answer::done;
        c.outcome = WriteOutcome::taken(r.status, r.body);
    } else {
        // Answered with a status the queue neither retries nor files: gone,
        // and not taken.
        c.answer = Answer::done;
        c.outcome = WriteOutcome::refused(r.status, error.code(), error.message(), error.details());
    }
    return c;
}

}  // namespace qrd::request_urls
