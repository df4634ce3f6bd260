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

bool isRefusalStatus(int status) { return status >= 400 && status <= 499 && !isRetryStatus(status); }

QString errorCodeOf(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue code = doc.object().value(QStringLiteral("code"));
    if (code.isString()) return code.toString();
    if (code.isDouble()) return QString::number(code.toInteger());
    return {};
}

bool isLostInsertAnswer(const HttpRequest& request, const HttpResponse& response) {
    // A write merged on its key meets no duplicate of its own key: its 23505
    // names another unique rule, a true refusal however often it was sent.
    if (request.header("Prefer").contains("resolution=merge-duplicates")) return false;
    return request.method == "POST" && request.attempt > 0 && response.status == 409 &&
           tableOfUrl(request.url) && errorCodeOf(response.body) == QLatin1String("23505");
}

Answer classify(const HttpRequest& request, const HttpResult& result) {
    if (!result.answered()) return Answer::retry;
    const int status = result.response->status;
    if (isRetryStatus(status)) return Answer::retry;
    if (request.isWrite() && isRefusalStatus(status) && !isLostInsertAnswer(request, *result.response))
        return Answer::refused;
    return Answer::done;
}

bool isExpectedDuplicate(const HttpRequest& request, const HttpResult& result) {
    if (!result.answered() || !request.isWrite() || request.method == "DELETE") return false;
    if (tableOfUrl(request.url) != QStringLiteral("shifts")) return false;
    return errorCodeOf(result.response->body) == QLatin1String("23505");
}

}  // namespace qrd::request_urls
