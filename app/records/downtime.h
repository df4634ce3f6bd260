#pragma once
// A stop of one machine, or of the whole site when machineId is absent.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Downtime {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    std::optional<QString> machineId{};
    DowntimeCategory category{};
    QString description{};
    std::optional<QString> attendedBy{};
    std::optional<QString> comments{};
    Instant stoppedAt{};
    std::optional<Instant> resumedAt{};
    QString capturedBy{};
    Instant capturedAt{};
    std::optional<QString> deviceId{};
    std::optional<QString> resumedBy{};
    std::optional<QString> resolution{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    bool isOpen() const { return !resumedAt && !endDate; }
    // True when the stop began strictly before `end` and is open or resumed
    // strictly after `start`. Voided stops answer by their times too.
    bool overlaps(Instant start, Instant end) const {
        return stoppedAt < end && (!resumedAt || *resumedAt > start);
    }
    // From stoppedAt to resumedAt, or to `asOf` while open.
    Instant::Micros downAsOf(Instant asOf) const { return resumedAt.value_or(asOf) - stoppedAt; }
    // From stoppedAt to resumedAt; absent while open.
    std::optional<Instant::Micros> downFor() const {
        if (!resumedAt) return std::nullopt;
        return *resumedAt - stoppedAt;
    }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Downtime&) const = default;
};

// The typed resolution text trimmed; absent when nothing is left.
std::optional<QString> resolutionText(const std::optional<QString>& text);

}  // namespace qrd
