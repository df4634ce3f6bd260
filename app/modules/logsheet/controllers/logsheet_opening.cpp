// Opening the shift: blank, or with the previous shift's last line-up; the
// previous shift's pairs added to a running one; the earlier shift that was
// never closed and so holds the sheet; the hours a pair can be back-filled
// into. Opening rights count at the sheet's site only.
#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

using logsheet_chain::localOf;

using logsheet_chain::andThen;
using logsheet_chain::reported;

bool LogsheetController::mayOpenShift() const { return at(QStringLiteral("shift.open")); }

// Gives the text to show when the user may not open a shift here, and nothing when they may. An
// empty result therefore means "go ahead".
std::optional<QString> LogsheetController::startRefusal() const {
    if (mayOpenShift()) return std::nullopt;
    return kStartRefusal;
}

// The hour's own reason comes first, so a user who lacks the right and also picked a closed-off
// hour is told about the hour.
std::optional<QString> LogsheetController::openingRefusal() {
    if (auto why = reasonFor(selectedHour())) return why;
    return startRefusal();
}

QFuture<bool> LogsheetController::startShift() {
    // A running shift counts as success before any refusal is looked at, so callers can use this
    // as "make sure it is started" without the opening right.
    if (isStarted()) return readyFuture(true);
    if (auto why = openingRefusal()) {
        fail(*why);
        return readyFuture(false);
    }
    // The sheet is bumped only once the shift row is there, so views are not refreshed for a start
    // that did not happen.
    return reported<bool>(this, andThen<bool>(this, ensureShift(), [this](const Shift&) {
                       bump();
                       return true;
                   }),
                   QStringLiteral("Could not start the shift. "), false);
}

QFuture<bool> LogsheetController::startShiftCarryingPairs() {
    if (auto why = openingRefusal()) {
        fail(*why);
        return readyFuture(false);
    }
    // Read before the shift is started and captured by value, so the list does not depend on what
    // starting changes.
    const QList<LogsheetLine> pairs = lastShiftPairs();
    return reported<bool>(this, andThen<bool>(this, startShift(), [this, pairs](bool started) {
                       // A false result is passed on without a second message, because startShift
                       // does its own reporting.
                       if (!started) return false;
                       // With nothing to carry, the blank start still counts as success.
                       if (pairs.isEmpty()) return true;
                       const Instant hour = selectedHour();
                       for (const LogsheetLine& l : pairs) {
                           saveLine(newLine(hour, l.excavatorId, l.truckId, l.materialId, l.block, l.factor));
                       }
                       bump();
                       return true;
                   }),
                   QStringLiteral("Could not carry the last shift's machines over. "), false);
}

// Works in three steps, each waiting for the one before: start the shift if needed, materialise
// the hour, then save the pairs that are not on it yet. An empty list succeeds without starting
// anything.
QFuture<bool> LogsheetController::addLastShiftPairs(const QList<LogsheetLine>& pairs) {
    if (pairs.isEmpty()) return readyFuture(true);
    // The hour is fixed here, so picking another hour while the steps run does not send the lines
    // there.
    const Instant hour = selectedHour();
    if (auto why = reasonFor(hour)) {
        fail(*why);
        return readyFuture(false);
    }
    // Shared because both nested callbacks complete it, and a QPromise itself cannot be copied
    // into them.
    auto p = std::make_shared<QPromise<bool>>();
    p->start();
    QFuture<bool> steps = p->future();
    whenFinished(this, startShift(), [this, p, hour, pairs](QFuture<bool> started) {
        if (!resultOf(started)) {
            p->addResult(false);
            p->finish();
            return;
        }
        whenFinished(this, materialise(hour), [this, p, hour, pairs](QFuture<void> m) {
            try {
                finishOf(m);
                for (const LogsheetLine& l : pairs) {
                    const QList<LogsheetLine> saved = persistedLinesFor(hour);  // pairs saved here count
                    // Material is left out of the match: a truck already under the unit on other
                    // material is not added a second time.
                    const bool on = std::any_of(saved.begin(), saved.end(), [&l](const LogsheetLine& s) {
                        return s.excavatorId == l.excavatorId && s.truckId == l.truckId;
                    });
                    if (!on) saveLine(newLine(hour, l.excavatorId, l.truckId, l.materialId, l.block, l.factor));
                }
                // Carried lines worked out before these saves must not be reused.
                carriedCache.clear();
                bump();
                p->addResult(true);
            } catch (...) {
                // The error travels through the promise to the reported call below. Finish follows
                // on both paths, otherwise the caller would wait forever.
                p->setException(std::current_exception());
            }
            p->finish();
        });
    });
    return reported<bool>(this, steps, QStringLiteral("Could not add the last shift's machines. "), false);
}

std::optional<Shift> LogsheetController::previousShift() const {
    const auto s = site();
    if (!s) return std::nullopt;
    // One minute before this window's start falls in the window before it: for a start at 06:00,
    // the window containing 05:59 is looked up.
    const ShiftWindow before = ShiftWindow::containing(spec(), window().start.addSecs(-60));
    for (const Shift& row : shifts()) {
        if (before.matches(row, s->id)) return row;
    }
    return std::nullopt;
}

// Takes two passes over the lines: the first finds the latest hour with a live line of the
// previous shift, the second collects that hour's pairs, one line for each. With live lines at
// 15:00 and 17:00, a truck seen only at 15:00 is left out.
QList<LogsheetLine> LogsheetController::lastShiftPairs() {
    const auto previous = previousShift();
    if (!previous) return {};
    std::optional<Instant> last;
    for (const LogsheetLine& l : lines()) {
        if (l.isLive() && l.shiftId == previous->id && (!last || *last < l.hourSlot)) last = l.hourSlot;
    }
    if (!last) return {};
    // The hash has no order of its own, so this list keeps the pairs in the order they were first
    // met.
    QStringList order;
    QHash<QString, LogsheetLine> byPair;
    for (const LogsheetLine& l : lines()) {
        if (!l.isLive() || l.shiftId != previous->id || !sameSlot(l.hourSlot, *last)) continue;
        const QString key = l.excavatorId + u':' + l.truckId;
        if (!byPair.contains(key)) order << key;
        byPair.insert(key, l);  // a later line of the pair replaces an earlier one
    }
    QList<LogsheetLine> out;
    for (const QString& key : order) out.append(byPair.value(key));
    std::stable_sort(out.begin(), out.end(), [this](const LogsheetLine& a, const LogsheetLine& b) {
        // Sorted by unit, then by truck. Fleet numbers compare as text, so "T10" comes before
        // "T2".
        const QString ua = fleetNo(a.excavatorId), ub = fleetNo(b.excavatorId);
        if (ua != ub) return ua < ub;
        return fleetNo(a.truckId) < fleetNo(b.truckId);
    });
    return out;
}

QList<LogsheetLine> LogsheetController::lastShiftPairsMissing() {
    const QList<LogsheetLine> pairs = lastShiftPairs();
    if (pairs.isEmpty()) return {};
    const auto s = site();
    const ShiftWindow w = window();
    const Instant start = localOf(w.start), end = localOf(w.end);
    QSet<QString> on;
    for (const LogsheetLine& l : lines()) {
        // Any hour of the current window counts, not just the selected one. The start is included
        // and the end is not: in a 06:00 to 18:00 window, a line at 18:00 belongs to the next
        // shift.
        if (l.isLive() && s && l.siteId == s->id && !(l.hourSlot < start) && l.hourSlot < end)
            on.insert(l.excavatorId + u':' + l.truckId);
    }
    QList<LogsheetLine> out = pairs;
    out.removeIf([&on](const LogsheetLine& l) { return on.contains(l.excavatorId + u':' + l.truckId); });
    return out;
}

QString LogsheetController::lastShiftPairsLabel() {
    // Sets count each machine once: one unit with three trucks gives "1 loading unit, 3 trucks",
    // and a truck under two units is still one truck.
    QSet<QString> units, trucks;
    for (const LogsheetLine& l : lastShiftPairs()) {
        units.insert(l.excavatorId);
        trucks.insert(l.truckId);
    }
    const qsizetype n = units.size(), m = trucks.size();
    return QString::number(n) + QStringLiteral(" loading unit") + (n == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(", ") + QString::number(m) + QStringLiteral(" truck") + (m == 1 ? QString() : QStringLiteral("s"));
}

std::optional<Shift> LogsheetController::unclosedBefore() {
    const auto s = site();
    if (!s) return std::nullopt;
    (void)revision();  // a watching view is rebuilt on every change
    QSet<QString> holding;
    // A shift without a live line holds nothing, so one that was opened and left blank is not
    // offered.
    for (const LogsheetLine& l : lines()) {
        if (l.isLive()) holding.insert(l.shiftId);
    }
    const Instant start = localOf(window().start);
    QList<Shift> candidates;
    for (const Shift& row : shifts()) {
        // The shift must be over by the current hour: one ending at 18:00 is passed by at 17:00
        // and considered from 18:00 on.
        if (row.siteId != s->id || !(row.startsAt < start) || hourNow() < row.endsAt) continue;
        if (row.status != ShiftStatus::open && row.status != ShiftStatus::in_progress) continue;
        if (!holding.contains(row.id) || !canSettle(row)) continue;
        candidates.append(row);
    }
    if (candidates.isEmpty()) return std::nullopt;
    // The oldest comes first, so several unclosed shifts are offered in the order they ran.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Shift& a, const Shift& b) { return a.startsAt < b.startsAt; });
    return candidates.first();
}

QList<Instant> LogsheetController::backFillHours(const QString& excavatorId, const QString& truckId,
                                                 const Instant& from, bool alsoLater) {
    QList<Instant> out;
    const UnitTruck pair{excavatorId, truckId};
    // The early exits below rely on the hours running in ascending order. From 09:00, with 12:00
    // the first upcoming hour, this gives 09:00, 10:00 and 11:00, or just 09:00 without alsoLater.
    for (const Instant& slot : hours()) {
        if (slot < from) continue;
        if (!alsoLater && !sameSlot(slot, from)) break;
        if (stateOf(slot) == HourState::upcoming) break;
        // An unsuitable hour is skipped, not a stopping point, so a gap in the middle does not cut
        // off the hours after it.
        if (!blockFor(slot) && !pairsOn(slot).contains(pair)) out.append(slot);
    }
    return out;
}

}  // namespace qrd
