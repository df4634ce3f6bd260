// The mine manager board on an offscreen window over the logsheet
// benchmarks' North Pit: today's running day shift (12 hours, 2,000 loads, 8
// loading units, 40 trucks), a day plan of coal, a rate and twelve open
// stops, its figures worked out by the dashboard aggregate as the board reads
// them. All in one run:
//
//   BoardFiguresCold    every figure the board reads, from empty memos: the
//                       yardstick (the aggregate's cold figures for these rows)
//   BoardFirstBuild     the figures, then the board's seven rows built, laid
//                       out and painted once (goal: under 100 ms)
//   BoardLoadArrives    one load arrives: the figures from empty memos, the
//                       board run (the cards that hold the load take it in
//                       place) and the frame laid out and painted where it
//                       changed (goals: one 16 ms frame, and within twice
//                       the cold figures, the `ratio` counter)
//   BoardUnchangedTick  the clock ticks with nothing new: the board run over
//                       memoised figures, nothing made (goal: under 2 ms)
//
// The load runs alternate between the rows before and after the load, so
// that every run finds a change.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "app/components/common/skeleton.h"
#include "app/modules/dashboard/views/boards/mine_manager_board.h"
#include "bench/north_pit_scope.h"

using namespace qrd;

namespace {

// The scope of the bench: the mine's shift with its coal as coal, a day plan
// and twelve open stops.
fakes::FakeAggregateHost::Inputs boardScope() {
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
    QStringList machines;
    for (const LogsheetLine& l : in.lines) {
        for (const QString& id : {l.excavatorId, l.truckId})
            if (!id.isEmpty() && !machines.contains(id)) machines << id;
    }
    const Instant start = *Instant::fromQDateTime(in.window.start);
    for (int i = 0; i < 12; ++i) {
        Downtime d;
        d.id = QStringLiteral("stop-%1").arg(i);
        d.siteId = in.siteId;
        if (i > 0 && !machines.isEmpty()) d.machineId = machines[(i * 5) % machines.size()];
        d.category = i % 2 ? DowntimeCategory::engineering : DowntimeCategory::production;
        d.description = QStringLiteral("Stop %1 of the bench").arg(i);
        d.stoppedAt = start.addSecs(1800 + i * 1500);
        in.stops.append(d);
    }
    return in;
}

// One load more in the running hour, as the realtime feed brings it.
fakes::FakeAggregateHost::Inputs withOneLoadMore(fakes::FakeAggregateHost::Inputs in) {
    ProductionTransaction extra = in.tx.last();
    for (const ProductionTransaction& t : in.tx)
        if (t.hourSlot.isSameMoment(in.hourNow)) extra = t;
    extra.id = QStringLiteral("tx-extra");
    extra.loadNumber = extra.loadNumber.value_or(0) + 1;
    extra.capturedAt = extra.capturedAt.addSecs(30);
    in.tx.append(extra);
    return in;
}

// The board's figures from an aggregate host, as the scope controller gives them.
class HostSource final : public MineManagerSource {
public:
    explicit HostSource(fakes::FakeAggregateHost* host) : host_(host), clock_(host->in.now) {}
    void use(fakes::FakeAggregateHost* host) { host_ = host; }

    MineManagerFigures figures(std::optional<MaterialKind> stream, MachinesView view) const override {
        const DashboardAggregate& a = host_->aggregate;
        MineManagerFigures f;
        f.filter = DashboardFilter({.variant = DashboardVariant::mineManager, .sites = {QStringLiteral("NPIT")},
                                    .scope = DashboardScope::shift});
        f.window = host_->in.window;
        f.spec = host_->in.spec;
        f.windowDays = a.windowDays();
        f.live = a.isLive();
        f.now = host_->in.now;
        f.hourNow = host_->in.hourNow;
        f.siteCode = QStringLiteral("NPIT");
        readFigures(a, stream, view, f);
        f.machines = host_->in.machineById;
        return f;
    }
    const Observable<Instant>* clock() const override { return &clock_; }
    bool canOpen(NavId) const override { return true; }
    std::optional<bool> can(const QString&) const override { return true; }
    bool hasSync() const override { return false; }
    void apply(const DashboardFilter&) override {}
    void showLogsheetFor(const Instant&, const QString&) override {}
    void goTo(NavId) override {}
    void showShifts() override {}
    void showReport() override {}
    void syncNow() override {}
    void tell() { emit changed(); }

private:
    fakes::FakeAggregateHost* host_;
    Observable<Instant> clock_;
};

struct Hosts {
    fakes::FakeAggregateHost before{boardScope()};
    fakes::FakeAggregateHost after{withOneLoadMore(boardScope())};
};

Hosts& hosts() {
    static Hosts* h = nullptr;
    if (!h) {
        h = new Hosts;
        bench::takeProgramSlots([] {
            delete h;
            h = nullptr;
        });
    }
    return *h;
}

// The board as the page holds it: a shimmer scope over a scrolling body, at
// 1440 x 900. Shown, it makes the rows in view; the rest follow a row a turn.
struct Page {
    QWidget window;
    MineManagerBoard* board;
    explicit Page(MineManagerSource& source, bool whole = true) {
        window.resize(1440, 900);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        board = new MineManagerBoard(source);
        scroll->setWidget(board);
        auto* v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new ShimmerScope(scroll));
        window.show();
        if (whole) built();
    }
    // Every row made, laid out and painted.
    void built() {
        while (board->filledRows() < 6 || board->runQueued()) QCoreApplication::processEvents();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // The frame after a change in place: what it left to lay out and to paint.
    static void frame() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

MineManagerFigures readAll(const fakes::FakeAggregateHost& host) {
    return HostSource(const_cast<fakes::FakeAggregateHost*>(&host)).figures(std::nullopt, MachinesView::classes);
}

double coldFiguresMs(fakes::FakeAggregateHost& host, int runs) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i) {
        host.bump();
        benchmark::DoNotOptimize(readAll(host));
    }
    return double(t.nsecsElapsed()) / 1e6 / runs;
}

void BM_BoardFiguresCold(benchmark::State& state) {
    auto& h = hosts().before;
    MineManagerFigures f;
    for (auto _ : state) {
        h.bump();
        f = readAll(h);
        benchmark::DoNotOptimize(f);
    }
    if (f.loads != 2000) state.SkipWithError("the shift was not read whole");
    if (f.openStops.size() != 12) state.SkipWithError("the stops were not read");
    state.counters["bcm"] = f.actualBcm;
    state.counters["stops"] = double(f.openStops.size());
}
BENCHMARK(BM_BoardFiguresCold)->Unit(benchmark::kMillisecond);

// The first frame: the figures, the rows in view made, laid out and painted.
// Beside it (`whole_ms`) the same until every row is made and painted.
void BM_BoardFirstBuild(benchmark::State& state) {
    auto& h = hosts().before;
    HostSource source(&h);
    int made = 0;
    int rows = 0;
    double whole = 0;
    for (auto _ : state) {
        h.bump();
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<Page>(source, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page->window.repaint();
        const double first = double(t.nsecsElapsed()) / 1e9;
        made = page->board->reuse().makes();
        rows = page->board->filledRows();
        page->built();
        page->window.repaint();
        whole += double(t.nsecsElapsed()) / 1e6;
        if (page->board->reuse().makes() < 16) state.SkipWithError("the board was not built whole");
        state.SetIterationTime(first);
        page.reset();
        Page::settle();
    }
    state.counters["first_cards"] = made;
    state.counters["first_rows"] = rows;
    state.counters["whole_ms"] = whole / double(state.iterations());
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_BoardFirstBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BoardLoadArrives(benchmark::State& state) {
    auto& two = hosts();
    HostSource source(&two.before);
    Page page(source);
    bool flip = false;
    int makes = page.board->reuse().makes();
    for (auto _ : state) {
        fakes::FakeAggregateHost& host = (flip = !flip) ? two.after : two.before;
        host.bump();
        source.use(&host);
        page.board->run();
        Page::frame();
    }
    const int made = page.board->reuse().makes() - makes;
    const double cold = coldFiguresMs(two.before, 20);
    // The same change timed again beside the yardstick, in the same run.
    QElapsedTimer t;
    t.start();
    const int trips = 20;
    for (int i = 0; i < trips; ++i) {
        fakes::FakeAggregateHost& host = (flip = !flip) ? two.after : two.before;
        host.bump();
        source.use(&host);
        page.board->run();
        Page::frame();
    }
    const double own = double(t.nsecsElapsed()) / 1e6 / trips;
    if (page.board->lastFigures().loads != 2000 && page.board->lastFigures().loads != 2001)
        state.SkipWithError("the load did not count");
    state.counters["made"] = made;
    state.counters["cold_ms"] = cold;
    state.counters["change_ms"] = own;
    state.counters["ratio"] = own / cold;
    state.counters["goal_ratio"] = 2;
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_BoardLoadArrives)->Unit(benchmark::kMillisecond);

void BM_BoardUnchangedTick(benchmark::State& state) {
    auto& h = hosts().before;
    h.bump();
    HostSource source(&h);
    Page page(source);
    const int makes = page.board->reuse().makes();
    for (auto _ : state) {
        page.board->run();
        Page::frame();
    }
    if (page.board->reuse().makes() != makes) state.SkipWithError("a tick made a card");
    state.counters["goal_ms"] = 2;
}
BENCHMARK(BM_BoardUnchangedTick)->Unit(benchmark::kMicrosecond);

}  // namespace
