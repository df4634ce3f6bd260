#pragma once
// The organisation that sites, people and records belong to.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Org {
    QString id{};
    QString code{};
    QString name{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Org&) const = default;
};

}  // namespace qrd
