// The logsheet's write path: every change is shown at once, handed to the
// writer at once and in order (so it is on disk in the queue and the mirror
// before the command returns), kept when it waits in the offline queue, and
// otherwise undone and reported with a whole sentence. Plus the shift record
// every write into a shift awaits first.
#include <QPromise>
#include <memory>

#include "app/core/offline_writes.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

namespace {

// The text a failure is reported with: a backend error's message (its code
// when it has none) and a state error's sentence are what they say.
QString textOf(std::exception_ptr error) {
    // An exception pointer can't be read directly. It is thrown again so that
    // Guard::currentDetail() can describe it, which works only inside the catch.
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return Guard::currentDetail();
    }
}

// Why a write did not go through: the server's refusal, or what kept it
// from being handed over at all. None when it was taken or kept in the queue.
std::exception_ptr failureOf(const QFuture<WriteOutcome>& f) {
    try {
        const WriteOutcome outcome = resultOf(f);
        if (outcome.wasRefused()) return std::make_exception_ptr(outcome.error());
    } catch (...) {
        // A future that failed throws from resultOf(), and that error is returned like a refusal,
        // so callers have one check to make.
        return std::current_exception();
    }
    return nullptr;
}

// Finishes once both have finished, whatever their outcome.
QFuture<void> afterBoth(QObject* context, const QFuture<void>& first, const QFuture<void>& second) {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> done = p->future();
    whenFinished(context, first, [context, second, p](QFuture<void>) {
        whenFinished(context, second, [p](QFuture<void>) { p->finish(); });
    });
    return done;
}

}  // namespace

// ---- reporting ------------------------------------------------------------------------

void LogsheetController::say(const QString& text) {
    if (setup_.messages) setup_.messages->show(kFailureTitle, text, kSnackbar);
}

// Keeps the text in error as well as showing and logging it. handleSendFailure() uses say() alone
// once the controller is closed.
void LogsheetController::fail(const QString& text) {
    error = text;
    say(text);
    logLine(QStringLiteral("logsheet"), text);
}

// An unknown machine gives "--", so that a failure sentence can still be put together.
QString LogsheetController::fleetNo(const QString& machineId) {
    const auto byId = machineById();
    auto it = byId.constFind(machineId);
    return it != byId.constEnd() ? it->fleetNo : QStringLiteral("--");
}

// ---- the optimistic write ------------------------------------------------------------

void LogsheetController::showThenSend(std::function<void()> apply, const QString& failureText,
                                      std::function<QFuture<WriteOutcome>()> send, std::function<void()> revert) {
    apply();
    // The change is already on screen at this point. The lambda holds send by reference, so it has
    // to run before this method returns.
    QFuture<WriteOutcome> written = futureOfCall([&] { return send(); });
    // Each write is joined to those before it: after writes A, B and C, sends_ finishes only when
    // all three have been answered.
    sends_ = afterBoth(this, sends_, QFuture<void>(written));
    // The answers are handled in the order the writes were made.
    auto handled = std::make_shared<QPromise<void>>();
    handled->start();
    QFuture<void> answer = handled->future();
    // Waits for the previous write's handling as well as for this answer. If A is slow and B is
    // refused quickly, B's undo still waits for A, so undo steps never run out of turn.
    whenFinished(this, afterBoth(this, settled_, QFuture<void>(written)),
                 [this, written, failureText, revert = std::move(revert), handled](QFuture<void>) {
                     // handled must finish whether the write succeeded or not, because every later
                     // write and drainWrites() wait on it.
                     if (auto failure = failureOf(written)) handleSendFailure(failure, failureText, revert);
                     handled->finish();
                 });
    settled_ = answer;
}

void LogsheetController::handleSendFailure(std::exception_ptr failure, const QString& failureText,
                                           const std::function<void()>& revert) {
    const QString text = failureText + u' ' + textOf(failure);
    // Once closed, the lists are left alone: the message is shown, but there is no undo, no stored
    // error and no redraw.
    if (closed_) {
        say(text);
        return;
    }
    // The undo comes before bump(), so whatever is recomputed then sees the restored lists.
    guard(QStringLiteral("logsheet revert"), [&] { revert(); });
    bump();
    fail(text);
}

// sends_ covers the answers and settled_ the handling of them, undo steps included. endHour()
// needs both, so that it does not end a line whose refused save is about to be taken back.
QFuture<void> LogsheetController::drainWrites() { return afterBoth(this, sends_, settled_); }

void LogsheetController::append(const ProductionTransaction& row, std::function<void()> refused) {
    QString text;
    // The sentence is made before the row is sent, from the row itself. A stood hour names the
    // excavator where the other kinds name the truck.
    switch (row.kind) {
        case TransactionKind::load:
            text = QStringLiteral("Could not record the load on ") + fleetNo(row.truckId) + u'.';
            break;
        case TransactionKind::reversal:
            text = QStringLiteral("Could not undo the load on ") + fleetNo(row.truckId) + u'.';
            break;
        case TransactionKind::correction:
            text = QStringLiteral("Could not save the correction on ") + fleetNo(row.truckId) + u'.';
            break;
        case TransactionKind::stood:
            text = QStringLiteral("Could not file the stood hour on ") + fleetNo(row.excavatorId) + u'.';
            break;
    }
    showThenSend(
        [this, row] {
            appendTx(row);
            bump(row.excavatorId);
        },
        text, [this, row] { return writer_->appendTransaction(row); },
        [this, id = row.id, refused = std::move(refused)] {
            // Takes out this one row by id instead of restoring an old copy of the list, so rows
            // added since then are kept.
            tx.mutate([&id](QList<ProductionTransaction>& list) {
                list.removeIf([&id](const ProductionTransaction& t) { return t.id == id; });
            });
            // Runs after the row has gone. appendPair() uses it to learn that one of its halves
            // was refused.
            if (refused) refused();
        });
}

void LogsheetController::appendPair(const ProductionTransaction& first, const ProductionTransaction& second) {
    // The two rows are sent as separate writes, so one may be taken and the other refused. The
    // shared flag records a refusal of either, and the pair is then settled together below.
    auto failed = std::make_shared<bool>(false);
    auto mark = [failed] { *failed = true; };
    append(first, mark);
    append(second, mark);
    const QStringList ids{first.id, second.id};
    // settled_ now finishes once the second answer has been handled.
    whenFinished(this, settled_, [this, failed, ids](QFuture<void>) {
        if (!*failed || closed_) return;
        // Drops both rows and puts back only those that were read as held. If the first was taken
        // and the second refused, the read returns the first and the list ends with just that one.
        auto takeBack = [this, ids](const QList<ProductionTransaction>& held) {
            tx.mutate([&](QList<ProductionTransaction>& list) {
                list.removeIf([&ids](const ProductionTransaction& t) { return ids.contains(t.id); });
                for (const auto& t : held) {
                    if (ids.contains(t.id)) list.append(t);
                }
            });
            bump();
        };
        AppRepository* repo = repository();
        // With nothing to read from, it can't be known which half was kept, so both go.
        if (!repo) return takeBack({});
        QVariantList keys;
        for (const auto& id : ids) keys << id;
        QFuture<QList<ProductionTransaction>> read = futureOfCall([&] {
            return repo->get<ProductionTransaction>(ReadPolicy::awaitRemote, Query().in(QStringLiteral("id"), keys));
        });
        whenFinished(this, read, [this, takeBack](QFuture<QList<ProductionTransaction>> f) {
            // Checked again because the controller may have closed while the read was pending.
            if (closed_) return;
            try {
                takeBack(resultOf(f));
            } catch (...) {
                logLine(QStringLiteral("logsheet"), QStringLiteral("a refused move was not read again: ") +
                                                        Guard::currentDetail() + QStringLiteral("; both corrections are taken back"));
                takeBack({});
            }
        });
    });
}

void LogsheetController::saveLine(const LogsheetLine& line) {
    // What the undo needs is copied before anything changes: the line now held under this id, and
    // the drafts for it along with their keys.
    std::optional<LogsheetLine> previous;
    for (const LogsheetLine& l : lines()) {
        if (l.id == line.id) previous = l;
    }
    QHash<QString, LogsheetLine> taken;
    for (auto it = draftLines.constBegin(); it != draftLines.constEnd(); ++it) {
        if (it->id == line.id) taken.insert(it.key(), *it);
    }
    auto dropDrafts = [this](const QString& id) {
        draftLines.removeIf([&id](const QHash<QString, LogsheetLine>::iterator it) { return it->id == id; });
    };
    showThenSend(
        [this, line, dropDrafts] {
            // Removing before appending means an edited line replaces the old one instead of
            // standing beside it. Its drafts go in the same step, so the line is not held both as
            // saved and as draft.
            lines.mutate([&line](QList<LogsheetLine>& list) {
                list.removeIf([&line](const LogsheetLine& l) { return l.id == line.id; });
                list.append(line);
            });
            dropDrafts(line.id);
            touchCard(line.excavatorId);
        },
        QStringLiteral("Could not save the ") + fleetNo(line.truckId) + QStringLiteral(" row."),
        [this, line] { return writer_->saveLine(line); },
        [this, line, previous, taken] {
            // A line that was new simply disappears, while an edited one returns to its previous
            // state. The drafts go back under the keys they had.
            lines.mutate([&](QList<LogsheetLine>& list) {
                list.removeIf([&line](const LogsheetLine& l) { return l.id == line.id; });
                if (previous) list.append(*previous);
            });
            for (auto it = taken.constBegin(); it != taken.constEnd(); ++it) draftLines.insert(it.key(), *it);
            touchCard(line.excavatorId);
        });
}

// Gives the line the current shift's id but keeps its own, so that saving it replaces the same
// line and does not add a second. Only the fields listed are carried over: an end date, end reason
// or end machine is not.
LogsheetLine LogsheetController::withShift(const LogsheetLine& line) const {
    const QString id = shiftId();
    if (line.shiftId == id) return line;
    LogsheetLine moved;
    moved.id = line.id;
    moved.orgId = line.orgId;
    moved.siteId = line.siteId;
    moved.shiftId = id;
    moved.hourSlot = line.hourSlot;
    moved.excavatorId = line.excavatorId;
    moved.truckId = line.truckId;
    moved.materialId = line.materialId;
    moved.block = line.block;
    moved.factor = line.factor;
    moved.createdBy = line.createdBy;
    moved.createdAt = line.createdAt;
    return moved;
}

// ---- the shift record ------------------------------------------------------------------

Shift LogsheetController::copyShift(const Shift& shift, const ShiftChange& change) {
    // An unset field in the change means "keep", so this can set a value but can't clear one. The
    // update time and primary key are dropped from the copy in every case.
    Shift copy = shift;
    copy.updatedAt.reset();
    copy.primaryKey.reset();
    if (change.approvedAt) copy.approvedAt = change.approvedAt;
    if (change.crew) copy.crew = change.crew;
    if (change.status) copy.status = *change.status;
    if (change.supervisorId) copy.supervisorId = change.supervisorId;
    if (change.tallyClerkId) copy.tallyClerkId = change.tallyClerkId;
    return copy;
}

// Also adds the shift when none with that id is held, which ensureShiftOf() relies on when another
// device's shift comes back.
void LogsheetController::replaceShift(const Shift& shift) {
    shifts.mutate([&shift](QList<Shift>& list) {
        list.removeIf([&shift](const Shift& s) { return s.id == shift.id; });
        list.append(shift);
    });
}

// Finishes without an error in every case: no repository, a failed read or no answer in time all
// leave the shifts as they were, and the caller goes on with those.
QFuture<void> LogsheetController::rereadShifts(const Site& site) {
    AppRepository* repo = repository();
    if (!repo) return readyFuture();
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> done = p->future();
    // The timer and the read race each other, and whichever comes first sets the flag. It makes
    // sure the promise is finished only once.
    auto settledFlag = std::make_shared<bool>(false);
    const auto timer = scheduler_.singleShot(kShiftReread, [p, settledFlag] {
        if (*settledFlag) return;
        *settledFlag = true;
        logLine(QStringLiteral("logsheet"), QStringLiteral("shift re-read skipped: no answer within 4 s"));
        p->finish();
    });
    QFuture<QList<Shift>> read;
    try {
        read = repo->get<Shift>(ReadPolicy::awaitRemote, Query().eq(QStringLiteral("siteId"), site.id));
    } catch (...) {
        read = failedFuture<QList<Shift>>(std::current_exception());
    }
    whenFinished(this, read, [this, p, settledFlag, timer](QFuture<QList<Shift>> f) {
        // An answer that comes after the timer is dropped. By then a new shift may have been added
        // to the list, and assigning the late answer would wipe it out.
        if (*settledFlag) return;
        *settledFlag = true;
        scheduler_.cancel(timer);
        try {
            shifts = resultOf(f);
        } catch (...) {
            logLine(QStringLiteral("logsheet"), QStringLiteral("shift re-read skipped: ") + Guard::currentDetail());
        }
        p->finish();
    });
    return done;
}

QFuture<Shift> LogsheetController::ensureShift() {
    const auto s = site();
    if (!s) return failedFuture<Shift>(std::make_exception_ptr(StateError("no site")));
    // With a shift already held there is nothing to look for, and offline there is no one to ask,
    // so the second read is skipped.
    if (shift() || !online()) return ensureShiftOf(*s);
    // Another device may have opened it: look before making one.
    auto p = std::make_shared<QPromise<Shift>>();
    p->start();
    QFuture<Shift> done = p->future();
    whenFinished(this, rereadShifts(*s), [this, p, site = *s](QFuture<void>) {
        // ensureShiftOf() looks at shift() again, so a shift that the read brought in is used and
        // no new one is opened.
        whenFinished(this, ensureShiftOf(site), [p](QFuture<Shift> f) {
            try {
                p->addResult(resultOf(f));
            } catch (...) {
                p->setException(std::current_exception());
            }
            p->finish();
        });
    });
    return done;
}

QFuture<Shift> LogsheetController::ensureShiftOf(const Site& site) {
    const auto me = this->me();
    // A crew picked by hand comes before the user's own.
    const std::optional<CrewCode> crewNow = chosenCrew() ? chosenCrew() : myCrew();
    if (auto s = shift()) {
        // A crew already on the shift is never replaced here. Only a shift without one goes on to
        // be filled in.
        if (s->crew || !crewNow) return readyFuture(*s);
        // Opening rights count at this site.
        if (!at(QStringLiteral("shift.open")) && !canApprove()) return readyFuture(*s);
        ShiftChange change;
        change.crew = crewNow;
        // A tally clerk already named stays. Otherwise the signed-in user is entered, and with no
        // user the field is left as it was.
        change.tallyClerkId = s->tallyClerkId ? s->tallyClerkId : (me ? std::optional<QString>(me->id) : std::nullopt);
        const Shift updated = copyShift(*s, change);
        const Shift before = *s;
        // The caller gets the updated shift at once, without waiting for the write. If that is
        // refused, the earlier copy is put back.
        showThenSend([this, updated] { replaceShift(updated); }, QStringLiteral("Could not put your crew on the shift."),
                     [this, updated] { return writer_->saveShift(updated); },
                     [this, before] { replaceShift(before); });
        return readyFuture(updated);
    }
    // Opening a new shift needs the opening right itself. The right to approve, which is enough
    // above for adding a crew, does not count here.
    if (!at(QStringLiteral("shift.open"))) return failedFuture<Shift>(std::make_exception_ptr(StateError(kStartRefusal)));
    const ShiftWindow w = window();
    const std::optional<QString> clerk = crewNow && me ? std::optional<QString>(me->id) : std::nullopt;
    const Shift fresh = gateway_.build(crewNow, site, clerk, w, now());
    // Copied before the new shift is added, so the gateway gets the list without it. The new one
    // is shown straight away, while the gateway is still working.
    const QList<Shift> before = shifts();
    shifts.mutate([&fresh](QList<Shift>& list) { list.append(fresh); });
    // crewNow already holds its own copy of the choice, so clearing it here does not affect the
    // calls below.
    chosenCrew = std::nullopt;
    auto p = std::make_shared<QPromise<Shift>>();
    p->start();
    QFuture<Shift> done = p->future();
    QFuture<Shift> ensured;
    try {
        ensured = gateway_.ensure(crewNow, before, site, clerk, w, now());
    } catch (...) {
        ensured = failedFuture<Shift>(std::current_exception());
    }
    whenFinished(this, ensured, [this, p, fresh](QFuture<Shift> f) {
        auto dropFresh = [this, &fresh] {
            shifts.mutate([&fresh](QList<Shift>& list) {
                list.removeIf([&fresh](const Shift& s) { return s.id == fresh.id; });
            });
        };
        try {
            const Shift got = resultOf(f);
            // The same id means the shift shown since the start is the right one, and the list
            // stays as it is.
            if (got.id != fresh.id) {
                // Another device opened it first: its shift is the one, and
                // what was drafted against ours goes.
                dropFresh();
                replaceShift(got);
                carriedCache.clear();
                draftLines.clear();
            }
            p->addResult(got);
        } catch (...) {
            // The shift was added before the gateway answered, so on failure it is taken out
            // again; otherwise shift() could go on finding one that was never opened.
            dropFresh();
            p->setException(std::current_exception());
        }
        p->finish();
    });
    return done;
}

}  // namespace qrd
