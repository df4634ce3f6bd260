// The hourly report's window controls, digger chips, filter button and both
// faces on an offscreen window 1440 px wide, over the bench North Pit's
// mirror (8 units, 40 trucks, today's day shift with 2,000 loads).
//
// BM_HourlyFacesTakeANewHour: the picked hour moves to the next of the
// shift's hours; everything shown takes it in place, is laid out, and the
// window's next frame is drawn (what changed is painted into the window's
// backing store). Beside it, in the same iterations, the raw work of that
// hour: the report's figures (hourlyReport) and its message text. Goal:
// within 3x of the raw work, or under one 16 ms frame. Also counted: the
// change alone (set_ms, the report worked out and every part updated, no
// layout) and the whole window painted afresh (whole_paint_ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <chrono>

#include "app/core/reactive/futures.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/records/records.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/modules/reports/views/hourly_report_faces.h"
#include "app/theme/app_theme.h"
#include "bench/logsheet_mine.h"
#include "bench/report_seams.h"
#include "bench/wall_clock.h"
#include "bench/next_frame.h"

using namespace qrd;

namespace {

using namespace bench::logsheet_mine;
using bench::Clock;

using bench::ms;

constexpr QSize kPage{1440, 900};

using bench::NoSink;
using bench::QuietClipboard;

void frame() { bench::nextFrame(); }

// The whole window laid out and painted afresh.
void wholePaint(QWidget& w, QImage& into) {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    into.fill(Qt::transparent);
    QPainter p(&into);
    w.render(&p);
}

void BM_HourlyFacesTakeANewHour(benchmark::State& state) {
    const QDateTime now = mine().now;
    HourlyReportSeams seams;
    seams.clock = [now] { return now; };
    HourlyReportController c(std::make_shared<QuietClipboard>(), std::make_shared<NoSink>(), std::move(seams));
    c.readLocal();
    if (!c.report()) {
        state.SkipWithError("no report for the bench shift");
        return;
    }
    HourlyReportShown shown(c);
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(kPage);
    auto* v = new QVBoxLayout(&window);
    v->addWidget(new HourlyWindowControls(c, kPage.width() - 48, &window));
    v->addWidget(new HourlyDiggerChips(shown, &window));
    v->addWidget(new HourlyFilterButton(shown, &window));
    auto* faces = new QHBoxLayout;
    auto* message = new HourlyMessageFace(shown, true, 24, &window);
    auto* figures = new HourlyFiguresFace(shown, true, 24, &window);
    faces->addWidget(message, 1);
    faces->addWidget(figures, 1);
    v->addLayout(faces, 1);
    window.show();
    QImage image(kPage, QImage::Format_ARGB32_Premultiplied);
    wholePaint(window, image);
    QApplication::processEvents();

    const QList<QDateTime> hours = c.window().hours();
    int next = 0;
    double page = 0, raw = 0;
    int diggerCards = 0;
    for (auto _ : state) {
        const QDateTime hour = hours[next];
        next = (next + 1) % int(hours.size());
        const auto t0 = Clock::now();
        c.pickedHour = hour;
        frame();
        const auto t1 = Clock::now();
        // The raw work of the same hour: its figures and its text.
        const std::optional<HourlyReport> r = c.report();
        const QString text = r ? hourly_report_text::renderHourlyReport(*r, c.lineEnding(), c.markers()) : QString();
        benchmark::DoNotOptimize(text.size());
        const auto t2 = Clock::now();
        page += ms(t1 - t0);
        raw += ms(t2 - t1);
        diggerCards = std::max(diggerCards, int(figures->cards().size()) - 3);
        state.PauseTiming();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (message->body()->document()->isEmpty()) state.SkipWithError("the message face shows no text");
    const double n = double(state.iterations());
    state.counters["faces_ms"] = page / n;
    state.counters["raw_ms"] = raw / n;
    state.counters["ratio"] = page / raw;
    state.counters["digger_cards"] = diggerCards;
    // The change alone, and the whole window painted afresh, apart.
    const auto s0 = Clock::now();
    for (int i = 0; i < 5; ++i) c.pickedHour = hours[(next + i) % int(hours.size())];
    state.counters["set_ms"] = ms(Clock::now() - s0) / 5;
    frame();
    const auto p0 = Clock::now();
    for (int i = 0; i < 5; ++i) wholePaint(window, image);
    state.counters["whole_paint_ms"] = ms(Clock::now() - p0) / 5;
}
BENCHMARK(BM_HourlyFacesTakeANewHour)->Unit(benchmark::kMillisecond);

}  // namespace
