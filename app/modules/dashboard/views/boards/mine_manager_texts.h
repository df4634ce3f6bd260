#pragma once
// The mine manager board's rules: what each card says and shows for a set
// of figures, as plain values. Each card's content is also the list of
// inputs the board keeps it by: two equal contents draw the same card. No
// widget is made here; the board turns these into its cards.
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/machines_table.h"
#include "app/components/cards/owed_list.h"
#include "app/modules/dashboard/views/boards/mine_manager_figures.h"

namespace qrd::mine_manager {

inline const QString kDash = QStringLiteral("\u2014");

// ---- words ----

// "Jan" to "Dec"; "Mon" to "Sun".
QString monthWord(int month);
QString weekdayWord(const QDate& day);
// "Mon 5 Mar".
QString dayLabel(const QDate& day);
// "Mar 2026".
QString monthLabel(const QDate& day);
// "on plan", "close", "behind", "no target".
QString standingWord(PlanStanding standing);
// The count and the word, singular for exactly 1: "1 machine", "2 machines".
QString counted(qint64 n, const QString& one, const QString& many);
// The local date of a local midnight (a production day).
QDate localDate(const Instant& day);

// ---- the production tiles and the streams card ----

// A stat tile's words. The production tiles and the diesel tiles each keep
// one such value as their inputs.
struct TileContent {
    QString value;
    std::optional<QString> unit{};
    std::optional<QString> footer{};
    std::optional<QString> badge{};    // the chip's text
    std::optional<double> gauge{};     // the achievement gauge's percent
    PlanStanding standing = PlanStanding::none;
    bool operator==(const TileContent&) const = default;
};

// "rate carried from Feb 2026", then "unconfirmed"; none without factors.
QStringList rateCaveats(const std::optional<MonthFactors>& factors);
// A one-day or shift window; a window of two days or more takes the range form.
TileContent planTile(const MineManagerFigures& f);
TileContent actualTile(const MineManagerFigures& f);
TileContent varianceTile(const MineManagerFigures& f);
TileContent achievementTile(const MineManagerFigures& f);
// Some shift of the site waits for approval or ended without being sent up.
bool provisional(const MineManagerFigures& f);

struct StreamsContent {
    bool started = false;
    std::optional<QString> subtitle{};
    QList<KindRow> rows{};
    bool operator==(const StreamsContent&) const = default;
};
StreamsContent streams(const MineManagerFigures& f);

// ---- the production chart ----

enum class ChartMode { byHour, byDay, tooLong };

struct ChartFrame {
    ChartMode mode = ChartMode::byHour;
    QString title;
    QString subtitle;
    int bars = 24;                        // the skeleton's columns
    std::optional<double> labelInterval{};
    bool operator==(const ChartFrame&) const = default;
};
ChartFrame chartFrame(int windowDays, std::optional<MaterialKind> stream, bool compact);
// "BCM per hour" or "BCM per day", with " · " and the stream in lower case.
QString chartSubtitle(std::optional<MaterialKind> stream, bool byDay);
// "Total", "Waste", "Coal", "Rehandle".
QString streamLabel(std::optional<MaterialKind> stream);
// "capacity" when no started day is filed and one is on capacity; else "plan".
QString rangeTargetWord(const DashboardAggregate::PlanDays& days);
HourPoint hourPoint(const HourSummary& hour);
HourPoint dayPoint(const DaySummary& day, bool compact);

struct ChartContent {
    std::optional<MaterialKind> stream{};
    bool tooLong = false;
    bool byDay = false;
    std::optional<QString> siteCode{};
    bool hourTappable = false;
    QString planWord;
    bool compact = false;
    QList<HourPoint> points{};
    bool operator==(const ChartContent&) const = default;
};

// ---- downtime and stops ----

// "3 – 5 Mar"; "28 Feb – 3 Mar".
QString rangeLabel(const QList<Instant>& days);
QString downtimeTitle(const MineManagerFigures& f);

struct DowntimeContent {
    QString title;
    bool empty = false;
    bool noStops = false;
    qint64 operationalMinutes = 0;
    qint64 engineeringMinutes = 0;
    qint64 pitMinutes = 0;
    double operationalLost = 0;
    double engineeringLost = 0;
    QString footer;
    // "all:<cause>:<minutes>" then "pit:<cause>:<minutes>".
    QStringList causes{};
    bool operator==(const DowntimeContent&) const = default;
};
// The operational and engineering minutes are the stops' whole minutes.
DowntimeContent downtime(const MineManagerFigures& f);
// "pit stopped 1h 5m".
QString pitLine(qint64 minutes);
inline const QString kNoStopsLine = QStringLiteral("Operational 0m · Engineering 0m · pit 0m · no stops recorded");

// "<id>|<machine>|<fleet no>|<cause>|<description>|<stopped>|<resumed>", "null" for what is absent.
QString stopSignature(const Downtime& stop, const QHash<QString, Machine>& machines);

struct StopsContent {
    bool openDowntime = false;
    std::optional<double> cap{};
    bool clockRelative = false;
    bool pending = false;
    QStringList open{};   // the open stops' signatures
    QStringList older{};  // the older ones'
    bool operator==(const StopsContent&) const = default;
    // Every input in one number: a new one starts the card's rows again.
    qint64 signature() const;
};
StopsContent stops(const MineManagerFigures& f, bool openDowntime, std::optional<double> cap);

// ---- the machines card ----

// "Mon 2 – Thu 5 Mar"; "Fri 27 Feb – Tue 3 Mar".
QString spanLabel(const QDate& first, const QDate& last);
QString settledCaption(const DashboardAggregate::SettledUtilisation& settled);

struct MachinesContent {
    MachinesView view = MachinesView::classes;
    QList<ClassRow> classRows{};
    QList<MachineWindowRow> machineRows{};
    QMap<MachineBucket, int> idle{};
    std::optional<QString> note{};
    QString footer;
    bool operator==(const MachinesContent&) const = default;
};
MachinesContent machines(const MineManagerFigures& f, MachinesView view);

// ---- diesel ----

// Diesel could not be read and nothing of it is known.
bool dieselUnread(const MineManagerFigures& f);
// An issue, or transferred or delivered litres.
bool dieselCaptured(const MineManagerFigures& f);
// The text with " · site figure" when a section is chosen.
QString siteNote(const QString& text, const std::optional<QString>& section);
TileContent dieselIssuedTile(const MineManagerFigures& f);
TileContent dieselLphTile(const MineManagerFigures& f);
TileContent dieselBcmTile(const MineManagerFigures& f);
TileContent dieselChecksTile(const MineManagerFigures& f);

struct BurnContent {
    bool noRows = false;
    bool unread = false;
    bool noMedians = false;
    bool openReports = false;
    std::optional<QString> moreLine{};
    QList<BurnBar> bars{};
    QStringList notes{};
    bool operator==(const BurnContent&) const = default;
};
BurnContent burn(const MineManagerFigures& f, bool openReports);

// ---- "Waiting on me" ----

enum class WaitingTap { none, shifts, yesterday, logsheet, sync };

struct WaitingRow {
    QString title;
    int count = 0;
    OwedSeverity severity = OwedSeverity::info;
    std::optional<QString> detail{};
    WaitingTap tap = WaitingTap::none;
    bool operator==(const WaitingRow&) const = default;
};

struct WaitingContent {
    QList<WaitingRow> rows{};
    std::optional<QString> siteCode{};
    std::optional<Instant> firstMissing{};
    bool yesterdayOpensShifts = false;
    bool sync = false;
    bool confirm = false;
    bool operator==(const WaitingContent&) const = default;
};

// "Thu 5 Mar · waiting 30 h".
QString waitingFor(const UnsignedShift& shift);
// "Day shift", "Night shift", "Day and night shifts".
QString kindsWord(const QList<ShiftKind>& kinds);
// "Day shift approved, the other did not run"; "both shifts approved".
QString approvedWords(const SignedDay& day);
WaitingContent waiting(const MineManagerFigures& f, bool openShifts, bool openLogsheet, bool canConfirm, bool sync);

}  // namespace qrd::mine_manager
