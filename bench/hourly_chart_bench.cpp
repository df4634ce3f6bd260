// The board's hourly pace chart over the mine's North Pit day shift, its
// columns from the dashboard aggregate's hour summaries (the shift's twelve
// hours followed by the night's twelve, not reached), 24 columns in all:
//
//   HourSummariesCold       the hour summaries alone, from empty memos
//   HourlyChartBuild        the chart built, laid out and painted once
//                           (goal: under 20 ms)
//   HourlyChartInPlace      one of 200 running-column changes taken in place
//                           and the region it dirtied repainted by the event
//                           loop (goal: within one 16 ms frame, the
//                           update itself under 1 ms in "update_ms", and at
//                           most a tenth of the rebuild below)
//   HourlyChartRebuild      the same changes, each by a chart built anew;
//                           "in_place_ratio" is the in-place change with its
//                           repaint above against this, from the same run
//                           (goal: at most 0.1)
//   BoardFourCharts         the pace chart, the downtime strip, the hours
//                           strip and the burn chart built and painted
//                           (goal: under 100 ms)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/components/cards/diesel_burn_chart.h"
#include "app/components/cards/downtime_strip.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/hours_strip.h"
#include "bench/north_pit_scope.h"

using namespace qrd;

namespace {

fakes::FakeAggregateHost& host() {
    static fakes::FakeAggregateHost* h = nullptr;
    if (!h) {
        h = new fakes::FakeAggregateHost(bench::shiftScope());
        bench::takeProgramSlots([] {
            delete h;
            h = nullptr;
        });
    }
    return *h;
}

QList<HourPoint> pointsOf(const QList<HourSummary>& hours) {
    QList<HourPoint> out;
    for (const HourSummary& s : hours) {
        HourPoint p;
        const QDateTime start = s.hour.toLocal().toQDateTime();
        p.label = start.toString(QStringLiteral("HH"));
        p.tip = start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ") +
                start.addSecs(3600).toString(QStringLiteral("HH:mm"));
        p.bcm = s.bcm;
        p.plan = s.target;
        p.loads = s.loads;
        p.stood = s.stood && !s.captured;
        p.state = s.state == HourState::elapsed   ? HourPointState::elapsed
                  : s.state == HourState::current ? HourPointState::running
                                                  : HourPointState::upcoming;
        p.missing = p.state == HourPointState::elapsed && !s.captured && !s.stood;
        out << p;
    }
    // The night's hours after the day's, not reached yet.
    const int day = int(out.size());
    for (int i = 0; i < day; ++i) {
        HourPoint p;
        p.label = QStringLiteral("%1").arg((18 + i) % 24, 2, 10, QChar('0'));
        p.tip = p.label + QStringLiteral(":00");
        p.plan = out.isEmpty() ? std::nullopt : out.first().plan;
        p.state = HourPointState::upcoming;
        out << p;
    }
    return out;
}

int runningIndex(const QList<HourPoint>& pts) {
    for (int i = 0; i < pts.size(); ++i)
        if (pts[i].state == HourPointState::running) return i;
    return -1;
}

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void paint(QWidget* w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    w->repaint();
}

HourlyPaceChart::Options boardChart(const QList<HourPoint>& pts) {
    HourlyPaceChart::Options o;
    o.points = pts;
    o.title = QStringLiteral("Hour by hour");
    o.subtitle = QStringLiteral("North Pit · day shift");
    o.emptyText = QStringLiteral("Nothing captured yet.");
    o.labelInterval = 2;
    return o;
}

// 200 changes of the running column: its BCM and loads grow a load at a time.
QList<QList<HourPoint>> runningChanges(const QList<HourPoint>& pts) {
    QList<QList<HourPoint>> out;
    const int at = runningIndex(pts);
    for (int i = 0; i < 200; ++i) {
        QList<HourPoint> next = pts;
        if (at >= 0) {
            next[at].bcm = pts[at].bcm * (i % 50) / 50.0;
            next[at].loads = pts[at].loads * (i % 50) / 50;
        }
        out << next;
    }
    return out;
}

struct Window {
    QWidget window;
    QVBoxLayout* column;
    Window() {
        window.resize(1440, 900);
        column = new QVBoxLayout(&window);
        window.show();
        settle();
    }
};

void BM_HourSummariesCold(benchmark::State& state) {
    auto& h = host();
    QList<HourSummary> hours;
    for (auto _ : state) {
        h.bump();
        hours = h.aggregate.hourSummaries();
        benchmark::DoNotOptimize(hours);
    }
    state.counters["hours"] = double(hours.size());
}
BENCHMARK(BM_HourSummariesCold)->Unit(benchmark::kMillisecond);

QList<HourPoint> shiftPoints() {
    host().bump();
    return pointsOf(host().aggregate.hourSummaries());
}

void BM_HourlyChartBuild(benchmark::State& state) {
    const QList<HourPoint> pts = shiftPoints();
    Window w;
    for (auto _ : state) {
        auto* chart = new HourlyPaceChart(boardChart(pts));
        w.column->addWidget(chart);
        chart->show();
        paint(chart);
        delete chart;
    }
    state.counters["columns"] = double(pts.size());
    state.counters["goal_ms"] = 20;
}
BENCHMARK(BM_HourlyChartBuild)->Unit(benchmark::kMillisecond);

// A board chart on the window, with the changes it is to take.
struct ChangingChart {
    QList<HourPoint> pts = shiftPoints();
    QList<QList<HourPoint>> changes = runningChanges(pts);
    Window w;
    HourlyPaceChart* chart = new HourlyPaceChart(boardChart(pts));
    int next = 0;
    ChangingChart() {
        w.column->addWidget(chart);
        settle();
    }
    const QList<HourPoint>& change() { return changes[next++ % changes.size()]; }
};

// The mean of an in-place change with its repaint, for the rebuild's ratio.
double inPlaceMs = 0;

void BM_HourlyChartInPlace(benchmark::State& state) {
    ChangingChart c;
    qint64 updateNs = 0, wholeNs = 0, updates = 0;
    QElapsedTimer timer, whole;
    for (auto _ : state) {
        const QList<HourPoint>& pts = c.change();
        whole.start();
        timer.start();
        c.chart->setPoints(pts);
        updateNs += timer.nsecsElapsed();
        ++updates;
        // The scene marks the one column dirty; the view repaints that region
        // on the event loop's next turns, as it does in the program.
        settle();
        settle();
        wholeNs += whole.nsecsElapsed();
    }
    inPlaceMs = updates ? wholeNs / 1e6 / double(updates) : 0;
    if (c.chart->bodyBuilds() != 1) state.SkipWithError("a running-column change rebuilt the chart");
    if (runningIndex(c.pts) < 0) state.SkipWithError("no running hour in the shift");
    state.counters["update_ms"] = updates ? updateNs / 1e6 / double(updates) : 0;
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_HourlyChartInPlace)->Unit(benchmark::kMillisecond);

void BM_HourlyChartRebuild(benchmark::State& state) {
    ChangingChart c;
    qint64 wholeNs = 0, rebuilds = 0;
    QElapsedTimer whole;
    for (auto _ : state) {
        whole.start();
        auto* fresh = new HourlyPaceChart(boardChart(c.change()));
        c.w.column->replaceWidget(c.chart, fresh);
        delete c.chart;
        c.chart = fresh;
        fresh->show();
        paint(fresh);
        wholeNs += whole.nsecsElapsed();
        ++rebuilds;
    }
    const double rebuildMs = rebuilds ? wholeNs / 1e6 / double(rebuilds) : 0;
    if (inPlaceMs > 0 && rebuildMs > 0) state.counters["in_place_ratio"] = inPlaceMs / rebuildMs;
    state.counters["goal_ms"] = 20;
}
BENCHMARK(BM_HourlyChartRebuild)->Unit(benchmark::kMillisecond);

void BM_BoardFourCharts(benchmark::State& state) {
    const QList<HourPoint> pts = shiftPoints();
    const MinutesByCategory minutes{{DowntimeCategory::engineering, 95}, {DowntimeCategory::diesel_filling, 40},
                                    {DowntimeCategory::blasting, 60}, {DowntimeCategory::weather, 25}};
    const MinutesByCategory pit{{DowntimeCategory::blasting, 45}};
    QList<BurnBar> burns;
    for (int i = 0; i < 12; ++i)
        burns << BurnBar{QStringLiteral("EX%1").arg(i + 1), 48.0 - 2 * i, i % 3 ? std::optional(38.0) : std::nullopt,
                         i == 4};
    Window w;
    for (auto _ : state) {
        auto* board = new QWidget;
        auto* v = new QVBoxLayout(board);
        v->addWidget(new HourlyPaceChart(boardChart(pts)));
        v->addWidget(new DowntimeStrip({.minutesByCategory = minutes, .pitWideMinutesByCategory = pit}));
        v->addWidget(new HoursStrip({.points = pts.mid(0, 12), .onHourTap = [](int) {}}));
        v->addWidget(new DieselBurnChart({.bars = burns}));
        w.column->addWidget(board);
        board->show();
        paint(board);
        delete board;
    }
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_BoardFourCharts)->Unit(benchmark::kMillisecond);

}  // namespace
