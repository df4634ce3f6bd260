// The audit page's check card of 200 refused captures (the heaviest rows:
// a sentence, eight fact lines, "What it changes", "Restore" and "Explain"),
// on a shown offscreen window at 1440 x 900, the signed-in mine manager
// allowed to restore at the pit. The card starts with its first 20 rows;
// "Show more" is pressed until all 200 show. Before each press the page is
// scrolled so the button stands mid-window, as a reader reaches it; the
// press is timed until its frame is done: the new rows shown, laid out and
// the window's changed part painted, as the event loop would next.
//
//   AuditRowsShowMore      the nine presses, each timed on its own; counters:
//                          press_ms (mean), worst_ms, first_ms and last_ms
//                          (the press to 40 rows and the one to 200),
//                          cold_ms (the mean press of the first card, whose
//                          texts no row had shaped before; the later cards
//                          find their labels and repeated values shaped),
//                          baseline_ms, ratio (press over baseline), floor_ms,
//                          floor_ratio (floor over baseline), press_floor
//                          (press over floor) and frame_ms (16)
//   AuditRowsWordsAlone    the yardstick: the sentence, where line and facts
//                          of 20 rows computed alone, as each press needs them
//   AuditRowsFloor         the least any screen does for those 20 rows: their
//                          words, then each text shaped once and drawn once
//                          with QPainter into an image of the rows' size
//
// Goal: each press within one 16 ms frame and within 3x of the words alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>

#include "app/data/services/auth_service.h"
#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_findings.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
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
    // Each capture its own: its clerk, counts, trucks and hours vary from
    // row to row, as a shift's refusals do; only the labels repeat.
    static const QStringList clerks{"Thandi Clerk", "Sipho Dlamini", "Lerato Mokoena", "Johan Pretorius"};
    const int loads = 1 + i % 6, stops = i % 3, hour = 6 + i % 8;
    const auto at = [](int h, int m) { return QStringLiteral("2026-03-04T%1:%2:00Z").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')); };
    QJsonArray ids;
    for (int k = 0; k < loads + stops; ++k) ids.append(QStringLiteral("id-%1-%2").arg(i).arg(k));
    f.data = QJsonObject{
        {"by", clerks[i % clerks.size()]},
        {"records", QJsonObject{{"loads", loads}, {"stops", stops}}},
        {"rows", loads + stops},
        {"error", "new row violates row-level security policy"},
        {"ids", ids},
        {"materials", QJsonArray{i % 2 ? "Seam 2 coal" : "Overburden"}},
        {"diggers", QJsonArray{QStringLiteral("EX0%1").arg(1 + i % 3)}},
        {"trucks", QJsonArray{QStringLiteral("AD%1").arg(1 + i % 17, 2, 10, QLatin1Char('0')),
                              QStringLiteral("AD%1").arg(18 + i % 11, 2, 10, QLatin1Char('0'))}},
        {"hours", QJsonArray{at(hour, 0), at(hour + 1, 0)}},
        {"logged_first", at(hour, i % 60)},
        {"logged_last", at(hour + 1, (i * 7) % 60)},
        {"first", at(hour + 4, 0)},
        {"approved_at", at(hour + 3, (i * 11) % 60)},
        {"approved_by", "Sam Supervisor"}};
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
    QScrollArea* scroll = nullptr;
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
        scroll = new QScrollArea(&window);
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
    // What the event loop does next, as one frame: the widgets a layout took
    // in shown (a queued call), laid out, and the window's changed part
    // painted into its backing store.
    static void frame() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    _CheckCard* card() {
        auto* c = new _CheckCard(*audit, audit_figures::auditCheck(QStringLiteral("refused_capture")), findings);
        column->insertWidget(0, c);
        settle();
        frame();
        return c;
    }
    // The button mid-window, as a reader scrolling down the card meets it.
    void reach(QWidget* button) {
        scroll->ensureWidgetVisible(button, 0, scroll->viewport()->height() / 2);
        settle();
        frame();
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

// The floor: the same words, each text shaped once at the width its row
// gives it and drawn once, row under row, into an image as wide as the
// rows (its height grown as the rows need). The pill, the buttons' labels
// and the note are drawn as well; nothing else is.
struct Floor {
    QImage image;
    QFont body, small, label;
    QColor ink, quiet, paper;
    int width = 0;
    int drawn = 0;

    explicit Floor(const QWidget* context, int rowsWidth) : width(rowsWidth) {
        const AppThemeData& t = AppThemeContext::of(context);
        body = t.textTheme.bodyMedium.font();
        small = t.textTheme.bodySmall.font();
        label = t.textTheme.labelLarge.font();
        ink = t.scheme.onSurface;
        quiet = t.scheme.onSurfaceVariant;
        paper = t.scheme.surfaceContainerLow;
        image = QImage(rowsWidth, 20 * 400, QImage::Format_ARGB32_Premultiplied);
    }
    // Shapes the text into lines `w` wide at (x, y), draws it, and gives its height.
    static int draw(QPainter& p, const QString& text, const QFont& font, qreal x, qreal y, qreal w) {
        QTextLayout layout(text, font);
        layout.setCacheEnabled(true);  // shaped once, for the lines and the drawing
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal h = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(w);
            line.setPosition(QPointF(0, h));
            h += line.height();
        }
        layout.endLayout();
        layout.draw(&p, QPointF(x, y));
        return int(std::ceil(h));
    }
    // The rows from `from`, drawn; gives the height they took.
    int rows(const QList<AuditFinding>& findings, int from, AuditController& audit) {
        constexpr int pill = 88, actions = 260;
        const int content = width - pill - actions, facts = content - 150;
        QPainter p(&image);
        // The paper under the rows, as tall as they came the last time.
        p.fillRect(QRect(0, 0, width, drawn ? drawn : image.height()), paper);
        int y = 0;
        for (int i = from; i < from + 20 && i < findings.size(); ++i) {
            const AuditFinding& f = findings[i];
            const QString sentence = audit_figures::auditSentence(f);
            const QString where = audit_figures::auditWhere(f, audit.siteCode(f.siteId));
            const QList<AuditFact> lines = audit_figures::auditFacts(f, where);
            const int top = y + 10;
            int at = top;
            p.setPen(quiet);
            draw(p, f.serious() ? QStringLiteral("Serious") : QStringLiteral("Minor"), small, 8, top + 3, pill);
            p.setPen(ink);
            at += draw(p, sentence, body, pill, at, content) + 4;
            for (const auto& [name, value] : lines) {
                p.setPen(quiet);
                const int a = draw(p, name, small, pill, at + 4, 142);
                p.setPen(ink);
                const int b = draw(p, value, small, pill + 150, at + 4, facts);
                at += std::max(a, b) + 4;
            }
            at += draw(p, QStringLiteral("What it changes"), label, pill + 26, at + 10, content) + 20;
            if (f.note) {
                p.setPen(quiet);
                at += draw(p, audit_view::explainedLine(f), small, pill + 10, at + 16, content - 20) + 2;
                p.setPen(ink);
                at += draw(p, *f.note, body, pill + 10, at + 16, content - 20) + 24;
            }
            draw(p, QStringLiteral("Restore"), label, width - actions + 20, top + 8, 100);
            draw(p, audit_view::explainLabel(f), label, width - actions + 140, top + 8, 100);
            y = at + 10;
        }
        return drawn = y;
    }
};

int rowsWidth(_CheckCard* card) { return card->rows().isEmpty() ? 1200 : card->rows().first()->width(); }

void BM_AuditRowsWordsAlone(benchmark::State& state) {
    Page& p = page();
    int from = 20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wordsOf(p.findings, from, *p.audit));
        from = from >= 180 ? 20 : from + 20;
    }
}
BENCHMARK(BM_AuditRowsWordsAlone)->Unit(benchmark::kMillisecond);

void BM_AuditRowsFloor(benchmark::State& state) {
    Page& p = page();
    _CheckCard* card = p.card();
    Floor floor(card, rowsWidth(card));
    delete card;
    Page::settle();
    int from = 20, height = 0;
    for (auto _ : state) {
        height = floor.rows(p.findings, from, *p.audit);
        from = from >= 180 ? 20 : from + 20;
    }
    state.counters["rows_px"] = height;
}
BENCHMARK(BM_AuditRowsFloor)->Unit(benchmark::kMillisecond);

void BM_AuditRowsShowMore(benchmark::State& state) {
    Page& p = page();
    qint64 presses = 0, pressNs = 0, worstNs = 0, wordsNs = 0, floorNs = 0, firstNs = 0, lastNs = 0, coldNs = 0;
    QElapsedTimer timer;
    bool cold = true;  // the first card: none of its texts was shaped before
    for (auto _ : state) {
        state.PauseTiming();
        _CheckCard* card = p.card();
        Floor floor(card, rowsWidth(card));
        state.ResumeTiming();
        qint64 total = 0;
        for (int from = 20; from < kFindings; from += 20) {
            state.PauseTiming();
            p.reach(card->moreButton());
            state.ResumeTiming();
            timer.start();
            card->moreButton()->click();
            Page::frame();
            const qint64 ns = timer.nsecsElapsed();
            total += ns;
            worstNs = std::max(worstNs, ns);
            if (from == 20) firstNs += ns;
            if (from + 20 >= kFindings) lastNs += ns;
            ++presses;
            if (!card->rows().value(from) || !card->rows().value(from)->isVisible())
                state.SkipWithError("a new row was not shown by its frame");
            // The yardstick and the floor in the same run, for the same rows.
            timer.start();
            benchmark::DoNotOptimize(wordsOf(p.findings, from, *p.audit));
            wordsNs += timer.nsecsElapsed();
            timer.start();
            benchmark::DoNotOptimize(floor.rows(p.findings, from, *p.audit));
            floorNs += timer.nsecsElapsed();
        }
        pressNs += total;
        if (cold) coldNs = total;
        cold = false;
        state.PauseTiming();
        if (card->rows().size() != kFindings) state.SkipWithError("not every row was shown");
        delete card;
        Page::settle();
        state.ResumeTiming();
    }
    const auto perPress = [presses](qint64 ns) { return presses ? double(ns) / 1e6 / double(presses) : 0; };
    const double pressMs = perPress(pressNs), wordsMs = perPress(wordsNs), floorMs = perPress(floorNs);
    state.counters["press_ms"] = pressMs;
    state.counters["worst_ms"] = double(worstNs) / 1e6;
    // The first press (to 40 rows) and the last (to 200), on average.
    state.counters["first_ms"] = double(firstNs) / 1e6 / double(state.iterations());
    state.counters["last_ms"] = double(lastNs) / 1e6 / double(state.iterations());
    // The presses of the first card, whose texts were all new to the process.
    state.counters["cold_ms"] = double(coldNs) / 1e6 / double((kFindings - 20) / 20);
    state.counters["baseline_ms"] = wordsMs;
    state.counters["ratio"] = wordsMs > 0 ? pressMs / wordsMs : 0;
    state.counters["floor_ms"] = floorMs;
    state.counters["floor_ratio"] = wordsMs > 0 ? floorMs / wordsMs : 0;
    state.counters["press_floor"] = floorMs > 0 ? pressMs / floorMs : 0;
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_AuditRowsShowMore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
