// Closing out the shift: the gates' inputs, the close-out phase and blocks,
// the machines still owing a closing reading, and the two sign-offs, which
// go out behind every capture already handed over. A sign-off kept in the
// queue locks the sheet on this device at once.
#include <QPromise>
#include <algorithm>
#include <memory>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/sync_service.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

using logsheet_chain::localOf;

// Walks the shown shift's roster and keeps each machine without a live closing reading. A roster
// id with no machine row is dropped, so it is not counted as owed by gateInputs().
QList<Machine> LogsheetController::machinesNeedingClosing() {
    return memoize<QList<Machine>>(QStringLiteral("needClosing"), [this] {
        const auto byId = machineById();
        const QString id = shiftId();
        QList<Machine> out;
        for (const QString& machineId : roster()) {
            if (liveReadingFor(id, machineId, MeterKind::closing)) continue;
            auto it = byId.constFind(machineId);
            if (it != byId.constEnd()) out.append(*it);
        }
        // Machines with equal fleet numbers keep the roster's order.
        std::stable_sort(out.begin(), out.end(),
                         [](const Machine& a, const Machine& b) { return a.fleetNo < b.fleetNo; });
        return out;
    });
}

// The shift summary's owed hours: an hour answered by loads, a reason, a
// break, a stop over the site or every unit, or a settle owes nothing.
int LogsheetController::hoursOwedCount() { return int(shiftSummary().owedHours.size()); }

// With no SyncService registered the gates count as connected; online() answers false in the same
// case.
bool LogsheetController::connectionForGates() const {
    auto* sync = Registry::instance().tryFind<SyncService>();
    return !sync || sync->isOnline();
}

// Collects the facts once so the phase and both block sentences judge by the same inputs. The time
// given is the floored hour: at 17:40 the gates see 17:00.
ShiftGateInputs LogsheetController::gateInputs() {
    ShiftGateInputs in;
    // The rights count at the sheet's site, as the sentences say.
    in.holdsCapture = holdsCapture();
    in.holdsShiftOpen = at(QStringLiteral("shift.open"));
    in.canApprove = canApprove();
    in.status = status();
    in.hasShift = shift().has_value();
    in.now = hourNow();
    in.shiftEnd = localOf(window().end);
    in.hoursOwed = hoursOwedCount();
    in.closingsOwed = int(machinesNeedingClosing().size());
    in.online = connectionForGates();
    return in;
}

CloseOutPhase LogsheetController::closeOutPhase() {
    return logsheet_rules::closeOutPhaseFor(gateInputs(), canApprove());
}

// An approver always may. Others need both capture and shift.open, and while the shift has no row
// yet the selected hour must also be open to them.
bool LogsheetController::mayCloseOut() {
    if (canApprove()) return true;
    if (!holdsCapture() || !at(QStringLiteral("shift.open"))) return false;
    if (shift()) return true;
    return canCaptureInto(selectedHour());
}

std::optional<QString> LogsheetController::closeOutBlock() { return canApprove() ? approveBlock() : submitBlock(); }

std::optional<QString> LogsheetController::submitBlock() { return logsheet_rules::submitBlockFor(gateInputs()); }

std::optional<QString> LogsheetController::approveBlock() { return logsheet_rules::approveBlockFor(gateInputs()); }

// Wider than having no block: it stays true when closing readings are all that is left, though
// submitForApproval() and approveShift() still return without saving until the block is gone.
bool LogsheetController::closeOutEnabled() {
    const ShiftGateInputs in = gateInputs();
    if (canApprove()) return !logsheet_rules::approveBlockFor(in) || logsheet_rules::onlyClosingsRemainToApproveFor(in);
    return !logsheet_rules::submitBlockFor(in) || logsheet_rules::onlyClosingsRemainToSubmitFor(in);
}

// A close-out running for another shift does not make the shown one busy.
bool LogsheetController::closeOutBusy() const {
    const auto& busy = closingShiftId();
    return busy && *busy == shiftId();
}

// With no shift row or a standing block the answer is an already finished future, with nothing
// saved or reported.
QFuture<void> LogsheetController::submitForApproval() {
    const auto s = shift();
    if (!s || submitBlock()) return readyFuture();
    ShiftChange change;
    change.status = ShiftStatus::pending_approval;
    return signOff(copyShift(*s, change), QStringLiteral("Sent for approval on this device"),
                   QStringLiteral("Could not send the shift for approval. "));
}

QFuture<void> LogsheetController::approveShift() {
    const auto s = shift();
    if (!s || approveBlock()) return readyFuture();
    ShiftChange change;
    change.status = ShiftStatus::approved;
    // Kept in UTC; lockedReason() turns it back to local time for display.
    change.approvedAt = now().toUtc();
    if (auto user = me()) change.supervisorId = user->id;
    return signOff(copyShift(*s, change), QStringLiteral("Approved on this device"),
                   QStringLiteral("Could not approve the shift. "));
}

// Waits for the drained writes, saves the copy, then acts on the outcome. The returned future
// finishes normally after a failure too, so callers learn of one through the sheet's error and not
// from the future.
QFuture<void> LogsheetController::signOff(const Shift& copy, const QString& queuedText, const QString& failurePrefix) {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> done = p->future();
    // Call it only from a catch block: Guard::currentDetail() describes the exception being
    // handled.
    auto report = [this, p, failurePrefix] {
        fail(failurePrefix + Guard::currentDetail());
        p->finish();
    };
    whenFinished(this, drainWrites(), [this, p, copy, queuedText, report](QFuture<void>) {
        QFuture<WriteOutcome> saved;
        // The save can throw before it gives a future; uncaught here, p would never finish and the
        // caller would wait for good.
        try {
            saved = writer_->saveShift(copy);
        } catch (...) {
            report();
            return;
        }
        whenFinished(this, saved, [this, p, copy, queuedText, report](QFuture<WriteOutcome> f) {
            try {
                const WriteOutcome outcome = resultOf(f);
                // A refusal arrives as a value, so it is thrown to share the failure path below.
                if (outcome.wasRefused()) throw outcome.error();
                if (outcome.wasQueued()) {
                    signOffQueued(copy, queuedText);
                } else {
                    // The local row changes only once the save went through, so a failed sign-off
                    // leaves the sheet as it was.
                    replaceShift(copy);
                    bump();
                }
            } catch (...) {
                report();
                return;
            }
            p->finish();
        });
    });
    return done;
}

// Replacing the row first makes status() give the signed-off state, which is what isLocked()
// reads.
void LogsheetController::signOffQueued(const Shift& shift, const QString& text) {
    replaceShift(shift);
    bump();
    error = std::nullopt;
    logLine(QStringLiteral("logsheet"), text + QStringLiteral(" -- queued, waiting for the connection"));
    if (setup_.messages) {
        setup_.messages->show(text + QStringLiteral(" -- waiting to send"),
                              QStringLiteral("It goes as soon as the connection is back. The shift is locked here so "
                                             "nothing is captured behind it."),
                              kQueuedSnackbar);
    }
}

// Before the shown window ends this just goes live. Afterwards its end is the next shift's first
// hour: a shift that ended at 18:00 leads to the 18:00 hour.
void LogsheetController::goToNextShift() {
    const Instant end = localOf(window().end);
    if (now() < end) {
        goLive();
        return;
    }
    goToHour(logsheet_rules::hourFloor(end));
}

}  // namespace qrd
