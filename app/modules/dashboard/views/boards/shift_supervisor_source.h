#pragma once
// What the two shift boards (the shift supervisor's and the tally clerk's)
// read of their scope: the observables whose changes make a piece of a board
// look again (the scope-loading flag, the revision of the scope's lists, the
// filter, the clocks, the reference rows' pending flag and the sync state),
// the figures a piece reads when it looks, and the one command a board
// sends back (a sync sweep). The boards read nothing else, so a test hands
// them figures as values (fakes::FakeSupervisorSource) and the program hands
// them the scope controller's aggregate:
//
//   auto source = AggregateSupervisorSource::of(controller, &registry);
//   auto* board = new ShiftSupervisorBoard(*source, hooks);
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/diesel_figures.h"
#include "app/core/instant.h"
#include "app/core/shell/nav.h"
#include "app/core/machine_buckets.h"
#include "app/core/reactive/observable.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/dashboard/dashboard_filter.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/records/machine.h"
#include "app/records/downtime.h"
#include "app/records/material.h"
#include "app/records/shift.h"

namespace qrd {

class DashboardScopeController;
class Registry;

class ShiftSupervisorSource {
public:
    virtual ~ShiftSupervisorSource() = default;

    // ---- what a piece watches
    virtual const Observable<bool>& scopeLoading() const = 0;
    // Raised whenever the scope's lists change.
    virtual const Observable<qint64>& revision() const = 0;
    virtual const Observable<DashboardFilter>& filter() const = 0;
    virtual const Observable<Instant>& nowRx() const = 0;
    virtual const Observable<Instant>& hourNowRx() const = 0;
    virtual const Observable<Instant>& quarterNowRx() const = 0;
    virtual const Observable<bool>& hourYoungRx() const = 0;
    // Reference rows (machines, materials) still on their way.
    virtual const Observable<bool>& referencePending() const = 0;
    // Writes waiting in this device's queue.
    virtual const Observable<int>& pendingWrites() const = 0;
    // The sync service's newest refusal.
    virtual const Observable<std::optional<QString>>& rejectionNotice() const = 0;
    // Since when only the local copy shows (none while the server answers).
    virtual const Observable<std::optional<Instant>>& offlineSince() const = 0;
    // Raised whenever the sync service's state, refusals or last sync move.
    virtual const Observable<qint64>& syncRevision() const = 0;

    // ---- the scope
    virtual Instant now() const = 0;
    virtual Instant hourNow() const = 0;
    virtual ShiftWindow window() const = 0;
    virtual bool sectionChosen() const = 0;
    // The code of the filter's site row; none without one.
    virtual std::optional<QString> siteCode() const = 0;

    // ---- the figures (the aggregate's, BCM to one decimal)
    virtual bool started() const = 0;
    virtual bool isLive() const = 0;
    virtual double actualBcm() const = 0;
    virtual std::optional<double> rolloverGain() const = 0;
    virtual double coalBcm() const = 0;
    virtual double wasteBcm() const = 0;
    virtual double tcm() const = 0;
    virtual qint64 loads() const = 0;
    virtual std::optional<double> target() const = 0;
    virtual PlanSource planSource() const = 0;
    virtual std::optional<double> planToNow() const = 0;
    virtual bool planFiled() const = 0;
    // Site factors are in force for the window's month.
    virtual bool hasMonthFactors() const = 0;
    virtual std::optional<double> remaining() const = 0;
    virtual Achievement achievement() const = 0;
    virtual Achievement achievementOf(MaterialKind kind) const = 0;
    virtual std::optional<double> projectedShiftEnd() const = 0;
    virtual QMap<MaterialKind, double> planByKind() const = 0;
    virtual double bcmAt(const Instant& hour) const = 0;
    virtual qint64 loadsAt(const Instant& hour) const = 0;
    virtual KindBcm bcmByKindAt(const Instant& hour) const = 0;
    virtual std::optional<double> hourlyTarget() const = 0;
    virtual QMap<MachineBucket, FleetCount> fleetCounts() const = 0;
    virtual int pushesOpen() const = 0;
    // The same list (shared, not copied) while the aggregate keeps its memo.
    virtual QList<HourSummary> hourSummaries() const = 0;

    // ---- excavators and the fleet
    virtual QStringList excavatorsOnSheet() const = 0;
    virtual QStringList myExcavatorIds() const = 0;
    virtual bool othersHaveLines() const = 0;
    virtual int excavatorsCounted() const = 0;
    virtual std::optional<double> cardHourly() const = 0;
    virtual int hoursReached() const = 0;
    virtual ExcavatorRow excavatorRow(const QString& excavator) const = 0;
    virtual ExcavatorHourCell excavatorHourCell(const QString& excavator, const Instant& hour) const = 0;
    virtual PairedTrucks trucksAt(const QString& excavator, const Instant& hour) const = 0;
    virtual std::optional<PaceLoads> loadsToPace(const QString& excavator, const Instant& hour) const = 0;
    virtual std::optional<QString> liveMaterialAt(const QString& excavator, const Instant& hour) const = 0;
    virtual QStringList materialsAt(const QString& excavator, const Instant& hour) const = 0;
    virtual qint64 loadsThroughHour(const QString& excavator, const Instant& hour) const = 0;
    virtual std::optional<QString> stoodReasonAt(const QString& excavator, const Instant& hour) const = 0;
    // The window's loads of one excavator with one truck.
    virtual qint64 pairLoads(const QString& excavator, const QString& truck) const = 0;
    virtual MachineWindowRow machineRow(const QString& machine) const = 0;
    virtual QList<FleetStatus> fleetStatusAt(const Instant& hour, bool early) const = 0;
    virtual QSet<QString> openPushMachines() const = 0;
    // The loaded machines and materials (shared, not copied).
    virtual QHash<QString, Machine> machineById() const = 0;
    virtual QHash<QString, Material> materialById() const = 0;
    // The machine is not loaded yet while the reference rows are pending.
    virtual bool fleetPending(const QString& machine) const = 0;

    // ---- sync
    virtual int rejectedWrites() const = 0;
    virtual std::optional<Instant> lastSyncedAt() const = 0;
    // The sync service says it is offline.
    virtual bool syncOffline() const = 0;
    // A sync service is registered.
    virtual bool hasSync() const = 0;
    // One sync sweep, started and not awaited; nothing without a sync service.
    virtual void syncNow() = 0;

    // ---- stops
    // Stops whose resume is being saved, and why the last resume failed.
    virtual const Observable<QSet<QString>>& resuming() const = 0;
    virtual const Observable<std::optional<QString>>& resumeError() const = 0;
    virtual QList<Downtime> openStops() const = 0;
    virtual QList<Downtime> unclosedOlder() const = 0;
    virtual std::optional<Shift> shiftRow() const = 0;
    // Whole minutes of the window's machine stops, engineering and the rest.
    virtual qint64 productionMinutes() const = 0;
    virtual qint64 engineeringMinutes() const = 0;
    virtual bool canResumeHere(const Downtime& stop, const Instant& at) const = 0;
    // Saves the resume (the controller checks the rights and the shift rules).
    virtual void resumeStop(const Downtime& stop, const Instant& at, const std::optional<QString>& resolution) = 0;

    // ---- what stands between the shift and sending it up
    virtual std::optional<QString> sendBlock() const = 0;
    virtual QList<Machine> closingsOwed() const = 0;
    virtual QList<Machine> openingsOwed() const = 0;
    virtual QList<Machine> previousClosingsOwed() const = 0;
    virtual std::optional<QString> previousShiftId() const = 0;
    virtual QList<StopConflict> contestedHours() const = 0;
    virtual QList<Instant> missingHours() const = 0;
    virtual std::optional<PreviousShiftLine> previousShiftLine() const = 0;

    // ---- diesel
    virtual DieselTotals dieselTotals() const = 0;
    virtual QList<HolderLine> dieselHolderLines() const = 0;
    virtual QList<DieselInsight> dieselInsights() const = 0;
    virtual bool dieselReadFailed() const = 0;

    // ---- the pages a row leads to
    virtual void goTo(NavId destination) = 0;
    // The meter round of a shift.
    virtual void closeMeters(const QString& shiftId) = 0;
    virtual void showMeterRecordFor(const Shift& shift, const QString& siteCode) = 0;
};

// The source over a dashboard aggregate, with the observables of its host.
class AggregateSupervisorSource final : public ShiftSupervisorSource {
public:
    struct Observed {
        const Observable<bool>& scopeLoading;
        const Observable<qint64>& revision;
        const Observable<DashboardFilter>& filter;
        const Observable<Instant>& nowRx;
        const Observable<Instant>& hourNowRx;
        const Observable<Instant>& quarterNowRx;
        const Observable<bool>& hourYoungRx;
        // None: a value that never changes (false, 0, none).
        const Observable<bool>* referencePending = nullptr;
        const Observable<int>* pendingWrites = nullptr;
        const Observable<std::optional<QString>>* rejectionNotice = nullptr;
        const Observable<std::optional<Instant>>* offlineSince = nullptr;
    };
    AggregateSupervisorSource(const DashboardAggregate& aggregate, Observed observed,
                              std::function<std::optional<QString>()> siteCode);
    ~AggregateSupervisorSource() override;

    // The scope controller's aggregate, observables and site row, and the
    // sync service of the registry (none: the program's). Whenever the sync
    // service's queue moves the controller counts its waiting writes again,
    // so a sweep's sends show without waiting for the next refresh.
    static std::unique_ptr<AggregateSupervisorSource> of(DashboardScopeController& c,
                                                         Registry* registry = nullptr);

    const Observable<bool>& scopeLoading() const override { return o_.scopeLoading; }
    const Observable<qint64>& revision() const override { return o_.revision; }
    const Observable<DashboardFilter>& filter() const override { return o_.filter; }
    const Observable<Instant>& nowRx() const override { return o_.nowRx; }
    const Observable<Instant>& hourNowRx() const override { return o_.hourNowRx; }
    const Observable<Instant>& quarterNowRx() const override { return o_.quarterNowRx; }
    const Observable<bool>& hourYoungRx() const override { return o_.hourYoungRx; }
    const Observable<bool>& referencePending() const override {
        return o_.referencePending ? *o_.referencePending : noPending_;
    }
    const Observable<int>& pendingWrites() const override { return o_.pendingWrites ? *o_.pendingWrites : noWrites_; }
    const Observable<std::optional<QString>>& rejectionNotice() const override {
        return o_.rejectionNotice ? *o_.rejectionNotice : noNotice_;
    }
    const Observable<std::optional<Instant>>& offlineSince() const override {
        return o_.offlineSince ? *o_.offlineSince : noOffline_;
    }
    const Observable<qint64>& syncRevision() const override { return syncRevision_; }

    Instant now() const override { return a_.host().now(); }
    Instant hourNow() const override { return a_.host().hourNow(); }
    ShiftWindow window() const override { return a_.host().window(); }
    bool sectionChosen() const override { return a_.sectionChosen().has_value(); }
    std::optional<QString> siteCode() const override { return siteCode_ ? siteCode_() : std::nullopt; }

    bool started() const override { return a_.started(); }
    bool isLive() const override { return a_.isLive(); }
    double actualBcm() const override { return a_.actualBcm(); }
    std::optional<double> rolloverGain() const override { return a_.rolloverGain(); }
    double coalBcm() const override { return a_.coalBcm(); }
    double wasteBcm() const override { return a_.wasteBcm(); }
    double tcm() const override { return a_.tcm(); }
    qint64 loads() const override { return a_.loads(); }
    std::optional<double> target() const override { return a_.target(); }
    PlanSource planSource() const override { return a_.planSource(); }
    std::optional<double> planToNow() const override { return a_.planToNow(); }
    bool planFiled() const override { return a_.planFiled(); }
    bool hasMonthFactors() const override { return a_.monthFactors().has_value(); }
    std::optional<double> remaining() const override { return a_.remaining(); }
    Achievement achievement() const override { return a_.achievement(); }
    Achievement achievementOf(MaterialKind kind) const override { return a_.achievementOf(kind); }
    std::optional<double> projectedShiftEnd() const override { return a_.projectedShiftEnd(); }
    QMap<MaterialKind, double> planByKind() const override { return a_.planByKind(); }
    double bcmAt(const Instant& hour) const override { return a_.bcmAt(hour); }
    qint64 loadsAt(const Instant& hour) const override { return a_.loadsAt(hour); }
    KindBcm bcmByKindAt(const Instant& hour) const override { return a_.bcmByKindAt(hour); }
    std::optional<double> hourlyTarget() const override { return a_.hourlyTarget(); }
    QMap<MachineBucket, FleetCount> fleetCounts() const override { return a_.fleetCounts(); }
    int pushesOpen() const override { return a_.pushesOpen(); }
    QList<HourSummary> hourSummaries() const override { return a_.hourSummaries(); }

    QStringList excavatorsOnSheet() const override { return a_.excavatorsOnSheet(); }
    QStringList myExcavatorIds() const override { return a_.myExcavatorIds(); }
    bool othersHaveLines() const override { return a_.othersHaveLines(); }
    int excavatorsCounted() const override { return a_.excavatorsCounted(); }
    std::optional<double> cardHourly() const override { return a_.cardHourly(); }
    int hoursReached() const override { return a_.hoursReached(); }
    ExcavatorRow excavatorRow(const QString& e) const override { return a_.excavatorRow(e); }
    ExcavatorHourCell excavatorHourCell(const QString& e, const Instant& h) const override {
        return a_.excavatorHourCell(e, h);
    }
    PairedTrucks trucksAt(const QString& e, const Instant& h) const override { return a_.trucksAt(e, h); }
    std::optional<PaceLoads> loadsToPace(const QString& e, const Instant& h) const override {
        return a_.loadsToPace(e, h);
    }
    std::optional<QString> liveMaterialAt(const QString& e, const Instant& h) const override {
        return a_.liveMaterialAt(e, h);
    }
    QStringList materialsAt(const QString& e, const Instant& h) const override { return a_.materialsAt(e, h); }
    qint64 loadsThroughHour(const QString& e, const Instant& h) const override { return a_.loadsThroughHour(e, h); }
    std::optional<QString> stoodReasonAt(const QString& e, const Instant& h) const override {
        return a_.stoodReasonAt(e, h);
    }
    qint64 pairLoads(const QString& excavator, const QString& truck) const override;
    MachineWindowRow machineRow(const QString& m) const override { return a_.machineRow(m); }
    QList<FleetStatus> fleetStatusAt(const Instant& h, bool early) const override { return a_.fleetStatusAt(h, early); }
    QSet<QString> openPushMachines() const override { return a_.openPushMachines(); }
    QHash<QString, Machine> machineById() const override;
    QHash<QString, Material> materialById() const override;
    bool fleetPending(const QString& machine) const override;

    int rejectedWrites() const override;
    std::optional<Instant> lastSyncedAt() const override;
    bool syncOffline() const override;
    bool hasSync() const override;
    void syncNow() override;

    const Observable<QSet<QString>>& resuming() const override;
    const Observable<std::optional<QString>>& resumeError() const override;
    QList<Downtime> openStops() const override { return a_.openStops(); }
    QList<Downtime> unclosedOlder() const override { return a_.unclosedOlder(); }
    std::optional<Shift> shiftRow() const override { return a_.shiftRow(); }
    qint64 productionMinutes() const override { return a_.productionMinutes(); }
    qint64 engineeringMinutes() const override { return a_.engineeringMinutes(); }
    bool canResumeHere(const Downtime& stop, const Instant& at) const override { return a_.canResumeHere(stop, at); }
    void resumeStop(const Downtime& stop, const Instant& at, const std::optional<QString>& resolution) override;

    std::optional<QString> sendBlock() const override { return a_.sendBlock(); }
    QList<Machine> closingsOwed() const override { return a_.closingsOwed(); }
    QList<Machine> openingsOwed() const override { return a_.openingsOwed(); }
    QList<Machine> previousClosingsOwed() const override { return a_.previousClosingsOwed(); }
    std::optional<QString> previousShiftId() const override;
    QList<StopConflict> contestedHours() const override { return a_.contestedHours(); }
    QList<Instant> missingHours() const override { return a_.missingHours(); }
    std::optional<PreviousShiftLine> previousShiftLine() const override { return a_.previousShiftLine(); }

    DieselTotals dieselTotals() const override { return a_.dieselTotals(); }
    QList<HolderLine> dieselHolderLines() const override { return a_.dieselHolderLines(); }
    QList<DieselInsight> dieselInsights() const override { return a_.dieselInsightsNow(); }
    bool dieselReadFailed() const override;

    void goTo(NavId destination) override;
    void closeMeters(const QString& shiftId) override;
    void showMeterRecordFor(const Shift& shift, const QString& siteCode) override;

private:
    const DashboardAggregate& a_;
    Observed o_;
    std::function<std::optional<QString>()> siteCode_;
    DashboardScopeController* c_ = nullptr;
    Registry* registry_ = nullptr;
    Observable<qint64> syncRevision_{0};
    Observable<bool> noPending_{false};
    Observable<int> noWrites_{0};
    Observable<std::optional<QString>> noNotice_;
    Observable<std::optional<Instant>> noOffline_;
    Observable<QSet<QString>> noResuming_;
    Observable<std::optional<QString>> noResumeError_;
    std::unique_ptr<QObject> syncWatch_;
    void watchSync();
};

}  // namespace qrd
