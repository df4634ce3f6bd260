#pragma once
// A machine operator at a site, known by name alone.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Operator {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString name{};
    bool active = false;
    std::optional<QString> notes{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Trimmed, lower-cased (the same in every locale) and with every run of
    // white space made one blank. Two names are one operator when they fold
    // equal.
    static QString fold(const QString& text);
    QString folded() const { return fold(name); }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Operator&) const = default;
};

}  // namespace qrd
