/*
 * Carries the audit's four operations to the server through the configured repository and turns
 * the answers into typed values. The three procedure calls each pass their JSON answer to a parser
 * in a continuation, and explain writes a table row instead. A throw inside a continuation becomes
 * the failure of the returned future, so callers meet unreadable answers and failed calls in the
 * same place.
 */
#include "app/modules/audit/audit_source.h"

#include <QJsonArray>
#include <QJsonValue>

#include "app/core/reactive/future_of_call.h"
#include "app/data/app_repository.h"

namespace qrd {

namespace {

// Goes to local time before taking the date, since the two can differ: 22:30Z on 8 March is
// already 9 March where the clock is two hours ahead.
QString dateText(const Instant& date) { return date.toLocal().date().toString(QStringLiteral("yyyy-MM-dd")); }

QJsonArray idList(const QStringList& ids) {
    QJsonArray out;
    for (const auto& id : ids) out.append(id);
    return out;
}

}  // namespace

QJsonObject SupabaseAuditSource::dayRange(const Instant& from, const Instant& to) {
    return QJsonObject{{QStringLiteral("p_from"), dateText(from)}, {QStringLiteral("p_to"), dateText(to)}};
}

// Keeps the server's order and is all or nothing: the first bad row throws and the rows read so
// far are dropped. An empty list is a valid answer, null is not.
QList<AuditFinding> SupabaseAuditSource::findingsOf(const QJsonValue& answer) {
    if (!answer.isArray())
        throw AuditRowError("The server's audit_findings answer is not a list of findings, so none were read.");
    const QJsonArray list = answer.toArray();
    // The row's place is written out only when it is needed for a failure.
    const auto where = [](qsizetype i) {
        return QStringLiteral("Row ") + QString::number(i + 1) + QStringLiteral(" of the server's audit_findings answer");
    };
    // One reader for the whole list, so rows of the same day share its stored midnight.
    AuditFindingReader reader;
    QList<AuditFinding> out;
    out.reserve(list.size());
    qsizetype i = 0;
    for (const QJsonValue& row : list) {
        if (!row.isObject()) throw AuditRowError((where(i) + QStringLiteral(" is not an object.")).toStdString());
        // The reader knows the column but not the row, so its sentence is wrapped with the place,
        // counted from 1: index 0 is "Row 1".
        try {
            out.append(reader.read(row.toObject()));
        } catch (const AuditRowError& e) {
            throw AuditRowError((where(i) + QStringLiteral(" cannot be read. ") + QString::fromUtf8(e.what())).toStdString());
        }
        ++i;
    }
    return out;
}

QList<AuditRefusedRow> SupabaseAuditSource::refusedRowsOf(const QJsonValue& answer) {
    // Unlike findingsOf, null or nothing here means no rows.
    if (answer.isNull() || answer.isUndefined()) return {};
    if (!answer.isArray())
        throw AuditRowError("The server's refused_capture_preview answer is not a list of rows.");
    QList<AuditRefusedRow> out;
    for (const auto& v : answer.toArray()) {
        if (!v.isObject()) throw AuditRowError("A row of the server's refused_capture_preview answer is not an object.");
        out.append(v.toObject());
    }
    return out;
}

QFuture<QList<AuditFinding>> SupabaseAuditSource::findings(const Instant& from, const Instant& to) {
    return futureOfCall([&] {
        return AppRepository::instance()
            .call(QStringLiteral("audit_findings"), dayRange(from, to))
            .then([](const QJsonValue& answer) { return findingsOf(answer); });
    });
}

QFuture<void> SupabaseAuditSource::explain(const QString& key, const QString& note, const QString& orgId,
                                           const QString& siteId) {
    return futureOfCall([&] {
        // The upsert takes a list of rows, here just one. The pair org_id and finding_key decides
        // which row is replaced; site_id is stored but is not part of that match.
        const QJsonArray row{QJsonObject{{QStringLiteral("org_id"), orgId},
                                         {QStringLiteral("site_id"), siteId},
                                         {QStringLiteral("finding_key"), key},
                                         {QStringLiteral("note"), note}}};
        // Straight out: the dialog says "not saved" only when nothing waits.
        return AppRepository::instance()
            .tables()
            .upsert(QStringLiteral("audit_notes"), row, QStringLiteral("org_id,finding_key"), TableSend::straight)
            .then([](const WriteOutcome& outcome) {
                // A refusal arrives as an outcome, not as an exception. Without this throw the
                // future would succeed and the controller would mark the finding explained.
                if (!outcome.wasTaken()) throw outcome.error();
            });
    });
}

QFuture<QList<AuditRefusedRow>> SupabaseAuditSource::preview(const QStringList& ids) {
    return futureOfCall([&] {
        return AppRepository::instance()
            .call(QStringLiteral("refused_capture_preview"), QJsonObject{{QStringLiteral("p_ids"), idList(ids)}})
            .then([](const QJsonValue& answer) { return refusedRowsOf(answer); });
    });
}

QFuture<AuditRestore> SupabaseAuditSource::restore(const QStringList& ids) {
    return futureOfCall([&] {
        // Straight out, never stored: a restore must not go out again later.
        return AppRepository::instance()
            .call(QStringLiteral("restore_refused_captures"), QJsonObject{{QStringLiteral("p_ids"), idList(ids)}})
            .then([](const QJsonValue& answer) { return AuditRestore::fromJson(answer); });
    });
}

}  // namespace qrd
