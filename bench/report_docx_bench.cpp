// The Word file of a document the size of a shift report: 12 diggers with
// their facts, a table of 40 trucks, four plots (two carrying 200 KB
// pictures, two printed as their tables), 30 stop bullets and the notes.
// Beside it the raw write: the same part bytes, taken once from the writer's
// own output, stored into a ZIP with zlib's crc32 and nothing else.
// BM_DocxAgainstRaw runs both in the same iterations and reports the ratio.
// Goal: within 2x of the raw write, and under 300 ms.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>

#include "app/modules/reports/export/report_docx.h"

using namespace qrd;

namespace {

// Only the opening looks like a PNG; the rest is noise from a seeded generator, so a seed gives
// the same bytes in each run. The length 24 is passed because the literal holds zero bytes, at
// which a plain C string would end.
QByteArray picture(quint32 seed) {
    QByteArray out("\x89PNG\r\n\x1a\n\x00\x00\x00\x0DIHDR\x00\x00\x04\x00\x00\x00\x02\x58", 24);
    std::mt19937 rng(seed);
    out.reserve(200 * 1024);
    while (out.size() < 200 * 1024) out.append(char(rng() & 0xFF));
    return out;
}

// The hours count up from 06:00, so 12 categories end at 17:00. The table repeats the figures of
// the two series, for the plots that are printed without a picture.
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

// The content is fixed, with no clock or unseeded randomness, so each run writes the same
// document.
ReportDocument shiftSized() {
    ReportDocument doc{.stamp = "IN PROGRESS", .title = "N1 \u2014 Shift Report", .subtitle = "05/03/2026 \u00B7 B \u00B7 MORNING"};
    doc.blocks << DocFacts{{DocFact{.label = "TOTAL BCM", .value = "11,240", .band = PlanBand::nearPlan},
                            DocFact{.label = "Plan", .value = "12,000"}, DocFact{.label = "Availability", .value = "91%"}}};
    doc.blocks << plotOf("BCM by hour", 12).withPng(picture(1));
    doc.blocks << plotOf("BCM by digger", 12);
    doc.blocks << plotOf("Plan against actual", 12).withPng(picture(2));
    doc.blocks << plotOf("Downtime by cause", 8);
    // Each digger adds a heading and a block of facts. The block name "B4 & <B5>" holds characters
    // that XML text can't carry as they are, so the writer's escaping is part of the work
    // measured.
    for (int d = 0; d < 12; ++d) {
        doc.blocks << DocHeading{.text = QStringLiteral("EX%1").arg(d + 1, 2, 10, QLatin1Char('0')), .level = 2};
        doc.blocks << DocFacts{{DocFact{.label = "First load", .value = "06:12"}, DocFact{.label = "Material", .value = "Coal / Overburden"},
                                DocFact{.label = "BCM", .value = QString::number(900 + d), .band = PlanBand::onPlan},
                                DocFact{.label = "Planned", .value = "1,000"}, DocFact{.label = "Block", .value = "B4 & <B5>"}}};
    }
    DocTable trucks{.header = {"Truck", "Digger", "Loads", "BCM", "Material"}, .boldLast = true,
                    .widths = QList<double>{1.2, 1.0, 0.8, 0.8, 2.0}};
    // The modulos spread the special rows: 0, 9, 18, 27 and 36 are struck, 0, 11, 22 and 33 carry
    // the watch mark, and row 0 has both.
    for (int t = 0; t < 40; ++t) {
        trucks.rows << QStringList{QStringLiteral("AD%1").arg(t + 1, 2, 10, QLatin1Char('0')), QStringLiteral("EX%1").arg(t % 12 + 1),
                                   QString::number(20 + t % 7), QString::number(380 + t), "Coal"};
        if (t % 9 == 0) trucks.struck << t;
        if (t % 11 == 0) trucks.marks.insert(t, DocMark::watch);
    }
    // Has to be appended last, since boldLast is set for the table; the indexes in `struck` and
    // `marks` stay those of the trucks before it.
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

struct Part {
    QByteArray name;
    QByteArray data;
};

// The parts of a stored archive, read from its central directory.
QList<Part> partsOf(const QByteArray& zip) {
    // ZIP numbers are little-endian. The cast to quint8 comes first because char may be signed,
    // and a byte of 0x80 or more would otherwise spread its sign over the upper bits.
    const auto u16 = [&](qsizetype at) { return quint32(quint8(zip[at])) | quint32(quint8(zip[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    // The end record is 22 bytes when the archive has no comment, so it is found by counting back
    // from the end, without a search for its signature.
    const qsizetype end = zip.size() - 22;
    QList<Part> out;
    // The end record holds the central directory's start at byte 16 and the number of entries at
    // byte 8.
    qsizetype at = u32(end + 16);
    for (quint32 i = 0, n = u16(end + 8); i < n; ++i) {
        // Byte 24 of a central record is the uncompressed size, which is also the length in the
        // file because the parts are stored without compression.
        const quint32 size = u32(at + 24), nameLength = u16(at + 28), offset = u32(at + 42);
        const QByteArray name = zip.mid(at + 46, nameLength);
        // The data follows the 30-byte local header and the name; this holds only while the local
        // header has no extra field.
        out << Part{name, zip.mid(offset + 30 + nameLength, size)};
        // Steps over the fixed 46 bytes and the name, which takes it for granted that the entry
        // has no extra field or comment. A name of 19 bytes moves it on by 65.
        at += 46 + nameLength;
    }
    return out;
}

void put16(QByteArray& out, quint32 v) { out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); }
// The low half goes first, so 0x04034B50 comes out as the bytes 50 4B 03 04, the mark of a local
// header.
void put32(QByteArray& out, quint32 v) { put16(out, v & 0xFFFF); put16(out, v >> 16); }

// The plainest stored ZIP of the parts, with zlib's crc32.
QByteArray rawStoredZip(const QList<Part>& parts) {
    // 22 bytes for the end record, then for each part a local header, a central record, the name
    // in both and the data. The sum is the exact size of the archive, so `out` doesn't have to
    // grow while it is written.
    qsizetype total = 22;
    for (const Part& p : parts) total += 30 + 46 + 2 * p.name.size() + p.data.size();
    QByteArray out, central;
    out.reserve(total);
    central.reserve(46 * parts.size() + 1024);
    for (const Part& p : parts) {
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(p.data.constData()), uInt(p.data.size())));
        // Taken before anything of this part is appended: it is where the local header will begin,
        // and the central record points back to it.
        const quint32 offset = quint32(out.size());
        // The two records share their middle fields, so one pass writes both. The central one has
        // an extra version field in front and its attributes and offset behind.
        for (QByteArray* record : {&out, &central}) {
            const bool local = record == &out;
            put32(*record, local ? 0x04034B50 : 0x02014B50);
            if (!local) put16(*record, 20);
            put16(*record, 20);
            put16(*record, 0);
            put16(*record, 0);
            put16(*record, 0);
            // This and the other fixed fields have to match what the writer puts there, or the
            // comparison in BM_RawStoredZip fails.
            put16(*record, 0x5C21);
            put32(*record, crc);
            // The compressed and the uncompressed size, equal because nothing is compressed.
            put32(*record, quint32(p.data.size()));
            put32(*record, quint32(p.data.size()));
            put16(*record, quint32(p.name.size()));
            put16(*record, 0);
            if (!local) {
                for (int k = 0; k < 3; ++k) put16(*record, 0);  // comment, disk, internal attributes
                put32(*record, 0);
                put32(*record, offset);
            }
            record->append(p.name);
        }
        // The data goes to `out` alone, right behind its local header; the central records gather
        // apart until all parts are written.
        out.append(p.data);
    }
    // Has to be read before the central directory is appended, as the end record gives the place
    // where it starts.
    const quint32 centralAt = quint32(out.size());
    out.append(central);
    put32(out, 0x06054B50);
    put32(out, 0);
    put16(out, quint32(parts.size()));
    put16(out, quint32(parts.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    // A comment length of zero, which keeps the end record at 22 bytes.
    put16(out, 0);
    return out;
}

const ReportDocument& document() {
    static const ReportDocument doc = shiftSized();
    return doc;
}

// Split once from the writer's own output, then shared. The benchmarks call it ahead of their
// loops, so neither the split nor the making of the document falls into their timed part.
const QList<Part>& parts() {
    static const QList<Part> p = partsOf(report_docx::docxBytes(document()));
    return p;
}

void BM_DocxBytes(benchmark::State& state) {
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = report_docx::docxBytes(document());
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}

void BM_RawStoredZip(benchmark::State& state) {
    const QList<Part>& p = parts();
    for (auto _ : state) {
        const QByteArray bytes = rawStoredZip(p);
        benchmark::DoNotOptimize(bytes.constData());
    }
    // The raw write gives the writer's bytes: the baseline does the same work.
    if (rawStoredZip(p) != report_docx::docxBytes(document())) state.SkipWithError("the raw write differs from the writer's");
}

void BM_DocxAgainstRaw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const QList<Part>& p = parts();
    Clock::duration writer{}, raw{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QByteArray a = report_docx::docxBytes(document());
        const auto t1 = Clock::now();
        // t1 closes the writer's span and opens the raw one, so the two follow each other directly
        // and share the machine's state of the moment. Both results are marked as used after t2,
        // outside either span.
        const QByteArray b = rawStoredZip(p);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(a.constData());
        benchmark::DoNotOptimize(b.constData());
        writer += t1 - t0;
        raw += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["writer_ms"] = std::chrono::duration<double, std::milli>(writer).count() / n;
    state.counters["raw_ms"] = std::chrono::duration<double, std::milli>(raw).count() / n;
    // A ratio of the totals, not a mean of ratios: 30 ms against 20 ms over the run gives 1.5. The
    // counts are whole ticks of one clock, so they are made double before the division.
    state.counters["ratio"] = double(writer.count()) / double(raw.count());
}

}  // namespace

BENCHMARK(BM_DocxBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStoredZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocxAgainstRaw)->Unit(benchmark::kMillisecond);
