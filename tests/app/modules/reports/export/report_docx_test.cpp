/*
 * Writes documents to .docx bytes, opens the result with the test zip reader and compares the
 * parts with expected XML, mostly character for character. A typical test goes from minimal() or a
 * report_samples document through archiveOf and partText to a string search, or to rowsOfTableWith
 * when single table rows matter. The helpers cell and run spell out the expected XML without
 * calling the writer, so a mistake in the writer is not repeated in the expectation. Other tests
 * call the writer's inner functions directly for checksums, zip records, escaping and picture
 * sizes. The last two require equal bytes from equal documents and pin one archive by its hash.
 */
#include "app/modules/reports/export/report_docx.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/report_samples.h"
#include "tests/app/modules/reports/export/zip_reader.h"

namespace qrd {
namespace {

using namespace report_docx;
using namespace report_docx::detail;

// The order counts, because the names are compared as a list. It is the order in which the parts
// stand in the archive; pictures come after them.
const QStringList kParts = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                            "word/styles.xml", "word/numbering.xml", "word/document.xml"};

// A PNG header of the given size, as far as the writer reads it, and a
// little more. The bytes are not a whole picture.
QByteArray pngHeader(quint32 width, quint32 height) {
    // The length is passed because the literal contains NUL bytes, which would otherwise end it.
    // The 16 bytes are the 8 byte signature, the 4 byte chunk length and the chunk name, so the
    // width starts at byte 16 and the height at byte 20.
    QByteArray out("\x89PNG\r\n\x1a\n\x00\x00\x00\x0DIHDR", 16);
    for (quint32 v : {width, height}) {
        // PNG stores numbers with the highest byte first: a width of 400 becomes 00 00 01 90.
        for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
    }
    out.append("\x08\x02\x00\x00\x00", 5);
    return out;
}

// Each test that goes through here also checks that the archive can be read. EXPECT is used
// because ASSERT returns without a value and does not compile in a function that has to return
// one.
zip_test::ReadArchive archiveOf(const ReportDocument& doc) {
    zip_test::ReadArchive archive = zip_test::readZip(docxBytes(doc));
    EXPECT_EQ(archive.error, QString());
    return archive;
}

// A missing part is recorded as a failure and then read as an empty text, so the test carries on
// without touching an absent value.
QString partText(const zip_test::ReadArchive& archive, const QString& name) {
    const auto data = archive.data(name);
    EXPECT_TRUE(data) << name.toStdString();
    return data ? QString::fromUtf8(*data) : QString();
}

QString documentXml(const ReportDocument& doc) { return partText(archiveOf(doc), "word/document.xml"); }

// The smallest document the writer tests build on. It still has a title, a subtitle and a footer,
// so their paragraphs surround the given blocks in the output.
ReportDocument minimal(QList<DocBlock> blocks, bool landscape = false) {
    return ReportDocument{.landscape = landscape, .title = "T", .subtitle = "S", .blocks = std::move(blocks),
                          .footer = "F", .baseName = "b"};
}

// The runs are filled in last. A percent sign in them, as in "WITHIN 10%", is therefore not
// searched for place markers.
QString cell(int width, const QString& runs) {
    return QStringLiteral(R"(<w:tc><w:tcPr><w:tcW w:w="%1" w:type="dxa"/></w:tcPr><w:p>%2</w:p></w:tc>)").arg(width).arg(runs);
}

// Without properties there is no w:rPr element, and an empty text closes its element at once, as
// the writer does it. The text is inserted as it stands, so a caller has to pass it already
// escaped.
QString run(const QString& text, const QString& props = QString()) {
    return "<w:r>" + (props.isEmpty() ? QString() : "<w:rPr>" + props + "</w:rPr>") +
           (text.isEmpty() ? QStringLiteral(R"(<w:t xml:space="preserve"/>)")
                           : QStringLiteral(R"(<w:t xml:space="preserve">)") + text + "</w:t>") +
           "</w:r>";
}

// The rows of the first table of the text that holds `needle`, each row's XML.
QStringList rowsOfTableWith(const QString& xml, const QString& needle) {
    // The match is lazy and ends at the first closing tag, which works because tables are not
    // nested here. By default the dot does not match a line feed, so the pattern also relies on
    // the XML being a single line.
    static const QRegularExpression table(QStringLiteral("<w:tbl>.*?</w:tbl>"));
    // The bracket directly after the name keeps this from matching the row's property element,
    // whose name starts with the same letters.
    static const QRegularExpression row(QStringLiteral("<w:tr>.*?</w:tr>"));
    for (auto t = table.globalMatch(xml); t.hasNext();) {
        const QString found = t.next().captured();
        // The searched text may stand in any cell of the table, header included; the caller still
        // gets all the rows.
        if (!found.contains(needle)) continue;
        QStringList out;
        for (auto r = row.globalMatch(found); r.hasNext();) out << r.next().captured();
        return out;
    }
    // An empty list makes the row count check of the caller fail when no table matches.
    return {};
}

// ---- the container ----

TEST(DocxCrc, PublishedValuesAndEveryLength) {
    EXPECT_EQ(_crc32("123456789"), 0xCBF43926u) << "the check value of CRC-32";
    EXPECT_EQ(_crc32(QByteArray()), 0u);
    // Entry 128 is the reversed polynomial itself: the single set bit moves down for seven steps,
    // and the eighth step shifts it out and applies the polynomial.
    EXPECT_EQ(_crcTable()[1], 0x77073096u);
    EXPECT_EQ(_crcTable()[128], 0xEDB88320u);
    EXPECT_EQ(_crcTable()[255], 0x2D02EF8Du);
    EXPECT_EQ(_crc32ByTable("123456789"), 0xCBF43926u);
    // Lengths around every step of the table and the folding paths (16
    // bytes, 64 bytes, the tail after them), from unaligned starts, with
    // every byte value.
    QByteArray data;
    // 131 is odd, so 256 consecutive positions go through all 256 byte values. The i / 256 term
    // shifts each block, so the blocks are not copies of each other.
    for (int i = 0; i < 5000; ++i) data.append(char((i * 131 + i / 256 + 7) & 0xFF));
    // The start offsets shift the data away from an aligned address. The furthest slice ends at 3
    // + 4099 = 4102, inside the 5000 bytes, so mid never returns a shortened part.
    for (int start : {0, 1, 3}) {
        for (int length : {1, 7, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 300, 1023, 4099}) {
            const QByteArray part = data.mid(start, length);
            // A plain bit by bit checksum from the test support is the reference for both
            // implementations. They have to agree with it, and so with each other, whichever of
            // them does the work.
            EXPECT_EQ(_crc32(part), zip_test::bitwiseCrc32(part)) << start << "+" << length;
            EXPECT_EQ(_crc32ByTable(part), zip_test::bitwiseCrc32(part)) << start << "+" << length;
        }
    }
}

// Covers a text entry, a binary entry and an empty one, first through the reader and then as raw
// header bytes. The non-ASCII letters in the text and in the second name make character counts and
// byte counts differ.
TEST(DocxZip, RecordsReadBackFieldByField) {
    Zip zip;
    zip.add("a.xml", QStringLiteral("<a>é</a>"));
    zip.addBytes(QStringLiteral("media/bild-ü.png"), QByteArray("\x00\x01\x02", 3));
    zip.addBytes("empty", QByteArray());
    const QByteArray bytes = zip.bytes();
    // bytes() closes a copy with the directory and the end record. Were it to append them to the
    // archive itself, the second call would return more than the first.
    EXPECT_EQ(zip.bytes(), bytes) << "finishing a copy leaves the archive as it was";

    const zip_test::ReadArchive archive = zip_test::readZip(bytes);
    ASSERT_EQ(archive.error, QString());
    ASSERT_EQ(archive.names(), (QStringList{"a.xml", QStringLiteral("media/bild-ü.png"), "empty"}));
    EXPECT_EQ(archive.entries[0].data, QByteArray("<a>\xC3\xA9</a>")) << "UTF-8 without a byte order mark";
    EXPECT_EQ(archive.entries[1].data, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(archive.entries[2].data, QByteArray());
    EXPECT_EQ(archive.entries[0].offset, 0u);
    // The second entry starts after the first one's fixed header of 30 bytes, its name of 5 and
    // its data of 9, so at 44. The data has 8 characters but 9 bytes, because é takes two in
    // UTF-8.
    EXPECT_EQ(archive.entries[1].offset, 30u + 5 + 9);
    // The name is counted in bytes, not characters.
    EXPECT_EQ(bytes.mid(30 + 5 + 9 + 26, 2), QByteArray("\x11\x00", 2));

    // The sizes before and after compression are both 3, since entries are stored as they are. The
    // time and date fields are constants, not the clock, which keeps the output repeatable. The
    // name counts 17 bytes for its 16 characters, hence 0x11. The twelve zero bytes hold the empty
    // extra field, comment, disk number and attributes, and 0x2C is the offset 44 from above.
    EXPECT_EQ(zip.entries()[1].centralHeader(),
              QByteArray("PK\x01\x02\x14\x00\x14\x00\x00\x00\x00\x00\x00\x00\x21\x5C", 16) +
                  QByteArray::fromHex("7f895408") /* the CRC of 00 01 02, little-endian */ +
                  QByteArray("\x03\x00\x00\x00\x03\x00\x00\x00\x11\x00", 10) + QByteArray(12, '\0') +
                  QByteArray("\x2C\x00\x00\x00", 4) + QString("media/bild-ü.png").toUtf8());
    // Four different bytes in the checksum reveal the byte order: 01020304 has to appear as 04 03
    // 02 01. The result is 31 bytes long, 30 fixed and one for the name.
    EXPECT_EQ(_localHeader("n", 0x01020304u, 5),
              QByteArray("PK\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x5C\x04\x03\x02\x01\x05\x00\x00\x00\x05\x00\x00\x00"
                         "\x01\x00\x00\x00n",
                         31));
}

// With no entries the archive is just the end record: 4 bytes of signature and 18 of counts, sizes
// and offsets, all zero. That is still a valid empty zip.
TEST(DocxZip, EmptyArchiveIsItsEndRecord) {
    EXPECT_EQ(Zip().bytes(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

// ---- the package ----

TEST(DocxPackage, DocumentWithoutPlotsHasSixEntriesAndTwoRelationships) {
    // The hourly document has no plots, so it gives the smallest package.
    const zip_test::ReadArchive archive =
        archiveOf(report_document::hourlyReportDocument(report_samples::hourlyReport(), true, ""));
    EXPECT_EQ(archive.names(), kParts);
    const QString rels = partText(archive, "word/_rels/document.xml.rels");
    // Styles and numbering take rId1 and rId2 in each document. Pictures are numbered from rId3
    // on, so adding a fixed relationship here would move the ids in the picture tests.
    EXPECT_EQ(rels,
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
              R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"
              R"(</Relationships>)");
    EXPECT_EQ(partText(archive, "_rels/.rels"),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
              R"(</Relationships>)");
    EXPECT_FALSE(partText(archive, "word/document.xml").contains("<w:drawing>"));
}

TEST(DocxPackage, EveryPartIsOneLineOfWellFormedXml) {
    // Both pictures are real enough to be placed, so the drawing elements and their namespace
    // prefixes are checked as well.
    const zip_test::ReadArchive archive =
        archiveOf(report_samples::everyBlock(pngHeader(400, 300), pngHeader(10, 20)));
    for (const QString& name : kParts) {
        const QByteArray data = *archive.data(name);
        EXPECT_TRUE(data.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)")) << name.toStdString();
        EXPECT_FALSE(data.contains('\n')) << name.toStdString();
        EXPECT_FALSE(data.contains("> <")) << name.toStdString();
        // A plain text search is enough, but it means that no text in the sample may contain these
        // characters either.
        EXPECT_FALSE(data.contains(" />")) << "self-closing without a space: " << name.toStdString();
        QXmlStreamReader xml(data);
        int elements = 0;
        // The reader also reports the end once it has hit an error, so the loop stops on broken
        // XML and the error has to be asked for afterwards.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                ++elements;
                // An element without a namespace would mean that its part lacks the default
                // declaration or the element lacks its prefix. The XML would still be well formed,
                // but a word processor would not recognise the element.
                EXPECT_FALSE(xml.namespaceUri().isEmpty()) << name.toStdString() << " " << xml.name().toString().toStdString();
            }
        }
        EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
        // More than one element means that the part holds more than a bare root.
        EXPECT_GT(elements, 1) << name.toStdString();
    }
}

TEST(DocxPackage, PicturesAreNumberedInDocumentOrderAndAPlotWithoutOneIsItsTable) {
    const QByteArray first = pngHeader(400, 300), second = pngHeader(10, 20);
    const zip_test::ReadArchive archive = archiveOf(report_samples::everyBlock(first, second));
    // The pictures follow the fixed parts and are numbered from 1 without gaps, although the
    // sample also has a plot without a picture.
    EXPECT_EQ(archive.names(), (kParts + QStringList{"word/media/chart1.png", "word/media/chart2.png"}));
    EXPECT_EQ(*archive.data("word/media/chart1.png"), first);
    EXPECT_EQ(*archive.data("word/media/chart2.png"), second);

    const QString rels = partText(archive, "word/_rels/document.xml.rels");
    for (int i : {1, 2}) {
        // Picture i is linked through relationship i + 2, because the first two ids are taken.
        EXPECT_TRUE(rels.contains(QStringLiteral(R"(<Relationship Id="rId%1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/chart%2.png"/>)")
                                      .arg(i + 2)
                                      .arg(i)));
    }
    // A third picture relationship would mean that the plot without a picture, or the chart, had
    // been registered.
    EXPECT_FALSE(rels.contains("rId5"));

    const QString xml = partText(archive, "word/document.xml");
    // The drawing id, its name, the file name and the relationship id all have to refer to the
    // same picture. The width is the full text width and the height follows from the picture's
    // proportions.
    EXPECT_EQ(xml.count("<w:drawing>"), 2) << "the chart's picture is never placed";
    // 400 × 300 over the portrait text width: 6120130 × 300 ÷ 400 = 4590097.5, halves up.
    EXPECT_TRUE(xml.contains(
        R"(<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="6120130" cy="4590098"/>)"
        R"(<wp:docPr id="1" name="Chart 1"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
        R"(<pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="chart1.png"/><pic:cNvPicPr/></pic:nvPicPr>)"
        R"(<pic:blipFill><a:blip r:embed="rId3"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
        R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="6120130" cy="4590098"/></a:xfrm>)"
        R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>)"
        R"(</wp:inline></w:drawing></w:r></w:p>)"));
    EXPECT_TRUE(xml.contains(R"(<a:blip r:embed="rId4"/>)"));
    // The 10 x 20 picture is twice as high as wide, so its height is 2 x 6120130 = 12240260. The
    // height is not limited to the page.
    EXPECT_TRUE(xml.contains(R"(<wp:extent cx="6120130" cy="12240260"/>)"));

    // Caption, picture, empty paragraph; the third plot prints its table.
    const QString caption = R"(<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr>)" + run("BCM by hour") + "</w:p>";
    EXPECT_EQ(xml.count(caption), 3);
    // The last caption belongs to the plot without a picture. What lies between it and the chart's
    // caption is that plot's output, which has to start with its table.
    const qsizetype third = xml.lastIndexOf(caption);
    const qsizetype chart = xml.indexOf("Burn by machine");
    const QString afterThird = xml.mid(third + caption.size(), chart - third - caption.size());
    EXPECT_TRUE(afterThird.startsWith(R"(<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/>)")) << afterThird.left(80).toStdString();
    EXPECT_TRUE(afterThird.contains(run("06:00")));
}

TEST(DocxPackage, ABadPictureIsWrittenAsTheTable) {
    struct Case {
        const char* name;
        QByteArray png;
    };
    // The GIF case has 36 bytes, more than a PNG header, so it is the signature that rejects it
    // and not the length. The second case stops at 23 bytes, one before the end of the height
    // field. A width of zero could not be used to scale the height, as the calculation divides by
    // it.
    const Case cases[] = {
        {"a GIF", QByteArray("GIF89a") + QByteArray(30, '\x01')},
        {"shorter than a PNG header", pngHeader(10, 10).left(23)},
        {"zero width", pngHeader(0, 10)},
        {"zero height", pngHeader(10, 0)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        const DocPlot plot{.caption = "Stops",
                           .kind = DocPlotKind::share,
                           .table = DocTable{.header = {"Cause", "min"}, .rows = {{"Weather", "40"}}},
                           .png = c.png};
        const zip_test::ReadArchive archive = archiveOf(minimal({plot}));
        // The archive must not hold the rejected bytes either, so the list of parts is the one of
        // a document without pictures.
        EXPECT_EQ(archive.names(), kParts) << c.name;
        const QString xml = partText(archive, "word/document.xml");
        EXPECT_FALSE(xml.contains("<w:drawing>")) << c.name;
        // One header row and one data row: the plot's figures are still there when its picture is
        // not.
        EXPECT_EQ(rowsOfTableWith(xml, "Weather").size(), 2) << c.name;
    }
    EXPECT_EQ(_pngSize(pngHeader(640, 480)), QSize(640, 480));
    // Four different bytes show that the size is read with the highest byte first.
    EXPECT_EQ(_pngSize(pngHeader(0x01020304, 7)), QSize(0x01020304, 7));
}

// ---- the document part ----

TEST(DocxDocument, LandscapeSectionTablesAndPictures) {
    // The weights are relative: 3 and 1 share the text width as three quarters and one quarter,
    // whatever the page.
    const DocTable weighted{.header = {"A", "B"}, .rows = {{"1", "2"}}, .widths = QList<double>{3, 1}};
    const DocPlot plot{.caption = "", .table = weighted, .png = pngHeader(400, 300)};
    const QString landscape = documentXml(minimal({weighted, plot}, true));
    // The page sizes are swapped as well as marked, because the orientation attribute alone does
    // not turn the page. The text width is 16838 - 2 x 1134 = 14570 twentieths of a point.
    EXPECT_TRUE(landscape.endsWith(
        R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134")"
        R"( w:left="1134" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)"));
    // Column widths are cut off and not rounded, so the sum may fall one short of the text width
    // but cannot exceed it.
    EXPECT_TRUE(landscape.contains(R"(<w:tblGrid><w:gridCol w:w="10927"/><w:gridCol w:w="3642"/></w:tblGrid>)"))
        << "14570 × 3 ÷ 4 = 10927.5 and 14570 ÷ 4 = 3642.5, each taken down";
    // One twentieth of a point is 635 drawing units, so 14570 x 635 = 9251950. Three quarters of
    // that is 6938962.5, and here, unlike in the columns, the half goes up.
    EXPECT_TRUE(landscape.contains(R"(<wp:extent cx="9251950" cy="6938963"/>)"));
    EXPECT_TRUE(landscape.contains(R"(<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr></w:p><w:p><w:r><w:drawing>)"))
        << "an empty caption still has its paragraph";

    // The portrait text width is 11906 - 2 x 1134 = 9638. The same weights give 7228.5 and 2409.5,
    // cut to 7228 and 2409, and the page carries no orientation attribute.
    const QString portrait = documentXml(minimal({weighted}));
    EXPECT_TRUE(portrait.contains(R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar )"));
    EXPECT_TRUE(portrait.contains(R"(<w:gridCol w:w="7228"/><w:gridCol w:w="2409"/>)"));
}

TEST(DocxDocument, HeadingLevelsAndTheOpeningParagraphs) {
    struct Case {
        int level;
        QString style;
    };
    // Levels outside 1 to 3 are pulled to the nearest style, so a heading cannot refer to a style
    // that styles.xml does not define.
    for (const Case& c : std::initializer_list<Case>{{-1, "Heading1"}, {0, "Heading1"}, {1, "Heading1"}, {2, "Heading2"},
                                                      {3, "Heading3"}, {5, "Heading3"}}) {
        const QString xml = documentXml(minimal({DocHeading{.text = "Stops by cause", .level = c.level}}));
        EXPECT_TRUE(xml.contains(R"(<w:p><w:pPr><w:pStyle w:val=")" + c.style + R"("/></w:pPr>)" + run("Stops by cause") + "</w:p>"))
            << c.level;
    }
    // An empty heading keeps its styled paragraph without a run.
    EXPECT_TRUE(documentXml(minimal({DocHeading{.text = "", .level = 2}}))
                    .contains(R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr></w:p><w:p><w:pPr><w:pStyle w:val="Caption"/>)"));

    // The stamp, the title and the subtitle open the body; a blank stamp is left out.
    ReportDocument doc = minimal({});
    // With no blocks in the document the complete body can be compared: stamp, title, subtitle,
    // footer and then the section. The stamp has no paragraph style and gets its look from the run
    // alone.
    doc.stamp = "IN PROGRESS";
    EXPECT_TRUE(documentXml(doc).contains(
        R"(<w:body><w:p>)" + run("IN PROGRESS", R"(<w:b/><w:color w:val="B23A2A"/>)") +
        R"(</w:p><w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)" + run("T") +
        R"(</w:p><w:p><w:pPr><w:pStyle w:val="Subtitle"/></w:pPr>)" + run("S") +
        R"(</w:p><w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr>)" + run("F") + "</w:p><w:sectPr>"));
    // A stamp of white space is treated like none, so the title is the first paragraph and no
    // empty line stands above it.
    doc.stamp = " \t";
    EXPECT_TRUE(documentXml(doc).contains(R"(<w:body><w:p><w:pPr><w:pStyle w:val="Heading1"/>)"));
}

// The weights 2.2, 1 and 1 add up to 4.2. On 9638 they give 5048.47 and 2294.76, which are cut to
// 5048 and 2294. The rows are compared whole, because the order of the run properties is part of
// the format: bold, then strike, then colour.
TEST(DocxDocument, StruckAndMarkedRowsRunByRun) {
    const ReportDocument doc = report_samples::everyBlock(QByteArray(), QByteArray());
    const QStringList rows = rowsOfTableWith(documentXml(doc), "AD07");
    // One header row, three data rows and the total.
    ASSERT_EQ(rows.size(), 5);
    const QString bold = "<w:b/>", strike = "<w:strike/>";
    const QString red = R"(<w:color w:val="B23A2A"/>)", muted = R"(<w:color w:val="6B6961"/>)";
    // widths 2.2, 1.0, 1.0 on a portrait page
    EXPECT_EQ(rows[0], R"(<w:tr><w:trPr><w:tblHeader/></w:trPr>)" + cell(5048, run("Machine", bold)) +
                           cell(2294, run("Litres", bold)) + cell(2294, run("Meter", bold)) + "</w:tr>");
    EXPECT_EQ(rows[1], "<w:tr>" + cell(5048, run("EX01")) + cell(2294, run("410")) + cell(2294, run("1200")) + "</w:tr>");
    // Struck and marked: the mark keeps its colour and is struck; the rest of
    // the first cell is struck but not muted; the other cells struck and muted.
    EXPECT_EQ(rows[2], "<w:tr>" + cell(5048, run("CHECK", bold + strike + red) + run("  AD07", strike)) +
                           cell(2294, run("180", strike + muted)) + cell(2294, run("880", strike + muted)) + "</w:tr>");
    // A first cell that is the mark word itself shows it once.
    EXPECT_EQ(rows[3], "<w:tr>" + cell(5048, run("CHECK", bold + red)) + cell(2294, run("95")) + cell(2294, run("12")) + "</w:tr>");
    // The total row is bold, its empty cell too.
    EXPECT_EQ(rows[4], "<w:tr>" + cell(5048, run("Total", bold)) + cell(2294, run("685", bold)) + cell(2294, run("", bold)) + "</w:tr>");
}

// The mark keys count the data rows from 0, without the header, so key 0 is rows[1] in the output
// and key 2 is rows[3]. The table has no widths, which gives the first column 3200 and the others
// 1600.
TEST(DocxDocument, MarksTablesWithoutWidthsAndCellsBeyondThem) {
    const DocTable table{.header = {"Holder", "Litres", "Check"},
                         .rows = {{" watch ", "1", "x"}, {"T2", "2", "y"}, {"T3", "3", "z"}},
                         .boldLast = true,
                         .marks = {{0, DocMark::watch}, {2, DocMark::check}}};
    QStringList rows = rowsOfTableWith(documentXml(minimal({table})), "Holder");
    ASSERT_EQ(rows.size(), 4);
    const QString bold = "<w:b/>", amber = R"(<w:color w:val="7A4E00"/>)", red = R"(<w:color w:val="B23A2A"/>)";
    EXPECT_TRUE(rows[0].contains(cell(3200, run("Holder", bold)) + cell(1600, run("Litres", bold)) + cell(1600, run("Check", bold))))
        << "the writer's own widths";
    EXPECT_EQ(rows[1], "<w:tr>" + cell(3200, run("WATCH", bold + amber)) + cell(1600, run("1")) + cell(1600, run("x")) + "</w:tr>")
        << "a first cell reading the mark word once trimmed and in capitals";
    EXPECT_EQ(rows[3], "<w:tr>" + cell(3200, run("CHECK", bold + red) + run("  T3", bold)) + cell(1600, run("3", bold)) +
                           cell(1600, run("z", bold)) + "</w:tr>")
        << "a marked total row: the text after the mark is bold and has no colour";

    // Two weights for three cells: the third cell is 1600 wide, the grid has two columns.
    DocTable narrow = table;
    // The weights cover the page with two equal columns, 9638 / 2 = 4819 each. A cell that has no
    // weight is still written, so its content is not lost.
    narrow.widths = QList<double>{1, 1};
    narrow.marks.clear();
    const QString xml = documentXml(minimal({narrow}));
    // The grid follows the weights and not the number of cells.
    EXPECT_TRUE(xml.contains(R"(<w:tblGrid><w:gridCol w:w="4819"/><w:gridCol w:w="4819"/></w:tblGrid>)"));
    rows = rowsOfTableWith(xml, "Holder");
    EXPECT_TRUE(rows[2].endsWith(cell(1600, run("y")) + "</w:tr>"));
}

// Checking the sum is not enough: -1 and 3 add up to 2, yet the first column would come out at
// -4819. One unusable weight makes the writer drop the whole list. The empty list is a case of its
// own, as it is present but names no column.
TEST(DocxDocument, WeightsThatGiveNoWidthFallBackToTheDefaults) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QList<double> widths;
    };
    const Case cases[] = {
        {"all zero", {0, 0}}, {"a weight not a number", {nan, 1}}, {"an infinite weight", {inf, 1}},
        {"a negative weight", {-1, 3}}, {"no weights", {}},
    };
    for (const Case& c : cases) {
        const DocTable table{.header = {"A", "B"}, .rows = {{"1", "2"}}, .widths = c.widths};
        // The fallback is the same pair of widths that a table without weights gets, so the table
        // stays readable.
        EXPECT_TRUE(documentXml(minimal({table})).contains(R"(<w:tblGrid><w:gridCol w:w="3200"/><w:gridCol w:w="1600"/></w:tblGrid>)"))
            << c.name;
    }
}

// Facts are a borderless table with two fixed columns, label and value. The band is printed as a
// word after the value and not by colour alone, so it survives a black and white print. Its two
// leading blanks are inside the run and are kept by the preserve attribute.
TEST(DocxDocument, FactsWithAndWithoutValuesAndBands) {
    const QString xml = documentXml(report_samples::everyBlock(QByteArray(), QByteArray()));
    const QStringList rows = rowsOfTableWith(xml, "TOTAL BCM");
    ASSERT_EQ(rows.size(), 4);
    const QString muted = R"(<w:color w:val="6B6961"/>)";
    EXPECT_EQ(rows[0], "<w:tr>" + cell(2600, run("TOTAL BCM", muted)) +
                           cell(5600, run("1235") + run("  ON PLAN", R"(<w:b/><w:color w:val="1F7A43"/>)")) + "</w:tr>");
    EXPECT_EQ(rows[1], "<w:tr>" + cell(2600, run("Coal", muted)) +
                           cell(5600, run("640") + run("  WITHIN 10%", R"(<w:b/><w:color w:val="7A4E00"/>)")) + "</w:tr>");
    EXPECT_EQ(rows[2], "<w:tr>" + cell(2600, run("Waste", muted)) +
                           cell(5600, run("\u2014") + run("  BEHIND", R"(<w:b/><w:color w:val="B23A2A"/>)")) + "</w:tr>")
        << "a banded fact without a value";
    EXPECT_EQ(rows[3], "<w:tr>" + cell(2600, run("Block", muted)) + cell(5600, run("\u2014")) + "</w:tr>");
    EXPECT_TRUE(xml.contains(
        R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders><w:top w:val="none" w:sz="0" w:space="0" w:color="auto"/>)"
        R"(<w:left w:val="none" w:sz="0" w:space="0" w:color="auto"/><w:bottom w:val="none" w:sz="0" w:space="0" w:color="auto"/>)"
        R"(<w:right w:val="none" w:sz="0" w:space="0" w:color="auto"/><w:insideH w:val="none" w:sz="0" w:space="0" w:color="auto"/>)"
        R"(<w:insideV w:val="none" w:sz="0" w:space="0" w:color="auto"/></w:tblBorders><w:tblCellMar><w:left w:w="0" w:type="dxa"/>)"
        R"(<w:right w:w="170" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="2600"/><w:gridCol w:w="5600"/></w:tblGrid><w:tr>)"));
    // Word joins two tables that follow each other directly. The empty paragraph keeps these facts
    // apart from a table after them.
    EXPECT_TRUE(xml.contains(rows[3] + "</w:tbl><w:p/>")) << "an empty paragraph follows the facts";
}

// An empty list prints "None" in caption style, so the reader can tell that there was nothing to
// list. In a full item the lead is bold and the detail muted; an item with just a text is a single
// run, without the separating blanks.
TEST(DocxDocument, BulletsNotesAndCharts) {
    const QString xml = documentXml(report_samples::everyBlock(QByteArray(), QByteArray()));
    // The number 1 points to the one list that word/numbering.xml defines. If the two differed,
    // the items would lose their bullets.
    const QString bulletPPr = R"(<w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)";
    EXPECT_TRUE(xml.contains(
        R"(<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr>)" + run("None") + "</w:p>" +  // the empty list
        "<w:p>" + bulletPPr + run("EX01", "<w:b/>") + run("  ") + run("Hydraulic hose burst") +
        run("  10:10 - 10:25 - 15m", R"(<w:color w:val="6B6961"/>)") + "</w:p>" +
        "<w:p>" + bulletPPr + run("Pit cleared for blasting") + "</w:p>" +
        R"(<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr>)" + run("Figures to the end of the shift.") + "</w:p>"))
        << "no empty paragraph after a list";
    // A chart prints its caption and its table even with a picture.
    const qsizetype chart = xml.indexOf(run("Burn by machine"));
    ASSERT_GT(chart, 0);
    EXPECT_TRUE(xml.mid(chart).startsWith(run("Burn by machine") + R"(</w:p><w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/>)"));
    // One header row and one row of data, so the chart's figures are in the document.
    EXPECT_EQ(rowsOfTableWith(xml, "L/h").size(), 2);
}

TEST(DocxXml, EscapesAndDroppedCharacters) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // The apostrophe needs no escape because attribute values are written in double quotes.
    // Characters that XML 1.0 forbids are removed without a replacement, whereas discouraged ones
    // such as U+007F stay. The lone surrogates are joined on as QChar values, since C++ does not
    // accept them as escapes in a literal. Of two high surrogates before a low one, the first has
    // no partner and goes, the second forms the pair.
    const Case cases[] = {
        {"markup characters", R"(a<b & "c" > 'd')", "a&lt;b &amp; &quot;c&quot; &gt; 'd'"},
        {"a form feed disappears", "page\fbreak", "pagebreak"},
        {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"other controls are dropped", QStringLiteral("a") + QChar(0) + QChar(1) + QChar(0x1F) + "b", "ab"},
        {"DEL and C1 controls stay", QStringLiteral("a\u007F\u0085b"), QStringLiteral("a\u007F\u0085b")},
        {"the non-characters U+FFFE and U+FFFF are dropped", QStringLiteral("a\uFFFEb\uFFFFc"), "abc"},
        {"a lone high surrogate is dropped", QStringLiteral("a") + QChar(0xD83D) + "b", "ab"},
        {"a lone low surrogate is dropped", QStringLiteral("a") + QChar(0xDE00) + "b", "ab"},
        {"a high surrogate at the end is dropped", QStringLiteral("ab") + QChar(0xD83D), "ab"},
        {"two high surrogates before a low one keep the pair",
         QStringLiteral("a") + QChar(0xD83D) + QChar(0xD83D) + QChar(0xDE00), QStringLiteral("a\U0001F600")},
        {"a pair, U+FFFD and private use stay", QStringLiteral("\U0001F600\uFFFD\uE000\uFFFC"),
         QStringLiteral("\U0001F600\uFFFD\uE000\uFFFC")},
        {"letters and dashes stay", QStringLiteral("Süd \u2014 \u00B7 \u2013"), QStringLiteral("Süd \u2014 \u00B7 \u2013")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_xml(c.text), c.expected) << c.name;
    }
}

TEST(DocxXml, BadCharactersAnywhereLeaveAReadableFile) {
    // Mixes characters that must disappear with ones that must be escaped. Once cleaned, "Hose" is
    // followed directly by the blank before the bracket.
    const QString bad = QStringLiteral("Hose") + QChar(0xD83D) + QStringLiteral("\uFFFE\f\u0001 <burst> & \"lost\"");
    DocTable table{.header = {bad}, .rows = {{bad}}, .marks = {{0, DocMark::watch}}};
    ReportDocument doc = minimal({DocHeading{.text = bad}, DocNote{bad}, DocFacts{{DocFact{.label = bad, .value = bad}}}, table,
                                  DocBullets{{DocBullet{.lead = bad, .text = bad, .detail = bad}}}});
    doc.title = doc.subtitle = doc.footer = bad;
    doc.stamp = bad;
    const QByteArray data = *archiveOf(doc).data("word/document.xml");
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Decoding replaces invalid bytes, so encoding again gives the same bytes only if they were
    // valid from the start.
    EXPECT_EQ(QString::fromUtf8(data).toUtf8(), data) << "valid UTF-8";
    // This would appear if a lone surrogate had reached the encoder and been replaced there
    // instead of being dropped before.
    EXPECT_FALSE(QString::fromUtf8(data).contains(QChar(0xFFFD)));
    // The 13 are the title, subtitle, footer and stamp, the heading, the note, two texts of the
    // fact, two table cells and three texts of the bullet. A text that skipped the cleaning would
    // lower the count.
    EXPECT_EQ(data.count("Hose &lt;burst&gt; &amp; &quot;lost&quot;"), 13) << "every text of the document, cleaned";
}

TEST(DocxXml, RunsAndParagraphs) {
    EXPECT_EQ(_run("a"), R"(<w:r><w:t xml:space="preserve">a</w:t></w:r>)");
    // The output has strike before colour, although the options name them the other way round; the
    // file format prescribes the order.
    EXPECT_EQ(_run("a", {.bold = true, .colour = "B23A2A", .strike = true}),
              R"(<w:r><w:rPr><w:b/><w:strike/><w:color w:val="B23A2A"/></w:rPr><w:t xml:space="preserve">a</w:t></w:r>)");
    EXPECT_EQ(_run(""), R"(<w:r><w:t xml:space="preserve"/></w:r>)");
    // An empty paragraph has no run at all, unlike an empty run, which keeps its text element. A
    // single blank is content and gets its run.
    EXPECT_EQ(_para(""), "<w:p/>");
    EXPECT_EQ(_para(" "), R"(<w:p><w:r><w:t xml:space="preserve"> </w:t></w:r></w:p>)") << "not trimmed";
    // The last argument adds the list numbering without a style, and the paragraph keeps its
    // properties even when it has no runs.
    EXPECT_EQ(_paraRuns({}, std::nullopt, true), R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr></w:p>)");
    EXPECT_EQ(_grid({}), "<w:tblGrid/>");
}

TEST(DocxParts, StylesAndNumbering) {
    const zip_test::ReadArchive archive = archiveOf(minimal({}));
    const QString styles = partText(archive, "word/styles.xml");
    // The style ids are what the document part refers to; a renamed id would leave paragraphs in
    // the default look without an error. Font sizes count half points, so 20 is 10 pt, and spacing
    // counts twentieths of a point, so 80 is 4 pt.
    for (const QString& piece : {
             QStringLiteral(R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr>)"
                            R"(<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:rPrDefault>)"
                            R"(<w:pPrDefault><w:pPr><w:spacing w:after="80" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
                            R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"),
             QStringLiteral(R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:qFormat/>)"
                            R"(<w:pPr><w:spacing w:before="0" w:after="60"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>)"),
             QStringLiteral(R"(<w:pPr><w:spacing w:before="240" w:after="60"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:sz w:val="24"/></w:rPr>)"),
             QStringLiteral(R"(<w:pPr><w:spacing w:before="160" w:after="40"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:caps/><w:sz w:val="18"/></w:rPr>)"),
             QStringLiteral(R"(<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/><w:qFormat/>)"
                            R"(<w:pPr><w:spacing w:after="240"/></w:pPr><w:rPr><w:color w:val="6B6961"/><w:sz w:val="22"/></w:rPr></w:style>)"),
             QStringLiteral(R"(<w:style w:type="paragraph" w:styleId="Caption"><w:name w:val="caption"/><w:basedOn w:val="Normal"/><w:qFormat/>)"
                            R"(<w:rPr><w:i/><w:color w:val="6B6961"/><w:sz w:val="18"/></w:rPr></w:style>)"),
             QStringLiteral(R"(<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/>)"
                            R"(<w:qFormat/><w:pPr><w:ind w:left="360"/><w:contextualSpacing/></w:pPr></w:style>)"),
             QStringLiteral(R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblCellMar><w:top w:w="40" w:type="dxa"/>)"
                            R"(<w:left w:w="80" w:type="dxa"/><w:bottom w:w="40" w:type="dxa"/><w:right w:w="80" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style></w:styles>)"),
         }) {
        EXPECT_TRUE(styles.contains(piece)) << piece.toStdString();
    }
    // The link runs in two steps: a paragraph names number 1, and number 1 names the abstract
    // definition 0, which holds the bullet and the indent.
    EXPECT_EQ(partText(archive, "word/numbering.xml"),
              QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                             R"(<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/><w:lvl w:ilvl="0"><w:start w:val="1"/>)"
                             R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="•"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr>)"
                             R"(<w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol" w:hint="default"/></w:rPr></w:lvl></w:abstractNum>)"
                             R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)"));
    // The type for png is declared although this document has no picture, so this part is the same
    // for each document. An xml part without its own override would be taken for plain XML.
    EXPECT_EQ(partText(archive, "[Content_Types].xml"),
              QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                             R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                             R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
                             R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                             R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
                             R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
                             R"(</Types>)"));
    // The prefixes for relationships and drawings are declared on the root even when no picture
    // uses them, so a drawing further down needs no declarations of its own.
    EXPECT_TRUE(partText(archive, "word/document.xml")
                    .startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
                                R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
                                R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
                                R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
                                R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)"));
}

TEST(DocxPackage, HeadKeywordsAttachmentsAndBookmarksStayOut) {
    // The heading's text avoids the word searched for below, so a match could only come from
    // bookmark markup.
    ReportDocument doc = minimal({DocHeading{.text = "Marked", .level = 2, .bookmark = true}});
    doc.head = "Running head";
    doc.keywords = "secret-keyword";
    doc.attachments = {DocAttachment{.name = "moves.csv", .bytes = "a,b", .mime = "text/csv", .description = "Moves"}};
    const zip_test::ReadArchive archive = archiveOf(doc);
    // An unchanged list of parts shows that neither the attachment nor a part for document
    // properties was added.
    EXPECT_EQ(archive.names(), kParts);
    const QString xml = partText(archive, "word/document.xml");
    for (const char* absent : {"Running head", "secret-keyword", "moves.csv", "bookmark"}) EXPECT_FALSE(xml.contains(absent)) << absent;
}

// ---- the same bytes ----

TEST(DocxBytes, SameDocumentSameBytesWhateverTheZoneAndLocale) {
    // The document has each kind of block and two pictures, so numbers from widths and picture
    // sizes are part of the output that must not vary.
    const ReportDocument doc = report_samples::everyBlock(pngHeader(400, 300), pngHeader(10, 20));
    const QByteArray first = docxBytes(doc);
    EXPECT_EQ(docxBytes(doc), first);
    // Keeps the default locale for restoring it. The default applies to the whole process, so a
    // change left behind would reach other tests.
    const QLocale before;
    for (const char* zone : {"UTC", "Pacific/Auckland"}) {
        test::FixedTz tz(zone);
        // German writes a decimal comma and groups with dots. A number formatted with the default
        // locale instead of a fixed one would change the bytes.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // EXPECT lets the loop go on after a failure, so the line that restores the locale is
        // still reached.
        EXPECT_EQ(docxBytes(doc), first) << zone;
        QLocale::setDefault(before);
    }
}

TEST(DocxBytes, ASmallDocumentIsPinned) {
    // One small document touches most paths: a stamp, a banded fact, a row both struck and marked,
    // a bold total, a bullet with lead and detail, and a plot with a picture of 2 x 1.
    const ReportDocument doc{
        .stamp = "UNSIGNED",
        .title = "N1 \u2014 Hourly Report",
        .subtitle = "05/03/2026 \u00B7 B \u00B7 MORNING \u00B7 10:00 - 11:00",
        .blocks = {DocFacts{{DocFact{.label = "TOTAL BCM", .value = "95", .band = PlanBand::behindPlan}}},
                   DocTable{.header = {"Truck", "Loads"}, .rows = {{"AD01", "3"}, {"Total loads", "3"}}, .boldLast = true,
                            .struck = {0}, .marks = {{0, DocMark::watch}}},
                   DocBullets{{DocBullet{.lead = "The pit", .text = "Lightning", .detail = "since 09:40 - 1h 20m"}}},
                   DocPlot{.caption = "BCM", .table = DocTable{.header = {"Hour"}, .rows = {{"10:00"}}}, .png = pngHeader(2, 1)}},
        .footer = "Produced 05/03/2026 11:20",
        .baseName = "N1 hourly 2026-03-05 10h00",
    };
    const QByteArray bytes = docxBytes(doc);
    // The hash covers the entire archive, zip records and checksums included, so a change of a
    // single byte in any part fails here. It does not tell where; the tests above narrow that
    // down.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(),
              "9181bc30e008907c849c3e7d37ec3b09337afe6456b82aba5507122a35b3632b")
        << "the output changed: check it with the readers, then pin the new hash";
}

}  // namespace
}  // namespace qrd
