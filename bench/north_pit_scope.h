#pragma once
// The mine's focused day shift as a dashboard scope holds it, read from the
// logsheet benchmarks' mirror into the inputs of an aggregate host: its
// shift, lines, loads and readings, the site's machines and materials, and a
// month rate so that the pace figures are worked out.
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "bench/logsheet_mine.h"
#include "fakes/fake_aggregate_host.h"

namespace qrd::bench {

// The shift's rows as a scope holds them, at the mine's clock (17:30).
inline fakes::FakeAggregateHost::Inputs shiftScope() {
    using namespace logsheet_mine;
    auto& m = mine();
    auto& repo = AppRepository::instance();
    fakes::FakeAggregateHost::Inputs in;
    in.spec = ShiftSpec(6, 12);
    const QDate today = m.now.date();
    in.window = ShiftWindow{QDateTime(today, QTime(0, 0)), ShiftKind::day, QDateTime(today, QTime(6, 0)),
                            QDateTime(today, QTime(18, 0))};
    in.siteId = kSite;
    in.now = *Instant::fromQDateTime(m.now);
    in.hourNow = logsheet_rules::hourFloor(in.now);
    const QString focused = idOf("shift", 0);
    for (const Shift& s : repo.getLocal<Shift>(Query().eq(QStringLiteral("id"), focused))) in.shifts.append(s);
    in.recentShifts = in.shifts;
    in.machineById = fakes::FakeAggregateHost::byId(repo.getLocal<Machine>());
    in.materialById = fakes::FakeAggregateHost::byId(repo.getLocal<Material>());
    const auto byShift = Query().eq(QStringLiteral("shiftId"), focused);
    in.lines = repo.getLocal<LogsheetLine>(byShift);
    in.tx = repo.getLocal<ProductionTransaction>(byShift);
    in.readings = repo.getLocal<MachineMeterReading>(byShift);
    // A rate, so that the pace and the loads to hold it are worked out.
    SiteFactors f;
    f.id = QStringLiteral("factors");
    f.siteId = kSite;
    f.period = Instant::utcMidnight(QDate(today.year(), today.month(), 1));
    f.bcmPerHour = 300;
    f.productiveHours = 10;
    in.factors = {f};
    return in;
}

}  // namespace qrd::bench
