#pragma once
// A posting: one person works at one site, in one crew or in none.
#include <optional>

#include <QString>
#include <QList>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct UserSite {
    QString id{};
    QString userId{};
    QString siteId{};
    std::optional<CrewCode> crew{};
    bool isPrimary = false;
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const UserSite&) const = default;
};

// The crew of a person at a site: that of the person's first posting there.
std::optional<CrewCode> crewAtSite(const QList<UserSite>& postings, const QString& userId,
                                   const QString& siteId);
// A person's crew on the people and profile pages: the primary posting's,
// else the only posting's when there is exactly one, else none.
std::optional<CrewCode> postedCrew(const QList<UserSite>& postings, const QString& userId);

}  // namespace qrd
