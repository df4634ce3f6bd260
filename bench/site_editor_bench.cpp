// The site editor's breaks and tanks panels over a pit with 40 breaks and 40
// tanks, in a scrolling column of an offscreen window at 1440 x 900, for a
// user who may change both. A pass changes one break and one tank in the
// mirror as another computer would, re-reads the mirror as a realtime pull
// does (the sites controller's mirror step, timed on its own as the
// baseline), then redraws both panels: the rows changed in place ("rows_ms"),
// then the frame's layout requests and paint of what changed.
// Goal: the redraw within one 16 ms frame ("ms_each") and within 3x of the
// mirror re-read of the same rows ("ratio_to_reread"), in the same run. The
// panels built from nothing, every row made and painted, are timed too
// ("build_ms"), and a paint of everything in view ("full_paint_ms").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/core/reactive/registry.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_breaks_panel.h"
#include "app/modules/sites/views/site_tanks_panel.h"
#include "app/theme/app_theme.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kRows = 40;

SiteBreak breakAt(int i, qint64 minutes) {
    return {.id = idOf("break", i), .orgId = kOrg, .siteId = kSite, .startMinute = (i * 35) % 1440,
            .minutes = minutes, .days = i % 3 == 0 ? 127 : 31};
}

DieselTank tankAt(int i, const QString& name) {
    return {.id = idOf("tank", i), .orgId = kOrg, .siteId = kSite, .code = QStringLiteral("T%1").arg(i + 1),
            .name = name, .capacityL = 20000.0 + 500 * i};
}

struct PitMirror {
    QTemporaryDir dir;
    Registry registry;
    Unplugged http;
    std::unique_ptr<SitesController> controller;

    PitMirror() {
        openRepository(dir);
        QList<SiteBreak> breaks;
        QList<DieselTank> tanks;
        for (int i = 0; i < kRows; ++i) {
            breaks.append(breakAt(i, 30));
            tanks.append(tankAt(i, QStringLiteral("Tank %1").arg(i + 1)));
        }
        RemoteAuthoritative mirror(AppRepository::instance());
        mirror.mirror(QList<Site>{site()});
        mirror.mirror(breaks);
        mirror.mirror(tanks);
        putMember(registry, http,
                  SitePermissions{{kSite, {QStringLiteral("masterdata.manage"), QStringLiteral("site.manage")}}});
        controller = std::make_unique<SitesController>(&registry);
        controller->_reloadFromMirror();
    }
    ~PitMirror() {
        controller.reset();
        registry.clear();
        AppRepository::close();
    }
};

PitMirror* theMirror = nullptr;

PitMirror& pitMirror() {
    if (!theMirror) {
        qrd::bench::takeProgramSlots([] {
            delete theMirror;
            theMirror = nullptr;
        });
        theMirror = new PitMirror;
    }
    return *theMirror;
}

// The two panels in a scrolling column, as the editor holds them.
struct Panels {
    QWidget window;
    QScrollArea* scroll;
    SiteBreaksPanel* breaks;
    SiteTanksPanel* tanks;
    qint64 renderNs = 0, frameNs = 0;
    explicit Panels(SitesController& c) {
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(1440, 900);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        breaks = new SiteBreaksPanel(c, site(), body);
        tanks = new SiteTanksPanel(c, site(), body);
        column->addWidget(breaks);
        column->addWidget(tanks);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        window.show();
        QApplication::processEvents();
    }
    // The rows changed in place, then what the event loop does for the
    // frame: the layout requests and the paint of what changed.
    void redraw() {
        QElapsedTimer t;
        t.start();
        breaks->renderNow();
        tanks->renderNow();
        renderNs += t.nsecsElapsed();
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents();
        frameNs += t.nsecsElapsed();
    }
    // Everything in view painted afresh.
    qint64 fullPaint() {
        QElapsedTimer t;
        t.start();
        window.repaint();
        return t.nsecsElapsed();
    }
};

void BM_SiteEditorPanelsAfterARealtimeReRead(benchmark::State& state) {
    PitMirror& m = pitMirror();
    SitesController& c = *m.controller;
    RemoteAuthoritative mirror(AppRepository::instance());

    // Built from nothing.
    QElapsedTimer timer;
    constexpr int kBuilds = 5;
    qint64 buildNs = 0;
    for (int i = 0; i < kBuilds; ++i) {
        timer.start();
        Panels fresh(c);
        fresh.redraw();
        buildNs += timer.nsecsElapsed();
    }

    Panels panels(c);
    panels.redraw();
    panels.renderNs = panels.frameNs = 0;
    qint64 iterations = 0, rereadNs = 0, redrawNs = 0;
    for (auto _ : state) {
        const int i = int(iterations % kRows);
        const bool odd = (iterations / kRows) % 2 == 1;
        mirror.mirror(QList<SiteBreak>{breakAt(i, odd ? 30 : 45)});
        mirror.mirror(QList<DieselTank>{tankAt(i, odd ? QStringLiteral("Tank %1").arg(i + 1)
                                                      : QStringLiteral("Renamed %1").arg(i + 1))});
        timer.start();
        c._reloadFromMirror();
        rereadNs += timer.nsecsElapsed();
        timer.start();
        panels.redraw();
        redrawNs += timer.nsecsElapsed();
        ++iterations;
    }
    if (panels.breaks->rows().size() != kRows || panels.tanks->rows().size() != kRows)
        state.SkipWithError("the panels do not show every row");
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(redrawNs) / 1e6 / n;
    const double rereadMs = double(rereadNs) / 1e6 / n;
    state.counters["ms_each"] = msEach;
    state.counters["reread_ms"] = rereadMs;
    state.counters["ratio_to_reread"] = msEach / rereadMs;
    state.counters["rows_ms"] = double(panels.renderNs) / 1e6 / n;
    qint64 fullNs = 0;
    for (int i = 0; i < 5; ++i) fullNs += panels.fullPaint();
    state.counters["full_paint_ms"] = double(fullNs) / 1e6 / 5;
    state.counters["build_ms"] = double(buildNs) / 1e6 / kBuilds;
}
BENCHMARK(BM_SiteEditorPanelsAfterARealtimeReRead)->Unit(benchmark::kMillisecond);

}  // namespace
