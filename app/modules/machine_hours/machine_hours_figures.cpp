/*
 * Computes machine hours, stops and availability for one site over a counted window, and lays the
 * results out as the cells of a calculator spreadsheet. machineHoursFigures() clips the stops,
 * cuts the meter readings into segments, decides which machines to report and builds one row for
 * each. MachineHoursFigures keeps those rows, group() rolls a selection of them up, and cardFor()
 * and cardForGroup() turn a row or a group into sheets. Time is held in whole minutes and meter
 * run in tenths of an hour, so tenths * 6 gives minutes and the comparisons stay exact in
 * integers.
 */
#include "app/modules/machine_hours/machine_hours_figures.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSet>

#include "app/core/state_error.h"
#include "app/modules/machine_hours/machine_hours_texts.h"

namespace qrd {

// ---- Enumerations ------------------------------------------------------------

QString titleOf(FleetGroup group) {
    switch (group) {
        case FleetGroup::loaders:
            return QStringLiteral("Excavators");
        case FleetGroup::adt:
            return QStringLiteral("ADT");
        case FleetGroup::rdt:
            return QStringLiteral("RDT");
        case FleetGroup::rd:
            return QStringLiteral("RD");
        case FleetGroup::trucks:
            return QStringLiteral("Trucks");
        case FleetGroup::dozers:
            return QStringLiteral("Dozers");
        case FleetGroup::support:
            return QStringLiteral("Support");
        case FleetGroup::productionFleet:
            break;
    }
    return QStringLiteral("Production fleet");
}

// Only the groups whose title hides what they include get a longer text; the others reuse
// titleOf().
QString classTextOf(FleetGroup group) {
    switch (group) {
        case FleetGroup::loaders:
            return QStringLiteral("Excavators (with FEL)");
        case FleetGroup::trucks:
            return QStringLiteral("Trucks (ADT+RDT+RD)");
        default:
            return titleOf(group);
    }
}

// Groups overlap: an ADT is in adt, in trucks and in productionFleet, so group totals must not be
// added together. In the default branch a group without a single bucket would give an empty
// optional, which equals no bucket.
bool contains(FleetGroup group, MachineBucket b) {
    switch (group) {
        case FleetGroup::trucks:
            return b == MachineBucket::adt || b == MachineBucket::rdt || b == MachineBucket::rd;
        case FleetGroup::productionFleet:
            return b != MachineBucket::support;
        default:
            return bucket(group) == b;
    }
}

// The two combined groups have no single bucket and return none; contains() handles them before it
// asks here.
std::optional<MachineBucket> bucket(FleetGroup group) {
    switch (group) {
        case FleetGroup::loaders:
            return MachineBucket::loaders;
        case FleetGroup::adt:
            return MachineBucket::adt;
        case FleetGroup::rdt:
            return MachineBucket::rdt;
        case FleetGroup::rd:
            return MachineBucket::rd;
        case FleetGroup::dozers:
            return MachineBucket::dozers;
        case FleetGroup::support:
            return MachineBucket::support;
        case FleetGroup::trucks:
        case FleetGroup::productionFleet:
            break;
    }
    return std::nullopt;
}

QString textOf(BlankReason reason) {
    switch (reason) {
        case BlankReason::noMeterReading:
            return QStringLiteral("no meter reading in period");
        case BlankReason::meterSwapped:
            return QStringLiteral("meter swapped, old reading missing");
        case BlankReason::stepsSetAside:
            return QStringLiteral("every meter step in the period was set aside");
        case BlankReason::notClosed:
            return QStringLiteral("opened, but no closing or later reading yet");
        case BlankReason::noTimeAvailable:
            return QStringLiteral("no time available for production (your sheet: N/A)");
        case BlankReason::nothingCounted:
            return QStringLiteral("nothing counted yet");
        case BlankReason::noMachines:
            return QStringLiteral("no machines in this class");
        case BlankReason::onUtilisationLine:
            return QStringLiteral("on the line below, over machines with a meter");
        case BlankReason::onAvailabilityLine:
            break;
    }
    return QStringLiteral("on the line above, over every machine in the class");
}

QString textOf(CheckChip chip) {
    switch (chip) {
        case CheckChip::exceeds:
            return QStringLiteral("EXCEEDS");
        case CheckChip::probablyForgotten:
            return QStringLiteral("PROBABLY FORGOTTEN");
        case CheckChip::bridged:
            return QStringLiteral("BRIDGED");
        case CheckChip::setAside:
            break;
    }
    return QStringLiteral("SET ASIDE");
}

QString labelOf(AvailabilityShow show) {
    switch (show) {
        case AvailabilityShow::all:
            return QStringLiteral("All");
        case AvailabilityShow::flagged:
            return QStringLiteral("Flagged");
        case AvailabilityShow::noMeter:
            return QStringLiteral("No meter");
        case AvailabilityShow::idle:
            break;
    }
    return QStringLiteral("Idle");
}

// ---- Records -------------------------------------------------------------------

std::optional<qint64> StopLine::fullMinutes() const {
    // Length of the whole stop from its own times, not clipped to the window. The count is in
    // microseconds and the division drops part minutes: 90 seconds are 90,000,000, which gives 1.
    // A stop that is still open has no length.
    if (!downtime.resumedAt) return std::nullopt;
    return (*downtime.resumedAt - downtime.stoppedAt).count() / 60'000'000;
}

// Blank without a meter figure, so that this time covers the same machines as the run hours it is
// set against.
std::optional<qint64> MachineFigures::availableWithMeterMinutes() const {
    if (!smrKnown()) return std::nullopt;
    return availableMinutes();
}

// Without run hours the sum of stops and run cannot be judged, so the answer is none and not a
// pass.
std::optional<HoursCheck> MachineFigures::check() const {
    if (!smrKnown()) return std::nullopt;
    return time.hoursCheck();
}

// An empty check() does not equal exceeds, so a machine without a meter is flagged only on the
// other grounds. Bridged steps earn a chip in chips() but do not flag; over-long shifts flag but
// have no chip.
bool MachineFigures::flagged() const {
    return check() == HoursCheck::exceeds || hasSetAside() || forgottenStops > 0 || overShifts > 0;
}

QList<CheckChip> MachineFigures::chips() const {
    QList<CheckChip> out;
    if (check() == HoursCheck::exceeds) out.append(CheckChip::exceeds);
    if (forgottenStops > 0) out.append(CheckChip::probablyForgotten);
    if (meter.bridged > 0) out.append(CheckChip::bridged);
    if (hasSetAside()) out.append(CheckChip::setAside);
    return out;
}

// The order matters: a swap without its old reading is itself one of the set-aside segments, so it
// has to be tested before the general set-aside reason or it would never be named. Uncounted
// readings come next, and no reading at all is what remains.
std::optional<BlankReason> MachineFigures::meterBlank() const {
    if (smrKnown()) return std::nullopt;
    const bool swapped = std::any_of(meter.setAside.cbegin(), meter.setAside.cend(), [](const MeterSegment& s) {
        return s.setAside == SetAsideReason::swapWithoutPrior;
    });
    if (swapped) return BlankReason::meterSwapped;
    if (hasSetAside()) return BlankReason::stepsSetAside;
    if (!meter.uncounted.isEmpty()) return BlankReason::notClosed;
    return BlankReason::noMeterReading;
}

std::optional<BlankReason> MachineFigures::availabilityBlank() const {
    if (time.windowMinutes <= 0) return BlankReason::nothingCounted;
    return std::nullopt;
}

// A missing meter is named before missing time, because without run hours the available time does
// not decide anything.
std::optional<BlankReason> MachineFigures::utilisationBlank() const {
    if (auto m = meterBlank()) return m;
    if (utilisation().reason == NoUtilisation::noTimeAvailable) return BlankReason::noTimeAvailable;
    return std::nullopt;
}

// The roll-up is computed once from the rows' times and stored beside the rows; changing the rows
// afterwards would leave it stale.
GroupFigures GroupFigures::of(const QList<MachineFigures>& rows, std::optional<FleetGroup> group) {
    QList<MachineTime> times;
    times.reserve(rows.size());
    for (const auto& r : rows) times.append(r.time);
    return {group, rows, TimeRollUp::of(times)};
}

qint64 GroupFigures::availableMinutes() const {
    return rollUp.windowMinutes - rollUp.engineeringMinutes - rollUp.otherMinutes;
}

// None when no machine has a meter, since 0 would read as machines that stood still.
std::optional<qint64> GroupFigures::smrTenths() const {
    if (rollUp.metered == 0) return std::nullopt;
    return rollUp.meterTenths;
}

// No machines is tested first, because an empty group has a window of 0 minutes too and would
// otherwise be called nothing counted.
std::optional<BlankReason> GroupFigures::availabilityBlank() const {
    if (rollUp.machineCount == 0) return BlankReason::noMachines;
    if (rollUp.windowMinutes == 0) return BlankReason::nothingCounted;
    return std::nullopt;
}

std::optional<BlankReason> GroupFigures::utilisationBlank() const {
    if (auto a = availabilityBlank()) return a;
    if (rollUp.metered == 0) return BlankReason::noMeterReading;
    if (utilisation().reason == NoUtilisation::noTimeAvailable) return BlankReason::noTimeAvailable;
    return std::nullopt;
}

// True when some but not all machines have a meter: with 3 of 5 the utilisation covers fewer
// machines than the availability, with 0 or 5 of 5 it does not.
bool GroupFigures::utilisationNarrower() const {
    return rollUp.metered > 0 && rollUp.metered < rollUp.machineCount;
}

// Stops are counted by id in sets, because a site-wide stop can be listed on several machines'
// rows: one open stop on 12 rows counts once. The shift excesses are per machine and are simply
// added.
CheckCounts CheckCounts::of(const QList<MachineFigures>& rows) {
    CheckCounts out;
    QSet<QString> open;
    QSet<QString> forgotten;
    for (const auto& r : rows) {
        if (r.check() == HoursCheck::exceeds) ++out.exceeds;
        out.overShifts += r.overShifts;
        // A stop that has resumed counts neither as open nor as forgotten.
        for (const auto& line : r.stops) {
            if (line.downtime.resumedAt) continue;
            open.insert(line.downtime.id);
            if (line.probablyForgotten) forgotten.insert(line.downtime.id);
        }
    }
    out.openStops = open.size();
    out.forgotten = forgotten.size();
    return out;
}

MachineHoursFigures::MachineHoursFigures(CountedWindow window, QList<MachineFigures> machines,
                                         std::optional<ClosingsIn> closingsIn)
    : window_(std::move(window)), machines_(std::move(machines)), closingsIn_(closingsIn) {
    // The index is filled from the member, since the parameter has been moved from by now.
    byId_.reserve(machines_.size());
    for (const auto& row : machines_) byId_.insert(row.machine.id, row);
}

qint64 MachineHoursFigures::meterRead() const {
    return std::count_if(machines_.cbegin(), machines_.cend(), [](const MachineFigures& r) { return r.smrKnown(); });
}

bool MachineHoursFigures::hasRd() const {
    return std::any_of(machines_.cbegin(), machines_.cend(),
                       [](const MachineFigures& r) { return r.bucket() == MachineBucket::rd; });
}

// RD gets its own line only when a machine of that bucket is present. The trucks line includes RD
// in either case.
QList<FleetGroup> MachineHoursFigures::summaryOrder() const {
    QList<FleetGroup> out{FleetGroup::loaders, FleetGroup::adt, FleetGroup::rdt};
    if (hasRd()) out.append(FleetGroup::rd);
    out.append({FleetGroup::trucks, FleetGroup::dozers, FleetGroup::support, FleetGroup::productionFleet});
    return out;
}

// Works on the list it is given, not on machines_, so a filtered selection can be rolled up as
// well.
GroupFigures MachineHoursFigures::group(FleetGroup g, const QList<MachineFigures>& of) const {
    QList<MachineFigures> rows;
    for (const auto& r : of) {
        if (contains(g, r.bucket())) rows.append(r);
    }
    return GroupFigures::of(rows, g);
}

// ---- The computation -----------------------------------------------------------

namespace {

// A time that cannot be converted becomes a default Instant instead of an error.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant{}); }

// A shift's times as the figures read them: in local time.
struct ShiftTimes {
    Instant start{};
    Instant end{};
};
ShiftTimes timesOf(const Shift& s) { return {s.startsAt.toLocal(), s.endsAt.toLocal()}; }

qint64 wholeMinutes(Instant::Micros span) { return span.count() / 60'000'000; }

// A stop that touches the window, with its interval and clipped span.
struct TakenStop {
    Downtime downtime{};
    StopInterval interval{};
    // The part of the stop inside the window, from which its minutes are measured; the interval
    // keeps the stop's own start and end.
    InstantRange span{};
};

// Whole minutes that two clipped spans share.
qint64 sharedMinutes(const InstantRange& a, const InstantRange& b) {
    // The shared part runs from the later start to the earlier end. Spans of 06:00-08:00 and
    // 07:30-09:00 share 30 minutes; spans that only touch share 0.
    const Instant start = std::max(a.start, b.start);
    const Instant end = std::min(a.end, b.end);
    if (!(end > start)) return 0;
    return InstantRange{start, end}.minutes();
}

// The finding for one open stop: the machine that ran longest during it and that machine's run.
// Both stay empty unless the stop is probably forgotten.
struct Forgotten {
    bool probably = false;
    std::optional<qint64> tenths{};
    std::optional<QString> machineId{};
};

// Whether a stop is charged to a machine: its own stop, or a site-wide
// stop of a non-engineering cause when the whole site is charged.
bool chargedTo(const TakenStop& s, const QString& machineId, bool chargeWholeSite) {
    // A stop that names a machine is settled here, whatever chargeWholeSite says. A site-wide
    // engineering stop is charged to no machine's row.
    if (s.interval.machineId) return *s.interval.machineId == machineId;
    return chargeWholeSite && !s.interval.engineering;
}

}  // namespace

// The steps depend on each other in this order: segments feed the forgotten stops and the
// per-shift run, and all of them feed the rows. With an empty window the stops, segments, shift
// checks and closing progress are skipped, and the rows are just the site's selectable machines
// without figures. Hash and list entries point into the caller's lists, which must stay unchanged
// during the call.
MachineHoursFigures machineHoursFigures(bool chargeWholeSite, const CountedWindow& counted,
                                        const QList<LogsheetLine>& lines, const QList<Machine>& machines,
                                        const Instant& now, const QList<MachineMeterReading>& readings,
                                        const QList<Shift>& shifts, const QString& siteId,
                                        const QList<Downtime>& stops) {
    const bool empty = counted.isEmpty();
    const Instant windowStart = instantOf(counted.start).toLocal();
    const Instant windowEnd = instantOf(counted.end).toLocal();
    const qint64 windowMinutes = counted.minutes();
    // The window is half open: a shift that starts exactly at its end belongs to the next window,
    // so adjoining windows never both take it.
    const auto inWindow = [&](const Instant& shiftStart) {
        return windowStart <= shiftStart && shiftStart < windowEnd;
    };

    // 1. Indexes.
    QHash<QString, const Shift*> shiftById;
    // With a repeated id the later entry replaces the earlier one.
    for (const auto& s : shifts) shiftById.insert(s.id, &s);
    QHash<QString, const Machine*> machineById;
    for (const auto& m : machines) machineById.insert(m.id, &m);

    // 2. Stops, clipped once. The interval is built live whatever its end
    //    date, so that a voided stop is clipped like any other and can be
    //    counted as withdrawn; it is then kept apart and charged to no one.
    QList<TakenStop> live;
    QList<TakenStop> voided;
    if (!empty) {
        // A stop that is still open counts up to now, but not beyond the end of the window.
        const Instant openUntil = std::min(now, windowEnd);
        for (const auto& d : stops) {
            if (d.siteId != siteId) continue;
            StopInterval interval = StopInterval::of(d);
            interval.live = true;
            const auto span = stop_hours::clipStop(interval, windowStart, openUntil, windowEnd);
            if (!span) continue;
            (d.endDate ? voided : live).append({d, interval, *span});
        }
    }
    // Only the stops kept as live reach the hour totals; withdrawn ones are merely counted in step
    // 9.
    QList<StopInterval> liveIntervals;
    liveIntervals.reserve(live.size());
    for (const auto& s : live) liveIntervals.append(s.interval);

    // 3. The window's stop hours.
    const StopHours windowStops = stop_hours::stopHours(windowStart, now, liveIntervals, windowEnd, chargeWholeSite);

    // 4. Meter readings of the site.
    QList<const MachineMeterReading*> siteReadings;
    // The ids of readings that another reading replaces, used in steps 7 and 10. The dials passed
    // to readingsUsed() below are not filtered by it.
    QSet<QString> superseded;
    for (const auto& r : readings) {
        if (r.siteId != siteId) continue;
        siteReadings.append(&r);
        if (r.supersedes) superseded.insert(*r.supersedes);
    }
    QList<DialReading> dials;
    dials.reserve(siteReadings.size());
    for (const auto* r : siteReadings) {
        const auto it = shiftById.constFind(r->shiftId);
        // A reading whose shift is not in the list has no start or end to place it in time, so it
        // is left out.
        if (it == shiftById.cend()) continue;
        const ShiftTimes t = timesOf(**it);
        dials.append(DialReading::of(*r, t.start, t.end));
    }
    const QMap<QString, QList<UsedReading>> used = meter_segments::readingsUsed(dials);

    // 5. Each machine's segments that the window owns: a slice of its used
    //    readings of those inside the window and one on either side.
    QHash<QString, QList<MeterSegment>> segmentsOf;
    // Usable segments of all machines together, which step 6 needs for site-wide stops.
    QList<MeterSegment> allUsable;
    // Each machine's usable tenths by the shift that owns them (step 8).
    QHash<QString, QHash<QString, qint64>> shiftTenthsOf;
    if (!empty) {
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            const QList<UsedReading>& list = it.value();
            const qsizetype n = list.size();
            // Finds the readings inside the window, which needs the list in order of shift start.
            // With six readings, 0 and 1 before the window, 2 to 4 inside and 5 after it, first
            // becomes 2 and last becomes 5.
            qsizetype first = 0;
            while (first < n && list[first].dial.shiftStart < windowStart) ++first;
            qsizetype last = first;
            while (last < n && list[last].dial.shiftStart < windowEnd) ++last;
            // Widens the slice by one reading on either side, so that steps across the window's
            // edges are built too. In the example from is 1 and to is 6, which gives the four
            // steps 1-2, 2-3, 3-4 and 4-5.
            const qsizetype from = std::max<qsizetype>(first - 1, 0);
            const qsizetype to = std::min<qsizetype>(last + 1, n);
            // A single reading makes no step.
            if (to - from < 2) continue;
            QList<MeterSegment> kept;
            kept.reserve(to - from - 1);
            for (qsizetype i = from + 1; i < to; ++i) {
                MeterSegment seg = meter_segments::step(list[i - 1], list[i]);
                const DialReading& owner = seg.owner().dial;
                // A step belongs to the window that holds its owner shift whole. Since a step has
                // one owner, adjoining windows cannot both count a step that crosses their border.
                if (!inWindow(owner.shiftStart) || owner.shiftEnd > windowEnd) continue;
                // A step that is not usable adds no run, but it is still kept below so that the
                // row can say why its figure is blank or differs.
                if (seg.usable()) {
                    shiftTenthsOf[it.key()][owner.shiftId] += seg.tenths.value_or(0);
                    allUsable.append(seg);
                }
                kept.append(std::move(seg));
            }
            if (!kept.isEmpty()) segmentsOf.insert(it.key(), kept);
        }
    }

    // 6. Open stops while the meter ran on.
    QHash<QString, Forgotten> forgottenOf;
    for (const auto& s : live) {
        // A stop with an end cannot have been forgotten open.
        if (s.interval.end) continue;
        Forgotten f;
        if (stop_hours::probablyForgotten(s.interval, allUsable)) {
            // Machines in the order first met. QHash has no fixed order, so without this list a
            // tie between machines could be settled differently from run to run.
            QList<QString> order;
            QHash<QString, qint64> sums;
            for (const auto& seg : allUsable) {
                const QString& machineId = seg.to.dial.machineId;
                // A stop of one machine looks at that machine's run only; a site-wide stop looks
                // at them all.
                if (s.interval.machineId && *s.interval.machineId != machineId) continue;
                // A step that may have begun before the stop can hold run from before it, so it is
                // not held against the stop.
                if (seg.from.earliestAt() < s.interval.start) continue;
                if (!sums.contains(machineId)) order.append(machineId);
                sums[machineId] += seg.tenths.value_or(0);
            }
            f.probably = true;
            for (const auto& id : order) {
                // The strict comparison keeps the first machine on a tie: with 35 and 35 tenths
                // the one met first stays.
                if (!f.tenths || sums.value(id) > *f.tenths) {
                    f.tenths = sums.value(id);
                    f.machineId = id;
                }
            }
        }
        forgottenOf.insert(s.downtime.id, f);
    }

    // 7. The machines to report, in order and once each.
    QList<QString> reported;
    QSet<QString> seen;
    // Adds a machine at its first mention only, which fixes the order and keeps a machine that has
    // readings, stops and loads from getting several rows.
    const auto report = [&](const QString& id) {
        if (seen.contains(id)) return;
        seen.insert(id);
        reported.append(id);
    };
    QSet<QString> inFleet;
    // The site's selectable machines come first, whether or not they did anything. The sources
    // after them add machines that are not in that fleet but left a trace in the window, and
    // inFleet tells the two apart on the row.
    for (const auto& m : machines) {
        if (m.siteId != siteId || !m.isSelectable()) continue;
        inFleet.insert(m.id);
        report(m.id);
    }
    if (!empty) {
        for (const auto* r : siteReadings) {
            // A replaced reading alone does not bring a machine onto the report.
            if (superseded.contains(r->id)) continue;
            const auto it = shiftById.constFind(r->shiftId);
            if (it != shiftById.cend() && inWindow(timesOf(**it).start)) report(r->machineId);
        }
        for (const auto& s : live) {
            if (s.interval.machineId) report(*s.interval.machineId);
        }
        for (const auto& line : lines) {
            // Withdrawn loads and those of other sites are passed over; a load that counts reports
            // both its excavator and its truck.
            if (line.siteId != siteId || !line.isLive()) continue;
            const auto it = shiftById.constFind(line.shiftId);
            if (it == shiftById.cend() || !inWindow(timesOf(**it).start)) continue;
            report(line.excavatorId);
            report(line.truckId);
        }
    }

    // 8. Shifts in which a machine's stops and run exceed the shift by more
    //    than an hour; this check always charges site-wide stops.
    QHash<QString, qint64> overShifts;
    if (!empty) {
        for (const auto& shift : shifts) {
            if (shift.siteId != siteId) continue;
            const ShiftTimes t = timesOf(shift);
            // The same rule as for segment owners in step 5: the shift has to lie in the window
            // whole.
            if (!inWindow(t.start) || t.end > windowEnd) continue;
            const StopHours shiftStops = stop_hours::stopHours(t.start, now, liveIntervals, t.end, true);
            const qint64 shiftMinutes = wholeMinutes(t.end - t.start);
            for (const auto& id : reported) {
                const auto tenthsIt = shiftTenthsOf.constFind(id);
                // A machine without a usable segment in this shift has 0 tenths, so its stops
                // alone are tested.
                const qint64 tenths = tenthsIt == shiftTenthsOf.cend() ? 0 : tenthsIt->value(shift.id);
                const MachineStopMinutes m = shiftStops.forMachine(id);
                // Sixty minutes of slack are allowed. In a shift of 720 minutes with 300 minutes
                // of stops, 80 tenths make 300 + 480 = 780, which is still within the limit of
                // 780; 85 tenths make 810 and count.
                if (shiftMinutes + 60 < m.engineeringMinutes + m.otherMinutes + tenths * 6) overShifts[id] += 1;
            }
        }
    }

    // 9. Rows.
    QList<MachineFigures> rows;
    rows.reserve(reported.size());
    for (const auto& id : reported) {
        const auto mit = machineById.constFind(id);
        // A stop, reading or load can name a machine that is not in the list; without its record
        // there is no fleet number or class to show, so it gets no row.
        if (mit == machineById.cend()) continue;
        MachineFigures row;
        row.machine = **mit;
        row.inFleet = inFleet.contains(id);
        row.segments = segmentsOf.value(id);
        row.meter = meter_segments::meterHours(row.segments);
        // Stays empty when no segment counted, which is how the later code tells an unknown run
        // from a run of 0.
        std::optional<qint64> meterTenths;
        if (row.meter.counted > 0) {
            meterTenths = row.meter.tenths;
            for (const auto& seg : row.segments) {
                if (!seg.usable()) continue;
                // Start of the first usable segment and end of the last. Segments between them may
                // have been set aside, so the difference of the two readings need not equal the
                // counted run.
                if (!row.firstReading) row.firstReading = seg.from;
                row.lastReading = seg.to;
            }
        }

        // Pointers into live, which is complete by now; appending to it here could leave them
        // dangling.
        QList<const TakenStop*> charged;
        for (const auto& s : live) {
            if (chargedTo(s, id, chargeWholeSite)) charged.append(&s);
        }
        std::stable_sort(charged.begin(), charged.end(), [](const TakenStop* a, const TakenStop* b) {
            return a->downtime.stoppedAt < b->downtime.stoppedAt;
        });
        for (const TakenStop* s : charged) {
            StopLine line{.downtime = s->downtime, .minutes = s->span.minutes()};
            // Each pair is compared from both sides, so a shared stretch is listed on both lines.
            // The last value tells whether one stop is engineering and the other is not.
            for (const TakenStop* o : charged) {
                if (o == s) continue;
                const qint64 shared = sharedMinutes(s->span, o->span);
                if (shared > 0) {
                    line.overlaps.append({o->downtime, shared, s->interval.engineering != o->interval.engineering});
                }
            }
            if (!s->downtime.resumedAt) {
                // Step 6 stored an entry for each open live stop, keyed by its id.
                const Forgotten f = forgottenOf.value(s->downtime.id);
                line.probablyForgotten = f.probably;
                line.forgottenTenths = f.tenths;
                line.forgottenMachineId = f.machineId;
                // Measured from the real start to now, so it can be longer than the line's
                // minutes, which are clipped to the window.
                line.openFor = now - s->downtime.stoppedAt;
            }
            // Site-wide stops appear among the lines but are not the machine's own. The forgotten
            // count below does include them.
            if (s->interval.machineId) {
                ++row.ownStops;
                if (!s->downtime.resumedAt) ++row.ownOpenStops;
            }
            if (line.probablyForgotten) ++row.forgottenStops;
            row.stops.append(std::move(line));
        }

        // The totals come from windowStops and not from adding up the lines, because the spans of
        // two lines can share minutes.
        const MachineStopMinutes minutes = windowStops.forMachine(id);
        row.time = MachineTime{windowMinutes, minutes.engineeringMinutes, minutes.otherMinutes, meterTenths};
        // Uses the same charging rule as the live stops, so a withdrawn stop is counted on the
        // rows it would have been charged to.
        row.voidedStops = std::count_if(voided.cbegin(), voided.cend(),
                                        [&](const TakenStop& s) { return chargedTo(s, id, chargeWholeSite); });
        row.overShifts = overShifts.value(id);
        rows.append(std::move(row));
    }

    // 10. Closing progress of the shift that ended at the counted end, for
    //     twelve hours after it.
    std::optional<ClosingsIn> closingsIn;
    // With an end at 18:00 the progress is given until just before 06:00. It is also given before
    // the end is reached, as nothing here tests for that.
    if (!empty && now < windowEnd.addSecs(12 * 3600)) {
        const Shift* ending = nullptr;
        for (const auto& shift : shifts) {
            if (shift.siteId == siteId && shift.endsAt.isSameMoment(windowEnd)) ending = &shift;
        }
        if (ending) {
            // Sets of machine ids, so several readings of one machine in the shift count once. A
            // closing reading enters both sets, so closed can never exceed read.
            QSet<QString> closed;
            QSet<QString> read;
            for (const auto* r : siteReadings) {
                if (r->shiftId != ending->id || superseded.contains(r->id)) continue;
                read.insert(r->machineId);
                if (r->kind == MeterKind::closing) closed.insert(r->machineId);
            }
            closingsIn = ClosingsIn{closed.size(), read.size()};
        }
    }

    // 11. By bucket, then by fleet number as text.
    std::stable_sort(rows.begin(), rows.end(), [](const MachineFigures& a, const MachineFigures& b) {
        // Buckets sort by enumerator value, so reordering MachineBucket reorders the report.
        const auto ba = static_cast<int>(a.bucket());
        const auto bb = static_cast<int>(b.bucket());
        if (ba != bb) return ba < bb;
        return a.machine.fleetNo < b.machine.fleetNo;
    });

    return MachineHoursFigures(counted, std::move(rows), closingsIn);
}

// ---- The calculator sheets -------------------------------------------------------

namespace {

const QString kExceeds = QStringLiteral("⚠ EXCEEDS TOTAL HOURS");

struct CellLabel {
    const char* address;
    const char* label;
};

// The spreadsheet's rows, in order.
constexpr CellLabel kCellMap[] = {
    {"B5", "Reporting Period (days)"},
    {"B6", "Engineering Breakdowns (h)"},
    {"B7", "Operational Breakdowns (h)"},
    {"B8", "SMR Reading — Start of Period (h)"},
    {"B9", "SMR Reading — End of Period (h)"},
    {"B12", "Total Hours (TH)"},
    {"B15", "Machine SMR / Run Hours"},
    {"B16", "Time Available for Production (TH − Eng − Ops)"},
    {"B19", "Engineering Availability"},
    {"B20", "Production Availability"},
    {"B21", "Utilization"},
    {"B24", "Eng + Ops + Run Hours vs Total Hours"},
};

// Makes one cell and finds its label by address. A reason is stored only when there is no text, so
// callers may pass both and the text wins. An address outside the map throws, which exposes a
// mistyped cell at once.
SheetCell cell(const QString& address, std::optional<QString> text = std::nullopt,
               std::optional<BlankReason> why = std::nullopt, std::optional<UsedReading> reading = std::nullopt) {
    for (const auto& c : kCellMap) {
        if (address == QLatin1String(c.address)) {
            SheetCell out{.cell = address, .label = QString::fromUtf8(c.label), .text = std::move(text)};
            if (!out.text) out.why = why;
            out.reading = std::move(reading);
            return out;
        }
    }
    throw StateError(QStringLiteral("The calculator has no cell %1.").arg(address));
}

QString hoursText(qint64 minutes) { return sheetHundredths(hoursHundredths(minutes)); }

// The seven cells that do not depend on the meter. The two availabilities are blank when there is
// no time to divide by.
QList<SheetCell> timeCells(const MachineTime& t) {
    const auto percentCell = [](const char* address, std::optional<qint64> value) {
        if (!value) return cell(QLatin1String(address), std::nullopt, BlankReason::nothingCounted);
        return cell(QLatin1String(address), sheetPercent(*value));
    };
    return {
        cell(QStringLiteral("B5"), sheetHundredths(daysHundredths(t.windowMinutes))),
        cell(QStringLiteral("B6"), hoursText(t.engineeringMinutes)),
        cell(QStringLiteral("B7"), hoursText(t.otherMinutes)),
        cell(QStringLiteral("B12"), hoursText(t.windowMinutes)),
        cell(QStringLiteral("B16"), hoursText(t.availableMinutes())),
        percentCell("B19", t.engineeringAvailability()),
        percentCell("B20", t.productionAvailability()),
    };
}

// The three cells that need run hours. Without them all three carry the same reason, the caller's
// if it gave one.
QList<SheetCell> runCells(const MachineTime& t, std::optional<BlankReason> reason) {
    if (!t.meterTenths) {
        const BlankReason why = reason.value_or(BlankReason::noMeterReading);
        return {cell(QStringLiteral("B15"), std::nullopt, why), cell(QStringLiteral("B21"), std::nullopt, why),
                cell(QStringLiteral("B24"), std::nullopt, why)};
    }
    const qint64 tenths = *t.meterTenths;
    // Utilisation can be missing even with a meter. A window above 0 then means that the stops
    // left no available time; otherwise nothing was counted.
    const Utilisation u = t.utilisation();
    SheetCell b21 = u.percentTenths
                        ? cell(QStringLiteral("B21"), sheetPercent(*u.percentTenths))
                        : cell(QStringLiteral("B21"), std::nullopt,
                               t.windowMinutes > 0 ? BlankReason::noTimeAvailable : BlankReason::nothingCounted);
    // One tenth is 6 minutes, and only a sum above the window exceeds. With 720 minutes and 180 of
    // stops, 90 tenths reach exactly 720 and read OK, while 91 reach 726 and exceed.
    const bool exceeds = t.windowMinutes < t.engineeringMinutes + t.otherMinutes + tenths * 6;
    return {cell(QStringLiteral("B15"), sheetHundredths(tenths * 10)), std::move(b21),
            cell(QStringLiteral("B24"), exceeds ? kExceeds : QStringLiteral("OK"))};
}

// Puts the cells into the order of kCellMap and checks that none is missing. A later cell replaces
// an earlier one with the same address, which groupSheet() relies on for B19 and B20.
QList<SheetCell> inOrder(const QList<SheetCell>& cells) {
    QHash<QString, SheetCell> byAddress;
    for (const auto& c : cells) byAddress.insert(c.cell, c);
    QList<SheetCell> out;
    for (const auto& c : kCellMap) {
        const QString address = QLatin1String(c.address);
        const auto it = byAddress.constFind(address);
        if (it == byAddress.cend()) {
            throw StateError(QStringLiteral("A calculator sheet was built without its cell %1.").arg(address));
        }
        out.append(*it);
    }
    return out;
}

// The five input cells B5 to B9 from top to bottom. The period is in days of 1440 minutes and
// rounded up, the stops are in hours and cut off, so rounding never makes the total too small or
// the stops too large.
QStringList copyOf(const MachineTime& t, const QString& b8, const QString& b9) {
    return {sheetDecimal(t.windowMinutes, 1440, true), sheetDecimal(t.engineeringMinutes, 60, false),
            sheetDecimal(t.otherMinutes, 60, false), b8, b9};
}

QString reasonText(SetAsideReason reason) {
    switch (reason) {
        case SetAsideReason::negative:
            return QStringLiteral("meter went backwards");
        case SetAsideReason::fasterThanClock:
            return QStringLiteral("meter faster than the clock");
        case SetAsideReason::swapWithoutPrior:
            break;
    }
    return QStringLiteral("meter swapped, old reading missing");
}

// Zero counts as one digit.
int digitsOf(quint64 n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

// The reference points into the sheet's own list and is valid only as long as the sheet lives
// unchanged.
const SheetCell& CalculatorSheet::cellAt(const QString& address) const {
    for (const auto& c : cells) {
        if (c.cell == address) return c;
    }
    throw StateError(QStringLiteral("The calculator sheet has no cell %1.").arg(address));
}

// One value per line, so that a paste fills cells downwards. Every point becomes the given mark:
// with a comma, 1.5 is copied as 1,5. This suits plain numbers only, which is what copy holds.
QString CalculatorSheet::copyText(const QString& mark) const {
    QString out = copy.join(QLatin1Char('\n'));
    if (mark != QLatin1String(".")) out.replace(QLatin1Char('.'), mark);
    return out;
}

// Writes count / divisor as a decimal. A value exact to two decimals goes through
// sheetHundredths(); any other gets 15 significant digits, computed in integers so that no
// floating-point error enters. Counts below 0, divisors below 1 and results too large for 64 bits
// throw.
QString sheetDecimal(qint64 count, qint64 divisor, bool roundUp) {
    if (count < 0) {
        throw StateError(QStringLiteral("The spreadsheet copy was asked for the negative count %1; only counts of "
                                        "minutes of 0 or more can be copied.")
                             .arg(count));
    }
    if (divisor < 1) {
        throw StateError(QStringLiteral("The spreadsheet copy was asked to divide by %1; the divisor must be 1 or more.")
                             .arg(divisor));
    }
    const auto tooLarge = [&] {
        return StateError(QStringLiteral("The spreadsheet copy of %1 / %2 is too large to compute exactly.")
                              .arg(count)
                              .arg(divisor));
    };
    qint64 hundred = 0;
    if (qMulOverflow(count, qint64{100}, &hundred)) throw tooLarge();
    // 90 / 60 leaves here, as 9000 divides evenly into 150 hundredths. A count of 0 leaves here
    // too, and it must: the loop that multiplies by 10 below would never end on it.
    if (hundred % divisor == 0) return sheetHundredths(hundred / divisor);

    // 15 significant digits: n decimals.
    const qint64 whole = count / divisor;
    int n = 0;
    if (whole > 0) {
        // Digits before the point use up part of the 15: 100 / 60 has one, so 14 decimals remain
        // and the result is 1.66666666666666 when cut off.
        n = std::max(0, 15 - digitsOf(static_cast<quint64>(whole)));
    } else {
        // k: how many more times than once count must be multiplied by 10 to reach the divisor.
        int k = 0;
        // For values below 1, leading zeros after the point are not significant and earn extra
        // decimals. For 1 / 1440, v goes from 10 to 10000 in three steps, so k is 3 and n is 18.
        qint64 v = count;
        if (qMulOverflow(v, qint64{10}, &v)) throw tooLarge();
        while (v < divisor) {
            if (qMulOverflow(v, qint64{10}, &v)) throw tooLarge();
            ++k;
        }
        n = 15 + k;
    }
    qint64 scaled = count;
    for (int i = 0; i < n; ++i) {
        if (qMulOverflow(scaled, qint64{10}, &scaled)) throw tooLarge();
    }
    // For 1 / 1440 the scaled count is 10^18 and e is 694444444444444, with a remainder, so
    // rounding up gives 694444444444445.
    qint64 e = scaled / divisor;
    if (roundUp && scaled % divisor != 0) ++e;

    QString digits = QString::number(e);
    // Pads with zeros so that at least one digit stands before the point. The 15 digits above grow
    // to 19, which reads 0.000694444444444445.
    if (digits.size() < n + 1) digits = QString(n + 1 - digits.size(), QLatin1Char('0')) + digits;
    const QString wholePart = digits.left(digits.size() - n);
    QString fraction = digits.right(n);
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (fraction.isEmpty()) return wholePart;
    return wholePart + QLatin1Char('.') + fraction;
}

// Reads the decimal mark of the Windows regional settings from the text of a registry query. The
// name, the type REG_SZ and a value must follow each other, parted by white space; otherwise there
// is none.
std::optional<QString> decimalMarkFromRegQuery(const QString& output) {
    static const QRegularExpression pattern(QStringLiteral("sDecimal\\s+REG_SZ\\s+(\\S+)"));
    const QRegularExpressionMatch m = pattern.match(output);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

// Explains why the last reading minus the first is not the counted run. None when nothing was
// counted or the two agree. With readings 200 tenths apart and 150 counted, the text sets 2000
// hundredths against 1500 and names the causes.
std::optional<QString> whyReadingsDiffer(const MachineFigures& f) {
    const MeterHours& m = f.meter;
    if (m.counted < 1 || !f.firstReading || !f.lastReading) return std::nullopt;
    const qint64 apart = f.lastReading->tenths - f.firstReading->tenths;
    const qint64 counted = m.tenths;
    if (apart == counted) return std::nullopt;

    // First and last usable segments. What was set aside outside them lies outside the two
    // readings as well and cannot explain the difference.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < f.segments.size(); ++i) {
        if (!f.segments[i].usable()) continue;
        if (first < 0) first = i;
        last = i;
    }
    QStringList reasons;
    qsizetype setAside = 0;
    bool swapped = false;
    for (qsizetype i = first; first >= 0 && i <= last; ++i) {
        const MeterSegment& s = f.segments[i];
        if (s.setAside) {
            ++setAside;
            const QString text = reasonText(*s.setAside);
            // Each set-aside segment is counted, but a reason shared by several is written once.
            if (!reasons.contains(text)) reasons.append(text);
        } else if (s.to.dial.meterBreak) {
            swapped = true;
        }
    }
    QStringList parts;
    if (setAside == 1) {
        parts.append(QStringLiteral("1 segment was set aside: ") + reasons.join(QStringLiteral(", ")));
    } else if (setAside > 1) {
        parts.append(QString::number(setAside) + QStringLiteral(" segments were set aside: ") +
                     reasons.join(QStringLiteral(", ")));
    }
    if (swapped) parts.append(QStringLiteral("the meter was swapped, and the old meter counts to its final figure"));

    return QStringLiteral("B9 − B8 = ") + sheetHundredths(apart * 10) + QStringLiteral("; SMR counts ") +
           sheetHundredths(counted * 10) + QStringLiteral(" because ") +
           (parts.isEmpty() ? QStringLiteral("the steps between them do not add up to it")
                            : parts.join(QStringLiteral(", and ")));
}

// Lays out one machine's figures: the seven time cells, the two readings and the three run cells,
// which together fill the map that inOrder() checks. The cells show the real readings, while the
// copied B8 and B9 may be replaced so that the spreadsheet arrives at the same run hours.
CalculatorSheet machineSheet(const MachineFigures& f) {
    const MachineTime& t = f.time;
    const MeterHours& m = f.meter;
    const bool metered = t.meterTenths.has_value();
    const qint64 tenths = t.meterTenths.value_or(0);
    const bool consistent =
        metered && f.firstReading && f.lastReading && f.lastReading->tenths - f.firstReading->tenths == m.tenths;
    // True when stops and run fill the window exactly, such as 180 + 90 * 6 = 720. There the
    // smallest floating-point error in the spreadsheet's subtraction would turn OK into an excess.
    const bool onTheLine = metered && t.engineeringMinutes + t.otherMinutes + tenths * 6 == t.windowMinutes;
    // Real readings are copied only if their difference is the counted run and the sum is not
    // exactly at the limit. Otherwise B8 stays 0 and B9 carries the run itself, or 0 as well
    // without a meter.
    const bool endsCopy = consistent && !onTheLine;

    QString b8 = QStringLiteral("0");
    QString b9 = QStringLiteral("0");
    if (endsCopy) {
        b8 = sheetTenths(f.firstReading->tenths);
        b9 = sheetTenths(f.lastReading->tenths);
    } else if (metered) {
        b9 = sheetTenths(tenths);
    }

    const std::optional<BlankReason> blank = f.meterBlank();
    QList<SheetCell> cells = timeCells(t);
    // Shows the readings themselves and not the values chosen for copying; without a meter figure
    // both cells are blank and carry the reason.
    const auto readingText = [metered](const std::optional<UsedReading>& r) -> std::optional<QString> {
        if (!metered || !r) return std::nullopt;
        return sheetTenths(r->tenths);
    };
    cells.append(cell(QStringLiteral("B8"), readingText(f.firstReading), blank, f.firstReading));
    cells.append(cell(QStringLiteral("B9"), readingText(f.lastReading), blank, f.lastReading));
    cells.append(runCells(t, blank));

    CalculatorSheet out{
        .kind = SheetKind::machine,
        .title = f.machine.fleetNo,
        .cells = inOrder(cells),
        .copy = copyOf(t, b8, b9),
        .machines = 1,
        .counted = m.counted,
        .bridged = m.bridged,
        .setAside = m.setAside.size(),
    };
    if (metered && !consistent) out.why = whyReadingsDiffer(f);
    // The notes follow the choice of B8 and B9 above, so a change there needs one here. A sheet
    // that copies its real readings gets no note.
    if (!metered) {
        out.note = QStringLiteral(
            "No meter reading counted, so B8 and B9 copy as 0: the sheet will print Utilization 0.0% and OK where "
            "QRD has no figure.");
    } else if (consistent && onTheLine) {
        out.note = QStringLiteral(
            "B8 copies as 0 and B9 as the run hours: the Check is exactly on the line, and the sheet subtracting two "
            "meter readings can land a hair over it.");
    } else if (!consistent) {
        out.note = QStringLiteral("B8 copies as 0 and B9 as the run hours, because B9 − B8 is not what the meter ran.");
    }
    return out;
}

// Builds one of a class's two sheets. The availability sheet covers the whole group and leaves the
// run cells blank; the utilisation sheet expects a group of metered machines only and leaves the
// availabilities blank, pointing to the other sheet.
CalculatorSheet groupSheet(const GroupFigures& g, const QString& title, bool utilisationLine) {
    const TimeRollUp& r = g.rollUp;
    // Leaving the run hours out on the availability line is what makes runCells() return its three
    // cells blank with the reason chosen below.
    const MachineTime t{r.windowMinutes, r.engineeringMinutes, r.otherMinutes,
                        utilisationLine ? std::optional<qint64>(r.meterTenths) : std::nullopt};
    const QString b9 = utilisationLine ? sheetTenths(r.meterTenths) : QStringLiteral("0");

    QList<SheetCell> cells = timeCells(t);
    if (utilisationLine) {
        // These must come after timeCells(), as they replace its B19 and B20 when inOrder() keeps
        // the later cell of an address.
        cells.append(cell(QStringLiteral("B19"), std::nullopt, BlankReason::onAvailabilityLine));
        cells.append(cell(QStringLiteral("B20"), std::nullopt, BlankReason::onAvailabilityLine));
    }
    // A class has no single meter, so B8 is 0 and B9 holds the summed run, which makes the
    // spreadsheet's difference come out right.
    cells.append(cell(QStringLiteral("B8"), QStringLiteral("0")));
    cells.append(cell(QStringLiteral("B9"), b9));
    std::optional<BlankReason> reason;
    if (!utilisationLine) reason = r.metered == 0 ? BlankReason::noMeterReading : BlankReason::onUtilisationLine;
    cells.append(runCells(t, reason));

    CalculatorSheet out{
        .kind = utilisationLine ? SheetKind::classUtilisation : SheetKind::classAvailability,
        .cells = inOrder(cells),
        .copy = copyOf(t, QStringLiteral("0"), b9),
        .machines = r.machineCount,
    };
    if (utilisationLine) {
        out.title = title + QStringLiteral(": utilisation over ") + QString::number(r.machineCount) +
                    QStringLiteral(" with a meter");
        QString note = QStringLiteral(
            "On this line the sheet's Engineering and Production Availability are over these machines only; the "
            "class's are on the line above.");
        // A sum can hide an excess: one machine 60 minutes over and another 60 under add up to
        // exactly the limit, which reads OK.
        if (r.exceeding > 0) {
            note += QStringLiteral(" The sheet checks the sums, so its Check can say OK while ") +
                    QString::number(r.exceeding) + QStringLiteral(" of these machines exceed on their own.");
        }
        out.note = note;
    } else {
        out.title = title + QStringLiteral(": the availabilities over ") + QString::number(r.machineCount) +
                    QStringLiteral(" machines");
        out.note = QStringLiteral(
            "For the availabilities only: B8 and B9 copy as 0, so the sheet's Utilization on this line is not the "
            "class's.");
    }
    return out;
}

// Copies the row, its stops and its count of withdrawn stops into the card, which therefore does
// not depend on this object afterwards.
CalculatorCard MachineHoursFigures::cardFor(const MachineFigures& row) const {
    return {
        .title = row.machine.fleetNo,
        .window = {instantOf(window_.start), instantOf(window_.end)},
        .sheets = {machineSheet(row)},
        .figures = row,
        .stops = row.stops,
        .withdrawn = row.voidedStops,
    };
}

CalculatorCard MachineHoursFigures::cardForGroup(const GroupFigures& g) const {
    const QString title = g.group ? titleOf(*g.group) : QStringLiteral("Machines shown");
    // Utilisation is worked out over the metered machines alone, with a roll-up of their own, so
    // that the time of a machine without run hours does not dilute it.
    QList<MachineFigures> meteredRows;
    for (const auto& r : g.machines) {
        if (r.time.meterTenths) meteredRows.append(r);
    }
    const GroupFigures metered = GroupFigures::of(meteredRows, g.group);
    CalculatorCard out{
        .title = title,
        .window = {instantOf(window_.start), instantOf(window_.end)},
        .sheets = {groupSheet(g, title, false)},
    };
    // With no metered machine the card has just the availability sheet, whose run cells then say
    // that there is no meter reading.
    if (metered.rollUp.machineCount >= 1) out.sheets.append(groupSheet(metered, title, true));
    return out;
}

}  // namespace qrd
