// The site detail page over a year of North Pit's lists (bench/pit_year.h),
// shown offscreen at 1440 x 900 for an organisation admin.
//
// BM_SiteDetailPageBuild: one pass makes the page afresh from the
// controller's memoised overview (the header, the shifts and owned cards,
// the running card's strips and the checklist), lays it out and paints it,
// as opening the pit does once its overview is held. Between the passes the
// overview itself is computed for the same memo key's lists, in the same
// run. Goals: within one 16 ms frame ("ms_each") and within 3x of that
// computation ("ratio_to_overview").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/core/access_grants.h"
#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_detail_view.h"
#include "bench/pit_year.h"

using namespace qrd;
using namespace qrd::bench::pit_year;

namespace {

constexpr double kFrameMs = 16.0;

// The session's sign-in client, which the page never calls.
class NoCalls final : public HttpClient {
public:
    void send(HttpRequest, Done done) override { done(HttpResult{}); }
};

void BM_SiteDetailPageBuild(benchmark::State& state) {
    const PitYear& y = pitYear();
    Registry registry;
    NoCalls noCalls;
    AuthSetup setup;
    setup.auth = &noCalls;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
    AppUser me;
    me.id = QStringLiteral("bench-admin");
    me.email = QStringLiteral("admin@kestrel.test");
    me.orgId = kOrg;
    auth.user = me;
    auth.permissions = QSet<QString>{"site.manage", "masterdata.manage"};
    auth.permissionsBySite = SitePermissions{{kOrgWide, {"site.manage", "masterdata.manage"}}};
    const QDateTime now = y.now.toLocal().toQDateTime();
    SitesController sites(&registry, [now] { return now; });
    SiteDetailController detail([now] { return now; }, &registry);
    detail.sites = QList<Site>{y.site};
    detail.machines = y.machines;
    detail.factors = y.factors;
    detail.breaks = y.breaks;
    detail.tanks = y.tanks;
    detail.duties = y.duties;
    detail.materials = y.materials;
    detail.truckFactors = y.truckFactors;
    detail.postings = y.postings;
    detail.shifts = y.shifts;
    detail.plans = y.plans;
    detail.loads = y.loads;
    detail.stops = y.stops;
    detail.lastReadings = y.lastReadings;
    detail.siteId = y.site.id;
    detail.busy = false;
    if (!detail.overview()) state.SkipWithError("no overview");
    const int computed = detail.overviewsComputed();

    QWidget window;
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();
    qint64 iterations = 0, pageNs = 0, overviewNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        auto* page = new SiteDetailView(detail, sites, nullptr, &window);
        page->resize(1440, 900);
        page->show();
        QApplication::sendPostedEvents();
        page->repaint();
        pageNs += timer.nsecsElapsed();
        if (!page->body()->checklist()) state.SkipWithError("the page showed no checklist");
        delete page;
        timer.start();
        benchmark::DoNotOptimize(y.overview());
        overviewNs += timer.nsecsElapsed();
        ++iterations;
    }
    if (detail.overviewsComputed() != computed) state.SkipWithError("the page computed the overview again");
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(pageNs) / 1e6 / n;
    const double overviewMs = double(overviewNs) / 1e6 / n;
    state.counters["ms_each"] = msEach;
    state.counters["frame_share"] = msEach / kFrameMs;
    state.counters["overview_ms"] = overviewMs;
    state.counters["ratio_to_overview"] = msEach / overviewMs;
}
BENCHMARK(BM_SiteDetailPageBuild)->Unit(benchmark::kMillisecond);

}  // namespace
