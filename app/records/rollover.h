#pragma once
// A dozer push measured by hour meter at a rate of BCM per machine hour.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Rollover {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    QString machineId{};
    double openingHours = 0;
    std::optional<double> closingHours{};
    double bcmFactor = 0;
    std::optional<QString> block{};
    std::optional<QString> notes{};
    QString capturedBy{};
    Instant capturedAt{};
    std::optional<QString> deviceId{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // (closing - opening) x bcmFactor, with no floor at zero; absent while
    // the closing reading is owed.
    std::optional<double> gain() const {
        if (!closingHours) return std::nullopt;
        return (*closingHours - openingHours) * bcmFactor;
    }

    struct Changes {
        std::optional<double> openingHours{};
        std::optional<double> closingHours{};
        std::optional<double> bcmFactor{};
        std::optional<QString> block{};  // absent keeps the block: it cannot be cleared here
        bool clearClosing = false;     // closingHours is absent whatever else is given
    };
    Rollover copyWith(const Changes& c) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Rollover&) const = default;
};

}  // namespace qrd
