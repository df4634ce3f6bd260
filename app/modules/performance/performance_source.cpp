/*
 * Fetches the performance rows by calling one named server procedure per kind of row. Each
 * operation turns its range into a parameter object, by day or by instant, and hands it to one
 * shared template, which makes the call and converts the answer row by row. A row that cannot be
 * read is reported with its place in the list, and the rows already read are dropped with it.
 */
#include "app/modules/performance/performance_source.h"

#include <QJsonArray>
#include <QJsonValue>

#include "app/core/reactive/future_of_call.h"
#include "app/data/app_repository.h"

namespace qrd {

namespace {

const QString kFrom = QStringLiteral("p_from");
const QString kTo = QStringLiteral("p_to");

// The local calendar date is taken, since an instant just after local midnight can still fall on
// the previous day in UTC.
QString dateText(const Instant& date) { return date.toLocal().date().toString(QStringLiteral("yyyy-MM-dd")); }

// The procedure's answer as rows, in the server's order: a list of objects,
// each read by the row type; anything else fails the whole answer.
template <class Row>
QList<Row> rowsOf(const QString& procedure, const QJsonValue& answer) {
    if (!answer.isArray()) {
        throw PerfRowError(
            QStringLiteral("The server's %1 answer is not a list of rows, so no figures were read.").arg(procedure).toStdString());
    }
    const QJsonArray list = answer.toArray();
    QList<Row> rows;
    rows.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("Row %1 of the server's %2 answer").arg(i + 1).arg(procedure);
        if (!list[i].isObject()) throw PerfRowError((where + QStringLiteral(" is not an object.")).toStdString());
        try {
            rows.append(Row::fromJson(list[i].toObject()));
        } catch (const PerfRowError& e) {
            // The row's own sentence is kept and its position put before it, counted from 1, so
            // index 0 is reported as "Row 1".
            throw PerfRowError((where + QStringLiteral(" cannot be read. ") + QString::fromUtf8(e.what())).toStdString());
        }
    }
    return rows;
}

// One direct call of the procedure, its answer read as rows.
template <class Row>
QFuture<QList<Row>> read(const QString& procedure, const QJsonObject& params) {
    // The repository is looked up inside the wrapped call, so a missing one surfaces the same way
    // as a failed call. The continuation copies the procedure name because it runs after this
    // function has returned.
    return futureOfCall([&] {
        return AppRepository::instance().call(procedure, params).then(
            [procedure](const QJsonValue& answer) { return rowsOf<Row>(procedure, answer); });
    });
}

}  // namespace

QJsonObject SupabasePerfSource::dayRange(const Instant& from, const Instant& to) {
    return QJsonObject{{kFrom, dateText(from)}, {kTo, dateText(to)}};
}

QJsonObject SupabasePerfSource::instantRange(const Instant& from, const Instant& to) {
    return QJsonObject{{kFrom, from.toUtc().toIso()}, {kTo, to.toUtc().toIso()}};
}

QFuture<QList<PerfDayRow>> SupabasePerfSource::days(const Instant& from, const Instant& to) {
    return read<PerfDayRow>(QStringLiteral("perf_days"), dayRange(from, to));
}

QFuture<QList<PerfHourRow>> SupabasePerfSource::hours(const Instant& from, const Instant& to) {
    return read<PerfHourRow>(QStringLiteral("perf_hours"), instantRange(from, to));
}

QFuture<QList<PerfMachineRow>> SupabasePerfSource::machines(const Instant& from, const Instant& to) {
    return read<PerfMachineRow>(QStringLiteral("perf_machines"), dayRange(from, to));
}

QFuture<QList<PerfDowntimeRow>> SupabasePerfSource::downtime(const Instant& from, const Instant& to) {
    return read<PerfDowntimeRow>(QStringLiteral("perf_downtime"), dayRange(from, to));
}

QFuture<QList<PerfDieselRow>> SupabasePerfSource::diesel(const Instant& from, const Instant& to) {
    return read<PerfDieselRow>(QStringLiteral("perf_diesel"), dayRange(from, to));
}

}  // namespace qrd
