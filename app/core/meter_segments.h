#pragma once
// Hour-meter readings into counted meter hours. The readings that count are
// picked per machine, the run of readings is cut into segments between
// consecutive readings, segments that cannot be true are set aside, and the
// rest are summed. All arithmetic is in whole tenths of an hour so that sums
// are exact.
#include <algorithm>
#include <functional>
#include <optional>

#include <QList>
#include <QMap>
#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/machine_meter_reading.h"

namespace qrd {

// Where a segment lies relative to shifts: an opening to a closing of the
// same shift; a closing to the next opening; any other pair (a reading in
// between is missing).
enum class SegmentSpan { inShift, betweenShifts, bridged };
// Why a segment does not count: the meter went backwards; it ran faster than
// the clock allows; it was replaced and the old meter's final value is missing.
enum class SetAsideReason { negative, fasterThanClock, swapWithoutPrior };

template <>
struct EnumTraits<SegmentSpan> {
    static constexpr std::string_view typeName = "SegmentSpan";
    static constexpr std::string_view list = "inShift, betweenShifts, bridged";
};
template <>
struct EnumTraits<SetAsideReason> {
    static constexpr std::string_view typeName = "SetAsideReason";
    static constexpr std::string_view list = "negative, fasterThanClock, swapWithoutPrior";
};

// One hour-meter reading together with the times of its shift (local).
struct DialReading {
    QString id{};
    QString machineId{};
    QString shiftId{};
    Instant shiftStart{};
    Instant shiftEnd{};
    MeterKind kind = MeterKind::opening;
    std::optional<double> reading{};
    MeterSource source = MeterSource::typed;
    Instant readAt{};
    bool meterBreak = false;
    std::optional<double> priorMeterHours{};
    std::optional<QString> supersedes{};

    static DialReading of(const MachineMeterReading& reading, Instant shiftStart, Instant shiftEnd);

    bool operator==(const DialReading&) const = default;
};

// A reading that counts, in tenths of an hour.
struct UsedReading {
    DialReading dial{};
    qint64 tenths = 0;
    std::optional<qint64> priorTenths{};

    // The shift's start for an opening or interim reading, its end for a closing.
    Instant anchor() const { return dial.kind == MeterKind::closing ? dial.shiftEnd : dial.shiftStart; }
    Instant earliestAt() const { return std::min(dial.readAt, anchor()); }
    Instant latestAt() const { return std::max(dial.readAt, anchor()); }

    bool operator==(const UsedReading&) const = default;
};

// The meter's advance between two consecutive used readings of one machine.
struct MeterSegment {
    UsedReading from{};
    UsedReading to{};
    std::optional<qint64> tenths{};  // absent when it cannot be known
    SegmentSpan span = SegmentSpan::inShift;
    std::optional<SetAsideReason> setAside{};

    bool usable() const { return !setAside.has_value(); }
    // The reading whose shift the segment belongs to: `from` when it opens a
    // shift other than `to`'s, `to` otherwise.
    const UsedReading& owner() const;

    bool operator==(const MeterSegment&) const = default;
};

// One machine's meter summary.
struct MeterHours {
    QList<MeterSegment> uncounted{};  // usable segments that do not count
    qint64 tenths = 0;
    qint64 inShiftTenths = 0;
    qint64 betweenShiftsTenths = 0;
    qint64 counted = 0;
    qint64 bridged = 0;
    QList<MeterSegment> setAside{};
    std::optional<qint64> firstTenths{};
    std::optional<qint64> lastTenths{};

    bool known() const { return counted > 0; }

    bool operator==(const MeterHours&) const = default;
};

// Whether a segment's owning shift takes part, by the shift's start and end.
using ShiftPredicate = std::function<bool(Instant shiftStart, Instant shiftEnd)>;

namespace meter_segments {

// Hours times ten, rounded to the nearest integer, halves away from zero.
// Absent for a value that is not finite or too large to be a meter reading.
std::optional<qint64> tenthsOf(double hours);

// Each machine's used readings, in order: superseded and interim readings
// dropped, one reading per shift and kind (latest readAt, then greatest id),
// and of those only the ones that were read.
QMap<QString, QList<UsedReading>> readingsUsed(const QList<DialReading>& readings);

// The segment from used reading `a` to the next used reading `b`.
MeterSegment step(const UsedReading& a, const UsedReading& b);

// Each machine's segments between consecutive used readings; a machine with a
// single used reading has none.
QMap<QString, QList<MeterSegment>> meterSegments(const QList<DialReading>& readings);

// One machine's meter summary. `counts` decides whether a segment's owning
// shift takes part; a segment it rejects is left out of every total and list.
MeterHours meterHours(const QList<MeterSegment>& segments, const ShiftPredicate& counts = {});

// How the machine-hours page describes a segment, given whether it counted.
QString segmentNote(const MeterSegment& segment, bool counted);

}  // namespace meter_segments
}  // namespace qrd
