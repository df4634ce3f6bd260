#pragma once
// What the mine manager board reads of its scope, as plain values, and the
// source it reads them from. The board asks the source for one
// MineManagerFigures on every run (the aggregate keeps its figures in its
// memo, so a run with nothing new only copies them), composes its cards'
// texts from it and hands its taps back to the source. The shipped source
// reads the dashboard's scope controller and the shell, session and sync
// services of the registry; the view tests hand the board a fake.
//
//   ScopeBoardSource source(controller, registry, canOpen);
//   const MineManagerFigures f = source.figures(std::nullopt, MachinesView::classes);
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "app/components/cards/machines_table.h"
#include "app/core/diesel_figures.h"
#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/shell/nav.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/core/stop_hours.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/dashboard/dashboard_filter.h"
#include "app/records/records.h"

namespace qrd {

class DashboardScopeController;
class Registry;

struct MineManagerFigures {
    // ---- the scope (read also while it loads)
    bool loading = false;
    DashboardFilter filter{DashboardFilter::Fields{}};
    std::optional<QString> section{};
    ShiftWindow window{};
    ShiftSpec spec{};
    QList<Instant> windowDays{};
    bool live = false;
    bool started = false;
    std::optional<QString> siteCode{};
    Instant now{};
    Instant hourNow{};
    // The production day before the clock hour's (local midnight).
    Instant yesterday{};
    // What open stops are measured to.
    Instant measuredAt{};

    // ---- production and plan
    std::optional<double> target{};
    std::optional<CardCapacity> capacity{};
    PlanSource planSource = PlanSource::none;
    std::optional<MonthFactors> monthFactors{};
    DashboardAggregate::PlanDays planDays{};
    QList<Instant> monthsWithoutRate{};
    double actualBcm = 0, coalBcm = 0, wasteBcm = 0, rehandleBcm = 0, totalBcm = 0, tcm = 0;
    std::optional<double> rolloverGain{};
    double unknownMaterialBcm = 0;
    qint64 loads = 0;
    QList<UnsignedShift> awaitingApproval{};
    QList<UnsignedShift> elapsedUnsigned{};
    Achievement achievement{};
    QMap<MaterialKind, Achievement> byKind{};

    // ---- the chart, for the stream asked for
    QList<HourSummary> hours{};
    QList<DaySummary> days{};

    // ---- downtime and stops
    qint64 productionMinutes = 0;
    qint64 engineeringMinutes = 0;
    qint64 pitStoppedMinutes = 0;
    LossEstimate loss{};
    CauseMinutes minutesByCategory{};
    CauseMinutes pitWideMinutesByCategory{};
    bool openStopsClockRelative = false;
    QList<Downtime> openStops{};
    QList<Downtime> olderStops{};
    QHash<QString, Machine> machines{};
    // The machines of the stops above whose record is not loaded yet.
    QSet<QString> pendingMachines{};

    // ---- the fleet
    QMap<MachineBucket, FleetCount> fleetCounts{};
    QList<std::pair<MachineBucket, double>> availability{};
    DashboardAggregate::SettledUtilisation utilisation{};
    QMap<MachineBucket, std::optional<double>> averageRate{};
    // In the machines view only: each group's rows and machines without one.
    QMap<MachineBucket, QList<MachineWindowRow>> machineRows{};
    QMap<MachineBucket, int> idleOnRegister{};

    // ---- diesel
    DieselTotals dieselTotals{};
    std::optional<double> dieselLph{};
    std::optional<double> dieselPerBcm{};
    QList<MachineBurn> dieselBurn{};
    QMap<MachineClass, double> dieselMedians{};
    double dieselBurnMinHours = 20;
    QList<DieselInsight> dieselInsights{};
    QList<HolderLine> dieselHolders{};
    bool dieselReadFailed = false;

    // ---- sign-off and this device
    SignedDay yesterdaySignature{};
    QList<Instant> missingHours{};
    int pendingWrites = 0;
    int rejectedWrites = 0;
    std::optional<QString> rejectionNotice{};
};

// The aggregate's figures the board reads, into `f`, whose scope fields
// (filter, window, clock, site, this device's counts) the caller fills.
// `stream` narrows the chart's summaries; the machine rows are read in the
// machines view only. The stops' machines and their loading are the
// caller's too.
void readFigures(const DashboardAggregate& a, std::optional<MaterialKind> stream, MachinesView view,
                 MineManagerFigures& f);

// Where the board reads its figures and sends its taps. `changed` tells the
// board that something it reads may have moved: it runs again and rebuilds
// only the cards whose inputs did.
class MineManagerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The figures of the scope; while it loads only the scope's frame.
    // `stream` narrows the chart's summaries; the machine rows are read in
    // the machines view only.
    virtual MineManagerFigures figures(std::optional<MaterialKind> stream, MachinesView view) const = 0;
    // The clock the open stops' durations run to.
    virtual const Observable<Instant>* clock() const = 0;

    // Whether the shell offers a destination.
    virtual bool canOpen(NavId id) const = 0;
    // The session's permission; none without a session service.
    virtual std::optional<bool> can(const QString& permission) const = 0;
    // A sync service is registered.
    virtual bool hasSync() const = 0;

    virtual void apply(const DashboardFilter& filter) = 0;
    virtual void showLogsheetFor(const Instant& hour, const QString& siteCode) = 0;
    virtual void goTo(NavId id) = 0;
    virtual void showShifts() = 0;
    virtual void showReport() = 0;
    virtual void syncNow() = 0;

signals:
    void changed();
};

// The shipped source: the dashboard's scope controller and its aggregate,
// the shell, the session and the sync service of the registry.
class ScopeBoardSource final : public MineManagerSource {
    Q_OBJECT
public:
    ScopeBoardSource(DashboardScopeController& controller, Registry& registry,
                     std::function<bool(NavId)> canOpen = {}, QObject* parent = nullptr);

    MineManagerFigures figures(std::optional<MaterialKind> stream, MachinesView view) const override;
    const Observable<Instant>* clock() const override;
    bool canOpen(NavId id) const override;
    std::optional<bool> can(const QString& permission) const override;
    bool hasSync() const override;
    void apply(const DashboardFilter& filter) override;
    void showLogsheetFor(const Instant& hour, const QString& siteCode) override;
    void goTo(NavId id) override;
    void showShifts() override;
    void showReport() override;
    void syncNow() override;

private:
    void watchSync();

    DashboardScopeController& c_;
    Registry& registry_;
    std::function<bool(NavId)> canOpen_;
    QObject* syncWatch_ = nullptr;
};

}  // namespace qrd
