// The fleet list over a mirror of 200 machines at two pits (every class,
// 30 of them inactive) and 400 machine figure rows, shown offscreen at
// 1440 x 900 for an organisation admin. One pass is one change of the
// search text, from the change to `visible`, the grid's rows and the window
// laid out and painted; the controller's half (`visible` for the same text)
// is timed apart in the same run. Goal: a change within one 16 ms frame
// ("ms_each") and within 3x of the controller's half ("ratio_to_visible").
// The floor of any change is painting the rows it moves: a filter that keeps
// two machines in three shifts nearly every row on screen, so one plain
// repaint of the grid's rows as they stand ("repaint_ms") is timed too, and
// its own ratio to `visible` ("floor_ratio") says how near 3x a change can come.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/fleet_view.h"
#include "app/theme/app_theme.h"
#include "bench/north_pit.h"
#include "bench/paint_count.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kMachines = 200;
constexpr int kFigures = 400;
const QString kSouthPit = QStringLiteral("bench-site-south");

// Counts the grid's paints, to be sure each change painted.
using bench::PaintCount;

// The session's sign-in client, which the page never calls.
class NoCalls final : public HttpClient {
public:
    void send(HttpRequest, Done done) override { done(HttpResult{}); }
};

struct FleetMirror {
    QTemporaryDir dir;
    FleetMirror() {
        openRepository(dir);
        RemoteAuthoritative mirror(AppRepository::instance());
        Site south = site();
        south.id = kSouthPit;
        south.code = QStringLiteral("SPIT");
        south.name = QStringLiteral("South Pit");
        QList<Machine> machines;
        const int classes = int(enumCount<MachineClass>());
        for (int i = 0; i < kMachines; ++i) {
            const auto kind = MachineClass(i % classes);
            Machine m = machine(i, QStringLiteral("%1-%2%3")
                                       .arg(i % 2 ? QStringLiteral("SPIT") : QStringLiteral("NPIT"))
                                       .arg(enumName(kind).left(2).toUpper())
                                       .arg(i, 3, 10, QLatin1Char('0')),
                                kind);
            m.siteId = i % 2 ? kSouthPit : kSite;
            m.active = i % 20 >= 3;  // three in twenty: 30 inactive
            m.make = i % 3 ? QStringLiteral("Caterpillar") : QStringLiteral("Bell");
            m.model = QStringLiteral("M%1").arg(i % 17);
            m.contractor = i % 4 ? std::optional<QString>(QStringLiteral("Contractor %1").arg(i % 5)) : std::nullopt;
            m.bcmMethod = i % 4 == 0 ? BcmMethod::bucket_factor : i % 4 == 1 ? BcmMethod::truck_capacity
                                                                : i % 4 == 2 ? BcmMethod::hourly_rate
                                                                             : BcmMethod::none;
            m.bucketSizeM3 = 6 + i % 7;
            m.bucketFactor = 0.85;
            m.capacityM3 = 35;
            m.loadFactor = 0.9;
            m.hourlyCubeRate = 300;
            m.createdAt = Instant::utc(2026, 1 + i % 12, 1 + i % 28, 8);
            machines.append(m);
        }
        QList<MachineFactor> figures;
        for (int f = 0; f < kFigures; ++f) {
            MachineFactor x;
            x.id = idOf("figure", f);
            x.orgId = kOrg;
            x.machineId = machines[f % kMachines].id;
            x.materialKind = MaterialKind(f % 3);
            x.basis = f % 5 == 0 ? FactorBasis::per_hour : FactorBasis::per_load;
            x.factor = 18 + f % 9;
            figures.append(x);
        }
        mirror.mirror(QList<Site>{site(), south});
        mirror.mirror(machines);
        mirror.mirror(figures);
    }
    ~FleetMirror() { AppRepository::close(); }
};

void BM_FleetListSearchChange(benchmark::State& state) {
    FleetMirror mirror;
    Registry registry;
    NoCalls noCalls;
    AuthSetup setup;
    setup.auth = &noCalls;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
    AppUser me;
    me.id = QStringLiteral("bench-admin");
    me.email = QStringLiteral("admin@kestrel.test");
    auth.user = me;
    auth.permissions = QSet<QString>{FleetController::kManage};
    auth.permissionsBySite = SitePermissions{{kOrgWide, {FleetController::kManage}}};
    FleetController c(&registry);
    c._reloadFromMirror();
    c.busy.set(false);
    // The same rows in a controller of its own, whose `visible` is timed
    // between the changes, under the same load.
    FleetController visibleOnly(&registry);
    visibleOnly._reloadFromMirror();
    if (c.machines().size() != kMachines) state.SkipWithError("the mirror does not hold the fleet");
    if (c.factors().size() != kFigures) state.SkipWithError("the mirror does not hold the figures");

    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(1440, 900);
    auto* page = new FleetView(c, &auth, &window);
    page->resize(1440, 900);
    window.show();
    QApplication::processEvents();
    page->renderNow();

    PaintCount count;
    page->grid()->table()->viewport()->installEventFilter(&count);
    // "cat" keeps two machines in three, "" brings all back: every change
    // redraws most of the fleet.
    const QStringList texts{QStringLiteral("cat"), QString()};
    qint64 iterations = 0;
    qint64 changeNs = 0;
    qint64 visibleNs = 0;
    qint64 repaintNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const QString& text = texts[iterations % 2];
        timer.start();
        c.searchText.set(text);
        QApplication::processEvents();  // the page's redraw, the grid's layout, the window's paint
        QApplication::sendPostedEvents();
        changeNs += timer.nsecsElapsed();
        timer.start();
        visibleOnly.searchText.set(text);
        const QList<Machine> shown = visibleOnly.visible();
        benchmark::DoNotOptimize(shown);
        visibleNs += timer.nsecsElapsed();
        timer.start();
        page->grid()->table()->viewport()->repaint();
        repaintNs += timer.nsecsElapsed();
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(changeNs) / 1e6 / n;
    const double visibleMs = double(visibleNs) / 1e6 / n;
    if (count.paints < iterations) state.SkipWithError("a change was not painted");
    if (page->grid()->source()->rowCount() != c.visible().size()) state.SkipWithError("the grid lost rows");

    state.counters["rows"] = double(page->grid()->source()->rowCount());
    state.counters["ms_each"] = msEach;
    state.counters["visible_ms"] = visibleMs;
    state.counters["ratio_to_visible"] = msEach / visibleMs;
    state.counters["repaint_ms"] = double(repaintNs) / 1e6 / n;
    state.counters["floor_ratio"] = double(repaintNs) / double(std::max<qint64>(1, visibleNs));
    delete page;
}
BENCHMARK(BM_FleetListSearchChange)->Unit(benchmark::kMillisecond);

}  // namespace
