#pragma once
// The rows of the summary and availability grids as their data sources keep
// them: the cell values by column key (absent values are missing), what
// each row stands for, and the sort orders. No widgets.
#include <QList>
#include <QString>
#include <optional>

#include "app/modules/machine_hours/machine_hours_figures.h"
#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/machine_hours/machine_hours_texts.h"

namespace qrd {

// ---- Summary grid ---------------------------------------------------------------

struct MhSummaryRow {
    GroupFigures figures{};
    MhGridRow values{};
    int position = 0;    // in the list the rows were built from
    bool total = false;  // trucks and the production fleet
};

// Trucks and the production fleet: rows that sum other rows.
bool mhIsTotalRow(const GroupFigures& g);
// The group's title, "Machines" for a set of rows without a group.
QString mhGroupTitle(const GroupFigures& g);

// One row per group, values under the summary column keys.
QList<MhSummaryRow> mhSummaryGridRows(const QList<GroupFigures>& groups);
// Total rows after every other row in list order; the others by the sort
// column with absent values last; equal values keep their order.
QList<MhSummaryRow> mhSortSummaryRows(QList<MhSummaryRow> rows, const std::optional<MhSortColumn>& sort);

// The util cell's "*" marker: some but not all machines have a meter.
bool mhUtilisationStarred(const TimeRollUp& r);
// "* over 2 of 5 machines with a meter (TAP with a meter 12.00 h)".
QString mhUtilisationStarTooltip(const TimeRollUp& r);

// ---- Availability grid ------------------------------------------------------------

struct MhAvRow {
    int groupIndex = 0;
    int position = 0;  // in the grid as built
    GroupFigures group{};
    int shown = 0;
    std::optional<MachineFigures> machine{};  // none on a class row
    MhGridRow values{};

    bool isClass() const { return !machine.has_value(); }
};

// How serious a machine's flags are: exceeds 8, probably forgotten 4, set
// aside 2, bridged 1, summed; 0 for a clean check, none without a check.
std::optional<qint64> mhCheckWeight(const MachineFigures& m);

// Values of all 18 keys for a class row and a machine row.
MhGridRow mhClassRowValues(const GroupFigures& g);
MhGridRow mhMachineRowValues(const MachineFigures& m);

// For each group its class row, then its shown machines unless collapsed.
QList<MhAvRow> mhAvailabilityGridRows(const QList<AvailabilityGroup>& groups, const QList<MachineBucket>& collapsed);
// Groups keep their order, each class row first; machine rows by the sort
// column with absent values last; equal values keep their built order.
QList<MhAvRow> mhSortAvailabilityRows(QList<MhAvRow> rows, const std::optional<MhSortColumn>& sort);
// Rows of the grid: one per group plus its machines unless collapsed.
int mhAvailabilityRowCount(const QList<AvailabilityGroup>& groups, const QList<MachineBucket>& collapsed);

}  // namespace qrd
