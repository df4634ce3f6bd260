// The audit page over a recorded month of findings (bench/audit_month.h),
// served through a source that answers each window with the findings of its
// days, as the server does; the page on a shown offscreen window at 1440 x
// 900, on the week (some 280 findings), the signed-in mine manager allowed
// to restore at both pits. Each case beside its yardstick in the same run:
//
//   AuditPageTabSwitch   Figures and Procedure in turn: the controller's
//                        summary and that tab's list (the yardstick), then
//                        the tab chosen, the page built, laid out and painted
//   AuditPagePeriodStep  the week before and back in turn: the controller's
//                        load with its summary and the tab's list (the
//                        yardstick), then the step, the page built, laid out
//                        and painted
//
// Counters: page_ms, baseline_ms, ratio (page over baseline) and frame_ms
// (16). Goal: within 3x of the yardstick, or under one 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/data/services/auth_service.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "bench/audit_month.h"
#include "fakes/fake_http_client.h"

using namespace qrd;

namespace {

// The recorded findings of the window's days, parsed afresh at each read.
class WindowSource final : public AuditSource {
public:
    explicit WindowSource(const QByteArray& bytes) : bytes_(bytes) {}
    QFuture<QList<AuditFinding>> findings(const Instant& from, const Instant& to) override {
        const QDate first = from.toLocal().date(), last = to.toLocal().date();
        QList<AuditFinding> out;
        for (AuditFinding& f : SupabaseAuditSource::findingsOf(QJsonDocument::fromJson(bytes_).array())) {
            const QDate day = f.day.toLocal().date();
            if (day >= first && day <= last) out.append(std::move(f));
        }
        return readyFuture(std::move(out));
    }
    QFuture<void> explain(const QString&, const QString&, const QString&, const QString&) override {
        return readyFuture();
    }
    QFuture<QList<AuditRefusedRow>> preview(const QStringList&) override { return readyFuture(QList<AuditRefusedRow>{}); }
    QFuture<AuditRestore> restore(const QStringList&) override { return readyFuture(AuditRestore{}); }

private:
    const QByteArray& bytes_;
};

struct Page {
    fakes::FakeHttpClient http;
    Registry registry;
    std::unique_ptr<AuditController> audit;
    QWidget window;
    AuditView* view = nullptr;

    explicit Page(const bench::audit_month::Recorded& rec) {
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [clock = rec.clock] { return clock; };
        registry.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup setup;
        setup.auth = &http;
        auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = QStringLiteral("user-1");
        u.email = QStringLiteral("manager@kestrel.test");
        auth.user = u;
        AuditSeams seams;
        seams.source = std::make_shared<WindowSource>(rec.bytes);
        seams.registry = &registry;
        seams.clock = [clock = rec.clock] { return clock; };
        audit = std::make_unique<AuditController>(seams);
        audit->load();
        // Both pits of the month, by the sites its findings name.
        QList<Site> sites;
        QSet<QString> seen;
        for (const AuditFinding& f : audit->findings()) {
            if (seen.contains(f.siteId)) continue;
            seen.insert(f.siteId);
            Site s;
            s.id = f.siteId;
            s.code = QStringLiteral("PIT%1").arg(seen.size());
            s.isActive = true;
            sites.append(s);
        }
        audit->sites = sites;
        SitePermissions bySite;
        for (const QString& id : seen) bySite.insert(id, {AuditController::kRestorePermission});
        auth.permissionsBySite = bySite;

        window.resize(1440, 900);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        view = new AuditView(*audit);
        column->addWidget(view);
        window.show();
        paint();
    }
    // Built, laid out and painted now, as the next frame would.
    void paint() {
        QCoreApplication::sendPostedEvents();
        view->renderNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.repaint();
    }
};

// Made once and kept to the end of the process: its widgets must not
// outlive the application, which goes first.
Page* page() {
    static Page* p = [] {
        const auto& rec = bench::audit_month::recorded();
        return rec.bytes.isEmpty() ? nullptr : new Page(rec);
    }();
    return p;
}

qsizetype yardstick(AuditController& audit) {
    benchmark::DoNotOptimize(audit.summary());
    return audit.listed().size();
}

void report(benchmark::State& state, qint64 pageNs, qint64 baseNs) {
    const double n = double(state.iterations());
    state.counters["page_ms"] = double(pageNs) / 1e6 / n;
    state.counters["baseline_ms"] = double(baseNs) / 1e6 / n;
    state.counters["ratio"] = baseNs > 0 ? double(pageNs) / double(baseNs) : 0;
    state.counters["frame_ms"] = 16;
}

void BM_AuditPageTabSwitch(benchmark::State& state) {
    Page* p = page();
    if (!p) return state.SkipWithError("no local backend to record from");
    p->audit->period = PerfPeriod::week;
    p->audit->load();
    p->paint();
    qint64 pageNs = 0, baseNs = 0;
    qsizetype listed = 0;
    QElapsedTimer timer;
    bool flip = false;
    for (auto _ : state) {
        const AuditTab tab = (flip = !flip) ? AuditTab::figures : AuditTab::process;
        timer.start();
        p->audit->tab = tab;
        listed = yardstick(*p->audit);
        p->audit->tab = tab == AuditTab::figures ? AuditTab::process : AuditTab::figures;
        baseNs += timer.nsecsElapsed();
        timer.start();
        p->audit->setTab(tab);
        p->paint();
        pageNs += timer.nsecsElapsed();
    }
    report(state, pageNs, baseNs);
    state.counters["listed"] = double(listed);
    state.counters["findings"] = double(p->audit->findings().size());
}
BENCHMARK(BM_AuditPageTabSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AuditPagePeriodStep(benchmark::State& state) {
    Page* p = page();
    if (!p) return state.SkipWithError("no local backend to record from");
    p->audit->period = PerfPeriod::week;
    p->audit->setTab(AuditTab::figures);
    p->audit->goToNow();
    p->paint();
    qint64 pageNs = 0, baseNs = 0;
    QElapsedTimer timer;
    bool back = false;
    for (auto _ : state) {
        back = !back;
        // The yardstick: the controller's own work for the same window.
        const std::optional<Instant> was = p->audit->anchor();
        timer.start();
        p->audit->anchor.set(performance_figures::perfStep(PerfPeriod::week, was ? *was : p->audit->today(), back ? -1 : 1));
        p->audit->load();
        benchmark::DoNotOptimize(yardstick(*p->audit));
        baseNs += timer.nsecsElapsed();
        p->audit->anchor.set(was);
        p->audit->load();
        QCoreApplication::sendPostedEvents();
        p->paint();
        timer.start();
        p->audit->step(back ? -1 : 1);
        p->paint();
        pageNs += timer.nsecsElapsed();
    }
    report(state, pageNs, baseNs);
    state.counters["findings"] = double(p->audit->findings().size());
}
BENCHMARK(BM_AuditPagePeriodStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
