/*
 * Answers which site factors apply to a day and which load factor applies to a machine and
 * material. The site questions share one scan, extreme(), and differ in the accept test and the
 * direction; machine and truck rows are indexed by joined text keys, so storing and looking up
 * must build the key with the same helpers. Times are reduced with monthOf() or dayOf() so that
 * the hour does not affect a comparison. LoadFactors combines both indexes: pickFor() stops at the
 * first step with an answer, while stepsFor() evaluates the same steps in the same order, and the
 * two must be changed together.
 */
#include "app/core/factors_lookup.h"

#include <algorithm>
#include <array>

namespace qrd {

namespace factors_lookup {

// Every time in one local month gives the same moment, so months can be compared as instants: 17
// March 15:30 becomes 1 March 00:00.
Instant monthOf(Instant time) {
    const QDate d = time.toLocal().date();
    return Instant::local(d.year(), d.month(), 1);
}

QString monthLabel(Instant time) {
    // A fixed table keeps the label English whatever the system language is; month() counts from
    // 1, hence the subtraction below.
    static constexpr std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.toLocal().date();
    return QString::fromLatin1(names[static_cast<std::size_t>(d.month() - 1)]) + u' ' + QString::number(d.year());
}

}  // namespace factors_lookup

using factors_lookup::monthOf;

namespace {

// The row the predicate accepts with the greatest (or least) start; the first
// in list order on a tie.
template <class Accept>
std::optional<SiteFactors> extreme(const QList<SiteFactors>& rows, const QString& siteId, bool latest,
                                   Accept accept) {
    // Points into the caller's list, which stays unchanged during the scan; the row is copied on
    // return. bestStart means something only once this is set.
    const SiteFactors* best = nullptr;
    Instant bestStart;
    for (const auto& row : rows) {
        if (row.siteId != siteId) continue;
        const Instant start = row.startsOn();
        if (!accept(start)) continue;
        // The comparison is strict in both directions, so a row with an equal start cannot
        // displace the one found earlier.
        if (!best || (latest ? start > bestStart : start < bestStart)) {
            best = &row;
            bestStart = start;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace

std::optional<SiteFactors> SiteFactorsLookup::onDay(const QString& siteId, Instant time) const {
    const Instant day = MachineFactors::dayOf(time);
    // A row stays in force until a later one starts. With starts on 1 January and 10 March, 5
    // March still gets the January row and 10 March gets the new one.
    return extreme(rows_, siteId, true, [&](Instant start) { return start <= day; });
}

std::optional<SiteFactors> SiteFactorsLookup::at(const QString& siteId, Instant time) const {
    const Instant month = monthOf(time);
    // Compares months, not days, so unlike onDay() a row starting on the 20th also answers for the
    // 5th of that month.
    return extreme(rows_, siteId, true, [&](Instant start) { return monthOf(start).isSameMoment(month); });
}

std::optional<SiteFactors> SiteFactorsLookup::before(const QString& siteId, Instant time) const {
    const Instant month = monthOf(time);
    // A row that starts on the first of the month itself is not before it, because the limit is
    // that day's midnight and the test is strict.
    return extreme(rows_, siteId, true, [&](Instant start) { return start < month; });
}

std::optional<SiteFactors> SiteFactorsLookup::defaultsFor(const QString& siteId, Instant time) const {
    if (auto row = before(siteId, time)) return row;
    const Instant month = monthOf(time);
    // Reached when nothing starts before the month. The search runs for the least start here, so
    // the nearest later month wins; a row of the month asked about does not qualify in either
    // step.
    return extreme(rows_, siteId, false, [&](Instant start) { return monthOf(start) > month; });
}

std::optional<MonthFactors> SiteFactorsLookup::effective(const QString& siteId, Instant time) const {
    if (auto row = onDay(siteId, time)) {
        // A row from 1 January is carried when asked about 5 March, but not when asked about 31
        // January.
        const bool carried = !monthOf(row->startsOn()).isSameMoment(monthOf(time));
        return MonthFactors{*row, carried};
    }
    // With no row starting on or before the day, before() finds nothing either, so an answer here
    // comes from a later month and is marked carried without a check.
    if (auto row = defaultsFor(siteId, time)) return MonthFactors{*row, true};
    return std::nullopt;
}

QList<SiteFactors> SiteFactorsLookup::historyOf(const QString& siteId) const {
    // Pairs each row with its start so that startsOn() runs once per row and not in every
    // comparison of the sort.
    QList<std::pair<Instant, SiteFactors>> keyed;
    for (const auto& row : rows_) {
        if (row.siteId == siteId) keyed.append({row.startsOn(), row});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<SiteFactors> out;
    out.reserve(keyed.size());
    for (auto& [start, row] : keyed) out.append(std::move(row));
    return out;
}

// --- machine factors ---

namespace {

// keyOf() and the lookups both build their keys here; a change of the format in one place alone
// would make rows unfindable.
QString machineKey(const QString& machineId, FactorBasis basis, const QString& target) {
    return machineId + u'|' + enumName(basis) + u'|' + target;
}

// The prefixes keep the three sorts of target apart, so a material whose id reads like a kind's
// name cannot share that kind's key.
QString materialTarget(const QString& materialId) { return QStringLiteral("mat:") + materialId; }
QString kindTarget(MaterialKind kind) { return QStringLiteral("kind:") + enumName(kind); }
QString defaultTarget() { return QStringLiteral("default"); }

// Both ends are inclusive whole days and a missing end is open. A row from 3 May 14:00 to 5 May
// 09:00 covers all of 3, 4 and 5 May.
bool covers(const MachineFactor& row, Instant day) {
    if (row.effectiveFrom && MachineFactors::dayOf(*row.effectiveFrom) > day) return false;
    if (row.effectiveTo && MachineFactors::dayOf(*row.effectiveTo) < day) return false;
    return true;
}

}  // namespace

MachineFactors::MachineFactors(const QList<MachineFactor>& rows) {
    for (const auto& row : rows) {
        if (row.endDate) continue;
        if (!(row.factor > 0)) continue;  // also leaves out a factor that is not a number
        // Appending keeps the rows of a key in the order given, which pick() relies on to settle
        // overlaps.
        byKey_[keyOf(row)].append(row);
    }
}

QString MachineFactors::keyOf(const MachineFactor& row) {
    QString target;
    // A row that names both a material and a kind is filed under the material only, so forKind()
    // does not find it.
    if (row.materialId) {
        target = materialTarget(*row.materialId);
    } else if (row.materialKind) {
        target = kindTarget(*row.materialKind);
    } else {
        target = defaultTarget();
    }
    return machineKey(row.machineId, row.basis, target);
}

Instant MachineFactors::dayOf(Instant time) { return Instant::localMidnight(time.toLocal().date()); }

// Expects a key built by machineKey(). The time is cut to its day once, since covers() compares
// whole days.
std::optional<MachineFactor> MachineFactors::pick(const QString& key, Instant time) const {
    const auto it = byKey_.constFind(key);
    if (it == byKey_.cend()) return std::nullopt;
    const Instant day = dayOf(time);
    const MachineFactor* undated = nullptr;
    for (const auto& row : *it) {
        if (!row.effectiveFrom && !row.effectiveTo) {
            // Only remembered, not returned: a dated row further down the list may still cover the
            // day and has to win. A dated row outside its days is passed over.
            undated = &row;
        } else if (covers(row, day)) {
            return row;
        }
    }
    if (!undated) return std::nullopt;
    return *undated;
}

std::optional<MachineFactor> MachineFactors::forMaterial(const QString& machineId, const QString& materialId,
                                                         Instant time) const {
    return pick(machineKey(machineId, FactorBasis::per_load, materialTarget(materialId)), time);
}

std::optional<MachineFactor> MachineFactors::forKind(const QString& machineId, MaterialKind kind, Instant time) const {
    return pick(machineKey(machineId, FactorBasis::per_load, kindTarget(kind)), time);
}

std::optional<MachineFactor> MachineFactors::forDefault(const QString& machineId, Instant time) const {
    return pick(machineKey(machineId, FactorBasis::per_load, defaultTarget()), time);
}

std::optional<double> MachineFactors::perHour(const QString& machineId, Instant time) const {
    // Asks for the default target only; a per-hour row tied to a material or a kind is not
    // consulted.
    const auto row = pick(machineKey(machineId, FactorBasis::per_hour, defaultTarget()), time);
    if (!row) return std::nullopt;
    return row->factor;
}

// --- truck class factors ---

namespace {

// The constructor and rowAt() share this key, with the parts in the order site, class, kind.
QString truckKey(const QString& siteId, MachineClass machineClass, MaterialKind kind) {
    return siteId + u'|' + enumName(machineClass) + u'|' + enumName(kind);
}

}  // namespace

TruckFactors::TruckFactors(const QList<TruckClassFactor>& rows) {
    for (const auto& row : rows) byKey_.insert(truckKey(row.siteId, row.machineClass, row.materialKind), row);
}

std::optional<TruckClassFactor> TruckFactors::rowAt(const QString& siteId, MachineClass machineClass,
                                                    MaterialKind kind) const {
    const auto it = byKey_.constFind(truckKey(siteId, machineClass, kind));
    if (it == byKey_.cend()) return std::nullopt;
    return *it;
}

// --- load factors ---

std::optional<FactorPick> LoadFactors::pickFor(Instant at, const Material* material, const QString& siteId,
                                               const Machine* machine) const {
    // Even the last step needs the material, so without one there is nothing to fall back on.
    if (!material) return std::nullopt;
    if (machine) {
        if (auto row = machineFactors_.forMaterial(machine->id, material->id, at)) {
            return FactorPick{row->factor, FactorOrigin::machineMaterial, row};
        }
        if (auto row = machineFactors_.forKind(machine->id, material->kind, at)) {
            return FactorPick{row->factor, FactorOrigin::machineKind, row};
        }
        if (auto row = machineFactors_.forDefault(machine->id, at)) {
            return FactorPick{row->factor, FactorOrigin::machineDefault, row};
        }
        const auto truck = truckFactors_.rowAt(siteId, machine->machineClass, material->kind);
        // TruckFactors keeps rows of any factor, unlike MachineFactors, so the above-zero test
        // happens here; a row that fails it lets the material's default through.
        if (truck && truck->factor > 0) return FactorPick{truck->factor, FactorOrigin::siteClass, std::nullopt};
    }
    // Also the direct answer when no machine is given. The default is taken as stored, without an
    // above-zero test.
    return FactorPick{material->defaultFactor, FactorOrigin::materialDefault, std::nullopt};
}

QList<FactorStep> LoadFactors::stepsFor(Instant at, const Material* material, const QString& siteId,
                                        const Machine& machine) const {
    if (!material) return {};
    const auto machineStep = [](FactorOrigin origin, const std::optional<MachineFactor>& row) {
        return FactorStep{origin, row ? std::optional<double>(row->factor) : std::nullopt, row, std::nullopt};
    };
    // The row is passed on in its step even when its factor is not above zero; only the step's
    // value is then left empty.
    const auto truck = truckFactors_.rowAt(siteId, machine.machineClass, material->kind);
    // The order must match the tests in pickFor(), so that the first step with a value is the one
    // picked.
    return {
        machineStep(FactorOrigin::machineMaterial, machineFactors_.forMaterial(machine.id, material->id, at)),
        machineStep(FactorOrigin::machineKind, machineFactors_.forKind(machine.id, material->kind, at)),
        machineStep(FactorOrigin::machineDefault, machineFactors_.forDefault(machine.id, at)),
        FactorStep{FactorOrigin::siteClass,
                   truck && truck->factor > 0 ? std::optional<double>(truck->factor) : std::nullopt, std::nullopt,
                   truck},
        FactorStep{FactorOrigin::materialDefault, material->defaultFactor, std::nullopt, std::nullopt},
    };
}

double LoadFactors::defaultFor(Instant at, const Material* material, const QString& siteId,
                               const Machine* machine) const {
    const auto pick = pickFor(at, material, siteId, machine);
    // pickFor() comes back empty only without a material, so 1.0 stands for that case alone.
    return pick ? pick->value : 1.0;
}

}  // namespace qrd
