// The pages over a mine kept for 30, 365 and 1,095 days (bench/history_scale.h),
// each length timed in the same run: the logsheet's open from the mirror and
// its server read, the downtime page's load and its window read, the
// machine-hours week, the close-meters round, the bounded read of a span of
// stops and one changed stop pulled by the realtime feed.
// Each figure at 1,095 days should be within 1.3 times the same at 30 days;
// "mirror rows" counts the rows the mirror's reads handed on, "server rows"
// the rows the server sent, and neither should grow with the history.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/modules/close_meters/controllers/close_meters_controller.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "bench/history_scale.h"

using namespace qrd;

namespace {

using namespace bench::history_scale;

template <class T>
void settle(const QFuture<T>& f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

struct Counts {
    qint64 mirrorRows = 0;
    qint64 serverRows = 0;
    int serverReads = 0;
};

// What the mirror and the server handed on while `run` ran.
template <class F>
Counts counted(History& h, F run) {
    const qint64 mirror = AppRepository::instance().rowsRead();
    const qint64 server = h.server->rowsSent;
    const int reads = h.server->reads;
    run();
    return {AppRepository::instance().rowsRead() - mirror, h.server->rowsSent - server, h.server->reads - reads};
}

void report(benchmark::State& state, const Counts& c) {
    state.counters["mirror rows"] = double(c.mirrorRows);
    state.counters["server rows"] = double(c.serverRows);
    state.counters["server reads"] = double(c.serverReads);
}

LogsheetSetup sheetSetup() {
    LogsheetSetup setup;
    setup.tickClock = false;
    setup.clock = [t = mine().now] { return t; };
    return setup;
}

void BM_HistoryLogsheetOpen(benchmark::State& state) {
    History& h = mine().use(int(state.range(0)));
    SessionInRegistry session;
    Counts c;
    for (auto _ : state) {
        c = counted(h, [&] {
            LogsheetController sheet(sheetSetup());
            settle(sheet.loadLocal());
            for (const Instant& hour : sheet.hours()) benchmark::DoNotOptimize(sheet.stateOf(hour));
            benchmark::DoNotOptimize(sheet.cardsFor(sheet.selectedHour()).size());
            if (sheet.tx().size() != 2000) state.SkipWithError("the shift to open was not read");
        });
    }
    report(state, c);
}
BENCHMARK(BM_HistoryLogsheetOpen)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

void BM_HistoryLogsheetServerRead(benchmark::State& state) {
    History& h = mine().use(int(state.range(0)));
    SessionInRegistry session;
    auto open = [&] {
        LogsheetController sheet(sheetSetup());
        settle(sheet.load());
        if (sheet.tx().size() != 2000) state.SkipWithError("the shift to open was not read");
    };
    // The server works out each of its answers on this first open, untimed:
    // picking a shift's rows out of years of them is the server's cost.
    open();
    Counts c;
    for (auto _ : state) c = counted(h, open);
    report(state, c);
}
BENCHMARK(BM_HistoryLogsheetServerRead)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

std::unique_ptr<DowntimeController> downtimePage() {
    DowntimeSeams seams;
    seams.tickClock = false;
    seams.clock = [t = mine().now] { return t; };
    return std::make_unique<DowntimeController>(std::move(seams));
}

void BM_HistoryDowntimeLoad(benchmark::State& state) {
    History& h = mine().use(int(state.range(0)));
    SessionInRegistry session;
    auto load = [&] {
        auto page = downtimePage();
        settle(page->load());
        if (page->openAtSite().size() != 2) state.SkipWithError("the open stops were not read");
    };
    load();  // the server's answers worked out, untimed
    Counts c;
    for (auto _ : state) c = counted(h, load);
    report(state, c);
}
BENCHMARK(BM_HistoryDowntimeLoad)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

void BM_HistoryDowntimeWindowRead(benchmark::State& state) {
    History& h = mine().use(int(state.range(0)));
    SessionInRegistry session;
    auto page = downtimePage();
    settle(page->load());
    Counts c;
    for (auto _ : state) {
        c = counted(h, [&] { settle(page->hydrateWindow(true)); });
    }
    report(state, c);
}
BENCHMARK(BM_HistoryDowntimeWindowRead)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

// The machine-hours page on the week that ended yesterday: its load from the
// mirror and the server, and the week's figures.
void BM_HistoryMachineHoursWeek(benchmark::State& state) {
    History& h = mine().use(int(state.range(0)));
    SessionInRegistry session(QStringLiteral("report.read"));
    auto week = [&] {
        MachineHoursController page(nullptr, [t = mine().now] { return t; });
        page.pickedSection = MachineHoursSection::summary;
        page.period = MhPeriod::week;
        page.anchor = mine().now.date().addDays(-1);
        settle(page.load());
        const auto figures = page.figures();
        if (!figures || figures->machines().isEmpty()) state.SkipWithError("the week's figures were not read");
    };
    week();  // the server's answers worked out, untimed
    Counts c;
    for (auto _ : state) c = counted(h, week);
    report(state, c);
}
BENCHMARK(BM_HistoryMachineHoursWeek)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

// The close-meters round of today's day shift at North Pit: its load from
// the mirror and the server, and the round with its counts.
void BM_HistoryCloseMetersRound(benchmark::State& state) {
    const int days = int(state.range(0));
    History& h = mine().use(days);
    SessionInRegistry session;
    auto round = [&] {
        CloseMetersController page(Mine::todayShift(days), CloseMetersSeams{.now = [t = mine().now] {
                                       return Instant::fromMSecsSinceEpoch(t.toMSecsSinceEpoch());
                                   }});
        settle(page.load());
        const QList<MeterLine> lines = page.all();
        benchmark::DoNotOptimize(page.owedCount());
        if (lines.size() != kMachines) state.SkipWithError("the round was not read");
    };
    round();  // the server's answers worked out, untimed
    Counts c;
    for (auto _ : state) c = counted(h, round);
    report(state, c);
}
BENCHMARK(BM_HistoryCloseMetersRound)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

// The sheet's span of stops: the day shift and the night before it, with
// the stops still running and those that ended inside it.
TimeWindow sheetSpan() {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), kSite);
    w.field = QStringLiteral("stoppedAt");
    const QDate today = mine().now.date();
    w.from = Instant::local(today.year(), today.month(), today.day(), 6).addSecs(-12 * 3600);
    w.to = Instant::local(today.year(), today.month(), today.day(), 18);
    w.withRunning(QStringLiteral("resumedAt"));
    return w;
}

void BM_HistoryBoundedStopRead(benchmark::State& state) {
    History& h = mine().use(int(state.range(0)));
    Counts c;
    qint64 got = 0;
    for (auto _ : state) {
        c = counted(h, [&] {
            auto f = RemoteAuthoritative(AppRepository::instance())
                         .refreshWindow<Downtime>(sheetSpan(), [](const Downtime& d) { return d.id; });
            settle(f);
            got = f.result().size();
        });
    }
    state.counters["stops"] = double(got);
    report(state, c);
}
BENCHMARK(BM_HistoryBoundedStopRead)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

// One open stop changed on the server: the realtime pull of that row and the
// sheet's stops read again from the mirror, as the watchers of the table do.
void BM_HistoryRealtimeStopChange(benchmark::State& state) {
    const int days = int(state.range(0));
    History& h = mine().use(days);
    const QString id = Mine::openStop(days, 0);
    Counts c;
    for (auto _ : state) {
        c = counted(h, [&] {
            RemoteAuthoritative ra(AppRepository::instance());
            auto f = ra.refreshRow<Downtime>(id);
            settle(f);
            const auto stops = ra.localWindow<Downtime>(sheetSpan(), [](const Downtime& d) { return d.id; });
            if (f.result().size() != 1 || stops.isEmpty()) state.SkipWithError("the changed stop was not read");
        });
    }
    report(state, c);
}
BENCHMARK(BM_HistoryRealtimeStopChange)->Arg(30)->Arg(365)->Arg(1095)->Unit(benchmark::kMillisecond);

}  // namespace
