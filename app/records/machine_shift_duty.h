#pragma once
// Which duty one machine is on in one shift; ended, never deleted.
#include <optional>

#include <QString>
#include <QList>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/duty.h"

namespace qrd {

struct MachineShiftDuty {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    QString machineId{};
    QString dutyId{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    bool isLive() const { return !endDate.has_value(); }

    struct Changes {
        std::optional<QString> dutyId{};
        std::optional<Instant> endDate{};
        std::optional<QString> endReason{};
        bool clearEnd = false;  // the copy has neither endDate nor endReason
    };
    MachineShiftDuty copyWith(const Changes& c) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const MachineShiftDuty&) const = default;
};

// The duty a machine is on in a shift: through its first live row, when the
// row's dutyId names one of `duties`.
std::optional<Duty> dutyOf(const QList<MachineShiftDuty>& rows, const QList<Duty>& duties,
                           const QString& machineId, const QString& shiftId);

}  // namespace qrd
