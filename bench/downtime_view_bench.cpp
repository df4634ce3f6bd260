// The downtime page over a month window of one site, on a shown offscreen
// window at 1440 x 900: its stops over 60 machines (a tenth of them
// whole-site stops, a few voided, a handful still open), as many as the
// argument says. Times the page after the controller's revision moves with
// the same rows (what a window read that brings nothing new does): the page
// finds it shows the same and keeps every part. Goal: under 30 ms. Beside it,
// a write to one stop (that stop's row made again, and what above the day
// cards shows it; every other part kept in place), and its baselines in the
// same run: the controller's lists alone after the same bump (the least the
// page can pay), and the page's first build over the same stops.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRegularExpression>
#include <memory>
#include <random>

#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/downtime/views/downtime_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "bench/downtime_month.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

const QDateTime kNow(QDate(2026, 3, 28), QTime(10, 0));

using bench::downtime_month::stopAt;

struct Month {
    Site site;
    QList<Machine> machines;
    QList<Downtime> stops;
};

Month monthOf(int count) {
    Month m;
    std::mt19937 rng(7);
    m.site = bench::downtime_month::site();
    m.machines = bench::downtime_month::fleet();
    const Instant start = Instant::fromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(6, 0))).value();
    for (int i = 0; i < count; ++i) m.stops << stopAt(i, start, rng, m.machines, 27);
    // A handful of stops still open on the current shift.
    for (int i = 0; i < 8 && i * (count / 8) < count; ++i) {
        Downtime& d = m.stops[i * (count / 8)];
        d.stoppedAt = Instant::fromQDateTime(kNow.addSecs(-600 * (i + 1))).value();
        d.resumedAt.reset();
        d.endDate.reset();
    }
    return m;
}

struct Page {
    Registry registry;
    QDateTime now = kNow;
    ShellController* shell = nullptr;
    std::unique_ptr<DowntimeController> controller;
    std::unique_ptr<QWidget> window;
    DowntimeView* view = nullptr;

    explicit Page(int count, bool withView = true) {
        ShellPorts ports;
        ports.clock = [this] { return now; };
        ports.tickClock = false;
        shell = &registry.put<ShellController>(std::make_unique<ShellController>(ports));
        const ShiftSpec spec(6, 12);
        shell->changeFilter(shell->filter().copyWith({.site = MineSite{"NPIT", "North Pit"},
                                                      .period = RulerPeriod::month,
                                                      .window = spec.windowFor(kNow, RulerPeriod::month, ShiftType::day)}));
        DowntimeSeams seams;
        seams.registry = &registry;
        seams.tickClock = false;
        seams.clock = [this] { return now; };
        controller = std::make_unique<DowntimeController>(std::move(seams));
        const Month m = monthOf(count);
        controller->sites = QList<Site>{m.site};
        controller->machines = m.machines;
        controller->stops = m.stops;
        controller->loading = false;
        window = std::make_unique<QWidget>();
        AppTheme::applyTo(window.get(), Brightness::light);
        window->resize(1440, 900);
        window->show();
        if (withView) view = build();
        settle();
    }
    DowntimeView* build() {
        auto* page = new DowntimeView(*controller, DowntimeDialogs{}, window.get(), shell);
        page->setGeometry(window->rect());
        page->show();
        return page;
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void bump() { controller->revision = controller->revision() + 1; }
};

// Until the page's new parts are shown and laid out.
void shown() {
    for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents();
}

void BM_DowntimePageMonthAfterRevision(benchmark::State& state) {
    Page page(int(state.range(0)));
    qsizetype days = 0;
    for (auto _ : state) {
        page.bump();
        page.view->rebuildNow();
        shown();
        state.PauseTiming();
        days = page.view->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^downtime\\.day\\."))).size();
        Page::settle();
        state.ResumeTiming();
    }
    state.counters["stops"] = double(page.controller->stops->size());
    state.counters["day_cards"] = double(days);
}
BENCHMARK(BM_DowntimePageMonthAfterRevision)->Arg(600)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A write that changes one stop of the month: that stop's row is made
// again in its day's card, every other row and card stays. The second
// argument picks the stop: 0 one still open (the list of open stops above
// the cards is made again too), 1 a closed one.
void BM_DowntimePageMonthAfterOneStopChanged(benchmark::State& state) {
    Page page(int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Downtime> stops = page.controller->stops();
        Downtime& changed = stops[stops.size() / 2 + int(state.range(1))];
        changed.description = QStringLiteral("Stop, corrected %1").arg(++n);
        state.ResumeTiming();
        page.controller->stops = stops;
        page.bump();
        page.view->rebuildNow();
        shown();
        state.PauseTiming();
        Page::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DowntimePageMonthAfterOneStopChanged)
    ->Args({600, 0})
    ->Args({600, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The least of the one above: the controller's lists read again after the
// same bump, with no page.
void BM_DowntimeListsMonthAfterRevision(benchmark::State& state) {
    Page page(int(state.range(0)), false);
    DowntimeController& c = *page.controller;
    for (auto _ : state) {
        page.bump();
        benchmark::DoNotOptimize(c.stopsInWindow().size());
        benchmark::DoNotOptimize(c.voidedInWindow().size());
        benchmark::DoNotOptimize(c.closedInWindow().size());
        benchmark::DoNotOptimize(c.openStops().size());
        benchmark::DoNotOptimize(c.classCounts().size());
        benchmark::DoNotOptimize(c.byCause().size());
    }
}
BENCHMARK(BM_DowntimeListsMonthAfterRevision)->Arg(600)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The other baseline: the page made first over the same month.
void BM_DowntimePageMonthFirstBuild(benchmark::State& state) {
    Page page(int(state.range(0)), false);
    for (auto _ : state) {
        DowntimeView* view = page.build();
        shown();
        state.PauseTiming();
        delete view;
        Page::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DowntimePageMonthFirstBuild)->Arg(600)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
