#pragma once
// A site's shift pattern and the windows the time ruler shows.
//
// A site works two shifts per production day. The production day and its day
// shift begin at `dayStartHour`; the night shift begins `shiftHours` later and
// runs until the next production day begins, so the two shifts cover every
// instant exactly once whatever the length (with 12 hours both last 12 hours;
// with 8 hours the day shift runs 06:00-14:00 and the night 14:00-06:00).
//
// Boundaries are wall-clock hours in the computer's time zone: the night
// shift starts at 18:00 on the day clocks go forward as on any other day. "A
// day earlier" is the same wall-clock time on the previous calendar day, which
// is 24 hours earlier except across a daylight-saving change. A boundary in a
// repeated hour is its first occurrence; one in a skipped hour moves forward
// by the length of the gap (02:00 becomes 03:00).
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <chrono>
#include <optional>

#include "app/core/time_range.h"
#include "app/records/enums.h"

namespace qrd {

enum class ShiftType { day, night };
enum class ShiftCrew { a, b, c };
enum class RulerPeriod { shift, day, week, month, custom };

template <>
struct EnumTraits<ShiftType> {
    static constexpr std::string_view typeName = "ShiftType";
    static constexpr std::string_view list = "day, night";
};
template <>
struct EnumTraits<ShiftCrew> {
    static constexpr std::string_view typeName = "ShiftCrew";
    static constexpr std::string_view list = "a, b, c";
};
template <>
struct EnumTraits<RulerPeriod> {
    static constexpr std::string_view typeName = "RulerPeriod";
    static constexpr std::string_view list = "shift, day, week, month, custom";
};

// The stored shift kind of a shift type, and back.
ShiftKind shiftKindOf(ShiftType type);
ShiftType shiftTypeOf(ShiftKind kind);

// The shell's site choice; identified by its code.
struct MineSite {
    QString code;
    QString name;

    bool operator==(const MineSite& other) const { return code == other.code; }
};

inline size_t qHash(const MineSite& site, size_t seed = 0) { return qHash(site.code, seed); }

class ShiftSpec {
public:
    static constexpr int kDefaultDayStartHour = 6;
    static constexpr int kDefaultShiftHours = 12;
    static constexpr qint64 kMinRangeSeconds = 60;
    static constexpr qint64 kMaxRangeSeconds = 366LL * 24 * 3600;

    // Day start 6, shift length 12: the pattern where no site is known.
    ShiftSpec() = default;
    // Throws StateError unless 0 <= dayStartHour <= 23 and 1 <= shiftHours <= 23.
    ShiftSpec(int dayStartHour, int shiftHours);
    // The spec of a site's stored hours; an absent or impossible value falls
    // back to the default for that field.
    static ShiftSpec forSite(std::optional<qint64> dayStartHour, std::optional<qint64> shiftHours);

    int dayStartHour() const { return dayStartHour_; }
    int shiftHours() const { return shiftHours_; }
    std::chrono::hours shiftDuration() const { return std::chrono::hours(shiftHours_); }
    // The hour at which the given shift begins.
    int startHour(ShiftType type) const;

    // Every operation reads the local calendar fields of its argument (a UTC
    // value is read as the local time of the same moment) and returns local
    // date-times.

    // The start of the production day that holds `time`.
    QDateTime productionDayOf(const QDateTime& time) const;
    // The type of the shift that holds `time`: day when the hour of `time`
    // lies in the day shift's hours, else night. (Only where a boundary hour
    // is skipped or repeated by a clock change does the shift that holds the
    // instant decide rather than its hour.)
    ShiftType typeAt(const QDateTime& time) const;
    // `time`'s calendar date at the start hour of that shift, unadjusted.
    QDateTime startOfShiftOn(const QDateTime& time, ShiftType type) const;
    // The start of the shift that holds `time`.
    QDateTime startOfShift(const QDateTime& time) const;
    // The given shift of the production day that holds `time`.
    TimeRange shiftOf(const QDateTime& time, ShiftType type) const;
    // The shift that holds `time`; it always contains `time`.
    TimeRange shiftOf(const QDateTime& time) const;
    // The range the time ruler shows for a period.
    TimeRange windowFor(const QDateTime& time, RulerPeriod period, ShiftType type) const;

    // At least one minute, at most 366 days.
    static TimeRange clampRange(const QDateTime& start, const QDateTime& end);

    // Local wall-clock `hour`:00 on `date`: the first occurrence of a repeated
    // time; a skipped time moves forward by the length of the gap.
    static QDateTime localAt(QDate date, int hour);

    bool operator==(const ShiftSpec&) const = default;

private:
    struct Slot {
        QDate productionDay;
        ShiftType type;
        TimeRange range;
    };
    // The shift that holds a local date-time.
    Slot slotAt(const QDateTime& local) const;
    // The range of one shift of a production day.
    TimeRange rangeOf(QDate productionDay, ShiftType type) const;
    // Start of the production day on `date`, and of its night shift.
    QDateTime dayStartOn(QDate date) const;
    QDateTime nightStartOf(QDate productionDay) const;
    // Days from a production day to the calendar date its night shift starts on.
    int nightDateOffset() const { return (dayStartHour_ + shiftHours_) / 24; }

    int dayStartHour_ = kDefaultDayStartHour;
    int shiftHours_ = kDefaultShiftHours;
};

}  // namespace qrd
