// The truck, block and material commands of a unit's lines: putting a truck
// under a unit (on one hour or back-filled), taking it off through the hour
// end, swapping it, a line's or a unit's block, a unit's material, and
// moving a line's loads to another material with a pair of corrections.
// A line is never edited into another pair: only its block changes in place.
#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::andThen;
using logsheet_chain::finishAfter;
using logsheet_chain::reported;
using logsheet_chain::rowOn;

namespace {

// Turns a missing block into empty text, so that a missing and an empty block compare as equal.
QString blockText(const std::optional<QString>& block) { return block.value_or(QString()); }

// Text of spaces alone means no block, and " B12 " becomes "B12", so stray spaces do not make a
// second block.
std::optional<QString> trimmedBlock(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

// Everything but the block is kept, the line's id included, so saving the copy changes the same
// line and does not add another.
LogsheetLine LogsheetController::withBlock(const LogsheetLine& line, const std::optional<QString>& block) {
    LogsheetLine copy = line;
    copy.block = block;
    return copy;
}

// ---- trucks -----------------------------------------------------------------------------

QFuture<void> LogsheetController::putOnHour(const QString& excavatorId, const Machine& truck, bool alsoLater,
                                            const Instant& from) {
    // The hours are listed once, before the first add, so the lines written along the way do not
    // change which hours are visited.
    const QList<Instant> hours = backFillHours(excavatorId, truck.id, from, alsoLater);
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> done = p->future();
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    // The step holds itself weakly; each pending add holds it strongly.
    *next = [this, p, weak = std::weak_ptr(next), hours, excavatorId, truck](qsizetype i) {
        // One past the last index ends the chain: with three hours, steps 0 to 2 add and step 3
        // finishes. With no hours, step 0 finishes at once.
        if (i == hours.size()) {
            p->finish();
            return;
        }
        // The hours are added one after another, not side by side. The outcome of an add is not
        // looked at here, since addTruck reports its own failure, so the remaining hours still get
        // their turn.
        whenFinished(this, addTruck(excavatorId, truck, hours[i]),
                     [next = weak.lock(), i](QFuture<void>) { (*next)(i + 1); });
    };
    (*next)(0);
    return done;
}

// Without an hour given, the truck goes on the selected one. The line is looked up only after the
// hour has been materialised, so the check for a saved pair sees what that step wrote.
QFuture<void> LogsheetController::addTruck(const QString& excavatorId, const Machine& truck,
                                           const std::optional<Instant>& at) {
    const Instant hour = at ? *at : selectedHour();
    if (!canCaptureInto(hour)) return readyFuture();
    return reported(this, andThen<void>(this, materialise(hour), [this, hour, excavatorId, truck] {
                        const HourLine pair = lineFor(hour, excavatorId, truck);
                        // A pair that is already saved is left as it is, so adding the same truck
                        // twice does not write a second line.
                        if (!pair.saved) saveLine(withShift(pair.line));
                        // startedUnits keeps a unit on an hour while it has no trucks (see
                        // removeTruck). Now that it has one, the mark is no longer needed.
                        startedUnits.mutate([&](QSet<QString>& keys) { keys.remove(startKey(hour, excavatorId)); });
                        bump();
                    }),
                    QStringLiteral("Could not add the truck. "));
}

Removal LogsheetController::truckRemovalPreview(const HourLine& hourLine) {
    const Instant hour = hourLine.line.hourSlot.toLocal();
    QList<ProductionTransaction> rows = rowsAt(hour).toList();
    // Rows are matched by unit and truck, not by line, so a truck that hauled two materials under
    // this unit in the hour gets one total for both.
    rows.removeIf([&](const ProductionTransaction& t) {
        return t.excavatorId != hourLine.line.excavatorId || t.truckId != hourLine.truck.id;
    });
    Removal r;
    r.fleetNo = hourLine.truck.fleetNo;
    r.hour = hour;
    // Net of corrections: the figures show what still counts, not how many rows there are.
    r.loads = logsheet_rules::netLoads(rows);
    for (const ProductionTransaction& t : rows) {
        r.bcm += t.countedBcm();
        // If there are several stood rows, the reason of the last one is shown.
        if (t.kind == TransactionKind::stood) r.stoodReason = t.reason;
    }
    r.trucks = 1;
    r.down = isDown(hourLine.truck.id);
    return r;
}

// The steps must keep their order: materialise the hour, take the preview, end the truck's hour,
// then tidy up the unit and the selection. An empty result means nothing was removed, while a
// filled one describes what was.
QFuture<std::optional<Removal>> LogsheetController::removeTruck(const HourLine& hourLine, const QString& reason) {
    const Instant hour = hourLine.line.hourSlot.toLocal();
    if (!canCaptureInto(hour)) return readyFuture<std::optional<Removal>>(std::nullopt);
    const QString unit = hourLine.line.excavatorId;
    const Machine truck = hourLine.truck;
    auto p = std::make_shared<QPromise<std::optional<Removal>>>();
    p->start();
    QFuture<std::optional<Removal>> steps = p->future();
    whenFinished(this, materialise(hour), [this, p, hour, unit, truck, hourLine, reason](QFuture<void> m) {
        try {
            finishOf(m);
        } catch (...) {
            p->setException(std::current_exception());
            p->finish();
            return;
        }
        // Taken before endHour runs, so the figures describe the truck as it stood before the
        // removal. The answer from endHour is merged in afterwards.
        const Removal preview = truckRemovalPreview(hourLine);
        const QList<LogsheetLine> saved = persistedOf(unit, hour);
        // Checked against the saved lines, since the hour line passed in may be out of date by the
        // time the hour has been materialised.
        if (std::none_of(saved.begin(), saved.end(), [&truck](const LogsheetLine& l) { return l.truckId == truck.id; })) {
            fail(truck.fleetNo + QStringLiteral(" has nothing under ") + fleetNo(unit) + QStringLiteral(" on ") +
                 hourLabel(hour) + QStringLiteral(". Nothing was removed."));
            p->addResult(std::nullopt);
            p->finish();
            return;
        }
        whenFinished(this, endHour(hour, truck.id, reason, unit),
                     [this, p, hour, unit, truck, preview](QFuture<std::optional<EndedHour>> f) {
                         try {
                             const auto ended = resultOf(f);
                             // The unit stays on the hour without trucks.
                             if (persistedOf(unit, hour).isEmpty()) {
                                 // A unit is otherwise on an hour through its lines. Without this
                                 // mark it would drop off the sheet together with its last truck.
                                 startedUnits.mutate([&](QSet<QString>& keys) { keys.insert(startKey(hour, unit)); });
                             }
                             // The selection must not keep pointing at a truck that has left the
                             // unit.
                             if (selectedTruck() == truck.id) selectedTruck = std::nullopt;
                             bump();
                             p->addResult(preview.withServer(ended));
                         } catch (...) {
                             p->setException(std::current_exception());
                         }
                         p->finish();
                     });
    });
    return reported(this, steps, QStringLiteral("Could not remove ") + truck.fleetNo + QStringLiteral(". "),
                    std::optional<Removal>());
}

QFuture<void> LogsheetController::changeTruck(const HourLine& hourLine, const Machine& newTruck) {
    const Instant hour = selectedHour();
    // A line with rows on it cannot be swapped, because those loads belong to the truck that
    // hauled them.
    if (!canCaptureInto(hour) || !nothingLoggedOn(hourLine)) return readyFuture();
    const QString unit = hourLine.line.excavatorId;
    // Copied so that material, block and factor can pass to the new truck's line after the
    // asynchronous steps.
    const LogsheetLine old = hourLine.line;
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> steps = p->future();
    whenFinished(this, materialise(hour), [this, p, hour, unit, old, newTruck](QFuture<void> m) {
        try {
            finishOf(m);
        } catch (...) {
            p->setException(std::current_exception());
            p->finish();
            return;
        }
        // Writes the new truck's line and moves the selection to it. Shared by both paths below:
        // at once when the old truck has no saved line, or after its hour has been ended.
        auto swap = [this, hour, unit, old, newTruck] {
            saveLine(newLine(hour, unit, newTruck.id, old.materialId, old.block, old.factor));
            selectedTruck = newTruck.id;
            bump();
        };
        const QList<LogsheetLine> saved = persistedOf(unit, hour);
        if (std::none_of(saved.begin(), saved.end(), [&old](const LogsheetLine& l) { return l.truckId == old.truckId; })) {
            swap();
            p->finish();
            return;
        }
        // The old truck's hour is ended with a reason that names its replacement, and the promise
        // is handed on together with the swap, so the caller waits for both.
        finishAfter(this, endHour(hour, old.truckId, QStringLiteral("Changed to ") + newTruck.fleetNo, unit), p, swap);
    });
    return reported(this, steps, QStringLiteral("Could not change to ") + newTruck.fleetNo + QStringLiteral(". "));
}

// Lists every excavator except the unit being moved from. Machines that are down or retired stay
// in the list and carry a tag, so the choice is left to the view.
QList<MachineChoice> LogsheetController::moveChoicesFor(const Instant& hour, const QString& excavatorId) {
    const auto working = workingIn(hour);
    QList<MachineChoice> out;
    for (const Machine& m : excavators()) {
        if (m.id == excavatorId) continue;
        const auto it = working.constFind(m.id);
        // Points into the local copy of the working groups, so it is good only within this method.
        // Null means the machine is not working in that hour.
        const ExcavatorGroup* group = it != working.constEnd() ? &*it : nullptr;
        MachineChoice c;
        c.machine = m;
        if (m.status == MachineStatus::down) c.tag = QStringLiteral("Down");
        else if (m.status == MachineStatus::retired) c.tag = QStringLiteral("Retired");
        c.note = workingNote(group);
        c.inPlay = group != nullptr;
        out.append(c);
    }
    return out;
}

// Looks under every unit, not just one, so it also finds a truck that is working elsewhere in the
// hour.
bool LogsheetController::truckOnHour(const Instant& hour, const QString& truckId) {
    const QSet<UnitTruck> pairs = pairsOn(hour);
    return std::any_of(pairs.begin(), pairs.end(), [&truckId](const UnitTruck& pair) { return pair.truck == truckId; });
}

// Any row counts, not the net total: three loads cancelled by a correction of -3 come to zero, yet
// the line still has history.
bool LogsheetController::nothingLoggedOn(const HourLine& hourLine) { return rowsFor(hourLine.line.id).isEmpty(); }

// ---- blocks --------------------------------------------------------------------------------

QFuture<void> LogsheetController::setLineBlock(const LogsheetLine& line, const QString& block) {
    // Both hours must be open to changes, the selected one and the line's own, because the line
    // may sit on a different hour from the one on screen.
    const std::optional<QString> why = [&] {
        if (auto r = reasonFor(selectedHour())) return r;
        return reasonFor(line.hourSlot.toLocal());
    }();
    if (why) {
        fail(*why);
        return readyFuture();
    }
    const std::optional<QString> next = trimmedBlock(block);
    // Clearing a block that is already blank, or entering the same one with extra spaces, writes
    // nothing.
    if (blockText(line.block) == blockText(next)) return readyFuture();
    try {
        saveLine(withBlock(line, next));
        // Carried hours may have been worked out from this line's old block.
        carriedCache.clear();
        bump(line.excavatorId);
    } catch (...) {
        fail(QStringLiteral("Could not change the block. ") + Guard::currentDetail());
    }
    return readyFuture();
}

// Takes one of three paths, by the state of the unit's hour: without trucks the choice is just
// remembered, carried lines are changed in memory, and saved lines are rewritten from this hour to
// the end of the shift.
QFuture<void> LogsheetController::setBlock(const QString& excavatorId, const QString& block) {
    const Instant hour = selectedHour();
    if (!canCaptureInto(hour)) return readyFuture();
    const std::optional<QString> next = trimmedBlock(block);
    std::optional<ExcavatorGroup> group;
    for (const ExcavatorGroup& g : groupsFor(hour)) {
        if (g.excavator.id == excavatorId) group = g;
    }
    if (!group || group->block == next) return readyFuture();
    const QString key = unitHourKey(hour, excavatorId);
    // Remembered for the unit and hour before the paths split, so each of them leaves the choice
    // in place. Clearing the block removes the entry and does not store an empty one.
    if (next) chosenBlocks.insert(key, *next);
    else chosenBlocks.remove(key);
    // The bars on both sides keep one id from matching inside a longer one: "|EX1|" is not found
    // in "|EX12|".
    const QString marker = u'|' + excavatorId + u'|';
    if (group->rows.isEmpty()) {
        draftLines.removeIf([&marker](const QHash<QString, LogsheetLine>::iterator it) { return it.key().contains(marker); });
        bump(excavatorId);
        return readyFuture();
    }
    if (group->carried) {
        // Nothing is written: the carried lines take the block when the hour
        // is first written.
        auto it = carriedCache.find(hourKey(hour));
        // The hour may not be in the cache, and then there are no carried lines to change here.
        if (it != carriedCache.end()) {
            for (LogsheetLine& l : *it) {
                if (l.excavatorId == excavatorId) l.block = next;
            }
        }
        // Drafts are separate copies of lines, so those of this unit and hour need the new block
        // as well.
        for (auto d = draftLines.begin(); d != draftLines.end(); ++d) {
            if (d->excavatorId == excavatorId && sameSlot(d->hourSlot, hour)) *d = withBlock(*d, next);
        }
        bump(excavatorId);
        return readyFuture();
    }
    return reported(this, andThen<void>(this, materialise(hour), [this, hour, excavatorId, next] {
                        for (const Instant& slot : hours()) {
                            // Hours before the selected one keep their block: a change at 09:00
                            // leaves 06:00 to 08:00 alone and applies from 09:00 on.
                            if (slot < hour) continue;
                            for (const LogsheetLine& l : liveLines(persistedOf(excavatorId, slot))) {
                                // Lines that already have the block are not saved again.
                                if (blockText(l.block) != blockText(next)) saveLine(withBlock(l, next));
                            }
                        }
                        carriedCache.clear();
                        // Drafts from this hour on still hold the old block, so they are dropped.
                        // Earlier ones stay, like the saved lines before the hour.
                        draftLines.removeIf([&](const QHash<QString, LogsheetLine>::iterator it) {
                            return it->excavatorId == excavatorId && !(it->hourSlot < hour);
                        });
                        bump(excavatorId);
                    }),
                    QStringLiteral("Could not set the block on ") + fleetNo(excavatorId) + QStringLiteral(". "));
}

// Gathers the blocks used at this site from lines and rollovers, each listed once with its latest
// use, the most recent first.
QStringList LogsheetController::blockChoices() const {
    const auto s = site();
    if (!s) return {};
    QHash<QString, Instant> latest;
    auto note = [&latest](const std::optional<QString>& block, const Instant& at) {
        // Trimmed so that older entries with stray spaces fall together with the clean spelling.
        const QString b = blockText(block).trimmed();
        if (b.isEmpty()) return;
        auto it = latest.find(b);
        if (it == latest.end()) latest.insert(b, at);
        else if (*it < at) *it = at;
    };
    for (const LogsheetLine& l : lines()) {
        // There is no check for live lines, so a block stays on offer after its lines have been
        // ended.
        if (l.siteId == s->id) note(l.block, l.hourSlot);
    }
    for (const Rollover& r : rollovers()) {
        if (r.siteId == s->id) note(r.block, r.capturedAt);
    }
    QStringList out = latest.keys();
    std::sort(out.begin(), out.end(), [&latest](const QString& a, const QString& b) {
        if (latest[a] != latest[b]) return latest[b] < latest[a];
        // Blocks last used at the same time go by name. The hash gives its keys in no fixed order,
        // so without this the list could shuffle between calls.
        return a < b;
    });
    return out;
}

// ---- materials --------------------------------------------------------------------------

QFuture<void> LogsheetController::setMaterial(const QString& excavatorId, const Material& material) {
    // Like setBlock, this splits on the unit's state: no trucks, carried lines, or saved lines.
    // Unlike a block, the material is not changed in a saved line: a new line is added beside it.
    const Instant hour = selectedHour();
    if (!canCaptureInto(hour)) return readyFuture();
    std::optional<ExcavatorGroup> group;
    for (const ExcavatorGroup& g : groupsFor(hour)) {
        if (g.excavator.id == excavatorId) group = g;
    }
    // A unit without a material passes this check, so its first choice is taken.
    if (!group || (group->material && group->material->id == material.id)) return readyFuture();
    const QString key = unitHourKey(hour, excavatorId);
    const QString marker = u'|' + excavatorId + u'|';
    if (group->rows.isEmpty()) {
        // There is no line to hold the material yet, so the choice is kept for this unit and hour.
        chosenMaterials.insert(key, material.id);
        draftLines.removeIf([&marker](const QHash<QString, LogsheetLine>::iterator it) { return it.key().contains(marker); });
        bump(excavatorId);
        return readyFuture();
    }
    if (group->carried) {
        auto it = carriedCache.find(hourKey(hour));
        if (it != carriedCache.end()) {
            for (LogsheetLine& l : *it) {
                if (l.excavatorId != excavatorId) continue;
                // Built anew, not edited, because the factor depends on both material and truck.
                // Just the truck and the block come over from the carried line.
                l = newLine(hour, excavatorId, l.truckId, material.id, l.block,
                            defaultFactorFor(material, machine(l.truckId)));
            }
        }
        bump(excavatorId);
        return readyFuture();
    }
    // A copy for the callback, which runs after this method may have returned.
    const ExcavatorGroup g = *group;
    return reported(this, andThen<void>(this, materialise(hour), [this, hour, excavatorId, material, key, g] {
                        chosenMaterials.insert(key, material.id);
                        for (const HourLine& row : g.rows) {
                            // Read again for each row, so lines saved in this loop count. If a
                            // truck has rows on two other materials, the first adds the new line
                            // and the second finds it.
                            const QList<LogsheetLine> saved = persistedLinesFor(hour);
                            const bool there = std::any_of(saved.begin(), saved.end(), [&](const LogsheetLine& l) {
                                return l.excavatorId == excavatorId && l.truckId == row.truck.id &&
                                       l.materialId == material.id;
                            });
                            if (there) continue;
                            // The group's block wins, and the row's own is used only when the
                            // group has none.
                            saveLine(newLine(hour, excavatorId, row.truck.id, material.id,
                                             g.block ? g.block : row.line.block, defaultFactorFor(material, row.truck)));
                        }
                        bump(excavatorId);
                    }),
                    QStringLiteral("Could not change the material. "));
}

QFuture<bool> LogsheetController::moveLineToMaterial(const LogsheetLine& line, const Material& target,
                                                     const std::optional<qint64>& loadNumber,
                                                     const std::optional<qint64>& count) {
    // The loads are already on the target, so this is a success with nothing to write.
    if (line.materialId == target.id) return readyFuture(true);
    const Instant hour = line.hourSlot.toLocal();
    const std::optional<QString> why = [&] {
        if (auto r = reasonFor(selectedHour())) return r;
        return reasonFor(hour);
    }();
    if (why) {
        fail(*why);
        return readyFuture(false);
    }
    const auto truck = machine(line.truckId);
    const auto user = me();
    // Corrections need the truck for its factor and the user as the one who booked them. Without
    // either, nothing is written.
    if (!truck || !user) return readyFuture(false);
    const QString prefix = QStringLiteral("Could not move the loads to ") + target.name + QStringLiteral(". ");
    try {
        const TxRows rows = rowsFor(line.id);
        const qint64 n = logsheet_rules::netLoads(rows);
        // A given count is held between zero and what the line has: with 12 net loads, 20 becomes
        // 12 and -1 becomes 0. Without a count, the whole net total moves.
        const qint64 moving = count ? std::clamp<qint64>(*count, 0, std::max<qint64>(n, 0)) : n;
        const auto old = material(line.materialId);
        const QString oldName = old ? old->name : QStringLiteral("the old material");
        // With a load number the text reads like "Load 7 was Ore, not Waste", otherwise like
        // "Booked on Waste; the loads were Ore". Both corrections carry the same text.
        const QString reason = loadNumber ? QStringLiteral("Load ") + QString::number(*loadNumber) +
                                                QStringLiteral(" was ") + target.name + QStringLiteral(", not ") + oldName
                                          : QStringLiteral("Booked on ") + oldName + QStringLiteral("; the loads were ") +
                                                target.name;
        // The target line is saved first; then both corrections are built
        // and appended one after the other with nothing awaited between, so
        // the truck's hour total never drops.
        std::optional<LogsheetLine> into;
        // A line for the same unit, truck and material is reused, so a repeated move, or a retry
        // after a failed append, does not leave a second one.
        for (const LogsheetLine& l : persistedLinesFor(hour)) {
            if (l.excavatorId == line.excavatorId && l.truckId == line.truckId && l.materialId == target.id) into = l;
        }
        if (!into) {
            into = newLine(hour, line.excavatorId, line.truckId, target.id, line.block,
                           defaultFactorFor(target, truck));
            saveLine(*into);
        }
        // With nothing to move, the target line still exists afterwards, but no corrections are
        // booked.
        if (moving > 0) {
            const qint64 next = logsheet_rules::nextLoadNumber(tx(), line.hourSlot, line.truckId);
            auto correction = [&](const LogsheetLine& on, qint64 loads, qint64 number) {
                ProductionTransaction t =
                    rowOn(on, TransactionKind::correction, loads, number, user->id, now(), deviceId_);
                t.reason = reason;
                return t;
            };
            // The removal takes the last number in use, not a new one: if the next is 13, it gets
            // 12. The lower limit of 1 covers a truck whose next number is 1.
            const ProductionTransaction off = correction(line, -moving, std::max<qint64>(next - 1, 1));
            // The removal is not stored yet, so it is added to a copy of the rows. The second
            // correction's number is then worked out as if the first were already booked.
            QList<ProductionTransaction> withOff = tx();
            withOff.append(off);
            const ProductionTransaction on =
                correction(*into, moving, logsheet_rules::nextLoadNumber(withOff, line.hourSlot, line.truckId));
            // The two amounts cancel out: moving 5 loads books -5 on the old line and +5 on the
            // new one.
            appendPair(off, on);
        }
        bump(line.excavatorId);
    } catch (...) {
        // The error ends here as a message and a false result, so callers need not handle an
        // exception from these steps.
        fail(prefix + Guard::currentDetail());
        return readyFuture(false);
    }
    return readyFuture(true);
}

}  // namespace qrd
