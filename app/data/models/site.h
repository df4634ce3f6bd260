#pragma once
// A pit of the mine, with the two numbers that fix its shifts.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/data/models/enums.h"

namespace qrd {

struct Site {
    QString id;
    QString orgId;
    QString code;
    QString name;
    std::optional<QString> timezone;
    qint64 dayStartHour = 0;
    qint64 shiftHours = 0;
    bool isActive = false;
    std::optional<bool> chargeWholePitStops;
    std::optional<PlanCoalUnit> planCoalUnit;
    std::optional<PlanRecovery> planRecovery;
    std::optional<Instant> updatedAt;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Site&) const = default;
};

}  // namespace qrd
