// The dashboard's filter strip over North Pit's scope controller (North and
// South Pit in the mirror, the mine manager signed in organisation-wide), on
// an offscreen window:
// - the filter state worked out from the controller, as the page does on
//   every change (the state's own cost, beside the strip's);
// - the strip's first build, laid out and painted (goal: under 100 ms);
// - a new filter state (the day stepped back and forth) and a new refresh
//   status (updating, then updated) taken in place and the next frame drawn
//   (the layouts asked for and the parts marked for repainting); each against
//   one frame (16 ms) and against a tenth of the strip built anew in the
//   same run (the `anew_ms` counter and the `share` of it, goal 0.1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/core/env.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/theme/app_theme.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"

using namespace qrd;

namespace {

using namespace bench::north_pit;

const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 40));

struct Pits {
    QTemporaryDir dir;
    Unplugged http;
    Registry registry;
    Observable<QDateTime> clock{kNow};
    std::unique_ptr<DashboardScopeController> controller;

    ~Pits() {
        controller.reset();
        AppRepository::close();
    }
    Pits() {
        EnvValues env;
        env.appEnv = QStringLiteral("bench");
        env.refreshSeconds = 0;
        Env::use(env);
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        Site south = site();
        south.id = QStringLiteral("44444444-4444-4444-8444-444444444444");
        south.code = QStringLiteral("SPIT");
        south.name = QStringLiteral("South Pit");
        mirror.mirror(QList<Site>{site(), south});
        putManagerBoard(registry, http, kNow, QStringLiteral("manager@bench.test"));
        DashboardScopeSeams seams;
        seams.registry = &registry;
        controller = std::make_unique<DashboardScopeController>(clock, seams);
        controller->readReference();
        controller->filter.set(DashboardFilter({.variant = DashboardVariant::mineManager, .sites = {"NPIT"}}));
    }
};

Pits* thePits = nullptr;
Pits& pits() { return bench::heldFixture(thePits); }

// A window holding one strip over values worked out from the controller, as
// the page republishes them.
struct StripWindow {
    QWidget window;
    Observable<DashboardFilterState> state;
    Observable<RefreshStatus> status;
    DashboardFilterBar* bar;
    explicit StripWindow(DashboardScopeController& c)
        : state(DashboardStripSource::stateOf(c)), status(DashboardStripSource::statusOf(c)) {
        window.resize(1440, 80);
        DashboardScopeController* dash = &c;
        bar = new DashboardFilterBar({.state = state,
                                      .apply = [dash](const DashboardFilter& f) { dash->apply(f); },
                                      .status = status,
                                      .refresh = [dash] { dash->refreshNow(); },
                                      .interval = c.refreshSeconds(),
                                      .onInterval = [dash](int seconds) { dash->setRefreshSeconds(seconds); }},
                                     &window);
        bar->setGeometry(0, 0, 1440, 61);
        window.show();
        paint(&window);
    }
    // Laid out and painted whole, now.
    static void paint(QWidget* w) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        w->repaint();
    }
    // The next frame as the event loop makes it: every posted event handed
    // out (the layouts asked for, then the repaint of what was marked, the
    // parts that changed only).
    void frame() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
};

// The strip built anew and painted, in milliseconds (the mean of a few).
double anewMs(DashboardScopeController& c) {
    QElapsedTimer t;
    t.start();
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) StripWindow w(c);
    return t.nsecsElapsed() / 1e6 / kRuns;
}

void BM_StripStateOfController(benchmark::State& state) {
    DashboardScopeController& c = *pits().controller;
    for (auto _ : state) benchmark::DoNotOptimize(DashboardStripSource::stateOf(c));
    state.counters["sites"] = double(DashboardStripSource::stateOf(c).roster.size());
}
BENCHMARK(BM_StripStateOfController)->Unit(benchmark::kMicrosecond);

void BM_StripFirstBuild(benchmark::State& state) {
    DashboardScopeController& c = *pits().controller;
    for (auto _ : state) {
        StripWindow w(c);
        benchmark::DoNotOptimize(w.bar);
    }
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_StripFirstBuild)->Unit(benchmark::kMillisecond);

void BM_StripNewFilterState(benchmark::State& state) {
    DashboardScopeController& c = *pits().controller;
    const double anew = anewMs(c);
    StripWindow w(c);
    // The day on view and the day before it, each worked out by the controller.
    const DashboardFilterState live = DashboardStripSource::stateOf(c);
    const DashboardFilter liveFilter = c.filter();
    c.filter.set(*liveFilter.stepped(-1, c.hourNow(), c.policy(), c.spec()));
    const DashboardFilterState back = DashboardStripSource::stateOf(c);
    c.filter.set(liveFilter);
    bool flip = false;
    QElapsedTimer t;
    qint64 ns = 0;
    for (auto _ : state) {
        t.start();
        w.state.set((flip = !flip) ? back : live);
        w.frame();
        ns += t.nsecsElapsed();
    }
    if (w.bar->strip()->state().filter == back.filter && !flip) state.SkipWithError("the strip did not follow");
    const double each = ns / 1e6 / double(state.iterations());
    state.counters["frame_ms"] = 16;
    state.counters["anew_ms"] = anew;
    state.counters["share"] = each / anew;
}
BENCHMARK(BM_StripNewFilterState)->Unit(benchmark::kMillisecond);

void BM_StripNewRefreshStatus(benchmark::State& state) {
    DashboardScopeController& c = *pits().controller;
    const double anew = anewMs(c);
    StripWindow w(c);
    bool flip = false;
    QElapsedTimer t;
    qint64 ns = 0;
    const Instant at = *Instant::fromQDateTime(kNow);
    qint64 n = 0;
    for (auto _ : state) {
        t.start();
        if ((flip = !flip)) w.status.set({.refreshedAt = at.addSecs(60 * (n++ % 600)), .refreshing = true});
        else w.status.set({.refreshedAt = at.addSecs(60 * (n % 600))});
        w.frame();
        ns += t.nsecsElapsed();
    }
    const double each = ns / 1e6 / double(state.iterations());
    state.counters["frame_ms"] = 16;
    state.counters["anew_ms"] = anew;
    state.counters["share"] = each / anew;
}
BENCHMARK(BM_StripNewRefreshStatus)->Unit(benchmark::kMillisecond);

}  // namespace
