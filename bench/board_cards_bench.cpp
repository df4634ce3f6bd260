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
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <memory>

#include "app/components/cards/dash_card.h"
#include "app/components/cards/kind_rows.h"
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

}  // namespace
