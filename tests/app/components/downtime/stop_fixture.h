/*
 * Builds the stop record, always with id d1, that the downtime tests vary by time, category,
 * machine and description.
 */
#pragma once
// A stop record for the downtime helper tests.
#include "app/records/downtime.h"

namespace qrd::test {

inline Downtime stopAt(Instant stoppedAt, DowntimeCategory category,
                       std::optional<QString> machineId = QStringLiteral("m1"),
                       QString description = QStringLiteral("Hydraulic hose")) {
    Downtime d;
    d.id = QStringLiteral("d1");
    d.machineId = std::move(machineId);
    d.category = category;
    d.description = std::move(description);
    // Kept in UTC whatever zone the caller used.
    d.stoppedAt = stoppedAt.toUtc();
    return d;
}

}  // namespace qrd::test
