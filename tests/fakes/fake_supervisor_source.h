#pragma once
// The shift supervisor board's figures as plain values a test sets, with
// the observables the board's pieces watch. Change a figure, then `bump()`
// (the scope's lists changed) or move the clock with `setNow`, as the scope
// controller would.
#include <QHash>

#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd::fakes {

class FakeSupervisorSource final : public ShiftSupervisorSource {
public:
    // The figures, named as the aggregate gives them.
    struct Figures {
        ShiftWindow window{};
        bool section = false;
        std::optional<QString> siteCode = QStringLiteral("NPIT");
        bool started = true;
        bool live = true;
        double actualBcm = 0;
        std::optional<double> rolloverGain{};
        double coalBcm = 0;
        double wasteBcm = 0;
        qint64 loads = 0;
        std::optional<double> target{};
        PlanSource planSource = PlanSource::none;
        std::optional<double> planToNow{};
        bool planFiled = false;
        bool monthFactors = true;
        std::optional<double> remaining{};
        Achievement achievement{};
        QMap<MaterialKind, Achievement> achievementByKind{};
        std::optional<double> projected{};
        QMap<MaterialKind, double> planByKind{};
        // By the hour's start (milliseconds since the epoch).
        QHash<qint64, double> bcmByHour{};
        QHash<qint64, qint64> loadsByHour{};
        QHash<qint64, KindBcm> kindsByHour{};
        std::optional<double> hourlyTarget{};
        QMap<MachineBucket, FleetCount> fleetCounts{};
        int pushesOpen = 0;
        QList<HourSummary> hourSummaries{};
    };

    Figures f;
    Observable<bool> loading{false};
    Observable<qint64> rev{0};
    Observable<DashboardFilter> filterRx{DashboardFilter(DashboardFilter::Fields{})};
    Observable<Instant> now_;
    Observable<Instant> hour_;
    Observable<Instant> quarter_;
    Observable<bool> young_{false};

    FakeSupervisorSource() = default;
    explicit FakeSupervisorSource(Figures figures) : f(std::move(figures)) {}

    // The clock and its hour, quarter and young flag, as the controller sets them.
    void setNow(const Instant& t) {
        const Instant local = t.toLocal();
        now_.set(local);
        const Instant hour = logsheet_rules::hourFloor(local);
        hour_.set(hour);
        quarter_.set(dashboard_math::quarterHourFloor(local));
        young_.set((local - hour) < std::chrono::minutes(10));
    }
    // The scope's lists changed.
    void bump() { rev.set(rev() + 1); }

    static qint64 slotOf(const Instant& hour) { return dashboard_math::slot(hour); }

    const Observable<bool>& scopeLoading() const override { return loading; }
    const Observable<qint64>& revision() const override { return rev; }
    const Observable<DashboardFilter>& filter() const override { return filterRx; }
    const Observable<Instant>& nowRx() const override { return now_; }
    const Observable<Instant>& hourNowRx() const override { return hour_; }
    const Observable<Instant>& quarterNowRx() const override { return quarter_; }
    const Observable<bool>& hourYoungRx() const override { return young_; }

    Instant now() const override { return now_(); }
    Instant hourNow() const override { return hour_(); }
    ShiftWindow window() const override { return f.window; }
    bool sectionChosen() const override { return f.section; }
    std::optional<QString> siteCode() const override { return f.siteCode; }

    bool started() const override { return f.started; }
    bool isLive() const override { return f.live; }
    double actualBcm() const override { return f.actualBcm; }
    std::optional<double> rolloverGain() const override { return f.rolloverGain; }
    double coalBcm() const override { return f.coalBcm; }
    double wasteBcm() const override { return f.wasteBcm; }
    qint64 loads() const override { return f.loads; }
    std::optional<double> target() const override { return f.target; }
    PlanSource planSource() const override { return f.planSource; }
    std::optional<double> planToNow() const override { return f.planToNow; }
    bool planFiled() const override { return f.planFiled; }
    bool hasMonthFactors() const override { return f.monthFactors; }
    std::optional<double> remaining() const override { return f.remaining; }
    Achievement achievement() const override { return f.achievement; }
    Achievement achievementOf(MaterialKind kind) const override { return f.achievementByKind.value(kind); }
    std::optional<double> projectedShiftEnd() const override { return f.projected; }
    QMap<MaterialKind, double> planByKind() const override { return f.planByKind; }
    double bcmAt(const Instant& hour) const override { return f.bcmByHour.value(slotOf(hour), 0); }
    qint64 loadsAt(const Instant& hour) const override { return f.loadsByHour.value(slotOf(hour), 0); }
    KindBcm bcmByKindAt(const Instant& hour) const override { return f.kindsByHour.value(slotOf(hour)); }
    std::optional<double> hourlyTarget() const override { return f.hourlyTarget; }
    QMap<MachineBucket, FleetCount> fleetCounts() const override { return f.fleetCounts; }
    int pushesOpen() const override { return f.pushesOpen; }
    QList<HourSummary> hourSummaries() const override { return f.hourSummaries; }
};

}  // namespace qrd::fakes
