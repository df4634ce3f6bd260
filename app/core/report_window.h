#pragma once
// Report windows: which part of a requested range counts because its shifts
// have ended, and how a report turns a picked range into its window. A shift
// counts once an hour has passed since it ended.
#include <QDateTime>

#include "app/core/shift_pattern.h"
#include "app/core/time_range.h"

namespace qrd {

enum class WindowShape { shift, productionDays, asPicked };

template <>
struct EnumTraits<WindowShape> {
    static constexpr std::string_view typeName = "WindowShape";
    static constexpr std::string_view list = "shift, productionDays, asPicked";
};

// The part of a requested range that counts.
struct CountedWindow {
    TimeRange range;      // the requested range, unchanged
    QDateTime countedTo;  // the clip point
    QDateTime start;      // start of the counted part
    QDateTime end;        // end of the counted part (exclusive)
    bool fallback = false;  // nothing of the range counts yet: the last whole counted shift instead

    // Counts the whole range.
    static CountedWindow whole(const TimeRange& range) { return {range, range.end, range.start, range.end, false}; }

    bool isEmpty() const { return !(end > start); }
    // Whole minutes from start to end, truncated; 0 when empty.
    qint64 minutes() const { return isEmpty() ? 0 : start.msecsTo(end) / 60000; }
    bool holdsShift(const QDateTime& shiftStart) const { return start <= shiftStart && shiftStart < end; }
    // A shift counts when it starts inside the window and has ended by its end.
    bool countsShift(const QDateTime& shiftStart, const QDateTime& shiftEnd) const {
        return holdsShift(shiftStart) && !(shiftEnd > end);
    }
    // The window stops short of the requested end (never for a fallback).
    bool isCut() const { return !fallback && end < range.end; }

    bool operator==(const CountedWindow&) const = default;
};

// The start of the shift that holds `time` (read in local time).
QDateTime shiftStartAt(const QDateTime& time, int dayStartHour, int shiftHours);

// The end of the latest shift that counts at `now`: the start of the shift
// that holds the instant one hour before `now`.
QDateTime latestCountedShiftEnd(int dayStartHour, int shiftHours, const QDateTime& now);

// The counted part of a requested range at `now`.
CountedWindow countedWindow(int dayStartHour, int shiftHours, const QDateTime& now, const TimeRange& range);

// A report's (start, end) by shape: the shift that holds `from`; whole
// production days from `from`'s date up to (not including) `to`'s date; or
// the picked range unchanged. `to` is unused for the shift shape.
TimeRange reportWindow(int dayStartHour, int shiftHours, WindowShape shape, const QDateTime& from,
                       const QDateTime& to = {});

}  // namespace qrd
