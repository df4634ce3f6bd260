// The performance page at 1440 x 900 on a shown offscreen window, its
// controller over a source answering from the demo week's recorded answers
// (tests/app/modules/performance/perf_demo_week.json): every week asked for
// gets the demo week's rows moved to its days and its figures a few percent
// apart from the next, so a step lands on a week of the same shape with
// other figures (the demo mine itself moved nothing the week before). Times
// a step of the period (back a week, then forward again) until the page has
// taken the new board and made the frame after it as the event loop makes
// it: the layouts asked for, then the repaint, through the window's backing
// store, of what the change marked (nothing is made to repaint whole). The
// running week's footers read "the same days last week" and wrap where the
// past week's "last week" does not, so its tiles stand taller and the cards
// under them move: the frame repaints most of what the window shows. Beside
// it, in the same run, the same answers read from their JSON text into rows
// and made into the board (PF2's parse and perfBoard). Goal: the step within
// 3x of that, or under one 16 ms frame (the `step_ms`, `board_ms` and
// `ratio` counters).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFuture>
#include <cmath>
#include <memory>

#include "app/modules/performance/controllers/performance_controller.h"
#include "app/modules/performance/perf_demo_week.h"
#include "app/modules/performance/views/performance_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "perf_json_rows.h"

using namespace qrd;

namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);

// The demo week's answers for any week: the rows moved by whole weeks to the
// range asked for, their figures scaled by the week.
class WeeklyDemoSource final : public PerfSource {
public:
    QFuture<QList<PerfDayRow>> days(const Instant& from, const Instant&) override {
        // The recording reads from the Monday of the week before.
        const qint64 shift = first().daysTo(from.toLocal().date());
        const double f = factor(shift);
        QList<PerfDayRow> out;
        for (PerfDayRow r : test::demoWeek().days) {
            r.day = Instant::localMidnight(r.day.toLocal().date().addDays(shift));
            r.wasteActual *= f;
            r.coalActual *= f;
            r.rehandleActual *= f;
            out << r;
        }
        return QtFuture::makeReadyFuture(out);
    }
    QFuture<QList<PerfHourRow>> hours(const Instant&, const Instant&) override {
        return QtFuture::makeReadyFuture(QList<PerfHourRow>{});
    }
    QFuture<QList<PerfMachineRow>> machines(const Instant& from, const Instant&) override {
        const double f = factor(first().daysTo(from.toLocal().date()) - 7);
        QList<PerfMachineRow> out;
        for (PerfMachineRow r : test::demoWeek().machineRows) {
            r.bcm *= f;
            r.loads = int(std::lround(r.loads * f));
            out << r;
        }
        return QtFuture::makeReadyFuture(out);
    }
    QFuture<QList<PerfDowntimeRow>> downtime(const Instant& from, const Instant&) override {
        const double f = factor(first().daysTo(from.toLocal().date()) - 7);
        QList<PerfDowntimeRow> out;
        for (PerfDowntimeRow r : test::demoWeek().downtimeNow) {
            r.minutes *= f;
            out << r;
        }
        return QtFuture::makeReadyFuture(out);
    }
    QFuture<QList<PerfDieselRow>> diesel(const Instant& from, const Instant&) override {
        const double f = factor(first().daysTo(from.toLocal().date()) - 7);
        QList<PerfDieselRow> out;
        for (PerfDieselRow r : test::demoWeek().dieselNow) {
            r.litres *= f;
            out << r;
        }
        return QtFuture::makeReadyFuture(out);
    }

private:
    static QDate first() { return QDate(2026, 2, 23); }
    static double factor(qint64 shiftDays) { return 1.0 + 0.04 * double((shiftDays / 7) % 5); }
};

struct Page {
    test::FakeScheduler scheduler;
    Registry registry;
    std::shared_ptr<PerfSource> source = std::make_shared<WeeklyDemoSource>();
    std::unique_ptr<PerformanceController> controller;
    std::unique_ptr<QWidget> window;
    PerformanceView* view = nullptr;

    Page() {
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [] { return kNow; };
        registry.put<ShellController>(std::make_unique<ShellController>(ports));
        controller = std::make_unique<PerformanceController>(
            PerformanceSeams{.source = source, .registry = &registry, .scheduler = &scheduler, .clock = [] { return kNow; }});
        QList<Site> sites;
        for (const Site& s : test::demoWeek().sites) sites << s;
        controller->sites = sites;
        controller->machines = test::demoWeek().machines;
        window = std::make_unique<QWidget>();
        window->resize(1440, 900);
        view = new PerformanceView(*controller, false, {}, window.get());
        view->resize(1440, 900);
        window->show();
        controller->load();
        settle();
    }
    ~Page() {
        window.reset();
        controller.reset();
        registry.clear();
    }
    void settle() {
        QCoreApplication::processEvents();
        frame();
    }
    // The frame after a change as the event loop makes it: the layouts asked
    // for, then the repaint of what was marked, then what was let go.
    static void frame() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The step taken: every answer read and the page following it.
    void take(int n) {
        const int before = controller->loadCount();
        controller->step(n);
        while (controller->loadCount() == before || controller->busy()) QCoreApplication::processEvents();
    }
    // One step and the frame that shows it.
    void step(int n) {
        take(n);
        frame();
    }
};

// The time the layouts and the paints of a frame take wherever they are
// handed out: it sends each on itself, past itself, timed.
class PhaseClock final : public QObject {
public:
    PhaseClock() { qApp->installEventFilter(this); }
    ~PhaseClock() override { qApp->removeEventFilter(this); }
    double layoutMs = 0, paintMs = 0;

protected:
    bool eventFilter(QObject* to, QEvent* event) override {
        const bool layout = event->type() == QEvent::LayoutRequest;
        if (inside_ || !(layout || event->type() == QEvent::UpdateRequest)) return false;
        inside_ = true;
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(to, event);
        (layout ? layoutMs : paintMs) += double(t.nsecsElapsed()) / 1e6;
        inside_ = false;
        return true;
    }

private:
    bool inside_ = false;
};

// The answers as the server sent them, and PF2's reading of them.
struct Answers {
    QByteArray days, machines, downtimeNow, downtimeBefore, dieselNow, dieselBefore;
};

const Answers& answers() {
    static const Answers a = [] {
        const QJsonObject all = test::demoWeekJson().value("answers").toObject();
        const auto text = [&](const char* name) {
            return QJsonDocument(all.value(name).toObject().value("rows").toArray()).toJson(QJsonDocument::Compact);
        };
        return Answers{text("perf_days"), text("perf_machines"), text("perf_downtime"), text("perf_downtime_before"),
                       text("perf_diesel"), text("perf_diesel_before")};
    }();
    return a;
}

PerfBoard parsedBoard() {
    const Answers& a = answers();
    const test::DemoWeek& w = test::demoWeek();
    return performance_figures::perfBoard(6, rowsOf<PerfDayRow>(a.days), rowsOf<PerfDieselRow>(a.dieselNow),
                                          rowsOf<PerfDowntimeRow>(a.downtimeNow), {}, w.machines,
                                          rowsOf<PerfMachineRow>(a.machines), w.now.toLocal(),
                                          rowsOf<PerfDieselRow>(a.dieselBefore),
                                          rowsOf<PerfDowntimeRow>(a.downtimeBefore), {}, w.perfSites(), w.window());
}

double msOf(const std::function<void()>& run) {
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_PerformancePageStep(benchmark::State& state) {
    Page page;
    int n = -1;
    for (auto _ : state) {
        page.step(n);
        n = -n;
    }
}
BENCHMARK(BM_PerformancePageStep)->Unit(benchmark::kMillisecond);

void BM_PerformanceParseAndBoard(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parsedBoard());
}
BENCHMARK(BM_PerformanceParseAndBoard)->Unit(benchmark::kMillisecond);

// Where a step's time goes: the layouts and the paints, wherever the step
// hands them out, and the rest (the read and the page taking it).
void BM_PerformancePageStepPhases(benchmark::State& state) {
    Page page;
    double whole = 0;
    int steps = 0, n = -1;
    PhaseClock clock;
    for (auto _ : state) {
        whole += msOf([&] { page.step(n); });
        n = -n;
        ++steps;
    }
    if (qEnvironmentVariableIsSet("QRD_BENCH_BUILDS")) {
        QStringList parts;
        for (auto* card : page.view->board()->cards()) parts << card->objectName() + "=" + QString::number(card->builds());
        qInfo("%s", qPrintable(parts.join(' ')));
    }
    state.counters["read_and_take_ms"] = (whole - clock.layoutMs - clock.paintMs) / steps;
    state.counters["layout_ms"] = clock.layoutMs / steps;
    state.counters["paint_ms"] = clock.paintMs / steps;
}
BENCHMARK(BM_PerformancePageStepPhases)->Unit(benchmark::kMillisecond)->Iterations(20);

// Both in one run, with the goal beside them.
void BM_PerformancePageStepAgainstBoard(benchmark::State& state) {
    Page page;
    double stepped = 0, board = 0;
    int steps = 0, boards = 0;
    int n = -1;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            stepped += msOf([&] { page.step(n); });
            n = -n;
            ++steps;
            board += msOf([] { benchmark::DoNotOptimize(parsedBoard()); });
            ++boards;
        }
    }
    state.counters["step_ms"] = stepped / steps;
    state.counters["board_ms"] = board / boards;
    state.counters["ratio"] = (stepped / steps) / (board / boards);
    state.counters["goal_ratio"] = 3;
    state.counters["goal_frame_ms"] = 16;
}
BENCHMARK(BM_PerformancePageStepAgainstBoard)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
