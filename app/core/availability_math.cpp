/*
 * Computes rounded ratios in whole numbers and builds the availability and utilisation figures on
 * them. Each percentage, hour and day figure goes through roundedRatio(), which throws rather than
 * wrap. TimeRollUp::row() turns one machine into summable counters, of() adds them up, and the
 * group's ratios are then taken once from the sums, so rounding errors of single machines do not
 * pile up.
 */
#include "app/core/availability_math.h"

#include <QString>

#include "app/core/state_error.h"

namespace qrd {
namespace {

// Floor division for any non-zero divisor.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    // C++ division cuts towards zero, so an inexact negative quotient is one too high: -7 / 2
    // gives -3, and the floor is -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::optional<qint64> availability(qint64 availableMinutes, qint64 windowMinutes) {
    // An empty or negative window has no availability; returning here also keeps a zero away from
    // roundedRatio(), which would throw.
    if (windowMinutes <= 0) return std::nullopt;
    return percentTenths(availableMinutes, windowMinutes);
}

}  // namespace

qint64 roundedRatio(qint64 numerator, qint64 denominator, qint64 scale) {
    if (denominator == 0) {
        throw StateError("A ratio was asked for with a zero denominator; the caller must guard against it.");
    }
    // floor((2 * n * s + d) / (2 * d)) == floor(n * s / d + 1/2) for either sign of d.
    qint64 product = 0;
    // For 1 / 3 at scale 1000: doubled is 2000, top 2003, bottom 6, result 333. For -1 / 2 at
    // scale 1: top is 0, so the half goes up to 0.
    qint64 doubled = 0;
    qint64 top = 0;
    qint64 bottom = 0;
    // Each step is checked, so a ratio throws when an intermediate value overflows even if its
    // final result would fit.
    if (qMulOverflow(numerator, scale, &product) || qMulOverflow(product, qint64{2}, &doubled) ||
        qAddOverflow(doubled, denominator, &top) || qMulOverflow(denominator, qint64{2}, &bottom)) {
        throw StateError(QStringLiteral("The ratio %1 x %2 / %3 is too large to compute exactly.")
                             .arg(numerator)
                             .arg(scale)
                             .arg(denominator));
    }
    return floorDiv(top, bottom);
}

// 3 of 8 gives 375, which is 37.5 percent.
qint64 percentTenths(qint64 part, qint64 whole) { return roundedRatio(part, whole, 1000); }
// 90 minutes give 150, which is 1.50 hours.
qint64 hoursHundredths(qint64 minutes) { return roundedRatio(minutes, 60, 100); }
qint64 daysHundredths(qint64 minutes) { return roundedRatio(minutes, 1440, 100); }

Utilisation Utilisation::of(std::optional<qint64> meterTenths, qint64 availableMinutes) {
    // A missing reading is reported ahead of missing time when both apply.
    if (!meterTenths) return {NoUtilisation::noMeterReading, std::nullopt};
    if (availableMinutes < 1) return {NoUtilisation::noTimeAvailable, std::nullopt};
    // A tenth of an hour is 6 minutes: a reading of 80 is 480 minutes, and over 600 available
    // minutes that gives 800, or 80.0 percent. The result may pass 100 percent. The qrd:: prefix
    // is needed because the member percentTenths hides the function.
    return {std::nullopt, qrd::percentTenths(6 * *meterTenths, availableMinutes)};
}

HoursCheck MachineTime::hoursCheck() const {
    return TimeRollUp::row(*this).exceeding > 0 ? HoursCheck::exceeds : HoursCheck::ok;
}

Utilisation MachineTime::utilisation() const { return Utilisation::of(meterTenths, availableMinutes()); }

std::optional<qint64> MachineTime::productionAvailability() const {
    return availability(availableMinutes(), windowMinutes);
}

std::optional<qint64> MachineTime::engineeringAvailability() const {
    // Only engineering time is taken off here; other stops lower production availability alone.
    return availability(windowMinutes - engineeringMinutes, windowMinutes);
}

TimeRollUp TimeRollUp::row(const MachineTime& t) {
    TimeRollUp r;
    const qint64 available = t.availableMinutes();
    r.machineCount = 1;
    r.windowMinutes = t.windowMinutes;
    r.engineeringMinutes = t.engineeringMinutes;
    r.otherMinutes = t.otherMinutes;
    if (!t.meterTenths) {
        r.unmeteredAvailableMinutes = available;
        return r;
    }
    // With 1260 available minutes, a reading of 150 is 900 minutes: run 900, idle 360, over 0. A
    // reading of 220 is 1320 minutes: run 1260, idle 0, over 60. Run and idle thus add up to the
    // available time as long as that is not negative.
    const qint64 meterMinutes = 6 * *t.meterTenths;
    r.metered = 1;
    r.meterTenths = *t.meterTenths;
    r.meteredAvailableMinutes = available;
    r.exceeding = t.engineeringMinutes + t.otherMinutes + meterMinutes > t.windowMinutes ? 1 : 0;
    r.idleMinutes = meterMinutes < available ? available - meterMinutes : 0;
    r.runMinutes = meterMinutes < available ? meterMinutes : available;
    r.overMinutes = meterMinutes > available ? meterMinutes - available : 0;
    r.overMachines = meterMinutes > available ? 1 : 0;
    return r;
}

TimeRollUp TimeRollUp::of(const QList<MachineTime>& rows) {
    TimeRollUp sum;
    for (const auto& t : rows) sum += row(t);
    return sum;
}

Utilisation TimeRollUp::utilisation() const {
    // No metered machine means no reading; the plain sum of 0 would pass for a measured 0 percent.
    return Utilisation::of(metered == 0 ? std::nullopt : std::optional<qint64>(meterTenths), meteredAvailableMinutes);
}

// The summed minutes read as one machine's time: sums first, divided once.
std::optional<qint64> TimeRollUp::productionAvailability() const {
    return MachineTime{windowMinutes, engineeringMinutes, otherMinutes, std::nullopt}.productionAvailability();
}

std::optional<qint64> TimeRollUp::engineeringAvailability() const {
    return MachineTime{windowMinutes, engineeringMinutes, otherMinutes, std::nullopt}.engineeringAvailability();
}

TimeRollUp& TimeRollUp::operator+=(const TimeRollUp& o) {
    // A new field of TimeRollUp needs its line here, or of() leaves it at its default.
    machineCount += o.machineCount;
    metered += o.metered;
    exceeding += o.exceeding;
    windowMinutes += o.windowMinutes;
    engineeringMinutes += o.engineeringMinutes;
    otherMinutes += o.otherMinutes;
    meterTenths += o.meterTenths;
    meteredAvailableMinutes += o.meteredAvailableMinutes;
    unmeteredAvailableMinutes += o.unmeteredAvailableMinutes;
    idleMinutes += o.idleMinutes;
    runMinutes += o.runMinutes;
    overMinutes += o.overMinutes;
    overMachines += o.overMachines;
    return *this;
}

TimeRollUp TimeRollUp::operator+(const TimeRollUp& o) const {
    TimeRollUp out = *this;
    out += o;
    return out;
}

}  // namespace qrd
