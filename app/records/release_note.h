#pragma once
// The notes of one program version.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct ReleaseNote {
    QString id{};
    QString version{};
    QString title{};
    QString bodyMd{};
    std::optional<Instant> publishedAt{};
    bool mandatory = false;
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Orders two notes by version, newest first: negative when `a` comes
    // first, positive when `b` does, 0 when they rank equal. A version is up
    // to three numbers joined by full stops (a part that is no number counts
    // 0, missing ones count 0, a fourth and later are ignored), optionally a
    // hyphen and a tag; without a tag a release comes before its tagged builds,
    // and of two tags the greater in code-unit order comes first.
    static int compare(const ReleaseNote& a, const ReleaseNote& b);
    static int compareVersions(const QString& a, const QString& b);

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const ReleaseNote&) const = default;
};

}  // namespace qrd
