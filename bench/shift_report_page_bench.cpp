// The shift report page on an offscreen window 1440 px wide over the bench
// North Pit's mirror: yesterday's day shift of 8 loading units with 5 trucks
// each, 12 hours, 2,000 loads and 400 more of two other streams (3 streams
// against their plans) and 6 stops.
//
// BM_ShiftReportPageStepsBack: from the night after that day shift,
// step(-1): the controller takes the day shift's lists, the page takes its
// report, its sections and their four plots take it in place, are laid
// out, and the window's next frame is drawn. Between two steps the event
// loop goes idle, as it does for a user, so that the controller reads the
// shifts around the one shown ahead once the page painted:
//   page_ms       the step with the read ahead allowed: the day shift's
//                 lists were read ahead and its report built over them (or
//                 both kept when it was left), and the step reads nothing
//                 from the mirror and builds no report;
//   cold_page_ms  the same step by a controller that reads nothing ahead:
//                 the step reads the day shift's rows from the mirror
//                 (cold_step_ms of it) and the page builds its report.
// Beside page_ms, in the same iterations, the baseline: the controller's
// report built afresh for the same shift (shiftReport over copies of the
// controller's lists, so that nothing the board keeps is reused; with the
// report built ahead, the board's aggregate is worked out here first). Goal:
// within 3x of the baseline, or under one 16 ms frame. Also counted: where
// the step's time goes (step_ms: the controller's read and the controls;
// report_ms: the controller's report over the lists taken; build_ms: the
// page's build with that report; layout_ms; paint_ms), the sections alone taking
// the other shift's report (sections_ms), the controller's local read alone
// after a row of the mirror changed (read_ms) and over a mirror that did not
// change (reread_ms), and a clock tick that changes nothing shown (tick_ms).
// A step reads the other window's rows afresh but not the site's lists,
// which stand while no row of the mirror changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

#include "app/core/reactive/futures.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "app/modules/reports/shift_report_figures.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/modules/reports/views/shift_report_sections.h"
#include "app/modules/reports/views/shift_report_view.h"
#include "app/records/records.h"
#include "app/theme/app_theme.h"
#include "bench/logsheet_mine.h"
#include "bench/report_seams.h"
#include "bench/wall_clock.h"
#include "bench/next_frame.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;
using bench::Clock;

using bench::ms;

constexpr QSize kPage{1440, 900};
constexpr int kDayShift = 2;  // yesterday's day shift, two shifts before the running one

// The next frame: the page's build of what changed, the layouts that were
// asked for, then the paint of what was marked changed, into the window's
// backing store.
void frame() {
    QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    bench::nextFrame();
}

// The mine, with two more streams and six stops on the day shift, added once.
Mine& streamsMine() {
    static bool added = false;
    Mine& m = mine();
    if (added) return m;
    added = true;
    RemoteAuthoritative mirror(AppRepository::instance());
    const QDate today = QDate::currentDate();
    const Instant start = Instant::local(today.year(), today.month(), today.day(), 6).addSecs(-12 * 3600 * kDayShift);
    const QString shiftId = idOf("shift", kDayShift);
    QList<Material> materials;
    QList<ProductionPlan> plans;
    const char* const names[] = {"Coal", "Overburden", "Parting"};
    for (int i = 0; i < 3; ++i) {
        Material mat;
        mat.id = i == 0 ? QStringLiteral("material-coal") : idOf("material", i);
        mat.orgId = kOrg;
        mat.name = QString::fromLatin1(names[i]);
        mat.kind = i == 0 ? MaterialKind::coal : MaterialKind::waste;
        mat.defaultFactor = 14.5;
        mat.sortOrder = i;
        mat.active = true;
        if (i > 0) materials.append(mat);
        ProductionPlan p;
        p.id = idOf("plan", i);
        p.orgId = kOrg;
        p.siteId = kSite;
        p.materialId = mat.id;
        p.planDate = Instant::localMidnight(start.date());
        p.plannedBcm = 12000 + 4000 * i;
        p.shiftScope = PlanScope::both;
        plans.append(p);
    }
    mirror.mirror(materials);
    mirror.mirror(plans);
    QList<ProductionTransaction> tx;
    for (int n = 0; n < 400; ++n) {
        ProductionTransaction p;
        p.id = idOf("tx-more", kDayShift, n);
        p.orgId = kOrg;
        p.siteId = kSite;
        p.shiftId = shiftId;
        p.lineId = idOf("line", kDayShift, n % 480);
        p.hourSlot = start.addSecs((n % 12) * 3600).toUtc();
        p.excavatorId = idOf("machine", n % kUnits);
        p.truckId = idOf("machine", kUnits + n % kTrucks);
        p.materialId = materials[n % 2].id;
        p.kind = TransactionKind::load;
        p.loadNumber = 10 + n / 40;
        p.loads = 1;
        p.factor = 14.5;
        p.capturedBy = kUser;
        p.capturedAt = p.hourSlot.addSecs(120 + n);
        tx.append(p);
    }
    mirror.mirror(tx);
    QList<Downtime> stops;
    const DowntimeCategory causes[] = {DowntimeCategory::engineering, DowntimeCategory::blasting,
                                       DowntimeCategory::weather, DowntimeCategory::diesel_filling,
                                       DowntimeCategory::meeting, DowntimeCategory::engineering};
    for (int k = 0; k < 6; ++k) {
        Downtime d;
        d.id = idOf("stop", kDayShift, k);
        d.orgId = kOrg;
        d.siteId = kSite;
        d.shiftId = shiftId;
        if (k != 1) d.machineId = idOf("machine", k);
        d.category = causes[k];
        d.description = QStringLiteral("Stop %1").arg(k);
        d.stoppedAt = start.addSecs(1800 + k * 6000).toUtc();
        d.resumedAt = d.stoppedAt.addSecs(900 + k * 300);
        d.capturedBy = kUser;
        d.capturedAt = d.stoppedAt.addSecs(30);
        stops.append(d);
    }
    mirror.mirror(stops);
    return m;
}

// The report built afresh for the controller's shift, over copies of its lists.
qint64 baseline(const ShiftReportController& c) {
    QHash<QString, Machine> machines;
    for (const Machine& m : c.machines()) machines.insert(m.id, m);
    QHash<QString, Material> materials;
    for (const Material& m : c.materials()) materials.insert(m.id, m);
    const QList<LogsheetLine> lines(c.lines().cbegin(), c.lines().cend());
    const QList<ProductionTransaction> tx(c.transactions().cbegin(), c.transactions().cend());
    const Instant now = *Instant::fromQDateTime(c.now());
    const QList<AppUser> people = c.users();
    const Shift shift = *c.shift();
    const QString site = c.siteCode();
    const ShiftReport r = shift_report_figures::shiftReport({.board = c.board(),
                                                             .lines = lines,
                                                             .machines = machines,
                                                             .materials = materials,
                                                             .now = now,
                                                             .people = people,
                                                             .shift = shift,
                                                             .site = site,
                                                             .transactions = tx});
    return r.loads;
}

// The event loop idle between two steps: what was posted, the controller's
// reads ahead one after the other among it, and the widgets deleted later.
void idle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct StepFigures {
    double pageMs = 0;
    double stepMs = 0;
};

// The step back from the night to the day shift, `times` times, idle between.
StepFigures stepsBack(ShiftReportController& c, const QDateTime& night, int times) {
    StepFigures f;
    for (int i = 0; i < times; ++i) {
        const auto t0 = Clock::now();
        c.step(-1);
        const auto ta = Clock::now();
        QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const auto t1 = Clock::now();
        f.pageMs += ms(t1 - t0) / times;
        f.stepMs += ms(ta - t0) / times;
        c.picked = night;
        idle();
    }
    return f;
}

void BM_ShiftReportPageStepsBack(benchmark::State& state) {
    Mine& m = streamsMine();
    const QDateTime now = m.now;
    ShiftReportSeams seams;
    seams.clock = [now] { return now; };
    auto& c = Registry::instance().put<ShiftReportController>(
        std::make_unique<ShiftReportController>(std::make_shared<bench::NoSink>(), std::move(seams)));
    c.onInit();
    const QDateTime night = now.addSecs(-12 * 3600);  // inside the night before the running shift
    c.picked = night;
    finishOf(c.readLocal());
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(kPage);
    auto* v = new QVBoxLayout(&window);
    v->setContentsMargins(0, 0, 0, 0);
    auto* page = new ShiftReportView({}, &window);
    v->addWidget(page);
    window.show();
    idle();

    double pageMs = 0, rawMs = 0, stepMs = 0, reportMs = 0, buildMs = 0, layoutMs = 0, paintMs = 0;
    int plots = 0;
    qint64 loads = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        c.step(-1);
        const auto ta = Clock::now();
        (void)c.report();
        const auto tr = Clock::now();
        QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const auto tb = Clock::now();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto tc = Clock::now();
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const auto t1 = Clock::now();
        stepMs += ms(ta - t0);
        reportMs += ms(tr - ta);
        buildMs += ms(tb - tr);
        layoutMs += ms(tc - tb);
        paintMs += ms(t1 - tc);
        loads = baseline(c);
        const auto t2 = Clock::now();
        pageMs += ms(t1 - t0);
        rawMs += ms(t2 - t1);
        state.PauseTiming();
        plots = page->content() ? int(page->content()->plots().size()) : 0;
        if (!page->content() || c.shift()->id != idOf("shift", kDayShift)) {
            state.SkipWithError("the day shift's report was not shown");
            break;
        }
        c.picked = night;
        idle();
        state.ResumeTiming();
    }
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["page_ms"] = pageMs / n;
    state.counters["raw_ms"] = rawMs / n;
    state.counters["ratio"] = pageMs / std::max(rawMs, 1e-9);
    state.counters["plots"] = plots;
    state.counters["step_ms"] = stepMs / n;
    state.counters["report_ms"] = reportMs / n;
    state.counters["build_ms"] = buildMs / n;
    state.counters["layout_ms"] = layoutMs / n;
    state.counters["paint_ms"] = paintMs / n;
    state.counters["loads"] = double(loads);
    // The sections alone taking the other shift's report in place, laid out
    // and painted (no read, no figures).
    c.step(-1);
    frame();
    const std::optional<ShiftReport> day = c.report();
    if (day) {
        state.counters["streams"] = double(day->streams.size());
        state.counters["stops"] = double(day->stops.size());
    }
    c.picked = night;
    frame();
    const std::optional<ShiftReport> nightReport = c.report();
    if (day && nightReport && page->content()) {
        idle();
        const auto s0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            page->content()->setReport(i % 2 == 0 ? *day : *nightReport, true);
            frame();
        }
        state.counters["sections_ms"] = ms(Clock::now() - s0) / 10;
        // Of which the four on-screen plots taking their new plots.
        const QList<DocPlot> a = shift_report_document::shiftReportPlots(*day);
        const QList<DocPlot> b = shift_report_document::shiftReportPlots(*nightReport);
        const QList<QWidget*> shown = page->content()->plots();
        const auto p0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            for (int k = 0; k < shown.size() && k < a.size(); ++k)
                static_cast<ReportPlot*>(shown[k])->setPlot(i % 2 == 0 ? a[k] : b[k]);
            frame();
        }
        state.counters["plots_ms"] = ms(Clock::now() - p0) / 10;
    }
    // The local read alone, cold: a row of the mirror changed before each
    // (outside the time), so that the whole is read again; then the same
    // read over a mirror that did not change, which reads nothing again.
    c.step(-1);
    frame();
    double readMs = 0;
    for (int i = 0; i < 5; ++i) {
        Material touched;
        touched.id = QStringLiteral("material-touched");
        touched.orgId = kOrg;
        touched.name = QStringLiteral("Touched");
        touched.kind = MaterialKind::waste;
        touched.sortOrder = 100 + i;
        RemoteAuthoritative(AppRepository::instance()).mirror(QList<Material>{touched});
        const auto r0 = Clock::now();
        finishOf(c.readLocal());
        readMs += ms(Clock::now() - r0);
    }
    state.counters["read_ms"] = readMs / 5;
    const auto u0 = Clock::now();
    for (int i = 0; i < 5; ++i) finishOf(c.readLocal());
    state.counters["reread_ms"] = ms(Clock::now() - u0) / 5;
    frame();
    idle();
    const auto k0 = Clock::now();
    for (int i = 0; i < 5; ++i) {
        c.now = now.addSecs(i % 2);
        frame();
    }
    state.counters["tick_ms"] = ms(Clock::now() - k0) / 5;
    delete page;
    Registry::instance().remove<ShiftReportController>({}, true);

    // The same steps by a controller that reads nothing ahead.
    ShiftReportSeams coldSeams;
    coldSeams.clock = [now] { return now; };
    coldSeams.readAhead = false;
    auto& cold = Registry::instance().put<ShiftReportController>(
        std::make_unique<ShiftReportController>(std::make_shared<bench::NoSink>(), std::move(coldSeams)));
    cold.onInit();
    cold.picked = night;
    finishOf(cold.readLocal());
    auto* coldPage = new ShiftReportView({}, &window);
    v->addWidget(coldPage);
    idle();
    stepsBack(cold, night, 2);  // the first frames of the new page
    const StepFigures coldSteps = stepsBack(cold, night, 20);
    state.counters["cold_page_ms"] = coldSteps.pageMs;
    state.counters["cold_step_ms"] = coldSteps.stepMs;
    if (!coldPage->content() || cold.shift()->id != idOf("shift", kDayShift - 1))
        state.SkipWithError("the cold controller did not step between the shifts");
    delete coldPage;
    Registry::instance().remove<ShiftReportController>({}, true);
}
BENCHMARK(BM_ShiftReportPageStepsBack)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
