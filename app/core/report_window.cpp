/*
 * Works out the window of a report and the part of a range that already counts. countedWindow
 * clips the range at latestCountedShiftEnd, which itself rests on shiftStartAt; reportWindow does
 * not look at the present time at all.
 */
#include "app/core/report_window.h"

namespace qrd {

QDateTime shiftStartAt(const QDateTime& time, int dayStartHour, int shiftHours) {
    return ShiftSpec(dayStartHour, shiftHours).startOfShift(time.toLocalTime());
}

QDateTime latestCountedShiftEnd(int dayStartHour, int shiftHours, const QDateTime& now) {
    // With shifts starting at 06:00 and 18:00, a call at 18:59 looks at 17:59 and returns 06:00;
    // at 19:00 it looks at 18:00 and returns 18:00.
    return shiftStartAt(now.addSecs(-3600), dayStartHour, shiftHours);
}

CountedWindow countedWindow(int dayStartHour, int shiftHours, const QDateTime& now, const TimeRange& range) {
    const QDateTime latest = latestCountedShiftEnd(dayStartHour, shiftHours, now);
    const QDateTime clip = range.end < latest ? range.end : latest;
    if (clip > range.start) return {range, clip, range.start, clip, false};
    // A range still ahead yields start equal to end and no fallback, so isEmpty() holds and
    // minutes() is 0.
    if (range.start > now) return {range, clip, range.start, range.start, false};
    // Begun, but nothing counted yet: stand for the last whole counted shift,
    // the one that ends at the latest counted end.
    const QDateTime lastStart = shiftStartAt(latest.addMSecs(-1), dayStartHour, shiftHours);
    return {range, latest, lastStart, latest, true};
}

TimeRange reportWindow(int dayStartHour, int shiftHours, WindowShape shape, const QDateTime& from,
                       const QDateTime& to) {
    const ShiftSpec spec(dayStartHour, shiftHours);
    switch (shape) {
        case WindowShape::shift:
            return spec.shiftOf(from.toLocalTime());
        case WindowShape::productionDays:
            return {ShiftSpec::localAt(from.toLocalTime().date(), dayStartHour),
                    ShiftSpec::localAt(to.toLocalTime().date(), dayStartHour)};
        case WindowShape::asPicked:
            break;
    }
    return {from, to};
}

}  // namespace qrd
