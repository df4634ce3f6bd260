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
#include "bench/north_pit_scope.h"
#include "bench/shift_board_window.h"

using namespace qrd;
using qrd::bench::medianMicros;
template <class Board>
using Window = qrd::bench::BoardWindow<Board>;

namespace {

// The host with its lists before and after one load of the running hour,
// and the observables a scope controller would raise.
struct Bed {
    fakes::FakeAggregateHost host{bench::shiftScope()};
    QList<ProductionTransaction> before;
    QList<ProductionTransaction> after;
    Observable<bool> loading{false};
    Observable<qint64> revision{0};
    Observable<DashboardFilter> filter{DashboardFilter(DashboardFilter::Fields{})};
    Observable<Instant> now;
    Observable<Instant> hour;
    Observable<Instant> quarter;
    Observable<bool> young{false};
    std::unique_ptr<AggregateSupervisorSource> source;

    Bed() {
        before = host.in.tx;
        ProductionTransaction extra;
        for (const ProductionTransaction& t : before)
            if (t.kind == TransactionKind::load && t.hourSlot.isSameMoment(host.in.hourNow)) extra = t;
        if (extra.id.isEmpty()) extra = before.last();
        extra.id = QStringLiteral("tx-extra");
        extra.loadNumber = extra.loadNumber.value_or(0) + 1;
        extra.capturedAt = extra.capturedAt.addSecs(30);
        after = before;
        after.append(extra);
        now.set(host.in.now.toLocal());
        hour.set(host.in.hourNow.toLocal());
        quarter.set(dashboard_math::quarterHourFloor(host.in.now.toLocal()));
        source = std::make_unique<AggregateSupervisorSource>(
            host.aggregate, AggregateSupervisorSource::Observed{loading, revision, filter, now, hour, quarter, young},
            [] { return std::optional<QString>(QStringLiteral("NPIT")); });
    }
    void bump() {
        host.bump();
        revision.set(host.in.revision);
    }
    void take(bool withExtra) {
        host.in.tx = withExtra ? after : before;
        bump();
    }
    // The same change with no observable raised: nothing on screen hears of it.
    void takeQuietly(bool withExtra) {
        host.in.tx = withExtra ? after : before;
        host.bump();
    }
};

Bed& bed() {
    static Bed* b = nullptr;
    if (!b) b = new Bed;
    return *b;
}

// The figures the supervisor board's other pieces read.
void readSupervisor(const ShiftSupervisorSource& s, qint64& sink) {
    const Instant hour = board_kit::boardHour(s.isLive(), s.hourNow(), s.window());
    sink += s.started() + s.isLive() + s.sectionChosen() + s.planFiled() + s.hasMonthFactors();
    sink += qint64(s.actualBcm() + s.coalBcm() + s.wasteBcm()) + s.loads() + s.pushesOpen();
    sink += s.rolloverGain().has_value() + s.target().has_value() + s.planToNow().has_value();
    sink += int(s.planSource()) + s.remaining().has_value() + s.projectedShiftEnd().has_value();
    const Achievement a = s.achievement();
    sink += int(a.standing) + a.variance.has_value();
    sink += qint64(s.bcmAt(hour)) + s.loadsAt(hour) + hourKindWords(s.bcmByKindAt(hour)).has_value();
    sink += s.hourlyTarget().has_value() + s.fleetCounts().size() + s.hourSummaries().size();
}

// Every figure of the supervisor's board with its fleet card on excavators.
struct FleetRead {
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        readSupervisor(s, sink);
        const Instant hour = board_kit::boardHour(s.isLive(), s.hourNow(), s.window());
        const shift_fleet::PaceScope scope{.machines = s.machineById(),
                                           .counted = s.excavatorsCounted(),
                                           .hour = hour,
                                           .hourNow = s.hourNow(),
                                           .target = s.target(),
                                           .planToNow = s.planToNow(),
                                           .hourYoung = s.isLive() && s.hourYoungRx()()};
        for (const QString& id : s.excavatorsOnSheet()) sink += qHash(shift_fleet::paceOf(s, id, scope));
        sink += s.siteCode().has_value() + s.sectionChosen();
    }
};

// Every figure of the tally clerk's board.
struct ClerkRead {
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        const bool live = s.isLive();
        const Instant h = board_kit::hourInView(live, s.hourNow(), s.window());
        sink += s.started() + s.loadsAt(h) + qint64(s.bcmAt(h)) + s.loadsAt(h.addSecs(-3600));
        for (const QString& e : s.excavatorsOnSheet())
            if (const auto p = s.loadsToPace(e, h)) sink += p->loads;
        sink += s.hourlyTarget().has_value() + s.hasMonthFactors() + s.planFiled();
        sink += hourKindWords(s.bcmByKindAt(h)).has_value();
        const auto soFar = tally_clerk::soFar(s.started(), s.loads(), s.actualBcm(), s.achievement(), s.planSource());
        sink += soFar.loadsText.size();
        sink += s.hourSummaries().size() + s.othersHaveLines();
        const tally_clerk::PairScope scope{
            .machines = s.machineById(),
            .materials = s.materialById(),
            .hour = h,
            .live = live,
            .share = tally_clerk::shareToNow(live, s.target(), s.excavatorsCounted(), s.cardHourly(), s.hoursReached())};
        for (const QString& id : s.excavatorsOnSheet()) sink += qHash(tally_clerk::pairPace(s, id, scope));
        sink += s.pendingWrites()() + s.rejectedWrites() + s.lastSyncedAt().has_value();
    }
};

template <class Read>
double warmMicros() {
    Bed& b = bed();
    Read r;
    r.of(*b.source);
    return medianMicros(200, [&] { r.of(*b.source); });
}

// After a change the aggregate's memo is empty: the first read of the
// revision fills it, the pieces' further reads are lookups.
template <class Read>
double coldMicros() {
    Bed& b = bed();
    Read r;
    bool flip = false;
    return medianMicros(30, [&] {
        b.takeQuietly(flip = !flip);
        r.of(*b.source);
    });
}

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

template <class Read>
void figuresCold(benchmark::State& state) {
    Bed& b = bed();
    Read r;
    bool flip = false;
    for (auto _ : state) {
        b.takeQuietly(flip = !flip);
        r.of(*b.source);
        benchmark::DoNotOptimize(r.sink);
    }
    b.takeQuietly(false);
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
