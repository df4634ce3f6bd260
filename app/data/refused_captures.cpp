/*
 * Turns a write the server refused into rows that can be filed, and posts them. refusalWords boils
 * the server's answer down to its words; refusedRows (table writes) or refusedCallRows (procedure
 * calls) joins those words to the request's body; fileThroughSupabase sends the resulting rows.
 * Nothing is kept between calls, so each step depends only on its arguments. A body that gives
 * nothing to file yields an empty list, not an error.
 */
#include "app/data/refused_captures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "app/data/http_client.h"
#include "app/data/request_urls.h"

namespace qrd::refused_captures {

// An answer {"message":"denied","details":"row 7"} gives "denied (row 7)"; with details null or an
// object it gives just "denied".
std::optional<QString> refusalWords(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject o = doc.object();
        const QJsonValue message = o.value(QStringLiteral("message"));
        if (message.isString()) {
            QString words = message.toString();
            const QJsonValue details = o.value(QStringLiteral("details"));
            if (details.isString()) words += QStringLiteral(" (") + details.toString() + QLatin1Char(')');
            return words;
        }
    }
    // Plain text, and JSON without a text message, come back whole and untrimmed; shortening is
    // left to cut.
    return text;
}

namespace {

// No words become JSON null, so a missing refusal text stays distinct from an empty one. The limit
// counts QChars: a text of 620 keeps its first 500.
QJsonValue cut(const std::optional<QString>& words) {
    if (!words) return QJsonValue::Null;
    return words->left(kMaxWords);
}

// Only text passes: a numeric id such as 7 becomes null and is not turned into "7".
QJsonValue textOrNull(const QJsonValue& v) { return v.isString() ? v : QJsonValue(QJsonValue::Null); }

// The conversion comes first, so times taken in different zones are written on the same clock,
// with milliseconds.
QString utc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

QList<QJsonObject> refusedRows(const QDateTime& refusedAt, const QByteArray& body,
                               const std::optional<QString>& words, const QString& method, int status,
                               const QString& table) {
    // Notes and people writes are no captures: nothing to review or restore.
    static const QSet<QString> kNotCaptures{QStringLiteral("refused_captures"), QStringLiteral("audit_notes"),
                                            QStringLiteral("users"),            QStringLiteral("user_roles"),
                                            QStringLiteral("user_permissions"), QStringLiteral("user_sites")};
    // A refused write to "refused_captures" also stops here, so it cannot produce a further row
    // about itself.
    if (kNotCaptures.contains(table)) return {};
    if (body.trimmed().isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) return {};
    QJsonArray elements;
    // A single object is treated as a list of one, so the loop below handles single and batch
    // writes alike.
    if (doc.isArray()) elements = doc.array();
    else if (doc.isObject()) elements.append(doc.object());
    QList<QJsonObject> rows;
    for (const auto& e : elements) {
        if (!e.isObject()) continue;
        const QJsonObject o = e.toObject();
        // Elements are judged one by one: a batch of three with one lacking "site_id" still gives
        // two rows.
        if (!o.value(QStringLiteral("site_id")).isString() || !o.value(QStringLiteral("org_id")).isString())
            continue;
        // The payload is the whole element, uncut, since a restore needs every column; only the
        // error text is shortened.
        rows.append(QJsonObject{{"org_id", o.value(QStringLiteral("org_id"))},
                                {"site_id", o.value(QStringLiteral("site_id"))},
                                {"shift_id", textOrNull(o.value(QStringLiteral("shift_id")))},
                                {"table_name", table},
                                {"row_id", textOrNull(o.value(QStringLiteral("id")))},
                                {"method", method},
                                {"status", status},
                                {"error", cut(words)},
                                {"payload", o},
                                {"refused_at", utc(refusedAt)}});
    }
    return rows;
}

QList<QJsonObject> refusedCallRows(const QDateTime& refusedAt, const QByteArray& body,
                                   const std::optional<QString>& words, const QString& procedure,
                                   int status) {
    if (procedure != QLatin1String("end_machine_hour")) return {};
    // Text that does not parse gives a null document, which is no object, so the next check covers
    // malformed bodies too.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return {};
    const QJsonObject params = doc.object();
    const QJsonValue shift = params.value(QStringLiteral("p_shift_id"));
    if (!shift.isString()) return {};
    // Unlike the rows of refusedRows, this one has no "org_id" or "site_id"; the shift id is what
    // ties it to its place.
    return {QJsonObject{{"shift_id", shift},
                        {"table_name", procedure},
                        {"row_id", QJsonValue::Null},
                        {"method", "RPC"},
                        {"status", status},
                        {"error", cut(words)},
                        {"payload", params},
                        {"refused_at", utc(refusedAt)}}};
}

// Sends all rows in one request, and sends it even when the list is empty. done is moved into the
// answer's handler and runs when the client delivers a result.
void fileThroughSupabase(HttpClient& client, const QString& backendUrl, const QList<QJsonObject>& rows,
                         std::function<void(QString error)> done) {
    QJsonArray list;
    for (const auto& r : rows) list.append(r);
    HttpRequest req;
    req.method = "POST";
    // Trailing slashes are dropped because the path added below begins with one; otherwise the
    // address would contain "//rest".
    QString base = backendUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    req.url = QUrl(base + QStringLiteral("/rest/v1/rpc/file_refused_captures"));
    req.setHeader("Content-Type", "application/json");
    req.body = QJsonDocument(QJsonObject{{"p_rows", list}}).toJson(QJsonDocument::Compact);
    client.send(std::move(req), [done = std::move(done)](HttpResult r) {
        // This case has to leave first: the lines below read the status and the response, which
        // need an answer.
        if (!r.answered()) return done(r.error);
        if (r.status() >= 200 && r.status() < 300) return done({});
        // Only a 501 whose body contains the queue's marker counts as handed over; any other 501
        // is reported as a failure below.
        if (r.status() == 501 && r.response->body.contains(kQueuedAnswer)) return done({});  // waits in the queue
        done(QStringLiteral("status %1: %2").arg(r.status()).arg(QString::fromUtf8(r.response->body)));
    });
}

}  // namespace qrd::refused_captures
