#pragma once
// What the shift filter button writes on its chip and what its panel does
// with a pick: the period or shift label, the date text of the window, the
// length hint of the range, the latest day the pickers offer, and the new
// filter after a period, day, range or shift is picked.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

#include "app/core/shell/shell_filter.h"

namespace qrd::filterpanel {

// "Day shift", "Night shift", "Day", "Week", "Month", "Custom".
QString primaryLabel(const ShellFilter& filter);
// "MAR 5", "MAR 30–5", "MAR 2026", "MAR 5–6", "FEB 28 – MAR 3".
QString dateLabel(const ShellFilter& filter);
// The window's length: "59 min", "1 h", "1 h 30", "47 h 59", "2 days".
QString rangeHint(const TimeRange& window);
// The latest moment the date pickers offer: today at 23:59:59, or the day of
// `value` at 23:59:59 when `value` lies after that.
QDateTime lastDate(const QDateTime& value, const QDateTime& now);
// "06:00 / 18:00": the start hours of the day and the night shift.
QString shiftHoursHint(const ShiftSpec& spec);

// A new period. When the window holds the present it stays on the present;
// otherwise it stays on the day being looked at. Custom keeps the window.
ShellFilter withPeriod(const ShellFilter& f, const ShiftSpec& spec, RulerPeriod period, const QDateTime& now);
// A picked calendar day, the period unchanged.
ShellFilter withDate(const ShellFilter& f, const ShiftSpec& spec, QDate date);
// A free range (a missing end keeps the window's); always custom, clamped to
// at least a minute and at most 366 days.
ShellFilter withRange(const ShellFilter& f, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to);
// A new shift type; the window follows it only in the shift period.
ShellFilter withShift(const ShellFilter& f, const ShiftSpec& spec, ShiftType type);

// "JAN" ... "DEC" of a month 1..12.
QString monthAbbrev(int month);

}  // namespace qrd::filterpanel
