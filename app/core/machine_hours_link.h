/*
 * Four independent optionals narrow the target, and an absent one stays distinct from any value in
 * the defaulted comparison.
 */
#pragma once
// The request with which one page opens the machine-hours page at a place.
#include <QString>
#include <optional>

#include "app/core/machine_buckets.h"
#include "app/core/time_range.h"

namespace qrd {

enum class MachineHoursSection { dailyReport, summary, availability, meters };

template <>
struct EnumTraits<MachineHoursSection> {
    static constexpr std::string_view typeName = "MachineHoursSection";
    static constexpr std::string_view list = "dailyReport, summary, availability, meters";
};

struct MachineHoursIntent {
    std::optional<MachineHoursSection> section;
    std::optional<QString> machineId;
    std::optional<MachineBucket> bucket;
    std::optional<TimeRange> range;

    bool operator==(const MachineHoursIntent&) const = default;

    QString toString() const {
        const QString null = QStringLiteral("null");
        // All four values go into one arg call, which fills the markers in a single pass, so a
        // machine id that itself contains %1 is printed as it stands. An absent field prints as
        // null.
        return QStringLiteral("MachineHoursIntent(section: %1, machineId: %2, bucket: %3, range: %4)")
            .arg(section ? enumName(*section) : null, machineId.value_or(null), bucket ? enumName(*bucket) : null,
                 range ? range->toString() : null);
    }
};

}  // namespace qrd
