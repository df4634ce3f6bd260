#pragma once
// The words and figures the fleet list and the machine page show for a
// machine: its numbers, its BCM rule, its status, its dates, the grid's
// columns and widths, the ticks after a change, and the rows of what it
// carries. Free of widgets and of the clock.
//
//   fleet_texts::numberText(12.5)          // "12.5"
//   fleet_texts::bcmText(excavator)        // "6 m3 x 0.85"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/records/machine.h"

namespace qrd::fleet_texts {

inline const QString kNoMatch = QStringLiteral("Nothing matches those filters");
inline const QString kNoMachines = QStringLiteral("No machines yet");
inline const QString kSearchHint = QStringLiteral("Fleet number, contractor, make or model");
inline const QString kNoMachine = QStringLiteral("No machine chosen");
inline const QString kBulkDeleteText = QStringLiteral(
    "They will be removed from the fleet. Deactivating keeps a machine out of new pairings while leaving its history "
    "intact -- delete only machines added by mistake. Any machine with production history will be refused, and the "
    "rest of the batch stops there.");
inline const QString kGuessed = QStringLiteral("Make/model guessed for the class");
inline const QString kHoursButton = QStringLiteral("Hours for this machine");
inline constexpr int kToolbarEdge = 640;
inline constexpr int kBulkBarEdge = 520;
inline constexpr int kSkeletonRows = 7;

// Without decimals when whole, else the shortest decimal that reads back as
// the same number: 12, 0.85, 12.5.
QString numberText(double value);
// A typed number: the trimmed text read as a decimal; none when empty or
// unreadable.
std::optional<double> typedNumber(const QString& text);
// The number, or "--" when missing.
QString figureText(const std::optional<double>& value);
// "6 m3 x 0.85", "-- m3 x 0.85", "40 bcm/hr", "Not set".
QString bcmText(const Machine& machine);
// The status label, "Inactive" for an inactive machine whatever its status.
QString statusText(const Machine& machine);
// The local date, 2026-03-07; empty when missing.
QString dateText(const std::optional<Instant>& at);
// Make and model joined by a blank, a missing one left out, trimmed.
QString makeModel(const Machine& machine);
// "<n> machines", or "Machines" while no count is known.
QString titleText(std::optional<qsizetype> count);
// The machine page's class label: the trimmed other type for class other
// when it is given, else the class label.
QString pageClassLabel(const Machine& machine);
// "Bucket", "Tray", "Blade", "Vehicle", "Plant".
QString shapeLabel(CaptureShape shape);
// The delete dialog's words about one machine.
QString deleteText(const QString& fleetNo);
// "Delete 3 machines?"
QString bulkDeleteTitle(qsizetype count);

// One column of the grid.
struct FleetColumn {
    QString key;
    QString header;
    int width;
    bool sortable;
    bool flexible;  // shares the free room while no width is stored
};
// The tick column ("_tick", 52) first when ticks are offered, then FLEET NO
// ... ADDED and the actions column.
QList<FleetColumn> columns(bool ticks);
// Each column's width for a grid `room` wide: a stored width (never for the
// tick and actions columns), else the default. While nothing is stored the
// flexible columns share what the others leave, each at least its default;
// once anything is stored a flexible column without a width of its own takes
// `gridDefault`.
QList<int> columnWidths(const QList<FleetColumn>& columns,
                        const std::function<std::optional<qreal>(const QString&)>& stored, bool anyStored, int room,
                        int gridDefault);

// The ticked machines after the grid's ticks changed: those of unticked
// rows leave (by id), then each newly ticked one joins unless its id is
// already in.
QList<Machine> selectionAfter(const QList<Machine>& selected, const QStringList& unticked,
                              const QList<Machine>& ticked);

// One row of the machine page's cards.
struct DetailRow {
    QString key;
    QString label;
    std::optional<QString> value;  // none or empty: "—"
    bool figure = false;
};
// What the machine carries, in order, each row only under its condition.
QList<DetailRow> carriesRows(const Machine& machine);

}  // namespace qrd::fleet_texts
