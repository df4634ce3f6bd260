#pragma once
// A pit's two shifts as hours of the clock, and the texts every site page
// prints about them ("06:00 - 18:00"). A pit stores only its day start hour
// and its shift length: the day shift starts at the day start, the night
// shift one shift length later, and each lasts one shift length. These
// figures take the two stored numbers as they are, with no defaults, and
// reduce every hour to the clock (0 to 23, never negative); with a length
// other than 12 hours the two shifts leave part of the day uncovered or
// overlap, and `coversTheDay` says so.
#include <QString>

#include "app/core/shift_pattern.h"
#include "app/records/site.h"

namespace qrd {

// A shift as hours of the clock: where it starts and where it ends, 0 to 23.
struct ClockSpan {
    int start = 0;
    int end = 0;

    bool operator==(const ClockSpan&) const = default;
};

struct SiteShiftLabels;

class SiteShifts {
public:
    // The pattern where no site is known: day start 6, 12-hour shifts.
    SiteShifts() : SiteShifts(ShiftSpec::kDefaultDayStartHour, ShiftSpec::kDefaultShiftHours) {}
    SiteShifts(qint64 dayStartHour, qint64 shiftHours);
    static SiteShifts of(const Site& site) { return SiteShifts(site.dayStartHour, site.shiftHours); }

    // The two numbers as stored.
    qint64 dayStartHour() const { return dayStartHour_; }
    qint64 shiftHours() const { return shiftHours_; }

    // (day start, day start + length), on the clock.
    ClockSpan day() const;
    // Day start + length, on the clock.
    int nightStartHour() const;
    // (night start, night start + length), on the clock.
    ClockSpan night() const;
    // Two 12-hour shifts cover the 24 hours exactly.
    bool coversTheDay() const { return shiftHours_ == 12; }

    // The pattern the pit's shifts are booked on: the stored hours, or the
    // default for a value no shift pattern can take (a length of 0 or 24, a
    // start of 25), as every page that opens the pit's shifts reads them.
    const ShiftSpec& spec() const { return spec_; }

    SiteShiftLabels labels() const;

    bool operator==(const SiteShifts&) const = default;

private:
    qint64 dayStartHour_;
    qint64 shiftHours_;
    ShiftSpec spec_;
};

namespace site_shift_labels {

// An hour reduced to the clock and written "HH:00": 6 is "06:00", -1 "23:00".
QString hourLabel(qint64 hour);
// "<start> - <end>", as in "06:00 - 18:00".
QString shiftWindowLabel(ClockSpan span);

}  // namespace site_shift_labels

// The texts of a pit's shifts.
struct SiteShiftLabels {
    QString dayStartLabel{};  // "06:00"
    QString dayLabel{};       // "06:00 - 18:00"
    QString nightLabel{};     // "18:00 - 06:00"
    QString derivation{};     // how both follow from the two stored numbers

    static SiteShiftLabels of(const SiteShifts& shifts);

    bool operator==(const SiteShiftLabels&) const = default;
};

}  // namespace qrd
