#include "app/modules/reports/hourly_report_figures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QHash>

#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"

namespace qrd {

QString labelOf(KindBucket bucket) {
    switch (bucket) {
    case KindBucket::coal: return QStringLiteral("Coal");
    case KindBucket::waste: return QStringLiteral("Waste");
    case KindBucket::rehandle: return QStringLiteral("Rehandle");
    case KindBucket::other: break;
    }
    return QStringLiteral("Other");
}

KindBucket kindBucketOf(const Material* material) {
    if (!material) return KindBucket::other;
    switch (material->kind) {
    case MaterialKind::coal: return KindBucket::coal;
    case MaterialKind::waste: return KindBucket::waste;
    case MaterialKind::rehandle: return KindBucket::rehandle;
    }
    return KindBucket::other;
}

QString ShiftWords::of(ShiftKind kind) { return kind == ShiftKind::day ? day : night; }

std::optional<double> HourlyReport::rolloverBcm() const {
    std::optional<double> sum;
    for (const RolloverLine& r : rollovers) {
        if (!r.closingHours) continue;
        sum = sum.value_or(0) + (*r.closingHours - r.openingHours) * r.bcmFactor;
    }
    return sum;
}

namespace hourly_report_figures {
namespace {

// Materials with no sort order of their own sort after every other.
constexpr qint64 kNoSortOrder = 1048576;
constexpr qint64 kHourSecs = 3600;

// The hour key of an instant: its milliseconds since the epoch, rounded down.
qint64 slot(const Instant& t) { return t.msecsSinceEpoch(); }

// A row of the shift with its hour key worked out once.
template <class Row>
struct Keyed {
    const Row* row;
    qint64 key;
};
using ShiftTx = QList<Keyed<ProductionTransaction>>;
using ShiftLines = QList<Keyed<LogsheetLine>>;

// The loads, BCM and material names of one kind, while they are summed.
struct KindSum {
    qint64 loads = 0;
    double bcm = 0;
    QSet<QString> materials{};
};
// Ordered by bucket, which is the order of the kind lines.
using KindSums = std::map<KindBucket, KindSum>;

// What the steps of one call share: the indexes by id and the shift's rows.
struct Scope {
    const HourlyReportInputs& in;
    QHash<QString, const Machine*> machines{};
    QHash<QString, const Material*> materials{};
    QHash<QString, const AppUser*> users{};
    QHash<QString, qint64> sortOrders{};  // the first material of each name
    ShiftTx tx{};
    ShiftLines lines{};
    QHash<QString, ShiftTx> txOf{};        // the shift's transactions by digger
    QHash<QString, ShiftLines> linesOf{};  // the shift's lines by digger
    qint64 k = 0;
    Instant hourEnd{};
    QHash<QString, QSet<QString>> diggersOfTruck{};
    bool open = false;
    std::optional<double> plannedRate{};

    QString machineLabel(const QString& id) const {
        const Machine* m = machines.value(id);
        return m ? m->fleetNo : id;
    }
};

// The sort order of the first material of that name; unknown names last.
qint64 sortOrderOf(const Scope& s, const QString& name) { return s.sortOrders.value(name, kNoSortOrder); }

// Names by material sort order, then by name.
void sortNames(const Scope& s, QStringList& names) {
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const qint64 oa = sortOrderOf(s, a), ob = sortOrderOf(s, b);
        return oa != ob ? oa < ob : a < b;
    });
}

void addKind(const Scope& s, KindSums& sums, const ProductionTransaction& t) {
    const Material* material = s.materials.value(t.materialId);
    KindSum& sum = sums[kindBucketOf(material)];
    sum.loads += t.loads;
    sum.bcm += t.countedBcm();
    if (material) sum.materials.insert(material->name);
}

// The kinds in bucket order, leaving out a kind that nets to nothing.
QList<KindShare> shares(const Scope& s, const KindSums& sums) {
    QList<KindShare> out;
    for (const auto& [bucket, sum] : sums) {
        if (sum.loads == 0 && std::abs(sum.bcm) < 0.005) continue;
        QStringList names(sum.materials.begin(), sum.materials.end());
        sortNames(s, names);
        out.append(KindShare{bucket, sum.loads, sum.bcm, names});
    }
    return out;
}

std::optional<QString> nameOf(const Scope& s, const std::optional<QString>& userId) {
    if (!userId) return std::nullopt;
    const AppUser* u = s.users.value(*userId);
    if (!u) return std::nullopt;
    const QString full = u->fullName.value_or(QString()).trimmed();
    if (!full.isEmpty()) return full;
    QStringList parts;
    for (const auto& part : {u->firstName, u->lastName}) {
        const QString p = part.value_or(QString()).trimmed();
        if (!p.isEmpty()) parts.append(p);
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(u' ');
}

bool byTime(const Downtime* a, const Downtime* b) {
    if (a->stoppedAt != b->stoppedAt) return a->stoppedAt < b->stoppedAt;
    if (a->capturedAt != b->capturedAt) return a->capturedAt < b->capturedAt;
    return a->id < b->id;
}

HourlyDelay delayOf(const Downtime& stop, std::optional<QString> fleetNo) {
    return HourlyDelay{std::move(fleetNo), stop.category, stop.description, stop.stoppedAt.toLocal(),
                       stop.resumedAt ? std::optional<Instant>(stop.resumedAt->toLocal()) : std::nullopt};
}

// The stops in time order, each labelled by `label`.
template <class Label>
QList<HourlyDelay> delaysOf(QList<const Downtime*> stops, const Label& label) {
    std::sort(stops.begin(), stops.end(), byTime);
    QList<HourlyDelay> out;
    out.reserve(stops.size());
    for (const Downtime* d : stops) out.append(delayOf(*d, label(*d)));
    return out;
}

// The digger's first (or last) load of the shift up to this hour: the hour
// slot of its earliest (latest) load, and in that slot the earliest (latest)
// load captured inside the slot itself.
std::optional<LoadTime> edgeLoad(const Scope& s, const ShiftTx& own, bool first) {
    std::optional<qint64> edge;
    for (const auto& [t, key] : own) {
        if (t->loads <= 0 || key > s.k) continue;
        if (!edge || (first ? key < *edge : key > *edge)) edge = key;
    }
    if (!edge) return std::nullopt;
    const Instant start = Instant::fromMSecsSinceEpoch(*edge).toLocal();
    const Instant end = start.addSecs(kHourSecs);
    std::optional<Instant> at;
    for (const auto& [t, key] : own) {
        if (t->loads <= 0 || key != *edge) continue;
        if (t->capturedAt < start || !(t->capturedAt < end)) continue;
        if (!at || (first ? t->capturedAt < *at : t->capturedAt > *at)) at = t->capturedAt;
    }
    return LoadTime{start, at ? std::optional<Instant>(at->toLocal()) : std::nullopt};
}

std::optional<LoadTime> firstLoad(const Scope& s, const ShiftTx& own) { return edgeLoad(s, own, true); }
std::optional<LoadTime> lastLoad(const Scope& s, const ShiftTx& own) { return edgeLoad(s, own, false); }

HourlyDigger digger(const Scope& s, const QString& d, const QString& label) {
    HourlyDigger out;
    out.fleetNo = label;
    const ShiftTx own = s.txOf.value(d);
    const ShiftLines ownLines = s.linesOf.value(d);

    // 1. Its captured rows in the hour.
    bool hasRecord = false;
    double bcm = 0;
    QStringList truckOrder;
    QHash<QString, qint64> truckLoads;
    QSet<QString> materialIds;
    QSet<QString> blocks;
    KindSums sums;
    const auto countTruck = [&](const QString& truck, qint64 loads) {
        auto it = truckLoads.find(truck);
        if (it == truckLoads.end()) {
            truckOrder.append(truck);
            truckLoads.insert(truck, loads);
        } else {
            *it += loads;
        }
    };
    for (const auto& [t, key] : own) {
        if (key != s.k) continue;
        hasRecord = true;
        if (t->kind == TransactionKind::stood) {
            const QString reason = t->reason.value_or(QString()).trimmed();
            if (!reason.isEmpty() && !out.stoodReason) out.stoodReason = reason;
            continue;
        }
        countTruck(t->truckId, t->loads);
        bcm += t->countedBcm();
        materialIds.insert(t->materialId);
        addKind(s, sums, *t);
    }
    // 2. Its lines in the hour.
    for (const auto& [l, key] : ownLines) {
        if (key != s.k) continue;
        const QString block = l->block.value_or(QString()).trimmed();
        if (!block.isEmpty()) blocks.insert(block);
        materialIds.insert(l->materialId);
        countTruck(l->truckId, 0);
    }
    // 3. The trucks.
    QList<TruckLoads> trucks;
    qint64 total = 0;
    for (const QString& truck : truckOrder) {
        QStringList others;
        for (const QString& other : s.diggersOfTruck.value(truck)) {
            if (other != d) others.append(s.machineLabel(other));
        }
        std::sort(others.begin(), others.end());
        const qint64 loads = truckLoads.value(truck);
        total += loads;
        trucks.append(TruckLoads{s.machineLabel(truck), loads, others});
    }
    std::stable_sort(trucks.begin(), trucks.end(),
                     [](const TruckLoads& a, const TruckLoads& b) { return a.truck < b.truck; });
    // 4. What it did.
    if (!hasRecord) out.state = DiggerState::noRecord;
    else if (!out.stoodReason || total != 0) out.state = DiggerState::loaded;
    else out.state = DiggerState::stood;
    // 5. Materials and blocks.
    QStringList names;
    for (const QString& id : materialIds) {
        if (const Material* m = s.materials.value(id)) names.append(m->name);
    }
    sortNames(s, names);
    if (!names.isEmpty()) out.material = names.join(QStringLiteral(" / "));
    QStringList blockList(blocks.begin(), blocks.end());
    std::sort(blockList.begin(), blockList.end());
    if (!blockList.isEmpty()) out.block = blockList.join(QStringLiteral(" / "));
    // 6. Load times; the last only on the last hour of an ended shift.
    out.firstLoad = firstLoad(s, own);
    if (!s.open && !(s.hourEnd < s.in.shift.endsAt)) out.lastLoad = lastLoad(s, own);
    // 7. Figures.
    if (out.state != DiggerState::noRecord) {
        out.trucks = trucks;
        out.loads = total;
        out.bcm = bcm;
        out.shares = shares(s, sums);
    }
    out.plannedRate = s.plannedRate;
    // 8. Its own stops that touch the hour.
    QList<const Downtime*> stops;
    for (const Downtime& stop : s.in.stops) {
        if (stop.endDate || stop.machineId != d) continue;
        if (stop.stoppedAt < s.in.shift.startsAt || !(stop.stoppedAt < s.hourEnd)) continue;
        if (stop.resumedAt && !(*stop.resumedAt > s.in.hour)) continue;
        stops.append(&stop);
    }
    out.delays = delaysOf(stops, [&](const Downtime&) { return std::optional<QString>(label); });
    return out;
}

}  // namespace

HourlyReport hourlyReport(const HourlyReportInputs& in) {
    Scope s{in};
    const Shift& shift = in.shift;

    // 1. The hour.
    s.hourEnd = in.hour.addSecs(kHourSecs);
    s.k = slot(in.hour);

    // 2. Indexes by id; a later row replaces an earlier one.
    for (const Machine& m : in.machines) s.machines.insert(m.id, &m);
    for (const Material& m : in.materials) {
        s.materials.insert(m.id, &m);
        if (!s.sortOrders.contains(m.name)) s.sortOrders.insert(m.name, m.sortOrder);
    }
    for (const AppUser& u : in.users) s.users.insert(u.id, &u);

    // 3. The shift's live rows.
    for (const ProductionTransaction& t : in.transactions) {
        if (t.siteId != in.siteId || t.shiftId != shift.id || t.endDate) continue;
        const Keyed<ProductionTransaction> row{&t, slot(t.hourSlot)};
        s.tx.append(row);
        s.txOf[t.excavatorId].append(row);
    }
    for (const LogsheetLine& l : in.lines) {
        if (l.siteId != in.siteId || l.shiftId != shift.id || l.endDate) continue;
        const Keyed<LogsheetLine> row{&l, slot(l.hourSlot)};
        s.lines.append(row);
        s.linesOf[l.excavatorId].append(row);
    }

    // 4. The diggers of the hour, from its lines and then its transactions.
    QStringList found;
    QSet<QString> seen;
    const auto find = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            found.append(id);
        }
    };
    for (const auto& [l, key] : s.lines) {
        if (key == s.k) find(l->excavatorId);
    }
    for (const auto& [t, key] : s.tx) {
        if (key == s.k) find(t->excavatorId);
    }
    QStringList shown;
    for (const QString& id : found) {
        if (!in.diggers || in.diggers->contains(id)) shown.append(id);
    }

    // 5. The diggers each truck had loads at this hour, whatever the filter.
    for (const auto& [t, key] : s.tx) {
        if (key == s.k && t->loads != 0) s.diggersOfTruck[t->truckId].insert(t->excavatorId);
    }

    // 6. The planned rate of the shift's date.
    if (const auto f = SiteFactorsLookup(in.factors).effective(in.siteId, shift.shiftDate.toLocal())) {
        s.plannedRate = f->factors.bcmPerHour;
    }

    // 7.
    s.open = in.now < shift.endsAt;

    HourlyReport r;
    r.filtered = shown.size() < found.size();

    // 8. One row per shown digger, by fleet number.
    for (const QString& d : shown) r.diggers.append(digger(s, d, s.machineLabel(d)));
    std::stable_sort(r.diggers.begin(), r.diggers.end(),
                     [](const HourlyDigger& a, const HourlyDigger& b) { return a.fleetNo < b.fleetNo; });

    // 9. The hour's totals over the diggers with a record.
    KindSums hourSums;
    for (const HourlyDigger& dg : r.diggers) {
        if (!dg.bcm) continue;
        r.totalBcm = r.totalBcm.value_or(0) + *dg.bcm;
        if (dg.plannedRate) r.plannedBcm = r.plannedBcm.value_or(0) + *dg.plannedRate;
        for (const KindShare& share : dg.shares) {
            KindSum& sum = hourSums[share.bucket];
            sum.loads += share.loads;
            sum.bcm += share.bcm;
            for (const QString& name : share.materials) sum.materials.insert(name);
        }
    }
    r.shares = shares(s, hourSums);

    // 10. The shift so far, up to and including the hour.
    QStringList materialOrder;
    QHash<QString, double> bcmOfMaterial;
    KindSums soFar;
    for (const auto& [t, key] : s.tx) {
        if (key > s.k || t->loads == 0) continue;
        if (in.diggers && !in.diggers->contains(t->excavatorId)) continue;
        auto it = bcmOfMaterial.find(t->materialId);
        if (it == bcmOfMaterial.end()) {
            materialOrder.append(t->materialId);
            bcmOfMaterial.insert(t->materialId, t->countedBcm());
        } else {
            *it += t->countedBcm();
        }
        addKind(s, soFar, *t);
    }
    for (const QString& id : materialOrder) {
        const Material* m = s.materials.value(id);
        r.progressive.append(ProgressiveLine{m ? m->name : id, bcmOfMaterial.value(id)});
    }
    std::stable_sort(r.progressive.begin(), r.progressive.end(),
                     [&](const ProgressiveLine& a, const ProgressiveLine& b) {
                         const qint64 oa = sortOrderOf(s, a.material), ob = sortOrderOf(s, b.material);
                         return oa != ob ? oa < ob : a.material < b.material;
                     });
    r.progressiveShares = shares(s, soFar);

    // 11. The site's stops begun in the shift before the hour ended.
    QList<const Downtime*> stops;
    for (const Downtime& stop : in.stops) {
        if (stop.siteId != in.siteId || stop.endDate) continue;
        if (stop.stoppedAt < shift.startsAt || !(stop.stoppedAt < s.hourEnd)) continue;
        stops.append(&stop);
    }
    r.delays = delaysOf(stops, [&](const Downtime& stop) -> std::optional<QString> {
        if (!stop.machineId) return std::nullopt;
        return s.machineLabel(*stop.machineId);
    });

    // 12. The heading.
    r.site = in.site;
    r.date = shift.shiftDate.toLocal();
    if (shift.crew) r.crew = enumName(*shift.crew);
    r.shiftWord = ShiftWords::of(shift.shiftType);
    r.clerk = nameOf(s, shift.tallyClerkId);
    r.supervisor = nameOf(s, shift.supervisorId);
    r.hour = in.hour;
    r.hourEnd = s.hourEnd;
    r.now = in.now;
    r.running = !(in.now < in.hour) && in.now < s.hourEnd;
    r.minutesIn = (in.now - in.hour).count() / 60'000'000;

    // 13. The shift's rollovers captured before the hour ended.
    QList<std::pair<QString, const Rollover*>> labelled;
    for (const Rollover& ro : in.rollovers) {
        if (ro.shiftId == shift.id && ro.capturedAt < s.hourEnd) labelled.append({s.machineLabel(ro.machineId), &ro});
    }
    std::stable_sort(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->openingHours < b.second->openingHours;
    });
    for (const auto& [label, ro] : labelled) {
        r.rollovers.append(RolloverLine{label, ro->openingHours, ro->closingHours, ro->bcmFactor, ro->block});
    }
    return r;
}

bool splitByKind(const QList<KindShare>& shares) { return shares.size() >= 2; }

QList<KindShare> sharesAsPrinted(const QList<KindShare>& shares, int decimals) {
    QList<double> values;
    values.reserve(shares.size());
    for (const KindShare& share : shares) values.append(share.bcm);
    const QList<double> printed = Fmt::sharesAddingUp(values, decimals);
    QList<KindShare> out = shares;
    for (qsizetype i = 0; i < out.size(); ++i) out[i].bcm = printed[i];
    return out;
}

}  // namespace hourly_report_figures

}  // namespace qrd
