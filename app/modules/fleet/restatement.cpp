/*
 * Reads the server's JSON about a restatement into RestateLine and Restated values and adds up the
 * preview's lines. Both readers go through textAt, numberAt and countAt, which share one rule: a
 * missing or null key gives an empty value, a value of the wrong type throws RestateAnswerError.
 * The totals work on lines already read and cannot meet a bad type.
 */
#include "app/modules/fleet/restatement.h"

#include <cmath>

namespace qrd {

namespace {

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

[[noreturn]] void wrongType(const QString& key) {
    throw RestateAnswerError(
        QStringLiteral("The server's answer holds a value of the wrong type under %1.").arg(key).toStdString());
}

QString textAt(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (absent(v)) return {};
    if (!v.isString()) wrongType(key);
    return v.toString();
}

double numberAt(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (absent(v)) return 0;
    // A number sent as text, such as "4", is refused and not converted.
    if (!v.isDouble()) wrongType(key);
    return v.toDouble();
}

// Drops any fraction towards zero, so 4.9 counts as 4. The finite check comes first because
// converting infinity or NaN to an integer is undefined.
qint64 countAt(const QJsonObject& row, const QString& key) {
    const double v = numberAt(row, key);
    if (!std::isfinite(v)) wrongType(key);
    return qint64(std::trunc(v));
}

}  // namespace

RestateLine RestateLine::fromRow(const QJsonObject& row) {
    RestateLine line;
    line.shiftId = textAt(row, QStringLiteral("shift_id"));
    // The result is dropped on purpose: the call is there to throw when truck_id is not text. The
    // same goes for lines below.
    textAt(row, QStringLiteral("truck_id"));
    line.materialId = textAt(row, QStringLiteral("material_id"));
    numberAt(row, QStringLiteral("lines"));
    line.loads = countAt(row, QStringLiteral("loads"));
    line.factorFrom = numberAt(row, QStringLiteral("factor_from"));
    line.factorTo = numberAt(row, QStringLiteral("factor_to"));
    line.bcmBefore = numberAt(row, QStringLiteral("bcm_before"));
    line.bcmAfter = numberAt(row, QStringLiteral("bcm_after"));
    return line;
}

namespace restatement {

QList<RestateLine> linesOf(const QJsonValue& answer) {
    QList<RestateLine> out;
    if (!answer.isArray()) return out;
    for (const QJsonValue& v : answer.toArray()) {
        // One bad row throws out of the whole call, so the caller gets every object or none, never
        // a partial list.
        if (v.isObject()) out.append(RestateLine::fromRow(v.toObject()));
    }
    return out;
}

std::optional<Restated> restatedOf(const QJsonValue& answer) {
    QJsonValue first = answer;
    if (answer.isArray()) {
        const QJsonArray list = answer.toArray();
        if (list.isEmpty()) return std::nullopt;
        first = list.first();
        // Inside a list a first element that is no object throws, while a bare answer that is no
        // object gives none below. Later elements are ignored.
        if (!first.isObject()) {
            throw RestateAnswerError("The server's answer to the restatement is not an object.");
        }
    }
    if (!first.isObject()) return std::nullopt;
    const QJsonObject row = first.toObject();
    Restated r;
    r.linesRestated = countAt(row, QStringLiteral("lines_restated"));
    r.transactionsRestated = countAt(row, QStringLiteral("transactions_restated"));
    r.loadsRestated = countAt(row, QStringLiteral("loads_restated"));
    r.bcmBefore = numberAt(row, QStringLiteral("bcm_before"));
    r.bcmAfter = numberAt(row, QStringLiteral("bcm_after"));
    return r;
}

// An empty list totals 0, as in the two sums below; loads of 3 and 1 give 4.
qint64 totalLoads(const QList<RestateLine>& lines) {
    qint64 sum = 0;
    for (const auto& l : lines) sum += l.loads;
    return sum;
}

double totalBcmBefore(const QList<RestateLine>& lines) {
    double sum = 0;
    for (const auto& l : lines) sum += l.bcmBefore;
    return sum;
}

double totalBcmAfter(const QList<RestateLine>& lines) {
    double sum = 0;
    for (const auto& l : lines) sum += l.bcmAfter;
    return sum;
}

// Converts to UTC before formatting, so the same moment gives the same text whatever offset it
// came with.
QString momentText(Instant at) { return at.toUtc().toIso(); }

}  // namespace restatement
}  // namespace qrd
