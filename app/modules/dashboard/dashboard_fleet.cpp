// Fleet counts and machine rows: how much of the site's register works in
// an hour, and one line per machine on a roster of the window with its meter
// ends, hours, shift counts and loads or pushes.
#include <algorithm>

#include "app/core/machine_buckets.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::slot;

namespace {

constexpr qint64 kHourSecs = 3600;
// Subtracting two instants counts in microseconds here, so this divisor turns a span into whole
// minutes.
constexpr qint64 kMinuteMicros = 60'000'000;

// The buckets a fleet count starts out with, so that a bucket without machines still shows up as
// zero of zero.
constexpr MachineBucket kBuckets[] = {MachineBucket::loaders, MachineBucket::adt,    MachineBucket::rdt,
                                      MachineBucket::rd,      MachineBucket::dozers, MachineBucket::support};

// How a live reading's value stands.
MeterEnd endOf(const MachineMeterReading& reading) {
    // Tested first, so a reading without a value counts as not read even when its source says
    // carried.
    if (reading.source == MeterSource::not_read || !reading.reading) return MeterEnd::notRead;
    if (reading.source == MeterSource::carried) return MeterEnd::carried;
    return MeterEnd::read;
}

// Both there and equal in tenths.
bool sameTenths(const std::optional<double>& a, const std::optional<double>& b) {
    // Two absent values are not the same: the result is true only when both are there. 12.31 and
    // 12.34 both come to 123 tenths and match.
    return a && b && MachineWindowRow::q(a) == MachineWindowRow::q(b);
}

}  // namespace

// ---- Fleet counts ---------------------------------------------------------------------------------

QList<Machine> DashboardAggregate::siteRegister() const {
    // The order follows the hash and is arbitrary, which is enough for callers that only count.
    // Machines that are down stay in, so they weigh on the fleet size but not on the current
    // hour's working count.
    QList<Machine> out;
    const QString site = host_.siteId();
    const QHash<QString, Machine> machines = host_.machineById();
    for (const Machine& m : machines) {
        if (m.siteId == site && m.active && m.status != MachineStatus::retired) out.append(m);
    }
    return out;
}

QMap<MachineBucket, FleetCount> DashboardAggregate::fleetCounts() const {
    const Instant hour = host_.hourNow();
    // A young hour has little logged yet, so the hour before it is counted instead and flagged.
    // With the current hour at 10:00 and still young, the counts are those of 09:00.
    if (host_.hourYoung()) return fleetCountsAt(hour.addSecs(-kHourSecs), true);
    return fleetCountsAt(hour);
}

QMap<MachineBucket, FleetCount> DashboardAggregate::fleetCountsAt(const Instant& hour, bool previousHour) const {
    // The flag is part of the key because it is stored in every count of the result. Without it, a
    // caller asking for the same hour with the other flag would get the wrong marking from the
    // cache.
    const QString key = QStringLiteral("k29|") + QString::number(slot(hour)) + u'|' +
                        (previousHour ? QStringLiteral("true") : QStringLiteral("false"));
    return memoize(key, [this, hour, previousHour] {
        const QSet<QString> working = workingAt(hour);
        QMap<MachineBucket, FleetCount> out;
        // Seeding also sets the flag. An entry first created by the lookup below would carry the
        // default flag instead.
        for (MachineBucket b : kBuckets) out.insert(b, FleetCount{.previousHour = previousHour});
        for (const Machine& m : siteRegister()) {
            FleetCount& c = out[bucketOf(m.machineClass)];
            c.fleet += 1;
            // Counted only for a machine already added to the fleet, so working never exceeds
            // fleet. An id that worked but is not on the register is left out.
            if (working.contains(m.id)) c.working += 1;
        }
        return out;
    });
}

// Uses two rules. Any hour other than the current one is judged by its loads alone; the current
// hour is judged by who is on the lines, less those standing, held by an open entry or down.
// Either way, only ids recorded as an excavator or a truck can enter the set.
QSet<QString> DashboardAggregate::workingAt(const Instant& hour) const {
    const qint64 s = slot(hour);
    const auto a = agg();
    QSet<QString> out;
    // The open entries and machine statuses read further down describe the present, so they must
    // not be applied to another hour.
    if (logsheet_rules::hourStateAt(hour, host_.hourNow()) != HourState::current) {
        for (const auto* loads : {&a->anyLoadsByHourExcavator, &a->anyLoadsByHourTruck}) {
            const QHash<QString, qint64> byMachine = loads->value(s);
            for (auto it = byMachine.cbegin(); it != byMachine.cend(); ++it) {
                if (*it > 0) out.insert(it.key());
            }
        }
        return out;
    }
    const auto openSet = open();
    // One pit-wide open entry means nobody is working in the current hour, whatever has been
    // loaded.
    if (openSet->firstPitWide) return out;
    const QHash<QString, Machine> machines = host_.machineById();
    const auto take = [&](const QSet<QString>& onLines, const QSet<QString>& stood, const QHash<QString, qint64>& loads) {
        for (const QString& id : onLines) {
            // A single load outweighs standing: a stood truck with one load this hour stays in,
            // one with none drops out. The two checks that follow have no such exception.
            if (stood.contains(id) && loads.value(id, 0) < 1) continue;
            if (openSet->firstByMachine.contains(id)) continue;
            const auto m = machines.constFind(id);
            // Only a known machine can be ruled out here; an id missing from the machine table
            // passes.
            if (m != machines.constEnd() && m->status == MachineStatus::down) continue;
            out.insert(id);
        }
    };
    take(a->lineExcavatorsByHour.value(s), a->stoodExcavatorsByHour.value(s), a->anyLoadsByHourExcavator.value(s));
    take(a->lineTrucksByHour.value(s), a->stoodTrucksByHour.value(s), a->anyLoadsByHourTruck.value(s));
    return out;
}

// ---- Machine rows ---------------------------------------------------------------------------------

QList<MachineMeterReading> DashboardAggregate::liveReadings() const {
    return memoize(QStringLiteral("liveReadings"), [this] { return pace_math::liveReadingsOf(host_.readings()); });
}

// Builds all rows of the window in one pass: shifts in start order, rosters, the latest live meter
// ends, then a row per machine, sorted and indexed by id. The row getters and the idle count all
// read this one cached table, so they agree with each other.
std::shared_ptr<const DashboardAggregate::MachineRowTable> DashboardAggregate::machineRowTable() const {
    return memoize(QStringLiteral("p7rows"), [this] {
        QList<Shift> shifts = host_.shiftsInWindow();
        // The first and last roster shift of a machine, and with them its opening and closing, are
        // taken from this order.
        std::stable_sort(shifts.begin(), shifts.end(),
                         [](const Shift& a, const Shift& b) { return a.startsAt < b.startsAt; });
        QStringList ids;
        QSet<QString> idSet;
        for (const Shift& s : shifts) {
            ids.append(s.id);
            idSet.insert(s.id);
        }

        // Rosters, widened by every hours row of the shift.
        QMap<QString, QStringList> rosters =
            logsheet_rules::rostersOf(host_.lines(), host_.readings(), host_.retiredLines(), ids);
        QHash<QString, QHash<QString, MachineShiftHours>> rowOf;  // shift, machine
        for (const MachineShiftHours& row : host_.hours()) {
            if (!idSet.contains(row.shiftId)) continue;
            // Should a shift hold two rows for one machine, the later one in the list replaces the
            // earlier.
            rowOf[row.shiftId].insert(row.machineId, row);
            // A machine known only from its hours row still gets a line; the lookup creates the
            // roster if the shift had none.
            QStringList& roster = rosters[row.shiftId];
            if (!roster.contains(row.machineId)) roster.append(row.machineId);
        }

        // The live opening and closing readings, the latest of each shift and machine.
        QHash<QString, MachineMeterReading> ends;  // "<shift>|<machine>|<kind>"
        const auto endKey = [](const QString& shiftId, const QString& machineId, MeterKind kind) {
            return shiftId + u'|' + machineId + u'|' + enumName(kind);
        };
        for (const MachineMeterReading& r : liveReadings()) {
            if (!idSet.contains(r.shiftId) || r.kind == MeterKind::interim) continue;
            const QString k = endKey(r.shiftId, r.machineId, r.kind);
            const auto held = ends.constFind(k);
            // On equal capture times the later reading in the list wins, because only a strictly
            // older one is turned away.
            if (held == ends.constEnd() || !(r.capturedAt < held->capturedAt)) ends.insert(k, r);
        }
        const auto endFor = [&](const QString& shiftId, const QString& machineId,
                                MeterKind kind) -> std::optional<MachineMeterReading> {
            const auto it = ends.constFind(endKey(shiftId, machineId, kind));
            if (it == ends.constEnd()) return std::nullopt;
            return *it;
        };

        // Used to place a machine that the machine table does not know.
        QSet<QString> lineExcavators;
        QSet<QString> lineTrucks;
        for (const LogsheetLine& l : host_.lines()) {
            if (!idSet.contains(l.shiftId)) continue;
            lineExcavators.insert(l.excavatorId);
            lineTrucks.insert(l.truckId);
        }

        // Each machine's roster shifts, in start order.
        QStringList order;
        // The pointers lead into the local shift list, which must not be changed or re-sorted from
        // here on.
        QHash<QString, QList<const Shift*>> shiftsOf;
        for (const Shift& s : shifts) {
            for (const QString& id : rosters.value(s.id)) {
                QList<const Shift*>& own = shiftsOf[id];
                // An id enters the order only together with its first shift, so each id appears
                // once and its shift list is never empty. Taking the first and last shift below
                // relies on that.
                if (own.isEmpty()) order.append(id);
                if (!own.contains(&s)) own.append(&s);
            }
        }

        const QHash<QString, Machine> machines = host_.machineById();
        const auto a = agg();
        const Instant hourNow = host_.hourNow();
        QList<MachineWindowRow> rows;
        rows.reserve(order.size());
        for (const QString& id : order) {
            const QList<const Shift*>& own = shiftsOf.value(id);
            MachineWindowRow r;
            r.machineId = id;
            const auto m = machines.constFind(id);
            if (m != machines.constEnd()) {
                r.bucket = bucketOf(m->machineClass);
                r.fleetNo = m->fleetNo;
            } else {
                // An id seen on both sides of the lines counts as a loader. These rows have no
                // fleet number and sort behind the numbered ones of their bucket.
                r.bucket = lineExcavators.contains(id) ? MachineBucket::loaders
                           : lineTrucks.contains(id)   ? MachineBucket::adt
                                                       : MachineBucket::support;
            }
            // Hands back a copy, since the hash it looks in is local and gone after the return.
            const auto rowFor = [&](const Shift& s) -> std::optional<MachineShiftHours> {
                const QHash<QString, MachineShiftHours> byMachine = rowOf.value(s.id);
                const auto it = byMachine.constFind(id);
                if (it == byMachine.constEnd()) return std::nullopt;
                return *it;
            };

            // Opening of the first roster shift.
            const Shift& first = *own.first();
            // A live reading takes precedence over the hours row, even one without a value: the
            // end then shows as not read and the row's opening is not consulted.
            if (const auto live = endFor(first.id, id, MeterKind::opening)) {
                r.opening = live->reading;
                r.openingEnd = endOf(*live);
            } else if (const auto row = rowFor(first); row && row->opening) {
                r.opening = row->opening;
                r.openingEnd = row->spansPrior ? MeterEnd::carried : MeterEnd::read;
            } else {
                r.openingEnd = MeterEnd::owed;
            }

            // Closing of the last.
            const Shift& last = *own.last();
            // Same precedence as for the opening. With a day and a night shift on the roster, the
            // opening comes from the day and the closing from the night; with one shift both come
            // from it.
            if (const auto live = endFor(last.id, id, MeterKind::closing)) {
                r.closing = live->reading;
                r.closingEnd = endOf(*live);
            } else if (const auto row = rowFor(last); row && row->closing) {
                r.closing = row->closing;
                r.closingEnd = MeterEnd::read;
            } else if (row && row->closed) {
                r.closingEnd = MeterEnd::notRead;
            } else {
                // Before close-out opens for the last shift a missing closing is merely not due;
                // from that moment on it is owed.
                r.closingEnd = hourNow < logsheet_rules::closeOutOpensAt(last.endsAt) ? MeterEnd::notYet : MeterEnd::owed;
            }

            double worked = 0;
            bool anyWorked = false;
            for (const Shift* s : own) {
                const auto row = rowFor(*s);
                const auto opening = endFor(s->id, id, MeterKind::opening);
                const auto closing = endFor(s->id, id, MeterKind::closing);
                // One break on any shift, from the row or either live end, marks the whole window.
                if ((row && row->meterBreak) || (opening && opening->meterBreak) || (closing && closing->meterBreak)) {
                    r.meterBreak = true;
                }
                // The longest believable hours: the shift's length plus one. A 12-hour shift gives
                // 720 minutes, 12 hours and a cap of 13, so 12.5 is added and 13.2 is rejected.
                const double cap = double((s->endsAt - s->startsAt).count() / kMinuteMicros) / 60 + 1;
                // Missing and rejected hours are tallied apart, and neither adds to the total, so
                // the sum can cover fewer shifts than the roster has.
                if (!row || !row->hoursWorked) {
                    r.noHoursShifts += 1;
                } else if (*row->hoursWorked < 0 || *row->hoursWorked > cap) {
                    r.rejectedShifts += 1;
                } else {
                    worked += *row->hoursWorked;
                    anyWorked = true;
                }
                // A live value the hours row does not yet show, to the tenth. Without a row, any
                // live value is behind.
                const bool openingBehind = opening && opening->reading && (!row || !sameTenths(row->opening, opening->reading));
                const bool closingBehind =
                    closing && closing->reading && (!row || !row->closed || !sameTenths(row->closing, closing->reading));
                // A shift counts once, even with both ends behind.
                if (openingBehind || closingBehind) r.syncingShifts += 1;
            }
            // Stays empty when no shift had usable hours, which keeps that apart from a true zero.
            // The sum is brought to tenths, not each shift: 10.24 and 11.5 make 21.74, shown as
            // 21.7.
            if (anyWorked) r.hours = double(*MachineWindowRow::q(worked)) / 10;
            r.shiftCount = int(own.size());

            // The bucket decides which tally is read, so a machine's loads come from its loading
            // side or its hauling side, never both. Support machines get neither loads nor pushes.
            switch (r.bucket) {
                case MachineBucket::loaders: r.loads = int(a->loadsByExcavator.value(id, 0)); break;
                case MachineBucket::adt:
                case MachineBucket::rdt:
                case MachineBucket::rd: r.loads = int(a->loadsByTruck.value(id, 0)); break;
                case MachineBucket::dozers:
                    r.pushes = a->rolloversByMachine.value(id, 0);
                    r.openPushes = a->openPushesByMachine.value(id, 0);
                    break;
                case MachineBucket::support: break;
            }
            rows.append(r);
        }

        std::stable_sort(rows.begin(), rows.end(), [](const MachineWindowRow& x, const MachineWindowRow& y) {
            if (x.bucket != y.bucket) return x.bucket < y.bucket;
            // Numbered machines go first. Past this line both have a number or both lack one,
            // which makes reading the second number below sound.
            if (x.fleetNo.has_value() != y.fleetNo.has_value()) return x.fleetNo.has_value();
            if (x.fleetNo && *x.fleetNo != *y.fleetNo) return *x.fleetNo < *y.fleetNo;
            // Ids are unique among the rows, so this settles every tie and the order does not
            // depend on the rosters.
            return x.machineId < y.machineId;
        });
        auto table = std::make_shared<MachineRowTable>();
        table->rows = rows;
        // Positions are taken after the sort; reordering the rows later would break the lookup.
        for (qsizetype i = 0; i < rows.size(); ++i) table->at.insert(rows[i].machineId, i);
        return std::shared_ptr<const MachineRowTable>(std::move(table));
    });
}

QList<MachineWindowRow> DashboardAggregate::machineRows() const { return machineRowTable()->rows; }

MachineWindowRow DashboardAggregate::machineRow(const QString& machineId) const {
    const auto table = machineRowTable();
    if (const auto it = table->at.constFind(machineId); it != table->at.constEnd()) return table->rows.at(*it);
    // A machine on no roster of the window gets a row with just its id and, if the machine table
    // knows it, its bucket and fleet number.
    MachineWindowRow empty;
    empty.machineId = machineId;
    const QHash<QString, Machine> machines = host_.machineById();
    if (const auto m = machines.constFind(machineId); m != machines.constEnd()) {
        empty.bucket = bucketOf(m->machineClass);
        empty.fleetNo = m->fleetNo;
    }
    return empty;
}

// Keeps the table's order, so the machines come by fleet number and then id.
QList<MachineWindowRow> DashboardAggregate::machineRowsIn(MachineBucket bucket) const {
    return memoize(QStringLiteral("p7in|") + enumName(bucket), [this, bucket] {
        QList<MachineWindowRow> out;
        const auto table = machineRowTable();  // held: a range over a temporary's member outlives it
        for (const MachineWindowRow& r : table->rows) {
            if (r.bucket == bucket && r.shiftCount > 0) out.append(r);
        }
        return out;
    });
}

int DashboardAggregate::idleOnRegister(MachineBucket bucket) const {
    return memoize(QStringLiteral("p7idle|") + enumName(bucket), [this, bucket] {
        const auto table = machineRowTable();
        int idle = 0;
        for (const Machine& m : siteRegister()) {
            // Idle means no row at all in the window. A machine on a roster with no hours and no
            // loads is not counted here.
            if (bucketOf(m.machineClass) == bucket && !table->at.contains(m.id)) idle += 1;
        }
        return idle;
    });
}

}  // namespace qrd
