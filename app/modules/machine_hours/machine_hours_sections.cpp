/*
 * Works out what the machine-hours page shows under the current narrowing: rows in scope, totals
 * per machine, flagged rows, fleet summaries and availability groups. mhPlausible is the shared
 * test for usable hours, so mhTotals sets rows aside by the same rule mhFlagged lists them by, as
 * long as both get the same shift length. mhGrand adds up what mhTotals returns, and mhGroupOf
 * ties the class filter to the fleet groups. Nothing is kept between calls.
 */
#include "app/modules/machine_hours/machine_hours_sections.h"

#include <algorithm>
#include <cmath>

namespace qrd {

bool mhInScope(const QString& machineId, const QString& machineFilter, std::optional<MachineBucket> bucketFilter,
               const QHash<QString, Machine>& machineById) {
    if (machineFilter != kAllMachines && machineFilter != machineId) return false;
    if (bucketFilter) {
        const auto it = machineById.constFind(machineId);
        // With a class filter on, a machine missing from the map fails; without one it passes,
        // because its class is not asked for.
        if (it == machineById.constEnd() || bucketOf(it->machineClass) != *bucketFilter) return false;
    }
    return true;
}

// Allows one hour over the shift length: with 12-hour shifts, 0 to 13 pass while 13.5 and -0.5 do
// not. Missing, NaN and infinite hours fail first.
bool mhPlausible(std::optional<double> hours, double shiftHours) {
    if (!hours || !std::isfinite(*hours)) return false;
    return *hours >= 0 && *hours <= shiftHours + 1;
}

bool mhIsRunning(const MachineShiftHours& row, const QHash<QString, Shift>& shiftById,
                 const std::function<bool(const Shift&)>& hasEnded) {
    if (row.closed || row.hoursWorked) return false;
    const auto it = shiftById.constFind(row.shiftId);
    // A row whose shift is not in the map counts as not running, so mhTotals puts it under
    // notWorkedOut.
    return it != shiftById.constEnd() && !hasEnded(*it);
}

QList<MachineTotal> mhTotals(const QList<MachineShiftHours>& scopedRows, const QHash<QString, Machine>& machineById,
                             const QHash<QString, Shift>& shiftById, double shiftHours,
                             const std::function<bool(const Shift&)>& hasEnded) {
    QList<QString> order;
    // The pointers lead into scopedRows, which stays unchanged during the call. The separate order
    // list keeps the machines in order of first appearance, which the hash does not.
    QHash<QString, QList<const MachineShiftHours*>> byMachine;
    for (const auto& row : scopedRows) {
        auto& list = byMachine[row.machineId];
        if (list.isEmpty()) order.append(row.machineId);
        list.append(&row);
    }
    QList<MachineTotal> out;
    for (const auto& id : order) {
        const auto machine = machineById.constFind(id);
        if (machine == machineById.constEnd()) continue;
        MachineTotal total{.machine = *machine};
        for (const auto* row : byMachine.value(id)) {
            // A row adds to shifts and to exactly one of running, notWorkedOut, counted and
            // setAside, so those four sum to shifts. With 12-hour shifts, rows of 10 and 30 hours
            // and an ended one without hours give 10 hours, 3 shifts, 1 counted, 1 set aside and 1
            // not worked out.
            ++total.shifts;
            if (!row->hoursWorked) {
                if (mhIsRunning(*row, shiftById, hasEnded)) {
                    ++total.running;
                } else {
                    ++total.notWorkedOut;
                }
            } else if (mhPlausible(row->hoursWorked, shiftHours)) {
                ++total.counted;
                // Only plausible hours are added, which also keeps NaN out of the sort below.
                total.hours += *row->hoursWorked;
            } else {
                ++total.setAside;
            }
        }
        out.append(total);
    }
    std::stable_sort(out.begin(), out.end(), [](const MachineTotal& a, const MachineTotal& b) {
        if (a.hours != b.hours) return a.hours > b.hours;
        return a.machine.fleetNo < b.machine.fleetNo;
    });
    return out;
}

std::optional<MachineTotal> mhGrand(const QList<MachineTotal>& totals) {
    if (totals.isEmpty()) return std::nullopt;
    // The machine is just the first total's, there to fill the field; it does not describe the
    // sum.
    MachineTotal sum{.machine = totals.first().machine};
    for (const auto& t : totals) {
        sum.hours += t.hours;
        sum.shifts += t.shifts;
        sum.counted += t.counted;
        sum.notWorkedOut += t.notWorkedOut;
        sum.setAside += t.setAside;
        sum.running += t.running;
    }
    return sum;
}

QList<MachineShiftHours> mhFlagged(const QList<MachineShiftHours>& scopedRows, double shiftHours) {
    QList<MachineShiftHours> out;
    for (const auto& row : scopedRows) {
        // Rows without hours are not flagged. Leaving them out also makes the dereference in size
        // valid.
        if (row.hoursWorked && !mhPlausible(row.hoursWorked, shiftHours)) out.append(row);
    }
    // NaN has no size: it goes last.
    const auto size = [](const MachineShiftHours& r) {
        const double h = std::abs(*r.hoursWorked);
        // Comparisons with NaN are false, which would break the ordering std::stable_sort
        // requires. Absolute values are not negative, so -1 ranks below them. By size, -40 hours
        // comes before 30.
        return std::isnan(h) ? -1.0 : h;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const MachineShiftHours& a, const MachineShiftHours& b) { return size(a) > size(b); });
    return out;
}

FleetGroup mhGroupOf(MachineBucket bucket) {
    switch (bucket) {
        case MachineBucket::loaders: return FleetGroup::loaders;
        case MachineBucket::adt: return FleetGroup::adt;
        case MachineBucket::rdt: return FleetGroup::rdt;
        case MachineBucket::rd: return FleetGroup::rd;
        case MachineBucket::dozers: return FleetGroup::dozers;
        case MachineBucket::support: return FleetGroup::support;
    }
    return FleetGroup::support;
}

QList<GroupFigures> mhSummaryRows(const MachineHoursFigures& figures, std::optional<MachineBucket> bucketFilter) {
    if (bucketFilter) return {figures.group(mhGroupOf(*bucketFilter))};
    QList<GroupFigures> out;
    for (const auto g : figures.summaryOrder()) out.append(figures.group(g));
    return out;
}

GroupFigures mhSummaryTiles(const MachineHoursFigures& figures, std::optional<MachineBucket> bucketFilter) {
    return figures.group(bucketFilter ? mhGroupOf(*bucketFilter) : FleetGroup::productionFleet);
}

QList<AvailabilityGroup> mhAvailabilityGroups(const MachineHoursFigures& figures,
                                              const QList<MachineFigures>& scopeRows, AvailabilityShow show) {
    const auto keeps = [show](const MachineFigures& m) {
        switch (show) {
            case AvailabilityShow::all: return true;
            case AvailabilityShow::flagged: return m.flagged();
            case AvailabilityShow::noMeter: return !m.smrKnown();
            case AvailabilityShow::idle: return m.idle();
        }
        return true;
    };
    QList<AvailabilityGroup> out;
    for (const auto bucket : {MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt, MachineBucket::rd,
                              MachineBucket::dozers, MachineBucket::support}) {
        // The group's figures are taken before show is applied, so choosing idle or flagged
        // shortens the list of machines but leaves the figures as they were.
        const auto group = figures.group(mhGroupOf(bucket), scopeRows);
        if (group.machines.isEmpty()) continue;
        AvailabilityGroup entry{.figures = group};
        for (const auto& m : group.machines) {
            if (keeps(m)) entry.shown.append(m);
        }
        // A group whose machines were all filtered out is dropped, figures included.
        if (!entry.shown.isEmpty()) out.append(entry);
    }
    return out;
}

QString mhAvailabilityEmpty(AvailabilityShow show) {
    if (show == AvailabilityShow::all) return QStringLiteral("No machine at this site in this period.");
    return QStringLiteral("No machine here is ") + labelOf(show).toLower() + QStringLiteral(".");
}

bool mhCardOutsideNarrowing(const std::optional<QString>& cardMachineId, const std::optional<FleetGroup>& cardGroup,
                            const QString& machineFilter, std::optional<MachineBucket> bucketFilter,
                            const std::function<std::optional<MachineBucket>(const QString&)>& bucketOfMachine) {
    const bool allMachines = machineFilter == kAllMachines;
    // A machine card is judged ahead of a group card; with neither there is nothing to fall
    // outside.
    if (cardMachineId) {
        const auto b = bucketOfMachine(*cardMachineId);
        const bool machineKept = allMachines || machineFilter == *cardMachineId;
        // A machine whose class is not known passes the class test, so only a known mismatch puts
        // its card outside.
        const bool classKept = !bucketFilter || !b || *bucketFilter == *b;
        return !(machineKept && classKept);
    }
    if (cardGroup) {
        const auto b = bucket(*cardGroup);
        // A group that maps to no single class stays only while neither filter is set.
        if (!b) return !(!bucketFilter && allMachines);
        // A picked machine stands for its class: a loaders card falls outside once an adt machine
        // is picked, but stays if that machine's class is unknown.
        const auto q = allMachines ? std::nullopt : bucketOfMachine(machineFilter);
        const bool stays = (!bucketFilter || *bucketFilter == *b) && (!q || *q == *b);
        return !stays;
    }
    return false;
}

}  // namespace qrd
