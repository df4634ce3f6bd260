#pragma once
// The logsheet's storage seam: every change the sheet makes to a record goes
// through one of these operations. BrickLogsheetWriter, the program's one
// implementation, writes through the offline-first repository, which puts the
// request on disk in the queue and the row in the mirror before it returns.
//
// Each write completes with its outcome: taken by the backend, kept in the
// queue (counts as done), or refused with the backend's code and message.
// The future fails only when the write could not be handed over at all (no
// repository, a failure of the mirror).
#include <QFuture>
#include <QString>
#include <optional>

#include "app/core/instant.h"
#include "app/core/offline_writes.h"
#include "app/records/hour_comment.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/machine_shift_duty.h"
#include "app/records/operator.h"
#include "app/records/production_plan.h"
#include "app/records/production_transaction.h"
#include "app/records/rollover.h"
#include "app/records/shift.h"

namespace qrd {

// What the backend ended when a machine's hour was ended.
struct EndedHour {
    qint64 linesEnded = 0;
    qint64 transactionsEnded = 0;
    qint64 loadsEnded = 0;
    double bcmRemoved = 0;
    bool operator==(const EndedHour&) const = default;
};

class LogsheetWriter {
public:
    virtual ~LogsheetWriter() = default;

    // Insert-only: the row is created and never overwrites a row the server holds.
    virtual QFuture<WriteOutcome> appendTransaction(const ProductionTransaction& row) = 0;
    virtual QFuture<WriteOutcome> appendReading(const MachineMeterReading& reading) = 0;
    // Insert or replace by id.
    virtual QFuture<WriteOutcome> saveLine(const LogsheetLine& line) = 0;
    virtual QFuture<WriteOutcome> saveShift(const Shift& shift) = 0;
    virtual QFuture<WriteOutcome> saveRollover(const Rollover& rollover) = 0;
    virtual QFuture<WriteOutcome> deleteRollover(const Rollover& rollover) = 0;
    virtual QFuture<WriteOutcome> saveHourComment(const HourComment& comment) = 0;
    virtual QFuture<WriteOutcome> saveMachineShiftDuty(const MachineShiftDuty& duty) = 0;
    virtual QFuture<WriteOutcome> saveOperator(const Operator& person) = 0;
    // A new plan figure as an insert (never overwriting one the server
    // holds), a changed one as an upsert.
    virtual QFuture<WriteOutcome> savePlan(const ProductionPlan& plan, bool insert) = 0;
    // Ends the machine's lines and transactions of the hour on the server
    // ("end_machine_hour"); none while the call waits in the queue.
    virtual QFuture<std::optional<EndedHour>> endMachineHour(const QString& shiftId, const QString& machineId,
                                                             const Instant& hourSlot, const QString& reason,
                                                             const Instant& endedAt,
                                                             const std::optional<QString>& excavatorId) = 0;
};

// Through the configured repository. Stateless: every operation takes
// AppRepository::instance() afresh, whose state error (kNotConfigured's
// sentence) fails it when there is none.
class BrickLogsheetWriter final : public LogsheetWriter {
public:
    static constexpr const char* kNotConfigured =
        "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.";

    QFuture<WriteOutcome> appendTransaction(const ProductionTransaction& row) override;
    QFuture<WriteOutcome> appendReading(const MachineMeterReading& reading) override;
    QFuture<WriteOutcome> saveLine(const LogsheetLine& line) override;
    QFuture<WriteOutcome> saveShift(const Shift& shift) override;
    QFuture<WriteOutcome> saveRollover(const Rollover& rollover) override;
    QFuture<WriteOutcome> deleteRollover(const Rollover& rollover) override;
    QFuture<WriteOutcome> saveHourComment(const HourComment& comment) override;
    QFuture<WriteOutcome> saveMachineShiftDuty(const MachineShiftDuty& duty) override;
    QFuture<WriteOutcome> saveOperator(const Operator& person) override;
    QFuture<WriteOutcome> savePlan(const ProductionPlan& plan, bool insert) override;
    QFuture<std::optional<EndedHour>> endMachineHour(const QString& shiftId, const QString& machineId,
                                                     const Instant& hourSlot, const QString& reason,
                                                     const Instant& endedAt,
                                                     const std::optional<QString>& excavatorId) override;

    // The answer of "end_machine_hour": a non-empty list gives its first
    // element, a map itself, anything else none; absent counts are 0.
    static std::optional<EndedHour> endedHourOf(const QJsonValue& answer);
};

}  // namespace qrd
