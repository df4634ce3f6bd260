// Diesel figures of the boards: each is one call of the diesel figures or
// the diesel ledger over the scope's tanks, sheets and movements, kept in the
// memo; only the least hours a burn needs and the litres per BCM are worked
// out here. Burns are counted against the window's accepted machine hours.
#include <algorithm>

#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/core/diesel_ledger.h"

namespace qrd {

namespace {

constexpr double kMinHoursCap = 20;
constexpr double kMinHoursShare = 0.6;

}  // namespace

DieselTotals DashboardAggregate::dieselTotals() const {
    return memoize(QStringLiteral("dz.totals"), [this] {
        return diesel_figures::dieselTotals(host_.dieselMoves(), DieselWindow{windowStart(), windowEnd()});
    });
}

QList<DieselHolder> DashboardAggregate::dieselHolders() const {
    return memoize(QStringLiteral("dz.holders"), [this] {
        const QHash<QString, Machine> machines = host_.machineById();
        return diesel_ledger::holdersAt(host_.siteId(), host_.dieselTanks(), machines.values());
    });
}

QList<HolderLine> DashboardAggregate::dieselHolderLines() const {
    return memoize(QStringLiteral("dz.holders.now"), [this] {
        return diesel_figures::holderLines(dieselHolders(), host_.dieselSheets(), host_.dieselMoves());
    });
}

QList<MachineBurn> DashboardAggregate::dieselBurn() const {
    return memoize(QStringLiteral("dz.burn"), [this] {
        const auto h = hrs();
        return diesel_figures::burnByMachine(host_.dieselMoves(), DieselWindow{windowStart(), windowEnd()},
                                             h->hoursByMachine, host_.machineById(), h->doubtful);
    });
}

double DashboardAggregate::dieselBurnMinHours() const {
    const double hours = double((windowEnd() - windowStart()).count() / 60'000'000) / 60;
    if (hours <= 0) return kMinHoursCap;
    return std::min(kMinHoursShare * hours, kMinHoursCap);
}

QMap<MachineClass, double> DashboardAggregate::dieselMedians() const {
    return memoize(QStringLiteral("dz.med"),
                   [this] { return diesel_figures::classMedianLph(dieselBurn(), dieselBurnMinHours()); });
}

QList<DieselInsight> DashboardAggregate::dieselInsightsNow() const {
    return memoize(QStringLiteral("dz.insights"), [this] {
        return diesel_figures::dieselInsights(
            windowEnd(), dieselHolders(), host_.machineById(), host_.dieselMoves(), host_.dieselSheets(), windowStart(),
            InsightOptions{.burns = dieselBurn(), .medians = dieselMedians(), .minHours = dieselBurnMinHours()});
    });
}

std::optional<double> DashboardAggregate::dieselPerBcm() const {
    return memoize(QStringLiteral("dz.bcm"), [this]() -> std::optional<double> {
        if (sectionChosen()) return std::nullopt;
        const double issued = dieselTotals().issuedL;
        const double bcm = actualBcm();
        if (bcm > 0 && issued != 0) return issued / bcm;
        return std::nullopt;
    });
}

std::optional<double> DashboardAggregate::dieselLph() const {
    return memoize(QStringLiteral("dz.lph"), [this] { return diesel_figures::siteLph(dieselBurn()); });
}

}  // namespace qrd
