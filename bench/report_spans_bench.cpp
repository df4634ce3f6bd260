// The report screens' message text and plots.
//
// BM_MessageSpans: whatsAppSpans of a 60-line hourly message (its heading in
// bold, a line a digger with its units marked, notes in italic, a struck
// unit), beside one pass that copies the same text into a QString a code
// unit at a time. Both run in the same iterations; the ratio is the spans'
// time over the copy's. Goal: within 3x of the copy.
//
// BM_PlotsThemeSwitch: the four screen plots of a twelve-hour shift in a
// column 720 wide, shown offscreen. Each iteration paints them once (the
// baseline), then switches the application's theme as the program does and
// paints them again (the switch: the application takes the new palette,
// font and sheet as the program's switch does, apply_ms; the plots recolour
// where they stand on the next turn, recolour_ms; the four are painted,
// repaint_ms). Goals: the whole switch within one 16 ms frame; the plots'
// own part (recolour and repaint, plots_ratio) within 2x of painting them
// once. ratio is the whole switch's over one paint.
//
// BM_ThemeSwitchWithoutPlots: the same switch over four plain widgets of the
// plots' heights, what the application's own taking of the theme costs; the
// plots' share of a switch is BM_PlotsThemeSwitch's switch_ms less this.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>

#include "app/modules/reports/views/report_plot.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "app/theme/app_theme.h"
#include "tests/app/modules/reports/views/report_plot_samples.h"

using namespace qrd;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

void BM_PlotsThemeSwitch(benchmark::State& state) {
    AppTheme::applyToApplication(Brightness::light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QList<ReportPlot*> plots;
    for (const DocPlot& p : report_plot_samples::shift()) {
        plots << new ReportPlot(p, false);
        column->addWidget(plots.last());
    }
    window.resize(720, window.sizeHint().height());
    window.show();
    QCoreApplication::processEvents();
    QImage image(window.size(), QImage::Format_RGB32);
    const auto paint = [&] {
        image.fill(Qt::white);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    };
    paint();
    int builds = 0;
    for (ReportPlot* p : plots) builds -= p->builds();
    bool dark = false;
    Clock::duration once{}, applying{}, recolouring{}, repainting{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        paint();
        const auto t1 = Clock::now();
        dark = !dark;
        AppTheme::applyToApplication(dark ? Brightness::dark : Brightness::light);
        const auto ta = Clock::now();
        QCoreApplication::processEvents();  // the plots recolour on the next turn
        const auto tb = Clock::now();
        paint();
        const auto t2 = Clock::now();
        once += t1 - t0;
        applying += ta - t1;
        recolouring += tb - ta;
        repainting += t2 - tb;
    }
    for (ReportPlot* p : plots) builds += p->builds();
    AppTheme::applyToApplication(Brightness::light);
    const double n = double(state.iterations());
    const auto switched = applying + recolouring + repainting;
    const auto own = recolouring + repainting;
    state.counters["paint_ms"] = ms(once) / n;
    state.counters["switch_ms"] = ms(switched) / n;
    state.counters["apply_ms"] = ms(applying) / n;
    state.counters["recolour_ms"] = ms(recolouring) / n;
    state.counters["repaint_ms"] = ms(repainting) / n;
    state.counters["ratio"] = double(switched.count()) / double(once.count());
    state.counters["plots_ratio"] = double(own.count()) / double(once.count());
    state.counters["frame_share"] = ms(switched) / n / 16.0;
    state.counters["rebuilds"] = builds;
}

// The same switch over a column of four plain widgets of the plots'
// heights: what taking the theme costs the application without the plots.
void BM_ThemeSwitchWithoutPlots(benchmark::State& state) {
    AppTheme::applyToApplication(Brightness::light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (const DocPlot& p : report_plot_samples::shift()) {
        auto* stand = new QWidget;
        stand->setFixedHeight(int(ReportPlot::heightFor(p)));
        column->addWidget(stand);
    }
    window.resize(720, window.sizeHint().height());
    window.show();
    QCoreApplication::processEvents();
    QImage image(window.size(), QImage::Format_RGB32);
    bool dark = false;
    Clock::duration switched{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        dark = !dark;
        AppTheme::applyToApplication(dark ? Brightness::dark : Brightness::light);
        QCoreApplication::processEvents();
        image.fill(Qt::white);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
        switched += Clock::now() - t0;
    }
    AppTheme::applyToApplication(Brightness::light);
    state.counters["switch_ms"] = ms(switched) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_MessageSpans)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_PlotsThemeSwitch)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ThemeSwitchWithoutPlots)->Unit(benchmark::kMillisecond)->MinTime(2);
