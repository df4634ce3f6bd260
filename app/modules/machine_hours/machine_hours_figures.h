#pragma once
// One site's machine figures over a counted window: per machine its total
// hours (TH), engineering stop time (Eng), operational stop time (Ops), time
// available for production (TAP = TH − Eng − Ops) and service-meter run time
// (SMR), with the availabilities, utilisation and the checks that flag a
// doubtful record; the sums per fleet group; and the calculator sheets that
// fill the cells of the site's availability spreadsheet from them.
//
// Pure: no clock, no reads, no writes. Minutes are whole minutes, meter time
// is in tenths of an hour (a meter minute count is tenths × 6), percentages
// are in tenths of a percent.
//
// The shared time records keep their own names. In this feature's words:
//   MachineTime::windowMinutes                TH, the total minutes
//   MachineTime::engineeringMinutes           Eng
//   MachineTime::otherMinutes                 Ops, the operational minutes
//   MachineTime::meterTenths                  SMR tenths
//   TimeRollUp::machineCount                  machines
//   TimeRollUp::metered                       withMeter
//   TimeRollUp::windowMinutes                 totalMinutes
//   TimeRollUp::otherMinutes                  operationalMinutes
//   TimeRollUp::meterTenths                   smrTenths
//   TimeRollUp::meteredAvailableMinutes       availableWithMeterMinutes
//   TimeRollUp::unmeteredAvailableMinutes     notMeasuredMinutes
//   TimeRollUp::overMachines                  machinesOver
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/core/availability_math.h"
#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/core/meter_segments.h"
#include "app/core/report_window.h"
#include "app/core/stop_hours.h"
#include "app/records/downtime.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/shift.h"

namespace qrd {

// ---- Enumerations ------------------------------------------------------------

// The groups the summary and the calculator sum over.
enum class FleetGroup { loaders, adt, rdt, rd, trucks, dozers, support, productionFleet };
// Why a figure shows a dash.
enum class BlankReason {
    noMeterReading,
    meterSwapped,
    stepsSetAside,
    notClosed,
    noTimeAvailable,
    nothingCounted,
    noMachines,
    onUtilisationLine,
    onAvailabilityLine,
};
// The flags of a machine's availability row, weightiest first.
enum class CheckChip { exceeds, probablyForgotten, bridged, setAside };
// The "Show" choice of the availability section.
enum class AvailabilityShow { all, flagged, noMeter, idle };
// The kinds of calculator sheet.
enum class SheetKind { machine, classAvailability, classUtilisation };

template <>
struct EnumTraits<FleetGroup> {
    static constexpr std::string_view typeName = "FleetGroup";
    static constexpr std::string_view list = "loaders, adt, rdt, rd, trucks, dozers, support, productionFleet";
};
template <>
struct EnumTraits<BlankReason> {
    static constexpr std::string_view typeName = "BlankReason";
    static constexpr std::string_view list =
        "noMeterReading, meterSwapped, stepsSetAside, notClosed, noTimeAvailable, nothingCounted, noMachines, "
        "onUtilisationLine, onAvailabilityLine";
};
template <>
struct EnumTraits<CheckChip> {
    static constexpr std::string_view typeName = "CheckChip";
    static constexpr std::string_view list = "exceeds, probablyForgotten, bridged, setAside";
};
template <>
struct EnumTraits<AvailabilityShow> {
    static constexpr std::string_view typeName = "AvailabilityShow";
    static constexpr std::string_view list = "all, flagged, noMeter, idle";
};
template <>
struct EnumTraits<SheetKind> {
    static constexpr std::string_view typeName = "SheetKind";
    static constexpr std::string_view list = "machine, classAvailability, classUtilisation";
};

// Group headings and calculator titles: "Excavators", "ADT", ..., "Production fleet".
QString titleOf(FleetGroup group);
// The class column of the summary grid: "Excavators (with FEL)", "Trucks (ADT+RDT+RD)", ...
QString classTextOf(FleetGroup group);
// Whether the group sums the machines of a bucket.
bool contains(FleetGroup group, MachineBucket bucket);
// The one bucket a group stands for; none for trucks and the production fleet.
std::optional<MachineBucket> bucket(FleetGroup group);

// The sentence that explains the dash.
QString textOf(BlankReason reason);
// "EXCEEDS", "PROBABLY FORGOTTEN", "BRIDGED", "SET ASIDE".
QString textOf(CheckChip chip);
// "All", "Flagged", "No meter", "Idle".
QString labelOf(AvailabilityShow show);

// ---- Records -------------------------------------------------------------------

// Another stop of the same machine's list that shares time with a stop.
struct StopOverlapNote {
    Downtime other{};
    qint64 minutes = 0;        // shared whole minutes, always positive
    bool otherFamily = false;  // one of the two is engineering and the other is not

    bool operator==(const StopOverlapNote&) const = default;
};

// One stop charged to a machine.
struct StopLine {
    Downtime downtime{};
    qint64 minutes = 0;  // whole minutes inside the window, after clipping
    QList<StopOverlapNote> overlaps{};
    bool probablyForgotten = false;  // open while the meter says the machine ran on
    std::optional<qint64> forgottenTenths{};
    std::optional<QString> forgottenMachineId{};
    std::optional<Instant::Micros> openFor{};  // now − stoppedAt for an open stop

    // Whole minutes from stoppedAt to resumedAt, truncated; none while open.
    std::optional<qint64> fullMinutes() const;

    bool operator==(const StopLine&) const = default;
};

// Closing-round progress of the shift that ended at the counted end.
struct ClosingsIn {
    qint64 closings = 0;  // distinct machines with a closing reading in that shift
    qint64 read = 0;      // distinct machines with any reading in it

    bool operator==(const ClosingsIn&) const = default;
};

// One machine's figures.
struct MachineFigures {
    Machine machine{};
    MachineTime time{};
    MeterHours meter{};
    std::optional<UsedReading> firstReading{};  // start of the first counted segment
    std::optional<UsedReading> lastReading{};   // end of the last counted segment
    QList<MeterSegment> segments{};             // every segment the window owns, in reading order
    QList<StopLine> stops{};                    // by start time
    bool inFleet = false;                       // a selectable machine of the site
    qint64 voidedStops = 0;
    qint64 ownStops = 0;
    qint64 ownOpenStops = 0;
    qint64 forgottenStops = 0;
    qint64 overShifts = 0;

    MachineBucket bucket() const { return bucketOf(machine.machineClass); }
    // TAP; can be negative.
    qint64 availableMinutes() const { return time.availableMinutes(); }
    std::optional<qint64> availableWithMeterMinutes() const;
    std::optional<qint64> engineeringAvailability() const { return time.engineeringAvailability(); }
    std::optional<qint64> productionAvailability() const { return time.productionAvailability(); }
    Utilisation utilisation() const { return time.utilisation(); }
    bool smrKnown() const { return time.meterTenths.has_value(); }
    bool idle() const { return time.meterTenths.value_or(0) == 0; }
    // None without meter time.
    std::optional<HoursCheck> check() const;
    bool hasSetAside() const { return !meter.setAside.isEmpty(); }
    bool flagged() const;
    QList<CheckChip> chips() const;
    std::optional<BlankReason> meterBlank() const;
    std::optional<BlankReason> availabilityBlank() const;
    std::optional<BlankReason> utilisationBlank() const;

    bool operator==(const MachineFigures&) const = default;
};

// The sum over a set of rows: hours summed, then divided once.
struct GroupFigures {
    std::optional<FleetGroup> group{};  // none for an ad-hoc set of rows
    QList<MachineFigures> machines{};
    TimeRollUp rollUp{};

    static GroupFigures of(const QList<MachineFigures>& rows, std::optional<FleetGroup> group = std::nullopt);

    std::optional<qint64> engineeringAvailability() const { return rollUp.engineeringAvailability(); }
    std::optional<qint64> productionAvailability() const { return rollUp.productionAvailability(); }
    // Over the machines with meter time only.
    Utilisation utilisation() const { return rollUp.utilisation(); }
    qint64 availableMinutes() const;
    std::optional<qint64> smrTenths() const;
    std::optional<BlankReason> availabilityBlank() const;
    std::optional<BlankReason> utilisationBlank() const;
    // Some but not all machines have meter time.
    bool utilisationNarrower() const;

    bool operator==(const GroupFigures&) const = default;
};

// The flags of a set of rows; a stop charged to many machines counts once.
struct CheckCounts {
    qint64 exceeds = 0;
    qint64 overShifts = 0;
    qint64 openStops = 0;
    qint64 forgotten = 0;

    static CheckCounts of(const QList<MachineFigures>& rows);

    bool operator==(const CheckCounts&) const = default;
};

// One cell of the spreadsheet.
struct SheetCell {
    QString cell{};   // "B5" ... "B24"
    QString label{};  // the spreadsheet's label
    std::optional<QString> text{};       // none for a blank cell
    std::optional<BlankReason> why{};    // why it is blank; none when there is a text
    std::optional<UsedReading> reading{};  // behind B8 or B9 of a machine sheet

    bool operator==(const SheetCell&) const = default;
};

// One spreadsheet line: twelve cells and the five values copied for B5 to B9.
struct CalculatorSheet {
    SheetKind kind = SheetKind::machine;
    QString title{};
    QList<SheetCell> cells{};
    QStringList copy{};  // B5, B6, B7, B8, B9 with "." as decimal mark
    qint64 machines = 0;
    std::optional<QString> why{};   // why the readings do not give the run hours
    std::optional<QString> note{};  // how the copied cells differ from what is shown
    qint64 counted = 0;
    qint64 bridged = 0;
    qint64 setAside = 0;

    // The copied cell, by address; throws StateError for one the sheet lacks.
    const SheetCell& cellAt(const QString& address) const;
    // The five copy values, one a line, with `mark` as decimal mark.
    QString copyText(const QString& mark) const;

    bool operator==(const CalculatorSheet&) const = default;
};

// What the calculator card shows.
struct CalculatorCard {
    QString title{};
    InstantRange window{};
    QList<CalculatorSheet> sheets{};
    std::optional<MachineFigures> figures{};  // none on a group card
    QList<StopLine> stops{};
    qint64 withdrawn = 0;

    bool operator==(const CalculatorCard&) const = default;
};

// The figures of one site over a counted window.
class MachineHoursFigures {
public:
    MachineHoursFigures(CountedWindow window, QList<MachineFigures> machines, std::optional<ClosingsIn> closingsIn);

    const CountedWindow& window() const { return window_; }
    const QList<MachineFigures>& machines() const { return machines_; }
    const std::optional<ClosingsIn>& closingsIn() const { return closingsIn_; }
    const QHash<QString, MachineFigures>& byId() const { return byId_; }

    qint64 totalMinutes() const { return window_.minutes(); }
    qint64 dayHundredths() const { return daysHundredths(totalMinutes()); }
    // Rows whose meter time is known.
    qint64 meterRead() const;
    // Some row's machine is a road hauler.
    bool hasRd() const;
    // The groups the summary shows, rd only when there is one.
    QList<FleetGroup> summaryOrder() const;

    // The rows of `of` (all rows when absent) that the group holds, summed.
    GroupFigures group(FleetGroup g) const { return group(g, machines_); }
    GroupFigures group(FleetGroup g, const QList<MachineFigures>& of) const;

    CalculatorCard cardFor(const MachineFigures& row) const;
    CalculatorCard cardForGroup(const GroupFigures& g) const;

private:
    CountedWindow window_;
    QList<MachineFigures> machines_;
    std::optional<ClosingsIn> closingsIn_;
    QHash<QString, MachineFigures> byId_;
};

// ---- The computation -----------------------------------------------------------

// The figures of `siteId` over `counted`. `machines` may hold every site;
// rows of other sites are ignored. chargeWholeSite: site-wide stops are
// charged to every machine (Site::chargesWholePitStops). Shift starts and
// ends are read in local time.
MachineHoursFigures machineHoursFigures(bool chargeWholeSite, const CountedWindow& counted,
                                        const QList<LogsheetLine>& lines, const QList<Machine>& machines,
                                        const Instant& now, const QList<MachineMeterReading>& readings,
                                        const QList<Shift>& shifts, const QString& siteId,
                                        const QList<Downtime>& stops);

// ---- The calculator sheets -------------------------------------------------------

CalculatorSheet machineSheet(const MachineFigures& f);
CalculatorSheet groupSheet(const GroupFigures& g, const QString& title, bool utilisationLine);
// Why B9 − B8 is not the counted run time; none when it is.
std::optional<QString> whyReadingsDiffer(const MachineFigures& f);

// count ÷ divisor as the plain decimal copied into the spreadsheet: two
// decimals when count × 100 divides evenly, else 15 significant digits,
// truncated or rounded up in the last one. Exact integer arithmetic. Throws
// StateError for a negative count, a divisor below 1, or a product that does
// not fit 64 bits.
QString sheetDecimal(qint64 count, qint64 divisor, bool roundUp);

// The decimal mark in the output of
//   reg query "HKCU\Control Panel\International" /v sDecimal
// none when the output has no sDecimal line.
std::optional<QString> decimalMarkFromRegQuery(const QString& output);

}  // namespace qrd
