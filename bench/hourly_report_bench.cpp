// The hourly report of North Pit's day shift: 8 loading units and 40 trucks
// (5 under each), 480 lines (every truck under its unit in each of 12
// hours), 2,000 loads of coal and waste, 300 stops (some open, some of the
// whole pit) and two dozer rollovers, reported on the shift's last hour after
// it ended, so both load times are worked out. The report controller builds
// the figures and the message text anew on every read and caches nothing;
// beside them one plain pass that sums the same rows' BCM by digger. Goal:
// figures and text together under 2 ms, an eighth of a 16 ms frame.
#include <benchmark/benchmark.h>

#include <QHash>

#include "app/modules/reports/hourly_report_figures.h"
#include "app/modules/reports/hourly_report_text.h"
#include "bench/north_pit.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

// Truck t works under unit t % kUnits, so kTrucks must stay a multiple of kUnits for each unit to
// have the same number: 40 / 8 gives 5.
constexpr int kUnits = 8;
constexpr int kTrucks = 40;
// Spread in turn over the 480 lines, 2,000 loads give four to each line and a fifth to the first
// 80, which are the lines of the first two hours.
constexpr int kLoads = 2000;
constexpr int kStops = 300;

// Holds the rows by value for the whole run, so the benchmarks read the same input and differ only
// in the work they time.
struct ShiftRows {
    Shift shift;
    QList<SiteFactors> factors;
    QList<LogsheetLine> lines;
    QList<Machine> machines;
    QList<Material> materials;
    QList<Rollover> rollovers;
    QList<Downtime> stops;
    QList<ProductionTransaction> tx;
    QList<AppUser> users;
    // The builder leaves this unset, and the figures are still expected to hold all eight units,
    // as BM_HourlyReportText checks.
    std::optional<QSet<QString>> diggers;
    Instant hour;
    Instant now;

    HourlyReport report() const {
        // Designated initialisers have to follow the order in which the input's fields are
        // declared, so a new field goes in at its declared place.
        return hourly_report_figures::hourlyReport({
            .diggers = diggers,
            .factors = factors,
            .lines = lines,
            .machines = machines,
            .materials = materials,
            .rollovers = rollovers,
            .stops = stops,
            .transactions = tx,
            .users = users,
            .shift = shift,
            .site = QStringLiteral("NPIT"),
            .siteId = kSite,
            .hour = hour,
            .now = now,
        });
    }
};

// Built once, on the first call, and shared from then on. Each benchmark calls it before its
// timing loop, which keeps the building out of the figures.
const ShiftRows& shiftRows() {
    static const ShiftRows rows = [] {
        ShiftRows r;
        const Instant start = Instant::local(2026, 3, 5, 6);
        r.shift = shift(idOf("shift", 0), start, ShiftStatus::pending_approval);
        r.shift.crew = CrewCode::A;
        r.shift.tallyClerkId = kUser;
        // The shift starts at 06:00, so the reported hour is 17:00 to 18:00 and now is 18:10, ten
        // minutes after the end.
        r.hour = start.addSecs(11 * 3600);
        r.now = start.addSecs(12 * 3600 + 600);

        AppUser clerk;
        clerk.id = kUser;
        clerk.fullName = QStringLiteral("Bench Clerk");
        r.users = {clerk};
        SiteFactors f;
        f.id = idOf("factors", 0);
        f.siteId = kSite;
        f.period = Instant::localMidnight(QDate(2026, 3, 1));
        f.bcmPerHour = 450;
        r.factors = {f};

        // One index runs over both classes: 0 to 7 are EX00 to EX07 and 8 to 47 are AD08 to AD47.
        // The dozers follow at 48 and 49, and the lines, stops and rollovers below refer to
        // machines by these indexes.
        for (int i = 0; i < kUnits + kTrucks; ++i) {
            const QString fleetNo =
                (i < kUnits ? QStringLiteral("EX%1") : QStringLiteral("AD%1")).arg(i, 2, 10, QLatin1Char('0'));
            r.machines.append(machine(i, fleetNo, i < kUnits ? MachineClass::excavator : MachineClass::adt));
        }
        r.machines.append(machine(kUnits + kTrucks, QStringLiteral("DZ01"), MachineClass::dozer));
        r.machines.append(machine(kUnits + kTrucks + 1, QStringLiteral("DZ02"), MachineClass::dozer));
        const char* const names[] = {"Coal", "Overburden"};
        for (int m = 0; m < 2; ++m) {
            Material mat;
            mat.id = idOf("material", m);
            mat.name = QString::fromLatin1(names[m]);
            mat.kind = m == 0 ? MaterialKind::coal : MaterialKind::waste;
            mat.sortOrder = m;
            r.materials.append(mat);
        }

        // Lines are appended hour by hour, so the line of hour h and truck t sits at h * 40 + t.
        // The loads below rely on this order.
        for (int h = 0; h < 12; ++h) {
            for (int t = 0; t < kTrucks; ++t) {
                LogsheetLine l;
                l.id = idOf("line", h, t);
                l.siteId = kSite;
                l.shiftId = r.shift.id;
                l.hourSlot = start.addSecs(h * 3600).toUtc();
                l.excavatorId = idOf("machine", t % kUnits);
                l.truckId = idOf("machine", kUnits + t);
                // Because kUnits is even, a unit's trucks share its parity: units 0, 2, 4 and 6
                // load only coal, the others only overburden.
                l.materialId = idOf("material", t % 2);
                l.block = QStringLiteral("B%1").arg(t % kUnits);
                r.lines.append(l);
            }
        }
        for (int n = 0; n < kLoads; ++n) {
            const LogsheetLine& l = r.lines[n % r.lines.size()];
            ProductionTransaction p;
            p.id = idOf("tx", 0, n);
            p.siteId = kSite;
            p.shiftId = r.shift.id;
            p.lineId = l.id;
            p.hourSlot = l.hourSlot;
            p.excavatorId = l.excavatorId;
            p.truckId = l.truckId;
            p.materialId = l.materialId;
            p.kind = TransactionKind::load;
            p.loads = 1;
            p.factor = 14.5;
            // The offset stays below 3,060 seconds whatever n is, so a load is captured inside its
            // own hour.
            p.capturedAt = l.hourSlot.addSecs(60 + n % 3000);
            r.tx.append(p);
        }
        const DowntimeCategory causes[] = {DowntimeCategory::engineering, DowntimeCategory::production,
                                           DowntimeCategory::weather, DowntimeCategory::diesel_filling,
                                           DowntimeCategory::meeting};
        for (int s = 0; s < kStops; ++s) {
            Downtime d;
            d.id = idOf("stop", s);
            d.siteId = kSite;
            d.shiftId = r.shift.id;
            // Every thirtieth stop has no machine and stands for the whole pit, ten in all. The
            // rest go round the units and trucks, never the dozers.
            if (s % 30 != 0) d.machineId = idOf("machine", s % (kUnits + kTrucks));
            d.category = causes[s % 5];
            // Remainder 1 is also the production cause in the array above, so this wording and
            // that category go together.
            d.description = s % 5 == 1 ? QStringLiteral("Stand by for trucks") : QStringLiteral("Stop %1").arg(s);
            // Stops start 43,200 / 300 = 144 seconds apart, the last at 17:57:36.
            d.stoppedAt = start.addSecs(qint64(s) * 12 * 3600 / kStops).toUtc();
            // Every seventh stop stays open, 43 in all. The others last 5 to 45 minutes, less than
            // the 6,912 seconds between two starts on one machine, so closed stops of a machine do
            // not overlap.
            if (s % 7 != 0) d.resumedAt = d.stoppedAt.addSecs(300 + (s % 11) * 240);
            d.capturedAt = d.stoppedAt.addSecs(30);
            r.stops.append(d);
        }
        for (int k = 0; k < 2; ++k) {
            Rollover ro;
            ro.id = idOf("rollover", k);
            ro.shiftId = r.shift.id;
            ro.machineId = idOf("machine", kUnits + kTrucks + k);
            ro.openingHours = 1200 + k * 300;
            // Only DZ01 has a closing reading, 10.4 hours after its opening one; DZ02 is still
            // open, so both cases are covered.
            if (k == 0) ro.closingHours = 1210.4;
            ro.bcmFactor = 85;
            ro.capturedAt = start.addSecs(3600).toUtc();
            r.rollovers.append(ro);
        }
        return r;
    }();
    return rows;
}

void BM_HourlyReport(benchmark::State& state) {
    const ShiftRows& r = shiftRows();
    for (auto _ : state) {
        HourlyReport report = r.report();
        benchmark::DoNotOptimize(report);
    }
    state.counters["rows"] = double(r.tx.size() + r.lines.size() + r.stops.size());
}
BENCHMARK(BM_HourlyReport)->Unit(benchmark::kMicrosecond);

void BM_HourlyReportText(benchmark::State& state) {
    const ShiftRows& r = shiftRows();
    const HourlyReport report = r.report();
    // The size is tested first, so diggers[0] is read only when it exists. An error set here,
    // before the loop, keeps the loop from running.
    if (report.diggers.size() != kUnits || !report.diggers[0].lastLoad) {
        state.SkipWithError("the report is not the shift's last hour");
    }
    for (auto _ : state) {
        QString text = hourly_report_text::renderHourlyReport(report, QStringLiteral("\r\n"), true);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_HourlyReportText)->Unit(benchmark::kMicrosecond);

// What a read of the report page costs: the figures, then the text.
void BM_HourlyReportAndText(benchmark::State& state) {
    const ShiftRows& r = shiftRows();
    for (auto _ : state) {
        // The figures are built inside the loop, unlike in BM_HourlyReportText. The other two
        // arguments must match that benchmark's for the times to be compared.
        QString text = hourly_report_text::renderHourlyReport(r.report(), QStringLiteral("\r\n"), true);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_HourlyReportAndText)->Unit(benchmark::kMicrosecond);

// One plain pass over the shift's rows: their BCM by digger.
void BM_OnePassByDigger(benchmark::State& state) {
    const ShiftRows& r = shiftRows();
    for (auto _ : state) {
        QHash<QString, double> bcm;
        for (const ProductionTransaction& t : r.tx) {
            // All 2,000 rows pass this test, 250 for each of the eight diggers, so the pass does
            // its full work.
            if (t.siteId == kSite && t.shiftId == r.shift.id && !t.endDate) bcm[t.excavatorId] += t.countedBcm();
        }
        benchmark::DoNotOptimize(bcm);
    }
}
BENCHMARK(BM_OnePassByDigger)->Unit(benchmark::kMicrosecond);

}  // namespace
