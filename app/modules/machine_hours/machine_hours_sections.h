#pragma once
// The rules behind the summary and availability sections: which shift-hours
// rows are in scope, which recorded hours are plausible, per-machine totals,
// the summary's groups and tiles, the availability section's classes, the
// flagged machine-shifts and when a narrowing closes the calculator card.
//
// Pure: the controller caches these under its keys and passes what they
// read (narrowing, lists, the shift length, whether a shift has ended).
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "app/core/machine_buckets.h"
#include "app/records/machine.h"
#include "app/records/machine_shift_hours.h"
#include "app/records/shift.h"
#include "app/modules/machine_hours/machine_hours_figures.h"

namespace qrd {

// One machine's shift-hours total over the window. counted + notWorkedOut +
// setAside + running == shifts.
struct MachineTotal {
    Machine machine{};
    double hours = 0;  // plausible hoursWorked, summed
    qint64 shifts = 0;
    qint64 counted = 0;
    qint64 notWorkedOut = 0;
    qint64 setAside = 0;
    qint64 running = 0;

    bool operator==(const MachineTotal&) const = default;
};

// One class of the availability grid: the class over every machine in scope,
// and the machines the show filter keeps (never empty).
struct AvailabilityGroup {
    GroupFigures figures{};
    QList<MachineFigures> shown{};

    bool operator==(const AvailabilityGroup&) const = default;
};

// The machine narrowing "*" stands for all machines.
inline const QString kAllMachines = QStringLiteral("*");

// Whether a machine passes the narrowing: by machine id unless "*", and by
// the class of the machine when a class narrowing is set (an unknown machine
// then fails).
bool mhInScope(const QString& machineId, const QString& machineFilter, std::optional<MachineBucket> bucketFilter,
               const QHash<QString, Machine>& machineById);

// Recorded hours are plausible when present, finite, not negative and at
// most the site's shift length plus one hour.
bool mhPlausible(std::optional<double> hours, double shiftHours);

// Whether a row without hours still runs: not closed, its shift known and
// not ended yet.
bool mhIsRunning(const MachineShiftHours& row, const QHash<QString, Shift>& shiftById,
                 const std::function<bool(const Shift&)>& hasEnded);

// Per-machine totals of the scoped rows (rows of unknown machines dropped),
// largest hours first, then by fleet number.
QList<MachineTotal> mhTotals(const QList<MachineShiftHours>& scopedRows, const QHash<QString, Machine>& machineById,
                             const QHash<QString, Shift>& shiftById, double shiftHours,
                             const std::function<bool(const Shift&)>& hasEnded);

// The sum of all totals, carrying the first total's machine; none for none.
std::optional<MachineTotal> mhGrand(const QList<MachineTotal>& totals);

// The rows whose hours are present but not plausible, largest |hours| first.
QList<MachineShiftHours> mhFlagged(const QList<MachineShiftHours>& scopedRows, double shiftHours);

// The summary's groups over every machine of the figures: the summary order,
// or the narrowed class's group alone.
QList<GroupFigures> mhSummaryRows(const MachineHoursFigures& figures, std::optional<MachineBucket> bucketFilter);
// The production fleet, or the narrowed class's group.
GroupFigures mhSummaryTiles(const MachineHoursFigures& figures, std::optional<MachineBucket> bucketFilter);

// The fleet group that stands for a bucket.
FleetGroup mhGroupOf(MachineBucket bucket);

// The availability grid's classes over the rows in scope, each with the
// machines the show filter keeps; classes left empty are left out.
QList<AvailabilityGroup> mhAvailabilityGroups(const MachineHoursFigures& figures,
                                              const QList<MachineFigures>& scopeRows, AvailabilityShow show);

// What the availability section says when no class is left: "No machine at
// this site in this period." under the show filter all, else "No machine here
// is flagged." and so on.
QString mhAvailabilityEmpty(AvailabilityShow show);

// Whether the calculator card for `cardMachineId` or `cardGroup` must close
// under the narrowing. `bucketOfMachine` answers none for an unknown machine.
bool mhCardOutsideNarrowing(const std::optional<QString>& cardMachineId, const std::optional<FleetGroup>& cardGroup,
                            const QString& machineFilter, std::optional<MachineBucket> bucketFilter,
                            const std::function<std::optional<MachineBucket>(const QString&)>& bucketOfMachine);

}  // namespace qrd
