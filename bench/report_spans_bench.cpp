// The report screens' message text and plots.
//
// BM_MessageSpans: whatsAppSpans of a 60-line hourly message (its heading in
// bold, a line a digger with its units marked, notes in italic, a struck
// unit), beside one pass that copies the same text into a QString a code
// unit at a time. Both run in the same iterations; the ratio is the spans'
// time over the copy's. Goal: within 3x of the copy.
//
// BM_PlotsThemeSwitch: the four screen plots of a twelve-hour shift in a
// column 720 wide, shown offscreen. Each iteration paints the window once
// through its backing store, as a frame does (the baseline, paint_ms), then
// switches the application's theme as the program does: the application
// takes the new palette, font and sheet (apply_ms), and the next turn of the
// event loop recolours the plots where they stand and paints the frame that
// shows them (frame_ms; a frame the loop did not paint is painted at its
// end, so each switch costs the plots one frame, the paints counter says
// how many). Goals: the whole switch (switch_ms, apply and frame) within one
// 16 ms frame; the plots' own part (frame_ms, plots_ratio) within 2x of
// painting them once. ratio is the whole switch's over one paint.
//
// BM_ThemeSwitchWithoutPlots: the same switch over four plain widgets of the
// plots' heights, what the application's own taking of the theme costs; the
// plots' share of a switch is BM_PlotsThemeSwitch's switch_ms less this.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>

#include "app/modules/reports/views/report_plot.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "app/theme/app_theme.h"
#include "tests/app/modules/reports/views/report_plot_samples.h"
#include "bench/paint_count.h"
#include "bench/wall_clock.h"

using namespace qrd;

namespace {

using bench::Clock;

using bench::ms;

// An hourly message of 60 lines, marked as the report texts mark them.
QString hourlyMessage() {
    QStringList lines{QStringLiteral("*NPIT \u2014 Hourly Report 09:00 \u2013 10:00*"),
                      QStringLiteral("_Thursday 05/03/2026 \u00B7 Day shift \u00B7 Crew B_"), QString()};
    for (int d = 0; lines.size() < 57; ++d) {
        lines << QStringLiteral("\U0001F7E2 *NPIT-EX%1* Seam 2 coal \u2014 %2 loads, %3 BCM")
                     .arg(d % 12 + 1, 2, 10, QLatin1Char('0'))
                     .arg(20 + d % 9)
                     .arg(380 + d * 7);
        lines << QStringLiteral("   NPIT-AD%1 \u00D7 %2, NPIT-AD%3 \u00D7 %4 _(also at EX%5)_")
                     .arg(d + 1, 2, 10, QLatin1Char('0'))
                     .arg(4 + d % 3)
                     .arg(d + 13, 2, 10, QLatin1Char('0'))
                     .arg(3 + d % 4)
                     .arg((d + 1) % 12 + 1, 2, 10, QLatin1Char('0'));
        if (d % 4 == 3) lines << QStringLiteral("   ~NPIT-RD%1~ stood: waiting on the dozer at the face").arg(d, 2, 10, QLatin1Char('0'));
    }
    lines << QString() << QStringLiteral("*Total* 9,840 BCM \u00B7 plan 10,400 (95%)")
          << QStringLiteral("_built from this device \u2014 last sync 10:05_");
    while (lines.size() > 60) lines.removeAt(lines.size() - 3);
    return lines.join(u'\n');
}

void BM_MessageSpans(benchmark::State& state) {
    const QString text = hourlyMessage();
    const TextStyle base = AppTheme::shared(Brightness::light).textTheme.bodyMedium;
    Clock::duration spans{}, copy{};
    qsizetype runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QList<TextRun> out = whatsAppSpans(text, base);
        const auto t1 = Clock::now();
        QString copied;
        for (const QChar c : text) copied.append(c);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(out.constData());
        benchmark::DoNotOptimize(copied.constData());
        runs = out.size();
        spans += t1 - t0;
        copy += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["spans_us"] = ms(spans) * 1000 / n;
    state.counters["copy_us"] = ms(copy) * 1000 / n;
    state.counters["ratio"] = double(spans.count()) / double(copy.count());
    state.counters["lines"] = double(text.count(u'\n') + 1);
    state.counters["chars"] = double(text.size());
    state.counters["runs"] = double(runs);
}

using bench::PaintCount;

// A column of the given widgets, 720 wide, shown offscreen.
class Column {
public:
    explicit Column(const QList<QWidget*>& parts) {
        AppTheme::applyToApplication(Brightness::light);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        for (QWidget* w : parts) column->addWidget(w);
        window.resize(720, window.sizeHint().height());
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
    ~Column() { AppTheme::applyToApplication(Brightness::light); }

    // One switch: the application takes the other theme, then the next
    // turn of the event loop recolours and paints. The frame is painted at
    // its end when the loop did not paint it.
    std::pair<Clock::duration, Clock::duration> switchTheme(PaintCount& count, int watched) {
        dark_ = !dark_;
        const int before = count.paints;
        const auto t0 = Clock::now();
        AppTheme::applyToApplication(dark_ ? Brightness::dark : Brightness::light);
        const auto t1 = Clock::now();
        QCoreApplication::processEvents();
        if (count.paints - before < watched) window.repaint();
        const auto t2 = Clock::now();
        return {t1 - t0, t2 - t1};
    }

    QWidget window;

private:
    bool dark_ = false;
};

void BM_PlotsThemeSwitch(benchmark::State& state) {
    QList<ReportPlot*> plots;
    QList<QWidget*> parts;
    for (const DocPlot& p : report_plot_samples::shift()) {
        plots << new ReportPlot(p, false);
        parts << plots.last();
    }
    Column column(parts);
    PaintCount count;
    for (ReportPlot* p : plots) p->findChild<QGraphicsView*>()->viewport()->installEventFilter(&count);
    int builds = 0;
    for (ReportPlot* p : plots) builds -= p->builds();
    Clock::duration once{}, applying{}, framing{};
    int paints = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        column.window.repaint();
        once += Clock::now() - t0;
        const int before = count.paints;
        const auto [apply, frame] = column.switchTheme(count, int(plots.size()));
        paints += count.paints - before;
        applying += apply;
        framing += frame;
        QCoreApplication::processEvents();  // anything left, outside the measure
    }
    for (ReportPlot* p : plots) builds += p->builds();
    const double n = double(state.iterations());
    const auto switched = applying + framing;
    state.counters["paint_ms"] = ms(once) / n;
    state.counters["switch_ms"] = ms(switched) / n;
    state.counters["apply_ms"] = ms(applying) / n;
    state.counters["frame_ms"] = ms(framing) / n;
    state.counters["ratio"] = double(switched.count()) / double(once.count());
    state.counters["plots_ratio"] = double(framing.count()) / double(once.count());
    state.counters["frame_share"] = ms(switched) / n / 16.0;
    state.counters["paints"] = double(paints) / n / double(plots.size());
    state.counters["rebuilds"] = builds;
}

// The same switch over a column of four plain widgets of the plots'
// heights: what taking the theme costs the application without the plots.
void BM_ThemeSwitchWithoutPlots(benchmark::State& state) {
    QList<QWidget*> parts;
    for (const DocPlot& p : report_plot_samples::shift()) {
        auto* stand = new QWidget;
        stand->setFixedHeight(int(ReportPlot::heightFor(p)));
        parts << stand;
    }
    Column column(parts);
    PaintCount count;
    for (QWidget* w : parts) w->installEventFilter(&count);
    Clock::duration switched{};
    for (auto _ : state) {
        const auto [apply, frame] = column.switchTheme(count, int(parts.size()));
        switched += apply + frame;
        QCoreApplication::processEvents();
    }
    state.counters["switch_ms"] = ms(switched) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_MessageSpans)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_PlotsThemeSwitch)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ThemeSwitchWithoutPlots)->Unit(benchmark::kMillisecond)->MinTime(2);
