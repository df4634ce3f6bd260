/*
 * Decides what the logsheet allows and shows: load counts, plan standing, stops, breaks, rosters,
 * capture permission and shift close-out. The functions keep no state between calls and take the
 * current time as an argument, so the same input gives the same decision. Hours are half-open
 * spans of 60 minutes that start at their slot. Capture checks run through one shared gate, and
 * the close-out checks build on two block functions in the detail namespace, whose sentences serve
 * both as the message shown and as the means of telling phases apart.
 */
#include "app/modules/logsheet/logsheet_rules.h"

#include <QSet>
#include <algorithm>

#include "app/components/downtime/downtime_bits.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd::logsheet_rules {
namespace {

// The value does not fit in 32 bits, so it has to stay a 64-bit constant.
constexpr qint64 kHourMicros = 3'600'000'000LL;

Instant plusHour(const Instant& t) { return t.addMicros(kHourMicros); }

QDateTime asDateTime(const Instant& t) { return t.toQDateTime(); }

// A date-time that cannot be converted becomes a default Instant instead of an error.
Instant asInstant(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

// A stop without a machine counts for every machine of its site.
bool appliesTo(const Downtime& stop, const QString& machineId, const QString& siteId) {
    return stop.siteId == siteId && (!stop.machineId || *stop.machineId == machineId);
}

// The stop must span the whole hour, both ends included. For the 10:00 hour, 09:40 to 11:00 covers
// it and 10:05 to 11:30 does not. A stop still open is taken to last until openUntil, so with
// 10:30 there it does not cover that hour either.
bool covers(const Downtime& stop, const Instant& hour, const Instant& openUntil) {
    return stop.stoppedAt <= hour && stop.resumedAt.value_or(openUntil) >= plusHour(hour);
}

bool isOpenStatus(ShiftStatus status) { return status == ShiftStatus::open || status == ShiftStatus::in_progress; }

// An absent status equals neither value and so counts as unsigned.
bool isSignedStatus(std::optional<ShiftStatus> status) {
    return status == ShiftStatus::approved || status == ShiftStatus::closed;
}

}  // namespace

// ---- Hours and loads ------------------------------------------------------

Instant hourFloor(const Instant& value) { return asInstant(qrd::hourFloor(asDateTime(value))); }

// The start belongs to the hour and the end does not: for the 10:00 hour, 10:00 sharp is current
// and 11:00 sharp is elapsed.
HourState hourStateAt(const Instant& hour, const Instant& now) {
    if (now < hour) return HourState::upcoming;
    if (now < plusHour(hour)) return HourState::current;
    return HourState::elapsed;
}

// Reversal rows carry -1, so a plain sum already takes reversed loads off.
qint64 netLoads(const TxRows& rows) {
    qint64 sum = 0;
    for (const auto& r : rows) sum += r.loads;
    return sum;
}

double netBcm(const TxRows& rows) {
    double sum = 0;
    for (const auto& r : rows) sum += r.countedBcm();
    return sum;
}

// Counts net loads, not rows: three single loads and one reversal of the truck in the hour sum to
// 2, so the next number is 3. A negative sum restarts at 1. Slots are compared as moments.
qint64 nextLoadNumber(const QList<ProductionTransaction>& transactions, const Instant& hour, const QString& truckId) {
    qint64 n = 0;
    for (const auto& t : transactions) {
        if (t.truckId == truckId && t.hourSlot.isSameMoment(hour)) n += t.loads;
    }
    return n < 0 ? 1 : n + 1;
}

// The reversal keeps the load's hour slot, line, truck and factor, so it cancels within the same
// hour and at the same rate, however much later it is captured. Only the id, load number, device
// and capture details are its own.
ProductionTransaction reversalOf(const ProductionTransaction& load, const Instant& capturedAt, const QString& capturedBy,
                                 const std::optional<QString>& deviceId, const QString& id,
                                 std::optional<qint64> loadNumber) {
    ProductionTransaction r;
    r.id = id;
    r.orgId = load.orgId;
    r.siteId = load.siteId;
    r.shiftId = load.shiftId;
    r.lineId = load.lineId;
    r.hourSlot = load.hourSlot;
    r.excavatorId = load.excavatorId;
    r.truckId = load.truckId;
    r.materialId = load.materialId;
    r.kind = TransactionKind::reversal;
    r.loadNumber = loadNumber;
    r.loads = -1;
    r.factor = load.factor;
    r.capturedBy = capturedBy;
    r.capturedAt = capturedAt;
    r.deviceId = deviceId;
    return r;
}

// ---- Plan -------------------------------------------------------------------

ShiftShare shiftShare(ShiftKind kind, std::optional<double> shiftFigure, double dayFigure,
                      double otherShiftDelivered) {
    // Without a figure of its own a shift gets half the day's. The remainder is worked out for the
    // night shift alone: with a day figure of 1000 and 620 delivered by the other shift, the share
    // is 500 and the remainder 380. Delivering more than the day figure gives 0, not a negative
    // remainder.
    ShiftShare out{.share = shiftFigure.value_or(dayFigure / 2)};
    if (kind == ShiftKind::night) out.remainder = std::max(0.0, dayFigure - otherShiftDelivered);
    return out;
}

PlanStanding planStandingOf(double actual, std::optional<double> target) {
    // Written as a negated comparison so that a NaN target is also turned away, along with zero
    // and negative ones, before the division. With a target of 200, 200 is on plan, 180 is close
    // and 179 is behind.
    if (!target || !(*target > 0)) return PlanStanding::none;
    const double ratio = actual / *target;
    if (ratio >= 1.0) return PlanStanding::onPlan;
    if (ratio >= 0.9) return PlanStanding::close;
    return PlanStanding::behind;
}

// ---- Downtime ---------------------------------------------------------------

Instant resumeInstant(const Downtime& stop, const Instant& time) {
    // A resume time before the stop began is moved up to its start, so a stop can last zero time
    // but never a negative one.
    return (time < stop.stoppedAt ? stop.stoppedAt : time).toUtc();
}

Downtime resumedCopy(const Downtime& stop, const Instant& time, const QString& userId,
                     const std::optional<QString>& resolution) {
    Downtime copy = stop;
    copy.resumedAt = resumeInstant(stop, time);
    copy.resumedBy = userId;
    // The stop's existing resolution stays when resolutionText gives nothing.
    if (auto text = resolutionText(resolution)) copy.resolution = text;
    return copy;
}

std::optional<StopConflict> stopConflictIn(const Instant& hour, const QString& machineId, const Instant& now,
                                           const Instant& floor, const QString& siteId,
                                           const QList<Downtime>& stops) {
    // Stops that began before the floor are left out here; stopCoveringHour applies no such limit.
    const auto applies = [&](const Downtime& s) { return appliesTo(s, machineId, siteId) && !(s.stoppedAt < floor); };
    // The running hour needs its own pass: an open stop is measured up to now, which lies before
    // the hour's end, so covers() could not report it. At 10:30 a stop open since 10:10 therefore
    // conflicts with the 10:00 hour. This pass comes first, so an open stop wins over a finished
    // one.
    if (hourStateAt(hour, now) == HourState::current) {
        for (const auto& s : stops) {
            if (applies(s) && !s.resumedAt) return StopConflict{s, hour, machineId, true};
        }
    }
    for (const auto& s : stops) {
        if (applies(s) && covers(s, hour, now)) return StopConflict{s, hour, machineId, false};
    }
    return std::nullopt;
}

std::optional<Downtime> stopCoveringHour(const Instant& asOf, const Instant& hour, const QString& machineId,
                                         const QString& siteId, const QList<Downtime>& stops) {
    // The first match in list order is returned, so the caller's ordering decides between
    // overlapping stops.
    for (const auto& s : stops) {
        if (appliesTo(s, machineId, siteId) && covers(s, hour, asOf)) return s;
    }
    return std::nullopt;
}

// ---- Breaks -----------------------------------------------------------------

int breakMinutesOf(const QList<SiteBreak>& breaks, const Instant& hour, const ShiftSpec& spec) {
    QList<BreakSpan> spans;
    for (const auto& b : breaks) spans.append(detail::breakSpansInHour(b, hour, spec));
    // The sweep below compares each span only with the furthest end so far, which is right only
    // when spans come in order of start.
    std::stable_sort(spans.begin(), spans.end(), [](const BreakSpan& a, const BreakSpan& b) { return a.start < b.start; });
    int added = 0;
    int furthest = 0;
    for (const auto& s : spans) {
        // Overlapping minutes count once. Spans 0 to 30 and 20 to 40 add 30 and then 10, giving
        // 40. A span lying inside an earlier one gives a gain of zero or less and adds nothing.
        const int gain = s.end - std::max(s.start, furthest);
        if (gain > 0) added += gain;
        furthest = std::max(furthest, s.end);
    }
    return added;
}

// ---- Rosters ----------------------------------------------------------------

QMap<QString, QStringList> rostersOf(const QList<LogsheetLine>& liveLines, const QList<MachineMeterReading>& readings,
                                     const QList<LogsheetLine>& endedLines, const QStringList& shiftIds) {
    QMap<QString, QStringList> rosters;
    // Each requested shift gets an entry, even if it stays empty. The later steps skip shifts
    // without one, which limits the work to the ids asked for.
    for (const auto& id : shiftIds) rosters.insert(id, {});
    if (rosters.isEmpty()) return rosters;

    const auto add = [](QStringList& set, const QString& machineId) {
        if (!set.contains(machineId)) set.append(machineId);
    };

    // Machines with an opening reading come first in the roster, followed by those known only from
    // live lines. Readings of other kinds do not put a machine on it.
    for (const auto& r : pace_math::liveReadingsOf(readings)) {
        const auto it = rosters.find(r.shiftId);
        if (it == rosters.end() || r.kind != MeterKind::opening) continue;
        add(*it, r.machineId);
    }
    QMap<QString, QSet<QString>> onLiveLines;
    for (const auto& l : liveLines) {
        const auto it = rosters.find(l.shiftId);
        if (it == rosters.end()) continue;
        add(*it, l.excavatorId);
        add(*it, l.truckId);
        onLiveLines[l.shiftId] << l.excavatorId << l.truckId;
    }
    // Collects the machines that left through an ended line. They are removed only after the
    // roster is filled, since an opening reading may have added them.
    QMap<QString, QSet<QString>> ended;
    for (const auto& l : endedLines) {
        if (!rosters.contains(l.shiftId)) continue;
        QSet<QString>& set = ended[l.shiftId];
        set.insert(l.truckId);
        // A line ended because its truck left keeps its loading unit.
        if (l.endMachineId != l.truckId) set.insert(l.excavatorId);
    }
    for (auto it = ended.cbegin(); it != ended.cend(); ++it) {
        const QSet<QString> live = onLiveLines.value(it.key());
        QStringList& roster = rosters[it.key()];
        // A machine still on a live line stays. If truck A's line ended because A left, A goes and
        // its loading unit remains; if A also works on another live line, A remains too.
        roster.removeIf([&](const QString& m) { return it.value().contains(m) && !live.contains(m); });
    }
    return rosters;
}

QStringList rosterOf(const QList<LogsheetLine>& liveLines, const QList<MachineMeterReading>& readings,
                     const QList<LogsheetLine>& endedLines, const QString& shiftId) {
    return rostersOf(liveLines, readings, endedLines, {shiftId}).value(shiftId);
}

// ---- Runs -------------------------------------------------------------------

QList<HourRun> missingRuns(const QList<Instant>& hours) {
    QList<HourRun> runs;
    // Only the last run is compared, so the hours must come in ascending order to be joined.
    // 06:00, 07:00 and 09:00 give the runs 06:00 to 08:00 and 09:00 to 10:00.
    for (const auto& h : hours) {
        const Instant end = plusHour(h);
        if (!runs.isEmpty() && runs.last().end == h) {  // same moment and same zone
            runs.last().end = end;
        } else {
            runs.append({h, end});
        }
    }
    return runs;
}

// ---- Shift acceptance -------------------------------------------------------

bool shiftAcceptsCaptureFor(const std::optional<Shift>& shift, bool canApprove) {
    if (!shift) return false;
    switch (shift->status) {
        case ShiftStatus::open:
        case ShiftStatus::in_progress:
            return true;
        // Once a shift is sent for approval, only an approver can still add to it; an approved or
        // closed shift takes nothing from anyone.
        case ShiftStatus::pending_approval:
            return canApprove;
        case ShiftStatus::approved:
        case ShiftStatus::closed:
            break;
    }
    return false;
}

bool shiftAtAcceptsCaptureFor(const QList<Shift>& shifts, const Instant& instant, bool canApprove) {
    bool any = false;
    for (const auto& s : shifts) {
        // The end is exclusive, so at an 18:00 changeover only the shift starting then is asked.
        // Where shifts overlap, one that refuses is enough to refuse, and an instant outside every
        // shift is refused as well.
        if (s.startsAt > instant || !(s.endsAt > instant)) continue;
        any = true;
        if (!shiftAcceptsCaptureFor(s, canApprove)) return false;
    }
    return any;
}

bool mayCorrectShiftFor(const std::optional<Shift>& shift, bool canApprove) {
    // Unlike capture, correction stays open to an approver whatever the status, even with no
    // shift. Others need a shift that is open or in progress.
    if (!shift) return canApprove;
    return canApprove || isOpenStatus(shift->status);
}

// ---- Capture gate -----------------------------------------------------------

namespace {

// The capture gate, asking oldestOpen() only for a capturer without approval
// in an open, reached hour: working it out reads the zone's rules.
template <class OldestOpen>
std::optional<CaptureBlock> blockWith(bool canApprove, bool holdsCapture, const Instant& hour, const Instant& hourNow,
                                      std::optional<ShiftStatus> status, OldestOpen oldestOpen) {
    // The order decides which reason is shown when several apply. A signed shift is locked for
    // approvers too, while the pending and age checks bind only those who cannot approve. An
    // absent status locks nothing.
    if (hourStateAt(hour, hourNow) == HourState::upcoming) return CaptureBlock::notReached;
    if (isSignedStatus(status)) return CaptureBlock::locked;
    if (!holdsCapture) return CaptureBlock::noPermission;
    if (!canApprove) {
        if (status == ShiftStatus::pending_approval) return CaptureBlock::locked;
        if (hour < oldestOpen()) return CaptureBlock::tooOld;
    }
    return std::nullopt;
}

}  // namespace

std::optional<CaptureBlock> captureBlock(bool canApprove, bool holdsCapture, const Instant& hour,
                                         const Instant& hourNow, const ShiftSpec& spec,
                                         std::optional<ShiftStatus> status) {
    return blockWith(canApprove, holdsCapture, hour, hourNow, status,
                     [&] { return oldestOpenHour(hourNow, spec); });
}

Instant oldestOpenHour(const Instant& hourNow, const ShiftSpec& spec) {
    // The start of yesterday's production day: the production day that
    // holds the last moment before today's began.
    const QDateTime today = spec.productionDayOf(asDateTime(hourNow));
    // Stepping back one millisecond instead of 24 hours stays right when a clock change makes a
    // day longer or shorter. If days start at 06:00, Wednesday 10:00 gives Wednesday 06:00, then
    // 05:59:59.999, and so Tuesday 06:00. That hour itself is still open to capture.
    return asInstant(spec.productionDayOf(today.addMSecs(-1)));
}

// Same gate with the limit worked out beforehand, so a caller checking many hours against one
// current hour can compute it once.
std::optional<CaptureBlock> captureBlockFrom(bool canApprove, bool holdsCapture, const Instant& hour,
                                             const Instant& hourNow, const Instant& oldestOpen,
                                             std::optional<ShiftStatus> status) {
    return blockWith(canApprove, holdsCapture, hour, hourNow, status, [&] { return oldestOpen; });
}

// ---- Close-out gates --------------------------------------------------------

Instant closeOutOpensAt(const Instant& shiftEnd) { return shiftEnd.addMicros(-kHourMicros); }

bool inEarlyCloseOut(const Instant& now, const Instant& shiftEnd) {
    // True from one hour before the end up to, but not including, the end: for an 18:00 end, 17:00
    // qualifies and 18:00 does not.
    return !(now < closeOutOpensAt(shiftEnd)) && now < shiftEnd;
}

namespace {

// A sign-off block: the first block before closing readings, then the
// closings owed, then the connection.
std::optional<QString> signOffBlock(const std::optional<QString>& exceptClosings, const ShiftGateInputs& inputs,
                                    const QString& offline) {
    // The connection comes last, so an offline user first hears about the work that can be done
    // without one.
    if (exceptClosings) return exceptClosings;
    if (inputs.closingsOwed > 0) return detail::closingsSentence(inputs.closingsOwed);
    if (inputs.online) return std::nullopt;
    return offline;
}

}  // namespace

std::optional<QString> submitBlockFor(const ShiftGateInputs& inputs) {
    return signOffBlock(detail::submitBlockExceptClosings(inputs), inputs,
                        QStringLiteral("Sending for approval needs a connection. Try again when this device is back online."));
}

std::optional<QString> approveBlockFor(const ShiftGateInputs& inputs) {
    return signOffBlock(detail::approveBlockExceptClosings(inputs), inputs,
                        QStringLiteral("Approving needs a connection. Try again when this device is back online."));
}

bool onlyClosingsRemainToSubmitFor(const ShiftGateInputs& inputs) {
    // The connection is not considered, so this can be true offline.
    return !detail::submitBlockExceptClosings(inputs) && inputs.closingsOwed > 0;
}

bool onlyClosingsRemainToApproveFor(const ShiftGateInputs& inputs) {
    return !detail::approveBlockExceptClosings(inputs) && inputs.closingsOwed > 0;
}

CloseOutPhase closeOutPhaseFor(const ShiftGateInputs& inputs, bool canApprove) {
    if (inputs.status == ShiftStatus::approved) return CloseOutPhase::approved;
    if (inputs.status == ShiftStatus::closed) return CloseOutPhase::closed;
    // Pending is a waiting state only for those who cannot approve; for an approver it is the
    // shift to act on, so the checks go on.
    if (!canApprove && inputs.status == ShiftStatus::pending_approval) return CloseOutPhase::awaitingApproval;
    const auto block =
        canApprove ? detail::approveBlockExceptClosings(inputs) : detail::submitBlockExceptClosings(inputs);
    if (!block) {
        if (inputs.closingsOwed > 0) return CloseOutPhase::closingsOnly;
        return inputs.online ? CloseOutPhase::ready : CloseOutPhase::offline;
    }
    // The block is identified by comparing its text, so the block functions must take these
    // sentences from the same helpers. A sentence worded separately there would fall through to
    // the general blocked phase.
    if (*block == detail::runningSentence(inputs)) return CloseOutPhase::running;
    if (inputs.hoursOwed > 0 && *block == detail::missingSentence(inputs)) return CloseOutPhase::hoursOwed;
    return CloseOutPhase::blocked;
}

namespace detail {

QString hhmm(const Instant& value) { return downtime_bits::hhmm(value); }

QList<BreakSpan> breakSpansInHour(const SiteBreak& siteBreak, const Instant& hour, const ShiftSpec& spec) {
    QList<BreakSpan> spans;
    const Instant hourEnd = plusHour(hour);
    const QDate own = hour.toLocal().date();
    // The day before is tried as well because a break can run past midnight. One starting at 23:50
    // for 30 minutes gives 50 to 60 in the 23:00 hour and 0 to 20 in the 00:00 hour.
    for (const QDate day : {own.addDays(-1), own}) {
        const Instant start = asInstant(ShiftSpec::localAt(day, 0)).addSecs(siteBreak.startMinute * 60);
        // A break before the day start hour belongs to the production day before.
        const int weekday = spec.productionDayOf(asDateTime(start)).date().dayOfWeek() - 1;
        if ((siteBreak.days & (qint64(1) << weekday)) == 0) continue;
        const Instant end = start.addSecs(siteBreak.minutes * 60);
        const Instant from = std::max(start, hour);
        const Instant to = std::min(end, hourEnd);
        if (from < to) {
            // Offsets are whole minutes from the start of the hour; clipping to the hour keeps
            // them between 0 and 60.
            spans.append({static_cast<int>((from - hour).count() / 60'000'000),
                          static_cast<int>((to - hour).count() / 60'000'000)});
        }
    }
    return spans;
}

QString runningSentence(const ShiftGateInputs& inputs) {
    return QStringLiteral("The shift runs until ") + hhmm(inputs.shiftEnd) + QStringLiteral(". It can be closed out from ") +
           hhmm(closeOutOpensAt(inputs.shiftEnd)) + QStringLiteral(".");
}

QString missingSentence(const ShiftGateInputs& inputs) {
    // The noun and verb agree with the count: "1 hour has", "3 hours have".
    return QString::number(inputs.hoursOwed) + QStringLiteral(" hour") +
           (inputs.hoursOwed == 1 ? QStringLiteral(" has") : QStringLiteral("s have")) +
           QStringLiteral(" neither a record nor a reason.");
}

QString closingsSentence(int closingsOwed) {
    const bool one = closingsOwed == 1;
    return QString::number(closingsOwed) + QStringLiteral(" machine") + (one ? QString() : QStringLiteral("s")) +
           QStringLiteral(" still ") + (one ? QStringLiteral("needs") : QStringLiteral("need")) +
           QStringLiteral(" a closing hour reading.");
}

// Checks permissions first, then the status, the shift's existence, the time and the hours owed,
// and returns the first obstacle. Approval rights can replace shift.open but not logsheet.capture.
std::optional<QString> submitBlockExceptClosings(const ShiftGateInputs& inputs) {
    if (!inputs.holdsCapture) return QStringLiteral("Sending a shift for approval needs logsheet.capture at this site.");
    if (!inputs.holdsShiftOpen && !inputs.canApprove) {
        return QStringLiteral("Sending a shift for approval needs shift.open at this site.");
    }
    if (inputs.status == ShiftStatus::pending_approval) return QStringLiteral("This shift is already awaiting approval.");
    if (inputs.status == ShiftStatus::approved) return QStringLiteral("This shift is already approved.");
    if (inputs.status == ShiftStatus::closed) return QStringLiteral("This shift is closed.");
    if (!inputs.hasShift) return QStringLiteral("Nothing has been captured into this shift.");
    if (inputs.now < closeOutOpensAt(inputs.shiftEnd)) return runningSentence(inputs);
    if (inputs.hoursOwed > 0) return missingSentence(inputs);
    return std::nullopt;
}

// A pending status is no obstacle here, and neither is an open one, so an approver can sign a
// shift that was never sent for approval. The time and missing-hour checks match those for
// sending.
std::optional<QString> approveBlockExceptClosings(const ShiftGateInputs& inputs) {
    if (!inputs.canApprove) return QStringLiteral("Approving a shift needs logsheet.approve at this site.");
    if (inputs.status == ShiftStatus::approved) return QStringLiteral("This shift is already approved.");
    if (inputs.status == ShiftStatus::closed) return QStringLiteral("This shift is closed.");
    if (!inputs.hasShift) return QStringLiteral("Nothing has been captured into this shift.");
    if (inputs.now < closeOutOpensAt(inputs.shiftEnd)) return runningSentence(inputs);
    if (inputs.hoursOwed > 0) return missingSentence(inputs);
    return std::nullopt;
}

}  // namespace detail
}  // namespace qrd::logsheet_rules
