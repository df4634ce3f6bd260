// The PDF of a document the size of a shift report (the one the Word
// writer's benchmark writes: 12 diggers with their facts, a table of 40
// trucks, four plots, two of them carrying pictures, here real 1545 × 600
// PNGs, 30 stop bullets and the notes).
// Beside it the raw write: plain libharu with the same fonts, every text of
// the document (each cell, label and value) drawn with HPDF_Page_TextOut at
// fixed places, a row of texts a line, with the same pictures and the same
// number of pages, without measuring, wrapping, borders or grids. BM_PdfAgainstRaw runs both in the same
// iterations and reports the ratio, with the pictures (argument 1) and
// without them (0, the plots printed as their tables).
// Goal: within 2x of the raw write, and under 300 ms.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <chrono>

#include "app/modules/reports/export/report_pdf.h"

using namespace qrd;

namespace {

QByteArray picture(QColor colour) {
    QImage image(1545, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < 12; ++i) painter.fillRect(60 + i * 120, 600 - 40 - (i * 37) % 400, 80, 40 + (i * 37) % 400, colour);
    painter.setPen(QPen(QColor(0x6B, 0x69, 0x61), 3, Qt::DashLine));
    painter.drawLine(40, 200, 1500, 200);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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

ReportDocument shiftSized() {
    ReportDocument doc{.stamp = "IN PROGRESS", .title = "N1 \u2014 Shift Report", .subtitle = "05/03/2026 \u00B7 B \u00B7 MORNING"};
    doc.head = "N1 \u2014 Shift Report \u00B7 05/03/2026";
    doc.blocks << DocFacts{{DocFact{.label = "TOTAL BCM", .value = "11,240", .band = PlanBand::nearPlan},
                            DocFact{.label = "Plan", .value = "12,000"}, DocFact{.label = "Availability", .value = "91%"}}};
    doc.blocks << plotOf("BCM by hour", 12).withPng(picture(QColor(0x1F, 0x7A, 0x43)));
    doc.blocks << plotOf("BCM by digger", 12);
    doc.blocks << plotOf("Plan against actual", 12).withPng(picture(QColor(0xB2, 0x3A, 0x2A)));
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

// The same without its pictures: the plots print their tables.
ReportDocument withoutPictures() {
    ReportDocument doc = shiftSized();
    for (DocBlock& b : doc.blocks) {
        if (auto* p = std::get_if<DocPlot>(&b)) p->png.reset();
    }
    return doc;
}

const ReportDocument& document(bool pictures) {
    static const ReportDocument with = shiftSized(), without = withoutPictures();
    return pictures ? with : without;
}

QByteArray writeAsTheProgramDoes(bool pictures) {
    QFuture<QByteArray> f = report_pdf::pdfBytes(document(pictures));
    while (!f.isFinished()) QCoreApplication::processEvents();
    return f.result();
}

// Every text of the document (each cell, label, value and word a text of
// its own), one row of texts a line, and its pictures.
struct Content {
    QList<QList<QByteArray>> lines;
    QList<QByteArray> pictures;
    int pages = 0;
};

Content contentOf(bool pictures) {
    {
        Content out;
        const auto addRow = [&](const QStringList& texts) {
            QList<QByteArray> row;
            for (const QString& t : texts) {
                if (!t.isEmpty()) row << report_pdf::detail::_drawable(t).toLatin1();
            }
            if (!row.isEmpty()) out.lines << row;
        };
        const auto add = [&](const QString& text) { addRow({text}); };
        const ReportDocument& d = document(pictures);
        add(d.title);
        add(d.subtitle);
        const auto table = [&](const DocTable& t) {
            addRow(t.header);
            for (const QStringList& r : t.rows) addRow(r);
        };
        for (const DocBlock& b : d.blocks) {
            if (const auto* h = std::get_if<DocHeading>(&b)) add(h->text);
            if (const auto* f = std::get_if<DocFacts>(&b)) {
                for (const DocFact& x : f->facts) addRow({x.label, x.value.value_or("-"), x.band ? QStringLiteral("ON PLAN") : QString()});
            }
            if (const auto* t = std::get_if<DocTable>(&b)) table(*t);
            if (const auto* l = std::get_if<DocBullets>(&b)) {
                for (const DocBullet& x : l->items) addRow({x.lead.value_or("-"), x.text, x.detail.value_or("")});
            }
            if (const auto* n = std::get_if<DocNote>(&b)) add(n->text);
            if (const auto* p = std::get_if<DocPlot>(&b)) {
                add(p->caption);
                if (p->png) out.pictures << *p->png;
                else table(p->table);
            }
        }
        add(d.footer);
        static const QRegularExpression page(QStringLiteral("/Type /Page[^s]"));
        out.pages = int(QString::fromLatin1(writeAsTheProgramDoes(pictures)).count(page));
        return out;
    }
}

const Content& content(bool pictures) {
    static const Content with = contentOf(true), without = contentOf(false);
    return pictures ? with : without;
}

void onError(HPDF_STATUS, HPDF_STATUS, void*) {}

// The plainest libharu write of the same content.
QByteArray rawWrite(const Content& c) {
    HPDF_Doc pdf = HPDF_New(onError, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    HPDF_Font oblique = HPDF_GetFont(pdf, "Helvetica-Oblique", "WinAnsiEncoding");
    const HPDF_Font fonts[] = {regular, bold, oblique};
    const qsizetype perPage = (c.lines.size() + c.pages - 1) / c.pages;
    qsizetype line = 0;
    for (int p = 0; p < c.pages; ++p) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        if (p < c.pictures.size()) {
            const QByteArray& png = c.pictures[p];
            HPDF_Image image = HPDF_LoadPngImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(png.constData()), HPDF_UINT(png.size()));
            HPDF_Page_DrawImage(page, image, 40, 400, 515, 200);
        }
        for (qsizetype k = 0; k < perPage && line < c.lines.size(); ++k, ++line) {
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, fonts[line % 3], 9.5f);
            for (qsizetype t = 0; t < c.lines[line].size(); ++t) {
                HPDF_Page_TextOut(page, HPDF_REAL(40 + 100 * t), HPDF_REAL(800 - 12 * k), c.lines[line][t].constData());
            }
            HPDF_Page_EndText(page);
        }
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, oblique, 8);
        HPDF_Page_TextOut(page, 40, 50, QByteArray("Page " + QByteArray::number(p + 1)).constData());
        HPDF_Page_EndText(page);
    }
    HPDF_SaveToStream(pdf);
    QByteArray out(qsizetype(HPDF_GetStreamSize(pdf)), Qt::Uninitialized);
    auto size = HPDF_UINT32(out.size());
    HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
    out.truncate(size);
    HPDF_Free(pdf);
    return out;
}

// The argument is 1 with the two pictures, 0 without.
void BM_PdfBytes(benchmark::State& state) {
    const bool pictures = state.range(0) != 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = writeAsTheProgramDoes(pictures);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
    state.counters["pages"] = content(pictures).pages;
}

void BM_RawLibharu(benchmark::State& state) {
    const Content& c = content(state.range(0) != 0);
    for (auto _ : state) {
        const QByteArray bytes = rawWrite(c);
        benchmark::DoNotOptimize(bytes.constData());
    }
    qsizetype texts = 0;
    for (const auto& row : c.lines) texts += row.size();
    state.counters["lines"] = double(c.lines.size());
    state.counters["texts"] = double(texts);
}

void BM_PdfAgainstRaw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const bool pictures = state.range(0) != 0;
    const Content& c = content(pictures);
    Clock::duration writer{}, raw{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QByteArray a = writeAsTheProgramDoes(pictures);
        const auto t1 = Clock::now();
        const QByteArray b = rawWrite(c);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(a.constData());
        benchmark::DoNotOptimize(b.constData());
        writer += t1 - t0;
        raw += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["writer_ms"] = std::chrono::duration<double, std::milli>(writer).count() / n;
    state.counters["raw_ms"] = std::chrono::duration<double, std::milli>(raw).count() / n;
    state.counters["ratio"] = double(writer.count()) / double(raw.count());
}

}  // namespace

BENCHMARK(BM_PdfBytes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibharu)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfAgainstRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
