// The two shift boards whole, right column included ("Down now", "Before you
// close", "Diesel", the coal and waste card; "Still owed"), offscreen over the
// mine's North Pit day shift (2,000 loads, five machines stopped):
//
//   SupervisorFiguresCold / ClerkFiguresCold   every figure the board's
//                   pieces read, after the scope's lists changed (the memo
//                   emptied), with no widget: the yardstick of a change
//   SupervisorFirstBuild / ClerkFirstBuild   the board made, shown, laid out
//                   and painted once (goal: under 100 ms)
//   SupervisorOneLoad / ClerkOneLoad   one load more (or less) in the running
//                   hour, the frame laid out and painted (goal: one 16 ms
//                   frame, and within 2x of the cold figures: "ratio")
//   SupervisorOneResume / ClerkOneResume   one stop resumed (or open again),
//                   the same goals
//
// Each run measures its own yardsticks in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <memory>

#include "app/modules/dashboard/views/boards/shift_owed.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "bench/shift_board_bed.h"

using namespace qrd;
using bench::Bed;
using bench::bed;
using bench::medianMicros;
template <class Board>
using Window = qrd::bench::BoardWindow<Board>;

namespace {

// What the right column's cards read.
void readRight(const ShiftSupervisorSource& s, bool clerk, qint64& sink) {
    const Instant hour = clerk ? board_kit::hourInView(s.isLive(), s.hourNow(), s.window())
                               : board_kit::boardHour(s.isLive(), s.hourNow(), s.window());
    const OwedFacts f = shift_owed::factsOf(s, {true, true, true}, hour);
    sink += (clerk ? shift_owed::stillOwed(f) : shift_owed::beforeYouClose(f)).size();
    if (clerk) return;
    sink += s.sendBlock().has_value() + s.previousShiftLine().has_value();
    for (const Downtime& d : f.openStops) sink += s.canResumeHere(d, s.hourNow());
    sink += s.productionMinutes() + s.engineeringMinutes() + s.shiftRow().has_value();
    sink += qint64(s.tcm()) + s.planByKind().size() + s.achievementOf(MaterialKind::coal).plan.has_value();
    sink += s.dieselTotals().issues + s.dieselHolderLines().size() + s.dieselInsights().size();
}

struct SupervisorRead {
    bench::FleetRead fleet;
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        fleet.of(s);
        readRight(s, false, sink);
    }
};

struct ClerkRead {
    bench::ClerkRead clerk;
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        clerk.of(s);
        readRight(s, true, sink);
    }
};

// The cold figures after one change of the kind `change` makes.
template <class Read, class Change>
double coldMicros(Change change) {
    Bed& b = bed();
    Read r;
    bool flip = false;
    const double us = medianMicros(30, [&] {
        change(b, flip = !flip, /*quietly*/ true);
        r.of(*b.source);
    });
    change(b, false, true);
    return us;
}

void load(Bed& b, bool on, bool quietly) {
    if (quietly) b.takeQuietly(on);
    else b.take(on);
}

void resume(Bed& b, bool on, bool quietly) {
    b.host.in.stops = b.openStops;
    if (on) b.host.in.stops[0].resumedAt = b.host.in.now;
    if (quietly) b.host.bump();
    else b.bump();
}

template <class Read>
void figuresColdWithStops(benchmark::State& state) {
    bench::figuresCold<Read>(state);
    state.counters["open_stops"] = double(bed().source->openStops().size());
}

template <class Board>
void firstBuild(benchmark::State& state) {
    Bed& b = bed();
    b.take(false);
    int made = 0;
    QList<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.bump();
        auto w = std::make_unique<Window<Board>>(*b.source);
        w->board->repaint();
        times << t.nsecsElapsed() / 1e6;
        made = w->board->reuse().makes();
        benchmark::DoNotOptimize(w->board);
        state.PauseTiming();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["build_ms"] = times.isEmpty() ? 0 : times[times.size() / 2];
    state.counters["pieces"] = made;
    state.counters["goal_ms"] = 100;
}

template <class Board, class Read, class Change>
void oneChange(benchmark::State& state, Change change) {
    Bed& b = bed();
    b.take(false);
    Window<Board> w(*b.source);
    bool flip = false;
    const int made = w.board->reuse().makes();
    int changes = 0;
    for (auto _ : state) {
        change(b, flip = !flip, false);
        Window<Board>::frame();
        ++changes;
    }
    const double madePer = double(w.board->reuse().makes() - made) / std::max(1, changes);
    const double us = medianMicros(30, [&] {
        change(b, flip = !flip, false);
        Window<Board>::frame();
    });
    change(b, false, false);
    const double raw = coldMicros<Read>(change);
    state.counters["change_ms"] = us / 1000;
    state.counters["raw_ms"] = raw / 1000;
    state.counters["ratio"] = us / raw;
    state.counters["pieces_made"] = madePer;
    state.counters["goal_ms"] = 16;
    state.counters["goal_ratio"] = 2;
}

void BM_SupervisorFiguresCold(benchmark::State& s) { figuresColdWithStops<SupervisorRead>(s); }
void BM_SupervisorFirstBuild(benchmark::State& s) { firstBuild<ShiftSupervisorBoard>(s); }
void BM_SupervisorOneLoad(benchmark::State& s) { oneChange<ShiftSupervisorBoard, SupervisorRead>(s, load); }
void BM_SupervisorOneResume(benchmark::State& s) { oneChange<ShiftSupervisorBoard, SupervisorRead>(s, resume); }
void BM_ClerkFiguresCold(benchmark::State& s) { figuresColdWithStops<ClerkRead>(s); }
void BM_ClerkFirstBuild(benchmark::State& s) { firstBuild<TallyClerkBoard>(s); }
void BM_ClerkOneLoad(benchmark::State& s) { oneChange<TallyClerkBoard, ClerkRead>(s, load); }
void BM_ClerkOneResume(benchmark::State& s) { oneChange<TallyClerkBoard, ClerkRead>(s, resume); }

BENCHMARK(BM_SupervisorFiguresCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupervisorFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupervisorOneLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupervisorOneResume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkFiguresCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkOneLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClerkOneResume)->Unit(benchmark::kMillisecond);

}  // namespace
