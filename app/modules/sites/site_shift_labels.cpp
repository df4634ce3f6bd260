/*
 * Turns a pit's two stored numbers into day and night spans on the clock, and those spans into
 * printed texts. Each span is worked out afresh on every call, and the night's start is the same
 * figure as the day's end. The labels are built from these spans, so texts and hours agree.
 */
#include "app/modules/sites/site_shift_labels.h"

#include "app/records/site_break.h"

namespace qrd {
namespace {

// The remainder keeps the sign in C++, so 24 is added and the remainder taken again: -1 becomes
// 23, and 30 becomes 6.
int onTheClock(qint64 hour) { return static_cast<int>(((hour % 24) + 24) % 24); }

}  // namespace

SiteShifts::SiteShifts(qint64 dayStartHour, qint64 shiftHours)
    : dayStartHour_(dayStartHour), shiftHours_(shiftHours), spec_(ShiftSpec::forSite(dayStartHour, shiftHours)) {}

ClockSpan SiteShifts::day() const { return {onTheClock(dayStartHour_), nightStartHour()}; }

// The length is cut to under a day before the sum, so a huge stored value cannot overflow it.
// Start 6 and length 12 give 18; start 18 gives 30, so 6.
int SiteShifts::nightStartHour() const { return onTheClock(onTheClock(dayStartHour_) + shiftHours_ % 24); }

ClockSpan SiteShifts::night() const {
    const int start = nightStartHour();
    return {start, onTheClock(start + shiftHours_ % 24)};
}

SiteShiftLabels SiteShifts::labels() const { return SiteShiftLabels::of(*this); }

namespace site_shift_labels {

QString hourLabel(qint64 hour) { return SiteBreak::hhmm(qint64(onTheClock(hour)) * 60); }

QString shiftWindowLabel(ClockSpan span) { return hourLabel(span.start) + QStringLiteral(" - ") + hourLabel(span.end); }

}  // namespace site_shift_labels

SiteShiftLabels SiteShiftLabels::of(const SiteShifts& shifts) {
    using site_shift_labels::hourLabel;
    using site_shift_labels::shiftWindowLabel;
    SiteShiftLabels out;
    out.dayStartLabel = hourLabel(shifts.dayStartHour());
    out.dayLabel = shiftWindowLabel(shifts.day());
    out.nightLabel = shiftWindowLabel(shifts.night());
    out.derivation = QStringLiteral("Both shifts follow from the day start (") + out.dayStartLabel +
                     QStringLiteral(") and the ") + QString::number(shifts.shiftHours()) +
                     QStringLiteral("-hour shift length -- the only two columns a pit stores. There is no night "
                                    "shift to add, and none that can be missing.");
    return out;
}

}  // namespace qrd
