// The materials page building its groups from the streams of 400 material
// rows (twenty names at each of twenty pits, two of the names switched off)
// on an offscreen window: the groups' first build on the standing page, and
// an in-place update after one stream's figure changed. Goal: each within one 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/materials/controllers/materials_controller.h"
#include "app/modules/materials/views/materials_view.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

constexpr int kPits = 20;
constexpr int kNames = 20;

QList<Site> pits() {
    QList<Site> out;
    for (int p = 0; p < kPits; ++p) {
        Site s;
        s.id = QStringLiteral("site-%1").arg(p);
        s.orgId = QStringLiteral("org");
        // The number is padded to two digits, so p = 3 gives PIT03 and p = 12 gives PIT12.
        s.code = QStringLiteral("PIT%1").arg(p, 2, 10, QLatin1Char('0'));
        out.append(s);
    }
    return out;
}

// Each name is spelt alike at every pit, so the 400 rows fold into kNames streams. With the
// default figure every row carries 14.
QList<Material> rows(double figure = 14) {
    QList<Material> out;
    for (int p = 0; p < kPits; ++p) {
        for (int n = 0; n < kNames; ++n) {
            Material m;
            m.id = QStringLiteral("m-%1-%2").arg(p).arg(n);
            m.orgId = QStringLiteral("org");
            m.siteId = QStringLiteral("site-%1").arg(p);
            m.name = QStringLiteral("Seam %1").arg(n);
            m.description = QStringLiteral("Seam %1 of the north block").arg(n);
            m.kind = n % 3 == 0 ? MaterialKind::waste : n % 3 == 1 ? MaterialKind::coal : MaterialKind::rehandle;
            // Only name 7 takes the figure, and takes it at all twenty pits, so two calls with
            // different figures differ in one stream.
            m.defaultFactor = n == 7 ? figure : 14.0;
            // Names 8 and 17 are the ones switched off.
            m.active = n % 9 != 8;
            m.sortOrder = n + 1;
            out.append(m);
        }
    }
    return out;
}

// Member order matters: destruction runs upwards, so the window and the views parented to it go
// first, then the controller they refer to, then the registry it points at, and last the client
// whose address the auth service was given.
struct Page {
    NetworkHttpClient http;
    Registry registry;
    std::unique_ptr<MaterialsController> controller;
    QWidget window;
    Page() {
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://bench");
        a.publicKey = QStringLiteral("key");
        a.auth = &http;
        auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(a));
        auth.grants = QList<RoleGrant>{{"super_admin", "Super Admin", "org", std::nullopt}};
        controller = std::make_unique<MaterialsController>(&registry);
        controller->sites.set(pits());
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(1440, 900);
        // Given the window as parent, the layout installs itself there; the benchmarks reach it
        // through window.layout().
        new QVBoxLayout(&window);
        window.show();
        QApplication::processEvents();
    }
};

void BM_MaterialsPageBuild(benchmark::State& state) {
    Page page;
    const QList<Material> all = rows();
    qsizetype shown = 0;
    for (auto _ : state) {
        // The page stands, empty; what is timed is its groups built from the
        // streams and laid out.
        state.PauseTiming();
        // Emptied before the view is made, or the rows left by the previous iteration would
        // already be there and the timed set would bring no change.
        page.controller->materials.set({});
        auto* view = new MaterialsView(*page.controller, &page.window, &page.registry);
        page.window.layout()->addWidget(view);
        page.controller->busy.set(false);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        page.controller->materials.set(all);
        QApplication::processEvents();
        shown = view->rows().size();
        // Taking the view down stays off the clock; deleting it also removes it from the window's
        // layout, so each iteration starts with one view.
        state.PauseTiming();
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (shown != kNames) state.SkipWithError("the page did not show one row a stream");
    state.counters["rows"] = double(shown);
}
BENCHMARK(BM_MaterialsPageBuild)->Unit(benchmark::kMillisecond);

void BM_MaterialsPageUpdate(benchmark::State& state) {
    Page page;
    auto* view = new MaterialsView(*page.controller, &page.window, &page.registry);
    page.window.layout()->addWidget(view);
    page.controller->busy.set(false);
    page.controller->materials.set(rows());
    QApplication::processEvents();
    // Both lists are made before the loop, so the timing holds no row building. They differ from
    // each other and from the initial 14, so each set brings a new figure: 12, 13, 12 and so on.
    const QList<Material> a = rows(12);
    const QList<Material> b = rows(13);
    bool flip = false;
    for (auto _ : state) {
        page.controller->materials.set((flip = !flip) ? a : b);
        QApplication::processEvents();
    }
    state.counters["rows"] = double(view->rows().size());
}
BENCHMARK(BM_MaterialsPageUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
