#pragma once
// What the two shift boards list as still standing between the shift and
// sending it up ("Before you close" on the shift supervisor's board, "Still
// owed" on the tally clerk's), and the words of the "Down now" card: pure
// rules over plain values. A row names the page that settles it (`OwedTap`);
// the board binds that to the shell.
//
//   const QList<OwedLine> rows = shift_owed::beforeYouClose(facts);
//   list->setItems(bind(rows));
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/components/cards/owed_list.h"
#include "app/core/instant.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/records/downtime.h"
#include "app/records/machine.h"
#include "app/records/shift.h"

namespace qrd {

class ShiftSupervisorSource;

// Where a row's tap leads.
enum class OwedTap {
    none,
    logsheetAt,            // the logsheet at `hour`
    closeMeters,           // the meter round of the window's shift
    previousCloseMeters,   // the meter round of the previous shift
    syncNow,               // one sync sweep
    meterRecord,           // the meter record of the shift, else machine hours
    meterRecordElseReports,  // the meter record of the shift, else the reports
    downtime,              // the downtime page
};

struct OwedLine {
    QString title{};
    int count = 0;
    OwedSeverity severity = OwedSeverity::info;
    std::optional<QString> detail{};
    bool pending = false;
    OwedTap tap = OwedTap::none;
    std::optional<Instant> hour{};  // for logsheetAt

    bool operator==(const OwedLine&) const = default;
};

// What both owed cards read.
struct OwedFacts {
    bool live = true;
    std::optional<QString> siteCode{};
    bool openLogsheet = false;
    bool openMachineHours = false;
    bool openDowntime = false;
    bool hasSync = false;
    bool referencePending = false;
    std::optional<QString> shiftRowId{};
    std::optional<QString> previousShiftId{};
    QList<Machine> closings{};
    QList<Machine> openings{};
    QList<Machine> previousClosings{};  // the board keeps it only while live
    QList<StopConflict> contested{};
    QList<Instant> missingHours{};
    int pushesOpen = 0;
    QList<Downtime> openStops{};
    QList<Downtime> olderStops{};
    int pendingWrites = 0;
    int rejectedWrites = 0;
    std::optional<QString> rejectionNotice{};
    Instant hourInView{};
    QHash<QString, Machine> machines{};

    // The site code is known and the logsheet may be opened.
    bool logsheetReachable() const { return siteCode.has_value() && openLogsheet; }
};

namespace shift_owed {

// The fleet numbers of the first `shown` machines joined by ", ", then "+n"
// for the rest; none for an empty list.
std::optional<QString> fleetWords(const QList<Machine>& machines, int shown);
// "whole pit", the fleet number, or "a machine".
QString stopName(const Downtime& stop, const QHash<QString, Machine>& machines);
// The first three stops' words (open ones "<name> since HH:mm", older ones
// "<name> unclosed since Mon 3 Feb"), then "+n"; none without a stop.
std::optional<QString> stopWords(const QList<Downtime>& open, const QList<Downtime>& older,
                                 const QHash<QString, Machine>& machines);
// "Previous shift · Day Mon 3 Feb · approved · 1,234.5 of 1,500.0 BCM · left 265.5".
QString previousWords(const PreviousShiftLine& line);
// The shift supervisor's "Before you close" rows, in their order.
QList<OwedLine> beforeYouClose(const OwedFacts& f);
// The tally clerk's "Still owed" rows, in their order.
QList<OwedLine> stillOwed(const OwedFacts& f);
// The send block, or the line that says nothing blocks.
QString beforeYouCloseSubtitle(const std::optional<QString>& sendBlock);

// "1h 30m" of a duration in hours, to the nearest whole minute.
QString hm(double hours);
// The "Down now" caption: "Operational 0h 10m · Engineering 1h 05m", or
// "no stop time on this shift yet" with no stop time and no open stop.
QString downCaption(qint64 operationalMinutes, qint64 engineeringMinutes, bool anyOpen);

// ---- reading the source and binding the taps (the boards')

struct OwedFlags {
    bool openLogsheet = false;
    bool openMachineHours = false;
    bool openDowntime = false;
};
// What both owed cards read of the source, at the board's hour.
OwedFacts factsOf(const ShiftSupervisorSource& source, OwedFlags flags, const Instant& hourInView);

using ShowLogsheetAt = std::function<void(const Instant& hour, const QString& siteCode)>;
// The rows as owed items, each tap leading where its row says.
QList<OwedItem> itemsOf(const QList<OwedLine>& lines, const OwedFacts& facts, ShiftSupervisorSource& source,
                        const ShowLogsheetAt& showLogsheet);

}  // namespace shift_owed

}  // namespace qrd
