#pragma once
// The dashboard aggregate: every figure of the role dashboards and of the
// shift report, worked out from the records of one scope (a site, an optional
// logsheet section and a window of a shift, a day or several days).
//
// Two hosts hold the records: the dashboard's scope controller and the shift
// report's board. Each implements `AggregateHost` and owns one
// `DashboardAggregate` over itself. The aggregate reads its inputs only
// through the host, computes each figure on its first read and keeps it in a
// memo until an input changes; it writes nothing back and reads no clock of
// its own (the host gives `now`).
//
// Adding a family of figures (downtime, hours, fleet, diesel, owed items):
// declare its members in a section of the class below and define them in a
// source file of their own beside this one. A figure keeps its value with
// `memoize` (or `memoizeQuarter` when it measures open stops to the present
// quarter hour) under its own key; a figure without a key reads memoised
// figures and is worked out again on every read. A computation may read other
// figures: nested reads meet the same inputs and never empty the map that
// the outer read is filling. A memo holds copies: a large summary built once
// per input state is kept as a shared pointer to const (as `agg` keeps the
// production sums) and handed out so. Shared arithmetic is in `dashboard_math`.
//
// Keys taken so far (main memo): "shiftRow"; "agg", "k1" to "k4"; "todaysPlan",
// "dayPlan", "shiftPlan", "planByKind", "monthFactors", "dayFigures",
// "dayPlans", "capacity", "planSource", "k9", "hoursReached", "k11", "k12",
// "k13", "k13|<kind>", "planDays", "monthsWithoutRate", "k10card", "k14",
// "k14kind|<kind>", "kday|<kind>" ("kday|null" for all kinds); "stopFloor",
// "liveStopFloor", "knownShifts"; "hours", "windowShifts", "k43bucket", "k41",
// "k41settled"; "k29|<hour slot>|<true or false>", "liveReadings", "p7rows",
// "p7in|<bucket>", "p7idle|<bucket>"; "k47", "k51", "yesterday", "k52", "k62",
// "rosters", "k49opening", "k49closing", "k49previous"; "dz.totals",
// "dz.holders", "dz.holders.now", "dz.burn", "dz.med", "dz.insights", "dz.bcm",
// "dz.lph"; "k14byKind|<hour slot>", "k16|<excavator>|<hour slot>|<stop id or
// null>", "k16row|<excavator>", "k16through|<excavator>|<hour slot>",
// "k17|<excavator>|<hour slot>", "k32|<excavator>|<hour slot>",
// "materials|<excavator>|<hour slot>", "liveMaterial|<excavator>|<hour slot>",
// "truckFactors"; "k30|<hour slot>|<true or false>", "excavators",
// "mineExcavators", "othersLines"; the shift report's counted rows
// "shiftReport|<shift id>|<cut-off in microseconds>", "shiftReport|report".
// The scope controller keeps its sections under "sections". Quarter memo:
// "downtime", "downtimeDays", "openClock", "k37", "k38", "k39", "k48",
// "k16down|<excavator>|<hour slot>".
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "app/core/factors_lookup.h"
#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/core/machine_window_row.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/core/stop_hours.h"
#include "app/core/diesel_figures.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/records/records.h"

namespace qrd {

// ---- Shared arithmetic -------------------------------------------------------------------------

namespace dashboard_math {

// A figure to one decimal: times 10, rounded to the nearest whole number
// (halves away from zero), divided by 10. A value that is not finite stays.
double q(double x);
// The plain sum; 0 for none.
double sum(const QList<double>& values);
// The key of an hour in every map by hour: milliseconds since the epoch of the
// hour's start.
inline qint64 slot(const Instant& t) { return t.msecsSinceEpoch(); }
// False without `b`; else whether the two are the same moment.
bool sameInstant(const Instant& a, const std::optional<Instant>& b);
// Floored to a multiple of 15 minutes counted from the epoch; the value keeps
// its zone.
Instant quarterHourFloor(const Instant& t);
// A section or block name as the figures compare it: trimmed and lower-cased,
// none when empty.
std::optional<QString> sectionKey(const std::optional<QString>& name);

}  // namespace dashboard_math

// ---- The host ----------------------------------------------------------------------------------

// What the aggregate reads of its host; nothing else reaches it. Every member
// is read on demand, so a host answers from its current state. Clock values
// are local instants.
//
// The memo keys on `filterKey`, `revision`, `hourNow` and the input weight
// (the lists' lengths, each times its weight), so a host raises `revision`
// whenever its lists change; the weight catches a change that reached a list
// without one. The weight reads every list's length and the two maps' sizes
// on every memoised read: keep those members cheap.
class AggregateHost {
public:
    virtual ~AggregateHost() = default;

    // ---- scope and clock

    // The day start hour and shift length of the scope's site.
    virtual ShiftSpec spec() const = 0;
    virtual Instant now() const = 0;
    // `now` floored to its local clock hour.
    virtual Instant hourNow() const = 0;
    // `now` floored to the quarter hour.
    virtual Instant quarterNow() const { return dashboard_math::quarterHourFloor(now()); }
    // The window of the scope.
    virtual ShiftWindow window() const = 0;
    // The scope's site; empty without one.
    virtual QString siteId() const = 0;
    // The chosen logsheet section, trimmed and lower-cased; none when none is
    // chosen (always none on the shift report).
    virtual std::optional<QString> section() const = 0;
    // The identity of the scope: a change empties the memos and the window days.
    virtual QString filterKey() const = 0;
    // Raised by the host whenever its lists change.
    virtual qint64 revision() const = 0;
    virtual QHash<QString, Material> materialById() const = 0;
    virtual QHash<QString, Machine> machineById() const = 0;
    // The shift just before the window, when known.
    virtual std::optional<QString> previousShiftId() const = 0;

    // ---- read only by figures of the dashboard boards (fleet counts, resuming
    // a stop, the send gate); the shift report leaves them as they are

    // Fewer than 10 whole minutes of the current clock hour have passed.
    virtual bool hourYoung() const { return false; }
    virtual std::optional<QString> userId() const { return std::nullopt; }
    // "logsheet.capture", "logsheet.approve", "shift.open" in the session's scope.
    virtual bool holdsCapture() const { return false; }
    virtual bool canApprove() const { return false; }
    virtual bool mayOpenShift() const { return false; }
    // "logsheet.capture", "logsheet.approve" at a site.
    virtual bool holdsCaptureAt(const QString& siteId) const {
        (void)siteId;
        return false;
    }
    virtual bool canApproveAt(const QString& siteId) const {
        (void)siteId;
        return false;
    }
    // "shift.open" at a site.
    virtual bool mayOpenShiftAt(const QString& siteId) const {
        (void)siteId;
        return false;
    }
    // The device can reach the server (the sync service is not offline). The
    // shift report, which never reads the send gate, says yes.
    virtual bool online() const { return true; }

    // ---- store lists (current rows only: no ended transaction, no voided stop)

    virtual const QList<ProductionTransaction>& tx() const = 0;
    // Current logsheet lines; the ended ones are `retiredLines`.
    virtual const QList<LogsheetLine>& lines() const = 0;
    virtual const QList<LogsheetLine>& retiredLines() const = 0;
    virtual const QList<Downtime>& stops() const = 0;
    virtual const QList<MachineShiftHours>& hours() const = 0;
    virtual const QList<Rollover>& rollovers() const = 0;
    virtual const QList<ProductionPlan>& plans() const = 0;
    virtual const QList<MachineMeterReading>& readings() const = 0;
    virtual const QList<SiteFactors>& factors() const = 0;
    virtual const QList<TruckClassFactor>& truckFactors() const = 0;
    virtual const QList<MachineFactor>& machineFactors() const = 0;
    virtual const QList<SiteBreak>& siteBreaks() const = 0;
    // The site's shifts that the figures aggregate.
    virtual const QList<Shift>& shiftsInWindow() const = 0;
    // The site's recently known shifts (sign-off, the previous shift).
    virtual const QList<Shift>& recentShifts() const = 0;
    // Shifts of open stops outside the shifts read; null for a host without
    // the list (the shift report), whose weight then leaves the term out.
    virtual const QList<Shift>* stopShifts() const { return nullptr; }
    // The signed-in user's postings; null for a host without the list.
    virtual const QList<UserSite>* postings() const { return nullptr; }
    virtual const QList<DieselTank>& dieselTanks() const = 0;
    virtual const QList<DieselSheet>& dieselSheets() const = 0;
    virtual const QList<DieselMovement>& dieselMoves() const = 0;
};

// ---- Value types of the figures ------------------------------------------------------------------

// Actual production judged against a plan.
struct Achievement {
    double actual = 0;
    std::optional<double> plan{};      // one decimal
    std::optional<double> variance{};  // actual less plan, one decimal
    std::optional<double> percent{};   // one decimal
    PlanStanding standing = PlanStanding::none;
    bool live = false;                 // the window is still running

    bool operator==(const Achievement&) const = default;
};

// The capacity the plan card shows.
struct CardCapacity {
    double bcm = 0;         // one decimal
    bool estimate = false;  // from the site's register: no excavator is on the sheet yet

    bool operator==(const CardCapacity&) const = default;
};

// One production day of the window.
struct DaySummary {
    Instant day{};  // local midnight
    HourState state = HourState::upcoming;
    double bcm = 0;               // one decimal
    std::optional<double> plan{}; // one decimal
    qint64 loads = 0;
    bool hasShifts = false;       // the window holds a shift of the day

    bool operator==(const DaySummary&) const = default;
};

// The production lost to stops over the window, priced at each machine's
// BCM an hour.
struct LossEstimate {
    double engineeringBcm = 0;  // one decimal
    double operationalBcm = 0;  // one decimal: every cause but engineering
    int unratedStops = 0;       // stops left unpriced for want of a rate (the loss is understated)
    bool atSiteRate = false;    // some loading unit was priced at the site's BCM an hour

    bool operator==(const LossEstimate&) const = default;
};

// Machines of one bucket working in an hour, against the site's register.
struct FleetCount {
    int working = 0;
    int fleet = 0;            // on the register: the site's active machines that are not retired
    bool previousHour = false;  // the counts are of the hour before the current one

    bool operator==(const FleetCount&) const = default;
};

// A shift of the site that is not signed off.
struct UnsignedShift {
    Shift shift{};
    // How long since it ended; zero while it runs.
    Instant::Micros waited{0};

    // Waited longer than 24 hours.
    bool overdue() const { return waited > std::chrono::hours(24); }
    bool operator==(const UnsignedShift&) const = default;
};

// The sign-off of one production day: the least advanced shift of each kind.
struct SignedDay {
    Instant day{};  // local midnight
    // Both kinds, day first; none where the day has no shift of the kind.
    QMap<ShiftKind, std::optional<Shift>> byKind{};
    // Kinds whose shift is open, in progress or awaiting approval, in kind order.
    QList<ShiftKind> unapproved{};
    QList<ShiftKind> noShift{};

    bool operator==(const SignedDay&) const = default;
};

// The previous shift summed up: its BCM against its plan.
struct PreviousShiftLine {
    Shift shift{};
    double bcm = 0;               // one decimal
    std::optional<double> plan{};  // one decimal: the filed plan, else a capacity estimate
    std::optional<double> left{};  // one decimal: what the filed plan still wanted, never below 0

    bool operator==(const PreviousShiftLine&) const = default;
};

// The state of one excavator hour, for its card.
enum class CellState { none, loaded, stood, down, missing, quiet, upcoming };

template <>
struct EnumTraits<CellState> {
    static constexpr std::string_view typeName = "CellState";
    static constexpr std::string_view list = "none, loaded, stood, down, missing, quiet, upcoming";
};

// One excavator hour: its loads (window shifts, the section's lines, stood
// records carry none) and what the hour shows.
struct ExcavatorHourCell {
    qint64 loads = 0;
    CellState state = CellState::none;
    // The stop that holds the unit down; only for `down`.
    std::optional<Downtime> stop{};

    // "ExcavatorHourCell(<loads>, CellState.<state>, <stop id or null>)".
    QString toString() const;
    bool operator==(const ExcavatorHourCell&) const = default;
};

// One excavator over the window.
struct ExcavatorRow {
    double bcm = 0;                      // one decimal
    std::optional<double> hours{};       // machine hours worked; none without an hours row
    std::optional<double> bcmPerHour{};  // one decimal
    bool byHours = false;                // the rate is over `hours`, not over the hours with loads

    // "ExcavatorRow(<bcm> BCM, <hours or null> h, <rate or null> BCM/h, by hours|by loaded hours)".
    QString toString() const;
    bool operator==(const ExcavatorRow&) const = default;
};

// The loads an excavator needs in an hour to hold the per-excavator pace.
struct PaceLoads {
    qint64 loads = 0;
    bool mixed = false;  // the hour's lines carry more than one material

    // "PaceLoads(<loads>, mixed|single)".
    QString toString() const;
    bool operator==(const PaceLoads&) const = default;
};

// The trucks paired with an excavator at an hour.
struct PairedTrucks {
    QStringList paired{};                 // distinct, in line order
    QSet<QString> hauled{};               // paired trucks with a load with this excavator in the hour
    std::optional<Instant> carriedFrom{};  // the earlier hour whose pairing is carried; none for the hour's own

    int notHauling() const { return int(paired.size() - hauled.size()); }
    // "PairedTrucks([<paired>], hauled [<sorted>], from <hour or null>)".
    QString toString() const;
    bool operator==(const PairedTrucks&) const = default;
};

// A machine's state at an hour on the fleet rows. The order sorts nothing.
enum class FleetState { working, down, idle, quiet, carried };

template <>
struct EnumTraits<FleetState> {
    static constexpr std::string_view typeName = "FleetState";
    static constexpr std::string_view list = "working, down, idle, quiet, carried";
};

// One machine on a fleet row.
struct FleetStatus {
    Machine machine{};
    MachineBucket bucket = MachineBucket::support;
    FleetState state = FleetState::idle;

    // "FleetStatus(<fleet no>, <bucket>, FleetState.<state>)".
    QString toString() const;
    bool operator==(const FleetStatus&) const = default;
};

// An hour's BCM by material kind, in the order coal, waste, rehandle, and
// none for material without a kind.
using KindBcm = QList<std::pair<std::optional<MaterialKind>, double>>;

// The words of an hour's split by kind ("coal 62.5 · waste 37.4"), the parts
// rounded so that they add up to the rounded whole; none for fewer than two
// kinds.
std::optional<QString> hourKindWords(const KindBcm& byKind);
// The part of an hourly target due at `now`: the target times the minutes
// of the hour, floored to the quarter, over 60, one decimal; none without a
// target.
std::optional<double> proRataHourTarget(std::optional<double> target, const Instant& now);

// ---- The aggregate -------------------------------------------------------------------------------

class DashboardAggregate {
public:
    // The production sums of the scope, built in one pass over the host's
    // lines, transactions and rollovers; every production figure reads them.
    // Hours are keyed by `dashboard_math::slot`. Unless a field says
    // otherwise it counts the in-section, non-stood transactions of window
    // shifts (the ids of `shiftsInWindow`), and its BCM leaves out
    // dozer-gain material (whose BCM comes from the dozer's pushes). Loads are
    // summed as stored, so reversals and corrections net out.
    struct Agg;
    struct AggInputs;
    // One production day of the window with its plan figures.
    struct DayPlan;
    // The window's machine shift hours: which rows count as worked time.
    struct HoursAgg;
    // Hours worked against available hours, in percent (one decimal, not
    // limited to 100).
    struct Utilisation {
        double percent = 0;
        bool operator==(const Utilisation&) const = default;
    };
    // The utilisation the boards show, and of which shifts it is.
    struct SettledUtilisation {
        QMap<MachineBucket, Utilisation> byBucket{};
        std::optional<Instant> from{};  // production date of the earliest ended shift of a multi-day window
        Instant day{};                  // production date
        std::optional<ShiftKind> kind{};
        // The figure is that of the last settled shift while the window runs.
        bool settled = false;
        bool operator==(const SettledUtilisation&) const = default;
    };
    // Scheduled and down hours per bucket, buckets in the order they first
    // got scheduled time.
    struct Availability {
        QList<std::pair<MachineBucket, double>> scheduled{};
        QMap<MachineBucket, double> down{};
        bool operator==(const Availability&) const = default;
    };
    // The machine rows in board order, with a lookup by machine.
    struct MachineRowTable {
        QList<MachineWindowRow> rows{};
        QHash<QString, qsizetype> at{};
    };
    // The site's shifts not signed off.
    struct Unsigned {
        QList<UnsignedShift> awaiting{};  // pending approval, ended or not
        QList<UnsignedShift> elapsed{};   // ended while open or in progress
    };
    // Window days by where their target comes from.
    struct PlanDays;
    // The site's open stops split at a floor instant.
    struct OpenStops;
    // One pass over the stops for one window.
    struct DowntimeAgg;
    // The stops of one production day measured to that day's own clock.
    struct DowntimeDay;

    // Kept for the life of the host, which owns the aggregate.
    explicit DashboardAggregate(const AggregateHost& host) : host_(host) {}
    DashboardAggregate(const DashboardAggregate&) = delete;
    DashboardAggregate& operator=(const DashboardAggregate&) = delete;

    const AggregateHost& host() const { return host_; }

    // ---- Memo ------------------------------------------------------------------------------------

    // The figure under `key` from the main memo, worked out by `compute` on a
    // miss. The memo empties when the filter key, the revision, the clock hour
    // or the input weight changes; a key present counts as computed, whatever
    // its value (none included).
    template <class F>
    std::decay_t<std::invoke_result_t<F&>> memoize(const QString& key, F compute) const;
    // The same over the quarter memo, which also empties at every new quarter hour.
    template <class F>
    std::decay_t<std::invoke_result_t<F&>> memoizeQuarter(const QString& key, F compute) const;
    // The lengths of the host's lists, each times its weight, summed.
    qint64 inputWeight() const;

    // ---- Frame -----------------------------------------------------------------------------------

    // The production dates (local midnight) the window covers, at most 402;
    // the first is there even for an empty window. Kept per filter key.
    QList<Instant> windowDays() const;
    // The window lasts at most one shift (whole hours, truncated).
    bool isShiftWindow() const;
    // The window covers two production dates or more.
    bool isMultiDay() const;
    // The clock hour is before the window end.
    bool isLive() const;
    // A shift window with its shift row; any other window with shifts.
    bool started() const;
    // For a shift window: the window's own shift of `shiftsInWindow`.
    std::optional<Shift> shiftRow() const;
    Instant quarterNow() const { return host_.quarterNow(); }
    // What open stops are measured to: the quarter hour, at most the window end.
    Instant measuredAt() const;
    // The production date (local midnight) of an instant.
    Instant productionDateOf(const Instant& instant) const;
    // The first shift of `shiftsInWindow` that holds the instant.
    std::optional<Shift> shiftAt(const Instant& instant) const;
    // The production-day window of a date; always of kind day.
    ShiftWindow dayWindowOf(const QDate& date) const;
    // Whole minutes of the hour that the site's breaks in force take,
    // overlapping breaks counted once.
    int breakMinutesAt(const Instant& hour) const;
    // The window's bounds and its production date as instants.
    Instant windowStart() const;
    Instant windowEnd() const;
    Instant windowDay() const;
    // The host's section as the figures compare it (see `dashboard_math::sectionKey`).
    std::optional<QString> sectionChosen() const;

    // ---- Production ------------------------------------------------------------------------------

    std::shared_ptr<const Agg> agg() const;
    // Every kind and the unmapped material, one decimal.
    double actualBcm() const;
    double wasteBcm() const;
    double coalBcm() const;
    double rehandleBcm() const;
    // Coal and waste.
    double totalBcm() const;
    // Waste and rehandle.
    double tcm() const;
    // The closed pushes' gain; none without a closed push.
    std::optional<double> rolloverGain() const;
    // BCM on materials `materialById` does not hold.
    double unknownMaterialBcm() const;
    qint64 loads() const;

    // ---- Plan and achievement --------------------------------------------------------------------

    // The site's plan rows of the window's production date (one-day windows)
    // or of every window day.
    QList<ProductionPlan> todaysPlan() const;
    PlannedStreams dayPlan() const;
    double dayPlanTotal() const;
    // The window's part of the day plan: half a both-scope row and the whole
    // row of the window's own kind on a shift window.
    PlannedStreams shiftPlan() const;
    double planTotal() const;
    // `shiftPlan` by the kind of each material `materialById` holds.
    QMap<MaterialKind, double> planByKind() const;
    bool planFiled() const;
    // The site's factors in force on the window's production date.
    std::optional<MonthFactors> monthFactors() const;
    // The plan figures of a one-day window.
    DayPlanFigures dayFigures() const;
    // One per window day, in order.
    QList<DayPlan> dayPlans() const;
    // The sum of one figure over the day plans, days without it skipped;
    // none when no day has it.
    std::optional<double> sumOfDays(const std::function<std::optional<double>(const DayPlanFigures&)>& pick) const;
    std::optional<double> capacity() const;
    PlanSource planSource() const;
    std::optional<double> target() const;
    // The window's hours whose start is not after the clock hour.
    int hoursReached() const;
    std::optional<double> hourlyTarget() const;
    // BCM expected by now, never past the target.
    std::optional<double> planToNow() const;
    // The excavators with a line of the section on a window shift.
    int excavatorsCounted() const;
    // The window's share of the day plan; a night shift also carries what the
    // day leaves after the hours before it.
    ShiftShare share() const;
    // Against the plan to now while the window runs, against the whole plan
    // after it; no plan with a section chosen.
    Achievement judge(std::optional<double> toNow, std::optional<double> whole, double actual) const;
    // Coal and waste together.
    Achievement achievement() const;
    Achievement achievementOf(MaterialKind kind) const;
    // The hourly target line of one kind.
    std::optional<double> hourlyPlanOf(MaterialKind kind) const;
    PlanDays planDays() const;
    // The first day of each month whose days (with shifts) have no rate, once
    // each, in the order met.
    QList<Instant> monthsWithoutRate() const;
    std::optional<CardCapacity> dayCapacityForCard() const;
    // One per hour of the window.
    QList<HourSummary> hourSummaries() const;
    // The same for one kind; `hourSummaries` without one.
    QList<HourSummary> hourSummariesFor(std::optional<MaterialKind> kind) const;
    // One per window day; all kinds together without one.
    QList<DaySummary> daySummariesFor(std::optional<MaterialKind> kind) const;

    // The window's BCM by material id, not rounded; closed pushes' gains
    // under `Agg::kRolloverGain`.
    QHash<QString, double> bcmByMaterial() const;
    // By machine id, then material id, not rounded: each load's BCM under its
    // excavator and under its truck, a closed push's gain under its dozer.
    QHash<QString, QHash<QString, double>> bcmByMachineMaterial() const;

    // ---- The live hour ---------------------------------------------------------------------------

    // The hour's BCM (one decimal) and loads; 0 when none.
    double bcmAt(const Instant& hour) const;
    qint64 loadsAt(const Instant& hour) const;
    // Kinds whose BCM rounds to 0.0 are left out; what no kind explains is
    // under none when it reaches 0.05 either way.
    KindBcm bcmByKindAt(const Instant& hour) const;
    // The BCM the window ends with at the present pace; none before half an hour.
    std::optional<double> projectedShiftEnd() const;
    // What a night shift still owes of the day's filed plan; none otherwise.
    std::optional<double> remaining() const;
    // The hourly target shared among the excavators on the sheet.
    std::optional<double> cardHourly() const;

    // ---- Excavators ------------------------------------------------------------------------------

    // The excavator's hour; the stop holding it down is part of the key.
    ExcavatorHourCell excavatorHourCell(const QString& excavator, const Instant& hour) const;
    // The stop that holds the excavator down in the hour: an open one of its
    // own, else an open whole-pit one, in the running hour; the stop it
    // conflicts with in an elapsed hour; none in a coming hour.
    std::optional<Downtime> downIn(const QString& excavator, const Instant& hour) const;
    // Upcoming, down, stood, then by loads and pairing.
    ExcavatorHourCell cellOf(const QString& excavator, const Instant& hour, const std::optional<Downtime>& stop) const;
    ExcavatorRow excavatorRow(const QString& excavator) const;
    std::optional<PaceLoads> loadsToPace(const QString& excavator, const Instant& hour) const;
    PairedTrucks trucksAt(const QString& excavator, const Instant& hour) const;
    // Names of the materials dug in the hour, in capture order, a repeat
    // right after itself dropped; the live material's name when none.
    QStringList materialsAt(const QString& excavator, const Instant& hour) const;
    std::optional<QString> liveMaterialAt(const QString& excavator, const Instant& hour) const;
    // The excavator's loads from the window's start up to and with the hour.
    qint64 loadsThroughHour(const QString& excavator, const Instant& hour) const;
    // The last reason the excavator stood in the hour ("" when none was
    // given); none when it did not stand.
    std::optional<QString> stoodReasonAt(const QString& excavator, const Instant& hour) const;
    // The excavator's lines of the hour; when nobody has paired the hour
    // yet, its live group of the latest earlier hour anybody paired, with
    // that hour.
    std::pair<QList<LogsheetLine>, std::optional<Instant>> pairLinesAt(const QString& excavator,
                                                                       const Instant& hour) const;
    // The lines of the material of the most recently created line.
    static QList<LogsheetLine> liveGroup(const QList<LogsheetLine>& lines);
    std::optional<FactorPick> factorPickFor(const QString& materialId, const QString& truckId) const;
    std::optional<double> defaultFactorFor(const QString& materialId, const QString& truckId) const;
    std::shared_ptr<const LoadFactors> loadFactors() const;

    // ---- The fleet at an hour --------------------------------------------------------------------

    // Every active, unretired machine of the site, by bucket then fleet
    // number; `carry` lets a truck paired in the hour before count as carried.
    QList<FleetStatus> fleetStatusAt(const Instant& hour, bool carry) const;
    // Machines whose dozer push of the window is still open.
    QSet<QString> openPushMachines() const;
    // The excavators on the window's lines of the section, sorted.
    QStringList excavatorsOnSheet() const;
    // The excavators of the signed-in user's lines, in every section, sorted.
    QStringList myExcavatorIds() const;
    // Somebody other than the signed-in user created lines in the window.
    bool othersHaveLines() const;

    // ---- Downtime and stops ------------------------------------------------------------------------
    //
    // A counted stop is one of the site that overlaps the window and is not
    // stale (open for longer than two shift lengths at the measuring
    // instant). A window of several production days is measured day by day,
    // each day against its own clock, and the days merged. Open stops are
    // measured to the quarter hour, so these figures move every 15 minutes.

    // The start of the shift before the window's first shift.
    Instant stopFloor() const;
    // The start of the shift before the one that holds the clock hour.
    Instant liveStopFloor() const;
    // The window's stops.
    std::shared_ptr<const DowntimeAgg> dt() const;
    // One entry per window day; the window itself on a one-day window.
    QList<DowntimeDay> dtDays() const;
    // The stops of one production day, measured to the quarter hour at most
    // to the day's end.
    DowntimeDay dayDowntime(const ShiftWindow& dayWindow, const Instant& quarterNow) const;
    // Open stops are listed against the clock (those open now, whatever the
    // window) on a window of several days or one that has ended.
    bool openStopsClockRelative() const;
    // The open stops the boards show.
    std::shared_ptr<const OpenStops> open() const;
    QList<Downtime> openStops() const;
    QList<Downtime> unclosedOlder() const;
    // Minutes of every counted stop, machine and whole-pit, by cause.
    CauseMinutes minutesByCategory() const;
    CauseMinutes pitWideMinutesByCategory() const;
    // Minutes of the counted whole-pit stops, summed.
    qint64 pitStoppedMinutes() const;
    LossEstimate productionLoss() const;
    // The loss of one day entry, not rounded. Each stop of a machine is
    // priced on its own, so overlapping stops are each priced in full; a
    // whole-pit stop is priced on the excavators of the shifts it stood,
    // less those already down on their own stop.
    LossEstimate lossOn(const Instant& at, const DowntimeAgg& dt, const QList<Shift>& shifts,
                        std::optional<double> siteRate, const ShiftWindow& window) const;
    // The shifts known to the host by id: stop shifts, recent shifts, then
    // the window's shifts, a later list winning.
    QHash<QString, Shift> knownShifts() const;
    // The signed-in user may resume the open stop from a board at `at`: with
    // "logsheet.capture" at its site, and "logsheet.approve" there, or a
    // stop's shift that takes captures, or else every known shift of the site
    // that holds the resume instant (at least one) taking them.
    bool canResumeHere(const Downtime& stop, const Instant& at) const;

    // ---- Hours, availability and utilisation ---------------------------------------------------------
    //
    // A machine shift hours row counts as worked time when 0 <= hours <= its
    // shift's length + 1 (the site's shift hours for a shift outside the
    // window's list); any other row makes its machine doubtful. Machines
    // that `machineById` does not know are in no bucket.

    std::shared_ptr<const HoursAgg> hrs() const;
    // Whole minutes of machine stops, engineering and the rest (a minute
    // down for both counts as engineering).
    qint64 engineeringMinutes() const;
    qint64 productionMinutes() const;
    // Hours of machine stops, engineering and the rest, to 0.1.
    double engineeringHours() const;
    double productionHours() const;
    // BCM an hour of the loaders whose hours are whole; every other bucket none.
    QMap<MachineBucket, std::optional<double>> averageRateByBucket() const;
    // Over the window's ended shifts.
    QMap<MachineBucket, Utilisation> utilisationByBucket() const;
    // While a one-day window runs, the last settled shift's; else the window's own.
    SettledUtilisation utilisationSettledByBucket() const;
    std::shared_ptr<const Availability> availabilityPair() const;
    // Down hours per bucket.
    QMap<MachineBucket, double> availability() const;
    // Percent of scheduled time not down, 0 to 100, one decimal, buckets in
    // the order they got scheduled time.
    QList<std::pair<MachineBucket, double>> availabilityByBucket() const;
    // Every shift in which the loader is on the sheet has an accepted row,
    // and none of its rows is doubtful.
    bool hoursWhole(const QString& machineId) const;
    // Worked over available hours per bucket, over the rows of ended shifts
    // that `counts` takes; `stopsOf` gives a machine's stops for a shift.
    QMap<MachineBucket, Utilisation> utilisationOver(
        const QList<MachineShiftHours>& rows, const std::function<bool(const MachineShiftHours&)>& counts,
        const std::function<QList<Downtime>(const QString&, const ShiftWindow&)>& stopsOf) const;
    // The window of a row's shift: the window list's shift, else from the
    // row's own start; none without one.
    std::optional<ShiftWindow> shiftWindowOf(const MachineShiftHours& row) const;
    // The window's shifts by id, the first of an id in list order.
    QHash<QString, Shift> windowShiftsById() const;
    // The site shifts of a window longer than one; else the window itself.
    QList<ShiftWindow> shiftWindowsOf(const ShiftWindow& window) const;
    // The stops of the window day that holds the shift.
    std::shared_ptr<const DowntimeAgg> dtOn(const ShiftWindow& shift) const;
    void availabilityOn(const DowntimeDay& day, Availability& into) const;
    // Operating hours by bucket (the shift report's).
    QMap<MachineBucket, double> operatingHoursByBucket() const;
    // An excavator's operating hours; none without an accepted row.
    std::optional<double> excavatorHours(const QString& excavatorId) const;

    // ---- Fleet counts and machine rows ------------------------------------------------------------

    // The counts of the current hour, or of the hour before for the first
    // 10 minutes of each hour.
    QMap<MachineBucket, FleetCount> fleetCounts() const;
    // Every bucket, each machine of the register counted in its own.
    QMap<MachineBucket, FleetCount> fleetCountsAt(const Instant& hour, bool previousHour = false) const;
    // By loads in a past or coming hour; in the current hour the machines on
    // its lines that neither stood without a load, nor have an open stop,
    // nor are down on the register, and none while a whole-pit stop is open.
    QSet<QString> workingAt(const Instant& hour) const;
    // The readings no other reading supersedes.
    QList<MachineMeterReading> liveReadings() const;
    std::shared_ptr<const MachineRowTable> machineRowTable() const;
    // One per machine on a roster of the window, in board order.
    QList<MachineWindowRow> machineRows() const;
    // The machine's row, else an empty one.
    MachineWindowRow machineRow(const QString& machineId) const;
    // The bucket's rows with a shift.
    QList<MachineWindowRow> machineRowsIn(MachineBucket bucket) const;
    // The bucket's machines on the register with no row.
    int idleOnRegister(MachineBucket bucket) const;
    // The site's active machines that are not retired.
    QList<Machine> siteRegister() const;

    // ---- Owed items and sign-off ------------------------------------------------------------------

    // Elapsed hours of the window's shifts with no load, no stood record, no
    // break and no stop covering them, oldest first.
    QList<Instant> missingHours() const;
    Unsigned unsignedShifts() const;
    QList<UnsignedShift> shiftsAwaitingApproval() const;
    QList<UnsignedShift> elapsedUnsigned() const;
    // The production date before the clock hour's.
    Instant yesterday() const;
    SignedDay yesterdaySignature() const;
    int pushesOpen() const;
    std::optional<PreviousShiftLine> previousShiftLine() const;
    // Loads logged in an hour while a stop stood the excavator: open
    // conflicts first, then by hour and machine.
    QList<StopConflict> contestedHours() const;
    // The rosters of the window's shift and the shift before.
    QMap<QString, QStringList> rosters() const;
    // The roster's known machines without a live reading of that kind, by fleet number.
    QList<Machine> owedFor(const QString& shiftId, MeterKind kind) const;
    QList<Machine> openingsOwed() const;
    // Empty until the window's last hour starts.
    QList<Machine> closingsOwed() const;
    QList<Machine> previousClosingsOwed() const;
    // What the send gate reads, the user's rights taken at the scope's site.
    ShiftGateInputs shiftGate() const;
    // Why the window's shift cannot be sent for approval; none when it can.
    std::optional<QString> sendBlock() const;

    // ---- Diesel -----------------------------------------------------------------------------------

    DieselTotals dieselTotals() const;
    QList<DieselHolder> dieselHolders() const;
    QList<HolderLine> dieselHolderLines() const;
    QList<MachineBurn> dieselBurn() const;
    // The least hours a burn needs to count towards medians and checks:
    // 0.6 of the window's hours, at most 20; 20 for an empty window.
    double dieselBurnMinHours() const;
    QMap<MachineClass, double> dieselMedians() const;
    QList<DieselInsight> dieselInsightsNow() const;
    // Litres issued per BCM; none with a section chosen, 0 BCM or no litres.
    std::optional<double> dieselPerBcm() const;
    std::optional<double> dieselLph() const;

private:
    struct MemoState {
        qint64 revision = -1;
        std::optional<QString> filterKey{};
        std::optional<Instant> hour{};
        std::optional<Instant> quarter{};
        qint64 weight = -1;
        QHash<QString, std::any> map{};
    };

    // The main memo's map for the current inputs, emptied first when they moved.
    QHash<QString, std::any>& mainMap() const;
    QHash<QString, std::any>& quarterMap() const;
    // The value under the key, else `compute`'s, stored. The map is a member
    // of the aggregate: a nested read that fills it leaves this one's place.
    template <class F>
    static std::decay_t<std::invoke_result_t<F&>> remember(QHash<QString, std::any>& map, const QString& key,
                                                           F& compute);

    DayPlan dayPlanOn(const Instant& day, const QStringList& shiftIds, const Agg& agg, const SiteFactorsLookup& lookup,
                      const QHash<QString, Material>& materials) const;
    std::optional<double> rate() const;
    std::optional<double> productiveHours() const;
    int windowWholeHours() const;
    QList<HourSummary> hourSummariesOver(const QHash<qint64, qint64>& loads, const QHash<qint64, double>& bcm,
                                         const std::function<std::optional<double>()>& target) const;

    const AggregateHost& host_;
    mutable MemoState main_;
    mutable MemoState quarter_;
    mutable std::optional<QString> daysKey_;
    mutable QList<Instant> days_;
};

struct DashboardAggregate::Agg {
    // The key under which closed pushes add their gain to `bcmByMaterial`
    // and `bcmByMachineMaterial`.
    static inline const QString kRolloverGain = QStringLiteral("rollover_gain");
    // "<excavator id>|<truck id>".
    static QString pairKey(const QString& excavatorId, const QString& truckId);
    static Agg build(const AggInputs& in);

    QHash<qint64, double> bcmByHour;
    // Dozer-gain material included.
    QHash<qint64, qint64> loadsByHour;
    // As `bcmByHour` and `loadsByHour`, for transactions whose material has a kind.
    QMap<MaterialKind, QHash<qint64, double>> bcmByKindHour;
    QMap<MaterialKind, QHash<qint64, qint64>> loadsByKindHour;
    // Every closed push's gain counts as waste.
    QMap<MaterialKind, double> bcmByKind;
    // Closed pushes' gains under kRolloverGain.
    QHash<QString, double> bcmByMaterial;
    QHash<QString, double> bcmByExcavator;
    QHash<QString, qint64> loadsByTruck;
    QHash<QString, QHash<qint64, double>> bcmByExcavatorHour;
    QHash<QString, QHash<qint64, qint64>> loadsByExcavatorHour;
    QHash<qint64, QHash<QString, qint64>> loadsByHourTruck;
    // In-section, non-stood loads of any shift in the host's list.
    QHash<qint64, QHash<QString, qint64>> anyLoadsByHourExcavator;
    QHash<qint64, QHash<QString, qint64>> anyLoadsByHourTruck;
    // From in-section stood transactions.
    QHash<qint64, QSet<QString>> stoodExcavatorsByHour;
    QHash<qint64, QSet<QString>> stoodTrucksByHour;
    QSet<qint64> stoodHours;
    QSet<qint64> loadedHours;
    double unmappedBcm = 0;
    // Each BCM credited to the excavator and to the truck, under the material;
    // a closed push's gain to its machine under kRolloverGain.
    QHash<QString, QHash<QString, double>> bcmByMachineMaterial;
    // From in-section lines of any shift.
    QHash<qint64, QSet<QString>> lineExcavatorsByHour;
    QHash<qint64, QSet<QString>> lineTrucksByHour;
    // In list order.
    QHash<QString, QList<LogsheetLine>> linesByExcavator;
    // From in-section lines of window shifts.
    QHash<QString, QSet<QString>> excavatorsByShift;
    QSet<QString> sheetExcavators;
    qint64 totalLoads = 0;
    // Closed in-section pushes of window shifts.
    double rolloverGainSum = 0;
    int closedPushes = 0;
    int openPushCount = 0;
    // Night-shift windows: what the shift-length hours before the window
    // delivered (the previous shift's pushes included); 0 otherwise.
    double bcmBeforeNight = 0;
    // Excavators with a non-stood transaction of a window shift, whatever the section.
    QHash<qint64, QSet<QString>> loadingExcavatorsByHour;
    // Net loads of window shifts' transactions, and the hours with a stood
    // one, whatever the section: what an hour owes goes by the whole sheet.
    QHash<qint64, qint64> sheetLoadsByHour;
    QSet<qint64> sheetStoodHours;
    // In-section, non-stood loads of any shift, by pair key.
    QHash<qint64, QHash<QString, qint64>> anyLoadsByHourPair;
    // The previous shift's BCM and excavators, whatever the section.
    double previousShiftBcm = 0;
    QSet<QString> previousShiftExcavators;
    // The last non-empty reason of each excavator's stood records in the hour.
    QHash<qint64, QHash<QString, QString>> stoodReasonsByHour;
    QSet<QString> openPushMachineIds;
    // By each line's author: excavators of their lines on window shifts, whatever the section.
    QHash<QString, QSet<QString>> excavatorsByAuthor;
    QHash<QString, qint64> loadsByExcavator;
    QHash<QString, qint64> loadsByPair;
    // Closed pushes' gains included.
    QHash<QString, double> bcmByShift;
    QHash<QString, qint64> loadsByShift;
    // Closed pushes' gains under waste.
    QMap<MaterialKind, QHash<QString, double>> bcmByKindShift;
    QMap<MaterialKind, QHash<QString, qint64>> loadsByKindShift;
    QHash<QString, QHash<QString, double>> bcmByExcavatorShift;
    // In-section pushes of window shifts.
    QHash<QString, int> rolloversByMachine;
    QHash<QString, int> openPushesByMachine;

    bool operator==(const Agg&) const = default;
};

struct DashboardAggregate::AggInputs {
    const QList<LogsheetLine>& lines;
    const QList<ProductionTransaction>& transactions;
    const QList<Rollover>& rollovers;
    const QHash<QString, Material>& materialById;
    // The window shifts.
    QSet<QString> shiftIds{};
    // Trimmed and lower-cased; none for every section.
    std::optional<QString> section{};
    std::optional<QString> previousShiftId{};
    // Night-shift windows only: the shift before, and the shift-length hours
    // before the window.
    std::optional<QString> nightPredecessorId{};
    std::optional<InstantRange> previousHours{};
};

struct DashboardAggregate::HoursAgg {
    // The rows whose shift starts inside the window, in list order.
    QList<MachineShiftHours> rows;
    // Ids of the rows whose hours count as worked time.
    QSet<QString> accepted;
    QHash<QString, double> hoursByMachine;
    // Of the machines `machineById` knows.
    QMap<MachineBucket, double> hoursByBucket;
    QHash<QString, QSet<QString>> shiftsByMachine;
    // Machines with a row that is not accepted.
    QSet<QString> doubtful;

    bool operator==(const HoursAgg&) const = default;
};

struct DashboardAggregate::DayPlan {
    Instant day{};           // local midnight
    QStringList shiftIds{};  // the window's shifts of the day, in list order
    QMap<MaterialKind, double> planByKind{};
    bool hasRate = false;    // the day's factors have a rate
    DayPlanFigures figures{};

    bool operator==(const DayPlan&) const = default;
};

struct DashboardAggregate::PlanDays {
    int capacity = 0;
    int filed = 0;
    int none = 0;
    int started = 0;  // days with a shift

    bool operator==(const PlanDays&) const = default;
};

struct DashboardAggregate::OpenStops {
    // The open stops of the site from the floor to the ceiling: whole-pit
    // stops first, then machine stops, each by start.
    QList<Downtime> open;
    // Those that began before the floor, by start.
    QList<Downtime> older;
    // The earliest of `open` per machine, and the earliest whole-pit one.
    QHash<QString, Downtime> firstByMachine;
    std::optional<Downtime> firstPitWide;

    static OpenStops build(const Instant& floor, const Instant& ceiling, const QString& siteId,
                           const QList<Downtime>& stops);

    bool operator==(const OpenStops&) const = default;
};

struct DashboardAggregate::DowntimeAgg {
    struct Inputs {
        // Stops that began before it are counted but not listed.
        Instant floor{};
        // Open stops that begin at it or later are not open yet.
        Instant openCeiling{};
        // What open stops are measured to.
        Instant at{};
        // An open stop older than this adds nothing.
        Instant::Micros staleLimit{};
        QString siteId{};
        const QList<Downtime>& stops;
        ShiftWindow window{};
    };

    // The counted machine stops of each machine, in the order of the stops.
    QMap<QString, QList<Downtime>> byMachine;
    // The site's stops overlapping the window that began at or after the
    // floor, stale ones included.
    QList<Downtime> listedStops;
    // The counted whole-pit stops.
    QList<Downtime> pitWideStops;
    OpenStops openSet;
    // Per machine the union of its engineering stops; per machine the union
    // of all its stops less that: time down for both counts as engineering.
    qint64 engineeringMinutes = 0;
    qint64 productionMinutes = 0;
    qint64 pitStoppedMinutes = 0;
    // Every cause a counted stop has is present, with 0 minutes too.
    CauseMinutes minutesByCategory;
    CauseMinutes pitWideMinutesByCategory;

    static DowntimeAgg build(const Inputs& in);
    // The days of a window as one: every stop taken once; the open stops of
    // the last day. The list is not empty.
    static DowntimeAgg merge(const QList<std::shared_ptr<const DowntimeAgg>>& days);

    bool operator==(const DowntimeAgg&) const = default;
};

struct DashboardAggregate::DowntimeDay {
    Instant at{};  // what the day's open stops are measured to
    std::shared_ptr<const DowntimeAgg> dt;
    ShiftWindow window{};
};

// ---- templates ----

template <class F>
std::decay_t<std::invoke_result_t<F&>> DashboardAggregate::remember(QHash<QString, std::any>& map,
                                                                    const QString& key, F& compute) {
    using T = std::decay_t<std::invoke_result_t<F&>>;
    if (const auto it = map.constFind(key); it != map.constEnd()) return std::any_cast<T>(*it);
    T value = compute();
    map.insert(key, value);
    return value;
}

template <class F>
std::decay_t<std::invoke_result_t<F&>> DashboardAggregate::memoize(const QString& key, F compute) const {
    return remember(mainMap(), key, compute);
}

template <class F>
std::decay_t<std::invoke_result_t<F&>> DashboardAggregate::memoizeQuarter(const QString& key, F compute) const {
    return remember(quarterMap(), key, compute);
}

}  // namespace qrd
