#pragma once
// The production factors of a site for a month, in force from a chosen day.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct SiteFactors {
    QString id{};
    QString orgId{};
    QString siteId{};
    Instant period{};
    std::optional<double> bcmPerHour{};
    double scheduledHours = 0;
    double fatigueHours = 0;
    double otherLossHours = 0;
    std::optional<double> productiveHours{};
    double coalDensity = 0;
    std::optional<double> rehandlePct{};
    std::optional<double> blastGainPct{};
    std::optional<QString> notes{};
    FactorSource source{};
    std::optional<Instant> updatedAt{};
    std::optional<Instant> effectiveFrom{};
    std::optional<Instant> endDate{};
    std::optional<QString> endReason{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // The local calendar day on which the row starts (effectiveFrom, else
    // period), at local midnight.
    Instant startsOn() const;
    // The productive hours of a production day: `productiveHours` when set,
    // else the scheduled hours less fatigue and other losses; never below 0.
    double dayProductiveHours() const;
    // BCM one loading unit moves in a day: bcmPerHour times the productive
    // hours (given, else scheduled less fatigue less other losses, never
    // below 0); absent without a rate.
    std::optional<double> perExcavatorDay() const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const SiteFactors&) const = default;
};

}  // namespace qrd
