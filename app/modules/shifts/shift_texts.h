#pragma once
// The words, columns and hours the shifts page and the shift editor show,
// and the editor's window and checks. Free of widgets and of the clock.
//
//   shifts::typeText(ShiftKind::day, CrewCode::B)   // "Day - B"
//   shifts::windowOf(QDate(2026, 3, 5), ShiftKind::night, 6, 12)  // 18:00 to 06:00 the next day
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd::shifts {

// ---- the shifts page --------------------------------------------------------------

inline const QString kSearchHint = QStringLiteral("Date, site, clerk or supervisor");
inline const QString kNoMatch = QStringLiteral("Nothing matches that search");
inline const QString kNoShifts = QStringLiteral("No shifts opened yet");
inline const QString kReadOnly = QStringLiteral("READ ONLY");
inline const QString kReadOnlyTip =
    QStringLiteral("You can read the shifts; opening or approving one needs shift rights.");
inline const QString kChangeStatus = QStringLiteral("Change status");
inline const QString kOpenLogsheet = QStringLiteral("Open logsheet");
inline const QString kEditAndRoster = QStringLiteral("Edit and roster");
inline const QString kView = QStringLiteral("View");
inline const QString kNotRostered = QStringLiteral("Not rostered");
inline constexpr int kNarrowWidth = 600;
inline constexpr int kSkeletonColumns = 6;

// "12 shifts".
QString countText(qsizetype visible);
// "Day" or "Night", then " - " and the crew letter when there is a crew.
QString typeText(ShiftKind kind, std::optional<CrewCode> crew);
// The instant in local time as "06:00".
QString hhmm(const Instant& at);
// "06:00 - 18:00" in local time.
QString hoursText(const Instant& start, const Instant& end);
// What moving a shift to `target` is called: "Start capture", "Send for
// approval", "Approve", "Close".
QString moveLabel(ShiftStatus target);
// Side margins of the page and the editor: 20 from 600 px, else 12.
int sideMargin(int width);

// One column of the shifts grid.
struct ShiftColumn {
    QString key;
    QString header;
    int width;  // when none is stored
    bool sortable;
};
// DATE, SITE, SHIFT, HOURS, TALLY CLERK, SUPERVISOR, CREW ON SHIFT, STATUS
// and the actions column, in that order.
QList<ShiftColumn> columns();
// Each column's width for a grid `room` wide: a stored width (never the
// actions column's), else the default. While no width at all is stored the
// tally clerk takes what the others leave (at least its 200).
QList<int> columnWidths(const QList<ShiftColumn>& columns,
                        const std::function<std::optional<qreal>(const QString&)>& stored, bool anyStored, int room);

// One sort column: a tapped header sorts ascending, a second tap flips it;
// several are kept in the order they were tapped.
struct SortKey {
    QString key;
    bool ascending = true;
    bool operator==(const SortKey&) const = default;
};
QList<SortKey> toggledSort(QList<SortKey> sort, const QString& key);
// The header text with its sort mark: an arrow, and the column's place in
// the sort when several columns sort.
QString sortedHeader(const QString& header, const QString& key, const QList<SortKey>& sort);

// ---- the shift editor -------------------------------------------------------------

inline const QString kChooseSite = QStringLiteral("Choose the site this shift runs at.");
inline const QString kNameClerk = QStringLiteral("Name the Tally Clerk accountable for capture.");
inline const QString kSignedOff =
    QStringLiteral("This shift has been signed off. Changing it needs permission to approve a logsheet.");
inline const QString kNeedsOpen = QStringLiteral("Changing this shift needs shift.open at this site.");
inline const QString kNoOrganisation =
    QStringLiteral("This account belongs to no organisation, so a new shift cannot be opened.");
inline const QString kAccountableTitle = QStringLiteral("Accountable for this shift");
inline const QString kAccountableLine =
    QStringLiteral("FR-SHF-01. The clerk captures the numbers; the supervisor signs for them.");
inline const QString kRosterLine = QStringLiteral(
    "Separate from the two names above: those two are accountable for the record, this is who worked it.");
inline const QString kNobodyRostered = QStringLiteral("Nobody rostered yet.");
inline const QString kWeatherHint = QStringLiteral("Rain stopped loading 09:00-10:30");
inline constexpr int kEditorMaxWidth = 720;

// A shift's hours as instants in UTC.
struct ShiftHours {
    Instant start;
    Instant end;
};
// The window of a shift on `date` (its calendar day in the computer's zone):
// a day shift from the day start hour, a night shift from the day start hour
// plus the shift length (past 23 on the next day), each lasting the shift
// length.
ShiftHours windowOf(QDate date, ShiftKind kind, int dayStartHour, int shiftHours);
// "Runs 18:00 to 06:00, from NPIT configuration. A night shift crossing
// midnight still belongs to the date it started."; "the site" without a code.
QString windowLine(const ShiftHours& hours, const std::optional<QString>& siteCode);
// The first thing a shift lacks: its site, then its tally clerk.
std::optional<QString> validate(bool siteChosen, bool clerkChosen);
// The text trimmed; none when nothing is left.
std::optional<QString> trimmedOrNone(const QString& text);
// "Crew A" ... for the crew pickers; "CREW A" on a roster row's chip.
QString crewLabel(CrewCode crew);

}  // namespace qrd::shifts
