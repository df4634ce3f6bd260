// The cards of a mine manager board for the mine's North Pit, drawn with the
// card kit from figures the dashboard aggregate works out over the logsheet
// benchmarks' mirror (today's day shift: 12 hours, 2,000 loads, 8 loading
// units, 40 trucks, a day plan of coal):
//
//   BoardFiguresCold        the figures alone, from empty memos: the yardstick
//   BoardCardsFirstBuild    figures, then the production strip, the kind rows
//                           and the "Waiting on me" list built, laid out and
//                           painted once (goal: under 100 ms)
//   BoardTileInPlace        after a new load: the Actual tile takes the new
//                           figures in place and repaints (goal: one 16 ms
//                           frame, and at most a tenth of the rebuild below)
//   BoardCardRebuild        the same change by building the production card
//                           anew, laid out and painted
//
// The in-place and rebuild runs alternate between the figures before and
// after the load, worked out once beforehand, so that both time the cards
// alone.
//
// The supervisor's rows of the same shift, with twelve stops open:
//
//   PaceFiguresCold         the eight excavators' paces (this hour's loads,
//                           trucks, materials, loads to pace, meter lines),
//                           the machine rows and the open stops from empty
//                           memos: the yardstick
//   PaceCardsFirstBuild     those figures, then the eight pace cards, the
//                           machines table and the open stop list built, laid
//                           out and painted once (goal: under 100 ms)
//   StopClockTick           a minute passes: the stop rows' durations change
//                           in place, and the frame lays out and paints what
//                           that left dirty (goal: one 16 ms frame, and at
//                           most a tenth of the card rebuild below)
//   PaceCardInPlace         one excavator's pace changes: its card takes it in
//                           place, and the frame as above (same goals)
//   PaceCardRebuild         the same change by building that card anew, laid
//                           out and painted whole
//   StopCardRebuild         the minute's change by building the open stops'
//                           card anew, laid out and painted whole: the
//                           whole-card rebuild of the card a tick changes
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QVBoxLayout>
#include <memory>

#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/cards/machines_table.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/core/fmt.h"
#include "bench/north_pit_scope.h"

using namespace qrd;

namespace {

// What the board's cards show, as the aggregate gives it.
struct BoardFigures {
    Achievement whole;
    QList<Achievement> kinds;  // coal, waste, rehandle
    std::optional<double> projected;
    qint64 loads = 0;
    int missingHours = 0;
    int awaitingApproval = 0;
};

BoardFigures figuresOf(const DashboardAggregate& a) {
    BoardFigures f;
    f.whole = a.achievement();
    for (MaterialKind k : {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle}) f.kinds << a.achievementOf(k);
    f.projected = a.projectedShiftEnd();
    f.loads = a.loads();
    f.missingHours = int(a.missingHours().size());
    f.awaitingApproval = int(a.shiftsAwaitingApproval().size());
    return f;
}

// The scope of the bench: the mine's shift with its coal as coal and a day plan.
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
    return in;
}

// The host, and the same host one load later.
struct Hosts {
    fakes::FakeAggregateHost before{boardScope()};
    fakes::FakeAggregateHost after{[] {
        auto in = boardScope();
        ProductionTransaction extra = in.tx.last();
        extra.id = QStringLiteral("tx-extra");
        extra.loadNumber = extra.loadNumber.value_or(0) + 1;
        extra.capturedAt = extra.capturedAt.addSecs(30);
        in.tx.append(extra);
        return in;
    }()};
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

QList<KindRow> kindRowsOf(const BoardFigures& f) {
    static const QStringList labels{QStringLiteral("Coal"), QStringLiteral("Waste"), QStringLiteral("Rehandle")};
    QList<KindRow> rows;
    for (int i = 0; i < f.kinds.size(); ++i) {
        const Achievement& k = f.kinds[i];
        rows << KindRow{.label = labels[i], .plan = k.plan, .actual = k.actual, .variance = k.variance,
                        .percent = k.percent, .standing = k.standing};
    }
    return rows;
}

StatTile* actualTile(const BoardFigures& f) {
    const Achievement& a = f.whole;
    return new StatTile({.label = QStringLiteral("Actual"), .value = Fmt::bcm(a.actual), .unit = QStringLiteral("BCM"),
                         .variance = a.variance, .varianceUnit = QStringLiteral("BCM"),
                         .planFraction = a.plan && *a.plan > 0 ? std::optional(a.actual / *a.plan) : std::nullopt,
                         .reserveBadge = true, .key = QStringLiteral("dash.tile.actual")});
}

// The production card: Actual, Plan, Variance, Achievement and Projected in a strip.
DashCard* productionCard(const BoardFigures& f, StatTile** actual) {
    const Achievement& a = f.whole;
    *actual = actualTile(f);
    QList<QWidget*> tiles{
        *actual,
        new StatTile({.label = QStringLiteral("Plan"), .value = a.plan ? Fmt::bcm(*a.plan) : QStringLiteral("\u2014"),
                      .unit = QStringLiteral("BCM"), .reserveBadge = true}),
        new StatTile({.label = QStringLiteral("Variance"), .value = a.variance ? Fmt::signedChange(*a.variance) : QStringLiteral("\u2014"),
                      .reserveBadge = true}),
        new StatTile({.label = QStringLiteral("Achievement"), .value = a.percent ? Fmt::percent(*a.percent) : QStringLiteral("\u2014"),
                      .gauge = AchievementGaugeOptions{.value = GaugeValue{.value = a.percent.value_or(0), .marker = 100}},
                      .reserveBadge = true}),
        new StatTile({.label = QStringLiteral("Projected"), .value = f.projected ? Fmt::bcm(*f.projected) : QStringLiteral("\u2014"),
                      .unit = QStringLiteral("BCM"), .sub = QStringLiteral("at this pace to the shift's end"),
                      .reserveBadge = true}),
    };
    return new DashCard({.title = QStringLiteral("Production"), .children = {new StatStrip(tiles, 150)},
                         .key = QStringLiteral("dash.production")});
}

struct Board {
    QWidget window;
    QVBoxLayout* column = nullptr;
    DashCard* production = nullptr;
    StatTile* actual = nullptr;
    KindRows* kinds = nullptr;
    OwedList* waiting = nullptr;

    explicit Board(const BoardFigures& f) {
        window.resize(1440, 900);
        column = new QVBoxLayout(&window);
        production = productionCard(f, &actual);
        column->addWidget(production);
        kinds = new KindRows({.rows = kindRowsOf(f)});
        column->addWidget(new DashCard({.title = QStringLiteral("Coal / Waste / Rehandle"), .children = {kinds},
                                        .key = QStringLiteral("dash.kinds")}));
        waiting = new OwedList({.title = QStringLiteral("Waiting on me"),
                                .items = {{.title = QStringLiteral("Hours with no record"), .count = f.missingHours,
                                           .severity = OwedSeverity::warning},
                                          {.title = QStringLiteral("Shifts ended, not sent up"),
                                           .count = f.awaitingApproval, .severity = OwedSeverity::blocking},
                                          {.title = QStringLiteral("Loads this shift"), .count = int(f.loads)}},
                                .emptyText = QStringLiteral("Nothing waiting"),
                                .key = QStringLiteral("dash.waiting")});
        column->addWidget(waiting);
        column->addStretch(1);
        window.show();
        settle();
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The frame after a change in place: what it left to lay out and to
    // paint, as the event loop does it (only the regions it made dirty).
    static void frame() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    // Laid out and painted now.
    static void paint(QWidget* w) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        w->repaint();
    }
};

void BM_BoardFiguresCold(benchmark::State& state) {
    auto& h = hosts().before;
    BoardFigures f;
    for (auto _ : state) {
        h.bump();
        f = figuresOf(h.aggregate);
        benchmark::DoNotOptimize(f);
    }
    if (f.loads != 2000) state.SkipWithError("the shift was not read whole");
    state.counters["bcm"] = f.whole.actual;
    state.counters["percent"] = f.whole.percent.value_or(-1);
}
BENCHMARK(BM_BoardFiguresCold)->Unit(benchmark::kMillisecond);

void BM_BoardCardsFirstBuild(benchmark::State& state) {
    auto& h = hosts().before;
    for (auto _ : state) {
        h.bump();
        auto board = std::make_unique<Board>(figuresOf(h.aggregate));
        Board::paint(&board->window);
        benchmark::DoNotOptimize(board->actual);
    }
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_BoardCardsFirstBuild)->Unit(benchmark::kMillisecond);

struct TwoFigures {
    BoardFigures before, after;
    TwoFigures() {
        hosts().before.bump();
        hosts().after.bump();
        before = figuresOf(hosts().before.aggregate);
        after = figuresOf(hosts().after.aggregate);
    }
};

void BM_BoardTileInPlace(benchmark::State& state) {
    const TwoFigures two;
    Board board(two.before);
    bool flip = false;
    for (auto _ : state) {
        const BoardFigures& f = (flip = !flip) ? two.after : two.before;
        const Achievement& a = f.whole;
        board.actual->setValue(Fmt::bcm(a.actual), QStringLiteral("BCM"));
        board.actual->setVariance(a.variance);
        board.actual->setPlanFraction(a.plan && *a.plan > 0 ? std::optional(a.actual / *a.plan) : std::nullopt);
        Board::paint(board.actual);
    }
    if (two.after.whole.actual <= two.before.whole.actual) state.SkipWithError("the new load did not count");
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_BoardTileInPlace)->Unit(benchmark::kMillisecond);

void BM_BoardCardRebuild(benchmark::State& state) {
    const TwoFigures two;
    Board board(two.before);
    bool flip = false;
    for (auto _ : state) {
        const BoardFigures& f = (flip = !flip) ? two.after : two.before;
        DashCard* fresh = productionCard(f, &board.actual);
        board.column->replaceWidget(board.production, fresh);
        delete board.production;
        board.production = fresh;
        fresh->show();
        Board::paint(fresh);
    }
}
BENCHMARK(BM_BoardCardRebuild)->Unit(benchmark::kMillisecond);

// ---- the supervisor's rows -----------------------------------------------

// The shift with twelve open stops: one whole-site, the others on machines
// of the sheet, the earliest from the shift's start.
fakes::FakeAggregateHost::Inputs stopsScope() {
    fakes::FakeAggregateHost::Inputs in = boardScope();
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

struct PaceFigures {
    QList<ExcavatorPace> paces;
    QList<MachineWindowRow> machineRows;
    QList<Downtime> stops;
    QHash<QString, Machine> machines;
};

PaceFigures paceFiguresOf(const fakes::FakeAggregateHost& h) {
    const DashboardAggregate& a = h.aggregate;
    PaceFigures f;
    f.machineRows = a.machineRows();
    QHash<QString, MachineWindowRow> meterOf;
    for (const MachineWindowRow& r : f.machineRows) meterOf.insert(r.machineId, r);
    const Instant hour = h.in.hourNow;
    const auto target = a.cardHourly();
    for (const QString& ex : a.excavatorsOnSheet()) {
        ExcavatorPace p;
        p.excavatorId = ex;
        p.fleetNo = h.in.machineById.value(ex).fleetNo;
        const ExcavatorRow row = a.excavatorRow(ex);
        p.bcm = row.bcm;
        p.target = target;
        p.standing = !target ? PlanStanding::none
                     : row.bcm >= *target ? PlanStanding::onPlan
                     : row.bcm >= *target * 0.9 ? PlanStanding::close
                                                : PlanStanding::behind;
        const ExcavatorHourCell cell = a.excavatorHourCell(ex, hour);
        p.loadsThisHour = int(cell.loads);
        p.loadsThisShift = int(a.loadsThroughHour(ex, hour));
        if (const auto pace = a.loadsToPace(ex, hour)) {
            p.loadsToPace = int(pace->loads);
            p.paceApprox = pace->mixed;
        }
        p.material = a.liveMaterialAt(ex, hour);
        p.materials = a.materialsAt(ex, hour);
        const PairedTrucks trucks = a.trucksAt(ex, hour);
        for (const QString& t : trucks.paired) {
            const MachineWindowRow m = meterOf.value(t);
            p.trucks << TruckChip{.fleetNo = h.in.machineById.value(t).fleetNo,
                                  .hauling = trucks.hauled.contains(t),
                                  .handedOver = trucks.carriedFrom.has_value(),
                                  .loads = std::nullopt,
                                  .hours = m.hours,
                                  .owed = m.openingEnd == MeterEnd::owed || m.closingEnd == MeterEnd::owed,
                                  .readings = MeterFigures::readingsText(m),
                                  .pending = false};
        }
        p.idleTrucks = trucks.notHauling();
        p.stoodReason = a.stoodReasonAt(ex, hour);
        if (cell.stop) p.downSince = QStringLiteral("since ") + cell.stop->stoppedAt.toLocal().time().toString("HH:mm");
        if (meterOf.contains(ex)) p.meter = meterOf.value(ex);
        f.paces << p;
    }
    for (const Downtime& d : h.in.stops)
        if (d.isOpen()) f.stops << d;
    f.machines = h.in.machineById;
    return f;
}

fakes::FakeAggregateHost& stopsHost() {
    static fakes::FakeAggregateHost* h = nullptr;
    if (!h) {
        h = new fakes::FakeAggregateHost(stopsScope());
        bench::takeProgramSlots([] {
            delete h;
            h = nullptr;
        });
    }
    return *h;
}

struct SupervisorRows {
    QWidget window;
    QVBoxLayout* column = nullptr;
    QList<ExcavatorPaceCard*> cards;
    MachinesTable* table = nullptr;
    OpenStopList* stops = nullptr;
    DashCard* stopsCard = nullptr;
    Observable<Instant> clock;

    explicit SupervisorRows(const PaceFigures& f, Instant now) : clock(now) {
        window.resize(1440, 2400);
        column = new QVBoxLayout(&window);
        // Parent first, as the board builds: the grid stands in the window
        // before its cards are made into it.
        auto* grid = new QGridLayout;
        column->addLayout(grid);
        for (int i = 0; i < f.paces.size(); ++i) {
            cards << new ExcavatorPaceCard({.pace = f.paces[i], .onTap = [] {}}, &window);
            grid->addWidget(cards.last(), i / 2, i % 2);
        }
        table = new MachinesTable({.view = MachinesView::machines, .machineRows = f.machineRows});
        column->addWidget(new DashCard({.title = QStringLiteral("Machines"), .children = {table},
                                        .key = QStringLiteral("dash.sup.machines")}));
        stopsCard = stopsCardOf(f, &stops);
        column->addWidget(stopsCard);
        column->addStretch(1);
        window.show();
        Board::settle();
    }
    // The open stops' card over the rows' clock.
    DashCard* stopsCardOf(const PaceFigures& f, OpenStopList** list) {
        *list = new OpenStopList({.stops = f.stops, .machines = f.machines, .clock = &clock,
                                  .onOpen = [](const Downtime&) {}, .emptyText = QStringLiteral("Nothing is stopped."),
                                  .limit = 12});
        return new DashCard({.title = QStringLiteral("Stopping it now"), .children = {*list},
                             .key = QStringLiteral("dash.sup.stops")});
    }
};

void BM_PaceFiguresCold(benchmark::State& state) {
    auto& h = stopsHost();
    PaceFigures f;
    for (auto _ : state) {
        h.bump();
        f = paceFiguresOf(h);
        benchmark::DoNotOptimize(f);
    }
    if (f.paces.size() != 8 || f.stops.size() != 12) state.SkipWithError("not the eight excavators and twelve stops");
    state.counters["excavators"] = double(f.paces.size());
    state.counters["stops"] = double(f.stops.size());
    state.counters["machines"] = double(f.machineRows.size());
}
BENCHMARK(BM_PaceFiguresCold)->Unit(benchmark::kMillisecond);

void BM_PaceCardsFirstBuild(benchmark::State& state) {
    auto& h = stopsHost();
    // The rows of the run before are taken down outside the timing: tearing
    // 600-odd widgets down is no part of building the next board.
    std::unique_ptr<SupervisorRows> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.reset();
        state.ResumeTiming();
        h.bump();
        rows = std::make_unique<SupervisorRows>(paceFiguresOf(h), h.in.now);
        Board::paint(&rows->window);
        benchmark::DoNotOptimize(rows->table);
    }
    if (rows) {
        state.counters["widgets"] = double(rows->window.findChildren<QWidget*>().size());
        state.counters["card_widgets"] = double(rows->cards.first()->findChildren<QWidget*>().size());
        state.counters["table_widgets"] = double(rows->table->findChildren<QWidget*>().size());
        state.counters["stop_widgets"] = double(rows->stops->findChildren<QWidget*>().size());
    }
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_PaceCardsFirstBuild)->Unit(benchmark::kMillisecond);

void BM_StopClockTick(benchmark::State& state) {
    auto& h = stopsHost();
    h.bump();
    SupervisorRows rows(paceFiguresOf(h), h.in.now);
    Board::paint(&rows.window);
    const QString first = rows.stops->rows().first()->durationText();
    for (auto _ : state) {
        rows.clock.set(rows.clock.get().addSecs(60));
        Board::frame();
    }
    if (rows.stops->rows().first()->durationText() == first) state.SkipWithError("the durations did not move");
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_StopClockTick)->Unit(benchmark::kMillisecond);

// One card's pace and the same pace an hour's load later.
std::pair<ExcavatorPace, ExcavatorPace> twoPaces(const PaceFigures& f) {
    ExcavatorPace before = f.paces.first();
    ExcavatorPace after = before;
    after.loadsThisHour += 1;
    after.loadsThisShift += 1;
    after.bcm += 12.5;
    if (after.loadsToPace) after.loadsToPace = std::max(0, *after.loadsToPace - 1);
    return {before, after};
}

// The rows built, and one card's pace before and after.
struct OnePaceChanged {
    PaceFigures figures = [] {
        stopsHost().bump();
        return paceFiguresOf(stopsHost());
    }();
    SupervisorRows rows{figures, stopsHost().in.now};
    std::pair<ExcavatorPace, ExcavatorPace> paces = twoPaces(figures);
};

void BM_PaceCardInPlace(benchmark::State& state) {
    OnePaceChanged one;
    auto& rows = one.rows;
    const auto& [before, after] = one.paces;
    bool flip = false;
    for (auto _ : state) {
        rows.cards.first()->setPace((flip = !flip) ? after : before);
        Board::frame();
    }
    if (const auto& shown = rows.cards.first()->options().pace; shown != before && shown != after)
        state.SkipWithError("the card did not take the pace");
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_PaceCardInPlace)->Unit(benchmark::kMillisecond);

void BM_PaceCardRebuild(benchmark::State& state) {
    OnePaceChanged one;
    auto& rows = one.rows;
    const auto& [before, after] = one.paces;
    bool flip = false;
    auto* grid = static_cast<QGridLayout*>(rows.column->itemAt(0)->layout());
    for (auto _ : state) {
        auto* fresh = new ExcavatorPaceCard({.pace = (flip = !flip) ? after : before, .onTap = [] {}}, &rows.window);
        grid->replaceWidget(rows.cards.first(), fresh);
        delete rows.cards.first();
        rows.cards.first() = fresh;
        fresh->show();
        Board::paint(fresh);
    }
}
BENCHMARK(BM_PaceCardRebuild)->Unit(benchmark::kMillisecond);

void BM_StopCardRebuild(benchmark::State& state) {
    OnePaceChanged one;
    auto& rows = one.rows;
    for (auto _ : state) {
        rows.clock.set(rows.clock.get().addSecs(60));
        DashCard* fresh = rows.stopsCardOf(one.figures, &rows.stops);
        rows.column->replaceWidget(rows.stopsCard, fresh);
        delete rows.stopsCard;
        rows.stopsCard = fresh;
        fresh->show();
        Board::paint(fresh);
    }
    if (rows.stops->rows().size() != 12) state.SkipWithError("not the twelve stops");
}
BENCHMARK(BM_StopCardRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
