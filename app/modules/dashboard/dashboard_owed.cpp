// Owed items and sign-off: hours without a record, loads logged while a stop
// stood the excavator, meter readings still owed, shifts not sent up or
// awaiting approval, yesterday's sign-off, the previous shift's line, and
// what blocks sending the window's shift for approval.
//
// The send gate reads the same owed hours and closing readings as the
// boards, and the user's rights at the scope's site, as the logsheet does.
#include <algorithm>

#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::q;
using dashboard_math::slot;

namespace {

constexpr qint64 kHourSecs = 3600;

// A QDateTime that cannot be converted turns into a default Instant instead of an error, so
// callers need no check, but must pass a valid time to get a meaningful hour.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

// The ShiftStatus order: the least advanced first.
int rankOf(ShiftStatus status) { return static_cast<int>(status); }

}  // namespace

// ---- Hours without a record -------------------------------------------------------------------------

QList<Instant> DashboardAggregate::missingHours() const {
    // Each shift of the window is judged on its own: its hours are clipped to the window, the
    // hours covered by stops are worked out for its units, and the rules then pick the owed hours
    // from the two lists. The per-shift results are joined into one list, which shiftGate later
    // narrows to a single shift.
    return memoize(QStringLiteral("k47"), [this] {
        QList<Shift> shifts = host_.shiftsInWindow();
        std::stable_sort(shifts.begin(), shifts.end(),
                         [](const Shift& a, const Shift& b) { return a.startsAt < b.startsAt; });
        const auto a = agg();
        const Instant hourNow = host_.hourNow();
        const Instant now = host_.now();
        const Instant start = windowStart();
        const Instant end = windowEnd();
        const QString site = host_.siteId();

        // The counted stops of the window.
        const auto down = dt();
        // Machine stops and pit-wide stops go into one flat list, because the covered-hours rule
        // below takes a single list and is also given the site and the units.
        QList<Downtime> stops;
        for (const QList<Downtime>& own : down->byMachine) stops += own;
        stops += down->pitWideStops;

        // The register's loaders: the units of a shift with no line yet.
        QStringList loaders;
        for (const Machine& m : siteRegister()) {
            if (isLoader(m)) loaders.append(m.id);
        }

        QList<Instant> owed;
        for (const Shift& s : shifts) {
            QList<HourSummary> summaries;
            QList<Instant> hours;
            // Hours are stepped from the shift's own start, not from the window's, so each slot
            // lines up with the sheet of that shift.
            for (Instant h = s.startsAt.toLocal(); h < s.endsAt; h = h.addSecs(kHourSecs)) {
                // The window is half-open: an hour equal to its start is kept and one equal to its
                // end is not. A shift from 18:00 to 06:00 in a window that ends at midnight gives
                // the six hours 18:00 to 23:00.
                if (h < start || !(h < end)) continue;
                const qint64 k = slot(h);
                hours.append(h);
                // Hours and summaries are filled in step, one of each per hour kept. Loads and
                // stood hours are read from the sheet figures of the aggregate, not from the
                // loadsByHour and stoodHours that the hour charts use.
                summaries.append(HourSummary{.hour = h,
                                             .hasShift = shiftAt(h).has_value(),
                                             .state = logsheet_rules::hourStateAt(h, hourNow),
                                             .loads = a->sheetLoadsByHour.value(k, 0),
                                             .stood = a->sheetStoodHours.contains(k),
                                             .breakMinutes = breakMinutesAt(h)});
            }
            // A shift with no hour inside the window owes nothing, and the rules below are spared
            // an empty list.
            if (hours.isEmpty()) continue;

            // The sheet's units: the excavators of its current lines; a
            // sheet without any line yet stands for every loader of the site.
            QStringList units;
            // Tells a sheet that was never filled from one whose lines have all been retired. Only
            // the first falls back to the site's loaders; with retired lines and no current ones,
            // the units stay empty.
            bool anyEnded = false;
            for (const LogsheetLine& l : host_.lines()) {
                if (l.shiftId == s.id && !units.contains(l.excavatorId)) units.append(l.excavatorId);
            }
            for (const LogsheetLine& l : host_.retiredLines()) anyEnded = anyEnded || l.shiftId == s.id;
            if (units.isEmpty() && !anyEnded) units = loaders;

            // Stops are measured up to the earlier of now and the shift's end. For a shift that
            // ended at 18:00, looked at 20:00, the measure is 18:00; for one still running it is
            // the present moment.
            const Instant asOf = now < s.endsAt ? now : s.endsAt;
            const QList<Instant> covered = pace_math::coveredHoursOf(hours, hourNow, units, site, stops, asOf);
            // One hour with a shift is enough to mark the whole set as having one.
            const bool hasShift = std::any_of(summaries.cbegin(), summaries.cend(),
                                              [](const HourSummary& h) { return h.hasShift; });
            owed += pace_math::owedHoursOf(summaries, hasShift, covered);
        }
        // Shifts were taken in order of start, but overlapping shifts can still interleave their
        // hours, so the joined list is sorted once more.
        std::stable_sort(owed.begin(), owed.end());
        return owed;
    });
}

// ---- Shifts not signed off ------------------------------------------------------------------------

DashboardAggregate::Unsigned DashboardAggregate::unsignedShifts() const {
    // Both lists are built in one pass and kept together, so the two accessors below share the
    // same result.
    return memoize(QStringLiteral("k51"), [this] {
        Unsigned out;
        const QString site = host_.siteId();
        const Instant hourNow = host_.hourNow();
        QSet<QString> seen;
        for (const Shift& s : host_.recentShifts()) {
            // The first row seen for an id wins; a repeated id is ignored, so no shift is listed
            // twice.
            if (s.siteId != site || seen.contains(s.id)) continue;
            seen.insert(s.id);
            // The end is inclusive here: with the clock hour at 18:00, a shift ending at 18:00
            // counts as ended, with zero time elapsed.
            const bool ended = hourNow >= s.endsAt;
            const UnsignedShift item{s, ended ? hourNow - s.endsAt : Instant::Micros(0)};
            switch (s.status) {
                case ShiftStatus::approved:
                case ShiftStatus::closed: break;
                // A pending shift is listed whether or not it has ended. Before its end the
                // overdue time is held at zero, so it cannot go negative.
                case ShiftStatus::pending_approval: out.awaiting.append(item); break;
                case ShiftStatus::open:
                case ShiftStatus::in_progress:
                    // An open or running shift is normal until its end; only after that does the
                    // missing sign-off count.
                    if (ended) out.elapsed.append(item);
                    break;
            }
        }
        // The shift that ended longest ago comes first; equal ends keep the order of recentShifts.
        const auto byEnd = [](const UnsignedShift& x, const UnsignedShift& y) { return x.shift.endsAt < y.shift.endsAt; };
        std::stable_sort(out.awaiting.begin(), out.awaiting.end(), byEnd);
        std::stable_sort(out.elapsed.begin(), out.elapsed.end(), byEnd);
        return out;
    });
}

QList<UnsignedShift> DashboardAggregate::shiftsAwaitingApproval() const { return unsignedShifts().awaiting; }

QList<UnsignedShift> DashboardAggregate::elapsedUnsigned() const { return unsignedShifts().elapsed; }

// Counts back from the production day of the clock hour, not from the calendar date. If 03:00 on
// the 10th still belongs to production day 9, the result is local midnight of the 8th.
Instant DashboardAggregate::yesterday() const {
    return memoize(QStringLiteral("yesterday"), [this] {
        const QDate d = host_.spec().productionDayOf(host_.hourNow().toLocal().toQDateTime()).date();
        return Instant::localMidnight(d.addDays(-1));
    });
}

SignedDay DashboardAggregate::yesterdaySignature() const {
    return memoize(QStringLiteral("k52"), [this] {
        const int h = host_.spec().dayStartHour();
        const QDate day = yesterday().toLocal().date();
        // Both bounds are built from a date and the day's start hour instead of adding 24 hours,
        // so they keep the same local hour when the clocks change between them. The end is
        // excluded below: a shift starting exactly then belongs to the next day.
        const Instant from = instantOf(ShiftSpec::localAt(day, h));
        const Instant to = instantOf(ShiftSpec::localAt(day.addDays(1), h));
        // Both kinds are entered as empty from the start, so a reader finds an entry for day and
        // for night even when no shift matched.
        SignedDay out{.day = yesterday(), .byKind = {{ShiftKind::day, std::nullopt}, {ShiftKind::night, std::nullopt}}};
        const QString site = host_.siteId();
        for (const Shift& s : host_.recentShifts()) {
            if (s.siteId != site || s.startsAt < from || !(s.startsAt < to)) continue;
            std::optional<Shift>& held = out.byKind[s.shiftType];
            // When several shifts of one kind started that day, the least advanced one is held, so
            // an approved shift cannot hide an unfinished one. With one approved and one in
            // progress, the latter is kept. On a tie the first one stands.
            if (!held || rankOf(s.status) < rankOf(held->status)) held = s;
        }
        // A kind lands in at most one list: no shift at all, or a shift not yet approved. An
        // approved or closed shift appears in neither.
        for (ShiftKind kind : {ShiftKind::day, ShiftKind::night}) {
            const std::optional<Shift>& held = out.byKind[kind];
            if (!held) {
                out.noShift.append(kind);
            } else if (held->status == ShiftStatus::open || held->status == ShiftStatus::in_progress ||
                       held->status == ShiftStatus::pending_approval) {
                out.unapproved.append(kind);
            }
        }
        return out;
    });
}

int DashboardAggregate::pushesOpen() const { return agg()->openPushCount; }

// ---- The previous shift ---------------------------------------------------------------------------

std::optional<PreviousShiftLine> DashboardAggregate::previousShiftLine() const {
    // There is no line when the previous shift has no id or its id is not among the known shifts.
    // Otherwise the plan comes from the filed plans of the shift's day or, failing those, from an
    // estimate of capacity; the actual figure is given in either case.
    return memoize(QStringLiteral("k62"), [this]() -> std::optional<PreviousShiftLine> {
        const std::optional<QString> id = host_.previousShiftId();
        if (!id) return std::nullopt;
        const QHash<QString, Shift> known = knownShifts();
        const auto found = known.constFind(*id);
        if (found == known.constEnd()) return std::nullopt;
        const Shift p = *found;
        const QString site = host_.siteId();
        const Instant day = pace_math::calendarDayOf(p.shiftDate);

        // The day's plans, the first of each material and scope.
        QSet<QString> keys;
        double sum = 0;
        bool filed = false;
        const PlanScope own = p.shiftType == ShiftKind::day ? PlanScope::day : PlanScope::night;
        for (const ProductionPlan& plan : host_.plans()) {
            if (plan.siteId != site || !pace_math::calendarDayOf(plan.planDate).isSameMoment(day)) continue;
            // The scope is part of the key, so a plan for both shifts and one for the day shift of
            // the same material both count, while a second plan of the same material and scope is
            // ignored.
            const QString key = plan.materialId + u'|' + enumName(plan.shiftScope);
            if (keys.contains(key)) continue;
            keys.insert(key);
            // A plan for both shifts gives half to each. With 1000 for both and 300 for this
            // shift's own scope, the sum is 500 + 300 = 800. A plan for the other shift adds
            // nothing.
            if (plan.shiftScope == PlanScope::both) sum += plan.plannedBcm / 2;
            else if (plan.shiftScope == own) sum += plan.plannedBcm;
            // Any positive plan of the day marks it as filed, even one meant for the other shift.
            // In that case the sum stays 0, no plan is shown, and the capacity estimate is not
            // used in its place.
            filed = filed || plan.plannedBcm > 0;
        }

        std::optional<double> planned;
        if (filed) {
            if (sum > 0) planned = sum;
        } else if (const auto f = SiteFactorsLookup(host_.factors()).effective(site, day)) {
            // A capacity estimate from the excavators on its sheet.
            const SiteFactors& factors = f->factors;
            // The stated productive hours win; otherwise they are the scheduled hours less the
            // losses, held at zero or above. With 20 scheduled, 2 fatigue and 1 other, 17 remain
            // and the shift gets 8.5. At 100 BCM per hour and 3 excavators, the estimate is 2550.
            double productive = factors.productiveHours.value_or(factors.scheduledHours - factors.fatigueHours -
                                                                 factors.otherLossHours);
            if (productive < 0) productive = 0;
            const auto n = agg()->previousShiftExcavators.size();
            if (factors.bcmPerHour && n >= 1) planned = *factors.bcmPerHour * (productive / 2) * double(n);
        }
        const double actual = agg()->previousShiftBcm;
        std::optional<double> left;
        // What is left is given only against a filed plan, never against an estimate, and stops at
        // zero once the plan is exceeded.
        if (filed && planned) left = std::max(0.0, *planned - actual);
        return PreviousShiftLine{.shift = p,
                                 .bcm = q(actual),
                                 .plan = planned ? std::optional<double>(q(*planned)) : std::nullopt,
                                 .left = left ? std::optional<double>(q(*left)) : std::nullopt};
    });
}

// ---- Loads under a stop ---------------------------------------------------------------------------

QList<StopConflict> DashboardAggregate::contestedHours() const {
    // Walks the window's hours and asks the rules, for each excavator that loaded in an hour,
    // whether a listed stop conflicts with it.
    return memoizeQuarter(QStringLiteral("k48"), [this] {
        const Instant at = measuredAt();
        const Instant floor = stopFloor();
        const QList<Downtime> stops = dt()->listedStops;
        const QString site = host_.siteId();
        const auto a = agg();
        QList<StopConflict> out;
        for (const QDateTime& start : host_.window().hours()) {
            const Instant h = instantOf(start);
            const auto loading = a->loadingExcavatorsByHour.constFind(slot(h));
            // An hour in which no excavator loaded cannot be contested, so it is passed over
            // before any stop is looked at.
            if (loading == a->loadingExcavatorsByHour.constEnd()) continue;
            for (const QString& excavator : *loading) {
                if (auto c = logsheet_rules::stopConflictIn(h, excavator, at, floor, site, stops)) out.append(*c);
            }
        }
        // Conflicts with an open stop come first, then earlier hours, then machine id. The hours
        // are compared by moment before the id decides.
        std::stable_sort(out.begin(), out.end(), [](const StopConflict& x, const StopConflict& y) {
            if (x.open != y.open) return x.open;
            if (!x.hour.isSameMoment(y.hour)) return x.hour < y.hour;
            return x.machineId < y.machineId;
        });
        return out;
    });
}

// ---- Owed readings --------------------------------------------------------------------------------

QMap<QString, QStringList> DashboardAggregate::rosters() const {
    // Worked out together for the window's shift and the previous one, the two that the owed
    // readings ask about. Either may be absent, which leaves its id out.
    return memoize(QStringLiteral("rosters"), [this] {
        QStringList ids;
        if (const auto row = shiftRow()) ids.append(row->id);
        if (const auto previous = host_.previousShiftId()) ids.append(*previous);
        return logsheet_rules::rostersOf(host_.lines(), host_.readings(), host_.retiredLines(), ids);
    });
}

// Starts from the shift's roster, drops each machine that already has a live reading of this kind
// for the shift, and returns the rest by fleet number. An id without a machine record is left out,
// since there is no machine to name.
QList<Machine> DashboardAggregate::owedFor(const QString& shiftId, MeterKind kind) const {
    const QList<MachineMeterReading> live = liveReadings();
    const QMap<QString, QStringList> held = rosters();
    // The test is for the key, not for a filled list: an empty roster is accepted as the answer,
    // and only a shift absent from the map is worked out here.
    const QStringList roster = held.contains(shiftId)
                                   ? held.value(shiftId)
                                   : logsheet_rules::rosterOf(host_.lines(), host_.readings(), host_.retiredLines(),
                                                              shiftId);
    const QHash<QString, Machine> machines = host_.machineById();
    QList<Machine> out;
    for (const QString& id : roster) {
        if (pace_math::detail::latestFor(shiftId, id, kind, live)) continue;
        if (const auto m = machines.constFind(id); m != machines.constEnd()) out.append(*m);
    }
    std::stable_sort(out.begin(), out.end(), [](const Machine& x, const Machine& y) { return x.fleetNo < y.fleetNo; });
    return out;
}

QList<Machine> DashboardAggregate::openingsOwed() const {
    // Opening readings are owed as soon as the window has a shift; unlike closings, they wait for
    // no hour.
    return memoize(QStringLiteral("k49opening"), [this] {
        const auto row = shiftRow();
        return row ? owedFor(row->id, MeterKind::opening) : QList<Machine>{};
    });
}

QList<Machine> DashboardAggregate::closingsOwed() const {
    return memoize(QStringLiteral("k49closing"), [this] {
        const auto row = shiftRow();
        // Closing readings are asked for only from the last hour of the window. With an end at
        // 18:00, nothing is owed while the clock hour is 16:00, and the check begins at 17:00.
        if (!row || host_.hourNow() < windowEnd().addSecs(-kHourSecs)) return QList<Machine>{};
        return owedFor(row->id, MeterKind::closing);
    });
}

QList<Machine> DashboardAggregate::previousClosingsOwed() const {
    // The previous shift's closings have no time condition, so they are owed as soon as that shift
    // is known.
    return memoize(QStringLiteral("k49previous"), [this] {
        const auto previous = host_.previousShiftId();
        return previous ? owedFor(*previous, MeterKind::closing) : QList<Machine>{};
    });
}

// ---- The send gate --------------------------------------------------------------------------------

ShiftGateInputs DashboardAggregate::shiftGate() const {
    const QString site = host_.siteId();
    const std::optional<Shift> row = shiftRow();
    int hoursOwed = 0;
    if (row) {
        // The owed hours cover the whole window, which can hold several shifts, so only those from
        // the row's start up to but not including its end are counted. Without a row the count
        // stays 0, and the gate learns of the absence from hasShift and the empty status.
        for (const Instant& h : missingHours()) {
            if (row->startsAt <= h && h < row->endsAt) ++hoursOwed;
        }
    }
    // The time passed on is the clock hour, and the end is that of the window, the same pair that
    // closingsOwed compares. Until the last hour closingsOwed is 0, so missing closings do not
    // show in the gate before then.
    return ShiftGateInputs{.holdsCapture = host_.holdsCaptureAt(site),
                           .holdsShiftOpen = host_.mayOpenShiftAt(site),
                           .canApprove = host_.canApproveAt(site),
                           .status = row ? std::optional<ShiftStatus>(row->status) : std::nullopt,
                           .hasShift = row.has_value(),
                           .now = host_.hourNow(),
                           .shiftEnd = windowEnd(),
                           .hoursOwed = hoursOwed,
                           .closingsOwed = int(closingsOwed().size()),
                           .online = host_.online()};
}

std::optional<QString> DashboardAggregate::sendBlock() const { return logsheet_rules::submitBlockFor(shiftGate()); }

}  // namespace qrd
