// Downtime and stop figures: minutes lost by cause for machines and for the
// whole pit, the minutes the pit stood, engineering and production minutes,
// the production lost to stops, the stops still open, and whether the user
// may resume a stop from a board.
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/logsheet_rules.h"
#include "app/core/machine_buckets.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::q;

namespace {

// Stepping back this far from a shift's or a day's start lands inside the shift before it, which
// is how the floors below find that shift.
constexpr qint64 kMinuteSecs = 60;
// Added to the current quarter to form the ceiling for open stops, so a stop that began after the
// quarter's start but within it is still taken as open.
constexpr qint64 kQuarterSecs = 15 * 60;

// A time that cannot be converted becomes a default Instant and raises no error, so the callers
// get no sign of it.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

QDateTime localOf(const Instant& t) { return t.toLocal().toQDateTime(); }

// Splits both the minutes and the lost BCM in two: whatever is not of the engineering family falls
// to the production or operational side.
bool isEngineering(const Downtime& stop) {
    return logsheet_rules::downtimeFamily(stop.category) == DowntimeFamily::engineering;
}

// Takes each stop of `from` into `into` once, by id.
void appendOnce(QList<Downtime>& into, QSet<QString>& taken, const QList<Downtime>& from) {
    // The caller holds `taken` across calls, so the copy from the first day that has the stop is
    // the one kept, and stops stay in the order they were first met.
    for (const Downtime& stop : from) {
        if (taken.contains(stop.id)) continue;
        taken.insert(stop.id);
        into.append(stop);
    }
}

void addAll(CauseMinutes& into, const CauseMinutes& from) {
    for (const auto& [category, minutes] : from.entries) into.add(category, minutes);
}

// Whole-pit stops first, then machine stops, each by start.
bool openOrder(const Downtime& a, const Downtime& b) {
    if (a.machineId.has_value() != b.machineId.has_value()) return !a.machineId.has_value();
    return a.stoppedAt < b.stoppedAt;
}

bool byStart(const Downtime& a, const Downtime& b) { return a.stoppedAt < b.stoppedAt; }

}  // namespace

// ---- The two summaries ----------------------------------------------------------------------------

DashboardAggregate::OpenStops DashboardAggregate::OpenStops::build(const Instant& floor, const Instant& ceiling,
                                                                   const QString& siteId,
                                                                   const QList<Downtime>& stops) {
    // One pass places the site's unresumed stops by start: before the floor they are older, from
    // the floor up to but not including the ceiling they are open, and from the ceiling on they
    // are left out. The first stops are chosen among the open ones alone, so an older stop never
    // stands as the first of a machine or of the pit.
    OpenStops out;
    for (const Downtime& stop : stops) {
        if (stop.resumedAt || stop.siteId != siteId) continue;
        if (stop.stoppedAt < floor) {
            out.older.append(stop);
            continue;
        }
        if (stop.stoppedAt >= ceiling) continue;
        out.open.append(stop);
        if (stop.machineId) {
            const auto held = out.firstByMachine.constFind(*stop.machineId);
            // The pass does not rely on the order of the input: an earlier start replaces the held
            // stop, and on equal starts the one met first stays.
            if (held == out.firstByMachine.constEnd() || stop.stoppedAt < held->stoppedAt) {
                out.firstByMachine.insert(*stop.machineId, stop);
            }
        } else if (!out.firstPitWide || stop.stoppedAt < out.firstPitWide->stoppedAt) {
            out.firstPitWide = stop;
        }
    }
    // Stable sorting leaves stops with equal starts in input order, so the lists do not reshuffle
    // between builds from the same input.
    std::stable_sort(out.open.begin(), out.open.end(), openOrder);
    std::stable_sort(out.older.begin(), out.older.end(), byStart);
    return out;
}

DashboardAggregate::DowntimeAgg DashboardAggregate::DowntimeAgg::build(const Inputs& in) {
    // Sums the window's minutes at the instant `at`. A stop passes the site and window tests
    // first, is then listed, and only after the stale test adds minutes; the order matters,
    // because a stale stop must still show in the list. The open set is built apart, from all the
    // stops, since its floor and ceiling differ from the window's ends.
    DowntimeAgg out;
    const Instant start = instantOf(in.window.start);
    const Instant end = instantOf(in.window.end);
    for (const Downtime& stop : in.stops) {
        // The window is half-open: a stop starting exactly at its end, or resumed exactly at its
        // start, has no minute in it and is dropped.
        if (stop.siteId != in.siteId || stop.stoppedAt >= end) continue;
        if (stop.resumedAt && *stop.resumedAt <= start) continue;
        if (stop.stoppedAt >= in.floor) out.listedStops.append(stop);
        // A stop left open for longer than the limit is taken as forgotten and adds no minutes.
        // With 12-hour shifts the limit the callers pass is 24 hours, so one opened 25 hours
        // before `at` is skipped here, while one opened exactly 24 hours before still counts.
        if (!stop.resumedAt && in.at - stop.stoppedAt > in.staleLimit) continue;  // stale

        const qint64 m = pace_math::minutesInWindow(stop, in.window, in.at);
        out.minutesByCategory.add(stop.category, m);
        if (stop.machineId) {
            out.byMachine[*stop.machineId].append(stop);
        } else {
            out.pitWideStops.append(stop);
            out.pitWideMinutesByCategory.add(stop.category, m);
            out.pitStoppedMinutes += m;
        }
    }
    // Needs the full stop list of each machine, so it runs after the loop above. Unions keep
    // overlapping stops of one machine from counting twice, and time under both kinds goes to
    // engineering. Engineering 08:00 to 09:00 and another stop 08:30 to 10:00 give a union of 120
    // minutes: 60 engineering, 60 production. Whole-pit stops are not part of these two sums.
    for (const QList<Downtime>& own : std::as_const(out.byMachine)) {
        QList<Downtime> engineering;
        std::copy_if(own.cbegin(), own.cend(), std::back_inserter(engineering), isEngineering);
        const qint64 e = pace_math::unionMinutes(engineering, in.window, in.at);
        const qint64 all = pace_math::unionMinutes(own, in.window, in.at);
        out.engineeringMinutes += e;
        out.productionMinutes += all - e;
    }
    out.openSet = OpenStops::build(in.floor, in.openCeiling, in.siteId, in.stops);
    return out;
}

DashboardAggregate::DowntimeAgg DashboardAggregate::DowntimeAgg::merge(
    const QList<std::shared_ptr<const DowntimeAgg>>& days) {
    // Joins the summaries of several days. Minutes were already cut to each day's window, so they
    // add up directly; the stops themselves can recur, as one that runs past a day's end is in
    // both days, and are therefore taken once by id.
    if (days.size() == 1) return *days.first();
    DowntimeAgg out;
    // Three separate sets, because one stop can rightly be both in the listed stops and in a
    // machine's or the pit's own list; a shared set would drop it from the second.
    QSet<QString> byMachineTaken;
    QSet<QString> listedTaken;
    QSet<QString> pitWideTaken;
    for (const auto& day : days) {
        for (auto it = day->byMachine.cbegin(); it != day->byMachine.cend(); ++it) {
            for (const Downtime& stop : it.value()) {
                if (byMachineTaken.contains(stop.id)) continue;
                byMachineTaken.insert(stop.id);
                out.byMachine[it.key()].append(stop);
            }
        }
        appendOnce(out.listedStops, listedTaken, day->listedStops);
        appendOnce(out.pitWideStops, pitWideTaken, day->pitWideStops);
        addAll(out.minutesByCategory, day->minutesByCategory);
        addAll(out.pitWideMinutesByCategory, day->pitWideMinutesByCategory);
        out.engineeringMinutes += day->engineeringMinutes;
        out.productionMinutes += day->productionMinutes;
        out.pitStoppedMinutes += day->pitStoppedMinutes;
    }
    // Open stops are a state and not a sum, so the last day's set stands for all. This relies on
    // the days being in time order. No days give an empty summary.
    if (!days.isEmpty()) out.openSet = days.last()->openSet;
    return out;
}

// ---- Floors and the window's stops -----------------------------------------------------------------

Instant DashboardAggregate::stopFloor() const {
    // The start of the shift before the window's first. With 12-hour shifts and a window from
    // 06:00, one minute earlier is 05:59, inside the night shift, so the floor is 18:00 the
    // evening before.
    return memoize(QStringLiteral("stopFloor"), [this] {
        const QDateTime before = host_.window().start.addSecs(-kMinuteSecs);
        return instantOf(ShiftWindow::containing(host_.spec(), before).start);
    });
}

Instant DashboardAggregate::liveStopFloor() const {
    // The same step back as stopFloor(), but taken from the shift running now and not from the
    // window, for boards whose open stops follow the clock.
    return memoize(QStringLiteral("liveStopFloor"), [this] {
        const ShiftSpec spec = host_.spec();
        const ShiftWindow current = ShiftWindow::containing(spec, localOf(host_.hourNow()));
        return instantOf(ShiftWindow::containing(spec, current.start.addSecs(-kMinuteSecs)).start);
    });
}

std::shared_ptr<const DashboardAggregate::DowntimeAgg> DashboardAggregate::dt() const {
    // This and dtDays() call each other: with several days dt() merges dtDays(), with one day
    // dtDays() wraps dt(). The two size tests must stay opposite, or the calls would never end.
    return memoizeQuarter(QStringLiteral("downtime"), [this] {
        if (windowDays().size() > 1) {
            QList<std::shared_ptr<const DowntimeAgg>> days;
            for (const DowntimeDay& day : dtDays()) days.append(day.dt);
            return std::make_shared<const DowntimeAgg>(DowntimeAgg::merge(days));
        }
        return std::make_shared<const DowntimeAgg>(DowntimeAgg::build({
            .floor = stopFloor(),
            .openCeiling = quarterNow().addSecs(kQuarterSecs),
            .at = measuredAt(),
            .staleLimit = 2 * host_.spec().shiftDuration(),
            .siteId = host_.siteId(),
            .stops = host_.stops(),
            .window = host_.window(),
        }));
    });
}

DashboardAggregate::DowntimeDay DashboardAggregate::dayDowntime(const ShiftWindow& dayWindow,
                                                                const Instant& quarter) const {
    const Instant end = instantOf(dayWindow.end);
    // A day that is over is measured at its own end and the running day at the current quarter.
    // Staleness is judged at that same instant: with a 24-hour limit and days starting at 06:00, a
    // stop opened Monday 10:00 and never closed is 20 hours old at Monday's end and counts there,
    // but is 44 hours old at Tuesday's end and adds nothing.
    const Instant at = quarter < end ? quarter : end;
    const Instant floor =
        instantOf(ShiftWindow::containing(host_.spec(), dayWindow.start.addSecs(-kMinuteSecs)).start);
    auto dt = std::make_shared<const DowntimeAgg>(DowntimeAgg::build({
        .floor = floor,
        .openCeiling = quarter.addSecs(kQuarterSecs),
        .at = at,
        .staleLimit = 2 * host_.spec().shiftDuration(),
        .siteId = host_.siteId(),
        .stops = host_.stops(),
        .window = dayWindow,
    }));
    // The instant and the window travel with the summary, since productionLoss() measures the same
    // stops again and must cut them at the same points.
    return {.at = at, .dt = std::move(dt), .window = dayWindow};
}

QList<DashboardAggregate::DowntimeDay> DashboardAggregate::dtDays() const {
    return memoizeQuarter(QStringLiteral("downtimeDays"), [this] {
        const QList<Instant> days = windowDays();
        // Wraps the summary dt() already holds, so a single day is not built twice.
        if (days.size() == 1) return QList<DowntimeDay>{{.at = measuredAt(), .dt = dt(), .window = host_.window()}};
        QList<DowntimeDay> out;
        out.reserve(days.size());
        const Instant quarter = quarterNow();
        for (const Instant& day : days) out.append(dayDowntime(dayWindowOf(day.toLocal().date()), quarter));
        return out;
    });
}

// ---- Open stops -------------------------------------------------------------------------------------

bool DashboardAggregate::openStopsClockRelative() const {
    // True when the window's own open set would not tell what is open now: it spans several days,
    // or its end has been reached. A single window still running answers from its own summary.
    return windowDays().size() > 1 || !(host_.hourNow() < windowEnd());
}

std::shared_ptr<const DashboardAggregate::OpenStops> DashboardAggregate::open() const {
    if (openStopsClockRelative()) {
        return memoizeQuarter(QStringLiteral("openClock"), [this] {
            return std::make_shared<const OpenStops>(OpenStops::build(
                liveStopFloor(), quarterNow().addSecs(kQuarterSecs), host_.siteId(), host_.stops()));
        });
    }
    const std::shared_ptr<const DowntimeAgg> window = dt();
    // Points at the open set inside the summary while sharing ownership of the whole summary, so
    // the set stays valid for as long as the caller holds the pointer, without a copy.
    return {window, &window->openSet};
}

QList<Downtime> DashboardAggregate::openStops() const { return open()->open; }

QList<Downtime> DashboardAggregate::unclosedOlder() const { return open()->older; }

// ---- Minutes ----------------------------------------------------------------------------------------

CauseMinutes DashboardAggregate::minutesByCategory() const { return dt()->minutesByCategory; }

CauseMinutes DashboardAggregate::pitWideMinutesByCategory() const { return dt()->pitWideMinutesByCategory; }

qint64 DashboardAggregate::pitStoppedMinutes() const { return dt()->pitStoppedMinutes; }

// ---- Production lost ----------------------------------------------------------------------------------

LossEstimate DashboardAggregate::productionLoss() const {
    // Prices day by day, because the site rate may change between days: several days each look up
    // the factors in effect on their production day, while a single day takes those of
    // monthFactors() and all the window's shifts.
    return memoizeQuarter(QStringLiteral("k37"), [this] {
        const bool oneDay = windowDays().size() == 1;
        const SiteFactorsLookup lookup(host_.factors());
        double engineering = 0;
        double operational = 0;
        LossEstimate out;
        for (const DowntimeDay& day : dtDays()) {
            std::optional<double> siteRate;
            QList<Shift> shifts;
            if (oneDay) {
                if (const auto f = monthFactors()) siteRate = f->factors.bcmPerHour;
                shifts = host_.shiftsInWindow();
            } else {
                const auto f = lookup.effective(host_.siteId(), instantOf(day.window.day));
                if (f) siteRate = f->factors.bcmPerHour;
                const Instant start = instantOf(day.window.start);
                const Instant end = instantOf(day.window.end);
                for (const Shift& s : host_.shiftsInWindow()) {
                    // A shift belongs to the day in which it starts, so a night shift that runs
                    // past the day's end is not handed to the next day as well.
                    if (s.startsAt >= start && s.startsAt < end) shifts.append(s);
                }
            }
            const LossEstimate loss = lossOn(day.at, *day.dt, shifts, siteRate, day.window);
            engineering += loss.engineeringBcm;
            operational += loss.operationalBcm;
            out.unratedStops += loss.unratedStops;
            out.atSiteRate = out.atSiteRate || loss.atSiteRate;
        }
        // The days are added up as they come and go through q once, here, not day by day.
        out.engineeringBcm = q(engineering);
        out.operationalBcm = q(operational);
        return out;
    });
}

LossEstimate DashboardAggregate::lossOn(const Instant& at, const DowntimeAgg& dt, const QList<Shift>& shifts,
                                        std::optional<double> siteRate, const ShiftWindow& window) const {
    // Turns minutes stopped into BCM: minutes in the window, over 60, times an hourly rate.
    // Machine stops use the machine's own rate; whole-pit stops use the summed rates of the
    // excavators that stood. A stop without a rate adds no BCM and is counted as unrated instead.
    LossEstimate out;
    const QHash<QString, Machine> machines = host_.machineById();
    const QList<Rollover>& rollovers = host_.rollovers();

    // BCM an hour of a machine on a shift; none when it has no rate.
    const auto rateOf = [&](const Machine& machine, const QString& shiftId) -> std::optional<double> {
        // Loaders fall back on the site rate, and the flag tells the board that this happened.
        // Dozers are priced only by the rollover of the same machine and shift, so without one
        // they have no rate. Other classes have their own hourly rate or none.
        switch (bucketOf(machine.machineClass)) {
            case MachineBucket::loaders:
                if (machine.hourlyCubeRate) return machine.hourlyCubeRate;
                if (siteRate) out.atSiteRate = true;
                return siteRate;
            case MachineBucket::dozers: {
                const auto push = std::find_if(rollovers.cbegin(), rollovers.cend(), [&](const Rollover& r) {
                    return r.machineId == machine.id && r.shiftId == shiftId;
                });
                if (push == rollovers.cend()) return std::nullopt;
                return push->bcmFactor;
            }
            default: return machine.hourlyCubeRate;
        }
    };
    const auto charge = [&](const Downtime& stop, double bcm) {
        (isEngineering(stop) ? out.engineeringBcm : out.operationalBcm) += bcm;
    };

    // Machine stops, each priced on its own.
    for (auto it = dt.byMachine.cbegin(); it != dt.byMachine.cend(); ++it) {
        const auto machine = machines.constFind(it.key());
        for (const Downtime& stop : it.value()) {
            const std::optional<double> rate =
                machine == machines.constEnd() ? std::nullopt : rateOf(*machine, stop.shiftId);
            if (!rate) {
                ++out.unratedStops;
                continue;
            }
            // The cast comes before the division so that part hours survive: 90 minutes at 200 BCM
            // an hour is 1.5 times 200, or 300 BCM.
            charge(stop, static_cast<double>(pace_math::minutesInWindow(stop, window, at)) / 60 * *rate);
        }
    }

    // Whole-pit stops, on the excavators of the shifts they stood that were
    // not already down on a stop of their own.
    const std::shared_ptr<const Agg> production = agg();
    for (const Downtime& stop : dt.pitWideStops) {
        const qint64 m = pace_math::minutesInWindow(stop, window, at);
        // A stop with no minute in the window has nothing to price, and leaving here keeps it out
        // of the unrated count.
        if (m == 0) continue;
        const Instant spanStart = stop.stoppedAt;
        const Instant spanEnd = stop.resumedAt.value_or(at);

        // Each excavator is taken once, with the first shift in the list that the stop touches and
        // whose sheet has it. The stop's full minutes are charged later, so an excavator on two
        // shifts would otherwise be charged twice.
        QList<std::pair<QString, QString>> stood;  // excavator, shift
        QSet<QString> taken;
        for (const Shift& shift : shifts) {
            if (!(stop.stoppedAt < shift.endsAt && (!stop.resumedAt || *stop.resumedAt > shift.startsAt))) continue;
            const auto sheet = production->excavatorsByShift.constFind(shift.id);
            if (sheet == production->excavatorsByShift.constEnd()) continue;
            QStringList excavators = sheet->values();
            // The ids come from a set in no fixed order; sorting them makes the pricing order the
            // same on every run.
            excavators.sort();
            for (const QString& id : excavators) {
                if (taken.contains(id)) continue;
                taken.insert(id);
                stood.append({id, shift.id});
            }
        }

        bool priced = false;
        double rateSum = 0;
        for (const auto& [machineId, shiftId] : stood) {
            const QList<Downtime> own = dt.byMachine.value(machineId);
            // One overlapping stop of its own takes the excavator out of this whole-pit stop
            // altogether, not just for the shared minutes, since its loss is priced with the
            // machine stops above.
            const bool downAlready = std::any_of(own.cbegin(), own.cend(), [&](const Downtime& d) {
                return d.overlaps(spanStart, spanEnd);
            });
            if (downAlready) continue;
            const auto machine = machines.constFind(machineId);
            if (machine == machines.constEnd()) continue;
            if (const auto rate = rateOf(*machine, shiftId)) {
                rateSum += *rate;
                // Kept apart from the sum so that a rate of 0 still counts as priced.
                priced = true;
            }
        }
        if (priced) {
            // Two excavators at 200 and 150 BCM an hour over a 30-minute stop lose 0.5 times 350,
            // or 175 BCM. Had the second been down on its own stop, the charge would be 100.
            charge(stop, static_cast<double>(m) / 60 * rateSum);
        } else {
            ++out.unratedStops;
        }
    }
    return out;
}

// ---- Resuming a stop ------------------------------------------------------------------------------------

QHash<QString, Shift> DashboardAggregate::knownShifts() const {
    return memoize(QStringLiteral("knownShifts"), [this] {
        // Gathers shifts from three lists by id. A later insert replaces an earlier one, so the
        // window's own copy of a shift wins over the recent one, and that over the one loaded for
        // the stops.
        QHash<QString, Shift> out;
        const auto take = [&out](const QList<Shift>& shifts) {
            for (const Shift& s : shifts) out.insert(s.id, s);
        };
        if (const QList<Shift>* stopShifts = host_.stopShifts()) take(*stopShifts);
        take(host_.recentShifts());
        take(host_.shiftsInWindow());
        return out;
    });
}

bool DashboardAggregate::canResumeHere(const Downtime& stop, const Instant& at) const {
    // Needs a signed-in user who holds capture at the stop's site, and a stop not yet resumed. The
    // stop's own shift is tried first; it is passed on empty when it is not among the known
    // shifts, and logsheet_rules decides what that means.
    if (!host_.userId()) return false;
    const bool approver = host_.canApproveAt(stop.siteId);
    const bool capture = host_.holdsCaptureAt(stop.siteId);
    if (!capture || stop.resumedAt) return false;

    const QHash<QString, Shift> known = knownShifts();
    std::optional<Shift> shift;
    if (const auto it = known.constFind(stop.shiftId); it != known.constEnd()) shift = *it;
    if (logsheet_rules::shiftAcceptsCaptureFor(shift, approver) || logsheet_rules::mayCorrectShiftFor(shift, approver)) {
        return true;
    }

    // Else every known shift of the site that holds the resume instant must take captures.
    const Instant instant = logsheet_rules::resumeInstant(stop, at);
    // Stays false when no known shift of the site holds the instant, so the answer is then no. A
    // shift holds its start but not its end, so an instant on a changeover belongs to the later
    // shift.
    bool any = false;
    for (const Shift& s : known) {
        if (s.siteId != stop.siteId || !(s.startsAt <= instant && instant < s.endsAt)) continue;
        if (!logsheet_rules::shiftAcceptsCaptureFor(s, approver)) return false;
        any = true;
    }
    return any;
}

}  // namespace qrd
