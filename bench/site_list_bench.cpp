// The site list of 60 pits, each with two years of monthly factors rows,
// four fatigue breaks and six machines, on an offscreen window at 1440 x 900,
// for an organisation admin. A pass types a search keystroke (the search
// alternates between "pit1", which keeps 11 pits, and nothing, which brings
// all 60 back) and the page is drawn again: every visible pit's card figures
// worked out, the cards kept or made again, the grid placed, laid out and
// painted as the frame does. The same cards' `siteCard` figures worked out
// alone are timed in the same run as the baseline.
// Goal: the page within one 16 ms frame ("ms_each") and within 3x of the
// figures alone ("ratio_to_figures"); the first build is timed too
// ("build_ms").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/site_overview.h"
#include "app/modules/sites/views/sites_view.h"
#include "app/theme/app_theme.h"
#include "bench/north_pit.h"

using namespace qrd;
using namespace qrd::bench::north_pit;

namespace {

constexpr int kPits = 60;
constexpr int kMonths = 24;

struct Pits {
    QList<Site> sites;
    QList<SiteFactors> factors;
    QList<SiteBreak> breaks;
    QList<Machine> machines;

    Pits() {
        for (int p = 0; p < kPits; ++p) {
            Site s = site();
            s.id = idOf("site", p);
            s.code = QStringLiteral("PIT%1").arg(p);
            s.name = QStringLiteral("Pit number %1").arg(p);
            s.shiftHours = p % 5 == 0 ? 11 : 12;
            sites.append(s);
            for (int m = 0; m < kMonths; ++m) {
                SiteFactors f;
                f.id = idOf("factors", p, m);
                f.orgId = kOrg;
                f.siteId = s.id;
                const QDate first = QDate(2024, 8, 1).addMonths(m);
                f.period = Instant::localMidnight(first);
                f.effectiveFrom = Instant::localMidnight(first.addDays(m % 3));
                f.bcmPerHour = 400 + m;
                f.scheduledHours = 22;
                f.coalDensity = 1.45;
                f.source = m % 4 == 0 ? FactorSource::tracker : FactorSource::custom;
                factors.append(f);
            }
            for (int b = 0; b < 4; ++b)
                breaks.append({.id = idOf("break", p, b), .orgId = kOrg, .siteId = s.id,
                               .startMinute = (b * 6 * 60 + 11 * 60 + 30) % 1440, .minutes = 30,
                               .days = b % 2 ? 31 : 127});
            for (int i = 0; i < 6; ++i) {
                Machine mc = machine(i, QStringLiteral("PIT%1-EX%2").arg(p).arg(i), MachineClass::excavator);
                mc.id = idOf("machine", p, i);
                mc.siteId = s.id;
                machines.append(mc);
            }
        }
    }
};

// What the page works out for its cards, alone: each visible pit's figures
// over its own rows.
qint64 figuresAlone(const SitesController& c, const Instant& now) {
    QHash<QString, QList<SiteFactors>> factorsBySite;
    for (const SiteFactors& f : c.factors()) factorsBySite[f.siteId].append(f);
    QHash<QString, QList<SiteBreak>> breaksBySite;
    for (const SiteBreak& b : c.breaks()) breaksBySite[b.siteId].append(b);
    QHash<QString, QList<Machine>> machinesBySite;
    for (const Machine& m : c.machines()) machinesBySite[m.siteId].append(m);
    qint64 n = 0;
    for (const Site& s : c.visible()) {
        const QList<SiteFactors> f = factorsBySite.value(s.id);
        const QList<SiteBreak> b = breaksBySite.value(s.id);
        const QList<Machine> m = machinesBySite.value(s.id);
        const SiteCard card = site_overview::siteCard({.breaks = b, .factors = f, .machines = m, .now = now, .site = s});
        n += card.machines + card.breaks.size();
    }
    return n;
}

void BM_SiteListAfterASearchKeystroke(benchmark::State& state) {
    const Pits pits;
    Registry registry;
    Unplugged http;
    auto& auth = putMember(registry, http, SitePermissions{{kOrgWide, {QStringLiteral("site.manage")}}});
    const QDateTime now(QDate(2026, 7, 14), QTime(10, 0));
    SitesController c(&registry, [now] { return now; });
    c.sites = pits.sites;
    c.factors = pits.factors;
    c.breaks = pits.breaks;
    c.machines = pits.machines;
    c.busy = false;

    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    auto* page = new SitesView(c, &auth, &window);
    page->resize(1440, 900);
    page->show();
    QApplication::sendPostedEvents();
    page->repaint();
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;

    const Instant at = Instant::fromQDateTime(now).value_or(Instant{});
    qint64 iterations = 0, pageNs = 0, figuresNs = 0, renderNs = 0, layoutNs = 0;
    for (auto _ : state) {
        c.search = iterations % 2 == 0 ? QStringLiteral("pit1") : QString();
        timer.start();
        page->renderNow();
        renderNs += timer.nsecsElapsed();
        QElapsedTimer lt;
        lt.start();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layoutNs += lt.nsecsElapsed();
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents();
        pageNs += timer.nsecsElapsed();
        timer.start();
        benchmark::DoNotOptimize(figuresAlone(c, at));
        figuresNs += timer.nsecsElapsed();
        ++iterations;
    }
    if (page->cards().size() != (iterations % 2 == 0 ? kPits : 11)) state.SkipWithError("the page shows other cards");
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(pageNs) / 1e6 / n;
    const double figuresMs = double(figuresNs) / 1e6 / n;
    state.counters["ms_each"] = msEach;
    state.counters["figures_ms"] = figuresMs;
    state.counters["ratio_to_figures"] = msEach / figuresMs;
    state.counters["build_ms"] = buildMs;
    state.counters["cards_ms"] = double(renderNs) / 1e6 / n;
    state.counters["layout_ms"] = double(layoutNs) / 1e6 / n;
    delete page;
}
BENCHMARK(BM_SiteListAfterASearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
