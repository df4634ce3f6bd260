/*
 * Turns logsheet records into repository writes and hands back futures that carry the outcome. The
 * saves and appends share one helper, which differs between them only in its write mode; the
 * delete and the hour-ending call go to the repository directly. An exception thrown while a
 * request is being handed over is turned into a failed future, so callers handle failure in one
 * place. A refusal stays an ordinary outcome for the record writes, but becomes a failure for the
 * hour-ending call, whose result has no room for it.
 */
#include "app/modules/logsheet/controllers/logsheet_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"

namespace qrd {

namespace {

template <class R>
QFuture<WriteOutcome> store(const R& record, WriteMode mode = WriteMode::upsert) {
    // instance() and write() may throw before a future exists; the catch moves that exception into
    // the returned future. A failure inside the write's own future skips the continuation and
    // passes through unchanged.
    try {
        return AppRepository::instance().write(record, mode).then([](const Written<R>& w) { return w.outcome; });
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

// JSON numbers arrive as doubles, so the fraction is cut off: 12.9 gives 12. A missing key, a null
// or a number sent as text gives 0.
qint64 wholeNumber(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : 0;
}

}  // namespace

QFuture<WriteOutcome> BrickLogsheetWriter::appendTransaction(const ProductionTransaction& row) {
    // Insert-only keeps a repeated send from replacing a row already held under the same id.
    return store(row, WriteMode::insertOnly);
}

QFuture<WriteOutcome> BrickLogsheetWriter::appendReading(const MachineMeterReading& reading) {
    return store(reading, WriteMode::insertOnly);
}

QFuture<WriteOutcome> BrickLogsheetWriter::saveLine(const LogsheetLine& line) { return store(line); }
QFuture<WriteOutcome> BrickLogsheetWriter::saveShift(const Shift& shift) { return store(shift); }
QFuture<WriteOutcome> BrickLogsheetWriter::saveRollover(const Rollover& rollover) { return store(rollover); }
QFuture<WriteOutcome> BrickLogsheetWriter::saveHourComment(const HourComment& comment) { return store(comment); }
QFuture<WriteOutcome> BrickLogsheetWriter::saveMachineShiftDuty(const MachineShiftDuty& duty) { return store(duty); }
QFuture<WriteOutcome> BrickLogsheetWriter::saveOperator(const Operator& person) { return store(person); }
QFuture<WriteOutcome> BrickLogsheetWriter::savePlan(const ProductionPlan& plan, bool insert) {
    return store(plan, insert ? WriteMode::insertOnly : WriteMode::upsert);
}

QFuture<WriteOutcome> BrickLogsheetWriter::deleteRollover(const Rollover& rollover) {
    try {
        return AppRepository::instance().erase(rollover).then([](const Removed& r) { return r.outcome; });
    } catch (...) {
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

std::optional<EndedHour> BrickLogsheetWriter::endedHourOf(const QJsonValue& answer) {
    QJsonObject row;
    if (answer.isArray()) {
        const QJsonArray list = answer.toArray();
        // An empty list, or one whose first element is not an object, means no answer, which
        // differs from an EndedHour full of zeros.
        if (list.isEmpty() || !list.first().isObject()) return std::nullopt;
        row = list.first().toObject();
    } else if (answer.isObject()) {
        row = answer.toObject();
    } else {
        return std::nullopt;
    }
    EndedHour ended;
    ended.linesEnded = wholeNumber(row, "lines_ended");
    ended.transactionsEnded = wholeNumber(row, "transactions_ended");
    ended.loadsEnded = wholeNumber(row, "loads_ended");
    const QJsonValue bcm = row.value(QLatin1String("bcm_removed"));
    ended.bcmRemoved = bcm.isDouble() ? bcm.toDouble() : 0.0;
    return ended;
}

QFuture<std::optional<EndedHour>> BrickLogsheetWriter::endMachineHour(const QString& shiftId, const QString& machineId,
                                                                      const Instant& hourSlot, const QString& reason,
                                                                      const Instant& endedAt,
                                                                      const std::optional<QString>& excavatorId) {
    try {
        AppRepository& repo = AppRepository::instance();
        // Without a backend there is no queue to keep the call: nothing is ended.
        if (!repo.remote()) throw StateError(kNotConfigured);
        // Both times go out in UTC, so the device's zone does not change the hour meant. An absent
        // excavator is sent as an explicit null, keeping the parameter present in the call.
        const QJsonObject params{
            {QStringLiteral("p_shift_id"), shiftId},
            {QStringLiteral("p_machine_id"), machineId},
            {QStringLiteral("p_hour_slot"), hourSlot.toUtc().toIso()},
            {QStringLiteral("p_reason"), reason},
            {QStringLiteral("p_ended_at"), endedAt.toUtc().toIso()},
            {QStringLiteral("p_excavator_id"), excavatorId ? QJsonValue(*excavatorId) : QJsonValue(QJsonValue::Null)},
        };
        // Queued: on disk behind the writes it ends, and sent after them.
        return repo.callQueued(QStringLiteral("end_machine_hour"), params)
            .then([](const WriteOutcome& outcome) -> std::optional<EndedHour> {
                // A queued call has no answer to read yet, so this test comes before the answer is
                // parsed. The throw below makes the returned future fail with the backend's error.
                if (outcome.wasQueued()) return std::nullopt;
                if (outcome.wasRefused()) throw outcome.error();
                return endedHourOf(outcome.answerJson());
            });
    } catch (...) {
        return failedFuture<std::optional<EndedHour>>(std::current_exception());
    }
}

}  // namespace qrd
