#pragma once
// Which monthly site factors are in force on a day, and which load factor
// turns one truck load of a material into BCM for a loading machine. A load
// factor comes from the first step that has one: the machine's factor for the
// material, for the material's kind, the machine's default, the site's factor
// for the truck class and kind, and last the material's own default.
#include <optional>
#include <utility>

#include <QHash>
#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/machine.h"
#include "app/records/machine_factor.h"
#include "app/records/material.h"
#include "app/records/site_factors.h"
#include "app/records/truck_class_factor.h"

namespace qrd {

enum class FactorOrigin { machineMaterial, machineKind, machineDefault, siteClass, materialDefault };

template <>
struct EnumTraits<FactorOrigin> {
    static constexpr std::string_view typeName = "FactorOrigin";
    static constexpr std::string_view list = "machineMaterial, machineKind, machineDefault, siteClass, materialDefault";
};

namespace factors_lookup {

// The first day of the time's month at 00:00, local.
Instant monthOf(Instant time);
// The month's short English name and the full year, as in "Jan 2026".
QString monthLabel(Instant time);

}  // namespace factors_lookup

// The site factors in force for a month.
struct MonthFactors {
    SiteFactors factors{};
    bool carried = false;  // the row starts in another month and is carried over

    // The first day of the month in which the row starts.
    Instant month() const { return factors_lookup::monthOf(factors.startsOn()); }

    bool operator==(const MonthFactors&) const = default;
};

// Site factor rows answered per site; only the rows of the site asked for
// take part. Ties on a start day go to the row given first.
class SiteFactorsLookup {
public:
    SiteFactorsLookup() = default;
    explicit SiteFactorsLookup(QList<SiteFactors> rows) : rows_(std::move(rows)) {}

    // The row with the latest start on or before the time's calendar day.
    std::optional<SiteFactors> onDay(const QString& siteId, Instant time) const;
    // The row that starts in the time's month (the latest start of them).
    std::optional<SiteFactors> at(const QString& siteId, Instant time) const;
    // The row with the latest start before the first day of the time's month.
    std::optional<SiteFactors> before(const QString& siteId, Instant time) const;
    // What to carry into a month without a row of its own: the row before it,
    // else the earliest row of a later month.
    std::optional<SiteFactors> defaultsFor(const QString& siteId, Instant time) const;
    // The factors in force on the time's day, marked carried when the row
    // starts in another month.
    std::optional<MonthFactors> effective(const QString& siteId, Instant time) const;
    // The site's rows, oldest start first; rows that share a start keep their order.
    QList<SiteFactors> historyOf(const QString& siteId) const;

    const QList<SiteFactors>& rows() const { return rows_; }

private:
    QList<SiteFactors> rows_;
};

// The live machine factor rows, indexed by machine, basis and target.
class MachineFactors {
public:
    MachineFactors() = default;
    // Leaves out ended rows and rows whose factor is not above zero.
    explicit MachineFactors(const QList<MachineFactor>& rows);

    std::optional<MachineFactor> forMaterial(const QString& machineId, const QString& materialId, Instant time) const;
    std::optional<MachineFactor> forKind(const QString& machineId, MaterialKind kind, Instant time) const;
    std::optional<MachineFactor> forDefault(const QString& machineId, Instant time) const;
    // The per-hour factor in force on the day.
    std::optional<double> perHour(const QString& machineId, Instant time) const;

    // The local calendar day of the time, at local midnight.
    static Instant dayOf(Instant time);

    // "<machineId>|<basis>|<target>", the target being "mat:<id>",
    // "kind:<kind>" or "default".
    static QString keyOf(const MachineFactor& row);

private:
    // A dated row that covers the day wins at once (first in order); else the
    // last undated row.
    std::optional<MachineFactor> pick(const QString& key, Instant time) const;

    QHash<QString, QList<MachineFactor>> byKey_;
};

// The site truck-class factor rows by site, class and material kind; a later
// row replaces an earlier one of the same key.
class TruckFactors {
public:
    TruckFactors() = default;
    explicit TruckFactors(const QList<TruckClassFactor>& rows);

    std::optional<TruckClassFactor> rowAt(const QString& siteId, MachineClass machineClass, MaterialKind kind) const;

private:
    QHash<QString, TruckClassFactor> byKey_;
};

// The chosen load factor.
struct FactorPick {
    double value = 0;  // BCM per load
    FactorOrigin origin = FactorOrigin::materialDefault;
    std::optional<MachineFactor> machineFactor{};  // for the three machine steps

    // True when the chosen machine factor is dated.
    bool isTemporary() const {
        return machineFactor && machineFactor->dated();
    }

    bool operator==(const FactorPick&) const = default;
};

// One step of the chain, shown to explain a pick.
struct FactorStep {
    FactorOrigin origin = FactorOrigin::materialDefault;
    std::optional<double> value{};
    std::optional<MachineFactor> machineFactor{};
    std::optional<TruckClassFactor> truckClassFactor{};

    bool operator==(const FactorStep&) const = default;
};

// The machine and truck-class factors a page holds. `at` is the day whose
// factors apply; `siteId` is the current site's id, or empty without one. A
// missing material or machine is passed as a null pointer.
class LoadFactors {
public:
    LoadFactors() = default;
    LoadFactors(const QList<TruckClassFactor>& truckRows, const QList<MachineFactor>& machineRows)
        : machineFactors_(machineRows), truckFactors_(truckRows) {}

    const MachineFactors& machineFactors() const { return machineFactors_; }
    const TruckFactors& truckFactors() const { return truckFactors_; }

    // None without a material.
    std::optional<FactorPick> pickFor(Instant at, const Material* material, const QString& siteId,
                                      const Machine* machine) const;
    // The five steps in chain order, each evaluated; empty without a material.
    QList<FactorStep> stepsFor(Instant at, const Material* material, const QString& siteId,
                               const Machine& machine) const;
    // The picked value, or 1.0 when nothing is picked.
    double defaultFor(Instant at, const Material* material, const QString& siteId, const Machine* machine) const;

private:
    MachineFactors machineFactors_;
    TruckFactors truckFactors_;
};

}  // namespace qrd
