#pragma once
// A person who can sign in: the profile of one authentication account.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct AppUser {
    QString id{};
    QString email{};
    std::optional<QString> fullName{};
    std::optional<QString> firstName{};
    std::optional<QString> middleName{};
    std::optional<QString> lastName{};
    std::optional<Instant> dateOfBirth{};
    std::optional<QString> employeeNo{};
    std::optional<QString> phone{};
    std::optional<QString> orgId{};
    std::optional<QString> defaultSiteId{};
    UserStatus status{};
    bool mustChangePassword = false;
    std::optional<Instant> lastSeenAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const AppUser&) const = default;
};

}  // namespace qrd
