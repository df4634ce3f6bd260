// A site's longest machine-hours window: seven days of day and night shifts
// (14 shifts), 80 machines each read at the opening and the close of every
// shift (2,240 readings, a few a shift replaced by a correction), 600 stops of
// single machines and 60 of the whole site, and 4,000 logsheet lines. Times
// machineHoursFigures and then the group sums and a calculator card, as the
// machine-hours page asks for them when its figures key changes.
#include <benchmark/benchmark.h>

#include <random>

#include "app/modules/machine_hours/machine_hours_figures.h"

using namespace qrd;

namespace {

struct Week {
    QList<Machine> machines;
    QList<Shift> shifts;
    QList<MachineMeterReading> readings;
    QList<Downtime> stops;
    QList<LogsheetLine> lines;
    CountedWindow window;
    Instant now;
};

const Week& week() {
    static const Week w = [] {
        Week w;
        std::mt19937 rng(11);
        const Instant start = Instant::utc(2026, 3, 2, 4);
        const MachineClass classes[] = {MachineClass::excavator, MachineClass::adt, MachineClass::rdt,
                                        MachineClass::dozer, MachineClass::fel, MachineClass::water_truck};
        for (int m = 0; m < 80; ++m) {
            Machine machine;
            machine.id = QStringLiteral("m-%1").arg(m);
            machine.siteId = "S1";
            machine.fleetNo = QStringLiteral("FL%1").arg(m);
            machine.machineClass = classes[m % 6];
            machine.active = true;
            w.machines << machine;
        }
        for (int s = 0; s < 14; ++s) {
            Shift shift;
            shift.id = QStringLiteral("sh-%1").arg(s);
            shift.siteId = "S1";
            shift.shiftType = s % 2 == 0 ? ShiftKind::day : ShiftKind::night;
            shift.startsAt = start.addSecs(s * 12 * 3600);
            shift.endsAt = shift.startsAt.addSecs(12 * 3600);
            w.shifts << shift;
        }
        int id = 0;
        for (const auto& machine : w.machines) {
            double meter = 1000 + 10 * (id % 97);
            for (const auto& shift : w.shifts) {
                for (const MeterKind kind : {MeterKind::opening, MeterKind::closing}) {
                    if (kind == MeterKind::closing) meter += static_cast<double>(rng() % 110) / 10.0;
                    MachineMeterReading r;
                    r.id = QStringLiteral("r-%1").arg(id++);
                    r.siteId = "S1";
                    r.shiftId = shift.id;
                    r.machineId = machine.id;
                    r.kind = kind;
                    r.reading = meter;
                    r.readAt = kind == MeterKind::closing ? shift.endsAt : shift.startsAt;
                    w.readings << r;
                    if (rng() % 50 == 0) {
                        MachineMeterReading fix = r;
                        fix.id = QStringLiteral("r-%1").arg(id++);
                        fix.supersedes = r.id;
                        fix.readAt = r.readAt.addSecs(600);
                        w.readings << fix;
                    }
                }
            }
        }
        const DowntimeCategory causes[] = {DowntimeCategory::engineering, DowntimeCategory::production,
                                           DowntimeCategory::weather, DowntimeCategory::diesel_filling};
        for (int d = 0; d < 660; ++d) {
            Downtime stop;
            stop.id = QStringLiteral("d-%1").arg(d);
            stop.siteId = "S1";
            if (d >= 60) stop.machineId = w.machines[static_cast<qsizetype>(rng() % 80)].id;
            stop.category = causes[rng() % 4];
            stop.stoppedAt = start.addSecs(static_cast<qint64>(rng() % (14 * 12 * 3600)));
            if (d % 40 != 0) stop.resumedAt = stop.stoppedAt.addSecs(600 + static_cast<qint64>(rng() % 7200));
            if (d % 25 == 0) stop.endDate = stop.stoppedAt;
            w.stops << stop;
        }
        for (int l = 0; l < 4000; ++l) {
            LogsheetLine line;
            line.id = QStringLiteral("l-%1").arg(l);
            line.siteId = "S1";
            line.shiftId = w.shifts[l % 14].id;
            line.excavatorId = w.machines[(l % 14) * 6 % 80].id;
            line.truckId = w.machines[(l * 7 + 1) % 80].id;
            w.lines << line;
        }
        w.window = CountedWindow::whole(TimeRange{start.toQDateTime(), start.addSecs(7 * 86400).toQDateTime()});
        w.now = start.addSecs(7 * 86400 + 3 * 3600);
        return w;
    }();
    return w;
}

void BM_MachineHoursFiguresOfAWeek(benchmark::State& state) {
    const Week& w = week();
    for (auto _ : state) {
        auto f = machineHoursFigures(true, w.window, w.lines, w.machines, w.now, w.readings, w.shifts, "S1", w.stops);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_MachineHoursFiguresOfAWeek)->Unit(benchmark::kMillisecond);

void BM_GroupsAndCardOfAWeek(benchmark::State& state) {
    const Week& w = week();
    const auto f = machineHoursFigures(true, w.window, w.lines, w.machines, w.now, w.readings, w.shifts, "S1", w.stops);
    for (auto _ : state) {
        for (const FleetGroup g : f.summaryOrder()) benchmark::DoNotOptimize(f.group(g));
        benchmark::DoNotOptimize(CheckCounts::of(f.machines()));
        benchmark::DoNotOptimize(f.cardForGroup(f.group(FleetGroup::productionFleet)));
        benchmark::DoNotOptimize(f.cardFor(f.machines().first()));
    }
}
BENCHMARK(BM_GroupsAndCardOfAWeek)->Unit(benchmark::kMillisecond);

}  // namespace
