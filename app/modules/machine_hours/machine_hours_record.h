#pragma once
// The rules behind the meter record: which machine-shift rows the record
// lists under each completeness choice, the texts of the opening, closing
// and note cells, the holes of a shift (what a machine-shift lacks for its
// hours), who may put a hole right and why not, and how complete each shift
// of the period is.
//
// Pure: the controller passes the lists, the narrowing, the rights and the
// shell's current hour.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/core/shift_pattern.h"
#include "app/data/models/enums.h"
#include "app/data/models/logsheet_line.h"
#include "app/data/models/machine.h"
#include "app/data/models/machine_shift_hours.h"
#include "app/data/models/shift.h"

namespace qrd {

// The narrowing of the meter record.
enum class Completeness { all, whole, holes, flagged };

template <>
struct EnumTraits<Completeness> {
    static constexpr std::string_view typeName = "Completeness";
    static constexpr std::string_view list = "all, whole, holes, flagged";
};

// What a machine-shift of the meter record lacks, in the order that ranks
// holes.
enum class HoleKind { neverRead, notClosed, closingNotRead, notScaled };

template <>
struct EnumTraits<HoleKind> {
    static constexpr std::string_view typeName = "HoleKind";
    static constexpr std::string_view list = "neverRead, notClosed, closingNotRead, notScaled";
};

// One machine-shift missing what its hours need.
struct MeterHole {
    HoleKind kind = HoleKind::neverRead;
    Shift shift;
    Machine machine;
    std::optional<double> opening;
    std::optional<double> closing;
    int hoursOnSheet = 0;                 // distinct logsheet hours with the machine on them
    std::optional<QDateTime> firstHour;   // the earliest of those, local
    bool atClosing = false;               // the missing end is the closing
    bool replacesReading = false;         // putting it right corrects a reading on record

    bool operator==(const MeterHole&) const = default;
};

// One shift of the period and how complete its closings are.
struct ShiftCoverage {
    Shift shift;
    int rows = 0;     // shift-hours rows whose machine passes the narrowing
    int closed = 0;   // of those, the closed ones
    int holes = 0;
    bool running = false;

    bool operator==(const ShiftCoverage&) const = default;
};

// An opening or closing cell: the figure, a short word under it and the
// sentence of its tooltip.
struct MeterCell {
    QString figure;
    std::optional<QString> tag;
    std::optional<QString> why;

    bool operator==(const MeterCell&) const = default;
};

// "NEVER READ", "NOT CLOSED", "CLOSING NOT READ", "CANNOT BE WORKED OUT".
QString tagOf(HoleKind kind);

// The opening cell of a row.
MeterCell mhOpeningCell(const MachineShiftHours& row);
// The closing cell of a row; `running`: the row has no hours, is not closed
// and its shift still runs.
MeterCell mhClosingCell(const MachineShiftHours& row, bool running);
// What the row's note column says ("" when nothing applies).
QString mhNoteOf(const MachineShiftHours& row, bool running);

// Whether a row passes a completeness choice; `plausible` judges hours.
bool mhPassesCompleteness(const MachineShiftHours& row, Completeness completeness, bool plausible, bool running);

// The holes of one shift. `rows` and `lines` are the shift's own (lines
// unended); `inScope` is the narrowing; `ended`: the shell's current hour is
// not before the shift's end. Ordered by kind, then fleet number as text.
QList<MeterHole> mhHolesIn(const Shift& shift, const QList<MachineShiftHours>& rows, const QList<LogsheetLine>& lines,
                           const QHash<QString, Machine>& machineById,
                           const std::function<bool(const QString& machineId)>& inScope, bool ended);

// What the user holds at a hole's site, and the clock the logsheet judges by.
struct RepairRights {
    bool capture = false;   // "logsheet.capture" at the site
    bool approve = false;   // "logsheet.approve" at the site
    QDateTime hourNow;      // the shell's current hour, local
    ShiftSpec spec;         // the site's shift pattern
};

// Whether a shift's record may be added to without correcting it.
bool mhCanSettle(const Shift& shift, const RepairRights& rights);
// The sentence that says why the user may not put the hole right, none when
// they may.
std::optional<QString> mhRefusal(const MeterHole& hole, const RepairRights& rights);
bool mhCanRepair(const MeterHole& hole, const RepairRights& rights);
// The refusal shown on the card: none for a hole nothing can fill.
std::optional<QString> mhWhyNoRepair(const MeterHole& hole, const RepairRights& rights);

// The period's holes: repairable first, then by kind, then the later shift
// first. `rightsAt` gives the rights at a site.
QList<MeterHole> mhOrderHoles(QList<MeterHole> holes, const std::function<RepairRights(const QString& siteId)>& rightsAt);

// ---- texts of the hole card -------------------------------------------------

// "5 Mar 06:00 - Day - pending approval".
QString mhHoleShiftLine(const Shift& shift);
// What the hole lacks, in a sentence; `running`: the shift has not ended.
QString mhHoleSentence(const MeterHole& hole, bool running);
// "Read it in" (settled on the close-meters page) or "Open the logsheet".
bool mhHoleSettlesOnCloseMeters(const MeterHole& hole);

// ---- coverage cell ---------------------------------------------------------

enum class CoverTone { running, nothingRead, hole, complete };

CoverTone mhCoverTone(const ShiftCoverage& coverage);
// "still running · 3 of 8 closed · 2 owed so far", "no meter read at all", ...
QString mhCoverStatus(const ShiftCoverage& coverage);
// The cell's tooltip: the shift's start, " - ", Night or Day, a line break
// and the status.
QString mhCoverTooltip(const ShiftCoverage& coverage);

}  // namespace qrd
