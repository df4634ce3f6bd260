#pragma once
// One role held by one person, across the organisation or at one site.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/data/models/enums.h"

namespace qrd {

struct UserRoleGrant {
    QString id;
    QString userId;
    QString roleCode;
    std::optional<QString> siteId;
    std::optional<Instant> grantedAt;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const UserRoleGrant&) const = default;
};

}  // namespace qrd
