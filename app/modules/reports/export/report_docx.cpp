/*
 * Turns a report document into the bytes of a .docx: WordprocessingML parts packed uncompressed
 * into a ZIP archive. The body is written first, since writing it collects the pictures, and their
 * number decides the relationships part and the media files. Picture n, counted from 1, is chart n
 * in the media folder and relationship n + 2, and that numbering has to agree in the body, the
 * relationships and the archive. XmlOut does the writing, appending UTF-8 to a buffer it does not
 * own, and the underscored functions wrap its pieces as text. The checksum has a table route and,
 * on x86-64, a faster route that gives the same value.
 */
#include "app/modules/reports/export/report_docx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Elsewhere this stays undefined and the checksum is computed by the tables alone, with the same
// result.
#define QRD_CRC_FOLDING 1
#endif

namespace qrd::report_docx {
namespace detail {

namespace {

// ---- numbers of the ZIP records ----

void putU16(QByteArray& out, std::uint32_t value) {
    // ZIP numbers are little-endian, so the low byte goes first whatever the host's own order.
    // Only the low 16 bits are kept: 0x0014 becomes the bytes 14 00.
    const char bytes[2] = {char(value & 0xFF), char((value >> 8) & 0xFF)};
    out.append(bytes, 2);
}

void putU32(QByteArray& out, std::uint32_t value) {
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                           char((value >> 24) & 0xFF)};
    out.append(bytes, 4);
}

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
// ZIP gives versions in tenths, so 20 is version 2.0.
constexpr std::uint32_t kVersion = 20;
constexpr std::uint32_t kDosTime = 0;       // 00:00:00
// The upper seven bits count years from 1980, the next four the month, the last five the day: 46,
// 1 and 1 here. As time and date are constants, equal documents give equal archive bytes.
constexpr std::uint32_t kDosDate = 0x5C21;  // 1 January 2026

// Sixteen tables derived from the byte table, so that the checksum takes
// sixteen bytes a step; the value is the same as byte by byte.
struct CrcSlices {
    // t[k][i] is the checksum contribution of byte i when k more bytes follow it in the same step.
    std::array<std::array<std::uint32_t, 256>, 16> t{};
    CrcSlices() {
        const std::uint32_t* base = _crcTable();
        for (int i = 0; i < 256; ++i) t[0][i] = base[i];
        for (int k = 1; k < 16; ++k) {
            // Moves each entry of the table before past one more zero byte, so table k can only be
            // filled once table k - 1 is complete.
            for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

// The tables are built on the first call and shared afterwards; initialising a function's static
// is thread-safe in C++.
const CrcSlices& crcSlices() {
    static const CrcSlices slices;
    return slices;
}

// ---- the fixed parts ----

const QString kDeclaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
// Namespace and relationship names are identifiers that a reader compares letter by letter, so
// they must stay exactly as they are. Nothing is fetched from them.
const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOfficeRels = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kPictureNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");

// Colours are RRGGBB in hex without a leading #, the form the w:color and w:tblBorders attributes
// take.
const QString kAccent = QStringLiteral("B23A2A");
const QString kAmber = QStringLiteral("7A4E00");
const QString kGreen = QStringLiteral("1F7A43");
const QString kMuted = QStringLiteral("6B6961");
const QString kRule = QStringLiteral("D4D2CA");

// Text width in twips (1/1440 inch): the A4 page less the two 1134 margins that document() writes.
// Portrait is 11906 - 2268 = 9638, landscape 16838 - 2268 = 14570. A change of margin has to be
// carried over to these.
constexpr int kTextWidthPortrait = 9638;
constexpr int kTextWidthLandscape = 14570;
// The same widths in EMU, the unit of drawings, at 635 to the twip: 9638 × 635 = 6120130.
constexpr qint64 kTextEmuPortrait = 6120130;
constexpr qint64 kTextEmuLandscape = 9251950;
// The default widths do not depend on the page: five columns take 3200 + 4 × 1600 = 9600 twips,
// just inside the portrait width.
constexpr int kFirstColumn = 3200;
constexpr int kOtherColumn = 1600;

// Each part needs a content type, by its extension or by an override with its path. The png
// default stands even when the document has no picture, so this part is the same for every report.
QString contentTypes() {
    return kDeclaration +
           QStringLiteral(
               R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
               R"(<Default Extension="xml" ContentType="application/xml"/>)"
               R"(<Default Extension="png" ContentType="image/png"/>)"
               R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
               R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
               R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
               R"(</Types>)");
}

// The entry point of the package: a reader follows this relationship to find the main document
// part.
QString packageRels() {
    return kDeclaration + QStringLiteral(R"(<Relationships xmlns=")") + kRelationshipsNs +
           QStringLiteral(R"("><Relationship Id="rId1" Type=")") + kOfficeRels +
           QStringLiteral(R"(/officeDocument" Target="word/document.xml"/></Relationships>)");
}

// A paragraph style based on Normal and shown among the quick styles.
QString paragraphStyle(const QString& id, const QString& name, const QString& pPr, const QString& rPr) {
    // All four arguments go into the markup unescaped, so they must already be valid XML. The
    // paragraph properties come before the run properties, as the schema orders them, and an empty
    // argument leaves its element out.
    QString out = QStringLiteral(R"(<w:style w:type="paragraph" w:styleId=")") + id + QStringLiteral(R"("><w:name w:val=")") +
                  name + QStringLiteral(R"("/><w:basedOn w:val="Normal"/><w:qFormat/>)");
    if (!pPr.isEmpty()) out += QStringLiteral("<w:pPr>") + pPr + QStringLiteral("</w:pPr>");
    if (!rPr.isEmpty()) out += QStringLiteral("<w:rPr>") + rPr + QStringLiteral("</w:rPr>");
    return out + QStringLiteral("</w:style>");
}

// A heading's paragraph properties. The spacing comes before the outline
// level: the schema orders the children of a paragraph's properties, and
// Word refuses a file whose properties are out of that order.
QString headingPPr(int outline, int before, int after) {
    // Spacing is in twentieths of a point, so 240 is 12 pt. The outline level counts from 0, which
    // makes Heading1 level 0. The chained arg() calls fill the lowest numbered place left, hence
    // the order before, after, outline.
    return QStringLiteral(R"(<w:spacing w:before="%1" w:after="%2"/><w:outlineLvl w:val="%3"/>)")
        .arg(before)
        .arg(after)
        .arg(outline);
}

QString styles() {
    // Font sizes are in half points: the default 20 is 10 pt and the first heading's 32 is 16 pt.
    // The style ids defined below are the ones document() names in its paragraphs, so renaming one
    // means changing both places.
    QString out = kDeclaration + QStringLiteral(R"(<w:styles xmlns:w=")") + kWordNs + QStringLiteral(R"(">)");
    out += QStringLiteral(
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/>)"
        R"(<w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="80" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
        R"(</w:docDefaults>)");
    out += QStringLiteral(R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)");
    out += paragraphStyle(QStringLiteral("Heading1"), QStringLiteral("heading 1"), headingPPr(0, 0, 60),
                          QStringLiteral(R"(<w:b/><w:sz w:val="32"/>)"));
    out += paragraphStyle(QStringLiteral("Heading2"), QStringLiteral("heading 2"), headingPPr(1, 240, 60),
                          QStringLiteral(R"(<w:b/><w:sz w:val="24"/>)"));
    out += paragraphStyle(QStringLiteral("Heading3"), QStringLiteral("heading 3"), headingPPr(2, 160, 40),
                          QStringLiteral(R"(<w:b/><w:caps/><w:sz w:val="18"/>)"));
    // The colour here and in Caption is kMuted's value written out, so a change of that constant
    // does not reach the styles.
    out += paragraphStyle(QStringLiteral("Subtitle"), QStringLiteral("Subtitle"), QStringLiteral(R"(<w:spacing w:after="240"/>)"),
                          QStringLiteral(R"(<w:color w:val="6B6961"/><w:sz w:val="22"/>)"));
    out += paragraphStyle(QStringLiteral("Caption"), QStringLiteral("caption"), QString(),
                          QStringLiteral(R"(<w:i/><w:color w:val="6B6961"/><w:sz w:val="18"/>)"));
    out += paragraphStyle(QStringLiteral("ListParagraph"), QStringLiteral("List Paragraph"),
                          QStringLiteral(R"(<w:ind w:left="360"/><w:contextualSpacing/>)"), QString());
    // Sets only the cell margins. The lines of a table come from the borders that table() writes
    // into each table.
    out += QStringLiteral(
        R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblCellMar>)"
        R"(<w:top w:w="40" w:type="dxa"/><w:left w:w="80" w:type="dxa"/><w:bottom w:w="40" w:type="dxa"/>)"
        R"(<w:right w:w="80" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)");
    return out + QStringLiteral("</w:styles>");
}

// Defines one bullet list at level 0 with number id 1, the pair that openP() refers to for a
// bullet paragraph.
QString numbering() {
    return kDeclaration + QStringLiteral(R"(<w:numbering xmlns:w=")") + kWordNs +
           QStringLiteral(
               R"("><w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>)"
               R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/>)"
               R"(<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr>)"
               R"(<w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol" w:hint="default"/></w:rPr></w:lvl>)"
               R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)");
}

// ---- document parts ----

QString bandWord(PlanBand band) {
    // Without a default case, a compiler with switch warnings on can point out a band added later;
    // until then it would read as BEHIND.
    switch (band) {
    case PlanBand::onPlan: return QStringLiteral("ON PLAN");
    case PlanBand::nearPlan: return QStringLiteral("WITHIN 10%");
    case PlanBand::behindPlan: break;
    }
    return QStringLiteral("BEHIND");
}

QString bandColour(PlanBand band) {
    switch (band) {
    case PlanBand::onPlan: return kGreen;
    case PlanBand::nearPlan: return kAmber;
    case PlanBand::behindPlan: break;
    }
    return kAccent;
}

QString markWord(DocMark mark) { return mark == DocMark::check ? QStringLiteral("CHECK") : QStringLiteral("WATCH"); }
QString markColour(DocMark mark) { return mark == DocMark::check ? kAccent : kAmber; }

// The column widths in twips: the weights scaled to the text width and
// taken down to the whole number, else the writer's own.
QList<int> columnWidths(const DocTable& table, bool landscape) {
    // Weights 2, 1, 1 in portrait give 4819, 2409 and 2409: each 2409.5 is cut down, so the
    // columns may fall a few twips short of the text width but do not exceed it through rounding.
    QList<int> out;
    if (table.widths) {
        double sum = 0;
        bool usable = true;
        for (double w : *table.widths) {
            usable = usable && std::isfinite(w) && w >= 0;
            sum += w;
        }
        // A weight that is not a number, infinite or negative has no width to
        // give: the default widths stand in for the whole table.
        if (usable && std::isfinite(sum) && sum > 0) {
            const double textWidth = landscape ? kTextWidthLandscape : kTextWidthPortrait;
            for (double w : *table.widths) out << int(std::floor(textWidth * w / sum));
            return out;
        }
    }
    // One width per header cell, so a table without a header gets an empty list here.
    for (int i = 0; i < table.header.size(); ++i) out << (i == 0 ? kFirstColumn : kOtherColumn);
    return out;
}

// The six sides of a table's borders, each with the same attributes.
QString tableBorders(const QString& value, const QString& size, const QString& colour) {
    // The three-argument arg() fills all places in one pass. The size is in eighths of a point, so
    // 4 draws a half-point line. The text ends the element, which is why the loop adds only the
    // opening of the tag.
    const QString attrs = QStringLiteral(R"( w:val="%1" w:sz="%2" w:space="0" w:color="%3"/>)").arg(value, size, colour);
    QString out = QStringLiteral("<w:tblBorders>");
    // The sides follow the order the schema sets for the children of w:tblBorders.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += QStringLiteral("<w:") + QLatin1String(side) + attrs;
    }
    return out + QStringLiteral("</w:tblBorders>");
}

const QString kEmptyPara = QStringLiteral("<w:p/>");

// The makers write UTF-8 into one growing buffer; the public makers wrap them.
class XmlOut {
public:
    // Keeps a reference, so the buffer must outlive the writer. Output is appended after whatever
    // the buffer already holds.
    explicit XmlOut(QByteArray& out) : s_(out) {}

    // Markup, ASCII.
    template <std::size_t N>
    XmlOut& operator<<(const char (&markup)[N]) {
        // N counts the literal's closing zero byte, which must not get into the XML.
        s_.append(markup, qsizetype(N - 1));
        return *this;
    }
    XmlOut& operator<<(const QByteArray& markup) {
        // Taken as finished UTF-8 markup and not escaped; document text has to go through text()
        // instead.
        s_.append(markup);
        return *this;
    }
    // An ASCII constant held as text: a namespace, a style id, a colour.
    XmlOut& operator<<(QStringView ascii) {
        // Each UTF-16 unit is cut to one byte, which is right for ASCII only. A letter such as é
        // would come out as a lone byte that is not valid UTF-8.
        for (QChar c : ascii) s_.append(char(c.unicode()));
        return *this;
    }
    XmlOut& operator<<(qint64 number) {
        // Digits only: no locale reaches the file.
        char digits[24];
        int n = 0;
        const bool negative = number < 0;
        // Negating in unsigned arithmetic gives the right magnitude even for the lowest qint64,
        // whose positive value does not fit the signed type.
        quint64 v = negative ? 0 - quint64(number) : quint64(number);
        // The digits are collected last first and written out in reverse. The body runs at least
        // once, so 0 gives "0".
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) s_.append('-');
        while (n) s_.append(digits[--n]);
        return *this;
    }

    // The text escaped for XML, as UTF-8.
    void text(const QString& text);

    void run(const QString& text, const RunStyle& style = {}) {
        *this << "<w:r>";
        // The schema orders run properties too: bold, then strike, then colour.
        if (style.bold || style.strike || style.colour) {
            *this << "<w:rPr>";
            if (style.bold) *this << "<w:b/>";
            if (style.strike) *this << "<w:strike/>";
            if (style.colour) *this << "<w:color w:val=\"" << *style.colour << "\"/>";
            *this << "</w:rPr>";
        }
        // Both positions are kept because the element's form depends on what text() lets through.
        // A text made up of dropped control characters writes nothing, just like an empty one, and
        // the opening tag is then taken back for the self-closing form.
        const qsizetype before = s_.size();
        *this << "<w:t xml:space=\"preserve\">";
        const qsizetype opened = s_.size();
        this->text(text);
        if (s_.size() == opened) {
            s_.truncate(before);
            *this << "<w:t xml:space=\"preserve\"/>";
        } else {
            *this << "</w:t>";
        }
        *this << "</w:r>";
    }

    // <w:p> and its properties; the caller writes the runs and closeP().
    void openP(QStringView style = {}, bool bullet = false) {
        *this << "<w:p>";
        if (!style.isEmpty() || bullet) {
            *this << "<w:pPr>";
            // The style has to precede the numbering in the paragraph's properties. Bullet
            // paragraphs refer to the list defined by numbering().
            if (!style.isEmpty()) *this << "<w:pStyle w:val=\"" << style << "\"/>";
            if (bullet) *this << "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
            *this << "</w:pPr>";
        }
    }
    void closeP() { *this << "</w:p>"; }

    // A paragraph of one plain run, or of none when the text is empty.
    void para(const QString& text, QStringView style = {}) {
        // Only an unstyled empty text takes the short form; with a style the paragraph is kept, so
        // an empty title still writes its heading paragraph.
        if (text.isEmpty() && style.isEmpty()) {
            *this << "<w:p/>";
            return;
        }
        openP(style);
        if (!text.isEmpty()) run(text);
        closeP();
    }

    // Opens the cell together with its paragraph, since Word requires a paragraph in every cell.
    // The caller adds runs only and then calls closeCell().
    void openCell(int width) {
        *this << "<w:tc><w:tcPr><w:tcW w:w=\"" << qint64(width) << "\" w:type=\"dxa\"/></w:tcPr><w:p>";
    }
    void closeCell() { *this << "</w:p></w:tc>"; }

    void grid(const QList<int>& widths) {
        if (widths.isEmpty()) {
            *this << "<w:tblGrid/>";
            return;
        }
        *this << "<w:tblGrid>";
        for (int w : widths) *this << "<w:gridCol w:w=\"" << qint64(w) << "\"/>";
        *this << "</w:tblGrid>";
    }

    void table(const DocTable& table, bool landscape);
    void facts(const QList<DocFact>& facts);
    void picture(const QByteArray& png, int number, bool landscape);
    void document(const ReportDocument& document, QList<QByteArray>& pictures);

private:
    QByteArray& s_;
};

}  // namespace

// ---- CRC-32 ----

const std::uint32_t* _crcTable() {
    // Built once, on first use. Entry i is the checksum step for the single byte i, computed bit
    // by bit.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // The polynomial is in reflected form, so bits leave at the low end. For i = 128,
            // seven shifts bring the set bit down to 1 and the eighth applies the polynomial,
            // giving entry 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
            t[i] = c;
        }
        return t;
    }();
    return table.data();
}

namespace {

// The running CRC (before its final complement) over `n` bytes, sixteen a step.
std::uint32_t crcBySlices(std::uint32_t crc, const unsigned char* p, qsizetype n) {
    const auto& t = crcSlices().t;
    // Puts the word together byte by byte, so neither the alignment of the data nor the host's
    // byte order matters.
    const auto word = [](const unsigned char* q) {
        return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16 | std::uint32_t(q[3]) << 24;
    };
    while (n >= 16) {
        // The running value belongs to the first four bytes only; the other three words enter as
        // they are.
        const std::uint32_t a = crc ^ word(p), b = word(p + 4), c = word(p + 8), d = word(p + 12);
        // The first byte has fifteen bytes after it in this step and so uses table 15, while the
        // last has none and uses table 0. Keeping this pairing is what makes the result equal to
        // going byte by byte.
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n-- > 0) crc = t[0][(*p++ ^ crc) & 0xFF] ^ (crc >> 8);
    // Still without the complement, so that a run of bytes can be continued from where the folding
    // stopped.
    return crc;
}

#ifdef QRD_CRC_FOLDING
// The running CRC over `n` bytes (at least 64, a multiple of 16) by
// carry-less multiplication: four 128-bit lanes folded 64 bytes a step, then
// folded into one, reduced to 64 and 32 bits and by Barrett reduction. The
// constants are powers of x modulo the reflected polynomial 0xEDB88320.
#define QRD_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

QRD_FOLDING_TARGET inline __m128i load16(const unsigned char* q) {
    // The unaligned load is needed because the data may begin at any address.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x's low half times k's low half, plus x's high half times k's high half, plus `next`.
QRD_FOLDING_TARGET inline __m128i fold16(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The function may use instructions the rest of the build does not assume, so it must be called
// only after canFold() has said yes. It returns the running value, not yet complemented, as
// crcBySlices() does.
QRD_FOLDING_TARGET std::uint32_t crcByFolding(std::uint32_t crc, const unsigned char* p, qsizetype n) {
    // The first pair moves a lane on by 64 bytes and the second by 16. Each pair holds the
    // constant for the lane's low half in its own low half, matching the way fold16() multiplies.
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);

    // The running value goes into the first four bytes of the data, the same place as in the table
    // route.
    __m128i x1 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load16(p + 16), x3 = load16(p + 32), x4 = load16(p + 48);
    p += 64;
    n -= 64;
    // With 208 bytes, the first 64 fill the lanes, two rounds here take 128, and the last 16 are
    // left for the single-lane loop below.
    while (n >= 64) {
        x1 = fold16(x1, k1k2, load16(p));
        x2 = fold16(x2, k1k2, load16(p + 16));
        x3 = fold16(x3, k1k2, load16(p + 32));
        x4 = fold16(x4, k1k2, load16(p + 48));
        p += 64;
        n -= 64;
    }
    // The lanes lie 16 bytes apart in the data, so they are joined in order with the 16-byte
    // constants.
    x1 = fold16(x1, k3k4, x2);
    x1 = fold16(x1, k3k4, x3);
    x1 = fold16(x1, k3k4, x4);
    while (n >= 16) {
        x1 = fold16(x1, k3k4, load16(p));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64, then to 32.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    // The mask keeps the low 32 bits of each half. Those bits are multiplied and added to the
    // remainder shifted down by four bytes.
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00), _mm_srli_si128(x, 4));
    // Barrett reduction.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
    // The step before multiplies by the upper constant to get the quotient; this one multiplies by
    // the lower, the polynomial with its top bit included. Adding the product cancels everything
    // but the remainder, which sits in the second 32-bit field.
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool canFold() {
    // The processor is asked once and the answer kept. This has to be a run-time test, since the
    // build accepts these instructions for one function without assuming that the machine has
    // them.
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

}  // namespace

std::uint32_t _crc32(const QByteArray& data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype n = data.size();
    // CRC-32 starts with all bits set and ends with a complement, so empty data gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
#ifdef QRD_CRC_FOLDING
    if (n >= 64 && canFold()) {
        // Rounds down to a multiple of 16: of 100 bytes, 96 are folded and the last 4 go through
        // the tables. Below 64 bytes the four lanes could not be filled, so the tables take it
        // all.
        const qsizetype folded = n & ~qsizetype(15);
        crc = crcByFolding(crc, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    return ~crcBySlices(crc, p, n);
}

std::uint32_t _crc32ByTable(const QByteArray& data) {
    // Leaves the folding out on every machine, which gives a value to hold _crc32() against.
    return ~crcBySlices(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
}

// ---- ZIP ----

QByteArray _localHeader(const QByteArray& nameBytes, std::uint32_t crc, std::uint32_t size) {
    QByteArray out;
    // The fixed fields come to 30 bytes and the name follows them. Readers find fields by
    // position, so neither their order nor their widths may change.
    out.reserve(30 + nameBytes.size());
    putU32(out, kLocalSignature);
    putU16(out, kVersion);
    putU16(out, 0);  // flags
    putU16(out, 0);  // stored
    putU16(out, kDosTime);
    putU16(out, kDosDate);
    // Checksum and size are known before the header is written, so no data descriptor follows the
    // data and the flags stay 0. Both sizes are equal because the data is stored as it is.
    putU32(out, crc);
    putU32(out, size);  // compressed
    putU32(out, size);  // uncompressed
    putU16(out, std::uint32_t(nameBytes.size()));
    putU16(out, 0);  // extra field
    out += nameBytes;
    return out;
}

QByteArray Entry::centralHeader() const {
    QByteArray out;
    // The fixed fields here come to 46 bytes, the figure finish() uses to work out the size of the
    // directory.
    out.reserve(46 + name.size());
    putU32(out, kCentralSignature);
    putU16(out, kVersion);  // made by
    putU16(out, kVersion);  // needed to extract
    putU16(out, 0);         // flags
    putU16(out, 0);         // stored
    putU16(out, kDosTime);
    putU16(out, kDosDate);
    putU32(out, crc);
    putU32(out, size);
    putU32(out, size);
    putU16(out, std::uint32_t(name.size()));
    putU16(out, 0);  // extra field
    putU16(out, 0);  // comment
    putU16(out, 0);  // disk number start
    putU16(out, 0);  // internal attributes
    putU32(out, 0);  // external attributes
    // Where the entry's local header begins, counted from the start of the archive.
    putU32(out, offset);
    out += name;
    return out;
}

void Zip::add(const QString& name, const QString& text) { addBytes(name, text.toUtf8()); }

void Zip::addBytes(const QString& name, const QByteArray& bytes) {
    // The offset is read before anything is appended and so points at this entry's own header. The
    // first entry is at 0; after [Content_Types].xml, a name of 19 bytes, the next begins at 49
    // plus the size of that part.
    Entry entry{.name = name.toUtf8(), .crc = _crc32(bytes), .size = std::uint32_t(bytes.size()),
                .offset = std::uint32_t(local_.size())};
    local_ += _localHeader(entry.name, entry.crc, entry.size);
    local_ += bytes;
    entries_ << entry;
}

QByteArray Zip::bytes() const {
    Zip copy = *this;  // shares the local part until finish() appends to it: one copy
    // finish() uses up the object it is called on, so it runs on the copy, and this archive can
    // still take more entries.
    return std::move(copy).finish();
}

QByteArray Zip::finish() && {
    // Has to be taken before the directory is appended, as it marks where the entries end and the
    // directory begins.
    const std::uint32_t centralAt = std::uint32_t(local_.size());
    qsizetype centralSize = 0;
    for (const Entry& e : entries_) centralSize += 46 + e.name.size();
    // The last 22 bytes are for the end record, which has no comment.
    local_.reserve(local_.size() + centralSize + 22);
    for (const Entry& e : entries_) local_ += e.centralHeader();
    putU32(local_, kEndSignature);
    putU16(local_, 0);  // this disk
    putU16(local_, 0);  // disk of the central directory
    // The count is written twice, once for this disk and once for the whole archive, which are the
    // same in an archive of one file.
    putU16(local_, std::uint32_t(entries_.size()));
    putU16(local_, std::uint32_t(entries_.size()));
    putU32(local_, std::uint32_t(centralSize));
    putU32(local_, centralAt);
    putU16(local_, 0);  // comment
    // Together with the move below this empties the object; the call needs an rvalue, which shows
    // at the call site that the archive is used up.
    entries_.clear();
    return std::move(local_);
}

// ---- XML ----

void XmlOut::text(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    // At most six bytes a unit ("&quot;"); written through a pointer, then trimmed.
    const qsizetype start = s_.size();
    // Other units need less: at most three bytes for a single unit and four for a surrogate pair,
    // which is two units. Since the room is sure to be enough, the loop writes without checking
    // it.
    s_.resize(start + 6 * n);
    char* out = s_.data() + start;
    const auto put = [&](const char* escaped, int length) {
        std::copy(escaped, escaped + length, out);
        out += length;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            // Each continue goes on with the next character of the loop, so an escaped one is not
            // written a second time. The text a<b comes out as a&lt;b.
            switch (c) {
            case u'&': put("&amp;", 5); continue;
            case u'"': put("&quot;", 6); continue;
            case u'<': put("&lt;", 4); continue;
            case u'>': put("&gt;", 4); continue;
            default: break;
            }
            // XML 1.0 allows no code point below 32 but tab, line feed and
            // carriage return: the others are dropped.
            if (c >= 32 || c == u'\t' || c == u'\n' || c == u'\r') *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c)) {
            // A valid pair is one code point; half a pair has no UTF-8 form
            // and is dropped.
            if (i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
                // Moves past the low half as well, so the pair is read once. U+1F600, for
                // instance, gives the four bytes F0 9F 98 80.
                const char32_t u = QChar::surrogateToUcs4(c, in[++i]);
                *out++ = char(0xF0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3F));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
            }
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            // A lone low half, and the two non-characters XML 1.0 forbids.
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    // Cuts the buffer back to what was written; without this the unused room would end up in the
    // XML.
    s_.resize(out - s_.constData());
}

void XmlOut::table(const DocTable& table, bool landscape) {
    static const QByteArray borders = tableBorders(QStringLiteral("single"), QStringLiteral("4"), kRule).toUtf8();
    const QList<int> widths = columnWidths(table, landscape);
    // A row may have more cells than there are widths, and the extra ones get the writer's
    // standard width instead of reading past the list.
    const auto widthAt = [&](qsizetype i) { return i < widths.size() ? widths[i] : kOtherColumn; };

    *this << "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>" << borders
          << "</w:tblPr>";
    grid(widths);

    *this << "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
    // The row is marked as a table header, so Word repeats it at the top of each page the table
    // runs onto.
    for (qsizetype j = 0; j < table.header.size(); ++j) {
        openCell(widthAt(j));
        run(table.header[j], {.bold = true});
        closeCell();
    }
    *this << "</w:tr>";

    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const QStringList& row = table.rows[i];
        // Rows count from 0, so the last of five is row 4. Struck and marked rows are looked up by
        // the same index.
        const bool bold = table.boldLast && i == table.rows.size() - 1;
        const bool struck = table.struck.contains(int(i));
        const auto mark = table.marks.constFind(int(i));
        const bool marked = mark != table.marks.cend();
        // A row without cells is written as an empty element, before any mark or strike is
        // considered.
        if (row.isEmpty()) {
            *this << "<w:tr/>";
            continue;
        }
        *this << "<w:tr>";
        for (qsizetype j = 0; j < row.size(); ++j) {
            openCell(widthAt(j));
            if (j == 0 && marked) {
                const QString word = markWord(*mark);
                // The mark keeps its own colour even in a struck row, where it is struck through
                // along with the rest.
                run(word, {.bold = true, .colour = markColour(*mark), .strike = struck});
                // A first cell that already says the word, such as " check " against CHECK, is not
                // printed again. Other text follows after two spaces, which stay visible because
                // runs preserve white space.
                if (row[j].trimmed().toUpper() != word) run(QStringLiteral("  ") + row[j], {.bold = bold, .strike = struck});
            } else {
                // Struck cells turn muted as well as crossed out. In a row that is also marked,
                // this applies from the second cell on.
                run(row[j], {.bold = bold, .colour = struck ? std::optional(kMuted) : std::nullopt, .strike = struck});
            }
            closeCell();
        }
        *this << "</w:tr>";
    }
    *this << "</w:tbl>";
}

void XmlOut::facts(const QList<DocFact>& facts) {
    // Encoded once, as it is the same for every facts table. With no lines and no left margin, the
    // labels begin at the edge of the text.
    static const QByteArray head =
        (QStringLiteral(R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)") +
         tableBorders(QStringLiteral("none"), QStringLiteral("0"), QStringLiteral("auto")) +
         QStringLiteral(R"(<w:tblCellMar><w:left w:w="0" w:type="dxa"/><w:right w:w="170" w:type="dxa"/>)"
                        R"(</w:tblCellMar></w:tblPr>)"))
            .toUtf8();
    *this << head;
    // These two widths must stay equal to those given to the cells below.
    grid({2600, 5600});
    for (const DocFact& f : facts) {
        *this << "<w:tr>";
        openCell(2600);
        run(f.label, {.colour = kMuted});
        closeCell();
        openCell(5600);
        // Only a missing value becomes a dash; a value that is present but empty leaves the cell
        // blank.
        run(f.value ? *f.value : QStringLiteral("\u2014"));
        if (f.band) run(QStringLiteral("  ") + bandWord(*f.band), {.bold = true, .colour = bandColour(*f.band)});
        closeCell();
        *this << "</w:tr>";
    }
    *this << "</w:tbl>";
}

void XmlOut::picture(const QByteArray& png, int number, bool landscape) {
    // A picture whose size cannot be read counts as 1 × 1 and is placed as a square, which also
    // keeps the division below from meeting a zero width.
    const QSize size = _pngSize(png).value_or(QSize(1, 1));
    // Each picture fills the text width, however many pixels it has. One of 1600 × 900 in portrait
    // is 6120130 wide and 3442573.125 high, written as 3442573. Doubling both sides of the
    // division adds the half that rounds it.
    const qint64 cx = landscape ? kTextEmuLandscape : kTextEmuPortrait;
    // cx × height ÷ width to the nearest whole number, halves up.
    const qint64 cy = (2 * cx * size.height() + size.width()) / (2 * qint64(size.width()));
    // The first picture is 1. The relationship is n + 2 because styles and numbering hold the
    // first two ids, as _documentRelsWith() assigns them.
    const qint64 n = number;
    *this << "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" << cx
          << "\" cy=\"" << cy << "\"/><wp:docPr id=\"" << n << "\" name=\"Chart " << n
          << "\"/><a:graphic><a:graphicData uri=\"" << kPictureNs << "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"" << n
          << "\" name=\"chart" << n << ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId"
          << n + 2
          << "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\""
          << cx << "\" cy=\"" << cy
          << "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
             "</a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// Fills `pictures` with the plots it places. Their numbers come from the length of that list, so
// the caller should pass it in empty.
void XmlOut::document(const ReportDocument& document, QList<QByteArray>& pictures) {
    const bool landscape = document.landscape;
    *this << kDeclaration << "<w:document xmlns:w=\"" << kWordNs << "\" xmlns:r=\"" << kOfficeRels
          << "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
             " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:pic=\""
          << kPictureNs << "\"><w:body>";

    // A stamp of white space alone is left out; any other is written as given, without trimming.
    if (document.stamp && !document.stamp->trimmed().isEmpty()) {
        openP();
        run(*document.stamp, {.bold = true, .colour = kAccent});
        closeP();
    }
    para(document.title, u"Heading1");
    para(document.subtitle, u"Subtitle");

    // One overload for each kind of block. There is no catch-all, so a new kind in DocBlock does
    // not compile until it is handled here.
    struct Writer {
        XmlOut& x;
        QList<QByteArray>& pictures;
        bool landscape;

        void operator()(const DocHeading& h) const {
            static const QString styles[] = {QStringLiteral("Heading1"), QStringLiteral("Heading2"), QStringLiteral("Heading3")};
            // Levels are held to 1..3 before they index the array: level 2 takes Heading2, while 0
            // gives Heading1 and 5 gives Heading3.
            x.para(h.text, styles[std::clamp(h.level, 1, 3) - 1]);
        }
        void operator()(const DocNote& n) const { x.para(n.text, u"Caption"); }
        void operator()(const DocBullets& b) const {
            if (b.items.isEmpty()) x.para(QStringLiteral("None"), u"Caption");
            for (const DocBullet& item : b.items) {
                x.openP(u"ListParagraph", true);
                if (item.lead) {
                    x.run(*item.lead, {.bold = true});
                    // The gap is a run of its own and so is not bold like the lead word.
                    x.run(QStringLiteral("  "));
                }
                x.run(item.text);
                if (item.detail) x.run(QStringLiteral("  ") + *item.detail, {.colour = kMuted});
                x.closeP();
            }
        }
        void operator()(const DocFacts& f) const {
            x.facts(f.facts);
            // Word joins two tables that follow each other directly; the empty paragraph keeps
            // this one apart from a table in the next block.
            x << "<w:p/>";
        }
        void operator()(const DocTable& t) const {
            x.table(t, landscape);
            x << "<w:p/>";
        }
        void operator()(const DocPlot& p) const {
            x.para(p.caption, u"Caption");
            // The size is tested as well as the presence, so a picture without a readable PNG
            // header gives way to the table with the same data.
            if (p.png && _pngSize(*p.png)) {
                // Has to come before the call below, which takes the new length of the list as the
                // picture's number: the first plot placed is 1.
                pictures << *p.png;
                x.picture(*p.png, int(pictures.size()), landscape);
            } else {
                x.table(p.table, landscape);
            }
            x << "<w:p/>";
        }
        void operator()(const DocChart& c) const {
            // The chart's picture is for the PDF and the PNG sheet; Word gets its table.
            x.para(c.caption, u"Caption");
            x.table(c.table, landscape);
            x << "<w:p/>";
        }
    };
    const Writer writer{*this, pictures, landscape};
    // Blocks are written in list order, which therefore also numbers the pictures.
    for (const DocBlock& block : document.blocks) std::visit(writer, block);

    // An ordinary last paragraph of the text, not a page footer that Word repeats.
    para(document.footer, u"Caption");
    // The section properties must be the last child of the body. For landscape the page's width
    // and height change places in addition to the orient attribute.
    if (landscape) {
        *this << "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>";
    } else {
        *this << "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>";
    }
    *this << "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"708\""
             " w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

QString _xml(const QString& text) {
    QByteArray out;
    XmlOut(out).text(text);
    return QString::fromUtf8(out);
}

QString _run(const QString& text, const RunStyle& style) {
    QByteArray out;
    XmlOut(out).run(text, style);
    return QString::fromUtf8(out);
}

// The runs must be finished markup, as _run() returns it; they are copied in without escaping.
QString _paraRuns(const QStringList& runs, const std::optional<QString>& style, bool bullet) {
    if (runs.isEmpty() && !style && !bullet) return kEmptyPara;
    QByteArray out;
    XmlOut x(out);
    // A style that is present but empty writes no style element, yet gives an open and a close tag
    // instead of the short form above.
    x.openP(style ? QStringView(*style) : QStringView(), bullet);
    // Converted to UTF-8 first, so that the bytes are appended whole. Passed as text, the run
    // would go to the ASCII overload and lose its other letters.
    for (const QString& r : runs) x << r.toUtf8();
    x.closeP();
    return QString::fromUtf8(out);
}

QString _para(const QString& text, const std::optional<QString>& style) {
    QByteArray out;
    // A missing style and an empty one give the same paragraph here.
    XmlOut(out).para(text, style ? QStringView(*style) : QStringView());
    return QString::fromUtf8(out);
}

QString _cellRuns(const QStringList& runs, int width) {
    QByteArray out;
    XmlOut x(out);
    x.openCell(width);
    // As in _paraRuns(), the runs are markup already and share the cell's single paragraph.
    for (const QString& r : runs) x << r.toUtf8();
    x.closeCell();
    return QString::fromUtf8(out);
}

QString _grid(const QList<int>& widths) {
    QByteArray out;
    XmlOut(out).grid(widths);
    return QString::fromUtf8(out);
}

QString _table(const DocTable& table, bool landscape) {
    QByteArray out;
    XmlOut(out).table(table, landscape);
    return QString::fromUtf8(out);
}

QString _facts(const QList<DocFact>& facts) {
    QByteArray out;
    XmlOut(out).facts(facts);
    return QString::fromUtf8(out);
}

std::optional<QSize> _pngSize(const QByteArray& png) {
    // 24 bytes cover the 8-byte signature, the length and name of the first chunk, and the two
    // sides. Of the signature only the letters in bytes 1 to 3 are compared.
    if (png.size() < 24 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G') return std::nullopt;
    const auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData()) + at;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    };
    // PNG stores its numbers with the high byte first; the width is at byte 16 and the height at
    // byte 20.
    const std::uint32_t width = be32(16), height = be32(20);
    // A PNG's sides stop at 2^31 - 1; beyond that it is no picture we place.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return std::nullopt;
    return QSize(int(width), int(height));
}

QString _picture(const QByteArray& png, int number, bool landscape) {
    QByteArray out;
    XmlOut(out).picture(png, number, landscape);
    return QString::fromUtf8(out);
}

QString _documentRelsWith(int pictures) {
    // Targets are relative to the word folder, where the document part lies.
    QString out = kDeclaration + QStringLiteral(R"(<Relationships xmlns=")") + kRelationshipsNs +
                  QStringLiteral(R"("><Relationship Id="rId1" Type=")") + kOfficeRels +
                  QStringLiteral(R"(/styles" Target="styles.xml"/><Relationship Id="rId2" Type=")") + kOfficeRels +
                  QStringLiteral(R"(/numbering" Target="numbering.xml"/>)");
    for (int i = 1; i <= pictures; ++i) {
        // For two pictures this adds rId3 for chart1.png and rId4 for chart2.png, the same ids
        // that picture() embeds.
        out += QStringLiteral(R"(<Relationship Id="rId%1" Type=")").arg(i + 2) + kOfficeRels +
               QStringLiteral(R"(/image" Target="media/chart%1.png"/>)").arg(i);
    }
    return out + QStringLiteral("</Relationships>");
}

namespace {
QByteArray documentBytes(const ReportDocument& document, QList<QByteArray>& pictures) {
    QByteArray out;
    // Generously: pages of the reserve that stay unused are never touched.
    out.reserve(32768 + 2048 * document.blocks.size());
    XmlOut(out).document(document, pictures);
    return out;
}
}  // namespace

QString _document(const ReportDocument& document, QList<QByteArray>& pictures) {
    return QString::fromUtf8(documentBytes(document, pictures));
}

}  // namespace detail

QByteArray docxBytes(const ReportDocument& document) {
    using namespace detail;
    // The parts that never change, encoded once.
    static const struct {
        // The functions are named in full because inside this struct the plain names mean its own
        // members. They run once, on the first export.
        QByteArray contentTypes = detail::contentTypes().toUtf8();
        QByteArray packageRels = detail::packageRels().toUtf8();
        QByteArray styles = detail::styles().toUtf8();
        QByteArray numbering = detail::numbering().toUtf8();
    } fixed;
    QList<QByteArray> pictures;
    // Must come before the list of parts, where the relationships need the final number of
    // pictures.
    const QByteArray body = documentBytes(document, pictures);
    const QList<std::pair<QString, QByteArray>> parts = {
        {QStringLiteral("[Content_Types].xml"), fixed.contentTypes},
        {QStringLiteral("_rels/.rels"), fixed.packageRels},
        {QStringLiteral("word/_rels/document.xml.rels"), _documentRelsWith(int(pictures.size())).toUtf8()},
        {QStringLiteral("word/styles.xml"), fixed.styles},
        {QStringLiteral("word/numbering.xml"), fixed.numbering},
        {QStringLiteral("word/document.xml"), body},
    };
    // The whole archive in one buffer, sized up front.
    qsizetype size = 22;
    // Each entry has a local header of 30 bytes and a directory record of 46, and its name stands
    // in both. The names are ASCII, so their length in characters is their length in bytes.
    for (const auto& [name, data] : parts) size += 30 + 46 + 2 * name.size() + data.size();
    // 24 bytes hold a media name with up to four digits: word/media/chart1.png has 21, and
    // chart9999.png brings it to 24.
    for (const QByteArray& p : pictures) size += 30 + 46 + 2 * 24 + p.size();

    Zip zip;
    zip.reserve(size);
    for (const auto& [name, data] : parts) zip.addBytes(name, data);
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        // The list counts from 0 and the file names from 1, in step with the relationship targets.
        zip.addBytes(QStringLiteral("word/media/chart%1.png").arg(i + 1), pictures[i]);
    }
    return std::move(zip).finish();
}

}  // namespace qrd::report_docx
