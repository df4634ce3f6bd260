// A site's year of diesel: 4 tanks and 2 bowsers, 2,200 sheets, 40,000
// movements over 80 machines. Times the book stock of every holder, the
// holder lines and a month's insights (with burns and medians), as the
// dashboard and the diesel report ask for them.
#include <benchmark/benchmark.h>

#include <random>

#include "app/core/diesel_figures.h"

using namespace qrd;

namespace {

// The input shared by the benchmarks below, which take it by const reference. machinesById holds
// the same machines as the list, keyed by id.
struct Year {
    QList<DieselHolder> holders;
    QList<DieselTank> tanks;
    QList<Machine> machines;
    QHash<QString, Machine> machinesById;
    QList<DieselSheet> sheets;
    QList<DieselMovement> movements;
    Instant start = Instant::utc(2026, 1, 1, 6);
};

// Built on the first call and kept for the rest of the run. Each benchmark calls it ahead of its
// loop, so the building is not timed.
const Year& year() {
    static const Year y = [] {
        Year y;
        std::mt19937 rng(7);
        for (int t = 0; t < 4; ++t) {
            DieselTank tank;
            tank.id = QStringLiteral("tank-%1").arg(t);
            tank.siteId = "S1";
            tank.code = QStringLiteral("T%1").arg(t + 1);
            tank.name = tank.code;
            tank.capacityL = 50000;
            y.tanks << tank;
        }
        const MachineClass classes[] = {MachineClass::adt, MachineClass::excavator, MachineClass::dozer,
                                        MachineClass::fel, MachineClass::water_truck};
        for (int m = 0; m < 80; ++m) {
            Machine machine;
            machine.id = QStringLiteral("m-%1").arg(m);
            machine.siteId = "S1";
            machine.fleetNo = QStringLiteral("FL%1").arg(m, 2, 10, QLatin1Char('0'));
            // Past the two bowsers the classes go round in turn: m-2 is a dozer, m-5 an adt. Each
            // of the five gets 15 or 16 machines, so a class median has several to draw on.
            machine.machineClass = m < 2 ? MachineClass::diesel_bowser : classes[m % 5];
            machine.active = true;
            machine.tankCapacityL = m < 2 ? 9000 : 600;
            y.machines << machine;
            y.machinesById.insert(machine.id, machine);
        }
        // Has to follow both loops above, since the holders are worked out from the finished tanks
        // and machines.
        y.holders = diesel_ledger::holdersAt("S1", y.tanks, y.machines);
        // 2,200 sheets: one per holder and shift, over the year's 730 shifts.
        int sheetNo = 0;
        for (int shift = 0; shift < 730 && sheetNo < 2200; ++shift) {
            for (const auto& h : y.holders) {
                if (sheetNo == 2200) break;
                // On odd shifts a bowser gets a sheet only when the next sheet number divides by
                // 3: at 30 it does, at 31 it is passed over. A skipped holder uses up no number,
                // so the ids stay without gaps.
                if (h.machine && shift % 2 == 1 && sheetNo % 3 != 0) continue;
                DieselSheet s;
                s.id = QStringLiteral("sheet-%1").arg(sheetNo++);
                s.siteId = "S1";
                s.shiftId = QStringLiteral("shift-%1").arg(shift);
                if (h.tank) s.tankId = h.tank->id; else s.bowserId = h.machine->id;
                const Instant open = y.start.addSecs(qint64(shift) * 12 * 3600);
                // createdAt and pumpOpen are set on every sheet because the movement loop
                // dereferences both without a check.
                s.createdAt = open;
                s.pumpOpen = 1000.0 * shift;
                // Every seventh shift is dipped, at 20,000 to 24,999 litres, ten minutes after
                // opening. That is ahead of the sheet's first movement, which comes at fifteen
                // minutes.
                if (shift % 7 == 0) {
                    s.dipL = 20000 + int(rng() % 5000);
                    s.dipAt = open.addSecs(600);
                }
                y.sheets << s;
            }
        }
        // 40000 / 2200 + 1 is 19 a sheet. That would make 41,800, so the moveNo check ends the
        // filling at 40,000, five movements into sheet 2105.
        const qsizetype perSheet = 40000 / y.sheets.size() + 1;
        int moveNo = 0;
        for (const auto& s : y.sheets) {
            const Instant open = *s.createdAt;
            double meter = *s.pumpOpen;
            for (qsizetype i = 0; i < perSheet && moveNo < 40000; ++i) {
                DieselMovement m;
                m.id = QStringLiteral("move-%1").arg(moveNo++);
                m.siteId = "S1";
                m.sheetId = s.id;
                m.shiftId = s.shiftId;
                // The delivery test comes first, so i = 0 is a delivery although it also divides
                // by 11. A full sheet of 19 has deliveries at 0 and 17, a transfer at 11 and 16
                // issues.
                m.kind = i % 17 == 0 ? DieselMoveKind::delivery
                                     : (i % 11 == 0 ? DieselMoveKind::transfer : DieselMoveKind::issue);
                m.litres = 50 + int(rng() % 400);
                // The last of 19 movements falls 900 + 18 * 1200 = 22,500 seconds in, or 6 h 15
                // min, well inside the 12-hour shift.
                m.issuedAt = open.addSecs(900 + qint64(i) * 1200);
                if (m.kind == DieselMoveKind::issue) {
                    m.toMachineId = QStringLiteral("m-%1").arg(2 + int(rng() % 78));
                    // moveNo counts across all sheets, so a machine's readings rise by 0.1 for
                    // each movement between its fills and never drop in list order.
                    m.machineReading = 1000 + moveNo * 0.1;
                } else if (m.kind == DieselMoveKind::transfer) {
                    m.toMachineId = QStringLiteral("m-%1").arg(int(rng() % 2));
                } else {
                    m.supplier = "Fuel Co";
                }
                if (m.kind != DieselMoveKind::delivery) {
                    m.meterBefore = meter;
                    meter += m.litres;
                    m.meterAfter = meter;
                }
                // Done last, so the voided copy carries all the fields set above. It takes the
                // movement's place, so the total stays 40,000, of which 412 are voided; the first
                // is move-96.
                if (moveNo % 97 == 0) m = m.voided(m.issuedAt.addSecs(60), "wrong machine");
                y.movements << m;
            }
        }
        return y;
    }();
    return y;
}

void BM_StockOfEveryHolder(benchmark::State& state) {
    const Year& y = year();
    for (auto _ : state) {
        // Each call is given the full lists of sheets and movements, so the result is the sum over
        // all holders.
        for (const auto& h : y.holders) {
            benchmark::DoNotOptimize(diesel_ledger::stockOf(h.key(), y.sheets, y.movements));
        }
    }
}
BENCHMARK(BM_StockOfEveryHolder)->Unit(benchmark::kMillisecond);

void BM_HolderLines(benchmark::State& state) {
    const Year& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(diesel_figures::holderLines(y.holders, y.sheets, y.movements));
}
BENCHMARK(BM_HolderLines)->Unit(benchmark::kMillisecond);

void BM_InsightsForAMonth(benchmark::State& state) {
    const Year& y = year();
    // Day 180 to day 210 of the data, 30 June to 30 July 2026, each at 06:00 UTC.
    const Instant from = y.start.addSecs(qint64(180) * 24 * 3600);
    const Instant to = from.addSecs(qint64(30) * 24 * 3600);
    QHash<QString, double> hours;
    // A flat 200 hours for each machine, bowsers included, so differences in burn come from the
    // litres alone.
    for (const auto& m : y.machines) hours.insert(m.id, 200);
    InsightOptions options;
    // Burns come before the medians, which are taken from them. Both are worked out once, outside
    // the loop, so the time measured is that of dieselInsights alone.
    options.burns = diesel_figures::burnByMachine(y.movements, DieselWindow{from, to}, hours, y.machinesById, {});
    options.medians = diesel_figures::classMedianLph(options.burns, 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            diesel_figures::dieselInsights(to, y.holders, y.machinesById, y.movements, y.sheets, from, options));
    }
}
BENCHMARK(BM_InsightsForAMonth)->Unit(benchmark::kMillisecond);

}  // namespace
