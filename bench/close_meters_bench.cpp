// A site's meter history as the round holds it: 60,000 readings of 40
// machines over 750 shifts (an opening and a closing a shift, some
// recaptured). Times what the page asks each time it is drawn: the round
// (worked, then also on site) with its counts, once with the index of the
// readings already made and once right after `readings` changed.
#include <benchmark/benchmark.h>

#include "app/modules/close_meters/controllers/close_meters_controller.h"

using namespace qrd;

namespace {

struct History {
    QList<Machine> machines;
    QList<Shift> shifts;
    QList<MachineMeterReading> readings;
    QString running;
};

const History& history() {
    static const History h = [] {
        History h;
        const Instant first = Instant::utc(2025, 3, 1, 4);
        for (int m = 0; m < 40; ++m) {
            Machine machine;
            machine.id = QStringLiteral("m-%1").arg(m);
            machine.siteId = "S1";
            machine.fleetNo = QStringLiteral("FL%1").arg(m, 2, 10, QLatin1Char('0'));
            machine.machineClass = m % 5 == 0 ? MachineClass::excavator : MachineClass::adt;
            h.machines.append(machine);
        }
        const int shifts = 750;  // 750 shifts x 40 machines x 2 readings = 60,000
        for (int s = 0; s < shifts; ++s) {
            Shift shift;
            shift.id = QStringLiteral("sh-%1").arg(s, 4, 10, QLatin1Char('0'));
            shift.orgId = "O1";
            shift.siteId = "S1";
            shift.shiftType = s % 2 == 0 ? ShiftKind::day : ShiftKind::night;
            shift.startsAt = first.addSecs(qint64(s) * 12 * 3600);
            shift.endsAt = shift.startsAt.addSecs(12 * 3600);
            shift.status = s == shifts - 1 ? ShiftStatus::in_progress : ShiftStatus::closed;
            h.shifts.append(shift);
            for (int m = 0; m < 40; ++m) {
                // The running shift: a fifth of the machines still owe their
                // closing, and two of the also-on-site ones have nothing.
                const bool running = s == shifts - 1;
                for (MeterKind kind : {MeterKind::opening, MeterKind::closing}) {
                    if (running && m < 2) continue;
                    if (running && kind == MeterKind::closing && m % 5 == 1) continue;
                    MachineMeterReading r;
                    r.id = QStringLiteral("r-%1-%2-%3").arg(s).arg(m).arg(int(kind));
                    r.orgId = "O1";
                    r.siteId = "S1";
                    r.shiftId = shift.id;
                    r.machineId = h.machines[m].id;
                    r.kind = kind;
                    r.reading = 1000.0 + 11.0 * s + (kind == MeterKind::closing ? 10.5 : 0);
                    r.source = MeterSource::typed;
                    r.readAt = kind == MeterKind::opening ? shift.startsAt.addSecs(300) : shift.endsAt.addSecs(-300);
                    r.capturedBy = "u1";
                    r.capturedAt = r.readAt;
                    if (kind == MeterKind::closing && (s * 40 + m) % 50 == 0 && !h.readings.isEmpty()) {
                        r.supersedes = h.readings.last().id;  // a correction of the opening before
                    }
                    h.readings.append(r);
                }
            }
        }
        h.running = h.shifts.last().id;
        return h;
    }();
    return h;
}

std::unique_ptr<CloseMetersController> controller() {
    const History& h = history();
    auto c = std::make_unique<CloseMetersController>(h.running, CloseMetersSeams{.registry = nullptr});
    c->machines = h.machines;
    c->shifts = h.shifts;
    c->readings = h.readings;
    return c;
}

void roundOf(benchmark::State& state, bool changed) {
    auto c = controller();
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            c->readings.notify();  // what an appended reading does to the index
            state.ResumeTiming();
        }
        const QList<MeterLine> all = c->all();
        benchmark::DoNotOptimize(all);
        benchmark::DoNotOptimize(c->readCount());
        benchmark::DoNotOptimize(c->owedCount());
    }
    state.counters["lines"] = double(c->all().size());
    state.counters["readings"] = double(c->readings->size());
}

void BM_RoundAndCounts(benchmark::State& state) { roundOf(state, false); }
void BM_RoundAndCountsAfterAChange(benchmark::State& state) { roundOf(state, true); }

}  // namespace

BENCHMARK(BM_RoundAndCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundAndCountsAfterAChange)->Unit(benchmark::kMillisecond);
