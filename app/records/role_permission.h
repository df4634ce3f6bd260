#pragma once
// One permission that a role carries.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct RolePermission {
    QString id{};
    QString roleCode{};
    QString permissionCode{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const RolePermission&) const = default;
};

}  // namespace qrd
