// Production figures: the production sums of the scope, built in one pass,
// and the window's BCM by kind, loads and pushes read from them.
#include "app/core/perf.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::q;
using dashboard_math::sectionKey;
using dashboard_math::slot;

namespace {

// The material is recognised by name, ignoring case and outer spaces, so " Dozer Gain " matches.
// Renaming it would bring its volume into the BCM sums.
bool isDozerGain(const Material& m) { return m.name.trimmed().toLower() == QStringLiteral("dozer gain"); }

}  // namespace

// The order is fixed, excavator first, and the separator keeps ids "1" and "23" apart from "12"
// and "3". Lookups in the pair maps need a key built the same way.
QString DashboardAggregate::Agg::pairKey(const QString& excavatorId, const QString& truckId) {
    return excavatorId + u'|' + truckId;
}

// Lines must be read before transactions, because a transaction gets its section through its line.
// Rollovers carry their own block and are added last, on top of the transaction volumes.
DashboardAggregate::Agg DashboardAggregate::Agg::build(const AggInputs& in) {
    Agg a;
    const auto onWindowShift = [&](const QString& shiftId) { return in.shiftIds.contains(shiftId); };
    const auto isPrevious = [&](const QString& shiftId) {
        return in.previousShiftId && *in.previousShiftId == shiftId;
    };
    // With no section chosen everything passes; with one chosen, a row without a block fails.
    const auto inSection = [&](const std::optional<QString>& block) { return !in.section || block == in.section; };

    QSet<QString> dozerGain;
    for (auto it = in.materialById.cbegin(); it != in.materialById.cend(); ++it) {
        if (isDozerGain(*it)) dozerGain.insert(it.key());
    }

    // Lines: their blocks, the previous shift's and the authors' excavators,
    // then the section's pairings.
    QHash<QString, std::optional<QString>> blockOfLine;
    blockOfLine.reserve(in.lines.size());
    for (const LogsheetLine& line : in.lines) {
        // An ended line never enters `blockOfLine`, so its transactions count as having no block:
        // they are kept when no section is chosen and dropped when one is.
        if (line.endDate) continue;
        const std::optional<QString> block = sectionKey(line.block);
        blockOfLine.insert(line.id, block);
        const bool windowLine = onWindowShift(line.shiftId);
        // These two sets are filled before the section test and so span all sections.
        if (isPrevious(line.shiftId)) a.previousShiftExcavators.insert(line.excavatorId);
        if (line.createdBy && windowLine) a.excavatorsByAuthor[*line.createdBy].insert(line.excavatorId);
        if (!inSection(block)) continue;
        const qint64 s = slot(line.hourSlot);
        // The hourly sets and `linesByExcavator` take lines of any shift in the input; just the
        // sets under `windowLine` are tied to the window.
        a.lineExcavatorsByHour[s].insert(line.excavatorId);
        a.lineTrucksByHour[s].insert(line.truckId);
        a.linesByExcavator[line.excavatorId].append(line);
        if (windowLine) {
            a.excavatorsByShift[line.shiftId].insert(line.excavatorId);
            a.sheetExcavators.insert(line.excavatorId);
        }
    }

    for (const ProductionTransaction& t : in.transactions) {
        if (t.endDate) continue;  // a voided row counts nowhere
        const double b = t.countedBcm();
        const qint64 s = slot(t.hourSlot);
        const bool stood = t.kind == TransactionKind::stood;
        const bool gain = dozerGain.contains(t.materialId);
        const auto line = blockOfLine.constFind(t.lineId);
        const bool section = inSection(line == blockOfLine.constEnd() ? std::nullopt : *line);
        const bool windowTx = onWindowShift(t.shiftId);

        // The previous shift's volume ignores the chosen section, as does its rollover share
        // further down.
        if (isPrevious(t.shiftId) && !stood && !gain) a.previousShiftBcm += b;
        if (windowTx && !stood) a.loadingExcavatorsByHour[s].insert(t.excavatorId);
        if (windowTx) {
            if (stood) a.sheetStoodHours.insert(s);
            a.sheetLoadsByHour[s] += t.loads;
        }
        // Stands before the window test on purpose: the "any" tallies also hold loads from shifts
        // outside the window, unlike `loadsByHour` and its kin.
        if (section && !stood) {
            a.anyLoadsByHourPair[s][pairKey(t.excavatorId, t.truckId)] += t.loads;
            a.anyLoadsByHourExcavator[s][t.excavatorId] += t.loads;
            a.anyLoadsByHourTruck[s][t.truckId] += t.loads;
        }
        if (!windowTx) {
            // The start counts and the end does not, so a row in the window's first hour is not
            // taken as earlier volume.
            if (in.previousHours && !stood && !gain && in.previousHours->start <= t.hourSlot &&
                t.hourSlot < in.previousHours->end) {
                a.bcmBeforeNight += b;
            }
            continue;
        }
        if (!section) continue;

        if (stood) {
            a.stoodExcavatorsByHour[s].insert(t.excavatorId);
            const QString reason = t.reason ? t.reason->trimmed() : QString();
            QHash<QString, QString>& reasons = a.stoodReasonsByHour[s];
            // A later empty reason never wipes an earlier one: "rain" then "" keeps "rain", while
            // "" then "rain" ends as "rain". An excavator that stood without a reason still gets
            // an entry, with an empty text.
            if (!reason.isEmpty() || !reasons.contains(t.excavatorId)) reasons.insert(t.excavatorId, reason);
            a.stoodTrucksByHour[s].insert(t.truckId);
            a.stoodHours.insert(s);
            continue;
        }

        a.loadedHours.insert(s);
        const auto material = in.materialById.constFind(t.materialId);
        // An unknown material has no kind. Its loads still reach the totals, so the loads by kind
        // can add up to less than `totalLoads`.
        const std::optional<MaterialKind> kind =
            material == in.materialById.constEnd() ? std::nullopt : std::optional<MaterialKind>(material->kind);
        a.loadsByHour[s] += t.loads;
        if (kind) {
            a.loadsByKindHour[*kind][s] += t.loads;
            a.loadsByKindShift[*kind][t.shiftId] += t.loads;
        }
        a.loadsByTruck[t.truckId] += t.loads;
        a.loadsByExcavator[t.excavatorId] += t.loads;
        a.loadsByPair[pairKey(t.excavatorId, t.truckId)] += t.loads;
        a.loadsByShift[t.shiftId] += t.loads;
        a.loadsByExcavatorHour[t.excavatorId][s] += t.loads;
        a.loadsByHourTruck[s][t.truckId] += t.loads;
        a.totalLoads += t.loads;
        // Dozer gain rows stop here: five such loads add 5 to `totalLoads` and nothing to the BCM
        // sums.
        if (gain) continue;

        a.bcmByHour[s] += b;
        a.bcmByExcavator[t.excavatorId] += b;
        a.bcmByShift[t.shiftId] += b;
        a.bcmByExcavatorShift[t.excavatorId][t.shiftId] += b;
        a.bcmByExcavatorHour[t.excavatorId][s] += b;
        a.bcmByMaterial[t.materialId] += b;
        a.bcmByMachineMaterial[t.excavatorId][t.materialId] += b;
        // The same volume is booked under the truck as well as the excavator, so a 30 BCM row
        // appears twice in this map. Read it per machine; a sum over all machines would double the
        // haulage.
        a.bcmByMachineMaterial[t.truckId][t.materialId] += b;
        if (!kind) {
            a.unmappedBcm += b;
        } else {
            a.bcmByKind[*kind] += b;
            a.bcmByKindHour[*kind][s] += b;
            a.bcmByKindShift[*kind][t.shiftId] += b;
        }
    }

    for (const Rollover& r : in.rollovers) {
        const std::optional<double> g = r.gain();
        if (isPrevious(r.shiftId)) a.previousShiftBcm += g.value_or(0);
        if (!onWindowShift(r.shiftId)) {
            // Transactions before a night window are picked by hour, but a rollover is picked by
            // its shift id.
            if (in.nightPredecessorId && *in.nightPredecessorId == r.shiftId) a.bcmBeforeNight += g.value_or(0);
            continue;
        }
        if (!inSection(sectionKey(r.block))) continue;
        a.rolloversByMachine[r.machineId] += 1;
        // A push without a gain is still open: it counts among the machine's rollovers but adds no
        // volume.
        if (!g) {
            a.openPushMachineIds.insert(r.machineId);
            a.openPushesByMachine[r.machineId] += 1;
            a.openPushCount += 1;
            continue;
        }
        // A closed push is booked as waste under the `kRolloverGain` key, but not in the hourly or
        // per-excavator sums. With 100 BCM of waste hauled and a push of 20, waste is 120 while
        // `bcmByHour` adds up to 100.
        a.bcmByShift[r.shiftId] += *g;
        a.bcmByKindShift[MaterialKind::waste][r.shiftId] += *g;
        a.bcmByKind[MaterialKind::waste] += *g;
        a.bcmByMaterial[kRolloverGain] += *g;
        a.bcmByMachineMaterial[r.machineId][kRolloverGain] += *g;
        a.rolloverGainSum += *g;
        a.closedPushes += 1;
    }
    return a;
}

std::shared_ptr<const DashboardAggregate::Agg> DashboardAggregate::agg() const {
    return memoize(QStringLiteral("agg"), [this] {
        const QHash<QString, Material> materials = host_.materialById();
        AggInputs in{.lines = host_.lines(),
                     .transactions = host_.tx(),
                     .rollovers = host_.rollovers(),
                     .materialById = materials};
        for (const Shift& s : host_.shiftsInWindow()) in.shiftIds.insert(s.id);
        in.section = sectionChosen();
        in.previousShiftId = host_.previousShiftId();
        // Set for a night shift window alone; for other windows both fields stay unset and
        // `bcmBeforeNight` gains nothing. With 12-hour shifts and a start at 18:00, the earlier
        // span runs from 06:00 to 18:00.
        if (isShiftWindow() && host_.window().kind == ShiftKind::night) {
            const Instant start = windowStart();
            in.previousHours = InstantRange{start.addSecs(-qint64(host_.spec().shiftHours()) * 3600), start};
            in.nightPredecessorId = host_.previousShiftId();
        }
        return std::shared_ptr<const Agg>(
            std::make_shared<Agg>(Perf::slow("dash.agg", [&] { return Agg::build(in); })));
    });
}

double DashboardAggregate::actualBcm() const {
    return memoize(QStringLiteral("k1"), [this] {
        // Starts from the volume of unknown materials, so this figure covers what the sums by kind
        // miss. `q` is applied once, to the finished sum.
        const auto a = agg();
        double total = a->unmappedBcm;
        for (double v : a->bcmByKind) total += v;
        return q(total);
    });
}

double DashboardAggregate::wasteBcm() const {
    return memoize(QStringLiteral("k2"), [this] { return q(agg()->bcmByKind.value(MaterialKind::waste, 0)); });
}

double DashboardAggregate::coalBcm() const {
    return memoize(QStringLiteral("k3"), [this] { return q(agg()->bcmByKind.value(MaterialKind::coal, 0)); });
}

double DashboardAggregate::rehandleBcm() const {
    return memoize(QStringLiteral("k4"), [this] { return q(agg()->bcmByKind.value(MaterialKind::rehandle, 0)); });
}

// Leaves out rehandle and unknown material, unlike `actualBcm`. Waste 100, coal 40, rehandle 10
// and unknown 5 give 140 here, 110 in `tcm` and 155 in `actualBcm`.
double DashboardAggregate::totalBcm() const { return q(wasteBcm() + coalBcm()); }

double DashboardAggregate::tcm() const { return q(wasteBcm() + rehandleBcm()); }

std::optional<double> DashboardAggregate::rolloverGain() const {
    const auto a = agg();
    // Tests the count, not the sum, so closed pushes that gained 0 give 0, and none means no push
    // was closed.
    if (a->closedPushes <= 0) return std::nullopt;
    return q(a->rolloverGainSum);
}

double DashboardAggregate::unknownMaterialBcm() const { return q(agg()->unmappedBcm); }

// Includes dozer gain loads and those of unknown materials, but not stood rows or rows outside the
// chosen section.
qint64 DashboardAggregate::loads() const { return agg()->totalLoads; }

}  // namespace qrd
