#pragma once
// One truck under one loading unit in one hour of a shift.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct LogsheetLine {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    Instant hourSlot{};
    QString excavatorId{};
    QString truckId{};
    QString materialId{};
    std::optional<QString> block{};
    double factor = 0;
    std::optional<QString> createdBy{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<QString> endMachineId{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    bool isLive() const { return !endDate.has_value(); }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const LogsheetLine&) const = default;
};

}  // namespace qrd
