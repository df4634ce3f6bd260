#pragma once
// One machine's stop history over a counted window: its stops as spans of
// the window, grouped by production day, with its stopped minutes by cause
// from the shared stop arithmetic.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "app/core/report_window.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/records/downtime.h"

namespace qrd {

// One cause of a window: the minutes charged to it and how many of the
// window's stops name it (0 when it only took minutes).
struct CauseTotal {
    DowntimeCategory category = DowntimeCategory::engineering;
    qint64 minutes = 0;
    int count = 0;
    bool operator==(const CauseTotal&) const = default;
};

// One stop as it falls in a counted window.
struct StopSpan {
    Downtime stop{};
    QDateTime start{};         // the stop's start, or the window's start when it began before it
    QDateTime end{};           // the earlier of the stop's end (or the measuring time) and the counted end
    qint64 minutes = 0;        // whole minutes from start to end
    bool beganBefore = false;  // the stop began before the window's start
    bool stillDown = false;    // still down when counting stopped
    bool counts = false;       // its minutes count (set by the span's builder)
    ShiftWindow window{};      // the shift window holding start

    bool wholeSite() const { return !stop.machineId.has_value(); }
    bool operator==(const StopSpan&) const = default;
};

// The spans of one production day, newest stop first.
struct DowntimeDay {
    QDateTime day{};
    QList<StopSpan> spans{};

    qsizetype count() const { return spans.size(); }
    // Whole minutes covered by the spans that count, overlapping time once.
    qint64 minutes() const;
    bool operator==(const DowntimeDay&) const = default;
};

// One machine's history over the counted window.
struct MachineDowntime {
    QString machineId{};
    int stopCount = 0;
    qint64 engineeringMinutes = 0;
    qint64 otherMinutes = 0;  // operational: every charged minute less engineering
    qint64 wholeSiteMinutes = 0;
    std::optional<StopSpan> longest{};
    int openCount = 0;
    int voidedCount = 0;
    QMap<DowntimeCategory, qint64> byCause{};
    QList<DowntimeDay> days{};  // newest day first
    bool operator==(const MachineDowntime&) const = default;
};

namespace downtime_history {

// The span of a stop in the window [start, end) measured at `now`; none when
// the stop does not reach into the window. `counts` is left false.
std::optional<StopSpan> spanOf(const Downtime& stop, const QDateTime& start, const QDateTime& end,
                               const QDateTime& now, const ShiftSpec& spec);

// The machine's history: its own stops and the site's whole-site stops
// (a whole-site stop of the engineering family is shown but does not count;
// a voided stop counts nowhere).
MachineDowntime machineDowntime(const CountedWindow& window, const QString& machineId, const QDateTime& now,
                                const QList<Downtime>& stops, const ShiftSpec& spec);

}  // namespace downtime_history
}  // namespace qrd
