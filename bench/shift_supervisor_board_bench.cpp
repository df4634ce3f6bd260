// The shift supervisor's board offscreen over the mine's North Pit day shift
// (12 hours, 2,000 loads, 8 excavators, 40 trucks, a day plan of coal), its
// figures from the dashboard aggregate over the logsheet benchmarks' mirror:
//
//   SupervisorFiguresWarm   every figure the board reads, off the aggregate
//                           with its memo filled and no widget: the yardstick
//                           of a tick
//   SupervisorFiguresCold   the same after the scope's lists changed (the
//                           memo emptied): the yardstick of a new load
//   SupervisorBoardFirstBuild  the board made, shown, laid out and painted
//                           once, its figures worked out from empty memos
//   SupervisorBoardQuietTick   the clock moves a second: the pieces that read
//                           it look again and make nothing (goal: within 2x
//                           of SupervisorFiguresWarm; "ratio")
//   SupervisorBoardQuietLook   every piece looks again at once (the revision
//                           notified with nothing changed) and makes nothing
//                           ("ratio" against SupervisorFiguresWarm)
//   SupervisorBoardOneLoad  one load more (or less) in the running hour: the
//                           figures worked out again, the pieces whose inputs
//                           hold it made again, the chart's running column
//                           moved in place, and the frame laid out and
//                           painted (goal: one 16 ms frame; "ratio" against
//                           SupervisorFiguresCold)
//
// Each run measures its own yardstick in the same run, so the ratios come
// from one process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/components/common/skeleton.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "bench/north_pit_scope.h"
#include "bench/shift_board_bed.h"
#include "bench/shift_board_window.h"

using namespace qrd;
using qrd::bench::medianMicros;
using Window = qrd::bench::BoardWindow<ShiftSupervisorBoard>;

namespace {

// The bench's scope: the mine's shift with its coal as coal and a day plan.
fakes::FakeAggregateHost::Inputs scope() {
    fakes::FakeAggregateHost::Inputs in = bench::shiftScope();
    for (Material& m : in.materialById) m.kind = MaterialKind::coal;
    ProductionPlan plan;
    plan.id = QStringLiteral("plan-coal");
    plan.siteId = in.siteId;
    plan.materialId = QStringLiteral("material-coal");
    plan.planDate = Instant::utcMidnight(in.now.toLocal().date());
    plan.plannedBcm = 60000;
    plan.shiftScope = PlanScope::both;
    in.plans = {plan};
    return in;
}

bench::Bed& bed() {
    static bench::Bed* b = nullptr;
    if (!b) {
        b = new bench::Bed(scope(), false);
        bench::takeProgramSlots([] {
            delete b;
            b = nullptr;
        });
    }
    return *b;
}

// Every figure the board's pieces read, as they read them.
struct Read {
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        bench::readSupervisor(s, sink);
        sink += s.siteCode().has_value() + s.now().msecsSinceEpoch() % 2;
    }
};

double warmReadMicros() {
    bench::Bed& b = bed();
    Read r;
    r.of(*b.source);
    return medianMicros(400, [&] { r.of(*b.source); });
}

double coldReadMicros() {
    bench::Bed& b = bed();
    Read r;
    bool flip = false;
    return medianMicros(40, [&] {
        b.takeQuietly(flip = !flip);
        r.of(*b.source);
    });
}

void BM_SupervisorFiguresWarm(benchmark::State& state) {
    bench::Bed& b = bed();
    Read r;
    r.of(*b.source);
    for (auto _ : state) {
        r.of(*b.source);
        benchmark::DoNotOptimize(r.sink);
    }
    if (b.host.aggregate.loads() != 2000) state.SkipWithError("the shift was not read whole");
    state.counters["loads"] = double(b.host.aggregate.loads());
}
BENCHMARK(BM_SupervisorFiguresWarm)->Unit(benchmark::kMicrosecond);

void BM_SupervisorFiguresCold(benchmark::State& state) {
    bench::Bed& b = bed();
    Read r;
    bool flip = false;
    for (auto _ : state) {
        b.takeQuietly(flip = !flip);
        r.of(*b.source);
        benchmark::DoNotOptimize(r.sink);
    }
    b.takeQuietly(false);
}
BENCHMARK(BM_SupervisorFiguresCold)->Unit(benchmark::kMillisecond);

void BM_SupervisorBoardFirstBuild(benchmark::State& state) {
    bench::Bed& b = bed();
    b.take(false);
    int made = 0;
    for (auto _ : state) {
        b.bump();
        auto w = std::make_unique<Window>(*b.source);
        w->board->repaint();
        made = w->board->reuse().makes();
        benchmark::DoNotOptimize(w->board);
        state.PauseTiming();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["pieces"] = made;
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_SupervisorBoardFirstBuild)->Unit(benchmark::kMillisecond);

void BM_SupervisorBoardQuietTick(benchmark::State& state) {
    bench::Bed& b = bed();
    b.take(false);
    Window w(*b.source);
    const int made = w.board->reuse().makes();
    const Instant start = b.now();
    int second = 0;
    for (auto _ : state) {
        // Within the minute: no figure the board shows moves.
        b.now.set(start.addSecs(1 + second++ % 50));
        Window::frame();
    }
    b.now.set(start);
    if (w.board->reuse().makes() != made) state.SkipWithError("a quiet tick made a piece");
    const double tick = medianMicros(400, [&] {
        b.now.set(start.addSecs(1 + second++ % 50));
        Window::frame();
    });
    const double raw = warmReadMicros();
    state.counters["tick_us"] = tick;
    state.counters["raw_us"] = raw;
    state.counters["ratio"] = tick / raw;
    state.counters["goal_ratio"] = 2;
}
BENCHMARK(BM_SupervisorBoardQuietTick)->Unit(benchmark::kMicrosecond);

void BM_SupervisorBoardQuietLook(benchmark::State& state) {
    bench::Bed& b = bed();
    b.take(false);
    Window w(*b.source);
    const int made = w.board->reuse().makes();
    for (auto _ : state) {
        b.revision.notify();
        Window::frame();
    }
    if (w.board->reuse().makes() != made) state.SkipWithError("a look with nothing new made a piece");
    const double look = medianMicros(400, [&] {
        b.revision.notify();
        Window::frame();
    });
    const double raw = warmReadMicros();
    state.counters["look_us"] = look;
    state.counters["raw_us"] = raw;
    state.counters["ratio"] = look / raw;
}
BENCHMARK(BM_SupervisorBoardQuietLook)->Unit(benchmark::kMicrosecond);

void BM_SupervisorBoardOneLoad(benchmark::State& state) {
    bench::Bed& b = bed();
    b.take(false);
    Window w(*b.source);
    bool flip = false;
    const int made = w.board->reuse().makes();
    int changes = 0;
    for (auto _ : state) {
        b.take(flip = !flip);
        Window::frame();
        ++changes;
    }
    const double perChange = double(w.board->reuse().makes() - made) / std::max(1, changes);
    const double change = medianMicros(40, [&] {
        b.take(flip = !flip);
        Window::frame();
    });
    const double raw = coldReadMicros();
    b.take(false);
    state.counters["change_ms"] = change / 1000;
    state.counters["raw_ms"] = raw / 1000;
    state.counters["ratio"] = change / raw;
    state.counters["pieces_made"] = perChange;
    state.counters["chart_in_place"] = w.board->reuse().updatesOf(QStringLiteral("chart"));
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_SupervisorBoardOneLoad)->Unit(benchmark::kMillisecond);

}  // namespace
