// Hours, availability and utilisation: which machine shift hours count as
// worked time, the hours of machine stops, the loaders' BCM an hour, hours
// worked against available hours over ended shifts, and the share of
// scheduled time each bucket was not down.
//
// Availability is measured shift by shift: a shift's scheduled time is the
// part of it that has passed (all of it once over) for each machine with an
// hours row on it or a stop in it; its down time is the union of the
// machine's own stops and the whole pit's.
#include <algorithm>

#include "app/core/machine_buckets.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::q;

namespace {

constexpr qint64 kMinuteSecs = 60;
constexpr qint64 kHourSecs = 3600;

// A time that cannot be converted becomes a default Instant instead of an error, so callers get no
// sign of the failure.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

QDateTime localOf(const Instant& t) { return t.toLocal().toQDateTime(); }

// Whole minutes from a to b, as hours.
double wholeMinuteHours(const Instant& a, const Instant& b) {
    // The count is in microseconds and the integer division drops the seconds before hours are
    // taken: 7 h 59 min 59 s becomes 479 minutes, or about 7.98 hours.
    return double((b - a).count() / (kMinuteSecs * 1'000'000)) / 60.0;
}

double wholeMinuteHours(const QDateTime& a, const QDateTime& b) { return wholeMinuteHours(instantOf(a), instantOf(b)); }

// Missing and negative hours fail. One hour of overrun is tolerated, so with a cap of 12 a row of
// 13.0 passes and 13.1 does not.
bool plausible(const std::optional<double>& hours, double cap) { return hours && *hours >= 0 && *hours <= cap + 1; }

constexpr MachineBucket kBuckets[] = {MachineBucket::loaders, MachineBucket::adt,    MachineBucket::rdt,
                                      MachineBucket::rd,      MachineBucket::dozers, MachineBucket::support};

}  // namespace

// ---- The hours of the window ----------------------------------------------------------------------

std::shared_ptr<const DashboardAggregate::HoursAgg> DashboardAggregate::hrs() const {
    return memoize(QStringLiteral("hours"), [this] {
        HoursAgg out;
        const QHash<QString, Machine> machines = host_.machineById();
        // Actual shift lengths serve as the cap for a row's hours. A row whose shift is not in the
        // window falls back to the spec's shift length.
        QHash<QString, double> lengthOf;
        for (const Shift& s : host_.shiftsInWindow()) lengthOf.insert(s.id, wholeMinuteHours(s.startsAt, s.endsAt));
        const double specHours = host_.spec().shiftHours();
        const Instant start = windowStart();
        const Instant end = windowEnd();
        for (const MachineShiftHours& row : host_.hours()) {
            // The window is half open: a shift starting exactly at its end is left out. Rows
            // without a start time cannot be placed and are dropped.
            if (!row.shiftStartsAt || *row.shiftStartsAt < start || !(*row.shiftStartsAt < end)) continue;
            // The row is kept before it is judged, so rows also holds the implausible ones.
            // Readers must check accepted before using hoursWorked; averageRateByBucket relies on
            // finding the rejected rows here.
            out.rows.append(row);
            if (!plausible(row.hoursWorked, lengthOf.value(row.shiftId, specHours))) {
                // One bad row makes the machine doubtful, while its good rows still add to the
                // hour totals. hoursWhole uses the mark to keep the machine out of the
                // single-window rate.
                out.doubtful.insert(row.machineId);
                continue;
            }
            out.accepted.insert(row.id);
            out.shiftsByMachine[row.machineId].insert(row.shiftId);
            out.hoursByMachine[row.machineId] += *row.hoursWorked;
            // A machine missing from the register keeps its hours under its own id but has no
            // class, so it adds to no bucket.
            if (const auto m = machines.constFind(row.machineId); m != machines.constEnd()) {
                out.hoursByBucket[bucketOf(m->machineClass)] += *row.hoursWorked;
            }
        }
        return std::shared_ptr<const HoursAgg>(std::make_shared<HoursAgg>(std::move(out)));
    });
}

qint64 DashboardAggregate::engineeringMinutes() const { return dt()->engineeringMinutes; }

qint64 DashboardAggregate::productionMinutes() const { return dt()->productionMinutes; }

double DashboardAggregate::engineeringHours() const { return q(double(engineeringMinutes()) / 60); }

double DashboardAggregate::productionHours() const { return q(double(productionMinutes()) / 60); }

QMap<MachineBucket, double> DashboardAggregate::operatingHoursByBucket() const { return hrs()->hoursByBucket; }

std::optional<double> DashboardAggregate::excavatorHours(const QString& excavatorId) const {
    const auto h = hrs();
    const auto it = h->hoursByMachine.constFind(excavatorId);
    // No accepted row gives no value, which callers can tell apart from accepted hours that add up
    // to zero.
    if (it == h->hoursByMachine.constEnd()) return std::nullopt;
    return *it;
}

// ---- Average rate ---------------------------------------------------------------------------------

bool DashboardAggregate::hoursWhole(const QString& machineId) const {
    const auto h = hrs();
    // The hours are whole when no row was rejected and there is an accepted row for each shift the
    // sheet shows the machine on. With lines on shifts A and B but hours for A alone, the BCM of B
    // would have no hours against it, so the answer is false.
    if (h->doubtful.contains(machineId)) return false;
    const QSet<QString> withRows = h->shiftsByMachine.value(machineId);
    const auto a = agg();
    for (auto it = a->excavatorsByShift.cbegin(); it != a->excavatorsByShift.cend(); ++it) {
        if (it->contains(machineId) && !withRows.contains(it.key())) return false;
    }
    return true;
}

// The rate is total BCM over total hours, so long-running loaders weigh more: 6000 BCM in 10 h and
// 1000 BCM in 5 h give 7000 / 15, about 467, not the mean of 600 and 200. A loader's BCM and hours
// are added together or not at all.
QMap<MachineBucket, std::optional<double>> DashboardAggregate::averageRateByBucket() const {
    return memoize(QStringLiteral("k43bucket"), [this] {
        const QHash<QString, Machine> machines = host_.machineById();
        const auto isLoader = [&machines](const QString& id) {
            const auto m = machines.constFind(id);
            return m != machines.constEnd() && bucketOf(m->machineClass) == MachineBucket::loaders;
        };
        const auto h = hrs();
        const auto a = agg();
        double bcm = 0;
        double hours = 0;
        if (!isMultiDay()) {
            for (auto it = h->hoursByMachine.cbegin(); it != h->hoursByMachine.cend(); ++it) {
                // A loader with zero hours is skipped entirely; adding its BCM without hours would
                // raise the rate of the others.
                if (!isLoader(it.key()) || !(*it > 0) || !hoursWhole(it.key())) continue;
                bcm += a->bcmByExcavator.value(it.key(), 0);
                hours += *it;
            }
        } else {
            // Ended shifts only: a running shift's hours are not in yet.
            const Instant hourNow = host_.hourNow();
            QSet<QString> ended;
            for (const Shift& s : host_.shiftsInWindow()) {
                if (s.endsAt <= hourNow) ended.insert(s.id);
            }
            QHash<QString, double> hoursOf;
            QHash<QString, QSet<QString>> shiftsOf;
            QSet<QString> doubtful;
            QStringList order;
            for (const MachineShiftHours& row : h->rows) {
                if (!ended.contains(row.shiftId)) continue;
                // Doubt is judged afresh here over the ended shifts. The window-wide doubtful set
                // would also exclude a loader for a bad row on a shift still running.
                if (!h->accepted.contains(row.id)) {
                    doubtful.insert(row.machineId);
                    continue;
                }
                // This test has to come before the addition below, which creates the key; after
                // it, no machine would be added to order.
                if (!hoursOf.contains(row.machineId)) order.append(row.machineId);
                hoursOf[row.machineId] += *row.hoursWorked;
                shiftsOf[row.machineId].insert(row.shiftId);
            }
            for (const QString& id : order) {
                const double worked = hoursOf.value(id);
                if (!isLoader(id) || !(worked > 0) || doubtful.contains(id)) continue;
                const QSet<QString> own = shiftsOf.value(id);
                // The same test as hoursWhole, limited to ended shifts: wherever the sheet shows
                // the loader, it must have an accepted row.
                const bool whole = std::all_of(ended.cbegin(), ended.cend(), [&](const QString& shiftId) {
                    return !a->excavatorsByShift.value(shiftId).contains(id) || own.contains(shiftId);
                });
                if (!whole) continue;
                const QHash<QString, double> byShift = a->bcmByExcavatorShift.value(id);
                // BCM is taken from the same ended shifts as the hours, so production of the
                // running shift stays out of the ratio.
                for (const QString& shiftId : ended) bcm += byShift.value(shiftId, 0);
                hours += worked;
            }
        }
        QMap<MachineBucket, std::optional<double>> out;
        // The result has an entry for each listed bucket. Those other than loaders stay empty, and
        // loaders too when no hours qualified.
        for (MachineBucket b : kBuckets) out.insert(b, std::nullopt);
        if (hours > 0) out.insert(MachineBucket::loaders, q(bcm / hours));
        return out;
    });
}

// ---- Utilisation ----------------------------------------------------------------------------------

QHash<QString, Shift> DashboardAggregate::windowShiftsById() const {
    return memoize(QStringLiteral("windowShifts"), [this] {
        QHash<QString, Shift> out;
        const QList<Shift>& shifts = host_.shiftsInWindow();
        // QHash::insert replaces an existing entry, so walking backwards leaves the earliest shift
        // in the list when an id is repeated.
        for (auto it = shifts.crbegin(); it != shifts.crend(); ++it) out.insert(it->id, *it);  // the first wins
        return out;
    });
}

// The shift's own times are used when it is in the window. Otherwise a window is rebuilt from the
// row: a start at 18:00 with 12-hour shifts gives 18:00 to 06:00, dated to the day it starts. A
// row with neither gives no window.
std::optional<ShiftWindow> DashboardAggregate::shiftWindowOf(const MachineShiftHours& row) const {
    const QHash<QString, Shift> shifts = windowShiftsById();
    if (const auto s = shifts.constFind(row.shiftId); s != shifts.constEnd()) {
        return ShiftWindow{localOf(pace_math::calendarDayOf(s->shiftDate)), s->shiftType, localOf(s->startsAt),
                           localOf(s->endsAt)};
    }
    if (!row.shiftStartsAt) return std::nullopt;
    const QDateTime start = localOf(*row.shiftStartsAt);
    return ShiftWindow{QDateTime(start.date(), QTime(0, 0), Qt::LocalTime), row.shiftType.value_or(ShiftKind::day),
                       start, start.addSecs(qint64(host_.spec().shiftHours()) * kHourSecs)};
}

// Utilisation is worked hours over the hours not lost to stops, summed by bucket before dividing.
// A 12-hour shift with 9 hours worked and 2 down gives 9 / 10, or 90%. The callers decide through
// counts which rows are believed and through stopsOf which stops are deducted.
QMap<MachineBucket, DashboardAggregate::Utilisation> DashboardAggregate::utilisationOver(
    const QList<MachineShiftHours>& rows, const std::function<bool(const MachineShiftHours&)>& counts,
    const std::function<QList<Downtime>(const QString&, const ShiftWindow&)>& stopsOf) const {
    struct Sums {
        double worked = 0;
        double available = 0;
        int rows = 0;
    };
    const QHash<QString, Machine> machines = host_.machineById();
    const Instant hourNow = host_.hourNow();
    QMap<MachineBucket, Sums> sums;
    for (const MachineShiftHours& row : rows) {
        const auto m = machines.constFind(row.machineId);
        if (m == machines.constEnd()) continue;
        const std::optional<ShiftWindow> w = shiftWindowOf(row);
        // A running shift is left out because its full length would go into the available hours. A
        // shift ending exactly at hourNow already counts.
        if (!w || hourNow < instantOf(w->end) || !counts(row)) continue;
        const double length = wholeMinuteHours(w->start, w->end);
        const double down = double(pace_math::unionMinutes(stopsOf(row.machineId, *w), *w)) / 60;
        Sums& s = sums[bucketOf(m->machineClass)];
        s.worked += row.hoursWorked.value_or(0);
        // Down time is capped at the shift's length, so one row cannot take available hours away
        // from the others in its bucket.
        s.available += length - std::min(down, length);
        s.rows += 1;
    }
    QMap<MachineBucket, Utilisation> out;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        // A bucket that was down throughout has nothing to divide by and is left out instead of
        // showing 0%. The percentage is not capped at 100.
        if (it->rows > 0 && it->available > 0) out.insert(it.key(), {q(it->worked / it->available * 100)});
    }
    return out;
}

// Picks the downtime that covers a shift. Over several days it is the day whose half-open range
// holds the shift's start, so a night shift crossing midnight is looked up once, by its start.
// Without a matching day the whole window's figures are used.
std::shared_ptr<const DashboardAggregate::DowntimeAgg> DashboardAggregate::dtOn(const ShiftWindow& shift) const {
    if (isMultiDay()) {
        const Instant start = instantOf(shift.start);
        for (const DowntimeDay& day : dtDays()) {
            if (instantOf(day.window.start) <= start && start < instantOf(day.window.end)) return day.dt;
        }
    }
    return dt();
}

QMap<MachineBucket, DashboardAggregate::Utilisation> DashboardAggregate::utilisationByBucket() const {
    return memoize(QStringLiteral("k41"), [this] {
        const auto h = hrs();
        return utilisationOver(
            h->rows, [&h](const MachineShiftHours& row) { return h->accepted.contains(row.id); },
            [this](const QString& machineId, const ShiftWindow& w) { return dtOn(w)->byMachine.value(machineId); });
    });
}

DashboardAggregate::SettledUtilisation DashboardAggregate::utilisationSettledByBucket() const {
    return memoize(QStringLiteral("k41settled"), [this] {
        const ShiftSpec spec = host_.spec();
        const QString site = host_.siteId();
        // In a live single window the current shift has not ended, so the figures come from the
        // shift before it. Other windows use the window itself.
        if (!isMultiDay() && isLive()) {
            const ShiftWindow current = ShiftWindow::containing(spec, localOf(host_.hourNow()));
            // One minute before the current shift starts lies in the previous one: for a 06:00
            // start, 05:59 falls in the night shift.
            const ShiftWindow settled = ShiftWindow::containing(spec, current.start.addSecs(-kMinuteSecs));
            const Instant start = instantOf(settled.start);
            const Instant end = instantOf(settled.end);
            QList<MachineShiftHours> rows;
            // The rows are read from the host because hrs() keeps only those starting inside the
            // window, and the settled shift starts before the current one.
            for (const MachineShiftHours& row : host_.hours()) {
                if (row.siteId != site) continue;
                const auto w = shiftWindowOf(row);
                if (w && instantOf(w->start).isSameMoment(start)) rows.append(row);
            }
            const auto reach = 2 * spec.shiftDuration();
            QHash<QString, QList<Downtime>> stopsByMachine;
            for (const Downtime& stop : host_.stops()) {
                if (stop.siteId != site || !stop.machineId || !(stop.stoppedAt < end)) continue;
                // A closed stop must end after the shift starts; one ending at that very moment
                // does not count. A stop still open counts if it began no more than two shift
                // lengths before the shift's end: 24 hours for 12-hour shifts.
                const bool overlaps = stop.resumedAt ? *stop.resumedAt > start : end - stop.stoppedAt <= reach;
                if (overlaps) stopsByMachine[*stop.machineId].append(stop);
            }
            const double cap = wholeMinuteHours(start, end);
            SettledUtilisation out;
            out.byBucket = utilisationOver(
                rows, [cap](const MachineShiftHours& row) { return plausible(row.hoursWorked, cap); },
                [&stopsByMachine](const QString& machineId, const ShiftWindow&) {
                    return stopsByMachine.value(machineId);
                });
            out.day = productionDateOf(start);
            out.kind = settled.kind;
            out.settled = true;
            return out;
        }
        SettledUtilisation out;
        out.byBucket = utilisationByBucket();
        out.day = windowDay();
        if (isShiftWindow()) out.kind = host_.window().kind;
        if (isMultiDay()) {
            const Instant hourNow = host_.hourNow();
            // The start of the earliest ended shift dates the beginning of the range. If none has
            // ended, from stays unset.
            std::optional<Instant> earliest;
            for (const Shift& s : host_.shiftsInWindow()) {
                if (s.endsAt <= hourNow && (!earliest || s.startsAt < *earliest)) earliest = s.startsAt;
            }
            if (earliest) out.from = productionDateOf(*earliest);
        }
        return out;
    });
}

// ---- Availability ---------------------------------------------------------------------------------

QList<ShiftWindow> DashboardAggregate::shiftWindowsOf(const ShiftWindow& window) const {
    const ShiftSpec spec = host_.spec();
    const qint64 wholeHours = window.start.secsTo(window.end) / kHourSecs;
    // A window no longer than one shift is returned undivided. The test for under 1 also protects
    // the loop below, which would never advance with a shift length of zero.
    if (spec.shiftHours() >= wholeHours || spec.shiftHours() < 1) return {window};
    QList<ShiftWindow> out;
    for (QDateTime t = window.start; t < window.end; t = t.addSecs(qint64(spec.shiftHours()) * kHourSecs)) {
        out.append(ShiftWindow::containing(spec, t));
    }
    return out;
}

// Adds one day's scheduled and down hours to into, machine by machine and shift by shift. Two
// machines on a fully passed 12-hour shift contribute 24 scheduled hours.
void DashboardAggregate::availabilityOn(const DowntimeDay& day, Availability& into) const {
    const QHash<QString, Machine> machines = host_.machineById();
    const QString site = host_.siteId();
    const double shiftHours = host_.spec().shiftHours();
    const Instant at = day.at;
    const DowntimeAgg& agg = *day.dt;
    // The scheduled hours are a list of pairs, not a map, so the bucket is searched for. Buckets
    // keep the order in which they were first met, and availabilityByBucket passes that order on.
    const auto addTo = [&into](MachineBucket b, double scheduled) {
        for (auto& [bucket, hours] : into.scheduled) {
            if (bucket == b) {
                hours += scheduled;
                return;
            }
        }
        into.scheduled.append({b, scheduled});
    };
    for (const ShiftWindow& w : shiftWindowsOf(day.window)) {
        const Instant start = instantOf(w.start);
        const Instant end = instantOf(w.end);
        // For a 06:00 to 18:00 shift seen at 09:30 this is 3.5 hours; once the shift is over it is
        // the spec's full length, and before it starts it is 0, which skips the shift.
        const double scheduled = at < end ? (at > start ? wholeMinuteHours(start, at) : 0.0) : shiftHours;
        if (!(scheduled > 0)) continue;
        const Instant cutoff = at < end ? at : end;

        // The machines on the shift: by their hours rows, then by their stops in it.
        QStringList order;
        QSet<QString> met;
        QHash<QString, QList<Downtime>> taken;
        const auto meet = [&order, &met](const QString& id) {
            if (met.contains(id)) return;
            met.insert(id);
            order.append(id);
        };
        // The row's presence is enough to put the machine on the shift; its hours are not checked,
        // so a row rejected elsewhere still counts here.
        for (const MachineShiftHours& row : host_.hours()) {
            if (row.siteId != site || met.contains(row.machineId)) continue;
            const auto rw = shiftWindowOf(row);
            if (rw && instantOf(rw->start).isSameMoment(start)) meet(row.machineId);
        }
        for (auto it = agg.byMachine.cbegin(); it != agg.byMachine.cend(); ++it) {
            for (const Downtime& stop : it.value()) {
                // Stops starting at or after the cutoff are ignored, so a stop dated later than
                // now does not bring its machine onto the shift.
                if (!(stop.stoppedAt < end) || !(stop.stoppedAt < cutoff)) continue;
                if (stop.resumedAt && !(*stop.resumedAt > start)) continue;
                meet(it.key());
                taken[it.key()].append(stop);
            }
        }
        for (const QString& id : order) {
            const auto m = machines.constFind(id);
            if (m == machines.constEnd()) continue;
            // Pit-wide stops go to the machines already met. They add nobody to the shift, because
            // a machine known only through them has no sign of being scheduled.
            const QList<Downtime> stops = taken.value(id) + agg.pitWideStops;
            const double down = double(pace_math::unionMinutes(stops, w, at)) / 60;
            const MachineBucket b = bucketOf(m->machineClass);
            addTo(b, scheduled);
            // Capping down time at the scheduled hours keeps one machine's excess from eating into
            // the uptime of others in the bucket.
            into.down[b] += std::min(down, scheduled);
        }
    }
}

// Scheduled and down hours are built in one pass, so the percentages divide figures taken at the
// same moments.
std::shared_ptr<const DashboardAggregate::Availability> DashboardAggregate::availabilityPair() const {
    return memoizeQuarter(QStringLiteral("k38"), [this] {
        Availability out;
        for (const DowntimeDay& day : dtDays()) availabilityOn(day, out);
        return std::shared_ptr<const Availability>(std::make_shared<Availability>(std::move(out)));
    });
}

// These are down hours by bucket, not percentages; the shares come from availabilityByBucket.
QMap<MachineBucket, double> DashboardAggregate::availability() const { return availabilityPair()->down; }

QList<std::pair<MachineBucket, double>> DashboardAggregate::availabilityByBucket() const {
    return memoizeQuarter(QStringLiteral("k39"), [this] {
        const auto pair = availabilityPair();
        QList<std::pair<MachineBucket, double>> out;
        for (const auto& [bucket, scheduled] : pair->scheduled) {
            if (!(scheduled > 0)) continue;
            // With 24 hours scheduled and 6 down this is 18 / 24, or 75%.
            const double x = (scheduled - pair->down.value(bucket, 0)) / scheduled * 100;
            out.append({bucket, q(std::clamp(x, 0.0, 100.0))});
        }
        return out;
    });
}

}  // namespace qrd
