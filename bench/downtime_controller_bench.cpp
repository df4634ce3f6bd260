// A month of one site's downtime: 5,000 stops over 60 machines (a tenth of
// them whole-site stops, a few voided, a handful still open). Times what the
// downtime page pays once a minute and once per window read: every cached
// list rebuilt after the clock ticks on the current shift, the same over a
// month window when the revision moves (beside its baseline: the same stops
// picked and sorted by hand; goal under 30 ms), and the merge of a 3,000-row
// read (half of the rows already held) into the held stops.
#include <benchmark/benchmark.h>

#include <random>

#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "bench/downtime_month.h"

using namespace qrd;

namespace {

const QDateTime kNow(QDate(2026, 3, 28), QTime(10, 0));

struct Month {
    Site site;
    QList<Machine> machines;
    QList<Downtime> stops;
    QList<Downtime> read;  // a window read: 1,500 held stops changed, 1,500 new
};

using bench::downtime_month::stopAt;

const Month& month() {
    static const Month m = [] {
        Month m;
        std::mt19937 rng(7);
        m.site = bench::downtime_month::site();
        m.machines = bench::downtime_month::fleet();
        const Instant start = Instant::fromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(6, 0))).value();
        for (int i = 0; i < 5000; ++i) m.stops << stopAt(i, start, rng, m.machines, 28);
        // A handful of stops still open on the current shift.
        for (int i = 0; i < 8; ++i) {
            Downtime& d = m.stops[i * 613];
            d.stoppedAt = Instant::fromQDateTime(kNow.addSecs(-600 * (i + 1))).value();
            d.resumedAt.reset();
        }
        for (int i = 0; i < 1500; ++i) {
            Downtime changed = m.stops[i * 3];
            changed.comments = QStringLiteral("checked");
            m.read << changed;
        }
        for (int i = 0; i < 1500; ++i) m.read << stopAt(5000 + i, start, rng, m.machines, 28);
        return m;
    }();
    return m;
}

struct Page {
    Registry registry;
    QDateTime now = kNow;
    std::unique_ptr<DowntimeController> controller;

    explicit Page(RulerPeriod period) {
        ShellPorts ports;
        ports.clock = [this] { return now; };
        ports.tickClock = false;
        auto& shell = registry.put<ShellController>(std::make_unique<ShellController>(ports));
        const ShiftSpec spec(6, 12);
        shell.changeFilter(shell.filter().copyWith(
            {.site = MineSite{"NPIT", "North Pit"}, .period = period, .window = spec.windowFor(kNow, period, ShiftType::day)}));
        DowntimeSeams seams;
        seams.registry = &registry;
        seams.tickClock = false;
        seams.clock = [this] { return now; };
        controller = std::make_unique<DowntimeController>(std::move(seams));
        controller->sites = QList<Site>{month().site};
        controller->machines = month().machines;
        controller->stops = month().stops;
    }
    void readEveryList() {
        benchmark::DoNotOptimize(controller->stopsAtSiteInWindow().size());
        benchmark::DoNotOptimize(controller->stopsInWindow().size());
        benchmark::DoNotOptimize(controller->voidedInWindow().size());
        benchmark::DoNotOptimize(controller->closedInWindow().size());
        benchmark::DoNotOptimize(controller->openStops().size());
        benchmark::DoNotOptimize(controller->classCounts().size());
    }
};

void BM_DowntimeMemoAfterTick(benchmark::State& state) {
    Page page(RulerPeriod::shift);
    page.readEveryList();
    for (auto _ : state) {
        page.now = page.now.addSecs(60);
        page.controller->now = page.now;  // what the clock's tick does
        page.readEveryList();
    }
}
BENCHMARK(BM_DowntimeMemoAfterTick)->Unit(benchmark::kMillisecond);

void BM_DowntimeMemoMonthAfterRevision(benchmark::State& state) {
    Page page(RulerPeriod::month);
    page.readEveryList();
    for (auto _ : state) {
        page.controller->revision = page.controller->revision() + 1;
        page.readEveryList();
    }
}
BENCHMARK(BM_DowntimeMemoMonthAfterRevision)->Unit(benchmark::kMillisecond);

// The baseline of the one above: the month's stops of the site picked and
// put latest first by hand, as places in the list, with nothing copied.
void BM_DowntimeMonthPickedByHand(benchmark::State& state) {
    Page page(RulerPeriod::month);
    const CountedWindow w = page.controller->counted();
    const Instant start = Instant::fromQDateTime(w.start).value(), end = Instant::fromQDateTime(w.end).value();
    const QList<Downtime>& held = page.controller->stops();
    for (auto _ : state) {
        QList<qsizetype> places;
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held[i].siteId == QLatin1String("S1") && held[i].overlaps(start, end)) places.append(i);
        }
        std::stable_sort(places.begin(), places.end(),
                         [&held](qsizetype a, qsizetype b) { return held[a].stoppedAt > held[b].stoppedAt; });
        qsizetype live = 0;
        for (qsizetype p : places) live += held[p].endDate ? 0 : 1;
        benchmark::DoNotOptimize(live);
    }
}
BENCHMARK(BM_DowntimeMonthPickedByHand)->Unit(benchmark::kMillisecond);

void BM_DowntimeMergeWindowRead(benchmark::State& state) {
    Page page(RulerPeriod::month);
    for (auto _ : state) {
        state.PauseTiming();
        page.controller->stops = month().stops;
        state.ResumeTiming();
        benchmark::DoNotOptimize(page.controller->mergeStops(month().read));
    }
}
BENCHMARK(BM_DowntimeMergeWindowRead)->Unit(benchmark::kMillisecond);

}  // namespace
