#include "app/modules/reports/export/report_pdf.h"

#include <hpdf.h>
#include <hpdf_catalog.h>
#include <hpdf_namedict.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPromise>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace qrd::report_pdf {

PdfError::PdfError(unsigned long code, unsigned long detail)
    : std::runtime_error(QStringLiteral("The PDF library stopped with error 0x%1 (detail %2).")
                             .arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                             .arg(detail)
                             .toStdString()),
      code_(code),
      detail_(detail) {}

namespace detail {

namespace {

std::atomic<long long> made{0}, freed{0}, liveBlocks{0};

void* countedAlloc(HPDF_UINT size) {
    void* block = std::malloc(size);
    if (block) ++liveBlocks;
    return block;
}

void countedFree(void* block) {
    if (!block) return;
    --liveBlocks;
    std::free(block);
}

}  // namespace

Counts counts() { return Counts{made.load(), freed.load(), liveBlocks.load()}; }

QString _drawable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        if (code == U'\t') {
            out += QLatin1Char(' ');
        } else if (code == U'\n') {
            out += QLatin1Char('\n');
        } else if (code == U'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            // CR LF is one line break: the LF that follows makes it.
        } else if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            out += QLatin1Char('?');
        } else if (code <= 0xFF) {
            out += QChar(char16_t(code));
        } else {
            switch (code) {
                case 0x2007: case 0x202F: out += QLatin1Char(' '); break;
                case 0x2013: case 0x2014: case 0x2212: out += QLatin1Char('-'); break;
                case 0x2018: case 0x2019: out += QLatin1Char('\''); break;
                case 0x201C: case 0x201D: out += QLatin1Char('"'); break;
                case 0x2022: out += QChar(0x00B7); break;
                case 0x2026: out += QStringLiteral("..."); break;
                default: out += QLatin1Char('?'); break;
            }
        }
    }
    return out;
}

// ---- the PNG check ----

namespace {

quint32 be32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
           quint32(quint8(b[at + 3]));
}

quint32 crcOf(const char* data, qsizetype size) {
    static const auto table = [] {
        std::vector<quint32> t(256);
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct Pass {
    quint64 rows = 0;
    quint64 rowBytes = 0;  // with the filter byte
};

}  // namespace

bool _pngSound(const QByteArray& png) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature)) return false;
    qsizetype at = 8;
    bool first = true, palette = false, ended = false;
    quint32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    QByteArray data;
    while (!ended) {
        if (png.size() - at < 12) return false;
        const quint32 length = be32(png, at);
        if (length > 0x7FFFFFFFu || qsizetype(length) > png.size() - at - 12) return false;
        const QByteArray type = png.mid(at + 4, 4);
        for (char ch : type) {
            if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
        }
        if (crcOf(png.constData() + at + 4, qsizetype(length) + 4) != be32(png, at + 8 + length)) return false;
        const qsizetype body = at + 8;
        if (first) {
            if (type != "IHDR" || length != 13) return false;
            width = be32(png, body);
            height = be32(png, body + 4);
            depth = quint8(png[body + 8]);
            colour = quint8(png[body + 9]);
            interlace = quint8(png[body + 12]);
            if (width == 0 || height == 0 || width > 1000000 || height > 1000000) return false;
            if (png[body + 10] != 0 || png[body + 11] != 0 || interlace > 1) return false;
            const bool depthOk = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                                 (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                                 ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
            if (!depthOk) return false;
            first = false;
        } else if (type == "IHDR") {
            return false;
        } else if (type == "PLTE") {
            if (length == 0 || length % 3 != 0 || length / 3 > 256 || !data.isEmpty()) return false;
            palette = true;
        } else if (type == "IDAT") {
            data.append(png.constData() + body, length);
        } else if (type == "IEND") {
            ended = true;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            return false;  // a critical chunk nobody knows
        }
        at = body + length + 4;
    }
    if (data.isEmpty() || (colour == 3 && !palette)) return false;

    static const int channelsOf[] = {1, 0, 3, 1, 2, 0, 4};
    const quint64 bitsPerPixel = quint64(channelsOf[colour]) * quint64(depth);
    const auto rowBytes = [&](quint64 columns) { return 1 + (columns * bitsPerPixel + 7) / 8; };
    std::vector<Pass> passes;
    if (interlace == 0) {
        passes.push_back(Pass{height, rowBytes(width)});
    } else {
        static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : adam7) {
            const quint64 cols = width > quint32(p[0]) ? (width - p[0] + p[2] - 1) / p[2] : 0;
            const quint64 rows = height > quint32(p[1]) ? (height - p[1] + p[3] - 1) / p[3] : 0;
            if (cols && rows) passes.push_back(Pass{rows, rowBytes(cols)});
        }
    }
    quint64 expected = 0;
    for (const Pass& p : passes) expected += p.rows * p.rowBytes;
    if (expected > (quint64(1) << 28)) return false;  // 256 MiB of rows: no plot comes near

    // qUncompress reads a four-byte length ahead of the zlib stream.
    QByteArray framed;
    framed.reserve(data.size() + 4);
    for (int shift = 24; shift >= 0; shift -= 8) framed.append(char((expected >> shift) & 0xFF));
    framed.append(data);
    const QByteArray pixels = qUncompress(framed);
    if (quint64(pixels.size()) < expected) return false;
    quint64 offset = 0;
    for (const Pass& p : passes) {
        for (quint64 r = 0; r < p.rows; ++r, offset += p.rowBytes) {
            if (quint8(pixels[qsizetype(offset)]) > 4) return false;
        }
    }
    return true;
}

namespace {

// ---- page geometry and the report paper's colours ----

constexpr double kMargin = 40;
constexpr double kFooterBand = 18;

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kAccent{178, 58, 42};
constexpr Rgb kInk{28, 28, 25};
constexpr Rgb kMuted{107, 105, 97};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kThinBorder{196, 194, 186};
constexpr double kThinWidth = 0.5;
constexpr Rgb kStrikeColour{107, 105, 97};
constexpr double kStrikeWidth = 0.6;

Rgb bandColour(PlanBand band) {
    switch (band) {
        case PlanBand::onPlan: return {31, 122, 67};
        case PlanBand::nearPlan: return {122, 78, 0};
        case PlanBand::behindPlan: return {178, 58, 42};
    }
    return kBlack;
}

Rgb markColour(DocMark mark) { return mark == DocMark::check ? Rgb{178, 58, 42} : Rgb{122, 78, 0}; }
Rgb markTint(DocMark mark) { return mark == DocMark::check ? Rgb{250, 234, 231} : Rgb{251, 242, 222}; }
QString markWord(DocMark mark) { return mark == DocMark::check ? QStringLiteral("CHECK") : QStringLiteral("WATCH"); }

QString bandWord(PlanBand band) {
    switch (band) {
        case PlanBand::onPlan: return QStringLiteral("ON PLAN");
        case PlanBand::nearPlan: return QStringLiteral("WITHIN 10%");
        case PlanBand::behindPlan: return QStringLiteral("BEHIND");
    }
    return {};
}

// The drawable text as the bytes of WinAnsiEncoding, which equals Latin-1
// from U+00A0 up (and in printable ASCII).
QByteArray bytesOf(const QString& text) { return _drawable(text).toLatin1(); }

QByteArray oneLine(QByteArray bytes) { return bytes.replace('\n', ' '); }

// A PDF text string in UTF-16BE with its byte order mark, written as hex.
HPDF_Binary unicodeString(HPDF_Doc doc, const QString& text) {
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : text) out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return HPDF_Binary_New(doc->mmgr, reinterpret_cast<HPDF_BYTE*>(out.data()), HPDF_UINT(out.size()));
}

// ---- one document: its owner and the library's errors ----

void onLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void* user);

class Session {
public:
    Session() {
        doc_ = HPDF_NewEx(onLibraryError, countedAlloc, countedFree, 0, this);
        if (!doc_) throw PdfError(HPDF_FAILD_TO_ALLOC_MEM, 0);
        ++made;
    }
    ~Session() {
        HPDF_Free(doc_);
        ++freed;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HPDF_Doc doc() const { return doc_; }
    void record(HPDF_STATUS error, HPDF_STATUS detail) {
        if (code_ == 0) {
            code_ = error;
            detail_ = detail;
        }
    }
    // Throws the first error the library reported.
    void check() const {
        if (code_ != 0) throw PdfError(code_, detail_);
        if (const HPDF_STATUS e = HPDF_GetError(doc_); e != HPDF_OK) throw PdfError(e, HPDF_GetErrorDetail(doc_));
    }
    void forget() {
        code_ = 0;
        detail_ = 0;
        HPDF_ResetError(doc_);
    }

private:
    HPDF_Doc doc_ = nullptr;
    unsigned long code_ = 0;
    unsigned long detail_ = 0;
};

void onLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void* user) { static_cast<Session*>(user)->record(error, detail); }

// ---- the kit ----

struct Font {
    HPDF_Font handle = nullptr;
    double size = 10;
    double ascent = 0;   // of the size, in points
    double descent = 0;  // below the baseline, negative

    double lineHeight() const { return size * 1.2; }
    // From a line's top to its baseline: the glyphs' box centred in the line.
    double baseline() const { return (lineHeight() - (ascent - descent)) / 2 + ascent; }
    double width(const QByteArray& text) const {
        if (text.isEmpty()) return 0;
        const HPDF_TextWidth w = HPDF_Font_TextWidth(handle, reinterpret_cast<const HPDF_BYTE*>(text.constData()),
                                                     HPDF_UINT(text.size()));
        return double(w.width) * size / 1000.0;
    }
};

struct Kit {
    Font title, subtitle, heading, minorHeading, cell, boldCell, note, stamp;

    explicit Kit(const Session& session) {
        HPDF_Doc doc = session.doc();
        const auto face = [&](const char* name, double size) {
            Font f;
            f.handle = HPDF_GetFont(doc, name, "WinAnsiEncoding");
            session.check();
            f.size = size;
            f.ascent = HPDF_Font_GetAscent(f.handle) * size / 1000.0;
            f.descent = HPDF_Font_GetDescent(f.handle) * size / 1000.0;
            return f;
        };
        title = face("Helvetica-Bold", 17);
        subtitle = face("Helvetica", 10);
        heading = face("Helvetica-Bold", 12);
        minorHeading = face("Helvetica-Bold", 8);
        cell = face("Helvetica", 9.5);
        boldCell = face("Helvetica-Bold", 9.5);
        note = face("Helvetica-Oblique", 8);
        stamp = face("Helvetica-Bold", 72);
    }
};

// The text broken into lines no wider than `width`: at its line feeds,
// then at the last blank that fits, or inside a word longer than a line.
QList<QByteArray> wrapped(const QByteArray& text, const Font& font, double width) {
    QList<QByteArray> out;
    for (const QByteArray& paragraph : text.split('\n')) {
        if (paragraph.isEmpty()) {
            out << QByteArray();
            continue;
        }
        qsizetype at = 0;
        while (at < paragraph.size()) {
            const auto* p = reinterpret_cast<const HPDF_BYTE*>(paragraph.constData()) + at;
            const auto length = HPDF_UINT(paragraph.size() - at);
            const auto room = HPDF_REAL(std::max(width, 0.0));
            HPDF_UINT n = HPDF_Font_MeasureText(font.handle, p, length, room, HPDF_REAL(font.size), 0, 0, HPDF_TRUE, nullptr);
            if (n == 0) n = HPDF_Font_MeasureText(font.handle, p, length, room, HPDF_REAL(font.size), 0, 0, HPDF_FALSE, nullptr);
            if (n == 0) n = 1;
            QByteArray line = paragraph.mid(at, n);
            at += n;
            if (at < paragraph.size()) {
                while (line.endsWith(' ')) line.chop(1);
                while (at < paragraph.size() && paragraph[at] == ' ') ++at;
            }
            out << line;
        }
    }
    return out;
}

// ---- grids ----

// A colour that may be left out: a cell without a background, a text in
// the default colour.
struct MaybeRgb {
    bool set = false;
    Rgb rgb{};
};
constexpr MaybeRgb some(Rgb c) { return MaybeRgb{true, c}; }

struct CellStyle {
    MaybeRgb background{};
    MaybeRgb text{};
    const Font* font = nullptr;
    bool thin = false;    // the thin borders, else none drawn
    bool strike = false;  // a struck row's cell: the strike line through it
};

struct GridOptions {
    std::optional<QStringList> head{};
    bool boxed = false;
    bool boldLast = false;
    QSet<int> struck{};
    QMap<int, DocMark> marked{};
    QList<std::optional<PlanBand>> bands{};
    bool firstBold = false;
};

struct GridCell {
    QList<QByteArray> lines;
    CellStyle style;
    const Font* font = nullptr;  // the style's, else the row's, else the cell font
};

struct GridRow {
    QList<GridCell> cells;
    double height = 0;
    bool header = false;
};

// ---- the flow cursor ----

class Cursor {
public:
    Cursor(Session& session, const Kit& kit, bool landscape, double top)
        : session_(session), kit_(kit), top_(top) {
        pageWidth_ = landscape ? 842 : 595;
        pageHeight_ = landscape ? 595 : 842;
        width_ = pageWidth_ - 2 * kMargin;
        height_ = pageHeight_ - 2 * kMargin - kFooterBand;
        addPage();
        y_ = 0;
    }

    double width() const { return width_; }
    double height() const { return height_; }
    double y() const { return y_; }
    HPDF_Page page() const { return pages_.back(); }
    const std::vector<HPDF_Page>& pages() const { return pages_; }

    // The one place where the flow's coordinates (from the content area's
    // top-left corner, y growing downwards) become the page's (from its
    // bottom-left corner, y growing upwards).
    double pdfX(double x) const { return kMargin + x; }
    double pdfY(double y) const { return pageHeight_ - kMargin - y; }

    void newPage() {
        addPage();
        y_ = top_;
    }

    void keepTogether(double need) {
        if (y_ + need > height_) newPage();
    }

    void write(const QString& text, const Font& font, double before = 0, std::optional<Rgb> brush = {}, double gap = 2) {
        if (text.isEmpty()) return;
        y_ += before;
        const Rgb colour = brush.value_or(kInk);
        const double line = font.lineHeight();
        for (const QByteArray& l : wrapped(bytesOf(text), font, width_)) {
            if (y_ + line > height_) newPage();
            drawText(pages_.size() - 1, font, colour, 0, y_, l);
            y_ += line;
        }
        y_ += gap;
    }

    void grid(const QList<QStringList>& rows, const QList<double>& widths, const GridOptions& o = {});
    void table(const DocTable& table);
    void plot(const DocPlot& plot) { picture(plot.caption, plot.png, plot.table); }
    void chart(const DocChart& chart) { picture(chart.caption, chart.png, chart.table); }

private:
    // A plot or chart: its picture under its caption, or the caption and
    // the table without one.
    void picture(const QString& caption, const std::optional<QByteArray>& png, const DocTable& table);

public:

    // One line of text with its top at (x, top) of the content area of
    // page p (from 0). A run of lines shares one text object.
    void drawText(std::size_t p, const Font& font, Rgb colour, double x, double top, const QByteArray& line) {
        if (line.isEmpty()) return;
        Ink& ink = inks_[p];
        if (!ink.inText) {
            HPDF_Page_BeginText(ink.page);
            ink.inText = true;
        }
        if (ink.font != font.handle || ink.size != font.size) {
            HPDF_Page_SetFontAndSize(ink.page, font.handle, HPDF_REAL(font.size));
            ink.font = font.handle;
            ink.size = font.size;
        }
        fill(ink, colour);
        HPDF_Page_TextOut(ink.page, HPDF_REAL(pdfX(x)), HPDF_REAL(pdfY(top + font.baseline())), line.constData());
    }

    static void setFill(HPDF_Page page, Rgb c) {
        HPDF_Page_SetRGBFill(page, HPDF_REAL(c.r / 255.0), HPDF_REAL(c.g / 255.0), HPDF_REAL(c.b / 255.0));
    }

    // Ends every open text object, before the pages get drawn on directly.
    void endTexts() {
        for (Ink& ink : inks_) graphics(ink);
    }

private:
    // What a page's content stream has set, so that nothing is set twice.
    struct Ink {
        HPDF_Page page = nullptr;
        bool inText = false;
        HPDF_Font font = nullptr;
        double size = 0;
        MaybeRgb fill{}, stroke{};
        double lineWidth = -1;
    };

    void addPage() {
        HPDF_Page page = HPDF_AddPage(session_.doc());
        session_.check();
        HPDF_Page_SetWidth(page, HPDF_REAL(pageWidth_));
        HPDF_Page_SetHeight(page, HPDF_REAL(pageHeight_));
        pages_.push_back(page);
        inks_.push_back(Ink{.page = page});
    }

    // Out of the text object, for paths and pictures.
    static void graphics(Ink& ink) {
        if (ink.inText) {
            HPDF_Page_EndText(ink.page);
            ink.inText = false;
        }
    }
    static void fill(Ink& ink, Rgb c) {
        if (ink.fill.set && ink.fill.rgb == c) return;
        setFill(ink.page, c);
        ink.fill = some(c);
    }
    static void stroke(Ink& ink, Rgb c, double width) {
        if (!ink.stroke.set || !(ink.stroke.rgb == c)) {
            HPDF_Page_SetRGBStroke(ink.page, HPDF_REAL(c.r / 255.0), HPDF_REAL(c.g / 255.0), HPDF_REAL(c.b / 255.0));
            ink.stroke = some(c);
        }
        if (ink.lineWidth != width) {
            HPDF_Page_SetLineWidth(ink.page, HPDF_REAL(width));
            ink.lineWidth = width;
        }
    }

    GridRow layRow(const QList<QPair<QByteArray, CellStyle>>& cells, const Font* rowFont, const QList<double>& widths,
                   double left, double right, bool header) const;
    void drawRow(const GridRow& row, const QList<double>& widths, const QList<qsizetype>& from,
                 const QList<qsizetype>& count, double top, double h, double left);

    Session& session_;
    const Kit& kit_;
    double top_;
    double pageWidth_ = 0, pageHeight_ = 0, width_ = 0, height_ = 0;
    std::vector<HPDF_Page> pages_;
    std::vector<Ink> inks_;
    double y_ = 0;
};

constexpr double kInsetTop = 2, kInsetBottom = 2, kInsetRight = 4;

GridRow Cursor::layRow(const QList<QPair<QByteArray, CellStyle>>& cells, const Font* rowFont,
                       const QList<double>& widths, double left, double right, bool header) const {
    GridRow row;
    row.header = header;
    double tallest = 0;
    for (qsizetype j = 0; j < widths.size(); ++j) {
        GridCell cell;
        cell.style = j < cells.size() ? cells[j].second : CellStyle{};
        cell.font = cell.style.font ? cell.style.font : rowFont ? rowFont : &kit_.cell;
        if (j < cells.size() && !cells[j].first.isEmpty()) cell.lines = wrapped(cells[j].first, *cell.font, widths[j] - left - right);
        tallest = std::max(tallest, double(std::max<qsizetype>(cell.lines.size(), 1)) * cell.font->lineHeight());
        row.cells << cell;
    }
    row.height = kInsetTop + tallest + kInsetBottom;
    return row;
}

void Cursor::drawRow(const GridRow& row, const QList<double>& widths, const QList<qsizetype>& from,
                     const QList<qsizetype>& count, double top, double h, double left) {
    const std::size_t p = pages_.size() - 1;
    Ink& ink = inks_[p];
    const auto cellRect = [&](double x, double w) {
        HPDF_Page_Rectangle(ink.page, HPDF_REAL(pdfX(x)), HPDF_REAL(pdfY(top + h)), HPDF_REAL(w), HPDF_REAL(h));
    };
    // Backgrounds first, so that no cell covers its neighbour's border.
    double x = 0;
    for (qsizetype j = 0; j < row.cells.size(); ++j) {
        if (const MaybeRgb bg = row.cells[j].style.background; bg.set) {
            graphics(ink);
            fill(ink, bg.rgb);
            cellRect(x, widths[j]);
            HPDF_Page_Fill(ink.page);
        }
        x += widths[j];
    }
    // The borders as one path before the texts, so that a run of rows
    // without backgrounds or strikes changes out of the text object once a row.
    bool bordered = false;
    x = 0;
    for (qsizetype j = 0; j < row.cells.size(); ++j) {
        if (row.cells[j].style.thin) {
            if (!bordered) {
                graphics(ink);
                stroke(ink, kThinBorder, kThinWidth);
                bordered = true;
            }
            cellRect(x, widths[j]);
        }
        x += widths[j];
    }
    if (bordered) HPDF_Page_Stroke(ink.page);
    x = 0;
    for (qsizetype j = 0; j < row.cells.size(); ++j) {
        const GridCell& cell = row.cells[j];
        const Rgb colour = cell.style.text.set ? cell.style.text.rgb : kBlack;
        for (qsizetype k = 0; k < count[j]; ++k) {
            drawText(p, *cell.font, colour, x + left, top + kInsetTop + double(k) * cell.font->lineHeight(),
                     cell.lines[from[j] + k]);
        }
        x += widths[j];
    }
    // The strike lines over the texts.
    if (row.header) return;
    bool struck = false;
    const double middle = top + h / 2;
    x = 0;
    for (qsizetype j = 0; j < row.cells.size(); ++j) {
        if (row.cells[j].style.strike) {
            if (!struck) {
                graphics(ink);
                stroke(ink, kStrikeColour, kStrikeWidth);
                struck = true;
            }
            HPDF_Page_MoveTo(ink.page, HPDF_REAL(pdfX(x + 2)), HPDF_REAL(pdfY(middle)));
            HPDF_Page_LineTo(ink.page, HPDF_REAL(pdfX(x + widths[j] - 2)), HPDF_REAL(pdfY(middle)));
        }
        x += widths[j];
    }
    if (struck) HPDF_Page_Stroke(ink.page);
}

void Cursor::grid(const QList<QStringList>& rows, const QList<double>& widths, const GridOptions& o) {
    if (rows.isEmpty() || widths.isEmpty()) return;
    const qsizetype columns = widths.size();
    const double left = o.boxed ? 4 : 0;
    const CellStyle plain{.thin = o.boxed};

    std::optional<GridRow> header;
    if (o.head) {
        QList<QPair<QByteArray, CellStyle>> cells;
        for (qsizetype j = 0; j < std::min(o.head->size(), columns); ++j) {
            cells << qMakePair(bytesOf((*o.head)[j]), CellStyle{.font = &kit_.boldCell, .thin = true});
        }
        header = layRow(cells, nullptr, widths, left, kInsetRight, true);
    }

    QList<GridRow> body;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        const qsizetype n = std::min(row.size(), columns);
        const auto mark = o.marked.constFind(int(i));
        const bool marked = mark != o.marked.constEnd();
        const bool struck = o.struck.contains(int(i));
        QList<QPair<QByteArray, CellStyle>> cells;
        for (qsizetype j = 0; j < n; ++j) {
            CellStyle style = plain;
            if (j == 0 && o.firstBold) style = CellStyle{.font = &kit_.boldCell, .thin = o.boxed};
            if (j == 2 && i < o.bands.size() && o.bands[i]) {
                style = CellStyle{.text = some(bandColour(*o.bands[i])), .font = &kit_.boldCell};
            }
            if (j == 2 && row.size() > 2 && o.bands.isEmpty() && !o.boxed) style = CellStyle{.text = some(kMuted)};
            if (marked || struck) {
                style = CellStyle{.background = marked ? some(markTint(*mark)) : MaybeRgb{},
                                  .text = struck                ? some(kMuted)
                                          : (marked && j == 0) ? some(markColour(*mark))
                                                               : MaybeRgb{},
                                  .font = (marked && j == 0) ? &kit_.boldCell : nullptr,
                                  .thin = o.boxed,
                                  .strike = struck};
            }
            QString text = row[j];
            if (j == 0 && marked && text.trimmed().toUpper() != markWord(*mark)) {
                text = markWord(*mark) + QStringLiteral("  ") + text;
            }
            cells << qMakePair(bytesOf(text), style);
        }
        for (qsizetype j = n; j < columns; ++j) cells << qMakePair(QByteArray(), plain);
        const Font* rowFont = (o.boldLast && i == rows.size() - 1) ? &kit_.boldCell : nullptr;
        body << layRow(cells, rowFont, widths, left, kInsetRight, false);
    }

    const double headHeight = header ? header->height : 0;
    const auto whole = [&](const GridRow& row) {
        QList<qsizetype> from(row.cells.size(), 0), count;
        for (const GridCell& c : row.cells) count << c.lines.size();
        drawRow(row, widths, from, count, y_, row.height, left);
        y_ += row.height;
    };
    const auto continuePage = [&] {
        newPage();
        if (header) whole(*header);
    };

    keepTogether(40);
    if (header) {
        // The header never stands alone at the foot of a page.
        if (y_ + headHeight + body.front().height > height_ && body.front().height <= height_ - top_ - headHeight &&
            y_ > top_) {
            newPage();
        }
        whole(*header);
    }
    for (const GridRow& row : body) {
        if (y_ + row.height <= height_) {
            whole(row);
            continue;
        }
        if (row.height <= height_ - top_ - headHeight) {
            continuePage();
            whole(row);
            continue;
        }
        // Taller than a whole page: the row breaks between lines of its
        // cells, so that no text is lost and the layout ends.
        QList<qsizetype> from(row.cells.size(), 0);
        bool fresh = false;
        for (;;) {
            const double room = height_ - y_ - kInsetTop - kInsetBottom;
            QList<qsizetype> count;
            bool any = false, left_over = false;
            double tallest = 0;
            for (qsizetype j = 0; j < row.cells.size(); ++j) {
                const GridCell& c = row.cells[j];
                const qsizetype remaining = c.lines.size() - from[j];
                qsizetype fit = std::min<qsizetype>(remaining, qsizetype(std::floor(std::max(room, 0.0) / c.font->lineHeight())));
                if (fresh && fit == 0 && remaining > 0) fit = 1;
                any = any || fit > 0;
                count << fit;
                tallest = std::max(tallest, double(fit) * c.font->lineHeight());
            }
            if (!any) {
                continuePage();
                fresh = true;
                continue;
            }
            const double h = kInsetTop + tallest + kInsetBottom;
            drawRow(row, widths, from, count, y_, h, left);
            y_ += h;
            for (qsizetype j = 0; j < row.cells.size(); ++j) {
                from[j] += count[j];
                left_over = left_over || from[j] < row.cells[j].lines.size();
            }
            if (!left_over) break;
            continuePage();
            fresh = true;
        }
    }
    y_ += 6;
}

void Cursor::table(const DocTable& table) {
    QList<double> widths;
    if (table.widths) {
        double sum = 0;
        bool usable = !table.widths->isEmpty();
        for (double w : *table.widths) {
            usable = usable && std::isfinite(w) && w >= 0;
            sum += w;
        }
        if (usable && std::isfinite(sum) && sum > 0) {
            for (double w : *table.widths) widths << width_ * w / sum;
        }
    }
    if (widths.isEmpty()) {
        widths << 200;
        for (qsizetype j = 1; j < table.header.size(); ++j) widths << 80;
    }
    grid(table.rows, widths,
         GridOptions{.head = table.header, .boxed = true, .boldLast = table.boldLast, .struck = table.struck,
                     .marked = table.marks});
}

void Cursor::picture(const QString& caption, const std::optional<QByteArray>& png, const DocTable& table) {
    if (!png) {
        write(caption, kit_.note, 0, kMuted, 4);
        this->table(table);
        return;
    }
    if (!_pngSound(*png)) {
        HPDF_RaiseError(&session_.doc()->error, HPDF_INVALID_PNG_IMAGE, 0);
        session_.check();
    }
    HPDF_Image image = HPDF_LoadPngImageFromMem(session_.doc(), reinterpret_cast<const HPDF_BYTE*>(png->constData()),
                                                HPDF_UINT(png->size()));
    session_.check();
    if (!image) throw PdfError(HPDF_INVALID_PNG_IMAGE, 0);
    const double pixelWidth = HPDF_Image_GetWidth(image), pixelHeight = HPDF_Image_GetHeight(image);
    const double h = pixelWidth > 0 ? width_ * pixelHeight / pixelWidth : 0;
    keepTogether(18 + h);
    write(caption, kit_.note, 0, kMuted, 4);
    graphics(inks_.back());
    HPDF_Page_DrawImage(page(), image, HPDF_REAL(pdfX(0)), HPDF_REAL(pdfY(y_ + h)), HPDF_REAL(width_), HPDF_REAL(h));
    y_ += h + 8;
}

// ---- the blocks ----

struct BlockWriter {
    Session& session;
    Cursor& cursor;
    const Kit& kit;
    HPDF_Encoder encoder;

    void operator()(const DocNote& note) const { cursor.write(note.text, kit.note, 0, kMuted, 6); }

    void operator()(const DocBullets& bullets) const {
        if (bullets.items.isEmpty()) {
            cursor.write(QStringLiteral("None"), kit.note, 0, kMuted, 6);
            return;
        }
        const bool plain = std::all_of(bullets.items.begin(), bullets.items.end(),
                                       [](const DocBullet& b) { return !b.lead && !b.detail; });
        QList<QStringList> rows;
        for (const DocBullet& b : bullets.items) {
            if (plain) rows << QStringList{QStringLiteral("\u2022"), b.text};
            else rows << QStringList{b.lead.value_or(QStringLiteral("\u2022")), b.text, b.detail.value_or(QString())};
        }
        cursor.grid(rows, plain ? QList<double>{14, 501} : QList<double>{90, 250, 175}, GridOptions{.firstBold = true});
    }

    void operator()(const DocFacts& facts) const {
        QList<QStringList> rows;
        QList<std::optional<PlanBand>> bands;
        bool banded = false;
        for (const DocFact& f : facts.facts) {
            rows << QStringList{f.label, f.value.value_or(QStringLiteral("\u2014")), f.band ? bandWord(*f.band) : QString()};
            bands << f.band;
            banded = banded || f.band.has_value();
        }
        cursor.grid(rows, banded ? QList<double>{140, 70, 100} : QList<double>{140, 300, 0.1}, GridOptions{.bands = bands});
    }

    void operator()(const DocTable& table) const { cursor.table(table); }
    void operator()(const DocPlot& plot) const { cursor.plot(plot); }
    void operator()(const DocChart& chart) const { cursor.chart(chart); }

    void operator()(const DocHeading& heading) const {
        const bool major = heading.level < 3;
        cursor.keepTogether(major ? 120 : 70);
        if (heading.bookmark) {
            HPDF_Outline entry =
                HPDF_CreateOutline(session.doc(), nullptr, oneLine(bytesOf(heading.text)).constData(), encoder);
            session.check();
            HPDF_Destination to = HPDF_Page_CreateDestination(cursor.page());
            session.check();
            HPDF_Destination_SetXYZ(to, HPDF_REAL(cursor.pdfX(0)), HPDF_REAL(cursor.pdfY(cursor.y())), 1);
            HPDF_Outline_SetDestination(entry, to);
        }
        if (major) cursor.write(heading.text, kit.heading, 14, kInk, 4);
        else cursor.write(heading.text.toUpper(), kit.minorHeading, 8, kMuted, 4);
    }
};

// An embedded file built from its bytes: the file stream with its MIME
// type, the file's dictionary (type /Filespec) with the name and the description, and its
// entry in the catalogue's tree of embedded files.
void attach(Session& session, const DocAttachment& a) {
    HPDF_Doc doc = session.doc();
    HPDF_NameDict names = HPDF_Catalog_GetNames(doc->catalog);
    if (!names) {
        names = HPDF_NameDict_New(doc->mmgr, doc->xref);
        session.check();
        HPDF_Catalog_SetNames(doc->catalog, names);
    }
    HPDF_NameTree tree = HPDF_NameDict_GetNameTree(names, HPDF_NAME_EMBEDDED_FILES);
    if (!tree) {
        tree = HPDF_NameTree_New(doc->mmgr, doc->xref);
        session.check();
        HPDF_NameDict_SetNameTree(names, HPDF_NAME_EMBEDDED_FILES, tree);
    }
    HPDF_Dict file = HPDF_DictStream_New(doc->mmgr, doc->xref);
    session.check();
    HPDF_Dict_AddName(file, "Type", "EmbeddedFile");
    const QByteArray mime = oneLine(bytesOf(a.mime));
    if (!mime.isEmpty()) HPDF_Dict_AddName(file, "Subtype", mime.constData());
    HPDF_Dict params = HPDF_Dict_New(doc->mmgr);
    HPDF_Dict_Add(file, "Params", params);
    HPDF_Dict_AddNumber(params, "Size", HPDF_INT(a.bytes.size()));
    if (!a.bytes.isEmpty()) {
        HPDF_Stream_Write(file->stream, reinterpret_cast<const HPDF_BYTE*>(a.bytes.constData()), HPDF_UINT(a.bytes.size()));
    }
    HPDF_Dict spec = HPDF_Dict_New(doc->mmgr);
    HPDF_Xref_Add(doc->xref, spec);
    HPDF_Dict_AddName(spec, "Type", "Filespec");
    const QByteArray name = oneLine(bytesOf(a.name));
    HPDF_Dict_Add(spec, "F", HPDF_String_New(doc->mmgr, name.constData(), nullptr));
    HPDF_Dict_Add(spec, "UF", unicodeString(doc, a.name));
    if (!a.description.isEmpty()) HPDF_Dict_Add(spec, "Desc", unicodeString(doc, a.description));
    HPDF_Dict ef = HPDF_Dict_New(doc->mmgr);
    HPDF_Dict_Add(spec, "EF", ef);
    HPDF_Dict_Add(ef, "F", file);
    HPDF_NameTree_Add(tree, HPDF_String_New(doc->mmgr, name.constData(), nullptr), spec);
    session.check();
}

}  // namespace

QByteArray _write(const ReportDocument& document) {
    Session session;
    HPDF_Doc doc = session.doc();
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_Encoder encoder = HPDF_GetEncoder(doc, "WinAnsiEncoding");
    HPDF_SetCurrentEncoder(doc, "WinAnsiEncoding");
    session.check();

    const Kit kit(session);
    const bool hasHead = document.head && !document.head->trimmed().isEmpty();
    Cursor cursor(session, kit, document.landscape, hasHead ? 20 : 0);

    cursor.write(document.title, kit.title);
    cursor.write(document.subtitle, kit.subtitle, 0, kMuted, 14);
    const BlockWriter writer{session, cursor, kit, encoder};
    for (const DocBlock& block : document.blocks) {
        std::visit(writer, block);
        session.check();
    }
    cursor.write(document.footer, kit.note, 16, kMuted);

    const std::vector<HPDF_Page>& pages = cursor.pages();
    // After the flow, when the number of pages is known.
    const QString total = QString::number(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QByteArray text = QStringLiteral("Page %1 of %2").arg(i + 1).arg(total).toLatin1();
        cursor.drawText(i, kit.note, kMuted, 0, cursor.height(), text);
    }
    if (hasHead) {
        const QList<QByteArray> lines = wrapped(oneLine(bytesOf(*document.head)), kit.note, cursor.width());
        for (std::size_t i = 1; i < pages.size(); ++i) cursor.drawText(i, kit.note, kMuted, 0, 0, lines.value(0));
    }
    cursor.endTexts();
    if (document.stamp && !document.stamp->trimmed().isEmpty()) {
        const QByteArray word = oneLine(bytesOf(*document.stamp));
        HPDF_ExtGState faint = HPDF_CreateExtGState(doc);
        session.check();
        HPDF_ExtGState_SetAlphaFill(faint, 0.15f);
        HPDF_ExtGState_SetAlphaStroke(faint, 0.15f);
        const Font& f = kit.stamp;
        const double angle = 40.0 * M_PI / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        for (HPDF_Page page : pages) {
            HPDF_Page_GSave(page);
            HPDF_Page_SetExtGState(page, faint);
            // Origin at the content area's centre, turned counter-clockwise.
            HPDF_Page_Concat(page, HPDF_REAL(c), HPDF_REAL(s), HPDF_REAL(-s), HPDF_REAL(c),
                             HPDF_REAL(cursor.pdfX(cursor.width() / 2)), HPDF_REAL(cursor.pdfY(cursor.height() / 2)));
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, f.handle, HPDF_REAL(f.size));
            Cursor::setFill(page, kAccent);
            // Centred in the 600 × 90 box around the origin.
            HPDF_Page_TextOut(page, HPDF_REAL(-f.width(word) / 2), HPDF_REAL(-(f.ascent + f.descent) / 2), word.constData());
            HPDF_Page_EndText(page);
            HPDF_Page_GRestore(page);
        }
    }
    session.check();

    HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, oneLine(bytesOf(document.title)).constData());
    HPDF_SetInfoAttr(doc, HPDF_INFO_SUBJECT, oneLine(bytesOf(document.subtitle)).constData());
    HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "QRD");
    if (document.keywords) HPDF_SetInfoAttr(doc, HPDF_INFO_KEYWORDS, oneLine(bytesOf(*document.keywords)).constData());
    session.check();
    for (const DocAttachment& a : document.attachments) attach(session, a);

    HPDF_SaveToStream(doc);
    session.check();
    QByteArray out(qsizetype(HPDF_GetStreamSize(doc)), Qt::Uninitialized);
    auto size = HPDF_UINT32(out.size());
    const HPDF_STATUS read = HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
    if (read == HPDF_STREAM_EOF) session.forget();  // the whole stream read: its end, not a failure
    session.check();
    out.truncate(size);
    return out;
}

}  // namespace detail

QFuture<QByteArray> pdfBytes(const ReportDocument& document) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    const auto run = [promise, document] {
        try {
            promise->addResult(detail::_write(document));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread()->eventDispatcher()) {
        // A context object of this thread, so that the call runs on this
        // thread's event loop.
        auto* context = new QObject;
        QMetaObject::invokeMethod(
            context,
            [run, context] {
                run();
                context->deleteLater();
            },
            Qt::QueuedConnection);
    } else {
        run();
    }
    return future;
}

}  // namespace qrd::report_pdf
