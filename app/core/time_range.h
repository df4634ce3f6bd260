#pragma once
// A span of time from `start` (inclusive) to `end` (exclusive). Shift and
// report windows are ranges of local date-times; comparisons are by moment.
#include <QDateTime>
#include <QString>

namespace qrd {

struct TimeRange {
    QDateTime start;
    QDateTime end;

    bool contains(const QDateTime& t) const { return start <= t && t < end; }
    qint64 seconds() const { return start.secsTo(end); }

    // "<start> - <end>", each as local ISO-8601 with milliseconds.
    QString toString() const {
        return start.toString(Qt::ISODateWithMs) + QStringLiteral(" - ") + end.toString(Qt::ISODateWithMs);
    }

    bool operator==(const TimeRange&) const = default;
};

}  // namespace qrd
