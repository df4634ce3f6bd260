#pragma once
// The words and choices of the logsheet's side panel, its close-out dock and
// the mobile shift bar, as free functions over plain values: what the shift
// still owes (the steps), the unit log's surviving entries and where moved
// loads went, the truck panel's meter words, the dock's advisories, button
// and hint, the resolved status and the shift bar's status line. The views
// fill the facts from the LogsheetController and draw what these answer.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/components/common/step_rail.h"
#include "app/core/instant.h"
#include "app/core/shell_sync_state.h"
#include "app/records/downtime.h"
#include "app/records/enums.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/production_transaction.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd::logsheet_panel {

// ---- small words -------------------------------------------------------------

// "just now", "5 min ago", "3 h ago", "2 days ago, 14:05" (whole units, truncated).
QString ago(const Instant& then, const Instant& now);
// "EX01", "EX01 and EX02", "EX01, EX02 and EX03", "EX01, EX02, EX03 and 2 more".
QString names(const QStringList& fleetNos);
// n + " " + word, with an "s" unless n is 1.
QString counted(qint64 n, const QString& word);
// "in 42m · the button opens then", "in under a minute · ..."; none once the
// target has passed.
std::optional<QString> countdown(const Instant& target, const Instant& now);

// ---- the status chip -----------------------------------------------------------

enum class Tone { plain, success, warning };

struct StatusChip {
    QString label;
    Tone tone = Tone::plain;
    bool dot = false;
    bool operator==(const StatusChip&) const = default;
};
// The shift's status (none: no shift row yet, counted as in progress).
StatusChip statusChip(std::optional<ShiftStatus> status, bool ended);

// ---- the steps -------------------------------------------------------------------

// One owed machine row of a step: its fleet number and id.
struct MachineFact {
    QString id;
    QString fleetNo;
    bool operator==(const MachineFact&) const = default;
};

// A machine still down with its oldest open stop.
struct DownFact {
    QString fleetNo;
    DowntimeCategory category = DowntimeCategory::engineering;
    Instant since;  // local
    bool operator==(const DownFact&) const = default;
};

// What the steps are worked out from; the view reads it off the controller.
struct StepFacts {
    // plan
    bool planFiled = false;
    PlanSource source = PlanSource::none;
    std::optional<double> shiftTarget;
    double dayTotal = 0;  // the summary's day plan total, 0 without one
    QString noTargetReason;
    bool planEditable = false;
    // openings
    int openingsTaken = 0;
    int rosterSize = 0;
    QList<MachineFact> openingOwed;
    bool mayRead = false;      // holds logsheet.capture at the site
    bool readEnabled = true;   // the shift is not sent up, approved or closed
    // end
    Instant windowEnd;  // local
    Instant hourNow;    // local
    CloseOutPhase phase = CloseOutPhase::running;
    // hours
    QList<Instant> owedHours;  // ascending, local
    int shiftHours = 0;
    int reached = 0;  // hours not upcoming
    bool selectedTakesCaptures = false;
    // closings
    QStringList closingOwed;  // fleet numbers
    bool approverWording = false;
    // down, any order (sorted here)
    QList<DownFact> down;
};

struct StepAction {
    QString key;
    QString label;
    bool operator==(const StepAction&) const = default;
};

struct RunChip {
    QString key;
    QString label;
    Instant start;
    bool operator==(const RunChip&) const = default;
};

struct Step {
    QString key;  // "plan", "openings", "end", "hours", "closings", "down"
    StepMark mark = StepMark::info;
    QString title;
    std::optional<QString> detail;
    bool emphasis = false;
    std::optional<StepAction> action;
    QList<MachineFact> machines;  // openings: the first four owed
    int more = 0;                 // openings: owed beyond four
    QList<RunChip> runs;          // hours
    bool countdown = false;       // end: a countdown under the title
    bool operator==(const Step&) const = default;
};

bool ended(const Instant& hourNow, const Instant& windowEnd);
// With approver wording the verb is "approve", else "send it up".
QString verb(bool approverWording);
QString heading(bool approverWording);
QList<Step> steps(const StepFacts& facts);
// Steps marked done, of the steps that count (info does not).
int doneCount(const QList<Step>& steps);
int countedSteps(const QList<Step>& steps);
// The stored choice, else open exactly when a step is owed.
bool stepsOpen(std::optional<bool> stored, const QList<Step>& steps);

// ---- the unit log ------------------------------------------------------------------

// An entry points into the lines and rows the log was made from, which must
// outlive it (the log is rebuilt on every change of the sheet: copying each
// row and line into its entry cost more than working the log out).
struct LogEntry {
    const ProductionTransaction* tx = nullptr;
    const LogsheetLine* line = nullptr;
    const LogsheetLine* movedTo = nullptr;  // none: not moved
    std::optional<QString> note;            // the taken-off sentence
    bool operator==(const LogEntry&) const = default;
};

struct UnitLog {
    QString unitId;
    qint64 netLoads = 0;
    QList<LogEntry> entries;  // newest first
    bool operator==(const UnitLog&) const = default;
};

// The shift's log per unit: `lines` the saved, unended lines of the shift's
// hours, `tx` the unended rows (stood rows and rows on other lines are left
// out here); the selected unit first, the rest by fleet number. The entries
// point into `lines` and `tx`.
QList<UnitLog> unitLog(const QList<LogsheetLine>& lines, const QList<ProductionTransaction>& tx,
                       const std::optional<QString>& selectedUnit, const QHash<QString, QString>& fleetNos);
// For each load (by transaction id) of the rows, the line it was moved to,
// following the pairs of re-booking corrections in one pass.
QHash<QString, QString> movedLoads(const QList<ProductionTransaction>& rows);
// " · load 3", " · load taken off", " · 2 loads added", " · stood".
QString entryTitle(const ProductionTransaction& tx);
// The note's lines: the change of material when moved, then the taken-off
// sentence, else a non-load entry's reason.
QStringList entryNote(const LogEntry& entry, const std::optional<QString>& ownMaterial,
                      const std::optional<QString>& shownMaterial);

// ---- the truck panel ---------------------------------------------------------------

// "——" without a reading, a not-read reading's reason ("not read" without
// one), else the reading with one decimal.
QString meterText(const std::optional<MachineMeterReading>& reading);

// ---- the close-out dock ----------------------------------------------------------

// A supervisor about to approve a shift the crew never sent up.
bool notSentUpByCrew(bool canApprove, std::optional<ShiftStatus> status, const Instant& hourNow,
                     const Instant& windowEnd);

enum class AdvisoryMark { warningDot, offline, uploading };

struct Advisory {
    AdvisoryMark mark = AdvisoryMark::warningDot;
    QString title;
    std::optional<QString> detail;
    QString key;
    bool operator==(const Advisory&) const = default;
};
// shellPresent: the shell's sync state and waiting writes are known.
QList<Advisory> advisories(bool notSentUp, bool shellPresent, shell::SyncState sync, int pending);

// "Approve shift" / "Send for approval", "Approving…" / "Sending…" while busy.
QString dockLabel(bool approve, bool busy);
// The icon's name by phase.
QString dockIcon(CloseOutPhase phase, bool approve);
QString dockHint(CloseOutPhase phase, bool busy, bool approve, const std::optional<QString>& block);

struct Resolved {
    QString icon;
    QString title;
    QString detail;
    bool next = false;  // offers "Next shift"
    bool success = false;
    bool operator==(const Resolved&) const = default;
};
bool isResolved(CloseOutPhase phase);
// approvedAt local.
Resolved resolved(CloseOutPhase phase, const std::optional<QString>& approver,
                  const std::optional<Instant>& approvedAt);

// The confirmation's words.
QString confirmTitle(bool approve);
QString confirmBody(const QString& shiftLabel, qint64 loads, double bcm, std::pair<int, int> readings, bool approve);
QString earlyWarning(const Instant& windowEnd);
QString crewWarning();
QString confirmAction(bool approve);
// The refusal when the round was left unfinished.
QString leftUnfinished(const QString& block, bool approve);

// ---- the shift bar ---------------------------------------------------------------

enum class BarTone { owed, good, plain };
QString toString(BarTone tone);

struct BarLine {
    QString text;
    BarTone tone = BarTone::plain;
    bool operator==(const BarLine&) const = default;
};
BarLine barLine(bool mayCloseOut, int owedHours, bool approve, CloseOutPhase phase, const Instant& opensAt,
                int closingsOwed, const std::optional<QString>& block);
// "Approve"/"Send", "Approving…"/"Sending…".
QString barButton(bool approve, bool busy);

}  // namespace qrd::logsheet_panel
