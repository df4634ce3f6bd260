// The downtime controller's stop commands and the rules they ask: who may
// resume, correct or void a stop, which stop times a shift allows, and how
// overlapping stops of one machine are found and worded.
#include <QPointer>
#include <algorithm>

#include "app/components/downtime/downtime_bits.h"
#include "app/core/logsheet_rules.h"
#include "app/core/reactive/futures.h"
#include "app/core/uuid.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

const QString kCapture = QStringLiteral("logsheet.capture");
const QString kApprove = QStringLiteral("logsheet.approve");
const QString kShiftOpen = QStringLiteral("shift.open");
const QString kStopNotSaved = QStringLiteral("Could not save the stop. ");
// In seconds, for addSecs. The check of a stop time, the bounds offered and the wording of the
// refusal all use it, so they move together.
constexpr qint64 kHalfHour = 30 * 60;

// A time that does not convert becomes a default Instant, not an error.
Instant utcOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant{}).toUtc(); }
QDateTime localOf(const Instant& i) { return i.toLocal().toQDateTime(); }

bool engineering(DowntimeCategory c) { return logsheet_rules::downtimeFamily(c) == DowntimeFamily::engineering; }

// Text of spaces only counts as none, and " belt " becomes "belt".
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

// ---- helpers --------------------------------------------------------------------

std::optional<QString> DowntimeController::userId() const {
    // The loaded user comes first. Without one the service's current id serves, and an empty id
    // counts as nobody signed in.
    AuthService* a = auth();
    if (!a) return std::nullopt;
    if (a->user()) return a->user()->id;
    const QString id = a->currentUserId();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

// Adds the shift only when its id is not held yet. A copy already held stays as it is and is not
// refreshed from the argument.
void DowntimeController::keepShift(const Shift& shift) {
    for (const auto& s : shifts()) {
        if (s.id == shift.id) return;
    }
    shifts.mutate([&](QList<Shift>& list) { list.append(shift); });
}

// Lets a command end in one statement. The future it returns has finished normally, so a caller
// learns of the refusal from error and not from the future.
QFuture<void> DowntimeController::refuse(const QString& sentence) {
    error = sentence;
    return readyFuture();
}

// The caller's copy may be older than the held one, so the commands look the stop up by id before
// judging or changing it. A stop no longer held is taken as given.
Downtime DowntimeController::newestCopy(const Downtime& stop) const {
    for (const auto& s : stops()) {
        if (s.id == stop.id) return s;
    }
    return stop;
}

// Runs the commands on one stop one after another. Each step is chained to the future of the last
// command queued for that stop, so it starts from what that one wrote, while commands on different
// stops do not wait for each other.
QFuture<void> DowntimeController::inTurn(const QString& stopId, std::function<QFuture<void>()> step) {
    QFuture<void> before = turns_.contains(stopId) ? turns_.value(stopId).second : readyFuture();
    QPointer<DowntimeController> self(this);
    // Whatever the earlier command ended with, this one runs after it.
    QFuture<void> mine = before.then(this, [] {})
                             .onFailed(this, [] {})
                             .then(this, [self, step = std::move(step)] {
                                 if (!self) return readyFuture();
                                 // Catches what step throws before it has returned a future. That
                                 // is logged and ends as a finished turn, while a failure inside
                                 // the returned future reaches the caller through unwrap.
                                 try {
                                     return step();
                                 } catch (const std::exception& e) {
                                     logLine(QStringLiteral("downtime command"), QString::fromUtf8(e.what()));
                                     return readyFuture();
                                 }
                             })
                             .unwrap();
    // The serial tells whether this turn is still the last one queued. If turn 1 ends after turn 2
    // was queued, it finds serial 2 and leaves the entry, so a third command still waits for turn
    // 2. Removing it regardless would let the third run beside the second.
    const quint64 serial = ++turnSerial_;
    turns_.insert(stopId, {serial, mine});
    whenFinished(this, mine, [this, stopId, serial](QFuture<void>) {
        if (turns_.value(stopId).first == serial) turns_.remove(stopId);
    });
    return mine;
}

// ---- saving ------------------------------------------------------------------------

namespace {

// The page's copy of a stop written: in place of the one it held. A read of
// the mirror that ran while the write was being answered may have brought
// the new row in already, and a second copy would show the stop twice (and
// a resume would close only one of them).
void put(QList<Downtime>& held, const Downtime& saved) {
    for (auto& s : held) {
        if (s.id == saved.id) {
            s = saved;
            return;
        }
    }
    held.append(saved);
}

}  // namespace

// Sends the stop as a new row or as a change, and calls show only once the write was not refused.
// The answer is true when the stop stands. On a refusal or a standard exception it is false, with
// the reason in error after the words in failed.
QFuture<bool> DowntimeController::write(const Downtime& stop, bool fresh, const QString& failed,
                                        std::function<void(const Downtime&)> show) {
    QFuture<WriteOutcome> written;
    try {
        written = fresh ? writer_->insert(stop) : writer_->update(stop);
    } catch (...) {
        // A throw while the write is being started becomes a failed future, so it ends in the same
        // onFailed as a write that fails later.
        written = failedFuture<WriteOutcome>(std::current_exception());
    }
    return written
        .then(this,
              [this, show, stop, failed](const WriteOutcome& outcome) {
                  if (outcome.wasRefused()) {
                      error = failed + QString::fromUtf8(outcome.error().what());
                      return false;
                  }
                  // Taken, or kept in the offline queue: it stands in the
                  // mirror and will be sent.
                  show(stop);
                  return true;
              })
        .onFailed(this, [this, failed](const std::exception& e) {
            error = failed + QString::fromUtf8(e.what());
            return false;
        });
}

// For changes to a stop already filed. The held row is replaced before bump, so whatever bump sets
// off finds the new values.
QFuture<bool> DowntimeController::save(const Downtime& stop) {
    return write(stop, false, QStringLiteral("Could not save the change. "), [this](const Downtime& saved) {
        stops.mutate([&](QList<Downtime>& held) { put(held, saved); });
        bump();
    });
}

// ---- commands ------------------------------------------------------------------------

QFuture<void> DowntimeController::logStop(DowntimeCategory category, const QString& comments,
                                          const QString& description, const std::optional<QString>& machineId,
                                          const QDateTime& stoppedAt) {
    const std::optional<Site> at = site();
    const std::optional<QString> user = userId();
    // Without a site or a user the command ends silently, with no refusal to show.
    if (!at || !user) return readyFuture();
    // Drops the notice of the last save, so it does not stand beside a refusal of this one.
    notice = std::nullopt;
    if (!isCurrentShift()) return refuse(kPeriodRefusal);
    if (!canAt(kCapture, at->id)) {
        return refuse(QStringLiteral("Not filed. Filing a stop needs capture rights at %1.").arg(at->code));
    }
    // The shift comes from the time of the stop and not from the time of filing, so a stop from
    // late in the last shift is filed there.
    const ShiftWindow w = windowOf(stoppedAt);
    const std::optional<Shift> row = shiftRowFor(w);
    // Asked before acceptsNewStop, because a signed-off shift refuses everyone here, approvers
    // included. The next check is the one that weighs the approval right.
    if (isSignedOff(w)) {
        return refuse(QStringLiteral("That shift has been approved. A stop cannot be added to a signed record."));
    }
    if (row && !acceptsNewStop(row)) {
        return refuse(
            QStringLiteral("That shift has been sent up for approval. Only an approver can add a stop to it now."));
    }
    // The times stored in the shift's row win over the computed window, as the row is what the
    // stop will belong to.
    const QDateTime start = row ? localOf(row->startsAt) : w.start;
    const QDateTime end = row ? localOf(row->endsAt) : w.end;
    if (!downtime_controller::stopFitsShift(stoppedAt, start, end)) {
        return refuse(QStringLiteral(
            "That time is outside the shift it falls in, even with the half hour either side the server allows."));
    }
    // No row means the shift would have to be started by this filing, which takes a right of its
    // own besides capture.
    if (!row && !canAt(kShiftOpen, at->id)) {
        return refuse(QStringLiteral("Nobody has started that shift yet. A clerk or supervisor starts it; starting a "
                                     "shift needs shift.open at this site."));
    }
    // The values are copied now because the steps below run later, when the site or the user may
    // have changed. capturedAt is thus the moment of filing and not that of the answer.
    const Site site = *at;
    const QString capturedBy = *user;
    const Instant capturedAt = utcOf(now());
    const std::optional<QString> device = deviceId_;
    const auto fail = [this](const std::exception& e) { error = kStopNotSaved + QString::fromUtf8(e.what()); };
    QFuture<Shift> shiftRow;
    try {
        // A gateway handed to the controller is used before the shared one.
        ShiftGateway& gateway = gateway_ ? *gateway_ : ShiftGateway::instance();
        shiftRow = gateway.ensure(myCrew(), shifts(), site, capturedBy, w);
    } catch (...) {
        shiftRow = failedFuture<Shift>(std::current_exception());
    }
    // The shift must be there first, since the stop carries its id. The outer onFailed reports a
    // shift that could not be had, and then no stop is written.
    return shiftRow
        .then(this,
              [=, this](const Shift& held) {
                  // Kept before the stop is written, so that ownShift finds the shift when the new
                  // stop is later resumed, corrected or voided.
                  keepShift(held);
                  Downtime stop;
                  // The id is made here, so a copy of the same stop read back from the mirror
                  // matches it in put.
                  stop.id = uuid::uuidV4();
                  stop.orgId = site.orgId;
                  stop.siteId = site.id;
                  stop.shiftId = held.id;
                  stop.machineId = machineId;
                  stop.category = category;
                  stop.description = description.trimmed();
                  stop.comments = trimmedOrNone(comments);
                  stop.stoppedAt = utcOf(stoppedAt);
                  stop.capturedBy = capturedBy;
                  stop.capturedAt = capturedAt;
                  stop.deviceId = device;
                  return write(stop, true, kStopNotSaved, [this](const Downtime& saved) {
                             stops.mutate([&](QList<Downtime>& held) { put(held, saved); });
                             // The stop is already in the held list by now, but the overlap search
                             // skips its own id, so it does not overlap itself.
                             notice = overlapNotice(saved);
                             bump();
                         })
                      .then([](bool) {});
              })
        .unwrap()
        .onFailed(this, fail);
}

QFuture<void> DowntimeController::resume(const Downtime& stop, const QDateTime& at,
                                         const std::optional<QString>& resolution) {
    const Downtime held = newestCopy(stop);
    // A stop already resumed is left alone without a message, as is a user who may not capture.
    if (!userId() || !canCapture() || held.resumedAt) return readyFuture();
    if (!isCurrentShift()) return refuse(kPeriodRefusal);
    // The time picked matters as well as the stop: a stop whose own shift is closed can still be
    // resumed at a time inside a shift that takes captures.
    if (!mayResume(held, at)) {
        return refuse(QStringLiteral(
            "Not resumed. That time falls in a shift that is not taking captures -- sent up, signed off, or not "
            "started. Pick a time in the shift being worked; changing a signed shift is a correction for an approver."));
    }
    return inTurn(stop.id, [this, stop, at, resolution]() -> QFuture<void> {
        // Looked up again once the turn comes. After a double press of Resume, the second command
        // finds resumedAt set by the first and ends, so the first time stands.
        const Downtime base = newestCopy(stop);
        const std::optional<QString> user = userId();
        if (base.resumedAt || !user) return readyFuture();
        return save(logsheet_rules::resumedCopy(base, utcOf(at), *user, resolution)).then([](bool) {});
    });
}

QFuture<void> DowntimeController::correct(const Downtime& stop, const StopChange& change) {
    notice = std::nullopt;
    if (!isCurrentShift()) return refuse(kPeriodRefusal);
    const Downtime held = newestCopy(stop);
    if (!mayCorrect(held)) {
        // Someone with capture rights is told that the shift is the obstacle, and anyone else that
        // the right is.
        if (canAt(kCapture, held.siteId)) {
            return refuse(QStringLiteral("Not corrected. That stop belongs to a shift that is no longer taking "
                                         "captures, so changing it is a correction for an approver."));
        }
        return refuse(QStringLiteral("Not corrected. Correcting a stop needs capture rights at this site."));
    }
    return inTurn(stop.id, [this, stop, change]() -> QFuture<void> {
        // The newest copy: a resume or a correction written meanwhile stands.
        const Downtime base = newestCopy(stop);
        const Downtime corrected = copyOf(base, change);
        // Checked inside the turn, against the newest copy. If the stop was resumed at 09:00
        // meanwhile, a correction moving its start to 09:30 is refused here, though it was fine
        // for the open stop the user saw.
        if (auto refusal = stopTimeRefusal(base, corrected)) return refuse(*refusal);
        return save(corrected).then(this, [this, corrected](bool saved) {
            // overlapNotice opens with "Saved.", so it is set only after a write that stood.
            // Otherwise write has put the reason in error.
            if (saved) notice = overlapNotice(corrected);
        });
    });
}

// Voiding keeps the row and sets its end date and reason. The overlap search then passes over it.
QFuture<void> DowntimeController::voidStop(const Downtime& stop, const QString& reason) {
    const QString why = reason.trimmed();
    if (why.isEmpty()) return refuse(QStringLiteral("A stop is only voided with a reason."));
    if (!isCurrentShift()) return refuse(kPeriodRefusal);
    if (!mayVoid(newestCopy(stop))) {
        return refuse(QStringLiteral("Not voided. That stop belongs to a shift that is no longer taking captures, so "
                                     "withdrawing it is a correction for an approver."));
    }
    return inTurn(stop.id, [this, stop, why]() -> QFuture<void> {
        const Downtime base = newestCopy(stop);
        // A void queued behind another finds the end date set and stops, so the first reason and
        // time are kept.
        if (base.endDate) return readyFuture();
        StopChange change;
        change.endDate = utcOf(now());
        change.endReason = why;
        return save(copyOf(base, change)).then([](bool) {});
    });
}

// ---- rules -----------------------------------------------------------------------------

std::optional<Shift> DowntimeController::ownShift(const Downtime& stop) const {
    // No match means the shift is not held here. stopBounds and stopTimeRefusal then keep the
    // start where it is.
    for (const auto& s : shifts()) {
        if (s.id == stop.shiftId) return s;
    }
    return std::nullopt;
}

bool DowntimeController::isSignedOff(const ShiftWindow& w) const {
    // A shift without a row has not been signed off, so the answer is false.
    const auto row = shiftRowFor(w);
    return row && (row->status == ShiftStatus::approved || row->status == ShiftStatus::closed);
}

bool DowntimeController::acceptsNewStop(const std::optional<Shift>& shift) const {
    // Without a row there is no site to ask the approval right at, so it counts as missing, and
    // the rule decides on the empty shift.
    const bool approve = shift && canAt(kApprove, shift->siteId);
    return logsheet_rules::shiftAcceptsCaptureFor(shift, approve);
}

bool DowntimeController::mayResume(const Downtime& stop, const std::optional<QDateTime>& at) const {
    if (!userId() || !canAt(kCapture, stop.siteId) || stop.resumedAt) return false;
    const bool approve = canAt(kApprove, stop.siteId);
    const std::optional<Shift> own = ownShift(stop);
    // The stop's own shift is asked first, for capture and then for correction. Only when both say
    // no does the shift at the time of resuming decide, as for a machine that stopped in a signed
    // night shift and starts again in the day shift.
    if (logsheet_rules::shiftAcceptsCaptureFor(own, approve)) return true;
    if (logsheet_rules::mayCorrectShiftFor(own, approve)) return true;
    // Only shifts of the stop's site, or one running at another site at the same hour could allow
    // the resume.
    QList<Shift> atSite;
    for (const auto& s : shifts()) {
        if (s.siteId == stop.siteId) atSite.append(s);
    }
    // Without a time the question is whether the stop could be resumed now.
    const Instant instant = logsheet_rules::resumeInstant(stop, utcOf(at.value_or(now())));
    return logsheet_rules::shiftAtAcceptsCaptureFor(atSite, instant, approve);
}

bool DowntimeController::mayCorrect(const Downtime& stop) const {
    if (!userId() || !canAt(kCapture, stop.siteId)) return false;
    const bool approve = canAt(kApprove, stop.siteId);
    const std::optional<Shift> own = ownShift(stop);
    // Only the stop's own shift counts here. Unlike a resume, a correction gains nothing from
    // another shift being open.
    return logsheet_rules::shiftAcceptsCaptureFor(own, approve) || logsheet_rules::mayCorrectShiftFor(own, approve);
}

// mayCorrect does not look at the end date, so a stop already voided is ruled out here.
bool DowntimeController::mayVoid(const Downtime& stop) const { return !stop.endDate && mayCorrect(stop); }

// A minute before the start falls in the shift before: from 06:00 it asks for the window that
// holds 05:59.
ShiftWindow DowntimeController::previousWindow() const { return windowOf(window().start.addSecs(-60)); }

QDateTime DowntimeController::earliestStop() const {
    const ShiftWindow before = previousWindow();
    const std::optional<Shift> row = shiftRowFor(before);
    // The shift before stays open for late filing until its row refuses new stops. One without a
    // row counts as open too.
    if (!row || acceptsNewStop(row)) return before.start;
    return window().start;
}

StopBounds DowntimeController::stopBounds(const std::optional<Downtime>& stop) const {
    // For a new stop. With a shift from 06:00 to 18:00 and the one before closed, this gives 05:30
    // to 18:30. With the one before open, the lower bound is half an hour before that one's start.
    if (!stop) return {earliestStop().addSecs(-kHalfHour), window().end.addSecs(kHalfHour)};
    if (const auto own = ownShift(*stop)) {
        return {localOf(own->startsAt).addSecs(-kHalfHour), localOf(own->endsAt).addSecs(kHalfHour)};
    }
    // The shift is not held, so both bounds are the present start and leave no room to move it.
    const QDateTime at = localOf(stop->stoppedAt);
    return {at, at};
}

// The present moment itself does not count as future.
bool DowntimeController::isFuture(const QDateTime& time) const { return time > clock(); }

std::optional<QString> DowntimeController::stopTimeRefusal(const Downtime& stop, const Downtime& corrected) const {
    const std::optional<Shift> own = ownShift(stop);
    // Only moving the start needs the shift. With the start unchanged the correction goes on to
    // the checks of the resume time below.
    if (!own && !corrected.stoppedAt.isSameMoment(stop.stoppedAt)) {
        return QStringLiteral("Not corrected. This device does not hold the shift that stop was filed in, so its "
                              "start cannot be moved here.");
    }
    if (own && !downtime_controller::stopFitsShift(localOf(corrected.stoppedAt), localOf(own->startsAt),
                                                   localOf(own->endsAt))) {
        return QStringLiteral("Not corrected. A stop stays in the shift it was filed in, so it can start from %1 to %2.")
            .arg(downtime_bits::stampOf(own->startsAt.toLocal().addSecs(-kHalfHour)),
                 downtime_bits::stampOf(own->endsAt.toLocal().addSecs(kHalfHour)));
    }
    // Equal times pass, so a stop may have no length.
    if (corrected.resumedAt && *corrected.resumedAt < corrected.stoppedAt) {
        return QStringLiteral("Not corrected. A machine cannot start again before it stopped.");
    }
    // A resume time ahead of the clock is refused only when this correction brings it in. One
    // already stored passes unchanged, so the comment on such a stop can still be corrected.
    if (corrected.resumedAt && localOf(*corrected.resumedAt) > clock() &&
        !(stop.resumedAt && stop.resumedAt->isSameMoment(*corrected.resumedAt))) {
        return QStringLiteral("Not corrected. A machine cannot have started again in the future.");
    }
    return std::nullopt;
}

Downtime DowntimeController::copyOf(const Downtime& stop, const StopChange& change) const {
    // A field left unset in the change keeps the stop's value.
    Downtime copy = stop;
    if (change.category) copy.category = *change.category;
    // An unset machineId means "leave it", so taking the machine off needs a flag of its own, and
    // the flag wins over an id given with it.
    if (change.clearMachine) {
        copy.machineId.reset();
    } else if (change.machineId) {
        copy.machineId = change.machineId;
    }
    if (change.description) copy.description = change.description->trimmed();
    if (change.comments) copy.comments = change.comments;
    if (change.stoppedAt) copy.stoppedAt = utcOf(*change.stoppedAt);
    if (change.resumedAt) copy.resumedAt = utcOf(*change.resumedAt);
    if (change.endDate) copy.endDate = change.endDate;
    if (change.endReason) copy.endReason = change.endReason;
    // A resolution belongs to a resumed stop only. There a typed one replaces the old and none
    // typed keeps it, while on an open stop it is cleared.
    if (copy.resumedAt) {
        const std::optional<QString> typed = resolutionText(change.resolution);
        copy.resolution = typed ? typed : stop.resolution;
    } else {
        copy.resolution.reset();
    }
    return copy;
}

namespace {

// The overlaps of one stop among candidates (a list, or places in one),
// most minutes first; open stops run until now.
template <class Stops>
QList<StopOverlap> overlapsAmong(const Downtime& stop, const Stops& candidates, const Instant& now) {
    QList<StopOverlap> out;
    // A voided stop overlaps nothing.
    if (stop.endDate) return out;
    const Instant end = stop.resumedAt.value_or(now);
    for (const Downtime& c : candidates) {
        // The machines are compared as optionals, so two stops without a machine at the same site
        // match each other.
        if (c.id == stop.id || c.endDate || c.siteId != stop.siteId || c.machineId != stop.machineId) continue;
        const Instant otherEnd = c.resumedAt.value_or(now);
        // The shared time runs from the later start to the earlier end: 08:00 to 10:00 against
        // 09:15 to 11:00 share 09:15 to 10:00, 45 minutes.
        const Instant from = std::max(stop.stoppedAt, c.stoppedAt);
        const Instant to = std::min(end, otherEnd);
        // The count is in microseconds and the division drops part minutes, so 59 seconds give 0.
        // Stops that do not meet give zero or less, and the next line skips both.
        const qint64 minutes = (to - from).count() / 60'000'000;
        if (minutes < 1) continue;
        // The last value is true when exactly one of the two stops is engineering, whichever it
        // is.
        out.append({c, minutes, engineering(stop.category) != engineering(c.category)});
    }
    // Stable, so overlaps of equal length keep the order of the candidates.
    std::stable_sort(out.begin(), out.end(), [](const StopOverlap& a, const StopOverlap& b) { return a.minutes > b.minutes; });
    return out;
}

// A stop without a machine gets an empty part after the bar, so such stops of one site share a
// group.
QString overlapGroup(const Downtime& s) { return s.siteId + QLatin1Char('|') + s.machineId.value_or(QString()); }

// Finds the overlaps of stops among the held ones, grouped once by site and
// machine as places in the held list (no stop is copied but those found).
class OverlapFinder {
public:
    // Keeps a reference to the list and places in it, so the list must outlive the finder and stay
    // unchanged while it is used.
    OverlapFinder(const QList<Downtime>& held, const Instant& now) : held_(held), now_(now) {
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (!held[i].endDate) groups_[overlapGroup(held[i])].append(i);
        }
    }
    void add(const Downtime& stop, QHash<QString, QList<StopOverlap>>& out) const {
        const auto group = groups_.constFind(overlapGroup(stop));
        // Only stops with an overlap get an entry, so a missing id in the result means none was
        // found.
        if (group == groups_.constEnd()) return;
        QList<StopOverlap> found = overlapsAmong(stop, StopRefs(&held_, *group), now_);
        if (!found.isEmpty()) out.insert(stop.id, std::move(found));
    }

private:
    const QList<Downtime>& held_;
    Instant now_;
    QHash<QString, QList<qsizetype>> groups_;
};

}  // namespace

QHash<QString, QList<StopOverlap>> DowntimeController::overlapsFor(const QList<Downtime>& given) const {
    // The search runs over all held stops, not just those given. One reading of the time serves
    // the whole call, so all open stops end at the same instant.
    const OverlapFinder finder(stops(), utcOf(now()));
    QHash<QString, QList<StopOverlap>> out;
    for (const auto& s : given) finder.add(s, out);
    return out;
}

QHash<QString, QList<StopOverlap>> DowntimeController::overlapsFor(const StopRefs& given, const StopRefs& more) const {
    QHash<QString, QList<StopOverlap>> out;
    // Spares grouping the held stops when nothing is asked.
    if (given.isEmpty() && more.isEmpty()) return out;
    const OverlapFinder finder(stops(), utcOf(now()));
    for (const Downtime& s : given) finder.add(s, out);
    // A stop in both lists gets one entry, as the second insert replaces the first.
    for (const Downtime& s : more) finder.add(s, out);
    return out;
}

std::optional<QString> DowntimeController::overlapNotice(const Downtime& stop) const {
    const QList<StopOverlap> found = overlapsFor({stop}).value(stop.id);
    // Assigning this empty result to notice also clears it.
    if (found.isEmpty()) return std::nullopt;
    QStringList words;
    for (const auto& o : found) words << downtime_controller::overlapWords(stop, o);
    return QStringLiteral("Saved. %1 %2.").arg(fleetNo(stop.machineId), words.join(QStringLiteral("; ")));
}

namespace downtime_controller {

bool stopFitsShift(const QDateTime& time, const QDateTime& start, const QDateTime& end) {
    // Both edges count: a shift from 06:00 to 18:00 takes 05:30 and 18:30 but not 18:31.
    return !(time < start.addSecs(-kHalfHour)) && !(time > end.addSecs(kHalfHour));
}

QList<StopOverlap> stopOverlaps(const Downtime& stop, const QList<Downtime>& candidates, const Instant& now) {
    // The same rules as overlapsFor, with the candidates and the time chosen by the caller.
    return overlapsAmong(stop, candidates, now);
}

QString overlapWords(const Downtime& stop, const StopOverlap& overlap) {
    const Instant start = overlap.other.stoppedAt.toLocal();
    // Compared as local dates, because an hour alone would mislead for a stop that began on
    // another day. Such a start is written with stampOf.
    const bool sameDay = start.date() == stop.stoppedAt.toLocal().date();
    QString words = QStringLiteral("overlaps %1 from %2 for %3, counted once")
                        .arg(downtime_bits::categoryLabel(overlap.other.category),
                             sameDay ? downtime_bits::hhmm(start) : downtime_bits::stampOf(start), hMm(overlap.minutes));
    if (overlap.engineeringKeeps) words += QStringLiteral(" (Engineering keeps it)");
    return words;
}

}  // namespace downtime_controller

}  // namespace qrd
