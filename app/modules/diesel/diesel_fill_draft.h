#pragma once
// What the fill form hands the diesel controller: one fill as typed, before
// it becomes a stored movement.
#include <QDateTime>
#include <QString>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

struct DieselFillDraft {
    DieselMoveKind kind = DieselMoveKind::issue;
    std::optional<QString> machineId{};  // the machine filled, or a transfer's receiving bowser
    std::optional<QString> toTankId{};   // a transfer's receiving tank
    std::optional<QString> supplier{};
    std::optional<double> meterBefore{};
    std::optional<double> meterAfter{};
    double litres = 0;
    std::optional<double> machineReading{};
    std::optional<QString> driverName{};
    std::optional<QString> driverCoyNo{};
    std::optional<QString> workType{};
    QDateTime issuedAt{};  // local time of the fill

    bool operator==(const DieselFillDraft&) const = default;
};

}  // namespace qrd
