// The site detail page over a year of North Pit's lists (bench/pit_year.h),
// shown offscreen at 1440 x 900 for an organisation admin.
//
// BM_SiteDetailPageBuild: one pass makes the page afresh from the
// controller's memoised overview (the header, the shifts and owned cards,
// the running card's strips and the checklist), lays it out and paints it
// once, as opening the pit does once its overview is held; the pass fails
// if the page was painted more than once or before its layout settled.
// Between the passes the overview itself is computed for the same memo
// key's lists, in the same run. Goals: within one 16 ms frame ("ms_each")
// and within 3x of that computation ("ratio_to_overview").
//
// Beside them, the floor ("floor_ms", "floor_to_overview"): the page's own
// texts (each label, button label and tile line, at the place and width the
// page gives it) shaped, broken into lines and drawn once with QPainter into
// a 1440-wide image and nothing else, the least any drawing of this page
// must do.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>

#include "app/components/cards/line_limited_text.h"
#include "app/core/access_grants.h"
#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_detail_view.h"
#include "bench/paint_count.h"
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

// A text of the page as it stands: its words, font, ink and place in the
// scrolling column, and whether it wraps at its width.
struct PageText {
    QString text;
    QFont font;
    QColor ink;
    QRect rect;
    bool wraps = false;
};

// Every text the shown page draws: its labels, its buttons' labels and its
// tiles' lines.
QList<PageText> textsOf(SiteDetailView& page) {
    QWidget* column = page.body()->scroll()->widget();
    QList<PageText> out;
    for (QWidget* w : column->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&page)) continue;
        PageText t{{}, w->font(), w->palette().color(QPalette::WindowText), QRect(w->mapTo(column, QPoint()), w->size())};
        if (auto* label = qobject_cast<QLabel*>(w)) {
            t.text = label->text();
            t.wraps = label->wordWrap();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            t.text = button->text();
        } else if (auto* lines = qobject_cast<LineLimitedText*>(w)) {
            t.text = lines->text();
            t.wraps = true;
        }
        if (!t.text.isEmpty()) out.append(t);
    }
    return out;
}

// The least any drawing of the page does: each of its texts shaped, broken
// into lines at its width and drawn once, with QPainter into a 1440-wide
// image, and nothing else.
void drawTexts(const QList<PageText>& texts, QImage& image) {
    QPainter p(&image);
    for (const PageText& t : texts) {
        QTextLayout layout(t.text, t.font);
        QTextOption option;
        option.setWrapMode(t.wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (t.wraps) line.setLineWidth(t.rect.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        p.setPen(t.ink);
        layout.draw(&p, t.rect.topLeft());
    }
}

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
    // The page's texts, read off one page shown as the passes show it.
    QList<PageText> texts;
    int bottom = 900;
    {
        SiteDetailView page(detail, sites, nullptr, &window);
        page.resize(1440, 900);
        page.show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        texts = textsOf(page);
        for (const PageText& t : texts) bottom = std::max(bottom, t.rect.bottom() + 1);
    }
    QApplication::sendPostedEvents();
    QImage image(1440, bottom, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    qint64 iterations = 0, pageNs = 0, overviewNs = 0, floorNs = 0;
    bench::PaintCount paints;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        auto* page = new SiteDetailView(detail, sites, nullptr, &window);
        page->resize(1440, 900);
        paints.paints = 0;
        page->body()->scroll()->viewport()->installEventFilter(&paints);
        page->show();
        // One frame: the layouts the show asked for, then the page painted
        // once (the window's own update request is drained after the pass).
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page->repaint();
        pageNs += timer.nsecsElapsed();
        if (!page->body()->checklist()) state.SkipWithError("the page showed no checklist");
        if (paints.paints != 1) state.SkipWithError("the page was not painted exactly once");
        // Painted as it stays: another turn of layouts moves nothing.
        const int height = page->body()->scroll()->widget()->height();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (page->body()->scroll()->widget()->height() != height)
            state.SkipWithError("the page was painted before its layout settled");
        delete page;
        QApplication::sendPostedEvents();
        timer.start();
        benchmark::DoNotOptimize(y.overview());
        overviewNs += timer.nsecsElapsed();
        timer.start();
        drawTexts(texts, image);
        floorNs += timer.nsecsElapsed();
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
    const double floorMs = double(floorNs) / 1e6 / n;
    state.counters["texts"] = double(texts.size());
    state.counters["floor_ms"] = floorMs;
    state.counters["floor_to_overview"] = floorMs / overviewMs;
}
BENCHMARK(BM_SiteDetailPageBuild)->Unit(benchmark::kMillisecond);

}  // namespace
