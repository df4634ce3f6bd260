#pragma once
// Which duty one machine is on in one shift; ended, never deleted.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/data/models/enums.h"

namespace qrd {

struct MachineShiftDuty {
    QString id;
    QString orgId;
    QString siteId;
    QString shiftId;
    QString machineId;
    QString dutyId;
    std::optional<Instant> endDate;
    std::optional<QString> endReason;
    std::optional<Instant> createdAt;
    std::optional<Instant> updatedAt;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const MachineShiftDuty&) const = default;
};

}  // namespace qrd
