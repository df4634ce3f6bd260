#pragma once
// A BCM figure that prices one machine's loads (per_load) or pushed hours (per_hour).
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct MachineFactor {
    QString id{};
    QString orgId{};
    QString machineId{};
    std::optional<QString> materialId{};
    std::optional<MaterialKind> materialKind{};
    FactorBasis basis = FactorBasis::per_load;
    double factor = 0;
    std::optional<QString> notes{};
    std::optional<Instant> effectiveFrom{};
    std::optional<Instant> effectiveTo{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};
    std::optional<QString> createdBy{};
    std::optional<QString> updatedBy{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // A figure for given days ("just for today") rather than a standing one.
    bool dated() const { return effectiveFrom.has_value() || effectiveTo.has_value(); }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const MachineFactor&) const = default;
};

}  // namespace qrd
