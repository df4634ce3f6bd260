#pragma once
// The pace arithmetic of the logsheet, shared with the dashboard, report,
// downtime, machine-hours and tracker pages: which day a date-time falls on,
// which plan rows count for a day, how many minutes of stops fall inside a
// shift window, which meter readings are live, and the figures of one hour,
// one shift and one day against plan. Deterministic: `now` is always passed in.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <optional>

#include "app/core/instant.h"
#include "app/core/shift_window.h"
#include "app/records/downtime.h"
#include "app/records/enums.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/production_plan.h"
#include "app/records/production_transaction.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

// Where a shift's or day's target comes from.
enum class PlanSource { filed, capacity, none };

template <>
struct EnumTraits<PlanSource> {
    static constexpr std::string_view typeName = "PlanSource";
    static constexpr std::string_view list = "filed, capacity, none";
};

// The figures of one hour slot.
struct HourSummary {
    Instant hour{};
    bool hasShift = false;                  // a shift record exists for the hour
    HourState state = HourState::upcoming;
    qint64 loads = 0;                       // net loads
    double bcm = 0;
    std::optional<double> target{};         // the BCM an hour the sheet aims at
    bool captured = false;                  // some row is a load, reversal or correction
    bool stood = false;                     // some row says why the unit stood
    int breakMinutes = 0;                   // fatigue-break minutes inside the hour

    bool operator==(const HourSummary&) const = default;
};

// The figures of one shift.
struct ShiftSummary {
    qint64 loads = 0;
    double bcm = 0;
    std::optional<double> dueNow{};         // BCM expected by now
    std::optional<double> target{};         // the shift target as passed in
    int answered = 0;
    int reached = 0;                        // hours that are not upcoming
    int shiftHours = 0;                     // whole hours of the shift window
    QList<Instant> owedHours{};             // elapsed hours with neither a record nor a reason
    PlanSource source = PlanSource::none;
    std::optional<double> dayPlan{};
    std::optional<double> stillToHaul{};
    int hoursWithLoads = 0;

    bool operator==(const ShiftSummary&) const = default;
};

// The plan figures of one production day or shift.
struct DayPlanFigures {
    PlanSource source = PlanSource::none;
    std::optional<double> capacity{};
    std::optional<double> target{};
    std::optional<double> hourly{};         // BCM an hour
    std::optional<double> dueNow{};         // BCM expected by now

    bool operator==(const DayPlanFigures&) const = default;
};

// Planned BCM per material id, keys in the order they first appeared.
struct PlannedStreams {
    QList<std::pair<QString, double>> entries{};

    // The planned BCM of a material; 0 when it has none.
    double value(const QString& materialId) const;
    bool contains(const QString& materialId) const;
    QStringList keys() const;
    // The sum over every material.
    double total() const;
    // Adds to the material's entry, making it at the end when it is new.
    void add(const QString& materialId, double bcm);

    bool operator==(const PlannedStreams&) const = default;
};

namespace pace_math {

// Local midnight of the local date of (the instant less `hours` whole hours).
Instant productionDayOf(const Instant& instant, int hours);

// Local midnight of the instant's local date; a UTC value exactly at
// midnight keeps its own date, so stored dates read the same in every zone.
Instant calendarDayOf(const Instant& instant);
bool sameLocalDay(const Instant& a, const Instant& b);

// Planned BCM per material, in order of first appearance.
PlannedStreams plannedPerStream(const QList<ProductionPlan>& plans);

// The site's plan rows dated on any of the days, the first row of each
// day, material and scope.
QList<ProductionPlan> planRowsFor(const QList<ProductionPlan>& plans, const QList<Instant>& days,
                                  const QString& siteId);
// Some plan has the row's site, material and scope on the same local day.
bool planKeyTaken(const QList<ProductionPlan>& plans, const ProductionPlan& row);
// "<id>:<plannedBcm>:<notes>:<scope>", 1200 written as 1200.0 and no note as null.
QString planRevisionKey(const ProductionPlan& plan);

// Whole minutes of the stop inside the window; an open stop runs until
// `now`, at most until the window's end.
qint64 minutesInWindow(const Downtime& stop, const ShiftWindow& window, const Instant& now);
// Whole minutes of the window covered by any of the stops, once each.
qint64 unionMinutes(const QList<Downtime>& stops, const ShiftWindow& window, std::optional<Instant> now = std::nullopt);

// The readings no other reading supersedes, in list order.
QList<MachineMeterReading> liveReadingsOf(const QList<MachineMeterReading>& readings);

HourSummary hourSummaryOf(int breakMinutes, const Instant& hour, std::optional<double> target,
                          const TxRows& rows, bool hasShift, HourState state);

// The hours a shift still owes, oldest first: without a shift record none;
// otherwise every elapsed hour with no net loads above 0, no stood row, no
// fatigue-break minutes, that no stop covers (`coveredHours`). The running
// hour owes nothing yet.
QList<Instant> owedHoursOf(const QList<HourSummary>& hours, bool hasShift, const QList<Instant>& coveredHours = {});

// The elapsed hours (by `hourNow`) a stop covers whole: a stop of the whole
// site, or on every one of `unitIds` a stop of its own (none given: only a
// whole-site stop covers). Open stops run until `asOf`.
QList<Instant> coveredHoursOf(const QList<Instant>& hours, const Instant& hourNow, const QStringList& unitIds,
                              const QString& siteId, const QList<Downtime>& stops, const Instant& asOf);

// `shiftHours` is the window's whole hours; `coveredHours` the hours a stop
// covers, which owe nothing.
ShiftSummary shiftSummaryOf(std::optional<double> dayPlan, int shiftHours, std::optional<double> hourlyTarget,
                            const QList<HourSummary>& hours, std::optional<double> stillToHaul,
                            std::optional<double> shiftTarget, PlanSource source,
                            const QList<Instant>& coveredHours = {});

DayPlanFigures dayPlanFigures(std::optional<double> bcmPerHour, int excavators, bool planFiled, int hoursReached,
                              std::optional<double> productiveHours, bool started, double planTotal,
                              int hourCount = 24);

namespace detail {

// The reading of that shift, machine and kind captured last; on equal
// capture times the later one in the list. Pass live readings.
std::optional<MachineMeterReading> latestFor(const QString& shiftId, const QString& machineId, MeterKind meterKind,
                                             const QList<MachineMeterReading>& readings);

}  // namespace detail
}  // namespace pace_math
}  // namespace qrd
