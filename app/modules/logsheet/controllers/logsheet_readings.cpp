// Hour-meter readings on the sheet: the live readings, a machine's last known
// reading and its hours this shift, the roster's opening and closing
// progress, the site's operators, and recording a reading with its operator.
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/controllers/operator_lookup.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd {

using logsheet_chain::andThen;
using logsheet_chain::localOf;

namespace {

// Takes the list by value, so the caller's list, possibly a memoised one, is left in its own
// order. Machines that share a fleet number keep the order they came in.
QList<Machine> byFleetNo(QList<Machine> list) {
    std::stable_sort(list.begin(), list.end(), [](const Machine& a, const Machine& b) { return a.fleetNo < b.fleetNo; });
    return list;
}

}  // namespace

// ---- queries ------------------------------------------------------------------------

QList<MachineMeterReading> LogsheetController::liveReadings() {
    // The rule for which readings are live sits in pace_math; here the result is only kept under
    // one key. The single-reading lookups, the last reading and the progress counts all go through
    // this list.
    return memoize<QList<MachineMeterReading>>(QStringLiteral("liveReadings"),
                                               [this] { return pace_math::liveReadingsOf(readings()); });
}

std::optional<MachineMeterReading> LogsheetController::liveReadingFor(const QString& shiftId, const QString& machineId,
                                                                      MeterKind kind) {
    // Works for the shift it is given, while liveReading passes the sheet's own shift. No match
    // gives none, which callers read as "not taken yet".
    return pace_math::detail::latestFor(shiftId, machineId, kind, liveReadings());
}

std::optional<MachineMeterReading> LogsheetController::liveReading(const QString& machineId, MeterKind kind) {
    return liveReadingFor(shiftId(), machineId, kind);
}

// Looks at two sources: the live readings, of whatever shift, and the machine's row among the
// prior readings. Returns the figure with its local time, or none when neither source knows the
// machine.
std::optional<std::pair<double, Instant>> LogsheetController::lastReadingFor(const QString& machineId) {
    std::optional<MachineMeterReading> newest;
    for (const MachineMeterReading& r : liveReadings()) {
        // A reading row may carry no number, and such a row cannot serve as a last known figure.
        if (r.machineId != machineId || !r.reading) continue;
        // The latest readAt wins. On a tie the later capturedAt wins, and if that ties too, the
        // row further down the list.
        if (!newest || newest->readAt < r.readAt ||
            (newest->readAt == r.readAt && !(r.capturedAt < newest->capturedAt)))
            newest = r;
    }
    std::optional<MachineLastReading> row;
    for (const MachineLastReading& p : priorReadings()) {
        if (p.machineId == machineId) {
            row = p;
            break;
        }
    }
    if (!newest && !row) return std::nullopt;
    // The prior row wins a tie: with both at 06:00 the prior figure is returned, and a live
    // reading has to be later, say 06:01, to replace it.
    if (row && (!newest || !(row->readAt < newest->readAt))) return std::pair(row->reading, row->readAt.toLocal());
    return std::pair(*newest->reading, newest->readAt.toLocal());
}

// Closing less opening, so 1200 and 1210.5 give 10.5 hours. Both readings must exist and both must
// carry a number, otherwise the answer is none rather than zero.
std::optional<double> LogsheetController::hoursWorkedFor(const QString& machineId) {
    const auto opening = liveReading(machineId, MeterKind::opening);
    const auto closing = liveReading(machineId, MeterKind::closing);
    if (!opening || !closing || !opening->reading || !closing->reading) return std::nullopt;
    if (!closing->meterBreak) return *closing->reading - *opening->reading;
    if (!closing->priorMeterHours) return std::nullopt;
    // With a meter break the hours are the old meter's run plus what the new meter shows. Opening
    // 1200, old meter left at 1204 and closing 6 give 1204 - 1200 + 6 = 10. Without the old
    // meter's figure the sum cannot be made, hence the none above.
    return *closing->priorMeterHours - *opening->reading + *closing->reading;
}

QStringList LogsheetController::roster() {
    return memoize<QStringList>(QStringLiteral("roster"), [this] {
        QList<LogsheetLine> live, ended;
        // Live and ended lines go to the rule as separate lists, since it takes them as separate
        // arguments along with the readings and the shift.
        for (const LogsheetLine& l : lines()) (l.isLive() ? live : ended).append(l);
        return logsheet_rules::rosterOf(live, readings(), ended, shiftId());
    });
}

// Returns readings taken against readings due, two for each machine on the roster. Five machines
// with three openings and one closing give {4, 10}. A reading row without a number still counts as
// taken.
std::pair<int, int> LogsheetController::readingProgress() {
    const QStringList ids = roster();
    int taken = 0;
    for (const QString& id : ids) {
        if (liveReading(id, MeterKind::opening)) ++taken;
        if (liveReading(id, MeterKind::closing)) ++taken;
    }
    return {taken, int(2 * ids.size())};
}

QList<Machine> LogsheetController::machinesNeedingOpening() {
    return memoize<QList<Machine>>(QStringLiteral("needOpening"), [this] {
        const auto byId = machineById();
        QList<Machine> out;
        for (const QString& id : roster()) {
            if (liveReading(id, MeterKind::opening)) continue;
            auto it = byId.constFind(id);
            // A roster id with no machine row is dropped, so this list can be shorter than the gap
            // openingProgress shows.
            if (it != byId.constEnd()) out.append(*it);
        }
        return byFleetNo(out);
    });
}

std::pair<int, int> LogsheetController::openingProgress() {
    const QStringList ids = roster();
    int opened = 0;
    for (const QString& id : ids) {
        if (liveReading(id, MeterKind::opening)) ++opened;
    }
    return {opened, int(ids.size())};
}

QStringList LogsheetController::operatorNames() const {
    const auto s = site();
    if (!s) return {};
    QStringList out;
    for (const Operator& o : operators()) {
        // Only active operators of this site are offered. Two people with the same name both
        // appear, since nothing here removes duplicates.
        if (o.siteId == s->id && o.active) out << o.name;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Holds a reading's time within the shift window widened by 20 minutes at each end. For a window
// of 06:00 to 18:00, 05:30 becomes 05:40, 18:45 becomes 18:20, and 12:00 stays as it is.
Instant LogsheetController::readAtFor(const Instant& instant) const {
    const ShiftWindow w = window();
    const Instant from = localOf(w.start).addSecs(-20 * 60), to = localOf(w.end).addSecs(20 * 60);
    if (instant < from) return from;
    if (to < instant) return to;
    return instant;
}

QString LogsheetController::operatorOn(const QString& machineId, MeterKind kind) {
    const auto reading = liveReading(machineId, kind);
    if (!reading || !reading->operatorId) return {};
    // Searches all loaded operators, not just the active ones operatorNames offers, so a reading
    // keeps its name after the operator is made inactive.
    for (const Operator& o : operators()) {
        if (o.id == *reading->operatorId) return o.name;
    }
    return {};
}

// ---- commands -----------------------------------------------------------------------

QFuture<std::optional<QString>> LogsheetController::operatorIdFor(const QString& name) {
    const auto s = site();
    if (!s) return readyFuture(std::optional<QString>());
    // The lookup stays within this site, and a new operator may be made only by someone who holds
    // capture.
    const OperatorLookup where{.orgId = s->orgId, .siteId = s->id, .anySite = false, .mayCreate = holdsCapture()};
    return qrd::operatorIdFor(this, operators, name, where,
                              [this](const Operator& person) { return writer_->saveOperator(person); });
}

// The checks run first and refuse with a message. Then come three steps in order: make sure of the
// hour or the shift, find the operator, build and show the row. Each step waits for the one
// before.
QFuture<bool> LogsheetController::recordReading(const QString& machineId, MeterKind kind, const QString& operatorName,
                                                std::optional<double> reading, const std::optional<QString>& reason,
                                                MeterSource source, bool meterBreak,
                                                std::optional<double> priorMeterHours,
                                                const std::optional<QString>& service,
                                                const std::optional<QString>& supersedes, bool materialiseHour) {
    const auto s = site();
    const auto user = me();
    if (!s || !user) return readyFuture(false);
    if (!holdsCapture()) {
        fail(QStringLiteral("You can read this logsheet but not capture into it. Taking a meter reading needs "
                            "logsheet.capture at this site."));
        return readyFuture(false);
    }
    // A missing number passes, because both figures are optional. Zero passes too; negative,
    // infinite and not-a-number values are refused.
    auto numberOk = [](const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v >= 0); };
    if (!numberOk(reading) || !numberOk(priorMeterHours)) {
        fail(kBadReading);
        return readyFuture(false);
    }
    // Naming a superseded reading, or entering one where a live reading of that kind already
    // stands, makes this a correction, which has its own permission.
    const bool correcting = supersedes || liveReading(machineId, kind);
    if (correcting) {
        if (!canCorrect()) {
            fail(lockedReason());
            return readyFuture(false);
        }
    } else {
        const auto st = status();
        // A first reading is accepted while there is no status yet, while the shift is open or in
        // progress, and while it awaits approval if this user can approve it.
        const bool open = !st || st == ShiftStatus::open || st == ShiftStatus::in_progress ||
                          (st == ShiftStatus::pending_approval && canApprove());
        if (!open) {
            fail(lockedReason());
            return readyFuture(false);
        }
    }
    const QString fleet = fleetNo(machineId);
    // Either the selected hour is materialised or just the shift is ensured. Both end as a plain
    // void future, so the steps below do not care which was chosen.
    QFuture<void> ready = materialiseHour ? materialise(selectedHour())
                                          : QFuture<void>(andThen<bool>(this, ensureShift(), [](const Shift&) {
                                                return true;
                                            }));
    // This promise joins two nested waits into one future. It is held by a shared pointer because
    // a QPromise cannot be copied and both callbacks need it.
    auto withOperator = std::make_shared<QPromise<std::optional<QString>>>();
    withOperator->start();
    QFuture<std::optional<QString>> named = withOperator->future();
    whenFinished(this, ready, [this, withOperator, operatorName](QFuture<void> f) {
        try {
            finishOf(f);
        } catch (...) {
            // The first step's failure is passed on through the promise. Without the finish after
            // it, the future would never complete and the caller would wait forever.
            withOperator->setException(std::current_exception());
            withOperator->finish();
            return;
        }
        whenFinished(this, operatorIdFor(operatorName), [withOperator](QFuture<std::optional<QString>> id) {
            withOperator->addResult(resultOf(id));
            withOperator->finish();
        });
    });
    // Captures by copy, since this runs later, when the caller's arguments may be gone.
    auto done = andThen<bool>(this, named, [=, this](const std::optional<QString>& operatorId) {
        MachineMeterReading r;
        r.id = uuid::uuidV4();
        r.orgId = s->orgId;
        r.siteId = s->id;
        // Read only now, after the shift has been ensured, and not when the method was entered.
        r.shiftId = shiftId();
        r.machineId = machineId;
        r.kind = kind;
        r.reading = reading;
        r.source = source;
        r.meterBreak = meterBreak;
        r.priorMeterHours = priorMeterHours;
        r.supersedes = supersedes;
        r.reason = reason;
        r.operatorId = operatorId;
        r.service = service;
        // The reading time is clamped to the shift while capturedAt keeps the real moment. Typed
        // at 19:00 for a shift that ends at 18:00, the row holds 18:20 and 19:00.
        r.readAt = readAtFor(now()).toUtc();
        r.capturedBy = user->id;
        r.capturedAt = now().toUtc();
        r.deviceId = deviceId();
        // The row goes into the list first and is then sent to the writer. The last function is
        // the undo.
        showThenSend(
            [this, r] {
                readings.mutate([&r](QList<MachineMeterReading>& list) { list.append(r); });
                bump();
            },
            QStringLiteral("Could not save the reading for ") + fleet + u'.',
            [this, r] { return writer_->appendReading(r); },
            [this, id = r.id] {
                readings.mutate([&id](QList<MachineMeterReading>& list) {
                    // The undo matches by id, because other rows may have joined the list while
                    // the write was under way.
                    list.removeIf([&id](const MachineMeterReading& m) { return m.id == id; });
                });
            });
        // True means the row was built and handed over. The write itself is not awaited here; its
        // failure has the message given above.
        return true;
    });
    return logsheet_chain::reported<bool>(this, done, QStringLiteral("Could not save the reading for ") + fleet +
                                                          QStringLiteral(". "),
                                          false);
}

// Replaces the whole list with what the local store holds and then bumps. Without a repository it
// completes at once and the list stays as it was.
QFuture<void> LogsheetController::refreshReadings() {
    AppRepository* repo = repository();
    if (!repo) return readyFuture();
    QFuture<QList<MachineMeterReading>> read;
    try {
        read = repo->get<MachineMeterReading>(ReadPolicy::localOnly);
    } catch (...) {
        // An exception thrown while the read is being started becomes a failed future, so callers
        // meet errors in one way only.
        read = failedFuture<QList<MachineMeterReading>>(std::current_exception());
    }
    return andThen<void>(this, read, [this](const QList<MachineMeterReading>& rows) {
        readings = rows;
        bump();
    });
}

}  // namespace qrd
