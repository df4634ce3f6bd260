#pragma once
// A stop of one machine, or of the whole site when machineId is absent.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/data/models/enums.h"

namespace qrd {

struct Downtime {
    QString id;
    QString orgId;
    QString siteId;
    QString shiftId;
    std::optional<QString> machineId;
    DowntimeCategory category{};
    QString description;
    std::optional<QString> attendedBy;
    std::optional<QString> comments;
    Instant stoppedAt;
    std::optional<Instant> resumedAt;
    QString capturedBy;
    Instant capturedAt;
    std::optional<QString> deviceId;
    std::optional<QString> resumedBy;
    std::optional<QString> resolution;
    std::optional<Instant> endDate;
    std::optional<QString> endReason;
    std::optional<Instant> createdAt;
    std::optional<Instant> updatedAt;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Downtime&) const = default;
};

}  // namespace qrd
