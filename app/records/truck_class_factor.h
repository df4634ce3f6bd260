#pragma once
// The BCM per load of one truck class hauling one material kind at a site.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct TruckClassFactor {
    QString id{};
    QString orgId{};
    QString siteId{};
    MachineClass machineClass{};
    MaterialKind materialKind{};
    double factor = 0;
    std::optional<QString> notes{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};
    std::optional<QString> createdBy{};
    std::optional<QString> updatedBy{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const TruckClassFactor&) const = default;
};

}  // namespace qrd
