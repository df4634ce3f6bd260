#pragma once
// A break a site takes on given weekdays; in force while endDate is absent.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct SiteBreak {
    QString id{};
    QString orgId{};
    QString siteId{};
    qint64 startMinute = 0;
    qint64 minutes = 0;
    qint64 days = 0;
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // The clock text of a minute count, reduced to a day (so -30 is "23:30").
    static QString hhmm(qint64 minute);
    // "23:30 - 00:15".
    QString window() const;
    // "Every day", "Weekdays", "Weekends", or the short names of the set days
    // (bit 0 Monday to bit 6 Sunday) joined by ", ".
    QString daysLabel() const;
    // The break ended at `endDate`; every other field kept.
    SiteBreak copyWith(Instant endDate) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const SiteBreak&) const = default;
};

}  // namespace qrd
