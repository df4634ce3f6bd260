// The excavators on the two shift boards offscreen over the mine's North
// Pit day shift (12 hours, 2,000 loads, 8 excavators, 40 trucks), their
// figures from the dashboard aggregate over the logsheet benchmarks' mirror:
//
//   FleetFiguresWarm / ClerkFiguresWarm   every figure the board's pieces
//                   read (the supervisor's board with its fleet card; the
//                   tally clerk's board), off the aggregate with its memo
//                   filled and no widget: the yardstick of a tick
//   FleetFiguresCold / ClerkFiguresCold   the same after the scope's lists
//                   changed (the memo emptied): the yardstick of a new load
//   FleetCardFirstBuild / ClerkBoardFirstBuild   the board made, shown, laid
//                   out and painted once, from empty memos
//   FleetCardQuietTick / ClerkBoardQuietTick   a refresh that read nothing
//                   new: the revision raised, every piece looks again and
//                   makes nothing (goal: within 2x of the warm figures; "ratio")
//   FleetCardOneLoad / ClerkBoardOneLoad   one load more (or less) of one
//                   excavator in the running hour: the figures worked out
//                   again, its card taken in place, the frame laid out and
//                   painted (goal: one 16 ms frame; "ratio" against the cold
//                   figures)
//
// Each run measures its own yardsticks in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/components/common/skeleton.h"
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_cards.h"
#include "bench/shift_board_bed.h"

using namespace qrd;
using qrd::bench::medianMicros;
template <class Board>
using Window = qrd::bench::BoardWindow<Board>;

namespace {

using bench::bed;
using bench::Bed;
using bench::ClerkRead;
using bench::coldMicros;
using bench::figuresCold;
using bench::FleetRead;
using bench::warmMicros;

template <class Read>
void figuresWarm(benchmark::State& state) {
    Bed& b = bed();
    Read r;
    r.of(*b.source);
    for (auto _ : state) {
        r.of(*b.source);
        benchmark::DoNotOptimize(r.sink);
    }
    if (b.host.aggregate.loads() != 2000) state.SkipWithError("the shift was not read whole");
    state.counters["excavators"] = double(b.source->excavatorsOnSheet().size());
}

template <class Board>
void firstBuild(benchmark::State& state) {
    Bed& b = bed();
    b.take(false);
    int made = 0;
    for (auto _ : state) {
        b.bump();
        auto w = std::make_unique<Window<Board>>(*b.source);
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

template <class Board, class Read>
void quietTick(benchmark::State& state) {
    Bed& b = bed();
    b.take(false);
    Window<Board> w(*b.source);
    const int made = w.board->reuse().makes();
    const int updated = w.board->reuse().updates();
    for (auto _ : state) {
        b.revision.notify();
        Window<Board>::frame();
    }
    if (w.board->reuse().makes() != made || w.board->reuse().updates() != updated)
        state.SkipWithError("a quiet tick made or changed a piece");
    const double tick = medianMicros(200, [&] {
        b.revision.notify();
        Window<Board>::frame();
    });
    const double raw = warmMicros<Read>();
    state.counters["tick_us"] = tick;
    state.counters["raw_us"] = raw;
    state.counters["ratio"] = tick / raw;
    state.counters["goal_ratio"] = 2;
}

template <class Board, class Read>
void oneLoad(benchmark::State& state) {
    Bed& b = bed();
    b.take(false);
    Window<Board> w(*b.source);
    bool flip = false;
    const int made = w.board->reuse().makes();
    const int updated = w.board->reuse().updates();
    int changes = 0;
    for (auto _ : state) {
        b.take(flip = !flip);
        Window<Board>::frame();
        ++changes;
    }
    const double madePer = double(w.board->reuse().makes() - made) / std::max(1, changes);
    const double updatedPer = double(w.board->reuse().updates() - updated) / std::max(1, changes);
    const double change = medianMicros(30, [&] {
        b.take(flip = !flip);
        Window<Board>::frame();
    });
    const double raw = coldMicros<Read>();
    b.take(false);
    state.counters["change_ms"] = change / 1000;
    state.counters["raw_ms"] = raw / 1000;
    state.counters["ratio"] = change / raw;
    state.counters["pieces_made"] = madePer;
    state.counters["pieces_in_place"] = updatedPer;
    state.counters["goal_ms"] = 16;
}

void BM_FleetFiguresWarm(benchmark::State& s) { figuresWarm<FleetRead>(s); }
void BM_FleetFiguresCold(benchmark::State& s) { figuresCold<FleetRead>(s); }
void BM_FleetCardFirstBuild(benchmark::State& s) { firstBuild<ShiftSupervisorBoard>(s); }
void BM_FleetCardQuietTick(benchmark::State& s) { quietTick<ShiftSupervisorBoard, FleetRead>(s); }
void BM_FleetCardOneLoad(benchmark::State& s) { oneLoad<ShiftSupervisorBoard, FleetRead>(s); }
void BM_ClerkFiguresWarm(benchmark::State& s) { figuresWarm<ClerkRead>(s); }
void BM_ClerkFiguresCold(benchmark::State& s) { figuresCold<ClerkRead>(s); }
void BM_ClerkBoardFirstBuild(benchmark::State& s) { firstBuild<TallyClerkBoard>(s); }
void BM_ClerkBoardQuietTick(benchmark::State& s) { quietTick<TallyClerkBoard, ClerkRead>(s); }
void BM_ClerkBoardOneLoad(benchmark::State& s) { oneLoad<TallyClerkBoard, ClerkRead>(s); }

BENCHMARK(BM_FleetFiguresWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FleetFiguresCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FleetCardFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FleetCardQuietTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FleetCardOneLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkFiguresWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClerkFiguresCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkBoardFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkBoardQuietTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClerkBoardOneLoad)->Unit(benchmark::kMillisecond);

}  // namespace
