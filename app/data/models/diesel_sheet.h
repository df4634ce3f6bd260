#pragma once
// One holder's diesel sheet for one shift.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/data/models/enums.h"

namespace qrd {

struct DieselSheet {
    QString id;
    QString orgId;
    QString siteId;
    QString shiftId;
    std::optional<QString> tankId;
    std::optional<QString> bowserId;
    std::optional<qint64> requisitionNo;
    std::optional<QString> refNo;
    std::optional<double> pumpOpen;
    std::optional<double> pumpClose;
    std::optional<double> dipL;
    std::optional<Instant> dipAt;
    std::optional<QString> notes;
    QString capturedBy;
    std::optional<QString> signedBy;
    std::optional<Instant> signedAt;
    std::optional<Instant> createdAt;
    std::optional<Instant> updatedAt;

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const DieselSheet&) const = default;
};

}  // namespace qrd
