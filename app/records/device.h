#pragma once
// One computer on which a person is signed in; registered by the backend.
#include <optional>

#include <QString>
#include <QList>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Device {
    QString id{};
    QString userId{};
    QString deviceUuid{};
    DevicePlatform platform{};
    std::optional<QString> name{};
    std::optional<QString> model{};
    std::optional<QString> manufacturer{};
    std::optional<QString> osVersion{};
    std::optional<QString> appVersion{};
    std::optional<Instant> lastSeenAt{};
    std::optional<Instant> revokedAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Device&) const = default;
};

// Most recently seen first; a device never seen counts as seen at the epoch.
QList<Device> sortedBySeen(QList<Device> devices);

}  // namespace qrd
