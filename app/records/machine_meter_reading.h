#pragma once
// One hour-meter reading of one machine on one shift; inserted once, corrected by a superseding reading.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct MachineMeterReading {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    QString machineId{};
    MeterKind kind{};
    std::optional<double> reading{};
    MeterSource source{};
    bool meterBreak = false;
    std::optional<double> priorMeterHours{};
    std::optional<double> bcmFactor{};
    std::optional<QString> supersedes{};
    std::optional<QString> reason{};
    std::optional<QString> operatorId{};
    std::optional<QString> service{};
    Instant readAt{};
    QString capturedBy{};
    Instant capturedAt{};
    std::optional<QString> deviceId{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const MachineMeterReading&) const = default;
};

}  // namespace qrd
