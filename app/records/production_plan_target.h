#pragma once
// The month's target BCM of one material at a site.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct ProductionPlanTarget {
    QString id{};
    QString orgId{};
    QString siteId{};
    Instant month{};
    QString materialId{};
    std::optional<double> targetBcm{};
    std::optional<QString> notes{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const ProductionPlanTarget&) const = default;
};

}  // namespace qrd
