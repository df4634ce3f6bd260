#pragma once
// The pure rules of the hourly logsheet, shared under these names by the
// logsheet, dashboard, downtime, machine-hours, report and audit pages: hour
// slots and their states, net loads and load numbers, the reversal of a load,
// a shift's share of a day figure, fatigue-break minutes, the roster of a
// shift, stops that stand against a capture, runs of hours, whether a shift
// still takes captures, the capture gate and the close-out gates.
//
// Nothing here keeps state or reads a clock: the current time is always an
// argument. Hour slots and clock values are local instants; instants compare
// by moment, whatever zone they are held in.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "app/core/instant.h"
#include "app/core/logsheet_rules.h"
#include "app/core/shell/shell_clock.h"
#include "app/core/shift_pattern.h"
#include "app/modules/logsheet/tx_rows.h"
#include "app/records/downtime.h"
#include "app/records/enums.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/production_transaction.h"
#include "app/records/shift.h"
#include "app/records/site_break.h"

namespace qrd {

// Why an hour refuses a capture.
enum class CaptureBlock { notReached, locked, noPermission, tooOld };

// Where a shift's close-out stands. The shift bar picks its status line by
// this order; closeOutPhaseFor decides in its own order.
enum class CloseOutPhase { running, hoursOwed, closingsOnly, ready, offline, awaitingApproval, approved, closed, blocked };

template <>
struct EnumTraits<CaptureBlock> {
    static constexpr std::string_view typeName = "CaptureBlock";
    static constexpr std::string_view list = "notReached, locked, noPermission, tooOld";
};
template <>
struct EnumTraits<CloseOutPhase> {
    static constexpr std::string_view typeName = "CloseOutPhase";
    static constexpr std::string_view list =
        "running, hoursOwed, closingsOnly, ready, offline, awaitingApproval, approved, closed, blocked";
};

// A shift's share of a day figure.
struct ShiftShare {
    double share = 0;
    // Night shift only: what the day figure leaves after the other shift's delivery.
    std::optional<double> remainder{};

    bool operator==(const ShiftShare&) const = default;
};

// A stop that stands against capturing a machine in an hour.
struct StopConflict {
    Downtime stop{};
    Instant hour{};
    QString machineId{};
    // The stop is open and the hour is the current one; false when the stop
    // covers the whole hour.
    bool open = false;

    bool operator==(const StopConflict&) const = default;
};

// Whole minutes [start, end) from the start of an hour, 0 to 60.
struct BreakSpan {
    int start = 0;
    int end = 0;

    bool operator==(const BreakSpan&) const = default;
};

// Consecutive hours: the first hour's start and the end of the last hour.
struct HourRun {
    Instant start{};
    Instant end{};

    bool operator==(const HourRun&) const = default;
};

// Everything the close-out gates look at.
struct ShiftGateInputs {
    bool holdsCapture = false;                // "logsheet.capture" anywhere in the organisation
    bool holdsShiftOpen = false;              // "shift.open"
    bool canApprove = false;                  // "logsheet.approve" at the site
    std::optional<ShiftStatus> status{};      // of the window's shift record
    bool hasShift = false;                    // a shift record exists for the window
    Instant now{};                            // the hour clock: start of the current hour
    Instant shiftEnd{};                       // end of the focused shift window
    int hoursOwed = 0;                        // hours without a record or a reason
    int closingsOwed = 0;                     // roster machines without a closing reading
    bool online = true;                       // false only when the sync service says offline

    bool operator==(const ShiftGateInputs&) const = default;
};

namespace logsheet_rules {

// ---- Hours and loads ------------------------------------------------------

// The hour slot of a date-time: the start of its local clock hour.
using qrd::hourFloor;
Instant hourFloor(const Instant& value);

// Upcoming before the hour, current from its start, elapsed from its end.
HourState hourStateAt(const Instant& hour, const Instant& now);

// The signed sum of the rows' loads (reversals and corrections net out).
qint64 netLoads(const TxRows& rows);
// The sum of the rows' counted BCM, in row order.
double netBcm(const TxRows& rows);

// The next load number of a truck in an hour: its net loads there plus one,
// and 1 when they net below 0.
qint64 nextLoadNumber(const QList<ProductionTransaction>& transactions, const Instant& hour, const QString& truckId);

// A new row of kind reversal (−1) that undoes the load.
ProductionTransaction reversalOf(const ProductionTransaction& load, const Instant& capturedAt, const QString& capturedBy,
                                 const std::optional<QString>& deviceId, const QString& id,
                                 std::optional<qint64> loadNumber);

// ---- Plan -------------------------------------------------------------------

// The shift's own figure, else half the day figure; for the night shift also
// what the day figure leaves after the other shift (never below 0).
ShiftShare shiftShare(ShiftKind kind, std::optional<double> shiftFigure, double dayFigure,
                      double otherShiftDelivered);

// None without a target above 0; else on plan from 100%, close from 90%,
// behind below.
PlanStanding planStandingOf(double actual, std::optional<double> target);

// ---- Downtime ---------------------------------------------------------------

// The later of the stop's start and the time, in UTC.
Instant resumeInstant(const Downtime& stop, const Instant& time);

// The stop resumed at `time` by the user; a blank resolution keeps the
// stop's own. Every other field is kept.
Downtime resumedCopy(const Downtime& stop, const Instant& time, const QString& userId,
                     const std::optional<QString>& resolution);

// The stop that stands against capturing the machine in the hour: an open
// stop while the hour is the current one, else one that covers the whole
// hour. Stops of other sites, of other machines, or that began before
// `floor` never stand.
std::optional<StopConflict> stopConflictIn(const Instant& hour, const QString& machineId, const Instant& now,
                                           const Instant& floor, const QString& siteId,
                                           const QList<Downtime>& stops);

// The first stop of the machine (or of the whole site) that lasts over the
// whole hour; an open stop runs until `asOf`.
std::optional<Downtime> stopCoveringHour(const Instant& asOf, const Instant& hour, const QString& machineId,
                                         const QString& siteId, const QList<Downtime>& stops);

// ---- Breaks -----------------------------------------------------------------

// Total minutes of the hour covered by the breaks, overlaps counted once.
int breakMinutesOf(const QList<SiteBreak>& breaks, const Instant& hour, const ShiftSpec& spec);

// ---- Rosters ----------------------------------------------------------------

// The machines on each shift's roster, in the order they joined: opening
// readings that nothing superseded and the units and trucks of live lines.
// A machine taken off its lines (on an ended line and on no live one) leaves
// the roster, except the loading unit of a line that ended because its truck
// left.
QMap<QString, QStringList> rostersOf(const QList<LogsheetLine>& liveLines, const QList<MachineMeterReading>& readings,
                                     const QList<LogsheetLine>& endedLines, const QStringList& shiftIds);
QStringList rosterOf(const QList<LogsheetLine>& liveLines, const QList<MachineMeterReading>& readings,
                     const QList<LogsheetLine>& endedLines, const QString& shiftId);

// ---- Runs -------------------------------------------------------------------

// Ascending hour starts grouped into runs of consecutive hours.
QList<HourRun> missingRuns(const QList<Instant>& hours);

// ---- Shift acceptance -------------------------------------------------------

bool shiftAcceptsCaptureFor(const std::optional<Shift>& shift, bool canApprove);
// Every shift record holding the instant accepts capture, and there is one.
bool shiftAtAcceptsCaptureFor(const QList<Shift>& shifts, const Instant& instant, bool canApprove);
bool mayCorrectShiftFor(const std::optional<Shift>& shift, bool canApprove);

// ---- Capture gate -----------------------------------------------------------

// The first reason the hour refuses a capture, or none when it is open.
std::optional<CaptureBlock> captureBlock(bool canApprove, bool holdsCapture, const Instant& hour,
                                         const Instant& hourNow, const ShiftSpec& spec,
                                         std::optional<ShiftStatus> status);
// The earliest hour a capturer without approval may still capture into: the
// start of yesterday's production day, as the current hour sees it.
Instant oldestOpenHour(const Instant& hourNow, const ShiftSpec& spec);
// captureBlock with oldestOpenHour(hourNow, spec) worked out already: a
// caller asking for many hours works it out once.
std::optional<CaptureBlock> captureBlockFrom(bool canApprove, bool holdsCapture, const Instant& hour,
                                             const Instant& hourNow, const Instant& oldestOpen,
                                             std::optional<ShiftStatus> status);

// ---- Close-out gates --------------------------------------------------------

// One hour before the end: close-out may run in a shift's last hour.
Instant closeOutOpensAt(const Instant& shiftEnd);
bool inEarlyCloseOut(const Instant& now, const Instant& shiftEnd);

// What blocks sending the shift for approval, or approving it; none when clear.
std::optional<QString> submitBlockFor(const ShiftGateInputs& inputs);
std::optional<QString> approveBlockFor(const ShiftGateInputs& inputs);
// Nothing but closing readings stands in the way.
bool onlyClosingsRemainToSubmitFor(const ShiftGateInputs& inputs);
bool onlyClosingsRemainToApproveFor(const ShiftGateInputs& inputs);

CloseOutPhase closeOutPhaseFor(const ShiftGateInputs& inputs, bool canApprove);

namespace detail {

// "HH:mm" of the value's own hour and minute, no change of zone.
QString hhmm(const Instant& value);

// The spans of one break inside the hour: from a break that began the day
// before, then from the hour's own day.
QList<BreakSpan> breakSpansInHour(const SiteBreak& siteBreak, const Instant& hour, const ShiftSpec& spec);

QString runningSentence(const ShiftGateInputs& inputs);
QString missingSentence(const ShiftGateInputs& inputs);
QString closingsSentence(int closingsOwed);
std::optional<QString> submitBlockExceptClosings(const ShiftGateInputs& inputs);
std::optional<QString> approveBlockExceptClosings(const ShiftGateInputs& inputs);

}  // namespace detail
}  // namespace logsheet_rules
}  // namespace qrd
