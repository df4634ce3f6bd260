#pragma once
// A fixed diesel tank at a site; in use while endDate is absent.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct DieselTank {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString code{};
    QString name{};
    std::optional<double> capacityL{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    struct Changes {
        std::optional<QString> code{};
        std::optional<QString> name{};
        std::optional<double> capacityL{};
        std::optional<Instant> endDate{};
        std::optional<QString> endReason{};
        bool clearCapacity = false;  // the capacity is absent whatever capacityL says
    };
    // A copy: given values replace, absent ones keep; no mirror key.
    DieselTank copyWith(const Changes& c) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const DieselTank&) const = default;
};

}  // namespace qrd
