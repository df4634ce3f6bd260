#pragma once
// Planned BCM of one material for one production day at a site.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct ProductionPlan {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString materialId{};
    Instant planDate{};
    double plannedBcm = 0;
    PlanScope shiftScope{};
    std::optional<QString> notes{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const ProductionPlan&) const = default;
};

}  // namespace qrd
