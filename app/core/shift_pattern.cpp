/*
 * Finds the shift and production day that hold an instant, and the ranges built from them.
 * Instants are first brought to local time; slotAt then compares them with the boundaries of the
 * production day, and rangeOf goes from a production day to the range of one of its shifts. Shift
 * and calendar boundaries come from localAt, so clock changes are resolved in one place and a
 * shift ends exactly where the next one starts.
 */
#include "app/core/shift_pattern.h"

#include "app/core/state_error.h"

namespace qrd {
namespace {

QDateTime asLocal(const QDateTime& t) { return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime(); }

}  // namespace

ShiftKind shiftKindOf(ShiftType type) { return type == ShiftType::day ? ShiftKind::day : ShiftKind::night; }
ShiftType shiftTypeOf(ShiftKind kind) { return kind == ShiftKind::day ? ShiftType::day : ShiftType::night; }

// The upper limit of 23 hours leaves the night shift at least one hour of the day.
ShiftSpec::ShiftSpec(int dayStartHour, int shiftHours) : dayStartHour_(dayStartHour), shiftHours_(shiftHours) {
    if (dayStartHour < 0 || dayStartHour > 23) {
        throw StateError(QStringLiteral("A day start hour must lie from 0 to 23, not %1.").arg(dayStartHour));
    }
    if (shiftHours < 1 || shiftHours > 23) {
        throw StateError(QStringLiteral("A shift must last from 1 to 23 hours, not %1.").arg(shiftHours));
    }
}

ShiftSpec ShiftSpec::forSite(std::optional<qint64> dayStartHour, std::optional<qint64> shiftHours) {
    // The ranges are tested on the 64-bit values, before the cast could cut a huge number down to
    // a plausible hour. Each field falls back alone: 30 and 8 become 6 and 8.
    const bool startOk = dayStartHour && *dayStartHour >= 0 && *dayStartHour <= 23;
    const bool hoursOk = shiftHours && *shiftHours >= 1 && *shiftHours <= 23;
    return ShiftSpec(startOk ? static_cast<int>(*dayStartHour) : kDefaultDayStartHour,
                     hoursOk ? static_cast<int>(*shiftHours) : kDefaultShiftHours);
}

int ShiftSpec::startHour(ShiftType type) const {
    return type == ShiftType::day ? dayStartHour_ : (dayStartHour_ + shiftHours_) % 24;
}

QDateTime ShiftSpec::localAt(QDate date, int hour) {
    const QTime time(hour, 0);
    const QDateTime direct(date, time, Qt::LocalTime);
    if (direct.isValid()) {
        // A wall-clock time occurs twice only where the clock goes back close
        // by; then take its first occurrence, one clock change earlier.
        const int earlier = direct.addSecs(-3 * 3600).offsetFromUtc();
        const int later = direct.addSecs(3 * 3600).offsetFromUtc();
        if (earlier > later) {
            // The earlier candidate counts only if it shows the same wall-clock time. If 02:00
            // occurs twice and direct is the second, one hour back also reads 02:00 and is taken;
            // for 04:00 it reads 03:00, so direct stands.
            const QDateTime first = direct.addSecs(-(earlier - later));
            if (first.date() == date && first.time() == time) return first;
        }
        return direct;
    }
    // A skipped time: move forward by the length of the gap, reading the
    // wall-clock time with the offset in force before it.
    const QDateTime wall(date, time, Qt::UTC);
    // Twelve hours back lies before the gap. With UTC+1 in force and 02:00 skipped, 02:00 minus
    // one hour is 01:00 UTC, which reads 03:00 after the change.
    const int before = wall.addSecs(-12 * 3600).toLocalTime().offsetFromUtc();
    return wall.addSecs(-before).toLocalTime();
}

QDateTime ShiftSpec::dayStartOn(QDate date) const { return localAt(date, dayStartHour_); }

// The date offset and the hour belong together: a day start of 14 with 12 hours gives 26, so the
// night starts at 02:00 on the next date.
QDateTime ShiftSpec::nightStartOf(QDate productionDay) const {
    return localAt(productionDay.addDays(nightDateOffset()), startHour(ShiftType::night));
}

TimeRange ShiftSpec::rangeOf(QDate productionDay, ShiftType type) const {
    if (type == ShiftType::day) return {dayStartOn(productionDay), nightStartOf(productionDay)};
    return {nightStartOf(productionDay), dayStartOn(productionDay.addDays(1))};
}

ShiftSpec::Slot ShiftSpec::slotAt(const QDateTime& local) const {
    QDate day = local.date();
    QDateTime dayStart = dayStartOn(day);
    // Before the day start, the instant belongs to the previous production day. With the default
    // hours, 03:00 on the 10th falls in the night from 18:00 on the 9th to 06:00 on the 10th.
    if (dayStart > local) {
        day = day.addDays(-1);
        dayStart = dayStartOn(day);
    }
    const QDateTime nightStart = nightStartOf(day);
    if (local < nightStart) return {day, ShiftType::day, {dayStart, nightStart}};
    return {day, ShiftType::night, {nightStart, dayStartOn(day.addDays(1))}};
}

QDateTime ShiftSpec::productionDayOf(const QDateTime& time) const {
    const Slot slot = slotAt(asLocal(time));
    return slot.type == ShiftType::day ? slot.range.start : dayStartOn(slot.productionDay);
}

ShiftType ShiftSpec::typeAt(const QDateTime& time) const { return slotAt(asLocal(time)).type; }

// The result can lie after `time`: 03:00 asked for the night shift gives 18:00 of the same date by
// default.
QDateTime ShiftSpec::startOfShiftOn(const QDateTime& time, ShiftType type) const {
    return localAt(asLocal(time).date(), startHour(type));
}

QDateTime ShiftSpec::startOfShift(const QDateTime& time) const { return slotAt(asLocal(time)).range.start; }

TimeRange ShiftSpec::shiftOf(const QDateTime& time, ShiftType type) const {
    return rangeOf(slotAt(asLocal(time)).productionDay, type);
}

TimeRange ShiftSpec::shiftOf(const QDateTime& time) const { return slotAt(asLocal(time)).range; }

TimeRange ShiftSpec::windowFor(const QDateTime& time, RulerPeriod period, ShiftType type) const {
    const QDateTime local = asLocal(time);
    const QDate date = local.date();
    switch (period) {
        case RulerPeriod::shift: {
            // The latest shift of that type that has begun by `time`: a night
            // shift asked for in the early morning is the previous evening's.
            QDate startDate = date;
            if (localAt(startDate, startHour(type)) > local) startDate = startDate.addDays(-1);
            // startDate is the date the shift begins on, while rangeOf expects the production day
            // and adds the night offset again, so it is taken off here.
            const QDate productionDay = type == ShiftType::day ? startDate : startDate.addDays(-nightDateOffset());
            return rangeOf(productionDay, type);
        }
        case RulerPeriod::week: {
            // Qt counts Monday as 1, so a Wednesday goes back two days.
            const QDate monday = date.addDays(-(date.dayOfWeek() - 1));
            return {localAt(monday, 0), localAt(monday.addDays(7), 0)};
        }
        case RulerPeriod::month: {
            const QDate first(date.year(), date.month(), 1);
            return {localAt(first, 0), localAt(first.addMonths(1), 0)};
        }
        case RulerPeriod::day:
        case RulerPeriod::custom:
            break;
    }
    // The calendar day from midnight to midnight, not the production day; the shift type plays no
    // part.
    return {localAt(date, 0), localAt(date.addDays(1), 0)};
}

// The start is kept in every case and only the end is replaced; an end at or before the start
// becomes 60 seconds after it.
TimeRange ShiftSpec::clampRange(const QDateTime& start, const QDateTime& end) {
    if (!(end > start)) return {start, start.addSecs(kMinRangeSeconds)};
    if (start.msecsTo(end) > kMaxRangeSeconds * 1000) return {start, start.addSecs(kMaxRangeSeconds)};
    return {start, end};
}

}  // namespace qrd
