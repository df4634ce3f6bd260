#pragma once
// One machine of the fleet, working at one site.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct Machine {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString fleetNo{};
    MachineClass machineClass{};
    std::optional<QString> make{};
    std::optional<QString> model{};
    std::optional<double> bucketSizeM3{};
    std::optional<double> bucketFactor{};
    std::optional<double> capacityM3{};
    std::optional<double> loadFactor{};
    BcmMethod bcmMethod{};
    std::optional<double> hourlyCubeRate{};
    std::optional<QString> contractor{};
    MachineStatus status{};
    bool active = false;
    std::optional<qint64> yearBuilt{};
    std::optional<QString> serialNo{};
    std::optional<QString> engineMake{};
    std::optional<QString> engineModel{};
    std::optional<QString> registrationNo{};
    std::optional<double> tankCapacityL{};
    std::optional<double> speedLoadedKmh{};
    std::optional<double> speedEmptyKmh{};
    std::optional<Instant> inServiceOn{};
    std::optional<double> hoursAtAcquisition{};
    std::optional<QString> otherType{};
    std::optional<QString> identitySource{};
    std::optional<QString> sourceRef{};
    std::optional<QString> notes{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    bool isSelectable() const { return active && status != MachineStatus::retired; }
    // The same machine with `active` changed, without a mirror key.
    Machine withActive(bool isActive) const {
        Machine m = *this;
        m.active = isActive;
        m.primaryKey = std::nullopt;
        return m;
    }

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const Machine&) const = default;
};

}  // namespace qrd
