#pragma once
// One issue, transfer or delivery of diesel, booked on the sheet of its holder.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct DieselMovement {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    QString sheetId{};
    DieselMoveKind kind{};
    std::optional<QString> toMachineId{};
    std::optional<QString> toTankId{};
    std::optional<QString> supplier{};
    std::optional<double> meterBefore{};
    std::optional<double> meterAfter{};
    double litres = 0;
    std::optional<double> machineReading{};
    std::optional<QString> driverName{};
    std::optional<QString> driverCoyNo{};
    std::optional<QString> workType{};
    Instant issuedAt{};
    QString capturedBy{};
    Instant capturedAt{};
    std::optional<QString> deviceId{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    bool isVoided() const { return endDate.has_value(); }
    // The receiving holder key of a transfer ("tank:" when toTankId is
    // present, else "machine:"); absent for an issue or a delivery.
    std::optional<QString> transferTo() const;
    // This movement voided at `at` for `reason`; every other field kept.
    DieselMovement voided(Instant at, const QString& reason) const;
    // The change to `holderKey`'s book stock, in litres, given the holder key
    // of the sheet the movement is booked on. A voided movement moves none.
    double bookChange(const QString& holderKey, const QString& sheetHolderKey) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const DieselMovement&) const = default;
};

}  // namespace qrd
