// The tracker's Plan page over North Pit's March 2026 (bench/north_pit.h):
// four streams (2 Burden, Blast gain, Rehandle, Seam coal) filed on each of
// the 31 days, the 10th to the 13th filed per shift, the 1st to the 4th
// signed, the month's factors and targets, on a shown offscreen window at
// 1440 x 900. Times the page's first build, one drafted cell (setCell) and
// one row arriving from elsewhere (the mirror read again, as the realtime
// feed makes the controller do), each from the controller's change to the
// repainted cells, beside the controller's own time for the same change and a
// rebuild of the whole grid. Goals: the first build under 100 ms; a drafted
// cell and an arriving row within one 16 ms frame and at most a tenth of the
// grid's rebuild.
//
// The Month section over the same month, its actuals of the 1st to the 4th
// read: the month view's first build (goal under 100 ms); a cell applied
// through the cell editor and a realtime actual arriving, each from the
// change to the repainted cells beside the controller's time for the same
// change (goal: within one 16 ms frame and at most a tenth of the month view
// built anew, timed in the same run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

#include "app/data/remote_authoritative.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/components/forms/text_controller.h"
#include "app/modules/tracker/views/tracker_cell_editor.h"
#include "app/modules/tracker/views/tracker_month.h"
#include "app/modules/tracker/views/tracker_view.h"
#include "app/theme/app_theme.h"
#include "bench/north_pit.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 40));
const QStringList kStreams{QStringLiteral("2 Burden"), QStringLiteral("Blast gain"), QStringLiteral("Rehandle"),
                           QStringLiteral("Seam coal")};

QString streamId(int i) { return idOf("material", i); }

// The mirror and the signed-in planner, made once for the run.
struct Month {
    QTemporaryDir dir;
    Unplugged http;

    Month() {
        openRepository(dir);
        putShell(kNow);
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://bench");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &http;
        auto auth = std::make_unique<AuthService>(std::move(setup));
        AppUser me;
        me.id = kUser;
        me.email = QStringLiteral("planner@bench.test");
        auth->user = me;
        auth->permissionsBySite = SitePermissions{{kSite, {QStringLiteral("site.read"), QStringLiteral("plan.manage")}}};
        Registry::instance().put<AuthService>(std::move(auth));

        RemoteAuthoritative mirror;
        Site s = site();
        s.planCoalUnit = PlanCoalUnit::bcm;
        s.planRecovery = PlanRecovery::keep;
        mirror.mirror(QList<Site>{s});
        QList<Material> materials;
        for (int i = 0; i < kStreams.size(); ++i) {
            Material m;
            m.id = streamId(i);
            m.orgId = kOrg;
            m.siteId = kSite;
            m.name = kStreams[i];
            m.kind = i == 2 ? MaterialKind::rehandle : i == 3 ? MaterialKind::coal : MaterialKind::waste;
            m.active = true;
            m.sortOrder = i;
            materials << m;
        }
        mirror.mirror(materials);
        SiteFactors f;
        f.id = idOf("factors", 3);
        f.orgId = kOrg;
        f.siteId = kSite;
        f.period = Instant::local(2026, 3, 1);
        f.bcmPerHour = 450;
        f.scheduledHours = 22;
        f.coalDensity = 1.45;
        f.rehandlePct = 0.05;
        f.blastGainPct = 0.03;
        mirror.mirror(QList<SiteFactors>{f});
        QList<ProductionPlan> plans;
        QList<ProductionPlanTarget> targets;
        for (int i = 0; i < kStreams.size(); ++i) {
            const double bcm = i == 0 ? 9000 : i == 1 ? 270 : i == 2 ? 450 : 2400;
            for (int d = 1; d <= 31; ++d) {
                const bool split = d >= 10 && d <= 13;
                ProductionPlan p;
                p.orgId = kOrg;
                p.siteId = kSite;
                p.materialId = streamId(i);
                p.planDate = Instant::local(2026, 3, d);
                if (split) {
                    p.id = idOf("plan-day", i, d);
                    p.plannedBcm = bcm * 0.6;
                    p.shiftScope = PlanScope::day;
                    plans << p;
                    p.id = idOf("plan-night", i, d);
                    p.plannedBcm = bcm * 0.4;
                    p.shiftScope = PlanScope::night;
                    plans << p;
                } else {
                    p.id = idOf("plan", i, d);
                    p.plannedBcm = bcm + d;
                    p.shiftScope = PlanScope::both;
                    plans << p;
                }
            }
            ProductionPlanTarget t;
            t.id = idOf("target", i);
            t.orgId = kOrg;
            t.siteId = kSite;
            t.month = Instant::local(2026, 3, 1);
            t.materialId = streamId(i);
            t.targetBcm = bcm * 31;
            targets << t;
        }
        mirror.mirror(plans);
        mirror.mirror(targets);
        QList<Shift> shifts;
        for (int d = 1; d <= 4; ++d) {
            shifts << shift(idOf("shift", d), Instant::local(2026, 3, d, 6), ShiftStatus::closed);
        }
        mirror.mirror(shifts);
    }
};

Month& month() {
    static Month m;
    return m;
}

// The controller read from the mirror and the page on a shown window.
struct Page {
    std::unique_ptr<TrackerController> c;
    std::unique_ptr<QWidget> window;
    TrackerView* view = nullptr;

    Page() {
        month();
        TrackerSetup setup;
        setup.registry = &Registry::instance();
        c = std::make_unique<TrackerController>(std::move(setup));
        c->siteId = kSite;
        c->month = QDate(2026, 3, 1);
        c->readLocal();
        c->shownIds = QSet<QString>{streamId(0), streamId(1), streamId(2), streamId(3)};
        c->loading = false;
        window = std::make_unique<QWidget>();
        AppTheme::applyTo(window.get(), Brightness::light);
        window->resize(1440, 900);
        window->show();
    }
    void open(TrackerSection section = TrackerSection::plan) {
        auto* shell = Registry::instance().tryFind<ShellController>();
        shell->trackerSection = section;  // the Plan destination, or the Tracker's month
        view = new TrackerView(*c, shell, window.get());
        view->setGeometry(window->rect());
        view->show();
        settle();
    }
    void settle() {
        // The change applied, then what it left to paint painted.
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::processEvents();
            if (auto* tab = view ? view->planTab() : nullptr) tab->flush();
            if (auto* m = view ? view->monthView() : nullptr) m->flush();
        }
        QCoreApplication::processEvents();
    }
    TrackerMonth* monthView() const {
        TrackerMonth* m = view ? view->monthView() : nullptr;
        if (!m || !m->grid()) qFatal("the month grid is not on the page");
        return m;
    }
    TrackerPlanGrid* grid() const {
        TrackerPlanTab* tab = view ? view->planTab() : nullptr;
        if (!tab || !tab->grid()) qFatal("the plan grid is not on the page (%d streams)", int(c->materials().size()));
        return tab->grid();
    }
};

void BM_TrackerPageFirstBuild(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.open();
        state.PauseTiming();
        delete page.view;
        page.view = nullptr;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    QElapsedTimer t;
    t.start();
    auto* shell = Registry::instance().tryFind<ShellController>();
    page.view = new TrackerView(*page.c, shell, page.window.get());
    page.view->setGeometry(page.window->rect());
    page.view->show();
    state.counters["made_ms"] = double(t.nsecsElapsed()) / 1e6;
    t.start();
    page.settle();
    state.counters["settled_ms"] = double(t.nsecsElapsed()) / 1e6;
    state.counters["frames"] = double(page.view->planTab()->frames());
    state.counters["grid_builds"] = double(page.grid()->builds());
    state.counters["cells"] = double(page.grid()->cellKeys().size());
    state.counters["streams"] = double(page.c->shown().size());
}
BENCHMARK(BM_TrackerPageFirstBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TrackerSetCellInPlace(benchmark::State& state) {
    Page page;
    page.open();
    const int made = page.grid()->cellsMade();
    const int repaintedBefore = page.grid()->cellsRepainted();
    double controller = 0;
    int n = 0;
    QElapsedTimer t;
    double parts[5] = {0, 0, 0, 0, 0};
    for (auto _ : state) {
        t.start();
        page.c->setCell({20, streamId(3)}, QString(), (n % 2) ? 2500 : 2600);
        controller += double(t.nsecsElapsed()) / 1e6;
        // Each part's share of the change, then what is left to paint.
        TrackerPlanTab* tab = page.view->planTab();
        t.start();
        tab->grid()->flush();
        parts[0] += double(t.nsecsElapsed()) / 1e6;
        t.start();
        tab->stats()->flush();
        parts[1] += double(t.nsecsElapsed()) / 1e6;
        t.start();
        tab->panel()->flush();
        parts[2] += double(t.nsecsElapsed()) / 1e6;
        t.start();
        tab->respread()->flush();
        parts[3] += double(t.nsecsElapsed()) / 1e6;
        t.start();
        page.settle();
        parts[4] += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    state.counters["controller_ms"] = controller / std::max(1, n);
    state.counters["grid_ms"] = parts[0] / std::max(1, n);
    state.counters["stats_ms"] = parts[1] / std::max(1, n);
    state.counters["panel_ms"] = parts[2] / std::max(1, n);
    state.counters["card_ms"] = parts[3] / std::max(1, n);
    state.counters["paint_ms"] = parts[4] / std::max(1, n);
    state.counters["page_ms"] = (parts[0] + parts[1] + parts[2] + parts[3] + parts[4]) / std::max(1, n);
    state.counters["cells_made"] = double(page.grid()->cellsMade() - made);
    state.counters["cells_repainted"] = double(page.grid()->cellsRepainted() - repaintedBefore) / std::max(1, n);
}
BENCHMARK(BM_TrackerSetCellInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TrackerRowArrivesInPlace(benchmark::State& state) {
    Page page;
    page.open();
    const int made = page.grid()->cellsMade();
    const int repaintedBefore = page.grid()->cellsRepainted();
    double controller = 0;
    double pageTime = 0;
    int n = 0;
    QElapsedTimer t;
    RemoteAuthoritative mirror;
    for (auto _ : state) {
        state.PauseTiming();
        ProductionPlan p;
        p.id = idOf("plan", 0, 25);
        p.orgId = kOrg;
        p.siteId = kSite;
        p.materialId = streamId(0);
        p.planDate = Instant::local(2026, 3, 25);
        p.plannedBcm = (n % 2) ? 9100 : 9200;
        p.shiftScope = PlanScope::both;
        mirror.mirror(QList<ProductionPlan>{p});
        state.ResumeTiming();
        t.start();
        page.c->readLocal();
        controller += double(t.nsecsElapsed()) / 1e6;
        t.start();
        page.settle();
        pageTime += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    state.counters["controller_ms"] = controller / std::max(1, n);
    state.counters["page_ms"] = pageTime / std::max(1, n);
    state.counters["cells_made"] = double(page.grid()->cellsMade() - made);
    state.counters["cells_repainted"] = double(page.grid()->cellsRepainted() - repaintedBefore) / std::max(1, n);
}
BENCHMARK(BM_TrackerRowArrivesInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The yardstick: the whole grid made anew for the same month.
void BM_TrackerGridRebuilt(benchmark::State& state) {
    Page page;
    page.open();
    for (auto _ : state) {
        page.grid()->rebuild();
        page.settle();
    }
    state.counters["cells"] = double(page.grid()->cellKeys().size());
}
BENCHMARK(BM_TrackerGridRebuilt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the month view ---------------------------------------------------------------------------------

// The month's actuals as the backend sums them: every stream on the 1st to the 4th.
QList<QVariantMap> actualRows(double burdenOn3rd) {
    QList<QVariantMap> rows;
    for (int i = 0; i < kStreams.size(); ++i) {
        for (int d = 1; d <= 4; ++d) {
            const double bcm = i == 0 && d == 3 ? burdenOn3rd : (i == 0 ? 8800 : i == 1 ? 260 : i == 2 ? 430 : 2350) + d;
            rows << QVariantMap{{QStringLiteral("material_id"), streamId(i)},
                                {QStringLiteral("day"), QStringLiteral("2026-03-0%1").arg(d)},
                                {QStringLiteral("actual_bcm"), bcm}};
        }
    }
    return rows;
}

void BM_TrackerMonthFirstBuild(benchmark::State& state) {
    Page page;
    page.c->monthRows = actualRows(8900);
    page.c->monthRead = true;
    for (auto _ : state) {
        page.open(TrackerSection::month);
        state.PauseTiming();
        delete page.view;
        page.view = nullptr;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    page.open(TrackerSection::month);
    state.counters["grid_builds"] = double(page.monthView()->builds());
    state.counters["cells"] = double(page.monthView()->cellKeys().size());
    state.counters["streams"] = double(page.monthView()->streams().size());
}
BENCHMARK(BM_TrackerMonthFirstBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A realtime actual: the month read anew answers one changed figure.
void BM_TrackerMonthActualArrives(benchmark::State& state) {
    Page page;
    page.c->monthRows = actualRows(8900);
    page.c->monthRead = true;
    page.open(TrackerSection::month);
    TrackerMonth* m = page.monthView();
    const int made = m->cellsMade();
    const int builds = m->builds();
    const int repaintedBefore = m->cellsRepainted();
    double controller = 0, pageTime = 0;
    int n = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        const QList<QVariantMap> rows = actualRows((n % 2) ? 8900 : 9050);
        t.start();
        page.c->monthRows = rows;
        controller += double(t.nsecsElapsed()) / 1e6;
        t.start();
        page.settle();
        pageTime += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    state.counters["controller_ms"] = controller / std::max(1, n);
    state.counters["page_ms"] = pageTime / std::max(1, n);
    state.counters["cells_made"] = double(m->cellsMade() - made);
    state.counters["grid_builds"] = double(m->builds() - builds);
    state.counters["cells_repainted"] = double(m->cellsRepainted() - repaintedBefore) / std::max(1, n);
}
BENCHMARK(BM_TrackerMonthActualArrives)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A cell applied through the cell editor on the Plan page: the editor's
// apply (the controller's setCell inside it) and the grid's repaint; then the
// controller's setCell alone for the same change.
void BM_TrackerEditorAppliedCell(benchmark::State& state) {
    Page page;
    page.open();
    const int made = page.grid()->cellsMade();
    const int repaintedBefore = page.grid()->cellsRepainted();
    double apply = 0, paint = 0;
    int n = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        state.PauseTiming();
        showCellEditor(page.grid(), *page.c, {20, streamId(3)});
        QCoreApplication::processEvents();
        CellEditor* editor = nullptr;
        for (auto* e : page.window->findChildren<CellEditor*>()) {
            if (e->isVisible()) editor = e;
        }
        if (!editor) qFatal("the cell editor did not open");
        editor->bcmText().setText((n % 2) ? QStringLiteral("2500") : QStringLiteral("2600"));
        editor->fromBcm(editor->bcmText().text());
        state.ResumeTiming();
        t.start();
        editor->save();
        apply += double(t.nsecsElapsed()) / 1e6;
        t.start();
        page.settle();
        paint += double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        ++n;
    }
    double controller = 0;
    for (int i = 0; i < n; ++i) {
        t.start();
        page.c->setCell({20, streamId(3)}, QString(), (i % 2) ? 2500 : 2600);
        controller += double(t.nsecsElapsed()) / 1e6;
        page.settle();
    }
    state.counters["apply_ms"] = apply / std::max(1, n);
    state.counters["repaint_ms"] = paint / std::max(1, n);
    state.counters["controller_ms"] = controller / std::max(1, n);
    state.counters["cells_made"] = double(page.grid()->cellsMade() - made);
    state.counters["cells_repainted"] = double(page.grid()->cellsRepainted() - repaintedBefore) / std::max(1, 2 * n);
}
BENCHMARK(BM_TrackerEditorAppliedCell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The month view's yardstick: its grid made anew for the same month.
void BM_TrackerMonthRebuilt(benchmark::State& state) {
    Page page;
    page.c->monthRows = actualRows(8900);
    page.c->monthRead = true;
    page.open(TrackerSection::month);
    for (auto _ : state) {
        page.monthView()->rebuild();
        page.settle();
    }
    state.counters["cells"] = double(page.monthView()->cellKeys().size());
}
BENCHMARK(BM_TrackerMonthRebuilt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
