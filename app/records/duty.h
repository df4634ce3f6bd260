#pragma once
// A named task of a site that its support machines are put on for a shift.
#include <optional>

#include <QString>
#include <QList>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Duty {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString name{};
    qint64 sortOrder = 0;
    std::optional<QString> notes{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Duty&) const = default;
};

// The site's live duties (no endDate), by sortOrder, then name in code-unit
// order.
QList<Duty> siteDuties(const QList<Duty>& duties, const QString& siteId);

}  // namespace qrd
