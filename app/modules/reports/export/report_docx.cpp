#include "app/modules/reports/export/report_docx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace qrd::report_docx {
namespace detail {

namespace {

// ---- numbers of the ZIP records ----

void putU16(QByteArray& out, std::uint32_t value) {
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
constexpr std::uint32_t kVersion = 20;
constexpr std::uint32_t kDosTime = 0;       // 00:00:00
constexpr std::uint32_t kDosDate = 0x5C21;  // 1 January 2026

// Eight tables derived from the byte table, so that the checksum takes
// eight bytes a step; the value is the same as byte by byte.
struct CrcSlices {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    CrcSlices() {
        const std::uint32_t* base = _crcTable();
        for (int i = 0; i < 256; ++i) t[0][i] = base[i];
        for (int k = 1; k < 8; ++k) {
            for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

const CrcSlices& crcSlices() {
    static const CrcSlices slices;
    return slices;
}

// ---- the fixed parts ----

const QString kDeclaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOfficeRels = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kPictureNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");

const QString kAccent = QStringLiteral("B23A2A");
const QString kAmber = QStringLiteral("7A4E00");
const QString kGreen = QStringLiteral("1F7A43");
const QString kMuted = QStringLiteral("6B6961");
const QString kRule = QStringLiteral("D4D2CA");

constexpr int kTextWidthPortrait = 9638;
constexpr int kTextWidthLandscape = 14570;
constexpr qint64 kTextEmuPortrait = 6120130;
constexpr qint64 kTextEmuLandscape = 9251950;
constexpr int kFirstColumn = 3200;
constexpr int kOtherColumn = 1600;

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

QString packageRels() {
    return kDeclaration + QStringLiteral(R"(<Relationships xmlns=")") + kRelationshipsNs +
           QStringLiteral(R"("><Relationship Id="rId1" Type=")") + kOfficeRels +
           QStringLiteral(R"(/officeDocument" Target="word/document.xml"/></Relationships>)");
}

// A paragraph style based on Normal and shown among the quick styles.
QString paragraphStyle(const QString& id, const QString& name, const QString& pPr, const QString& rPr) {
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
    return QStringLiteral(R"(<w:spacing w:before="%1" w:after="%2"/><w:outlineLvl w:val="%3"/>)")
        .arg(before)
        .arg(after)
        .arg(outline);
}

QString styles() {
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
    out += paragraphStyle(QStringLiteral("Subtitle"), QStringLiteral("Subtitle"), QStringLiteral(R"(<w:spacing w:after="240"/>)"),
                          QStringLiteral(R"(<w:color w:val="6B6961"/><w:sz w:val="22"/>)"));
    out += paragraphStyle(QStringLiteral("Caption"), QStringLiteral("caption"), QString(),
                          QStringLiteral(R"(<w:i/><w:color w:val="6B6961"/><w:sz w:val="18"/>)"));
    out += paragraphStyle(QStringLiteral("ListParagraph"), QStringLiteral("List Paragraph"),
                          QStringLiteral(R"(<w:ind w:left="360"/><w:contextualSpacing/>)"), QString());
    out += QStringLiteral(
        R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblCellMar>)"
        R"(<w:top w:w="40" w:type="dxa"/><w:left w:w="80" w:type="dxa"/><w:bottom w:w="40" w:type="dxa"/>)"
        R"(<w:right w:w="80" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)");
    return out + QStringLiteral("</w:styles>");
}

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
    for (int i = 0; i < table.header.size(); ++i) out << (i == 0 ? kFirstColumn : kOtherColumn);
    return out;
}

QString tableBorders(const QString& value, const QString& size, const QString& colour) {
    const QString attrs = QStringLiteral(R"( w:val="%1" w:sz="%2" w:space="0" w:color="%3"/>)").arg(value, size, colour);
    QString out = QStringLiteral("<w:tblBorders>");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += QStringLiteral("<w:") + QLatin1String(side) + attrs;
    }
    return out + QStringLiteral("</w:tblBorders>");
}

QString captionPara(const QString& caption) { return _para(caption, QStringLiteral("Caption")); }

const QString kEmptyPara = QStringLiteral("<w:p/>");

}  // namespace

// ---- CRC-32 ----

const std::uint32_t* _crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
            t[i] = c;
        }
        return t;
    }();
    return table.data();
}

std::uint32_t _crc32(const QByteArray& data) {
    const auto& t = crcSlices().t;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype n = data.size();
    std::uint32_t crc = 0xFFFFFFFFu;
    while (n >= 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) crc = t[0][(*p++ ^ crc) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// ---- ZIP ----

QByteArray _localHeader(const QByteArray& nameBytes, std::uint32_t crc, std::uint32_t size) {
    QByteArray out;
    out.reserve(30 + nameBytes.size());
    putU32(out, kLocalSignature);
    putU16(out, kVersion);
    putU16(out, 0);  // flags
    putU16(out, 0);  // stored
    putU16(out, kDosTime);
    putU16(out, kDosDate);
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
    putU32(out, offset);
    out += name;
    return out;
}

void Zip::add(const QString& name, const QString& text) { addBytes(name, text.toUtf8()); }

void Zip::addBytes(const QString& name, const QByteArray& bytes) {
    Entry entry{.name = name.toUtf8(), .crc = _crc32(bytes), .size = std::uint32_t(bytes.size()),
                .offset = std::uint32_t(local_.size())};
    local_ += _localHeader(entry.name, entry.crc, entry.size);
    local_ += bytes;
    entries_ << entry;
}

QByteArray Zip::bytes() const {
    QByteArray central;
    for (const Entry& e : entries_) central += e.centralHeader();
    QByteArray out;
    out.reserve(local_.size() + central.size() + 22);
    out += local_;
    out += central;
    putU32(out, kEndSignature);
    putU16(out, 0);  // this disk
    putU16(out, 0);  // disk of the central directory
    putU16(out, std::uint32_t(entries_.size()));
    putU16(out, std::uint32_t(entries_.size()));
    putU32(out, std::uint32_t(central.size()));
    putU32(out, std::uint32_t(local_.size()));
    putU16(out, 0);  // comment
    return out;
}

// ---- XML ----

QString _xml(const QString& text) {
    // Most texts need nothing: hand them back as they are.
    const auto needsWork = [](char16_t c) {
        return c == u'&' || c == u'"' || c == u'<' || c == u'>' || (c < 32 && c != u'\t' && c != u'\n' && c != u'\r') ||
               c >= 0xD800;
    };
    qsizetype first = 0;
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    while (first < n && !needsWork(data[first].unicode())) ++first;
    if (first == n) return text;

    QString out;
    out.reserve(n + 16);
    out.append(data, first);
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = data[i].unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        default: break;
        }
        if (c < 32 && c != u'\t' && c != u'\n' && c != u'\r') continue;
        // XML 1.0 allows neither U+FFFE nor U+FFFF, and half a surrogate
        // pair has no UTF-8 form: either would make the whole file unreadable.
        if (c == 0xFFFE || c == 0xFFFF) continue;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(data[i + 1].unicode())) {
                out += data[i];
                out += data[++i];
            }
            continue;
        }
        if (QChar::isLowSurrogate(c)) continue;
        out += data[i];
    }
    return out;
}

QString _run(const QString& text, const RunStyle& style) {
    QString out = QStringLiteral("<w:r>");
    if (style.bold || style.strike || style.colour) {
        out += QStringLiteral("<w:rPr>");
        if (style.bold) out += QStringLiteral("<w:b/>");
        if (style.strike) out += QStringLiteral("<w:strike/>");
        if (style.colour) out += QStringLiteral(R"(<w:color w:val=")") + *style.colour + QStringLiteral(R"("/>)");
        out += QStringLiteral("</w:rPr>");
    }
    const QString escaped = _xml(text);
    if (escaped.isEmpty()) {
        out += QStringLiteral(R"(<w:t xml:space="preserve"/>)");
    } else {
        out += QStringLiteral(R"(<w:t xml:space="preserve">)") + escaped + QStringLiteral("</w:t>");
    }
    return out + QStringLiteral("</w:r>");
}

QString _paraRuns(const QStringList& runs, const std::optional<QString>& style, bool bullet) {
    if (runs.isEmpty() && !style && !bullet) return kEmptyPara;
    QString out = QStringLiteral("<w:p>");
    if (style || bullet) {
        out += QStringLiteral("<w:pPr>");
        if (style) out += QStringLiteral(R"(<w:pStyle w:val=")") + *style + QStringLiteral(R"("/>)");
        if (bullet) out += QStringLiteral(R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)");
        out += QStringLiteral("</w:pPr>");
    }
    for (const QString& run : runs) out += run;
    return out + QStringLiteral("</w:p>");
}

QString _para(const QString& text, const std::optional<QString>& style) {
    return _paraRuns(text.isEmpty() ? QStringList() : QStringList{_run(text)}, style);
}

QString _cellRuns(const QStringList& runs, int width) {
    return QStringLiteral(R"(<w:tc><w:tcPr><w:tcW w:w="%1" w:type="dxa"/></w:tcPr>)").arg(width) + _paraRuns(runs) +
           QStringLiteral("</w:tc>");
}

QString _grid(const QList<int>& widths) {
    if (widths.isEmpty()) return QStringLiteral("<w:tblGrid/>");
    QString out = QStringLiteral("<w:tblGrid>");
    for (int w : widths) out += QStringLiteral(R"(<w:gridCol w:w="%1"/>)").arg(w);
    return out + QStringLiteral("</w:tblGrid>");
}

QString _table(const DocTable& table, bool landscape) {
    const QList<int> widths = columnWidths(table, landscape);
    const auto widthAt = [&](qsizetype i) { return i < widths.size() ? widths[i] : kOtherColumn; };

    QString out = QStringLiteral(R"(<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/>)") +
                  tableBorders(QStringLiteral("single"), QStringLiteral("4"), kRule) + QStringLiteral("</w:tblPr>") +
                  _grid(widths);

    out += QStringLiteral("<w:tr><w:trPr><w:tblHeader/></w:trPr>");
    for (qsizetype j = 0; j < table.header.size(); ++j) {
        out += _cellRuns({_run(table.header[j], {.bold = true})}, widthAt(j));
    }
    out += QStringLiteral("</w:tr>");

    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const QStringList& row = table.rows[i];
        const bool bold = table.boldLast && i == table.rows.size() - 1;
        const bool struck = table.struck.contains(int(i));
        const auto mark = table.marks.constFind(int(i));
        const bool marked = mark != table.marks.cend();
        out += row.isEmpty() ? QStringLiteral("<w:tr/>") : QStringLiteral("<w:tr>");
        for (qsizetype j = 0; j < row.size(); ++j) {
            QStringList runs;
            if (j == 0 && marked) {
                const QString word = markWord(*mark);
                runs << _run(word, {.bold = true, .colour = markColour(*mark), .strike = struck});
                if (row[j].trimmed().toUpper() != word) {
                    runs << _run(QStringLiteral("  ") + row[j], {.bold = bold, .strike = struck});
                }
            } else {
                runs << _run(row[j], {.bold = bold, .colour = struck ? std::optional(kMuted) : std::nullopt, .strike = struck});
            }
            out += _cellRuns(runs, widthAt(j));
        }
        if (!row.isEmpty()) out += QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

QString _facts(const QList<DocFact>& facts) {
    QString out = QStringLiteral(R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)") +
                  tableBorders(QStringLiteral("none"), QStringLiteral("0"), QStringLiteral("auto")) +
                  QStringLiteral(R"(<w:tblCellMar><w:left w:w="0" w:type="dxa"/><w:right w:w="170" w:type="dxa"/>)"
                                 R"(</w:tblCellMar></w:tblPr>)") +
                  _grid({2600, 5600});
    for (const DocFact& f : facts) {
        QStringList value{_run(f.value ? *f.value : QStringLiteral("\u2014"))};
        if (f.band) value << _run(QStringLiteral("  ") + bandWord(*f.band), {.bold = true, .colour = bandColour(*f.band)});
        out += QStringLiteral("<w:tr>") + _cellRuns({_run(f.label, {.colour = kMuted})}, 2600) + _cellRuns(value, 5600) +
               QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

std::optional<QSize> _pngSize(const QByteArray& png) {
    if (png.size() < 24 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G') return std::nullopt;
    const auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData()) + at;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    };
    const std::uint32_t width = be32(16), height = be32(20);
    // QSize holds ints: a header beyond that range is no picture we place.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return std::nullopt;
    return QSize(int(width), int(height));
}

QString _picture(const QByteArray& png, int number, bool landscape) {
    const QSize size = _pngSize(png).value_or(QSize(1, 1));
    const qint64 cx = landscape ? kTextEmuLandscape : kTextEmuPortrait;
    // cx × height ÷ width to the nearest whole number, halves up.
    const qint64 cy = (2 * cx * size.height() + size.width()) / (2 * qint64(size.width()));
    const QString n = QString::number(number);
    const QString extent = QStringLiteral(R"(cx="%1" cy="%2")").arg(cx).arg(cy);
    return QStringLiteral(R"(<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent )") +
           extent + QStringLiteral(R"(/><wp:docPr id=")") + n + QStringLiteral(R"(" name="Chart )") + n +
           QStringLiteral(R"("/><a:graphic><a:graphicData uri=")") + kPictureNs +
           QStringLiteral(R"("><pic:pic><pic:nvPicPr><pic:cNvPr id=")") + n + QStringLiteral(R"(" name="chart)") + n +
           QStringLiteral(R"(.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId)") +
           QString::number(number + 2) +
           QStringLiteral(R"("/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext )") +
           extent +
           QStringLiteral(R"(/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>)"
                          R"(</a:graphic></wp:inline></w:drawing></w:r></w:p>)");
}

QString _documentRelsWith(int pictures) {
    QString out = kDeclaration + QStringLiteral(R"(<Relationships xmlns=")") + kRelationshipsNs +
                  QStringLiteral(R"("><Relationship Id="rId1" Type=")") + kOfficeRels +
                  QStringLiteral(R"(/styles" Target="styles.xml"/><Relationship Id="rId2" Type=")") + kOfficeRels +
                  QStringLiteral(R"(/numbering" Target="numbering.xml"/>)");
    for (int i = 1; i <= pictures; ++i) {
        out += QStringLiteral(R"(<Relationship Id="rId%1" Type=")").arg(i + 2) + kOfficeRels +
               QStringLiteral(R"(/image" Target="media/chart%1.png"/>)").arg(i);
    }
    return out + QStringLiteral("</Relationships>");
}

QString _document(const ReportDocument& document, QList<QByteArray>& pictures) {
    const bool landscape = document.landscape;
    QString out;
    out.reserve(64 * 1024);
    out += kDeclaration + QStringLiteral(R"(<w:document xmlns:w=")") + kWordNs + QStringLiteral(R"(" xmlns:r=")") +
           kOfficeRels +
           QStringLiteral(R"(" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
                          R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic=")") +
           kPictureNs + QStringLiteral(R"("><w:body>)");

    if (document.stamp && !document.stamp->trimmed().isEmpty()) {
        out += _paraRuns({_run(*document.stamp, {.bold = true, .colour = kAccent})});
    }
    out += _para(document.title, QStringLiteral("Heading1"));
    out += _para(document.subtitle, QStringLiteral("Subtitle"));

    struct Writer {
        QString& out;
        QList<QByteArray>& pictures;
        bool landscape;

        void operator()(const DocHeading& h) const {
            const int level = std::clamp(h.level, 1, 3);
            out += _para(h.text, QStringLiteral("Heading") + QString::number(level));
        }
        void operator()(const DocNote& n) const { out += captionPara(n.text); }
        void operator()(const DocBullets& b) const {
            if (b.items.isEmpty()) out += captionPara(QStringLiteral("None"));
            for (const DocBullet& item : b.items) {
                QStringList runs;
                if (item.lead) runs << _run(*item.lead, {.bold = true}) << _run(QStringLiteral("  "));
                runs << _run(item.text);
                if (item.detail) runs << _run(QStringLiteral("  ") + *item.detail, {.colour = kMuted});
                out += _paraRuns(runs, QStringLiteral("ListParagraph"), true);
            }
        }
        void operator()(const DocFacts& f) const { out += _facts(f.facts) + kEmptyPara; }
        void operator()(const DocTable& t) const { out += _table(t, landscape) + kEmptyPara; }
        void operator()(const DocPlot& p) const {
            out += captionPara(p.caption);
            if (p.png && _pngSize(*p.png)) {
                pictures << *p.png;
                out += _picture(*p.png, int(pictures.size()), landscape);
            } else {
                out += _table(p.table, landscape);
            }
            out += kEmptyPara;
        }
        void operator()(const DocChart& c) const {
            // The chart's picture is for the PDF and the PNG sheet; Word gets its table.
            out += captionPara(c.caption) + _table(c.table, landscape) + kEmptyPara;
        }
    };
    const Writer writer{out, pictures, landscape};
    for (const DocBlock& block : document.blocks) std::visit(writer, block);

    out += _para(document.footer, QStringLiteral("Caption"));
    out += landscape ? QStringLiteral(R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)")
                     : QStringLiteral(R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)");
    out += QStringLiteral(R"(<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="708")"
                          R"( w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)");
    return out;
}

}  // namespace detail

QByteArray docxBytes(const ReportDocument& document) {
    using namespace detail;
    Zip zip;
    QList<QByteArray> pictures;
    const QString body = _document(document, pictures);
    zip.add(QStringLiteral("[Content_Types].xml"), contentTypes());
    zip.add(QStringLiteral("_rels/.rels"), packageRels());
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), _documentRelsWith(int(pictures.size())));
    zip.add(QStringLiteral("word/styles.xml"), styles());
    zip.add(QStringLiteral("word/numbering.xml"), numbering());
    zip.add(QStringLiteral("word/document.xml"), body);
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        zip.addBytes(QStringLiteral("word/media/chart%1.png").arg(i + 1), pictures[i]);
    }
    return zip.bytes();
}

}  // namespace qrd::report_docx
