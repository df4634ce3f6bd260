// The sheet's read side: the indexes of the loaded rows, the lookups the
// grid and the commands share, the site's machines and materials, the load
// queries and the load factors a new line freezes. Nothing here writes.
#include <QRegularExpression>
#include <algorithm>

#include "app/core/machine_buckets.h"
#include "app/core/site_machines.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::localOf;

namespace {

// A missing creation instant sorts as the first of January 2000, local.
Instant createdOf(const LogsheetLine& line) {
    static const Instant kEarliest = Instant::local(2000, 1, 1);
    return line.createdAt ? *line.createdAt : kEarliest;
}

// Writes a missing value as a word, so that in signatures and card keys it differs from one that
// is present but empty.
QString orNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString orNull(const std::optional<Instant>& v) { return v ? v->toIso() : QStringLiteral("null"); }
template <class E>
QString orNull(const std::optional<E>& v) {
    return v ? enumName(*v) : QStringLiteral("null");
}

// The hour's tally, or none.
const HourTally* tallyOf(const TxIndex& index, const Instant& hour) {
    // The pointer leads into the index, so a caller must hold the index's shared pointer for as
    // long as it uses the tally.
    auto it = index.tallies.constFind(hour.msecsSinceEpoch());
    return it == index.tallies.constEnd() ? nullptr : &*it;
}

}  // namespace

// ---- indexes and lookups ----------------------------------------------------------

void TxIndex::indexFrom(qsizetype from) {
    // Read through a const view: a non-const access would detach the rows
    // from the list they share.
    const QList<ProductionTransaction>& rows = this->rows;
    // Collects the hours that gained a row; only their tallies are counted again.
    QSet<qint64> touched;
    for (qsizetype i = from; i < rows.size(); ++i) {
        const ProductionTransaction& t = rows[i];
        // Rows that do not count never enter the index, so no lookup through it has to filter them
        // again.
        if (!t.counts()) continue;
        const qint64 slot = t.hourSlot.msecsSinceEpoch();
        // The index stores positions in the list, not copies of rows. They stay right only because
        // new rows are added at the end.
        bySlot[slot].append(i);
        byLine[t.lineId].append(i);
        touched.insert(slot);
    }
    // Each touched hour's rows grouped by unit, truck and pair, summed by the rules.
    for (const qint64 slot : touched) {
        QHash<QString, QList<qsizetype>> byUnit, byTruck;
        QHash<UnitTruck, QList<qsizetype>> byPair;
        // Reads all of the hour's rows, not just the new ones, because a group's net is worked out
        // by the rules from the group as a whole.
        for (qsizetype i : bySlot.value(slot)) {
            const ProductionTransaction& t = rows[i];
            byUnit[t.excavatorId].append(i);
            byTruck[t.truckId].append(i);
            byPair[UnitTruck{t.excavatorId, t.truckId}].append(i);
        }
        HourTally h;
        for (auto it = byUnit.cbegin(); it != byUnit.cend(); ++it) {
            h.loadsByUnit.insert(it.key(), logsheet_rules::netLoads(TxRows(rows, *it)));
            h.bcmByUnit.insert(it.key(), logsheet_rules::netBcm(TxRows(rows, *it)));
        }
        for (auto it = byTruck.cbegin(); it != byTruck.cend(); ++it)
            h.loadsByTruck.insert(it.key(), logsheet_rules::netLoads(TxRows(rows, *it)));
        for (auto it = byPair.cbegin(); it != byPair.cend(); ++it) {
            h.loadsByPair.insert(it.key(), logsheet_rules::netLoads(TxRows(rows, *it)));
            h.bcmByPair.insert(it.key(), logsheet_rules::netBcm(TxRows(rows, *it)));
        }
        // Replaces the hour's earlier tally. If an hour of four rows gains a fifth, all five are
        // summed afresh, so nothing is counted twice.
        tallies.insert(slot, std::move(h));
    }
}

std::shared_ptr<const TxIndex> LogsheetController::txIndex() const {
    // The copy the index holds shares the list's rows until `tx` changes.
    if (txIndex_ && txIndex_->rows.isSharedWith(tx()) && txIndex_->rows.size() == tx().size()) return txIndex_;
    auto index = std::make_shared<TxIndex>();
    // Copying the list only shares its storage, which is also what lets the test above recognise
    // an index that is still current.
    index->rows = tx();
    index->indexFrom(0);
    // Counts full builds only; the one-row step in appendTx leaves it alone.
    ++txIndexBuilds_;
    txIndex_ = std::move(index);
    return txIndex_;
}

// Adds a row and carries the index forward with it, so entering one load does not mean reading
// every row again.
void LogsheetController::appendTx(const ProductionTransaction& row) {
    tx.mutate([this, &row](QList<ProductionTransaction>& list) {
        // Must be asked before the append, which detaches the list from the storage the index
        // shares.
        const bool indexed = txIndex_ && txIndex_->rows.isSharedWith(list) && txIndex_->rows.size() == list.size();
        list.append(row);
        // With no current index there is nothing to extend; txIndex builds one when it is next
        // asked.
        if (!indexed) return;
        // The index of the list before it, with the one row read: its hour's
        // tallies are counted again, the other hours' kept.
        auto index = std::make_shared<TxIndex>(*txIndex_);
        // Shares the grown list again, so txIndex accepts this index as current. Working on a copy
        // leaves the older index unchanged for whoever still holds it.
        index->rows = list;
        index->indexFrom(list.size() - 1);
        txIndex_ = std::move(index);
    });
}
QHash<QString, Material> LogsheetController::materialById() {
    return memoize<QHash<QString, Material>>(QStringLiteral("materialById"), [this] {
        QHash<QString, Material> out;
        // If an id occurs twice, the later row replaces the earlier one.
        for (const Material& m : materials()) out.insert(m.id, m);
        return out;
    });
}

// The shared way from a machine id to its row; as with materials, the last row with an id wins.
QHash<QString, Machine> LogsheetController::machineById() {
    return memoize<QHash<QString, Machine>>(QStringLiteral("machineById"), [this] {
        QHash<QString, Machine> out;
        for (const Machine& m : machines()) out.insert(m.id, m);
        return out;
    });
}

// The slot is matched by its exact milliseconds, so the hour passed in must be the same instant as
// the rows' hourSlot.
TxRows LogsheetController::rowsAt(const Instant& hour) const { return txIndex()->atSlot(hour.msecsSinceEpoch()); }

TxRows LogsheetController::rowsFor(const QString& lineId) const { return txIndex()->ofLine(lineId); }

std::optional<Material> LogsheetController::material(const QString& id) {
    // The local copy keeps the hash alive while the iterator points into it; the row itself is
    // returned by value.
    const auto byId = materialById();
    auto it = byId.constFind(id);
    if (it == byId.constEnd()) return std::nullopt;
    return *it;
}

std::optional<Machine> LogsheetController::machine(const QString& id) {
    const auto byId = machineById();
    auto it = byId.constFind(id);
    if (it == byId.constEnd()) return std::nullopt;
    return *it;
}

// The hour's saved lines: this site, still live, same slot. Proposals are never among them, and
// linesFor uses that to decide whether to carry.
QList<LogsheetLine> LogsheetController::persistedLinesFor(const Instant& hour) const {
    const auto s = site();
    if (!s) return {};
    QList<LogsheetLine> out;
    for (const LogsheetLine& l : lines()) {
        if (l.siteId == s->id && l.isLive() && sameSlot(l.hourSlot, hour)) out.append(l);
    }
    return out;
}

// Oldest first. Lines made at the same instant keep their order, and those without a creation time
// come first.
QList<LogsheetLine> LogsheetController::byCreation(QList<LogsheetLine> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const LogsheetLine& a, const LogsheetLine& b) { return createdOf(a) < createdOf(b); });
    return list;
}

// ---- the site's machines and materials ----------------------------------------------

QList<Machine> LogsheetController::atSite(const std::function<bool(const Machine&)>& test) const {
    const auto s = site();
    if (!s) return {};
    // Machines that are not selectable are removed before the caller's test runs, so the test need
    // only ask about the kind of machine.
    return machinesOfSite(machines(), s->id, [&test](const Machine& m) { return m.isSelectable() && test(m); });
}

QList<Machine> LogsheetController::excavators() const {
    return atSite([](const Machine& m) { return isLoader(m); });
}

QList<Machine> LogsheetController::trucks() const {
    return atSite([](const Machine& m) { return isHauler(m); });
}

// Machines that work by hours alone. Those that neither load nor haul always belong; a loader or
// hauler belongs only while it is in no pair this shift.
QList<Machine> LogsheetController::hoursOnlyFleet() {
    const QSet<QString> paired = pairedThisShift();
    return atSite([&paired](const Machine& m) {
        const bool pairs = isLoader(m) || isHauler(m);
        return !pairs || !paired.contains(m.id);
    });
}

QList<Material> LogsheetController::siteMaterials() const {
    const auto s = site();
    if (!s) return {};
    // Counts how many live lines use each material, over all loaded lines.
    QHash<QString, int> used;
    for (const LogsheetLine& l : lines()) {
        if (l.isLive()) used[l.materialId] += 1;
    }
    QList<Material> out;
    for (const Material& m : materials()) {
        if (m.active && m.offeredAt(s->id)) out.append(m);
    }
    // Most used first, then by sort order, then by name. A material on five lines comes before one
    // on two, whatever their sort orders.
    std::stable_sort(out.begin(), out.end(), [&used](const Material& a, const Material& b) {
        const int ua = used.value(a.id), ub = used.value(b.id);
        if (ua != ub) return ua > ub;
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return out;
}

std::optional<Material> LogsheetController::defaultMaterial() const {
    const QList<Material> offered = siteMaterials();
    if (offered.isEmpty()) return std::nullopt;
    // The first offered material is the most used one, so the default follows what the sheet
    // already holds.
    return offered.first();
}

// Tells "not read yet" from "read and empty". Plain loading counts only while there is no shift;
// when the server is still expected, rows already held for the shift are enough to call it read.
bool LogsheetController::unread() const {
    if (scopeLoading()) return true;
    if (loading() && !shift()) return true;
    if (expectingServer()) return !holdsRows();
    return false;
}

// A shift by itself is not enough: at least one line, load, reading or push must carry its id.
bool LogsheetController::holdsRows() const {
    const auto s = shift();
    if (!s) return false;
    auto holds = [&id = s->id](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&id](const auto& row) { return row.shiftId == id; });
    };
    return holds(lines()) || holds(tx()) || holds(readings()) || holds(rollovers());
}

// ---- load queries -----------------------------------------------------------------------

QString LogsheetController::materialName(const QString& materialId) {
    // An unknown material is shown as dashes, so a cell never stays blank.
    if (auto m = material(materialId)) return m->name;
    return QStringLiteral("--");
}

// Loads for one excavator and truck in one hour, taken from the tally and not summed on each call.
// An hour or pair without counted rows gives zero.
qint64 LogsheetController::cellLoads(const Instant& hour, const QString& excavatorId, const QString& truckId) {
    const auto index = txIndex();
    const HourTally* h = tallyOf(*index, hour);
    return h ? h->loadsByPair.value(UnitTruck{excavatorId, truckId}) : 0;
}

double LogsheetController::cellBcm(const Instant& hour, const QString& excavatorId, const QString& truckId) {
    const auto index = txIndex();
    const HourTally* h = tallyOf(*index, hour);
    return h ? h->bcmByPair.value(UnitTruck{excavatorId, truckId}) : 0;
}

qint64 LogsheetController::truckLoadsAt(const Instant& hour, const QString& truckId) {
    // Holding the index in a local keeps the tally pointer below valid.
    const auto index = txIndex();
    const HourTally* h = tallyOf(*index, hour);
    return h ? h->loadsByTruck.value(truckId) : 0;
}

qint64 LogsheetController::loadsThisShiftFor(const QString& machineId) {
    (void)revision();  // a watching view is rebuilt on every change
    const QString id = shiftId();
    qint64 sum = 0;
    for (const ProductionTransaction& t : tx()) {
        // The machine may stand on either side of the pair. It is a single test, so a row is added
        // once at most.
        if (t.counts() && t.shiftId == id && (t.excavatorId == machineId || t.truckId == machineId)) sum += t.loads;
    }
    return sum;
}

// Works on its own copy, so the rows are dropped from the result and not from the sheet.
QList<ProductionTransaction> LogsheetController::unendedTx() const {
    QList<ProductionTransaction> out = tx();
    out.removeIf([](const ProductionTransaction& t) { return !t.counts(); });
    return out;
}

// Reads back the number of the load a correction re-booked. Only a correction whose reason starts
// in the given form qualifies: "Load 12 was ..." gives 12, other text gives none.
std::optional<qint64> LogsheetController::rebookedLoad(const ProductionTransaction& row) {
    if (row.kind != TransactionKind::correction) return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^Load (\\d+) was "));
    const auto match = pattern.match(row.reason.value_or(QString()));
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    // A typed reason may hold more digits than a number holds: none then.
    const qint64 number = match.capturedView(1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return number;
}

// ---- load factors ----------------------------------------------------------------------

std::shared_ptr<const LoadFactors> LogsheetController::loadFactors() {
    return memoize<std::shared_ptr<const LoadFactors>>(QStringLiteral("truckFactors"), [this] {
        // Handed out by shared pointer, so forgetProposalsOnNewFactors can tell a refilled memo by
        // comparing pointers alone.
        return std::make_shared<const LoadFactors>(truckFactors(), machineFactors());
    });
}

std::optional<FactorPick> LogsheetController::factorPickFor(const std::optional<Material>& material,
                                                            const Machine& truck) {
    const auto s = site();
    // Uses the day of the shift window, not the present moment, so a sheet opened later still
    // picks by its own day. The material pointer is null when there is none.
    return loadFactors()->pickFor(localOf(window().day), material ? &*material : nullptr, s ? s->id : QString(),
                                  &truck);
}

// Takes the same day, material and site as factorPickFor, so the steps describe the same choice.
QList<FactorStep> LogsheetController::factorStepsFor(const std::optional<Material>& material, const Machine& truck) {
    const auto s = site();
    return loadFactors()->stepsFor(localOf(window().day), material ? &*material : nullptr, s ? s->id : QString(),
                                   truck);
}

double LogsheetController::defaultFactorFor(const std::optional<Material>& material,
                                            const std::optional<Machine>& truck) {
    const auto s = site();
    // Both material and truck may be missing here and then go in as null. newLine and lineFor take
    // their factor from this.
    return loadFactors()->defaultFor(localOf(window().day), material ? &*material : nullptr, s ? s->id : QString(),
                                     truck ? &*truck : nullptr);
}

// Carried lines and drafts hold a factor fixed when they were made. This drops them once the
// factors really differ, so callers must run it before they look into either cache.
void LogsheetController::forgetProposalsOnNewFactors() {
    const auto factors = loadFactors();
    // The memo hands out the same value until it is refilled: the common case.
    if (factors == seenFactors_) return;
    // Stored before the signatures are compared, so after a refill with equal content the next
    // call leaves at the test above.
    seenFactors_ = factors;
    QStringList trucks, own;
    for (const TruckClassFactor& r : truckFactors()) trucks << signatureOfFactor(r);
    for (const MachineFactor& r : machineFactors()) own << signatureOfMachineFactor(r);
    const QString signature = trucks.join(u',') + u'/' + own.join(u',');
    // A refill with the same factors keeps the proposals, and with them their ids and what was
    // worked out for them.
    if (signature == seenFactorsSignature_) return;
    seenFactorsSignature_ = signature;
    // The two caches go together, because both hold lines built from the old factors.
    carriedCache.clear();
    draftLines.clear();
}

QString LogsheetController::signatureOfFactor(const TruckClassFactor& r) {
    // Only the fields named here can show a change. One left out could change without the
    // proposals being dropped.
    return QStringList{r.id, r.siteId, enumName(r.machineClass), enumName(r.materialKind), QString::number(r.factor)}
        .join(u':');
}

QString LogsheetController::signatureOfMachineFactor(const MachineFactor& r) {
    return QStringList{r.id,
                       r.machineId,
                       orNull(r.materialId),
                       orNull(r.materialKind),
                       enumName(r.basis),
                       QString::number(r.factor),
                       orNull(r.effectiveFrom),
                       orNull(r.effectiveTo),
                       orNull(r.endDate)}
        .join(u':');
}

std::optional<MonthFactors> LogsheetController::monthFactorsRow() {
    return memoize<std::optional<MonthFactors>>(QStringLiteral("monthFactors"), [this]() -> std::optional<MonthFactors> {
        const auto s = site();
        if (!s) return std::nullopt;
        // The row in force on the shift's day for this site. The memo also keeps a none.
        return SiteFactorsLookup(siteFactors()).effective(s->id, localOf(window().day));
    });
}

std::optional<SiteFactors> LogsheetController::monthFactors() {
    if (auto row = monthFactorsRow()) return row->factors;
    return std::nullopt;
}

// ---- the hour's groups, lines and proposals ----------------------------------------

QString toString(SheetGap gap) { return QStringLiteral("SheetGap.") + QString::fromLatin1([gap] {
    switch (gap) {
        case SheetGap::nothingStarted: return "nothingStarted";
        case SheetGap::noMachines: return "noMachines";
        case SheetGap::noExcavator: return "noExcavator";
        case SheetGap::noTruck: return "noTruck";
    }
    // Reached only when the value is none of the four above; it then gets the same name as an hour
    // where nothing has started.
    return "nothingStarted";
}()); }

QString LogsheetController::hourText(const Instant& hour) {
    // Written in UTC with milliseconds, so an instant gives the same text whatever zone it came
    // in.
    return hour.toUtc().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u'Z';
}

QString LogsheetController::hourKey(const Instant& hour) const {
    const auto s = site();
    // The key joins the site's window and the hour with a bar. The cache of carried lines uses it
    // as it stands; chosen materials, chosen blocks and started units add a bar and the unit id.
    return (s ? window().keyAt(s->id) : QStringLiteral("-")) + u'|' + hourText(hour);
}

QString LogsheetController::unitHourKey(const Instant& hour, const QString& unitId) const {
    return hourKey(hour) + u'|' + unitId;
}

QList<LogsheetLine> LogsheetController::linesFor(const Instant& hour) {
    const QList<LogsheetLine> saved = persistedLinesFor(hour);
    // One saved line is enough to stop all carrying: an hour shows either saved lines or
    // proposals, never both.
    return saved.isEmpty() ? carriedFor(hour) : saved;
}

std::optional<Material> LogsheetController::chosenFor(const QString& key, const QString& unitId) {
    // Expects an hourKey as `key`, so the joined text is the same one unitHourKey builds.
    auto it = chosenMaterials.constFind(key + u'|' + unitId);
    if (it == chosenMaterials.constEnd()) return std::nullopt;
    return material(*it);
}

// A block chosen for the unit at this hour, used by groupsFor and lineFor when no line supplies
// one.
std::optional<QString> LogsheetController::chosenBlockFor(const QString& key, const QString& unitId) const {
    auto it = chosenBlocks.constFind(key + u'|' + unitId);
    if (it == chosenBlocks.constEnd()) return std::nullopt;
    return *it;
}

// Decides which material a unit is on. The lines must come in creation order, since "last" here
// means newest. A chosen material wins if a line has it, then comes the material of the latest
// load made after the newest proper line, then that line's own.
std::optional<QString> LogsheetController::liveMaterialOf(const QList<LogsheetLine>& unitLines, bool noSavedLines,
                                                          const std::optional<QString>& chosenId) {
    if (unitLines.isEmpty()) return std::nullopt;
    if (chosenId && std::any_of(unitLines.begin(), unitLines.end(),
                                [&](const LogsheetLine& l) { return l.materialId == *chosenId; }))
        return chosenId;
    const auto index = txIndex();
    // A line made only to take re-booked loads never becomes the reference.
    std::optional<LogsheetLine> reference;
    for (const LogsheetLine& l : unitLines) {
        const auto rows = index->ofLine(l.id);
        // A line without rows is live, and so is one with at least one row that is not a
        // re-booking.
        const bool live = rows.isEmpty() || std::any_of(rows.begin(), rows.end(), [](const ProductionTransaction& t) {
                              return !rebookedLoad(t);
                          });
        if (live) reference = l;
    }
    // If every line exists only for re-booked loads, the newest of them has to serve.
    if (!reference) reference = unitLines.last();
    // Proposals have no loads of their own to look at.
    if (noSavedLines) return reference->materialId;
    std::optional<ProductionTransaction> latest;
    for (const LogsheetLine& l : unitLines) {
        for (const ProductionTransaction& t : index->ofLine(l.id)) {
            // Stood rows and re-bookings say nothing about what is being loaded now.
            if (t.kind == TransactionKind::stood || rebookedLoad(t)) continue;
            if (!latest || latest->capturedAt < t.capturedAt) latest = t;
        }
    }
    // Suppose line A is made at 06:00, line B at 06:30, and a load is booked on A at 06:40: the
    // load is newer than B, so the unit is on A. If B had been made at 06:50 instead, B would win.
    if (latest && reference->createdAt && *reference->createdAt < latest->capturedAt) return latest->materialId;
    return reference->materialId;
}

std::optional<QString> LogsheetController::movedFrom(const LogsheetLine& line, const QList<LogsheetLine>& hourLines) {
    const Instant created = createdOf(line);
    std::optional<QString> unit;
    for (const LogsheetLine& l : hourLines) {
        // Looks for the same truck under another unit on an earlier line of this hour. If several
        // fit, the last in the list's order is taken.
        if (l.truckId == line.truckId && l.excavatorId != line.excavatorId && createdOf(l) < created) unit = l.excavatorId;
    }
    if (!unit) return std::nullopt;
    return fleetNo(*unit);
}

// Builds a line with a fresh id and saves nothing. Two calls give two different ids, which is why
// carriedFor and lineFor keep what they get.
LogsheetLine LogsheetController::newLine(const Instant& hour, const QString& unitId, const QString& truckId,
                                         const QString& materialId, const std::optional<QString>& block,
                                         double factor) {
    LogsheetLine l;
    l.id = uuid::uuidV4();
    if (const auto s = site()) {
        l.orgId = s->orgId;
        l.siteId = s->id;
    }
    l.shiftId = shiftId();
    l.hourSlot = hour.toUtc();
    l.excavatorId = unitId;
    l.truckId = truckId;
    l.materialId = materialId;
    l.block = block;
    const auto known = material(materialId);
    // The passed factor is only a fallback for an unknown material. A carried line therefore takes
    // the present default and not the factor of the hour it came from.
    l.factor = known ? defaultFactorFor(known, machine(truckId)) : factor;
    const auto user = me();
    l.createdBy = user ? user->id : QString();
    l.createdAt = now().toUtc();
    return l;
}

// Keeps, for each unit, only the lines on the material it is on. The result follows the order of
// the list passed in, not the creation order used for the decision.
QList<LogsheetLine> LogsheetController::liveLines(const QList<LogsheetLine>& list) {
    const auto s = site();
    QHash<QString, QList<LogsheetLine>> byUnit;
    QStringList order;
    for (const LogsheetLine& l : byCreation(list)) {
        if (!byUnit.contains(l.excavatorId)) order << l.excavatorId;
        byUnit[l.excavatorId].append(l);
    }
    QHash<QString, QString> live;
    for (const QString& unit : order) {
        const QList<LogsheetLine>& unitLines = byUnit[unit];
        std::optional<QString> chosen;
        if (s) {
            // The choice is looked up by the unit's first line, so all lines passed in should
            // belong to one hour.
            auto it = chosenMaterials.constFind(unitHourKey(unitLines.first().hourSlot, unit));
            if (it != chosenMaterials.constEnd()) chosen = *it;
        }
        live.insert(unit, liveMaterialOf(unitLines, false, chosen).value_or(unitLines.last().materialId));
    }
    QList<LogsheetLine> out;
    for (const LogsheetLine& l : list) {
        if (l.materialId == live.value(l.excavatorId)) out.append(l);
    }
    return out;
}

// Proposes lines for an hour that has none, copied from the latest earlier hour of the shift with
// live lines. A locked sheet and an hour still to come get no proposals.
QList<LogsheetLine> LogsheetController::carriedFor(const Instant& hour) {
    const auto s = site();
    if (!s || isLocked() || stateOf(hour) == HourState::upcoming) return {};
    // Must run before the cache is read, since it may clear it.
    forgetProposalsOnNewFactors();
    const QString key = hourKey(hour);
    // Returning the kept list keeps each proposal's id steady between calls.
    if (auto it = carriedCache.constFind(key); it != carriedCache.constEnd()) return *it;
    const ShiftWindow w = window();
    const Instant start = localOf(w.start), end = localOf(w.end);
    std::optional<Instant> source;
    QHash<QString, Instant> lastLive, lastEnded;
    for (const LogsheetLine& l : lines()) {
        if (l.siteId != s->id) continue;
        // The source is the latest hour before this one, and not before the shift's start, that
        // has a live line.
        if (l.isLive() && !(l.hourSlot < start) && l.hourSlot < hour && (!source || *source < l.hourSlot))
            source = l.hourSlot;
        // For the pairs, the hour itself counts too, so a line ended in this very hour is noticed.
        if (hour < l.hourSlot || l.hourSlot < start || !(l.hourSlot < end)) continue;
        auto& latest = l.isLive() ? lastLive : lastEnded;
        const QString pair = l.excavatorId + u'|' + l.truckId;
        if (!latest.contains(pair) || latest[pair] < l.hourSlot) latest[pair] = l.hourSlot;
    }
    QList<LogsheetLine> carried;
    if (source) {
        for (const LogsheetLine& l : liveLines(persistedLinesFor(*source))) {
            const QString pair = l.excavatorId + u'|' + l.truckId;
            // A pair whose last ended line is later than its last live one was taken off and is
            // not proposed again. Live at 08:00 and ended at 09:00, it stays away at 09:00; with
            // both in the same hour it is carried.
            if (lastEnded.contains(pair) && lastLive.value(pair) < lastEnded[pair]) continue;
            carried.append(newLine(hour, l.excavatorId, l.truckId, l.materialId, l.block, l.factor));
        }
    }
    // An empty result is kept as well, so an hour with nothing to carry is not searched again.
    carriedCache.insert(key, carried);
    return carried;
}

// Builds the hour's groups, one per unit: the rows on the unit's present material, other materials
// folded into totals, and the reason it last stood. Units come from the lines and from those
// started without a truck.
QList<ExcavatorGroup> LogsheetController::groupsFor(const Instant& hour) {
    return memoize<QList<ExcavatorGroup>>(QStringLiteral("groups|") + QString::number(hour.msecsSinceEpoch()), [&] {
        QList<ExcavatorGroup> groups;
        if (!site()) return groups;
        const QList<LogsheetLine> hourLines = linesFor(hour);
        // Holds for the whole hour, because linesFor returns either saved lines or proposals.
        const bool carried = persistedLinesFor(hour).isEmpty();
        QStringList units;
        QHash<QString, QList<LogsheetLine>> byUnit;
        for (const LogsheetLine& l : hourLines) {
            if (!byUnit.contains(l.excavatorId)) units << l.excavatorId;
            byUnit[l.excavatorId].append(l);
        }
        // A unit started at the hour before any truck was put under it.
        const QString key = hourKey(hour);
        const QString prefix = key + u'|';
        QStringList started;
        for (const QString& k : startedUnits()) {
            // The unit id is what follows the last bar, so the ids must not contain one.
            if (k.startsWith(prefix)) started << k.mid(k.lastIndexOf(u'|') + 1);
        }
        started.sort();
        for (const QString& unit : started) {
            if (!units.contains(unit)) units << unit;
        }
        const auto index = txIndex();
        const TxRows hourRows = rowsAt(hour);
        for (const QString& unit : units) {
            const auto excavator = machine(unit);
            // A unit without a machine row cannot be shown and is skipped with its lines.
            if (!excavator) continue;
            const QList<LogsheetLine> unitLines = byCreation(byUnit.value(unit));
            std::optional<QString> chosen;
            if (auto it = chosenMaterials.constFind(key + u'|' + unit); it != chosenMaterials.constEnd()) chosen = *it;
            const std::optional<QString> live = liveMaterialOf(unitLines, carried, chosen);
            ExcavatorGroup g;
            g.excavator = *excavator;
            g.carried = carried;
            QStringList setAside;
            QHash<QString, QList<qsizetype>> asideRows;
            std::optional<LogsheetLine> first;
            for (const LogsheetLine& l : unitLines) {
                if (live && l.materialId == *live) {
                    if (!first) first = l;
                    // The first block that is not blank is taken for the group, with surrounding
                    // spaces removed.
                    if (!g.block && l.block && !l.block->trimmed().isEmpty()) g.block = l.block->trimmed();
                    const auto truck = machine(l.truckId);
                    if (!truck) continue;
                    HourLine row;
                    row.line = l;
                    row.truck = *truck;
                    row.saved = !carried;
                    // A proposal has no booked rows, so its loads and volume keep their initial
                    // values.
                    if (!carried) {
                        const auto rows = index->ofLine(l.id);
                        row.loads = logsheet_rules::netLoads(rows);
                        row.bcm = logsheet_rules::netBcm(rows);
                    }
                    row.movedFrom = movedFrom(l, hourLines);
                    g.rows.append(row);
                } else {
                    if (!setAside.contains(l.materialId)) setAside << l.materialId;
                    // Several lines can share a material; their row positions are pooled, so the
                    // net below is taken over all of them.
                    asideRows[l.materialId] += index->byLine.value(l.id);
                }
            }
            std::stable_sort(g.rows.begin(), g.rows.end(),
                             [](const HourLine& a, const HourLine& b) { return a.truck.fleetNo < b.truck.fleetNo; });
            for (const QString& id : setAside) {
                const auto m = material(id);
                if (!m) continue;
                const TxRows rows(index->rows, asideRows.value(id));
                const qint64 net = logsheet_rules::netLoads(rows);
                // A material whose loads cancel out to zero is not worth a fold.
                if (net == 0) continue;
                FoldedGroup f;
                f.material = *m;
                f.loads = net;
                for (const auto& t : rows) {
                    f.bcm += t.countedBcm();
                    const Instant at = t.capturedAt.toLocal();
                    if (!f.lastAt || *f.lastAt < at) f.lastAt = at;
                }
                g.folded.append(f);
            }
            // The reason of the unit's latest stood row in the hour.
            std::optional<ProductionTransaction> stood;
            for (const ProductionTransaction& t : hourRows) {
                if (t.excavatorId != unit || t.kind != TransactionKind::stood) continue;
                // On equal times the later row in the list is taken.
                if (!stood || !(t.capturedAt < stood->capturedAt)) stood = t;
            }
            if (stood) g.stoodReason = stood->reason;
            // Proposals give no start time, which places their groups after the started ones in
            // the last sort.
            if (first && !carried && first->createdAt) g.startedAt = first->createdAt->toLocal();
            if (!g.block) g.block = chosenBlockFor(key, unit);
            // A unit without lines has no live material, so the one chosen for it at this hour is
            // shown.
            g.material = live ? material(*live) : chosenFor(key, unit);
            groups.append(g);
        }
        // The two sorts work together. This one sets fleet order, and the stable sort after it
        // moves started groups forward by start time. Groups that tie, or have not started,
        // therefore stay in fleet order.
        std::stable_sort(groups.begin(), groups.end(), [](const ExcavatorGroup& a, const ExcavatorGroup& b) {
            return a.excavator.fleetNo < b.excavator.fleetNo;
        });
        std::stable_sort(groups.begin(), groups.end(), [](const ExcavatorGroup& a, const ExcavatorGroup& b) {
            if (!a.startedAt || !b.startedAt) return a.startedAt.has_value() && !b.startedAt.has_value();
            return *a.startedAt < *b.startedAt;
        });
        return groups;
    });
}

// The unit's newest live line before the hour. It is not bound to the shift, so it can reach back
// to an earlier one; within one hour the later-made line wins.
std::optional<LogsheetLine> LogsheetController::lastLineOf(const QString& unitId, const Instant& hour) const {
    std::optional<LogsheetLine> found;
    for (const LogsheetLine& l : lines()) {
        if (!l.isLive() || l.excavatorId != unitId || !(l.hourSlot < hour)) continue;
        if (!found || found->hourSlot < l.hourSlot ||
            (sameSlot(found->hourSlot, l.hourSlot) && createdOf(*found) < createdOf(l)))
            found = l;
    }
    return found;
}

// Has no upper limit, unlike lastLineOf, so an hour later than the selected one can be the answer.
std::optional<Instant> LogsheetController::lastHourOf(const QString& unitId) const {
    std::optional<Instant> latest;
    for (const LogsheetLine& l : lines()) {
        if (l.isLive() && l.excavatorId == unitId && (!latest || *latest < l.hourSlot)) latest = l.hourSlot;
    }
    if (!latest) return std::nullopt;
    return latest->toLocal();
}

// Gives the row for a truck under a unit: the one on the sheet if there is one, else a draft. The
// draft is kept by hour, unit and truck, so repeated calls return the same line id.
HourLine LogsheetController::lineFor(const Instant& hour, const QString& unitId, const Machine& truck) {
    forgetProposalsOnNewFactors();
    const QList<ExcavatorGroup> groups = groupsFor(hour);
    const ExcavatorGroup* group = nullptr;
    for (const ExcavatorGroup& g : groups) {
        if (g.excavator.id != unitId) continue;
        group = &g;
        for (const HourLine& row : g.rows) {
            // Only the group's rows are searched, so a truck whose lines are all on a folded
            // material gets a draft here.
            if (row.truck.id == truck.id) return row;
        }
    }
    const QString key = unitHourKey(hour, unitId) + u'|' + truck.id;
    auto it = draftLines.constFind(key);
    if (it == draftLines.constEnd()) {
        const auto last = lastLineOf(unitId, hour);
        // The material is the group's, else that of the unit's last line, else the site's default.
        std::optional<Material> m = group && group->material ? group->material : std::nullopt;
        if (!m && last) m = material(last->materialId);
        if (!m) m = defaultMaterial();
        // The block follows the same idea: the group's, then the last line's, then the one chosen
        // for the hour.
        std::optional<QString> block = group ? group->block : std::nullopt;
        if (!block && last) block = last->block;
        if (!block) block = chosenBlockFor(hourKey(hour), unitId);
        const double factor = defaultFactorFor(m, truck);
        it = draftLines.insert(key, newLine(hour, unitId, truck.id, m ? m->id : QString(), block, factor));
    }
    HourLine draft;
    draft.line = *it;
    draft.truck = truck;
    return draft;
}

QSet<UnitTruck> LogsheetController::pairsOn(const Instant& hour) {
    return memoize<QSet<UnitTruck>>(QStringLiteral("pairs|") + QString::number(hour.msecsSinceEpoch()), [&] {
        QSet<UnitTruck> out;
        // Takes in proposals as well as saved lines, on any material, so a pair counts as present
        // even when groupsFor folds it away.
        for (const LogsheetLine& l : linesFor(hour)) out.insert(UnitTruck{l.excavatorId, l.truckId});
        return out;
    });
}

bool LogsheetController::onHour(const Instant& hour, const QString& unitId, const QString& truckId) {
    return pairsOn(hour).contains(UnitTruck{unitId, truckId});
}

// The trucks a unit has had this shift, in order of first appearance. Saved lines are sorted by
// hour and then creation, and the selected hour's proposals follow, so they cannot move a truck
// already listed.
QList<Machine> LogsheetController::truckRowsFor(const QString& unitId) {
    const QString id = shiftId();
    QList<LogsheetLine> shiftLines;
    for (const LogsheetLine& l : lines()) {
        if (l.isLive() && l.excavatorId == unitId && l.shiftId == id) shiftLines.append(l);
    }
    std::stable_sort(shiftLines.begin(), shiftLines.end(), [](const LogsheetLine& a, const LogsheetLine& b) {
        if (!sameSlot(a.hourSlot, b.hourSlot)) return a.hourSlot < b.hourSlot;
        return createdOf(a) < createdOf(b);
    });
    for (const LogsheetLine& l : carriedFor(selectedHour())) {
        if (l.excavatorId == unitId) shiftLines.append(l);
    }
    const auto byId = machineById();
    QList<Machine> out;
    QSet<QString> seen;
    for (const LogsheetLine& l : shiftLines) {
        if (seen.contains(l.truckId)) continue;
        // Marked before the machine is looked up, so a truck without a row is tried only once.
        seen.insert(l.truckId);
        if (auto it = byId.constFind(l.truckId); it != byId.constEnd()) out.append(*it);
    }
    return out;
}

bool LogsheetController::showsSelectedTruck(const QString& unitId) {
    const auto selected = selectedTruck();
    if (!selected) return false;
    const QList<Machine> rows = truckRowsFor(unitId);
    return std::any_of(rows.begin(), rows.end(), [&](const Machine& m) { return m.id == *selected; });
}

SheetGap LogsheetController::gapFor(const Instant& hour) {
    // An hour that has groups also gets this answer, so the result only means something when the
    // hour is empty.
    if (!groupsFor(hour).isEmpty()) return SheetGap::nothingStarted;
    const bool loaders = !excavators().isEmpty(), haulers = !trucks().isEmpty();
    if (!loaders && !haulers) return SheetGap::noMachines;
    if (!loaders) return SheetGap::noExcavator;
    if (!haulers) return SheetGap::noTruck;
    return SheetGap::nothingStarted;
}

}  // namespace qrd

namespace qrd {

// ---- earlier units and the cards -------------------------------------------------

QList<ExcavatorShiftTotal> LogsheetController::earlierThisShift(const Instant& hour) {
    (void)revision();  // a watching view is rebuilt on every change
    // Units already on the hour have a card of their own and are left out here.
    QSet<QString> onHour;
    for (const ExcavatorGroup& g : groupsFor(hour)) onHour.insert(g.excavator.id);
    const QString id = shiftId();
    const auto index = txIndex();
    const auto byId = machineById();
    QHash<QString, ExcavatorShiftTotal> totals;
    for (const LogsheetLine& l : lines()) {
        // Any live line of the shift counts, whether its hour lies before or after the one asked
        // for.
        if (!l.isLive() || l.shiftId != id || onHour.contains(l.excavatorId)) continue;
        auto unit = byId.constFind(l.excavatorId);
        if (unit == byId.constEnd()) continue;
        auto it = totals.find(l.excavatorId);
        if (it == totals.end()) {
            it = totals.insert(l.excavatorId, ExcavatorShiftTotal{*unit, 0, 0, l.hourSlot.toLocal()});
        }
        const auto rows = index->ofLine(l.id);
        it->loads += logsheet_rules::netLoads(rows);
        for (const auto& t : rows) it->bcm += t.countedBcm();
        // Ends as the unit's latest hour, whatever order the lines come in.
        if (it->lastHour < l.hourSlot) it->lastHour = l.hourSlot.toLocal();
    }
    QList<ExcavatorShiftTotal> out = totals.values();
    // The hash gives its values in no fixed order, so without this the cards could change places.
    std::sort(out.begin(), out.end(), [](const ExcavatorShiftTotal& a, const ExcavatorShiftTotal& b) {
        return a.unit.fleetNo < b.unit.fleetNo;
    });
    return out;
}

// The unit's lines from its latest hour before this one, limited to its live material. Unlike
// lastLineOf it does not look back past the shift's start, and it can come back empty.
QList<LogsheetLine> LogsheetController::lastLinesOf(const QString& unitId, const Instant& hour) {
    const Instant start = localOf(window().start);
    std::optional<Instant> latest;
    for (const LogsheetLine& l : lines()) {
        if (!l.isLive() || l.excavatorId != unitId || l.hourSlot < start || !(l.hourSlot < hour)) continue;
        if (!latest || *latest < l.hourSlot) latest = l.hourSlot;
    }
    if (!latest) return {};
    return liveLines(persistedOf(unitId, *latest));
}

// The hour's groups come first, then a card for each unit that worked in another hour of the
// shift. Those cards carry shift totals and draft rows for the present hour.
QList<ExcavatorGroup> LogsheetController::cardsFor(const Instant& hour) {
    return memoize<QList<ExcavatorGroup>>(QStringLiteral("cards|") + QString::number(hour.msecsSinceEpoch()), [&] {
        QList<ExcavatorGroup> cards = groupsFor(hour);
        for (const ExcavatorShiftTotal& total : earlierThisShift(hour)) {
            const QString& unit = total.unit.id;
            const QList<LogsheetLine> last = lastLinesOf(unit, hour);
            ExcavatorGroup card;
            card.excavator = total.unit;
            card.thisHour = false;
            card.shiftLoads = total.loads;
            card.shiftBcm = total.bcm;
            card.lastHour = total.lastHour;
            card.carried = true;
            for (const LogsheetLine& l : last) {
                // The rows are drafts for this hour, not the old lines, so anything entered on
                // them belongs to this hour.
                if (const auto truck = machine(l.truckId)) card.rows.append(lineFor(hour, unit, *truck));
            }
            if (!last.isEmpty()) {
                card.material = material(last.last().materialId);
                card.block = last.last().block;
            } else {
                // Reached when the unit has no line between the shift's start and this hour, for
                // instance when it only worked later. Material and block then come from its group
                // in its last hour.
                for (const ExcavatorGroup& g : groupsFor(total.lastHour)) {
                    if (g.excavator.id != unit) continue;
                    card.material = g.material;
                    card.block = g.block;
                }
            }
            cards.append(card);
        }
        return cards;
    });
}

QList<SiteBreak> LogsheetController::breaksHere() const {
    const auto s = site();
    if (!s) return {};
    QList<SiteBreak> out;
    for (const SiteBreak& b : siteBreaks()) {
        // A break with an end date no longer applies, and cardKey leaves it out along with the
        // rest.
        if (b.siteId == s->id && !b.endDate) out.append(b);
    }
    return out;
}

// Joins the values a card depends on into one text; cardWidget builds the card again when the text
// changes. Whatever else a card comes to show needs a place here, or the old card will stay up.
QString LogsheetController::cardKey(const QString& unitId) {
    auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // Seventeen digits are enough to tell any two doubles apart, so even the smallest change of
    // target gives a new key.
    auto figure = [](const std::optional<double>& v) { return v ? QString::number(*v, 'g', 17) : QStringLiteral("null"); };
    const Instant selected = selectedHour();
    QStringList breaks;
    for (const SiteBreak& b : breaksHere()) {
        breaks << QString::number(b.startMinute) + u'+' + QString::number(b.minutes) + u'/' + QString::number(b.days);
    }
    return QStringList{QString::number(version_),
                       QString::number(cardTouches_.value(unitId)),
                       QString::number(selected.msecsSinceEpoch()),
                       QString::number(hourNow().msecsSinceEpoch()),
                       flag(isLocked()),
                       flag(canCaptureInto(selected)),
                       flag(showsSelectedTruck(unitId)),
                       orNull(justStarted()),
                       QString::number(startedUnits().size()),
                       QString::number(readings().size()),
                       QString::number(downtime().size()),
                       QString::number(machines().size()),
                       QString::number(materials().size()),
                       figure(cardTarget()),
                       figure(cardPlanToNow()),
                       breaks.join(u',')}
        .join(u'|');
}

QObject* LogsheetController::cardWidget(const QString& unitId, const std::function<QObject*()>& build) {
    const QString key = cardKey(unitId);
    auto it = cardCache_.constFind(unitId);
    // The kept card is used only if its key still matches and its pointer is not empty; otherwise
    // a new one is built.
    if (it != cardCache_.constEnd() && it->key == key && it->card) return it->card.data();
    QObject* card = build();
    // Takes the place of the unit's earlier entry. The replaced card is not deleted here, so its
    // lifetime is not this cache's business.
    cardCache_.insert(unitId, CachedCard{key, card});
    return card;
}

}  // namespace qrd
