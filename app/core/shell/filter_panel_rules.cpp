/*
 * Produces the texts of the shift filter and the new filter that follows from a pick. The label
 * functions read the filter's period and its window in local time. The with... functions leave the
 * given filter as it is: they work out a window, mostly through ShiftSpec, and return a changed
 * copy from copyWith.
 */
#include "app/core/shell/filter_panel_rules.h"

#include <QStringList>

namespace qrd::filterpanel {

namespace {
const QString kEnDash = QStringLiteral("\u2013");
}

QString monthAbbrev(int month) {
    static const QStringList names{QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                                   QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                                   QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                                   QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    // value() returns an empty string for an index outside the list, so month 0 of an invalid date
    // gives no text instead of failing.
    return names.value(month - 1);
}

QString primaryLabel(const ShellFilter& filter) {
    if (filter.period() == RulerPeriod::shift) return shell::label(filter.shiftType()) + QStringLiteral(" shift");
    return shell::label(filter.period());
}

QString dateLabel(const ShellFilter& filter) {
    const QDate s = filter.window().start.toLocalTime().date();
    const QDate e = filter.window().end.toLocalTime().date();
    const QString head = monthAbbrev(s.month()) + QLatin1Char(' ') + QString::number(s.day());
    switch (filter.period()) {
        case RulerPeriod::shift:
        case RulerPeriod::day:
            return head;
        case RulerPeriod::week:
            // The window's end is exclusive, so the last day shown is the day before it: a week
            // from March 30 to April 6 reads "MAR 30–5".
            return head + kEnDash + QString::number(e.addDays(-1).day());
        case RulerPeriod::month:
            return monthAbbrev(s.month()) + QLatin1Char(' ') + QString::number(s.year());
        case RulerPeriod::custom:
            // A custom range shows the date of its end as it stands, without stepping back a day.
            // The second month is written out when month or year differ.
            if (s.year() == e.year() && s.month() == e.month()) return head + kEnDash + QString::number(e.day());
            return head + QLatin1Char(' ') + kEnDash + QLatin1Char(' ') + monthAbbrev(e.month()) + QLatin1Char(' ') +
                   QString::number(e.day());
    }
    return head;
}

QString rangeHint(const TimeRange& window) {
    // Every division truncates. 9000 seconds are 150 minutes and 2 hours with 30 left, so "2 h
    // 30"; 71 hours are past the 48-hour limit and read "2 days".
    const qint64 seconds = window.seconds();
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = seconds / 3600;
    if (hours >= 48) return QString::number(seconds / 86400) + QStringLiteral(" days");
    const qint64 rest = minutes - hours * 60;
    if (rest == 0) return QString::number(hours) + QStringLiteral(" h");
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(rest);
}

QDateTime lastDate(const QDateTime& value, const QDateTime& now) {
    const QDateTime today = QDateTime(now.toLocalTime().date(), QTime(23, 59, 59));
    const QDateTime local = value.toLocalTime();
    if (local > today) return QDateTime(local.date(), QTime(23, 59, 59));
    return today;
}

QString shiftHoursHint(const ShiftSpec& spec) {
    const int day = spec.dayStartHour();
    // The modulo wraps a sum past midnight: a day start of 18 with 12-hour shifts gives 30, shown
    // as 06:00.
    const int night = (spec.dayStartHour() + spec.shiftHours()) % 24;
    return QStringLiteral("%1:00 / %2:00").arg(day, 2, 10, QLatin1Char('0')).arg(night, 2, 10, QLatin1Char('0'));
}

ShellFilter withPeriod(const ShellFilter& f, const ShiftSpec& spec, RulerPeriod period, const QDateTime& now) {
    const TimeRange w = f.window();
    if (period == RulerPeriod::custom) return f.copyWith({.period = period});  // keeps the window it has
    TimeRange next;
    // The present wins over the day on view: a month window that holds now turns into today's
    // window, not that of the month's first day.
    if (w.contains(now)) {
        next = spec.windowFor(now, period, f.shiftType());
    } else if (f.period() == RulerPeriod::day || f.period() == RulerPeriod::week ||
               f.period() == RulerPeriod::month) {
        // A day, week or month is represented by its first date, anchored at the day start hour as
        // in withDate. From there a shift is chosen by the filter's shift type.
        const QDateTime a = ShiftSpec::localAt(w.start.toLocalTime().date(), spec.dayStartHour());
        next = period == RulerPeriod::shift ? spec.shiftOf(a, f.shiftType()) : spec.windowFor(a, period, f.shiftType());
    } else {
        // A shift or custom window is anchored at its exact start instant, not at the start of its
        // day.
        next = spec.windowFor(w.start, period, f.shiftType());
    }
    return f.copyWith({.period = period, .window = next});
}

ShellFilter withDate(const ShellFilter& f, const ShiftSpec& spec, QDate date) {
    const QDateTime a = ShiftSpec::localAt(date, spec.dayStartHour());
    const TimeRange next = f.period() == RulerPeriod::shift ? spec.shiftOf(a, f.shiftType())
                                                            : spec.windowFor(a, f.period(), f.shiftType());
    return f.copyWith({.window = next});
}

ShellFilter withRange(const ShellFilter& f, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    // Either end may be missing and is then taken from the current window. Since a mix of old and
    // new ends can be too short or too long, the pair goes through clampRange before it is stored.
    const QDateTime start = from.value_or(f.window().start);
    const QDateTime end = to.value_or(f.window().end);
    return f.copyWith({.period = RulerPeriod::custom, .window = ShiftSpec::clampRange(start, end)});
}

ShellFilter withShift(const ShellFilter& f, const ShiftSpec& spec, ShiftType type) {
    // Outside the shift period just the stored type changes; it takes effect when a later pick
    // passes it to ShiftSpec.
    const TimeRange next = f.period() == RulerPeriod::shift ? spec.shiftOf(f.window().start, type) : f.window();
    return f.copyWith({.shiftType = type, .window = next});
}

}  // namespace qrd::filterpanel
