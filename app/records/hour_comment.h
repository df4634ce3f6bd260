#pragma once
// A note on one loading unit's hour.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct HourComment {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    QString excavatorId{};
    Instant hourSlot{};
    QString comment{};
    QString capturedBy{};
    Instant capturedAt{};
    std::optional<QString> deviceId{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    struct Changes {
        std::optional<QString> comment{};
        std::optional<Instant> capturedAt{};
        std::optional<Instant> endDate{};
        std::optional<QString> endReason{};
    };
    HourComment copyWith(const Changes& c) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const HourComment&) const = default;
};

}  // namespace qrd
