// Loading units on an hour: starting one (with its trucks of its last hour,
// or bare), replacing it, taking it off, and ending a machine's hour on the
// server and then here; the choices the pickers offer and the units that
// count for the shift. Plus the hour's per-unit figures and the open stops
// that hold a machine.
#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::localOf;

using logsheet_chain::andThen;
using logsheet_chain::finishAfter;
using logsheet_chain::reported;


namespace {

// Adds the counts field by field, but one missing side makes the whole sum missing: 5 loads plus 4
// loads gives 9, while 5 loads plus no answer gives none, not 5. A partial total would otherwise
// pass for a full one.
std::optional<EndedHour> sum(const std::optional<EndedHour>& a, const std::optional<EndedHour>& b) {
    if (!a || !b) return std::nullopt;
    return EndedHour{a->linesEnded + b->linesEnded, a->transactionsEnded + b->transactionsEnded,
                     a->loadsEnded + b->loadsEnded, a->bcmRemoved + b->bcmRemoved};
}

}  // namespace

// Works on a copy, so the preview itself stays as it was. Without an ended hour both server counts
// are cleared, which keeps "the server gave no count" apart from a count of 0.
Removal Removal::withServer(const std::optional<EndedHour>& ended) const {
    Removal copy = *this;
    copy.serverLoads = ended ? std::optional<qint64>(ended->loadsEnded) : std::nullopt;
    copy.serverLines = ended ? std::optional<qint64>(ended->linesEnded) : std::nullopt;
    return copy;
}

// ---- the hour's figures and stops ----------------------------------------------------

qint64 LogsheetController::loadsAt(const QString& unitId, const Instant& hour) {
    // Tallies are keyed by the hour's milliseconds since the epoch, so two Instants for the same
    // moment find the same tally. An hour without a tally gives 0.
    const auto index = txIndex();
    auto it = index->tallies.constFind(hour.msecsSinceEpoch());
    return it == index->tallies.constEnd() ? 0 : it->loadsByUnit.value(unitId);
}

double LogsheetController::bcmAt(const QString& unitId, const Instant& hour) {
    const auto index = txIndex();
    auto it = index->tallies.constFind(hour.msecsSinceEpoch());
    return it == index->tallies.constEnd() ? 0 : it->bcmByUnit.value(unitId);
}

QList<Downtime> LogsheetController::openStopsFor(const QString& machineId) const {
    const auto s = site();
    if (!s) return {};
    // A stop counts if it began strictly before the window's end and has not been resumed. There
    // is no lower bound, so a stop still open from an earlier shift is included.
    const Instant end = localOf(window().end);
    QList<Downtime> out;
    for (const Downtime& d : downtime()) {
        if (d.siteId != s->id || d.resumedAt || !(d.stoppedAt < end)) continue;
        // A stop that names no machine holds for every machine on the site, so only a stop naming
        // another machine is skipped.
        if (d.machineId && *d.machineId != machineId) continue;
        out.append(d);
    }
    // Oldest first, with equal start times left in list order. stopHolding() relies on this when
    // it takes the first entry as the stop that holds the machine.
    std::stable_sort(out.begin(), out.end(), [](const Downtime& a, const Downtime& b) { return a.stoppedAt < b.stoppedAt; });
    return out;
}

std::optional<Downtime> LogsheetController::stopHolding(const QString& machineId) const {
    const QList<Downtime> stops = openStopsFor(machineId);
    if (stops.isEmpty()) return std::nullopt;
    return stops.first();
}

// Also true for a unit with no saved lines on the hour. changeExcavator() refuses to swap a unit
// once this is false, since the rows already logged belong to the old unit's lines.
bool LogsheetController::nothingLoggedFor(const QString& unitId, const Instant& hour) {
    const auto index = txIndex();
    for (const LogsheetLine& l : persistedOf(unitId, hour)) {
        if (!index->ofLine(l.id).isEmpty()) return false;
    }
    return true;
}

// ---- ending a machine's hour --------------------------------------------------------

QFuture<std::optional<EndedHour>> LogsheetController::endHour(const Instant& hour, const QString& machineId,
                                                             const QString& reason,
                                                             const std::optional<QString>& excavatorId) {
    // The shift id is part of the server call, so without a shift the answer is a failed future
    // and nothing is sent or changed.
    if (!shift()) {
        return failedFuture<std::optional<EndedHour>>(std::make_exception_ptr(
            StateError(QStringLiteral("No shift for ") + hourLabel(hour) + QStringLiteral("; nothing was ended."))));
    }
    auto p = std::make_shared<QPromise<std::optional<EndedHour>>>();
    p->start();
    QFuture<std::optional<EndedHour>> answer = p->future();
    // Everything queued here reaches the server before it ends anything.
    whenFinished(this, drainWrites(), [this, p, hour, machineId, reason, excavatorId](QFuture<void>) {
        // Both the end time and the lines are read only after the queue has drained. By then
        // refused saves have been handled, so the list below is built from what is left. The one
        // instant goes to the server and to the local copies alike.
        const Instant endedAt = clockNow().toUtc();
        const auto s = site();
        QList<LogsheetLine> ending;
        for (const LogsheetLine& l : lines()) {
            if (!l.isLive() || !s || l.siteId != s->id || !sameSlot(l.hourSlot, hour)) continue;
            // With an excavator given, machineId is a truck and only its lines under that
            // excavator end. Without one, machineId is the excavator itself and all its live lines
            // on the hour end.
            const bool mine = excavatorId ? l.excavatorId == *excavatorId && l.truckId == machineId
                                          : l.excavatorId == machineId;
            if (mine) ending.append(l);
        }
        // Lines on one hour can carry different shift ids, and the server is asked per shift, so
        // each id is kept once, in the order it is first met.
        QStringList shiftIds;
        for (const LogsheetLine& l : ending) {
            if (!shiftIds.contains(l.shiftId)) shiftIds << l.shiftId;
        }
        // With no live line here the server is still asked once, under the current shift. The
        // local step is then skipped because there is nothing to end.
        if (shiftIds.isEmpty()) shiftIds << shiftId();
        // One call per shift, in turn; the counts summed.
        auto total = std::make_shared<std::optional<EndedHour>>(EndedHour{});
        // The step holds itself weakly; each pending call holds it strongly.
        auto next = std::make_shared<std::function<void(qsizetype)>>();
        *next = [this, p, weak = std::weak_ptr(next), total, shiftIds, ending, hour, machineId, reason, endedAt,
                 excavatorId](qsizetype i) {
            // Reached only when every call has succeeded: for two shifts, i runs 0, 1 and then 2,
            // which is the size. The lines here are ended last, so they are never marked ended
            // ahead of the server. If the local step throws, the caller gets that error instead of
            // the total.
            if (i == shiftIds.size()) {
                try {
                    if (!ending.isEmpty()) endLocally(ending, reason, endedAt, machineId, excavatorId.value_or(machineId));
                    p->addResult(*total);
                } catch (...) {
                    p->setException(std::current_exception());
                }
                p->finish();
                return;
            }
            QFuture<std::optional<EndedHour>> call;
            try {
                // A throw while making the call is turned into a failed future, so it takes the
                // same path below as a failure that arrives later.
                call = writer_->endMachineHour(shiftIds[i], machineId, hour, reason, endedAt, excavatorId);
            } catch (...) {
                call = failedFuture<std::optional<EndedHour>>(std::current_exception());
            }
            // The outer pointer is gone once the enclosing callback returns. From then on this
            // strong copy is what keeps the step alive until the answer comes; capturing it
            // strongly inside the step itself would make a cycle that is never freed.
            whenFinished(this, call, [p, next = weak.lock(), total, i](QFuture<std::optional<EndedHour>> f) {
                try {
                    *total = sum(*total, resultOf(f));
                } catch (...) {
                    // A failure stops the chain: the remaining shifts are not asked, and
                    // endLocally() does not run.
                    p->setException(std::current_exception());
                    p->finish();
                    return;
                }
                (*next)(i + 1);
            });
        };
        (*next)(0);
    });
    return answer;
}

// Repeats here what the server has just done: builds ended copies of the lines and of their open
// rows, writes them to the mirror, then swaps them into the lists shown. The card is the
// excavator's, even when the machine that ended was a truck.
void LogsheetController::endLocally(const QList<LogsheetLine>& ending, const QString& reason, const Instant& endedAt,
                                    const QString& machineId, const QString& card) {
    QSet<QString> ids;
    QList<LogsheetLine> endedLines;
    for (LogsheetLine l : ending) {
        ids.insert(l.id);
        l.endDate = endedAt;
        l.endReason = reason;
        l.endMachineId = machineId;
        endedLines.append(l);
    }
    QList<ProductionTransaction> endedRows;
    for (ProductionTransaction t : tx()) {
        // A row that already has an end date keeps its first time and reason.
        if (t.endDate || !ids.contains(t.lineId)) continue;
        t.endDate = endedAt;
        t.endReason = reason;
        endedRows.append(t);
    }
    // These go straight to the mirror and not through showThenSend(), which would send the server
    // changes it has already made. Without a repository only the lists in memory change.
    if (AppRepository* repo = repository()) {
        RemoteAuthoritative mirror(*repo);
        mirror.mirror(endedLines);
        mirror.mirror(endedRows);
    }
    // Swaps rows by id in a single pass, leaving the others in their place. An ended row that is
    // no longer in the list is not added back.
    auto replace = [](auto& list, const auto& ended) {
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < ended.size(); ++i) at.insert(ended[i].id, i);
        list.mutate([&](auto& rows) {
            for (auto& row : rows) {
                if (auto it = at.constFind(row.id); it != at.constEnd()) row = ended[*it];
            }
        });
    };
    replace(lines, endedLines);
    replace(tx, endedRows);
    touchCard(card);
    carriedCache.clear();
}

// ---- starting, changing and removing a unit ------------------------------------------

QFuture<void> LogsheetController::startExcavator(const Machine& unit) {
    // Read once and captured, because the selected hour may change while materialise() is still
    // pending.
    const Instant hour = selectedHour();
    if (!canCaptureInto(hour)) return readyFuture();
    return reported(this, andThen<void>(this, materialise(hour), [this, hour, unit] {
                        // Each line of the unit's last hour becomes a new line on this hour with
                        // the same truck, material, block and factor: three trucks last time mean
                        // three saves now.
                        const QList<LogsheetLine> last = lastLinesOf(unit.id, hour);
                        for (const LogsheetLine& l : last) {
                            saveLine(newLine(hour, unit.id, l.truckId, l.materialId, l.block, l.factor));
                        }
                        // A unit without trucks has no line to show that it was started, so its
                        // key is kept instead. startedExcavators() reads these keys to count such
                        // units.
                        if (last.isEmpty()) {
                            startedUnits.mutate([&](QSet<QString>& keys) { keys.insert(startKey(hour, unit.id)); });
                        }
                        justStarted = unit.id;
                        bump();
                    }),
                    QStringLiteral("Could not start ") + unit.fleetNo + QStringLiteral(". "));
}

QFuture<void> LogsheetController::changeExcavator(const QString& oldId, const Machine& unit) {
    const Instant hour = selectedHour();
    // When the hour is closed to capture, or the old unit already has rows, the answer is a
    // finished future and nothing changes.
    if (!canCaptureInto(hour) || !nothingLoggedFor(oldId, hour)) return readyFuture();
    const QString prefix = QStringLiteral("Could not change to ") + unit.fleetNo + QStringLiteral(". ");
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> steps = p->future();
    whenFinished(this, materialise(hour), [this, p, hour, oldId, unit](QFuture<void> m) {
        try {
            finishOf(m);
        } catch (...) {
            p->setException(std::current_exception());
            p->finish();
            return;
        }
        // Copied before endHour() marks these lines as ended, because moveOver still needs their
        // trucks, materials and blocks afterwards.
        const QList<LogsheetLine> old = persistedOf(oldId, hour);
        auto moveOver = [this, hour, oldId, unit, old] {
            for (const LogsheetLine& l : old) saveLine(newLine(hour, unit.id, l.truckId, l.materialId, l.block, l.factor));
            // The old unit's key goes in every case. The new unit gets one only when the old was
            // started bare: with two lines to move, those two lines already show it.
            startedUnits.mutate([&](QSet<QString>& keys) {
                const bool bare = keys.remove(startKey(hour, oldId));
                if (old.isEmpty() && bare) keys.insert(startKey(hour, unit.id));
            });
            justStarted = unit.id;
            bump();
        };
        // No saved line means the server has nothing to end, so the swap is done at once.
        // Otherwise the old lines are ended first, with the change as their stored reason.
        if (old.isEmpty()) {
            moveOver();
            p->finish();
            return;
        }
        finishAfter(this, endHour(hour, oldId, QStringLiteral("Changed to ") + unit.fleetNo), p, moveOver);
    });
    return reported(this, steps, prefix);
}

// Gathers the figures as they stand now, so it must run before the hour is ended. If several stood
// rows exist, the reason of the last one is kept.
Removal LogsheetController::removalPreview(const QString& unitId, const Instant& hour) {
    Removal r;
    r.fleetNo = fleetNo(unitId);
    r.hour = hour;
    r.loads = loadsAt(unitId, hour);
    r.bcm = bcmAt(unitId, hour);
    for (const ProductionTransaction& t : rowsAt(hour)) {
        if (t.excavatorId == unitId && t.kind == TransactionKind::stood) r.stoodReason = t.reason;
    }
    QSet<QString> trucks;
    // Counts distinct trucks, not lines: lines for T1, T1 and T2 give 2.
    for (const LogsheetLine& l : persistedOf(unitId, hour)) trucks.insert(l.truckId);
    r.trucks = int(trucks.size());
    r.down = isDown(unitId);
    return r;
}

QFuture<std::optional<Removal>> LogsheetController::removeExcavator(const QString& unitId, const Instant& hour,
                                                                   const QString& reason) {
    if (!canCaptureInto(hour)) return readyFuture<std::optional<Removal>>(std::nullopt);
    const QString prefix = QStringLiteral("Could not remove ") + fleetNo(unitId) + QStringLiteral(". ");
    auto p = std::make_shared<QPromise<std::optional<Removal>>>();
    p->start();
    QFuture<std::optional<Removal>> steps = p->future();
    whenFinished(this, materialise(hour), [this, p, unitId, hour, reason](QFuture<void> m) {
        try {
            finishOf(m);
        } catch (...) {
            p->setException(std::current_exception());
            p->finish();
            return;
        }
        // Taken after materialise() but before anything is ended, so the caller is told what was
        // there at the moment of removal.
        const Removal preview = removalPreview(unitId, hour);
        const bool saved = !persistedOf(unitId, hour).isEmpty();
        const bool bare = startedUnits().contains(startKey(hour, unitId));
        // Neither a saved line nor a start key: the message is given here and the answer is an
        // empty result, not an error.
        if (!saved && !bare) {
            fail(fleetNo(unitId) + QStringLiteral(" has nothing on ") + hourLabel(hour) +
                 QStringLiteral(". Nothing was removed."));
            p->addResult(std::nullopt);
            p->finish();
            return;
        }
        // Shared by the bare and the saved path. The start key is dropped in both, and justStarted
        // is cleared only if it still points at this unit, so a unit started since then keeps its
        // mark.
        auto finish = [this, p, unitId, hour, preview](const std::optional<EndedHour>& ended) {
            startedUnits.mutate([&](QSet<QString>& keys) { keys.remove(startKey(hour, unitId)); });
            if (justStarted() == unitId) justStarted = std::nullopt;
            bump();
            p->addResult(preview.withServer(ended));
            p->finish();
        };
        // A bare unit exists only as a start key, so no server call is made and the result carries
        // no server counts.
        if (!saved) {
            finish(std::nullopt);
            return;
        }
        // If ending fails, finish is not called, so the start key and justStarted stay as they
        // were.
        whenFinished(this, endHour(hour, unitId, reason), [p, finish](QFuture<std::optional<EndedHour>> f) {
            std::optional<EndedHour> ended;
            try {
                ended = resultOf(f);
            } catch (...) {
                p->setException(std::current_exception());
                p->finish();
                return;
            }
            finish(ended);
        });
    });
    return reported(this, steps, prefix, std::optional<Removal>());
}

// ---- choices and counts ---------------------------------------------------------------

QHash<QString, ExcavatorGroup> LogsheetController::workingIn(const Instant& hour) {
    QHash<QString, ExcavatorGroup> out;
    for (const ExcavatorGroup& g : groupsFor(hour)) out.insert(g.excavator.id, g);
    return out;
}

// A stood hour hides the truck count. Otherwise one row with the material "Ore" reads "1 truck ·
// Ore", and no rows read "no trucks yet".
std::optional<QString> LogsheetController::workingNote(const ExcavatorGroup* group) {
    if (!group) return std::nullopt;
    if (group->stoodReason) return QStringLiteral("Stood this hour");
    const qsizetype n = group->rows.size();
    QString note = n == 0 ? QStringLiteral("no trucks yet")
                          : QString::number(n) + (n == 1 ? QStringLiteral(" truck") : QStringLiteral(" trucks"));
    if (group->material) note += QStringLiteral(" · ") + group->material->name;
    return note;
}

QList<MachineChoice> LogsheetController::startChoicesFor(const Instant& hour) {
    const auto working = workingIn(hour);
    QList<MachineChoice> out;
    for (const Machine& m : excavators()) {
        const auto it = working.constFind(m.id);
        const ExcavatorGroup* group = it != working.constEnd() ? &*it : nullptr;
        MachineChoice c;
        c.machine = m;
        c.inPlay = group != nullptr;
        c.note = workingNote(group);
        // Being in play on the hour comes before the machine's own status: a unit marked down that
        // has a group here is still tagged as working or stood.
        if (group && group->stoodReason) c.tag = QStringLiteral("Stood this hour");
        else if (group) c.tag = QStringLiteral("Working this hour");
        else if (m.status == MachineStatus::down) c.tag = QStringLiteral("Down");
        out.append(c);
    }
    return out;
}

QList<Machine> LogsheetController::idleExcavatorsFor(const Instant& hour) {
    const auto working = workingIn(hour);
    QList<Machine> out = excavators();
    out.removeIf([&working](const Machine& m) { return working.contains(m.id); });
    return out;
}

QList<Machine> LogsheetController::excavatorsThisShift() const {
    const QString id = shiftId();
    QSet<QString> units;
    bool anyEnded = false;
    for (const LogsheetLine& l : lines()) {
        if (l.shiftId != id) continue;
        if (l.isLive()) units.insert(l.excavatorId);
        else anyEnded = true;
    }
    // Three cases: live lines give just their units; only ended lines give an empty list, since
    // every unit was taken off; no lines at all give all excavators, as nothing has been chosen
    // yet.
    if (units.isEmpty()) return anyEnded ? QList<Machine>{} : excavators();
    QList<Machine> out = excavators();
    out.removeIf([&units](const Machine& m) { return !units.contains(m.id); });
    return out;
}

QSet<QString> LogsheetController::excavatorsOn(const QStringList& shiftIds) const {
    QSet<QString> out;
    for (const LogsheetLine& l : lines()) {
        if (l.isLive() && shiftIds.contains(l.shiftId)) out.insert(l.excavatorId);
    }
    return out;
}

QSet<QString> LogsheetController::startedExcavators() const {
    const auto s = site();
    if (!s) return {};
    // The prefix limits the keys to the current window at this site. The unit is whatever follows
    // the last bar, so a key ending in "|EX1" gives EX1, and a unit id must not contain a bar
    // itself.
    const QString prefix = window().keyAt(s->id) + u'|';
    QSet<QString> out;
    for (const QString& key : startedUnits()) {
        if (key.startsWith(prefix)) out.insert(key.mid(key.lastIndexOf(u'|') + 1));
    }
    return out;
}

int LogsheetController::excavatorsCounted() {
    // The union counts a unit once even if it has both a start key and live lines: {A, B} with {B,
    // C} gives 3.
    return memoize<int>(QStringLiteral("excavatorsCounted"),
                        [this] { return int((excavatorsOn({shiftId()}) | startedExcavators()).size()); });
}

}  // namespace qrd
