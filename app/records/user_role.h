#pragma once
// One role held by one person, across the organisation or at one site.
#include <optional>

#include <QString>
#include <QList>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/role.h"

namespace qrd {

struct UserRoleGrant {
    QString id{};
    QString userId{};
    QString roleCode{};
    std::optional<QString> siteId{};
    std::optional<Instant> grantedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const UserRoleGrant&) const = default;
};

// Whether a grant counts at a site: it names that site, or it names none
// and its role (found among `roles` by code) is of scope org.
bool grantCountsAt(const UserRoleGrant& grant, const QString& siteId, const QList<RoleDef>& roles);

}  // namespace qrd
