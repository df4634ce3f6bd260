// The live hour and the excavators: an hour's BCM, loads and split by kind,
// the target due by now, the projected end of the shift, what the night
// still owes, the per-excavator pace; and each excavator's hour cell, window
// row, pairing, materials and loads needed to hold the pace.
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/core/fmt.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::q;
using dashboard_math::slot;

namespace {

QString numberOr(const std::optional<double>& v) {
    return v ? QString::number(*v) : QStringLiteral("null");
}

QString slotText(const Instant& hour) { return QString::number(slot(hour)); }

// The memo key "<family>|<excavator>|<slot>".
QString excavatorKey(const char* family, const QString& excavator, const Instant& hour) {
    return QLatin1String(family) + u'|' + excavator + u'|' + slotText(hour);
}

// An hour of the per-hour maps as a local instant.
Instant hourOfSlot(qint64 s) { return Instant::fromMSecsSinceEpoch(s, false); }

// A line without a creation time counts as made at the start of 2000, local time.
Instant undated() { return Instant::local(2000, 1, 1); }

}  // namespace

// ---- Text forms --------------------------------------------------------------------------------

QString ExcavatorHourCell::toString() const {
    return QStringLiteral("ExcavatorHourCell(%1, %2, %3)")
        .arg(QString::number(loads), enumText(state), stop ? stop->id : QStringLiteral("null"));
}

QString ExcavatorRow::toString() const {
    return QStringLiteral("ExcavatorRow(%1 BCM, %2 h, %3 BCM/h, %4)")
        .arg(QString::number(bcm), numberOr(hours), numberOr(bcmPerHour),
             byHours ? QStringLiteral("by hours") : QStringLiteral("by loaded hours"));
}

QString PaceLoads::toString() const {
    return QStringLiteral("PaceLoads(%1, %2)")
        .arg(QString::number(loads), mixed ? QStringLiteral("mixed") : QStringLiteral("single"));
}

QString PairedTrucks::toString() const {
    QStringList sortedHauled(hauled.cbegin(), hauled.cend());
    std::sort(sortedHauled.begin(), sortedHauled.end());
    return QStringLiteral("PairedTrucks([%1], hauled [%2], from %3)")
        .arg(paired.join(u','), sortedHauled.join(u','),
             carriedFrom ? carriedFrom->toIso() : QStringLiteral("null"));
}

// ---- File-level rules ------------------------------------------------------------------------------

std::optional<QString> hourKindWords(const KindBcm& byKind) {
    // A single kind would be the whole hour, so there is no split to put into words.
    if (byKind.size() < 2) return std::nullopt;
    QList<double> values;
    for (const auto& [kind, bcm] : byKind) values.append(bcm);
    // The shares are worked out together because rounding them one by one can miss the total:
    // three equal parts at 33.3 add up to 99.9.
    const QList<double> parts = Fmt::sharesAddingUp(values, 1);
    QStringList words;
    for (qsizetype i = 0; i < byKind.size(); ++i) {
        const auto& kind = byKind[i].first;
        // A missing kind is the remainder entry that bcmByKindAt adds for BCM not covered by the
        // three named kinds.
        words.append((kind ? enumName(*kind) : QStringLiteral("other")) + u' ' + Fmt::fixed(parts.value(i), 1));
    }
    return words.join(QStringLiteral(" \u00B7 "));
}

std::optional<double> proRataHourTarget(std::optional<double> target, const Instant& now) {
    if (!target) return std::nullopt;
    // Integer division steps the minute down to the last full quarter: at 44 minutes past it is
    // 30, so a target of 400 gives 200. During the first quarter of an hour the target due is 0.
    const int minute = now.time().minute() / 15 * 15;
    return q(*target * minute / 60);
}

// ---- Production by material ------------------------------------------------------------------------

QHash<QString, double> DashboardAggregate::bcmByMaterial() const { return agg()->bcmByMaterial; }

QHash<QString, QHash<QString, double>> DashboardAggregate::bcmByMachineMaterial() const {
    return agg()->bcmByMachineMaterial;
}

// ---- The live hour ---------------------------------------------------------------------------------

double DashboardAggregate::bcmAt(const Instant& hour) const { return q(agg()->bcmByHour.value(slot(hour), 0)); }

qint64 DashboardAggregate::loadsAt(const Instant& hour) const { return agg()->loadsByHour.value(slot(hour), 0); }

KindBcm DashboardAggregate::bcmByKindAt(const Instant& hour) const {
    return memoize(QStringLiteral("k14byKind|") + slotText(hour), [this, hour] {
        const auto a = agg();
        const qint64 s = slot(hour);
        KindBcm out;
        double counted = 0;
        for (MaterialKind kind : {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle}) {
            const double value = a->bcmByKindHour.value(kind).value(s, 0);
            // The unrounded value is summed, so rounding of the kinds does not leak into the
            // remainder below.
            counted += value;
            const double rounded = q(value);
            if (rounded != 0) out.append({kind, rounded});
        }
        const double rest = q(bcmAt(hour) - counted);
        // The hour's total is already rounded, so a small difference may be rounding alone; below
        // 0.05 it is dropped. The test is on the absolute value, so a negative remainder is listed
        // too.
        if (std::abs(rest) >= 0.05) out.append({std::nullopt, rest});
        return out;
    });
}

// Extends the average rate so far over the hours left. With the fifth hour reached and 30 minutes
// into it, 4.5 hours have passed; 900 BCM of a 12-hour window gives 900 + 200 * 7.5 = 2400.
std::optional<double> DashboardAggregate::projectedShiftEnd() const {
    const int reached = hoursReached();
    const QList<QDateTime> starts = host_.window().hours();
    // This also guards the index below: reached counts from 1, so its hour sits at reached - 1.
    if (reached == 0 || starts.size() < reached) return std::nullopt;
    const double total = totalBcm();
    const auto from = Instant::fromQDateTime(starts[reached - 1]);
    if (!from) return std::nullopt;
    // The clamp keeps the last reached hour between 0 and 60 minutes, so a clock that has run past
    // it cannot stretch the elapsed time.
    const qint64 minutes = std::clamp<qint64>((host_.now() - *from).count() / 60'000'000, 0, 60);
    const double elapsed = (reached - 1) + double(minutes) / 60;
    // In the first half hour a few loads would be multiplied many times over, so no projection is
    // given.
    if (elapsed < 0.5) return std::nullopt;
    const int length = windowWholeHours();
    return q(total + total / elapsed * (length - elapsed));
}

std::optional<double> DashboardAggregate::remaining() const {
    if (planSource() != PlanSource::filed) return std::nullopt;
    return share().remainder;
}

std::optional<double> DashboardAggregate::cardHourly() const {
    const std::optional<double> hourly = hourlyTarget();
    const int excavators = excavatorsCounted();
    // Without a target, or with no excavators to share it, there is no pace; the count must be
    // positive before the division.
    if (!hourly || excavators <= 0) return std::nullopt;
    return q(*hourly / excavators);
}

// ---- Excavator hours -------------------------------------------------------------------------------

std::optional<Downtime> DashboardAggregate::downIn(const QString& excavator, const Instant& hour) const {
    return memoizeQuarter(excavatorKey("k16down", excavator, hour), [this, excavator, hour]() -> std::optional<Downtime> {
        switch (logsheet_rules::hourStateAt(hour, host_.hourNow())) {
            case HourState::current: {
                const auto openSet = open();
                // In the current hour the excavator's own open stop is preferred to a pit-wide
                // one, so the cell shows the more specific stop.
                if (const auto own = openSet->firstByMachine.constFind(excavator);
                    own != openSet->firstByMachine.constEnd()) {
                    return *own;
                }
                return openSet->firstPitWide;
            }
            case HourState::elapsed: {
                // A passed hour cannot be judged by what is open now, so it is checked against the
                // listed stops, including those already resumed.
                const auto conflict = logsheet_rules::stopConflictIn(hour, excavator, measuredAt(), stopFloor(),
                                                                     host_.siteId(), dt()->listedStops);
                if (conflict) return conflict->stop;
                return std::nullopt;
            }
            case HourState::upcoming: break;
        }
        return std::nullopt;
    });
}

ExcavatorHourCell DashboardAggregate::excavatorHourCell(const QString& excavator, const Instant& hour) const {
    const std::optional<Downtime> stop = downIn(excavator, hour);
    // The stop's id is part of the key because the cell is cached apart from downIn. When a stop
    // appears or changes, the key changes with it and the earlier cell is not returned.
    const QString key = excavatorKey("k16", excavator, hour) + u'|' + (stop ? stop->id : QStringLiteral("null"));
    return memoize(key, [this, excavator, hour, stop] { return cellOf(excavator, hour, stop); });
}

ExcavatorHourCell DashboardAggregate::cellOf(const QString& excavator, const Instant& hour,
                                             const std::optional<Downtime>& stop) const {
    const auto a = agg();
    const qint64 s = slot(hour);
    ExcavatorHourCell cell;
    // Loads are filled in whatever state follows, so a cell that is down or stood can still carry
    // a load count.
    cell.loads = a->loadsByExcavatorHour.value(excavator).value(s, 0);
    const bool paired = a->lineExcavatorsByHour.value(s).contains(excavator);
    const bool stood = a->stoodExcavatorsByHour.value(s).contains(excavator);
    const HourState state = logsheet_rules::hourStateAt(hour, host_.hourNow());
    // The first match wins: an hour not yet begun shows nothing else, a stop outranks a stood
    // entry, and a stood entry outranks loads.
    if (state == HourState::upcoming) {
        cell.state = CellState::upcoming;
    } else if (stop) {
        cell.state = CellState::down;
        cell.stop = stop;
    } else if (stood) {
        cell.state = CellState::stood;
    } else if (cell.loads < 1) {
        if (!paired) {
            cell.state = CellState::none;
        } else {
            // A line without loads is quiet while the hour is still running, since loads may yet
            // come, and missing once it has passed.
            cell.state = state == HourState::current ? CellState::quiet : CellState::missing;
        }
    } else {
        cell.state = CellState::loaded;
    }
    return cell;
}

ExcavatorRow DashboardAggregate::excavatorRow(const QString& excavator) const {
    return memoize(QStringLiteral("k16row|") + excavator, [this, excavator] {
        const auto a = agg();
        ExcavatorRow row;
        row.bcm = q(a->bcmByExcavator.value(excavator, 0));
        row.hours = excavatorHours(excavator);
        int loadedHours = 0;
        const QHash<qint64, qint64> bySlot = a->loadsByExcavatorHour.value(excavator);
        // Slots with a count of zero or less are not loaded hours, so corrections that cancel an
        // hour's loads also remove it from the divisor.
        for (qint64 loads : bySlot) {
            if (loads > 0) loadedHours += 1;
        }
        // Recorded hours are preferred if above zero; otherwise loaded hours stand in, so 1200 BCM
        // over 4 loaded hours gives 300. With neither, the rate stays unset.
        row.byHours = row.hours && *row.hours > 0;
        if (row.byHours) {
            row.bcmPerHour = q(row.bcm / *row.hours);
        } else if (loadedHours > 0) {
            row.bcmPerHour = q(row.bcm / loadedHours);
        }
        return row;
    });
}

// ---- Pairing ---------------------------------------------------------------------------------------

QList<LogsheetLine> DashboardAggregate::liveGroup(const QList<LogsheetLine>& lines) {
    if (lines.isEmpty()) return {};
    const Instant kUndated = undated();
    qsizetype latest = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const Instant made = lines[i].createdAt.value_or(kUndated);
        const Instant best = lines[latest].createdAt.value_or(kUndated);
        // Equal times go to the later line in the list, so when no line has a creation time the
        // last one decides.
        if (made >= best) latest = i;
    }
    const QString material = lines[latest].materialId;
    QList<LogsheetLine> out;
    // Age stops mattering once the material is chosen: older lines of the same material stay in
    // the group, and those of other materials are dropped.
    for (const LogsheetLine& l : lines) {
        if (l.materialId == material) out.append(l);
    }
    return out;
}

// Returns the excavator's lines for the hour and, when they were carried over, the hour they came
// from. An empty second value means they belong to the hour itself, or that there are none.
std::pair<QList<LogsheetLine>, std::optional<Instant>> DashboardAggregate::pairLinesAt(const QString& excavator,
                                                                                       const Instant& hour) const {
    if (logsheet_rules::hourStateAt(hour, host_.hourNow()) == HourState::upcoming) return {{}, std::nullopt};
    const auto a = agg();
    const qint64 s = slot(hour);
    const auto own = a->linesByExcavator.constFind(excavator);
    const auto atSlot = [&](qint64 k) {
        QList<LogsheetLine> out;
        if (own == a->linesByExcavator.constEnd()) return out;
        for (const LogsheetLine& l : *own) {
            if (slot(l.hourSlot) == k) out.append(l);
        }
        return out;
    };
    // Once anybody has a line in the hour, nothing is carried. An excavator without one then gets
    // an empty list, not its earlier trucks.
    if (a->lineExcavatorsByHour.contains(s)) return {atSlot(s), std::nullopt};

    // Nobody has paired the hour: the latest earlier hour anybody paired.
    std::optional<qint64> earlier;
    for (auto it = a->lineExcavatorsByHour.cbegin(); it != a->lineExcavatorsByHour.cend(); ++it) {
        if (it.key() < s && (!earlier || it.key() > *earlier)) earlier = it.key();
    }
    // The search stops at that one hour. If X was paired at 07:00 and only Y at 08:00, then at
    // 09:00 Y is carried and X gets nothing.
    if (!earlier || !a->lineExcavatorsByHour.value(*earlier).contains(excavator)) return {{}, std::nullopt};
    return {liveGroup(atSlot(*earlier)), hourOfSlot(*earlier)};
}

std::optional<QString> DashboardAggregate::liveMaterialAt(const QString& excavator, const Instant& hour) const {
    return memoize(excavatorKey("liveMaterial", excavator, hour), [this, excavator, hour]() -> std::optional<QString> {
        // The hour's own lines may mix materials, so the group is narrowed here. Carried lines
        // were narrowed already and pass through unchanged.
        const QList<LogsheetLine> group = liveGroup(pairLinesAt(excavator, hour).first);
        if (group.isEmpty()) return std::nullopt;
        return group.first().materialId;
    });
}

PairedTrucks DashboardAggregate::trucksAt(const QString& excavator, const Instant& hour) const {
    return memoize(excavatorKey("k32", excavator, hour), [this, excavator, hour] {
        const auto [lines, from] = pairLinesAt(excavator, hour);
        const auto a = agg();
        // Loads are looked up in the hour asked for, even when the lines were carried, so a
        // carried truck counts as hauled only if it has loads with this excavator now.
        const QHash<QString, qint64> pairs = a->anyLoadsByHourPair.value(slot(hour));
        PairedTrucks out;
        out.carriedFrom = from;
        for (const LogsheetLine& l : lines) {
            // A truck with two lines, for instance one for each of two materials, is listed once,
            // at its first place.
            if (out.paired.contains(l.truckId)) continue;
            out.paired.append(l.truckId);
            if (pairs.value(Agg::pairKey(excavator, l.truckId), 0) > 0) out.hauled.insert(l.truckId);
        }
        return out;
    });
}

std::optional<PaceLoads> DashboardAggregate::loadsToPace(const QString& excavator, const Instant& hour) const {
    return memoize(excavatorKey("k17", excavator, hour), [this, excavator, hour]() -> std::optional<PaceLoads> {
        const std::optional<double> pace = cardHourly();
        if (!pace || !(*pace > 0)) return std::nullopt;
        const auto [lines, from] = pairLinesAt(excavator, hour);
        if (lines.isEmpty()) return std::nullopt;
        std::optional<double> perLoad;
        // The hour's own lines give the mean of their factors, with equal weight for each line: 40
        // and 50 give 45, so a pace of 450 needs 10 loads. Carried lines take the default factor
        // of their first truck and material instead.
        if (!from) {
            double sum = 0;
            for (const LogsheetLine& l : lines) sum += l.factor;
            perLoad = sum / double(lines.size());
        } else {
            perLoad = defaultFactorFor(lines.first().materialId, lines.first().truckId);
        }
        if (!perLoad || !(*perLoad > 0)) return std::nullopt;
        // A pace that is an exact multiple of the load must not gain a load
        // from the division's last bit: the quotient is taken to 9 decimals.
        const double quotient = std::round(*pace / *perLoad * 1e9) / 1e9;
        QSet<QString> materials;
        for (const LogsheetLine& l : lines) materials.insert(l.materialId);
        // Part of a load cannot be hauled, so 8.2 becomes 9. Carried lines hold one material, so
        // they are never mixed.
        return PaceLoads{.loads = qint64(std::ceil(quotient)), .mixed = materials.size() > 1};
    });
}

std::shared_ptr<const LoadFactors> DashboardAggregate::loadFactors() const {
    return memoize(QStringLiteral("truckFactors"), [this] {
        return std::shared_ptr<const LoadFactors>(
            std::make_shared<LoadFactors>(host_.truckFactors(), host_.machineFactors()));
    });
}

std::optional<FactorPick> DashboardAggregate::factorPickFor(const QString& materialId, const QString& truckId) const {
    const QHash<QString, Material> materials = host_.materialById();
    const auto material = materials.constFind(materialId);
    if (material == materials.constEnd()) return std::nullopt;
    const QHash<QString, Machine> machines = host_.machineById();
    const auto truck = machines.constFind(truckId);
    // An unknown truck is passed on as null, while an unknown material has already ended the
    // lookup. The pointer refers into the local machines hash, which must outlive the pickFor
    // call.
    const Machine* machine = truck == machines.constEnd() ? nullptr : &*truck;
    return loadFactors()->pickFor(windowDay(), &*material, host_.siteId(), machine);
}

std::optional<double> DashboardAggregate::defaultFactorFor(const QString& materialId, const QString& truckId) const {
    const auto pick = factorPickFor(materialId, truckId);
    if (!pick) return std::nullopt;
    return pick->value;
}

// ---- Materials, loads and reasons ------------------------------------------------------------------

QStringList DashboardAggregate::materialsAt(const QString& excavator, const Instant& hour) const {
    return memoize(excavatorKey("materials", excavator, hour), [this, excavator, hour] {
        const qint64 s = slot(hour);
        QList<const ProductionTransaction*> rows;
        QHash<QString, qint64> net;
        for (const ProductionTransaction& t : host_.tx()) {
            if (t.endDate || t.excavatorId != excavator || t.kind == TransactionKind::stood || slot(t.hourSlot) != s) {
                continue;
            }
            rows.append(&t);
            // Loads are netted by material over the hour, so an entry of 3 and a correction of -3
            // cancel out and the material is not shown.
            net[t.materialId] += t.loads;
        }
        QList<const ProductionTransaction*> kept;
        for (const ProductionTransaction* t : rows) {
            if (t->loads > 0 && net.value(t->materialId) > 0) kept.append(t);
        }
        // The stable sort leaves entries captured at the same moment in the order they were read.
        std::stable_sort(kept.begin(), kept.end(), [](const ProductionTransaction* x, const ProductionTransaction* y) {
            return x->capturedAt < y->capturedAt;
        });
        const QHash<QString, Material> materials = host_.materialById();
        QStringList names;
        for (const ProductionTransaction* t : kept) {
            const auto m = materials.constFind(t->materialId);
            if (m == materials.constEnd()) continue;
            // Only neighbouring repeats collapse, so the list follows the changes of material:
            // coal, coal, waste, coal becomes coal, waste, coal.
            if (!names.isEmpty() && names.last() == m->name) continue;
            names.append(m->name);
        }
        // With nothing hauled, the material of the current or carried lines stands in, so a paired
        // excavator can show what it is set to load.
        if (names.isEmpty()) {
            if (const auto live = liveMaterialAt(excavator, hour)) {
                if (const auto m = materials.constFind(*live); m != materials.constEnd()) names.append(m->name);
            }
        }
        return names;
    });
}

qint64 DashboardAggregate::loadsThroughHour(const QString& excavator, const Instant& hour) const {
    return memoize(excavatorKey("k16through", excavator, hour), [this, excavator, hour] {
        const QHash<qint64, qint64> bySlot = agg()->loadsByExcavatorHour.value(excavator);
        const qint64 from = slot(windowStart());
        const qint64 to = slot(windowEnd());
        const qint64 upTo = slot(hour);
        qint64 total = 0;
        for (auto it = bySlot.cbegin(); it != bySlot.cend(); ++it) {
            // The hour asked for is included and the window's end is not. An hour past the window
            // therefore gives the window's total, and one before it gives 0.
            if (it.key() >= from && it.key() < to && it.key() <= upTo) total += *it;
        }
        return total;
    });
}

std::optional<QString> DashboardAggregate::stoodReasonAt(const QString& excavator, const Instant& hour) const {
    const auto a = agg();
    const auto reasons = a->stoodReasonsByHour.constFind(slot(hour));
    // No value means that neither the hour nor this excavator has an entry; an empty reason that
    // was recorded is still returned as text.
    if (reasons == a->stoodReasonsByHour.constEnd()) return std::nullopt;
    const auto it = reasons->constFind(excavator);
    if (it == reasons->constEnd()) return std::nullopt;
    return *it;
}

}  // namespace qrd
