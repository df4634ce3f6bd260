#pragma once
// Where the performance board's rows come from: the server's five rollups of
// every site the user may see. Each operation takes a range by its first and
// last value and completes with the rows in the order the server sent them;
// any failure (no connection, a refusal, an answer that is not a list of
// objects, a day or an hour slot that cannot be read) fails the whole
// operation and no rows are given.
//
//   source.days(window.prevStart(), window.end()).then(...);
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/modules/performance/performance_rows.h"

namespace qrd {

class PerfSource {
public:
    virtual ~PerfSource() = default;
    // From the first to the last production day, both included (their local dates).
    virtual QFuture<QList<PerfDayRow>> days(const Instant& from, const Instant& to) = 0;
    // Hour slots from `from` (included) to `to` (excluded).
    virtual QFuture<QList<PerfHourRow>> hours(const Instant& from, const Instant& to) = 0;
    // The shifts of the days from `from` to `to`, both included, in the next three.
    virtual QFuture<QList<PerfMachineRow>> machines(const Instant& from, const Instant& to) = 0;
    virtual QFuture<QList<PerfDowntimeRow>> downtime(const Instant& from, const Instant& to) = 0;
    virtual QFuture<QList<PerfDieselRow>> diesel(const Instant& from, const Instant& to) = 0;
};

// Through the configured repository's direct calls (AppRepository::call),
// as the signed-in user, never through the offline queue: offline a read
// fails at once with a whole sentence instead of answering hours later.
// Holds nothing and caches nothing; without a repository every operation
// fails with its StateError.
class SupabasePerfSource final : public PerfSource {
public:
    // "p_from" and "p_to" of a range of days: each local date as yyyy-mm-dd.
    static QJsonObject dayRange(const Instant& from, const Instant& to);
    // "p_from" and "p_to" of a range of instants: each in UTC, ISO-8601 with
    // milliseconds and a trailing Z (2026-03-09T04:00:00.000Z).
    static QJsonObject instantRange(const Instant& from, const Instant& to);

    QFuture<QList<PerfDayRow>> days(const Instant& from, const Instant& to) override;
    QFuture<QList<PerfHourRow>> hours(const Instant& from, const Instant& to) override;
    QFuture<QList<PerfMachineRow>> machines(const Instant& from, const Instant& to) override;
    QFuture<QList<PerfDowntimeRow>> downtime(const Instant& from, const Instant& to) override;
    QFuture<QList<PerfDieselRow>> diesel(const Instant& from, const Instant& to) override;
};

}  // namespace qrd
