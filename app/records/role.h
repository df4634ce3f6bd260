#pragma once
// One role that people can hold; keyed by its code. A lower rank is a higher role.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct RoleDef {
    QString code{};
    QString name{};
    std::optional<QString> description{};
    RoleScope scope{};
    qint64 rank = 0;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const RoleDef&) const = default;
};

}  // namespace qrd
