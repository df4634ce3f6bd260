#pragma once
// A pit of the mine, with the two numbers that fix its shifts.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Site {
    QString id{};
    QString orgId{};
    QString code{};
    QString name{};
    std::optional<QString> timezone{};
    qint64 dayStartHour = 0;
    qint64 shiftHours = 0;
    bool isActive = false;
    std::optional<bool> chargeWholePitStops{};
    std::optional<PlanCoalUnit> planCoalUnit{};
    std::optional<PlanRecovery> planRecovery{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // An absent flag reads as true.
    bool chargesWholePitStops() const { return chargeWholePitStops.value_or(true); }
    // An absent unit reads as tonnes.
    PlanCoalUnit coalUnit() const { return planCoalUnit.value_or(PlanCoalUnit::tonnes); }
    // An absent choice reads as keep.
    PlanRecovery recovery() const { return planRecovery.value_or(PlanRecovery::keep); }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Site&) const = default;
};

}  // namespace qrd
