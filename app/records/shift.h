#pragma once
// One shift of one site on one production day.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Shift {
    QString id{};
    QString orgId{};
    QString siteId{};
    Instant shiftDate{};
    ShiftKind shiftType{};
    std::optional<CrewCode> crew{};
    Instant startsAt{};
    Instant endsAt{};
    ShiftStatus status{};
    std::optional<QString> tallyClerkId{};
    std::optional<QString> supervisorId{};
    std::optional<QString> weather{};
    std::optional<QString> notes{};
    std::optional<Instant> openedAt{};
    std::optional<Instant> closedAt{};
    std::optional<Instant> approvedAt{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Shift&) const = default;
};

}  // namespace qrd
