#pragma once
// One person on a shift's roster.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct ShiftAssignment {
    QString id{};
    QString shiftId{};
    QString userId{};
    std::optional<QString> roleCode{};
    std::optional<CrewCode> crew{};
    std::optional<QString> notes{};
    std::optional<Instant> createdAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const ShiftAssignment&) const = default;
};

}  // namespace qrd
