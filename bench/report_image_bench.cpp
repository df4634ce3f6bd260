// The report as a picture.
//
// BM_SheetAgainstRaw: capturePng at ratio 2 of a sheet the size of a shift
// report (the document of the PDF writer's benchmark: 12 diggers with their
// facts, a table of 40 trucks, four plots, 30 stop bullets and the notes),
// its holder placed once, beside the raw draw: QPainter writes every text of
// the document, one row of texts a line, into an image of the same pixel
// size, which goes through the same PNG encoder. Both run in the same
// iterations; the ratio is the capture's time over the raw one's.
// Goal: within 2x of the raw draw.
//
// BM_FourPaperPlots: the four paper plots of a twelve-hour shift with 8
// diggers and 5 causes, each built, laid out and painted at 1030 px wide.
// Goal: all four within one 16 ms frame. The plots' drawing plans (the
// model's own build) are timed apart as model_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>

#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/report_plot.h"
#include "tests/app/modules/reports/views/report_plot_samples.h"
#include "bench/wall_clock.h"

using namespace qrd;

namespace {

using bench::Clock;

using bench::ms;

DocPlot plotOf(const QString& caption, int categories) {
    DocPlot p{.caption = caption, .kind = DocPlotKind::hourly, .unit = "BCM"};
    p.table.header = {"Hour", "Actual", "Plan"};
    DocPlotSeries actual{.name = "Actual"}, plan{.name = "Plan"};
    for (int i = 0; i < categories; ++i) {
        const QString hour = QStringLiteral("%1:00").arg(6 + i, 2, 10, QLatin1Char('0'));
        p.categories << hour;
        actual.values << 80.0 + i;
        plan.values << 100.0;
        p.table.rows << QStringList{hour, QString::number(80 + i), "100"};
    }
    p.series = {actual, plan};
    return p;
}

// The PDF writer's benchmark document.
ReportDocument shiftSized() {
    ReportDocument doc{.stamp = "IN PROGRESS", .title = "N1 \u2014 Shift Report", .subtitle = "05/03/2026 \u00B7 B \u00B7 MORNING"};
    doc.head = "N1 \u2014 Shift Report \u00B7 05/03/2026";
    doc.blocks << DocFacts{{DocFact{.label = "TOTAL BCM", .value = "11,240", .band = PlanBand::nearPlan},
                            DocFact{.label = "Plan", .value = "12,000"}, DocFact{.label = "Availability", .value = "91%"}}};
    doc.blocks << plotOf("BCM by hour", 12);
    doc.blocks << plotOf("BCM by digger", 12);
    doc.blocks << plotOf("Plan against actual", 12);
    doc.blocks << plotOf("Downtime by cause", 8);
    for (int d = 0; d < 12; ++d) {
        doc.blocks << DocHeading{.text = QStringLiteral("EX%1").arg(d + 1, 2, 10, QLatin1Char('0')), .level = 2, .bookmark = true};
        doc.blocks << DocFacts{{DocFact{.label = "First load", .value = "06:12"}, DocFact{.label = "Material", .value = "Coal / Overburden"},
                                DocFact{.label = "BCM", .value = QString::number(900 + d), .band = PlanBand::onPlan},
                                DocFact{.label = "Planned", .value = "1,000"}, DocFact{.label = "Block", .value = "B4 & <B5>"}}};
    }
    DocTable trucks{.header = {"Truck", "Digger", "Loads", "BCM", "Material"}, .boldLast = true,
                    .widths = QList<double>{1.2, 1.0, 0.8, 0.8, 2.0}};
    for (int t = 0; t < 40; ++t) {
        trucks.rows << QStringList{QStringLiteral("AD%1").arg(t + 1, 2, 10, QLatin1Char('0')), QStringLiteral("EX%1").arg(t % 12 + 1),
                                   QString::number(20 + t % 7), QString::number(380 + t), "Coal"};
        if (t % 9 == 0) trucks.struck << t;
        if (t % 11 == 0) trucks.marks.insert(t, DocMark::watch);
    }
    trucks.rows << QStringList{"Total", "", "1,040", "15,980", ""};
    doc.blocks << DocHeading{.text = "Trucks", .level = 2} << trucks;
    DocBullets stops;
    for (int s = 0; s < 30; ++s) {
        stops.items << DocBullet{.lead = QStringLiteral("EX%1").arg(s % 12 + 1), .text = "Hydraulic hose burst on the boom \"B\" side",
                                 .detail = "10:10 \u2013 10:25 \u00B7 15 min"};
    }
    doc.blocks << DocHeading{.text = "Stops", .level = 2} << stops << DocNote{"Stops are timed to the end of the shift."};
    doc.footer = "Produced 05/03/2026 18:20 \u00B7 built from this device";
    doc.baseName = "N1 shift 2026-03-05";
    return doc;
}

// Every text of the document, one row of texts a line.
QList<QStringList> textsOf(const ReportDocument& d) {
    QList<QStringList> lines;
    const auto add = [&](const QStringList& row) { lines << row; };
    add({d.title, d.stamp.value_or(QString())});
    add({d.subtitle});
    for (const DocBlock& b : d.blocks) {
        if (const auto* h = std::get_if<DocHeading>(&b)) add({h->text});
        if (const auto* f = std::get_if<DocFacts>(&b))
            for (const DocFact& x : f->facts) add({x.label, x.value.value_or("\u2014"), x.band ? QStringLiteral("ON PLAN") : QString()});
        if (const auto* t = std::get_if<DocTable>(&b)) {
            add(t->header);
            for (const QStringList& r : t->rows) add(r);
        }
        if (const auto* l = std::get_if<DocBullets>(&b))
            for (const DocBullet& x : l->items) add({x.lead.value_or("\u2022"), x.text, x.detail.value_or("")});
        if (const auto* n = std::get_if<DocNote>(&b)) add({n->text});
        if (const auto* p = std::get_if<DocPlot>(&b)) {
            add({p->caption});
            add(p->categories);
        }
    }
    add({d.footer});
    return lines;
}

// The raw draw: the texts at fixed places, a line each, into an image of
// the given pixel size at ratio 2, encoded as the capture encodes.
QByteArray rawDraw(const QList<QStringList>& lines, QSize pixels) {
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(QColor(0x1C, 0x1C, 0x19));
        const double step = pixels.height() / 2.0 / std::max<qsizetype>(1, lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            for (qsizetype t = 0; t < lines[i].size(); ++t)
                p.drawText(QPointF(30 + 130 * t, 26 + step * i + 12), lines[i][t]);
    }
    return report_image::detail::encodePng(image).value_or(QByteArray());
}

void BM_SheetAgainstRaw(benchmark::State& state) {
    const ReportDocument doc = shiftSized();
    const QList<QStringList> lines = textsOf(doc);
    report_image::offscreen::Stage stage;
    const auto build0 = Clock::now();
    QWidget* holder = stage.place(report_image::hiddenSheet(QStringLiteral("bench.sheet"), doc));
    const auto build1 = Clock::now();
    const QSize logical = holder->findChild<report_image::CaptureBoundary*>()->size();
    const QSize pixels = logical * 2;
    Clock::duration capture{}, raw{};
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::optional<QByteArray> png = report_image::capturePng(QStringLiteral("bench.sheet")).result();
        const auto t1 = Clock::now();
        const QByteArray baseline = rawDraw(lines, pixels);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(png);
        benchmark::DoNotOptimize(baseline.constData());
        bytes = png ? png->size() : 0;
        capture += t1 - t0;
        raw += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["capture_ms"] = ms(capture) / n;
    state.counters["raw_ms"] = ms(raw) / n;
    state.counters["ratio"] = double(capture.count()) / double(raw.count());
    state.counters["holder_ms"] = ms(build1 - build0);
    state.counters["px_w"] = pixels.width();
    state.counters["px_h"] = pixels.height();
    state.counters["bytes"] = double(bytes);
}

void BM_FourPaperPlots(benchmark::State& state) {
    const QList<DocPlot> plots = report_plot_samples::shift();
    Clock::duration total{}, model{};
    for (auto _ : state) {
        const auto m0 = Clock::now();
        for (const DocPlot& p : plots) {
            const report_plot::Plan plan = report_plot::planFor(p, report_plot::Ink::paper());
            benchmark::DoNotOptimize(report_plot::valueAxis(plan));
        }
        const auto t0 = Clock::now();
        for (const DocPlot& p : plots) {
            ReportPlot plot(p, true);
            const int h = int(ReportPlot::heightFor(p));
            plot.resize(1030, h);
            QImage image(1030, h, QImage::Format_RGB32);
            image.fill(Qt::white);
            plot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            benchmark::DoNotOptimize(image.constBits());
        }
        const auto t1 = Clock::now();
        total += t1 - t0;
        model += t0 - m0;
    }
    const double n = double(state.iterations());
    state.counters["four_ms"] = ms(total) / n;
    state.counters["model_ms"] = ms(model) / n;
    state.counters["frame_share"] = ms(total) / n / 16.0;
}

}  // namespace

BENCHMARK(BM_SheetAgainstRaw)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FourPaperPlots)->Unit(benchmark::kMillisecond)->MinTime(1);
