#pragma once
// The notes of one program version.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/data/models/enums.h"

namespace qrd {

struct ReleaseNote {
    QString id;
    QString version;
    QString title;
    QString bodyMd;
    std::optional<Instant> publishedAt;
    bool mandatory = false;
    std::optional<Instant> createdAt;
    std::optional<Instant> updatedAt;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const ReleaseNote&) const = default;
};

}  // namespace qrd
