#pragma once
// A material that loads are recorded against; without a site it serves every site.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Material {
    QString id{};
    QString orgId{};
    std::optional<QString> siteId{};
    QString name{};
    std::optional<QString> description{};
    MaterialKind kind{};
    double defaultFactor = 0;
    bool active = false;
    qint64 sortOrder = 0;
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // True when the material has no site or is the given site's.
    bool offeredAt(const QString& siteId) const { return !this->siteId || *this->siteId == siteId; }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Material&) const = default;
};

}  // namespace qrd
