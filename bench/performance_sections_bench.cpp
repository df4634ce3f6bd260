// The performance board's cards over the demo week (the local backend's
// answers recorded in tests/app/modules/performance/perf_demo_week.json), in
// a scrolling body on a shown offscreen window of 1440 x 900: the first
// build, laid out and painted; then the compare switch taken in place, laid
// out and painted again. Goal: the first build under 100 ms; the switch
// within one 16 ms frame and at most a tenth of the first build, both
// measured in the same run (the `first_ms`, `switch_ms` and `ratio` counters).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <memory>

#include "app/modules/performance/perf_demo_week.h"
#include "app/modules/performance/views/performance_view.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

struct Page {
    std::unique_ptr<QWidget> window;
    PerfBoardView* board = nullptr;
};

void layOutAndPaint(QWidget& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
}

Page build(const PerfBoard& board, bool compare) {
    Page page;
    page.window = std::make_unique<QWidget>();
    page.window->resize(1440, 900);
    auto* scroll = new QScrollArea(page.window.get());
    AppTheme::setRole(scroll, "clear");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->resize(1440, 900);
    page.board = new PerfBoardView(board, compare, true);
    scroll->setWidget(page.board);
    page.window->show();
    layOutAndPaint(*page.window);
    return page;
}

double msOf(const std::function<void()>& run) {
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

const PerfBoard& demoBoard() {
    static const PerfBoard board = test::demoWeek().board();
    return board;
}

void BM_PerformanceBoardFirstBuild(benchmark::State& state) {
    const PerfBoard& b = demoBoard();
    for (auto _ : state) {
        Page page = build(b, true);
        state.PauseTiming();
        page.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PerformanceBoardFirstBuild)->Unit(benchmark::kMillisecond);

void BM_PerformanceBoardCompareSwitch(benchmark::State& state) {
    const PerfBoard& b = demoBoard();
    Page page = build(b, true);
    bool compare = true;
    for (auto _ : state) {
        compare = !compare;
        page.board->showBoard(b, compare, true);
        layOutAndPaint(*page.window);
    }
}
BENCHMARK(BM_PerformanceBoardCompareSwitch)->Unit(benchmark::kMillisecond);

// Both in one run, with the goals beside them.
void BM_PerformanceBoardSwitchAgainstFirstBuild(benchmark::State& state) {
    const PerfBoard& b = demoBoard();
    // Warm the fonts, icons and chart classes once, as a program that has shown a page has.
    build(b, true);
    double first = 0, switched = 0;
    int builds = 0, switches = 0;
    for (auto _ : state) {
        Page page;
        first += msOf([&] { page = build(b, true); });
        ++builds;
        bool compare = true;
        for (int i = 0; i < 10; ++i) {
            compare = !compare;
            switched += msOf([&] {
                page.board->showBoard(b, compare, true);
                layOutAndPaint(*page.window);
            });
            ++switches;
        }
        state.PauseTiming();
        page.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first / builds;
    state.counters["switch_ms"] = switched / switches;
    state.counters["ratio"] = (switched / switches) / (first / builds);
    state.counters["goal_first_ms"] = 100;
    state.counters["goal_switch_ms"] = 16;
    state.counters["goal_ratio"] = 0.1;
}
BENCHMARK(BM_PerformanceBoardSwitchAgainstFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
