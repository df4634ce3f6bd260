// The audit page's check card of 200 refused captures (the heaviest rows:
// a sentence, eight fact lines, "What it changes", "Restore" and "Explain"),
// on a shown offscreen window at 1440 x 900, the signed-in mine manager
// allowed to restore at the pit. The card starts with its first 20 rows;
// "Show more" is pressed until all 200 show, each press laid out and painted:
//
//   AuditRowsShowMore      the nine presses, each timed on its own; counters:
//                          press_ms (mean), worst_ms, first_ms and last_ms
//                          (the press to 40 rows and the one to 200),
//                          baseline_ms, ratio (press over baseline) and
//                          frame_ms (16)
//   AuditRowsWordsAlone    the yardstick: the sentence, where line and facts
//                          of 20 rows computed alone, as each press needs them
//
// Goal: each press within one 16 ms frame and within 3x of the words alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "app/data/services/auth_service.h"
#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_findings.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_http_client.h"

using namespace qrd;

namespace {

constexpr int kFindings = 200;
const QString kSite = QStringLiteral("site-north");

AuditFinding refused(int i) {
    AuditFinding f;
    f.key = QStringLiteral("refused|%1").arg(i);
    f.code = QStringLiteral("refused_capture");
    f.tab = AuditTab::process;
    f.severity = i % 3 ? AuditSeverity::serious : AuditSeverity::minor;
    f.siteId = kSite;
    f.day = Instant::local(2026, 3, 4);
    f.shiftType = QStringLiteral("day");
    f.at = Instant::local(2026, 3, 4, 9, i % 60);
    f.data = QJsonDocument::fromJson(R"({
        "by": "Thandi Clerk", "records": {"loads": 3, "stops": 1}, "rows": 4,
        "error": "new row violates row-level security policy", "ids": ["a", "b", "c", "d"],
        "materials": ["Seam 2 coal"], "diggers": ["EX01"], "trucks": ["AD01", "AD02"],
        "hours": ["2026-03-04T06:00:00Z", "2026-03-04T07:00:00Z"], "logged_first": "2026-03-04T06:10:00Z",
        "logged_last": "2026-03-04T07:20:00Z", "first": "2026-03-04T11:00:00Z",
        "approved_at": "2026-03-04T10:00:00Z", "approved_by": "Sam Supervisor"})").object();
    if (i % 7 == 0) {
        f.note = QStringLiteral("Sent again from the office.");
        f.notedBy = QStringLiteral("Mia Manager");
        f.notedAt = Instant::utc(2026, 3, 5, 7, 30);
    }
    return f;
}

class NoSource final : public AuditSource {
public:
    QFuture<QList<AuditFinding>> findings(const Instant&, const Instant&) override { return {}; }
    QFuture<void> explain(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QFuture<QList<AuditRefusedRow>> preview(const QStringList&) override { return {}; }
    QFuture<AuditRestore> restore(const QStringList&) override { return {}; }
};

struct Page {
    fakes::FakeHttpClient http;
    Registry registry;
    std::unique_ptr<AuditController> audit;
    QList<AuditFinding> findings;
    QWidget window;
    QVBoxLayout* column = nullptr;

    Page() {
        ShellPorts ports;
        ports.tickClock = false;
        registry.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup setup;
        setup.auth = &http;
        auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = QStringLiteral("user-1");
        u.email = QStringLiteral("manager@kestrel.test");
        auth.user = u;
        SitePermissions bySite;
        bySite.insert(kSite, {AuditController::kRestorePermission});
        auth.permissionsBySite = bySite;
        AuditSeams seams;
        seams.source = std::make_shared<NoSource>();
        seams.registry = &registry;
        audit = std::make_unique<AuditController>(seams);
        Site s;
        s.id = kSite;
        s.code = QStringLiteral("NPIT");
        s.isActive = true;
        audit->sites = QList<Site>{s};
        for (int i = 0; i < kFindings; ++i) findings.append(refused(i));
        audit->findings = findings;

        window.resize(1440, 900);
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget;
        column = new QVBoxLayout(inner);
        column->setContentsMargins(20, 14, 20, 28);
        column->addStretch(1);
        scroll->setWidget(inner);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        window.show();
        settle();
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Laid out and painted now, as the next frame would.
    void paint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        window.repaint();
    }
    _CheckCard* card() {
        auto* c = new _CheckCard(*audit, audit_figures::auditCheck(QStringLiteral("refused_capture")), findings);
        column->insertWidget(0, c);
        settle();
        paint();
        return c;
    }
};

// Made once and kept to the end of the process: its widgets must not
// outlive the application, which goes first.
Page& page() {
    static Page* p = new Page;
    return *p;
}

// What each press needs of the words for its 20 rows.
qsizetype wordsOf(const QList<AuditFinding>& findings, int from, AuditController& audit) {
    qsizetype n = 0;
    for (int i = from; i < from + 20 && i < findings.size(); ++i) {
        const AuditFinding& f = findings[i];
        n += audit_figures::auditSentence(f).size();
        const QString where = audit_figures::auditWhere(f, audit.siteCode(f.siteId));
        for (const auto& [label, value] : audit_figures::auditFacts(f, where)) n += label.size() + value.size();
    }
    return n;
}

void BM_AuditRowsWordsAlone(benchmark::State& state) {
    Page& p = page();
    int from = 20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wordsOf(p.findings, from, *p.audit));
        from = from >= 180 ? 20 : from + 20;
    }
}
BENCHMARK(BM_AuditRowsWordsAlone)->Unit(benchmark::kMillisecond);

void BM_AuditRowsShowMore(benchmark::State& state) {
    Page& p = page();
    qint64 presses = 0, pressNs = 0, worstNs = 0, wordsNs = 0, firstNs = 0, lastNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        _CheckCard* card = p.card();
        state.ResumeTiming();
        qint64 total = 0;
        for (int from = 20; from < kFindings; from += 20) {
            timer.start();
            card->moreButton()->click();
            p.paint();
            const qint64 ns = timer.nsecsElapsed();
            total += ns;
            worstNs = std::max(worstNs, ns);
            if (from == 20) firstNs += ns;
            if (from + 20 >= kFindings) lastNs += ns;
            ++presses;
            // The yardstick in the same run, for the same rows.
            timer.start();
            benchmark::DoNotOptimize(wordsOf(p.findings, from, *p.audit));
            wordsNs += timer.nsecsElapsed();
        }
        pressNs += total;
        state.PauseTiming();
        if (card->rows().size() != kFindings) state.SkipWithError("not every row was shown");
        delete card;
        Page::settle();
        state.ResumeTiming();
    }
    const double pressMs = presses ? double(pressNs) / 1e6 / double(presses) : 0;
    const double wordsMs = presses ? double(wordsNs) / 1e6 / double(presses) : 0;
    state.counters["press_ms"] = pressMs;
    state.counters["worst_ms"] = double(worstNs) / 1e6;
    // The first press (to 40 rows) and the last (to 200), on average.
    state.counters["first_ms"] = double(firstNs) / 1e6 / double(state.iterations());
    state.counters["last_ms"] = double(lastNs) / 1e6 / double(state.iterations());
    state.counters["baseline_ms"] = wordsMs;
    state.counters["ratio"] = wordsMs > 0 ? pressMs / wordsMs : 0;
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_AuditRowsShowMore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
