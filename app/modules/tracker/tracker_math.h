#pragma once
// The arithmetic of the month plan: how a site's filed plan rows become a
// grid of figures per stream and day, how coal figures are shown in tonnes,
// how the derived streams follow the base stream, how a range is filled or
// cleared, how a month total is spread over the working days, how a month's
// pace is judged, how the rest of a target is spread again over the days
// left, how last month is copied, and which rows a save writes.
//
// Every function takes plain values and answers new ones: none reads the
// clock, the mirror or the controller, and none changes its arguments.
// Grid figures are in BCM unless a function says it takes shown figures
// (tonnes for a coal stream of a site that plans coal in tonnes).
//
//   const TrackerGrid stored = tracker_math::monthGrid(rows, month);
//   const auto spread = tracker_math::spreadMonth(kept, month, {}, {6, 7}, 31000);
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/production_plan.h"

namespace qrd {

// One cell of the plan: a stream (its material id) on a day of the month.
struct CellKey {
    int day = 0;  // 1 to the month's length
    QString materialId{};

    bool operator==(const CellKey&) const = default;
};

inline size_t qHash(const CellKey& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.day, key.materialId); }

// Figures by cell; a cell without a figure is absent.
using TrackerGrid = QHash<CellKey, double>;

// The key of a filed plan row: its stream, its day of the month and its scope
// (a whole-day row or a row for one shift).
struct RowKey {
    QString materialId{};
    int day = 0;
    PlanScope scope = PlanScope::both;

    bool operator==(const RowKey&) const = default;
};

inline size_t qHash(const RowKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.materialId, key.day, static_cast<int>(key.scope));
}

// The month's filed rows, one per row key.
using RowIndex = QHash<RowKey, ProductionPlan>;

// How last month's plan is copied: each day takes last month's figure of the
// same day, or every day takes each stream's last figure of last month.
enum class CopyMode { sameDayOfMonth, carryLastValue };

template <>
struct EnumTraits<CopyMode> {
    static constexpr std::string_view typeName = "CopyMode";
    static constexpr std::string_view list = "sameDayOfMonth, carryLastValue";
};

// "CopyMode.sameDayOfMonth", "CopyMode.carryLastValue".
QString copyModeText(CopyMode mode);

// Where a stream (or a group of streams) stands in its month, in shown units.
struct MonthPace {
    double actualToDate = 0;                     // over the closed days
    bool calendarDays = false;                   // no planned day is left: daysLeft counts calendar days
    int daysLeft = 0;
    std::optional<double> forecast{};            // none until a planned day has closed
    bool monthClosed = false;                    // no day is left
    std::optional<double> neededPerDay{};        // none when no day is left
    double planToDate = 0;                       // over the closed days
    std::optional<double> plannedPerDayLeft{};   // none when no planned day is left
    double target = 0;
    double varianceToDate = 0;                   // actual less plan; below 0 when behind

    bool operator==(const MonthPace&) const = default;
};

// One day's figures added up by the kind of their stream; tcm is all material
// moved that is not coal.
struct DayChecks {
    double coal = 0;
    double rehandle = 0;
    double tcm = 0;
    double waste = 0;

    bool operator==(const DayChecks&) const = default;
};

// A month total spread over the working days.
struct MonthSpread {
    double each = 0;           // every working day but the last: a whole multiple of 10
    double last = 0;           // the last working day: the remainder
    QMap<int, double> perDay;  // every day not kept: 0 on a day not worked
    int workingDays = 0;

    bool operator==(const MonthSpread&) const = default;
};

// The rest of a target spread again over the planned days still open.
struct Respread {
    int days = 0;              // the days that receive a figure
    double each = 0;
    double last = 0;
    QMap<int, double> perDay;  // those days only

    bool operator==(const Respread&) const = default;
};

// One row a save writes: inserted as a new row, or replacing the filed one.
struct PlanWrite {
    bool isNew = false;
    ProductionPlan row{};

    bool operator==(const PlanWrite&) const = default;
};

namespace tracker_math {

// Two figures closer than this are the same figure.
inline constexpr double kSame = 0.005;

// ---- dates and grids ----------------------------------------------------------

// The number of days (28 to 31) of the month that holds the date.
int daysInMonth(const QDate& month);
// Local midnight of the day of the date's month.
Instant planDateOf(const QDate& month, int day);
// The rows that count for the month, each with its key, in the order given:
// a row dated outside the month is passed over, and of several rows with one
// key only the first counts. A row's date is its local calendar date (a UTC
// midnight keeps its own date).
QList<std::pair<RowKey, ProductionPlan>> uniqueRows(const QList<ProductionPlan>& rows, const QDate& month);
// The counting rows by key.
RowIndex rowIndex(const QList<ProductionPlan>& rows, const QDate& month);
// Each cell the sum of the counting rows of its day and stream over the
// three scopes (a whole-day row and shift rows of one day add up).
TrackerGrid monthGrid(const QList<ProductionPlan>& rows, const QDate& month);
// The stream's figures of days 1 to `days` added up.
double streamTotal(const TrackerGrid& grid, const QString& materialId, int days);

// ---- units --------------------------------------------------------------------

// Coal of a site that plans in tonnes, with a density above 0: the BCM as
// tonnes to 0.1 t. Anything else is shown as stored.
double toDisplay(MaterialKind kind, PlanCoalUnit unit, double bcm, double density);
// The other way: shown tonnes as BCM to 0.01.
double toStored(MaterialKind kind, PlanCoalUnit unit, double shown, double density);
// The figure a tracker field holds ("1,200" and " 1 200 " are 1200, "12,5"
// is 125); none for a text that holds no number, which is not 0.
std::optional<double> typedFigure(const QString& text);

// ---- editing grids (each answers a new draft grid) ------------------------------

// The derived streams (rehandle, then blast gain) of the given days set from
// the base stream's figure (its draft, else its filed figure) times their
// fraction (0.12 is 12 %), to 0.01. A signed day and an overridden cell are
// left alone; a rule figure that equals the filed one drops the draft.
TrackerGrid applyRules(const TrackerGrid& drafts, const std::optional<QString>& baseId,
                       const std::optional<QString>& blastGainId, std::optional<double> blastGainPct,
                       const QList<int>& days, const TrackerGrid& stored, const QSet<int>& signedDays,
                       const QSet<CellKey>& overridden, const std::optional<QString>& rehandleId,
                       std::optional<double> rehandlePct);
// The value put into every unsigned day from `from` to `to`; with onlyEmpty
// only into days without a draft and without a filed figure.
TrackerGrid fillRange(const TrackerGrid& drafts, const QString& materialId, int from, int to,
                      const TrackerGrid& stored, const QSet<int>& signedDays, double value, bool onlyEmpty);
// Every unsigned day from `from` to `to` emptied: a filed day gets a draft of
// 0 (saving files the zero), an unfiled one loses its draft.
TrackerGrid clearFrom(const TrackerGrid& drafts, const QString& materialId, int from, int to,
                      const TrackerGrid& stored, const QSet<int>& signedDays);

// ---- spreading (shown figures) --------------------------------------------------

// The total, less what the kept days hold, over the days worked (not kept,
// not skipped, not on a weekday off, 1 Monday to 7 Sunday): whole tens each,
// the last working day the remainder. None without a working day.
std::optional<MonthSpread> spreadMonth(const QMap<int, double>& kept, const QDate& month, const QSet<int>& skipped,
                                       const QSet<int>& weekdaysOff, double total);
// The target, less the actual to date and what the signed days after the
// closed ones hold, over the unsigned days after the closed ones that carry
// plan. None without such a day.
std::optional<Respread> respread(int lastClosedDay, const QSet<int>& signedDays, const QList<double>& plannedPerDay,
                                 double actualToDate, double target);
// What copying last month's plan would put into this month, in BCM.
TrackerGrid copyLastMonth(const TrackerGrid& lastGrid, int lastMonthDays, int days, const QSet<int>& skipDays,
                          CopyMode mode);

// ---- judging a month (shown figures) -----------------------------------------------

// The pace of a stream or a group over per-day lists (element 0 is day 1).
MonthPace monthPace(const QList<double>& actualPerDay, int closedDays, const QList<double>& plannedPerDay,
                    double target);
// The day's figures added up by the kind of their stream.
DayChecks dayChecks(const TrackerGrid& grid, int day, const QHash<QString, MaterialKind>& kindById);
// For every index both lists have, the second's element less the first's.
QList<double> varianceCum(const QList<double>& first, const QList<double>& second);
// The day's figures of the given streams added up.
double placedForMachineDays(const TrackerGrid& grid, int day, const QSet<QString>& streams);

// ---- saving ---------------------------------------------------------------------

// The note of a cell as typed, or none when its note was not changed.
using NoteOf = std::function<std::optional<QString>(const CellKey&)>;
// The rows a save writes for the changed cells (their new figures, in BCM),
// by day and then stream: each cell's whole-day row (replaced when its figure
// or note changed, a new row when there was none and the figure is above 0),
// then its day and night rows written again as 0 when they held a figure.
QList<PlanWrite> planWrites(const TrackerGrid& cells, const RowIndex& rowIndex, const QDate& month,
                            const NoteOf& noteOf, const QString& orgId, const QString& siteId);
// The days on which one of the cells has a day or night row above 0: the days
// whose shift split a save replaces with a whole-day row.
QSet<int> splitDaysReplaced(const QList<CellKey>& cells, const RowIndex& rowIndex);

// ---- small shared rules -----------------------------------------------------------

// Half away from zero, to the given number of decimals.
double roundTo(double value, int decimals);
// The grid's figure of the cell, 0 when absent.
inline double figureAt(const TrackerGrid& grid, const CellKey& key) { return grid.value(key, 0.0); }
// Two month targets are the same when both are absent, or both present and
// within kSame of each other.
inline bool sameTarget(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) return !a && !b;
    return std::abs(*a - *b) <= kSame;
}

}  // namespace tracker_math
}  // namespace qrd
