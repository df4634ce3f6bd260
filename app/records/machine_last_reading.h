#pragma once
// The latest hour-meter reading the backend holds for a machine (a backend view).
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct MachineLastReading {
    QString machineId{};
    QString siteId{};
    double reading = 0;
    Instant readAt{};
    QString capturedBy{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const MachineLastReading&) const = default;
};

}  // namespace qrd
