#pragma once
// What the shift supervisor's board reads of its scope: the observables
// whose changes make a piece of the board look again (the scope-loading flag,
// the revision of the scope's lists, the filter and the clocks), and the
// figures a piece reads when it looks. The board reads nothing else, so a
// test hands it figures as values (fakes::FakeSupervisorSource) and the
// program hands it the scope controller's aggregate:
//
//   auto source = AggregateSupervisorSource::of(controller);
//   auto* board = new ShiftSupervisorBoard(*source, hooks);
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/core/reactive/observable.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/dashboard/dashboard_filter.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd {

class DashboardScopeController;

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
    };
    AggregateSupervisorSource(const DashboardAggregate& aggregate, Observed observed,
                              std::function<std::optional<QString>()> siteCode);

    // The scope controller's aggregate, observables and site row.
    static std::unique_ptr<AggregateSupervisorSource> of(const DashboardScopeController& c);

    const Observable<bool>& scopeLoading() const override { return o_.scopeLoading; }
    const Observable<qint64>& revision() const override { return o_.revision; }
    const Observable<DashboardFilter>& filter() const override { return o_.filter; }
    const Observable<Instant>& nowRx() const override { return o_.nowRx; }
    const Observable<Instant>& hourNowRx() const override { return o_.hourNowRx; }
    const Observable<Instant>& quarterNowRx() const override { return o_.quarterNowRx; }
    const Observable<bool>& hourYoungRx() const override { return o_.hourYoungRx; }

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

private:
    const DashboardAggregate& a_;
    Observed o_;
    std::function<std::optional<QString>()> siteCode_;
};

}  // namespace qrd
