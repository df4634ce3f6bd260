#pragma once
// Per machine and shift, the readings and hours as the backend works them out (a backend view).
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct MachineShiftHours {
    QString id{};
    QString shiftId{};
    QString siteId{};
    QString machineId{};
    std::optional<Instant> shiftDate{};
    std::optional<Instant> shiftStartsAt{};
    std::optional<ShiftKind> shiftType{};
    std::optional<double> opening{};
    std::optional<double> closing{};
    std::optional<double> hoursWorked{};
    bool meterBreak = false;
    bool closed = false;
    bool spansPrior = false;
    std::optional<bool> openingKnown{};
    std::optional<bool> closingKnown{};
    std::optional<MeterSource> openingSource{};
    std::optional<MeterSource> closingSource{};
    std::optional<Instant> openingReadAt{};
    std::optional<Instant> closingReadAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // An absent flag counts the reading as known when it holds a value.
    bool isOpeningKnown() const { return openingKnown.value_or(opening.has_value()); }
    bool isClosingKnown() const { return closingKnown.value_or(closing.has_value()); }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const MachineShiftHours&) const = default;
};

}  // namespace qrd
