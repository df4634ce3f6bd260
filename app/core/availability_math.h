#pragma once
// Availability and utilisation in exact integer arithmetic. Percentages are
// carried in tenths of a percent, hours and days in hundredths, time spans in
// whole minutes; a ratio is rounded once, at the end.
#include <QList>
#include <QtGlobal>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

enum class NoUtilisation { noMeterReading, noTimeAvailable };
enum class HoursCheck { ok, exceeds };

template <>
struct EnumTraits<NoUtilisation> {
    static constexpr std::string_view typeName = "NoUtilisation";
    static constexpr std::string_view list = "noMeterReading, noTimeAvailable";
};
template <>
struct EnumTraits<HoursCheck> {
    static constexpr std::string_view typeName = "HoursCheck";
    static constexpr std::string_view list = "ok, exceeds";
};

// numerator * scale / denominator rounded to the nearest integer, halves up
// (towards positive infinity). Throws StateError for a zero denominator or
// when the product does not fit 64 bits.
qint64 roundedRatio(qint64 numerator, qint64 denominator, qint64 scale);

qint64 percentTenths(qint64 part, qint64 whole);
qint64 hoursHundredths(qint64 minutes);
qint64 daysHundredths(qint64 minutes);

// A utilisation figure, or the reason there is none.
struct Utilisation {
    std::optional<NoUtilisation> reason;
    std::optional<qint64> percentTenths;

    static Utilisation of(std::optional<qint64> meterTenths, qint64 availableMinutes);
    bool operator==(const Utilisation&) const = default;
};

// One machine's time over a window.
struct MachineTime {
    qint64 windowMinutes = 0;
    qint64 engineeringMinutes = 0;
    qint64 otherMinutes = 0;
    std::optional<qint64> meterTenths;

    qint64 availableMinutes() const { return windowMinutes - engineeringMinutes - otherMinutes; }
    // Whether the stops and the meter time fit in the window.
    HoursCheck hoursCheck() const;
    Utilisation utilisation() const;
    std::optional<qint64> productionAvailability() const;
    std::optional<qint64> engineeringAvailability() const;

    bool operator==(const MachineTime&) const = default;
};

// The sum of the machine rows of a group.
struct TimeRollUp {
    qint64 machineCount = 0;
    qint64 metered = 0;
    qint64 exceeding = 0;
    qint64 windowMinutes = 0;
    qint64 engineeringMinutes = 0;
    qint64 otherMinutes = 0;
    qint64 meterTenths = 0;
    qint64 meteredAvailableMinutes = 0;
    qint64 unmeteredAvailableMinutes = 0;
    qint64 idleMinutes = 0;
    qint64 runMinutes = 0;
    qint64 overMinutes = 0;
    qint64 overMachines = 0;

    // The roll-up of one machine.
    static TimeRollUp row(const MachineTime& time);
    static TimeRollUp of(const QList<MachineTime>& rows);

    // Only machines with a meter reading enter the denominator.
    Utilisation utilisation() const;
    // Sums first, divided once.
    std::optional<qint64> productionAvailability() const;
    std::optional<qint64> engineeringAvailability() const;

    TimeRollUp operator+(const TimeRollUp& other) const;
    TimeRollUp& operator+=(const TimeRollUp& other);
    bool operator==(const TimeRollUp&) const = default;
};

}  // namespace qrd
