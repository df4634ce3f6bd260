#pragma once
// One load, reversal, correction or stood hour on a logsheet line; insert-only.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct ProductionTransaction {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    QString lineId{};
    Instant hourSlot{};
    QString excavatorId{};
    QString truckId{};
    QString materialId{};
    TransactionKind kind{};
    std::optional<qint64> loadNumber{};
    qint64 loads = 0;
    double factor = 0;
    std::optional<double> bcm{};
    std::optional<QString> reason{};
    QString capturedBy{};
    Instant capturedAt{};
    std::optional<QString> deviceId{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Left out of figures once ended.
    bool counts() const { return !endDate.has_value(); }
    // The backend's BCM when it has given one, else loads times factor.
    double countedBcm() const { return bcm ? *bcm : static_cast<double>(loads) * factor; }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const ProductionTransaction&) const = default;
};

}  // namespace qrd
