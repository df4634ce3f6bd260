/*
 * Writes small report documents to PDF bytes and reads them back with poppler's command-line
 * tools, comparing text, word positions, outline, pictures, attachments and rendered pixels with
 * page geometry worked out by hand. Most tests take one path: a builder fills a document, pdfOf
 * writes it on the test's thread, and PdfFile runs the tools on the bytes. Those tests skip
 * themselves when the tools are missing, while the character, PNG, byte-equality and failure tests
 * run without them. Positions are in points from the page's top left; the content area starts at
 * 40, 40 and measures 515 by 744 in portrait and 762 wide in landscape. The PNG tests build their
 * own chunks, so that a picture can be wrong in exactly one way.
 */
#include "app/modules/reports/export/report_pdf.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <limits>

#include "support/artefacts.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/pdf_reader.h"
#include "tests/app/modules/reports/export/report_samples.h"

namespace qrd {
namespace {

using report_pdf::PdfError;
using report_pdf::detail::_drawable;
using report_pdf::detail::_pngSound;

// Title, subtitle and footer are left empty unless a test sets them, so
// that the flow starts at the content area's top (y 40 on the page).
ReportDocument flow(QList<DocBlock> blocks, bool landscape = false) {
    return ReportDocument{.landscape = landscape, .blocks = std::move(blocks), .baseName = "b"};
}

// The title lines push the blocks down by an amount that is not worked out here, so tests that
// compare exact heights use flow and leave this to tests of text, page counts and failures.
ReportDocument titled(QList<DocBlock> blocks) {
    ReportDocument doc = flow(std::move(blocks));
    doc.title = "Title";
    doc.subtitle = "Subtitle";
    doc.footer = "Closing line";
    return doc;
}

// The writing itself, on this thread. pdfBytes runs the same on the event
// loop; its own tests below await it.
QByteArray pdfOf(const ReportDocument& doc) { return report_pdf::detail::_write(doc); }

// One-line notes, 15.6 points of flow each (a 9.6 line and its 6 gap).
QList<DocBlock> notes(int count, const QString& stem = QStringLiteral("Line")) {
    // Numbers start at 1, so the last note carries the count itself. The number is filled in by a
    // second arg call over the text that already holds the stem, so a stem must not contain a
    // place marker such as %1.
    QList<DocBlock> out;
    for (int i = 1; i <= count; ++i) out << DocNote{QStringLiteral("%1%2").arg(stem).arg(i)};
    return out;
}

// This has to be a macro used directly in the test body: GTEST_SKIP returns from the function it
// stands in, and from inside a helper it would leave the test running on into tools that are not
// there.
#define SKIP_WITHOUT_READERS()                                                              \
    if (!pdf_test::readersInstalled()) GTEST_SKIP() << "poppler-utils is not installed: scripts/setup installs it"

// ---- the text the fonts can draw ----

TEST(PdfDrawable, ReplacesWhatTheStandardFontsCannotDraw) {
    // Lengths may change: CR LF becomes one line feed, an ellipsis becomes three full stops, and
    // an emoji, which is two UTF-16 units, becomes a single question mark. The halves of a broken
    // pair give one question mark each. The line feed itself is kept because the layout later
    // starts a line at it.
    const struct {
        const char* name;
        QString in, out;
    } cases[] = {
        {"printable ASCII", "Total 12 (B4/B5) & <x>", "Total 12 (B4/B5) & <x>"},
        {"Latin-1 letters and signs", QStringLiteral("é ü ß ° · ÿ ½"), QStringLiteral("é ü ß ° · ÿ ½")},
        {"no-break space", QStringLiteral("12\u00A0h"), QStringLiteral("12\u00A0h")},
        {"tab", "a\tb", "a b"},
        {"line feed", "a\nb", "a\nb"},
        {"CR LF", "a\r\nb", "a\nb"},
        {"lone CR", "a\rb", "a?b"},
        {"NUL", QString("a") + QChar(0) + "b", "a?b"},
        {"other C0 controls", QString("\x01\x1b\x1f"), "???"},
        {"DEL", "a\x7f", "a?"},
        {"C1 controls", QStringLiteral("\u0080\u0085\u0093\u009F"), "????"},
        {"dashes and minus", QStringLiteral("\u2013\u2014\u2212"), "---"},
        {"single quotes", QStringLiteral("\u2018x\u2019"), "'x'"},
        {"double quotes", QStringLiteral("\u201Cx\u201D"), "\"x\""},
        {"figure and narrow spaces", QStringLiteral("1\u20072\u202F3"), "1 2 3"},
        {"bullet", QStringLiteral("\u2022"), QStringLiteral("\u00B7")},
        {"ellipsis", QStringLiteral("wait\u2026"), "wait..."},
        {"emoji", QStringLiteral("ok \U0001F600!"), "ok ?!"},
        {"greater or equal", QStringLiteral("\u2265 90%"), "? 90%"},
        {"euro sign", QStringLiteral("\u20AC5"), "?5"},
        {"lone surrogates", QString(QChar(0xD83D)) + "x" + QChar(0xDE00), "?x?"},
    };
    for (const auto& c : cases) EXPECT_EQ(_drawable(c.in), c.out) << c.name;
}

// ---- the reader checks ----

TEST(PdfInfo, PagesSizeAndDocumentInformation) {
    SKIP_WITHOUT_READERS();
    const struct {
        const char* name;
        ReportDocument doc;
        QString pages, size;
        QString title, subject;
        // An absent value and an empty one are different results: nullopt expects no Keywords
        // field at all, while QString() expects the field to be there with nothing in it.
        std::optional<QString> keywords;
    } cases[] = {
        {"portrait, one page",
         ReportDocument{.title = QStringLiteral("N1 \u2014 Hourly Report"), .subtitle = QStringLiteral("05/03/2026 \u00B7 B"),
                        .blocks = {DocNote{"x"}}},
         "1", "595 x 842 pts (A4)", "N1 - Hourly Report", QStringLiteral("05/03/2026 \u00B7 B"), std::nullopt},
        {"landscape with keywords",
         ReportDocument{.landscape = true, .keywords = QStringLiteral("N1 diesel 2026-03-05 \u2013 2026-03-06"),
                        .title = QStringLiteral("Diesel \u201Csheet\u201D"), .subtitle = QStringLiteral("\U0001F600 \u2265 1")},
         "1", "842 x 595 pts", "Diesel \"sheet\"", "? ? 1", QStringLiteral("N1 diesel 2026-03-05 - 2026-03-06")},
        {"three pages, empty keywords", ReportDocument{.keywords = QString(), .title = "T", .subtitle = "S", .blocks = notes(110)},
         "3", "595 x 842 pts (A4)", "T", "S", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf_test::PdfFile file(pdfOf(c.doc));
        const QString info = file.info();
        EXPECT_EQ(pdf_test::infoField(info, "Pages"), c.pages) << info.toStdString();
        // Only the start is compared, so the landscape case holds whether or not a paper name
        // follows the figures. A missing field turns into an empty string and fails the check
        // instead of being dereferenced.
        EXPECT_TRUE(pdf_test::infoField(info, "Page size").value_or(QString()).startsWith(c.size)) << info.toStdString();
        EXPECT_EQ(pdf_test::infoField(info, "Title"), c.title);
        EXPECT_EQ(pdf_test::infoField(info, "Subject"), c.subject);
        EXPECT_EQ(pdf_test::infoField(info, "Creator"), QString("QRD"));
        EXPECT_EQ(pdf_test::infoField(info, "Keywords"), c.keywords);
        // A date would differ from one run to the next and break the rule that equal documents
        // give equal bytes.
        EXPECT_EQ(pdf_test::infoField(info, "CreationDate"), std::nullopt);
        EXPECT_EQ(pdf_test::infoField(info, "ModDate"), std::nullopt);
        // The footer counts the final pages.
        const QStringList pages = file.pages();
        ASSERT_EQ(QString::number(pages.size()), c.pages);
        for (int i = 0; i < pages.size(); ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size()))) << i;
        }
    }
}

TEST(PdfFonts, ThreeStandardFacesInWinAnsiNotEmbedded) {
    SKIP_WITHOUT_READERS();
    const pdf_test::PdfFile file(pdfOf(titled({DocHeading{"Heading"}, DocNote{"note"}})));
    QStringList faces;
    for (const QString& line : file.run("pdffonts", {"{pdf}"}).split('\n')) {
        const QStringList f = line.simplified().split(' ');
        // A pdffonts row splits into the name, a type of two words ("Type 1"), the encoding and
        // then the embedded and subset flags, so the five parts after the name are the ones to
        // compare. The tool's heading lines drop out because they do not start with a face name.
        if (f.size() < 6 || !f[0].startsWith("Helvetica")) continue;
        faces << f[0];
        EXPECT_EQ(f.mid(1, 5), (QStringList{"Type", "1", "WinAnsi", "no", "no"})) << line.toStdString();
    }
    // Sorting makes the result independent of the order in which the faces are listed. A face
    // defined twice would still show, as a fourth entry.
    faces.sort();
    EXPECT_EQ(faces, (QStringList{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"}));
}

// The index of each needle in the text, each after the one before; -1 from
// the first that is missing or out of order.
QList<qsizetype> inOrder(const QString& text, const QStringList& needles) {
    QList<qsizetype> out;
    qsizetype from = 0;
    for (const QString& n : needles) {
        // Once from is -1 it stays so, and the remaining needles are reported as missing too. The
        // first -1 in the result therefore marks the place where the order broke.
        const qsizetype at = from < 0 ? -1 : text.indexOf(n, from);
        out << at;
        // The search goes on behind the match, so a needle listed twice, like the bullet sign, has
        // to be found at two separate places.
        from = at < 0 ? -1 : at + n.size();
    }
    return out;
}

TEST(PdfText, BlocksInOrderAsPrinted) {
    SKIP_WITHOUT_READERS();
    // Empty forms stand among the filled ones: the fact without a value must print "-", the
    // bullets without items must print "None", and the plot without a picture must fall back to
    // its table.
    ReportDocument doc = titled({
        DocHeading{.text = "Overview", .level = 2},
        DocFacts{{DocFact{.label = "TOTAL BCM", .value = "1235", .band = PlanBand::onPlan}, DocFact{.label = "Block"}}},
        DocTable{.header = {"Truck", "Loads"}, .rows = {{"AD01", "3"}, {"Total loads", "3"}}, .boldLast = true},
        DocHeading{.text = "Delays per excavator", .level = 3},
        DocBullets{},
        DocBullets{{DocBullet{.text = "Pit cleared for blasting"}, DocBullet{.text = "Wet haul road"}}},
        DocBullets{{DocBullet{.lead = "EX01", .text = "Hose burst", .detail = "10:10 - 10:25"}}},
        DocNote{QStringLiteral("A note \u2014 with a dash")},
        DocPlot{.caption = "BCM by hour", .table = DocTable{.header = {"Hour", "BCM"}, .rows = {{"06:00", "120"}}}},
        DocChart{.caption = "Burn by machine", .table = DocTable{.header = {"Machine", "L/h"}}},
    });
    doc.head = "Running head";
    const pdf_test::PdfFile file(pdfOf(doc));
    const QString text = file.text();
    // The needles are the printed forms, after characters have been replaced and minor headings
    // turned to capitals: the note's long dash is looked for as "-", and the band onPlan as "ON
    // PLAN".
    const QList<qsizetype> at =
        inOrder(text, {"Title", "Subtitle", "Overview", "TOTAL BCM", "1235", "ON PLAN", "Block", "-", "Truck", "Loads",
                       "AD01", "Total loads", "DELAYS PER EXCAVATOR", "None", QStringLiteral("\u00B7"),
                       "Pit cleared for blasting", QStringLiteral("\u00B7"), "Wet haul road", "EX01", "Hose burst",
                       "10:10 - 10:25", "A note - with a dash", "BCM by hour", "Hour", "06:00", "120", "Burn by machine",
                       "Closing line", "Page 1 of 1"});
    EXPECT_FALSE(at.contains(-1)) << text.toStdString();
    EXPECT_FALSE(text.contains("Running head")) << "a one-page document has no running head";
    EXPECT_FALSE(text.contains("Delays per excavator")) << "a minor heading prints in capitals";
    EXPECT_FALSE(text.contains(QStringLiteral("\u2022")));
    // A table without rows draws nothing, not even its header; its caption stays.
    EXPECT_FALSE(text.contains("L/h"));
}

TEST(PdfText, RunningHeadFromTheSecondPageOn) {
    SKIP_WITHOUT_READERS();
    const struct {
        const char* name;
        std::optional<QString> head;
        bool shown;
    } cases[] = {{"a head", QStringLiteral("N1 shift report \u00B7 05/03/2026"), true},
                 {"a head of blanks", QStringLiteral("   "), false},
                 {"no head", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A page takes at most 48 one-line notes, so 100 of them need three pages whatever the
        // title and the running head use up. That gives two continuation pages to look at.
        ReportDocument doc = titled(notes(100));
        doc.head = c.head;
        const QStringList pages = pdf_test::PdfFile(pdfOf(doc)).pages();
        ASSERT_EQ(pages.size(), 3);
        // The text is fixed instead of taken from the case, because the cases with a blank or
        // absent head still have to show that this line is not there.
        const QString head = QStringLiteral("N1 shift report \u00B7 05/03/2026");
        EXPECT_FALSE(pages[0].contains(head));
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(pages[i].trimmed().startsWith(head), c.shown) << pages[i].left(80).toStdString();
        }
    }
}

TEST(PdfText, MarkWordAheadOfTheFirstCellOnce) {
    SKIP_WITHOUT_READERS();
    // The indexes in struck and marks count data rows from 0 without the header, so struck 5 is
    // DZ01. Rows 2 to 4 already read their mark word, in another case or with blanks around it,
    // and must not get it a second time.
    const DocTable table{.header = {"Machine", "Litres"},
                         .rows = {{"EX01", "1"}, {"AD07", "2"}, {" check ", "3"}, {"CHECK", "4"}, {"Watch", "5"}, {"DZ01", "6"}},
                         .struck = {5},
                         .marks = {{0, DocMark::check}, {1, DocMark::watch}, {2, DocMark::check}, {3, DocMark::check},
                                   {4, DocMark::watch}, {5, DocMark::check}}};
    const QStringList lines = pdf_test::PdfFile(pdfOf(flow({table}))).text().split('\n');
    // Rows are found by their last cell, since the first one is what the test examines. The blank
    // before the figure makes it match as a whole word. The first hit wins, which matters for "1":
    // the page line "Page 1 of 1" further down ends the same way.
    const auto rowOf = [&](const QString& litres) {
        for (const QString& l : lines) {
            if (l.simplified().endsWith(" " + litres)) return l.simplified();
        }
        return QString();
    };
    EXPECT_EQ(rowOf("1"), "CHECK EX01 1");
    EXPECT_EQ(rowOf("2"), "WATCH AD07 2");
    EXPECT_EQ(rowOf("3"), "check 3") << "the first cell already reads the mark word";
    EXPECT_EQ(rowOf("4"), "CHECK 4");
    EXPECT_EQ(rowOf("5"), "Watch 5");
    EXPECT_EQ(rowOf("6"), "CHECK DZ01 6") << "a struck row keeps its mark word";
}

// ---- positions ----

TEST(PdfLayout, ContinuationPagesStartUnderTheRunningHead) {
    SKIP_WITHOUT_READERS();
    for (const bool head : {true, false}) {
        SCOPED_TRACE(head ? "with a head" : "without a head");
        // 48 notes end at 48 x 15.6 - 6 = 742.8, inside the 744 points; a 49th would end at 758.4.
        // With 60 notes the second page is sure to be reached in both variants, and the running
        // head does not change the first page's count.
        ReportDocument doc = flow(notes(60));
        if (head) doc.head = "Head";
        const pdf_test::PdfFile file(pdfOf(doc));
        // 744 points hold 48 notes (the last gap need not fit); the 49th starts
        // the second page.
        const auto first = file.word("Line1"), last = file.word("Line48"), next = file.word("Line49");
        EXPECT_EQ(first.page, 1);
        EXPECT_EQ(last.page, 1);
        ASSERT_EQ(next.page, 2);
        EXPECT_NEAR(first.yMin, 40, 2) << "the first page starts at the top, head or not";
        if (head) {
            EXPECT_GE(next.yMin, 60) << "under the head line";
            EXPECT_LT(next.yMin, 64);
            // The second argument limits the search to that page; the head is expected there, not
            // on the first page.
            const auto h = file.word("Head", 2);
            EXPECT_EQ(h.page, 2);
            EXPECT_LE(h.yMax, 60);
            EXPECT_NEAR(h.xMin, 40, 0.01);
        } else {
            // Without a head no room is kept for one, so both pages start at the same height.
            EXPECT_NEAR(next.yMin, first.yMin, 0.01);
        }
        EXPECT_LE(last.yMax, 40 + 744) << "nothing runs into the footer band";
    }
}

TEST(PdfLayout, AWrittenTextGoesOnOverPages) {
    SKIP_WITHOUT_READERS();
    QStringList lines;
    // At 9.6 points a line the first page's 744 points take 77 lines, which leaves 73 for the
    // second page. This is a single note, so the break has to fall between the lines of one block,
    // not between blocks.
    for (int i = 0; i < 150; ++i) lines << QStringLiteral("N%1").arg(i);
    ReportDocument doc = flow({DocNote{lines.join('\n')}});
    doc.head = "Head";
    const pdf_test::PdfFile file(pdfOf(doc));
    QStringList seen;
    QMap<int, double> topOf;
    for (const auto& w : file.words()) {
        // The lines are numbered behind an N so that this filter drops the running head and the
        // page line, which start with H and P.
        if (!w.text.startsWith('N')) continue;
        seen << w.text;
        // Words arrive from the top of the page down, so the first one met on a page gives its top
        // line.
        if (!topOf.contains(w.page)) topOf[w.page] = w.yMin;
        EXPECT_LE(w.yMax, 40 + 744 + 0.01) << w.text.toStdString();
    }
    EXPECT_EQ(seen, lines) << "every line once, in order";
    ASSERT_EQ(topOf.size(), 2);
    EXPECT_NEAR(topOf[1], 40, 2);
    EXPECT_GE(topOf[2], 60) << "the continuation starts under the head";
    EXPECT_LT(topOf[2], 64);
}

TEST(PdfLayout, HeadingsNearTheFootStartANewPage) {
    SKIP_WITHOUT_READERS();
    // Notes move the cursor by 15.6 points each: 39 notes leave it at 608.4,
    // 41 at 639.6, 43 at 670.8 and 44 at 686.4 of 744.
    const struct {
        // The counts bracket the limit for each kind of heading. Level 2 stays with 135.6 points
        // left and moves with 104.4; level 3 stays with 73.2 and moves with 57.6. Level 4 is
        // checked to move at the same place as level 3.
        int level, notesBefore, page;
    } cases[] = {{2, 39, 1}, {2, 41, 2}, {1, 41, 2}, {3, 41, 1}, {3, 43, 1}, {3, 44, 2}, {4, 44, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " after " << c.notesBefore << " notes");
        QList<DocBlock> blocks = notes(c.notesBefore);
        blocks << DocHeading{.text = "Marker", .level = c.level, .bookmark = true} << DocNote{"After"};
        const QByteArray bytes = pdfOf(flow(blocks));
        const pdf_test::PdfFile file(bytes);
        // Levels 3 and up print in capitals, but the outline entry checked further down keeps the
        // text as it was given, so the two searches differ in case.
        const auto heading = file.word(c.level < 3 ? "Marker" : "MARKER");
        EXPECT_EQ(heading.page, c.page);
        if (c.page == 2) {
            EXPECT_LT(heading.yMin, 40 + 14 + 8) << "at the top of the new page";
        }
        // The XML form lists the outline together with the page each item leads to, which the
        // plain text does not show.
        const QString xml = file.run("pdftohtml", {"-xml", "-stdout", "-i", "{pdf}"});
        EXPECT_TRUE(xml.contains(QStringLiteral("<item page=\"%1\">Marker</item>").arg(c.page))) << xml.toStdString();
        // The destination's top: where the heading's space begins, or the
        // new page's top.
        static const QRegularExpression dest(QStringLiteral(R"(/XYZ ([\d.]+) ([\d.]+) 1\b)"));
        // Latin-1 maps each byte to one character, so binary parts of the file cannot upset the
        // decoding. The pattern takes the left and top of the destination; the 1 behind them is
        // its zoom.
        const auto m = dest.match(QString::fromLatin1(bytes));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_NEAR(m.captured(1).toDouble(), 40, 0.01);
        // PDF heights count up from the foot of the page, so the content area's top lies at 842 -
        // 40 = 802. After 39 notes the heading's space begins at 802 - 608.4 = 193.6.
        EXPECT_NEAR(m.captured(2).toDouble(), c.page == 1 ? 802 - 15.6 * c.notesBefore : 802, 0.01);
    }
}

TEST(PdfLayout, FactColumns) {
    SKIP_WITHOUT_READERS();
    const QString longValue = "Nobody captured this hour and the digger stood without trucks for most of it";
    const struct {
        const char* name;
        bool landscape;
        std::optional<PlanBand> band;
        double bandX;
    } cases[] = {{"no bands", false, std::nullopt, 0}, {"a band", false, PlanBand::behindPlan, 250},
                 {"no bands, landscape", true, std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The long value and the band sit in different facts on purpose: a single band in the list
        // narrows the value column from 300 to 70 points for the other row as well.
        const DocFacts facts{{DocFact{.label = "Record", .value = longValue},
                              DocFact{.label = "Rate", .value = "95", .band = c.band}}};
        const pdf_test::PdfFile file(pdfOf(flow({facts}, c.landscape)));
        EXPECT_NEAR(file.word("Record").xMin, 40, 0.01);
        EXPECT_NEAR(file.word("Nobody").xMin, 180, 0.01);
        EXPECT_NEAR(file.word("95").xMin, 180, 0.01);
        // The right-most edge among the value's words shows where the column wraps. Label words
        // start at 40 and are kept out by the limit of 180.
        double right = 0;
        for (const auto& w : file.words()) {
            if (longValue.contains(w.text) && w.xMin >= 180) right = std::max(right, w.xMax);
        }
        if (c.band) {
            EXPECT_NEAR(file.word("BEHIND").xMin, c.bandX, 0.01);
            EXPECT_LE(right, 180 + 70) << "the value wraps in its 70 points";
        } else {
            // The value column is 300 wide (less the 4 inset), in landscape too.
            EXPECT_GT(right, 180 + 250);
            EXPECT_LE(right, 180 + 296);
        }
    }
}

TEST(PdfLayout, TableWidthsFromWeightsOrDefaults) {
    SKIP_WITHOUT_READERS();
    // NaN compares false with every number, so a test for a weight below 0 alone would let it
    // through and spoil the sum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        // Weights share out the content width. With 2, 1, 1 the columns break at 257.5 and 386.25
        // of 515 points, or at 381 and 571.5 of 762. Without usable weights the first two columns
        // are 200 and 80 wide. One bad weight discards the whole list, not just its own column.
        std::optional<QList<double>> widths;
        bool landscape;
        // Where the text of the second and third columns starts: the page margin of 40, the widths
        // of the columns before it, and the cell's inset of 4.
        double secondX, thirdX;
    } cases[] = {
        {"weights", QList<double>{2, 1, 1}, false, 40 + 257.5 + 4, 40 + 386.25 + 4},
        {"weights, landscape", QList<double>{2, 1, 1}, true, 40 + 381 + 4, 40 + 571.5 + 4},
        {"no weights", std::nullopt, false, 40 + 200 + 4, 40 + 280 + 4},
        {"weights that sum to 0", QList<double>{0, 0, 0}, false, 40 + 200 + 4, 40 + 280 + 4},
        {"a weight that is not a number", QList<double>{1, nan, 1}, false, 40 + 200 + 4, 40 + 280 + 4},
        {"a negative weight", QList<double>{2, -1, 1}, false, 40 + 200 + 4, 40 + 280 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocTable table{.header = {"Machine", "Litres", "Meter"}, .rows = {{"EX01", "410", "1200"}}, .widths = c.widths};
        const pdf_test::PdfFile file(pdfOf(flow({table}, c.landscape)));
        EXPECT_NEAR(file.word("Machine").xMin, 44, 0.01);
        // The second column is measured on a data cell and the third on a header cell, so header
        // and rows must both follow the same widths.
        EXPECT_NEAR(file.word("410").xMin, c.secondX, 0.01);
        EXPECT_NEAR(file.word("Meter").xMin, c.thirdX, 0.01);
    }
}

TEST(PdfLayout, LongTextsWrapInsideTheContentArea) {
    SKIP_WITHOUT_READERS();
    QString words;
    for (int i = 0; i < 120; ++i) words += QStringLiteral("word%1 ").arg(i);
    // A run without blanks gives the wrapping no place to break, so it has to be cut between
    // letters.
    const QString unbroken(200, QLatin1Char('x'));
    const DocTable table{.header = {"Machine", "Note"}, .rows = {{"EX01", words}}, .widths = QList<double>{1, 3}};
    const pdf_test::PdfFile file(pdfOf(flow({DocNote{words + "\n" + unbroken}, table})));
    const auto all = file.words();
    int seen = 0;
    for (const auto& w : all) {
        // The content area ends at 40 + 515 = 555; the last hundredth allows for rounding.
        EXPECT_LE(w.xMax, 555.01) << w.text.toStdString();
        if (w.text.startsWith("word")) ++seen;
    }
    EXPECT_EQ(seen, 240) << "every word once in the note and once in the cell";
    // The line feed starts a line; the unbroken run is cut inside itself.
    QString xs;
    for (const auto& w : all) {
        if (w.text.startsWith('x')) {
            // Each piece of the cut run must start at the left margin. Joined in order the pieces
            // have to give the run back, so a lost or doubled letter at a cut would show.
            EXPECT_NEAR(w.xMin, 40, 0.01);
            xs += w.text;
        }
    }
    EXPECT_EQ(xs, unbroken);
}

// ---- grids over pages ----

TEST(PdfGrid, HeaderRepeatsAndRowsStayWhole) {
    SKIP_WITHOUT_READERS();
    DocTable table{.header = {"Machine", "Litres"}};
    // A row's number stands in both cells, and in the second cell on its lower line. If a row were
    // split between pages, its R and its lines word would land on different pages.
    for (int i = 0; i < 120; ++i) table.rows << QStringList{QStringLiteral("R%1").arg(i), QStringLiteral("two\nlines%1").arg(i)};
    const pdf_test::PdfFile file(pdfOf(flow({DocNote{"Before"}, table})));
    const auto words = file.words();
    QMap<int, int> headers;
    QMap<QString, int> pageOf;
    for (const auto& w : words) {
        // Counting per page catches both faults, a page without the header and a page with two.
        if (w.text == "Machine") ++headers[w.page];
        pageOf[w.text] = w.page;
    }
    // The number of pages with a header serves below as the number of pages the table covers,
    // which works because the table starts on page 1 and runs on without a gap.
    ASSERT_GE(headers.size(), 3);
    for (auto it = headers.begin(); it != headers.end(); ++it) EXPECT_EQ(it.value(), 1) << "page " << it.key();
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(pageOf.value(QStringLiteral("R%1").arg(i)), pageOf.value(QStringLiteral("lines%1").arg(i))) << i;
    }
    // On each continuation page the header is the first line.
    for (int p = 2; p <= headers.size(); ++p) {
        double top = 1e9;
        for (const auto& w : words) {
            // The limit of 800 keeps the page line out of the search; the content area itself ends
            // at 40 + 744 = 784.
            if (w.page == p && w.yMin < 800) top = std::min(top, w.yMin);
        }
        const auto h = file.word("Machine", p);
        EXPECT_EQ(h.page, p);
        EXPECT_NEAR(h.yMin, top, 0.01);
    }
}

TEST(PdfGrid, RowTallerThanAPageBreaksWithoutLoss) {
    SKIP_WITHOUT_READERS();
    QStringList lines;
    for (int i = 0; i < 150; ++i) lines << QStringLiteral("L%1").arg(i);
    const DocTable table{.header = {"Machine", "Notes"}, .rows = {{"EX01", lines.join('\n')}, {"EX02", "after"}}};
    const pdf_test::PdfFile file(pdfOf(flow({table, DocNote{"The end"}})));
    const auto words = file.words();
    QStringList seen;
    int lastPage = 0;
    for (const auto& w : words) {
        // The digit is asked for as well, so that only the numbered lines are collected and no
        // other word starting with L could slip in.
        if (w.text.startsWith('L') && w.text.size() > 1 && w.text[1].isDigit()) {
            seen << w.text;
            EXPECT_GE(w.page, lastPage);
            lastPage = w.page;
            EXPECT_LE(w.yMax, 40 + 744 + 0.01) << w.text.toStdString();
        }
    }
    EXPECT_EQ(seen, lines) << "every line once, in order";
    EXPECT_GE(lastPage, 3);
    EXPECT_GE(file.word("Machine", lastPage).page, lastPage) << "the header repeats where the row goes on";
    // The next row may follow on the page where the tall one ends or on a later one, but not
    // before it. It and the closing note show that the layout recovers after a row that had to be
    // split.
    EXPECT_GE(file.word("EX02").page, lastPage);
    EXPECT_TRUE(file.text().contains("The end"));
}

// ---- outline, pictures, attachments ----

TEST(PdfOutline, BookmarkedHeadingsInOrderPointingAtTheirPages) {
    SKIP_WITHOUT_READERS();
    // The second heading has no bookmark and must not appear in the outline, though it prints like
    // the others. The first one checks that outline titles go through the same character
    // replacement as the body, with the bullet turned into a middle dot.
    QList<DocBlock> blocks{DocHeading{.text = QStringLiteral("\u00DCberblick \u00B7 \u2022 overview"), .level = 2, .bookmark = true},
                           DocHeading{.text = "Not in the outline", .level = 2}};
    // 50 notes are more than the 48 a page can hold, so the two headings after them are sure to
    // fall on page 2.
    blocks << notes(50);
    blocks << DocHeading{.text = QStringLiteral("Delays \u2014 per excavator"), .level = 3, .bookmark = true}
           << DocHeading{.text = "Signatures", .level = 0, .bookmark = true};
    const pdf_test::PdfFile file(pdfOf(titled(blocks)));
    const QString xml = file.run("pdftohtml", {"-xml", "-stdout", "-i", "{pdf}"});
    const qsizetype from = xml.indexOf("<outline>"), to = xml.indexOf("</outline>");
    ASSERT_GE(from, 0) << xml.toStdString();
    // The items form one flat list although their headings have levels 2, 3 and 0: no item is
    // nested in another. Folding the blanks removes the tool's line breaks from the comparison.
    EXPECT_EQ(xml.mid(from, to - from).simplified(),
              QStringLiteral("<outline> <item page=\"1\">\u00DCberblick \u00B7 \u00B7 overview</item> "
                             "<item page=\"2\">Delays - per excavator</item> ") +
              "<item page=\"2\">Signatures</item>");
    EXPECT_TRUE(file.text().contains("DELAYS - PER EXCAVATOR")) << "the body prints the minor heading in capitals";
}

TEST(PdfPictures, PlotAtTheContentWidthNeverSplit) {
    SKIP_WITHOUT_READERS();
    // 1545 pixels are three to a point across 515 points, so the picture stands 600 / 3 = 200
    // points high in portrait. That leaves 18 of the 218 points for the caption and its spacing.
    const QByteArray png = report_samples::png(1545, 600, QColor(0x1F, 0x7A, 0x43));
    const DocPlot plot = DocPlot{.caption = "BCM by hour", .table = DocTable{.header = {"Hour"}, .rows = {{"06:00"}}}}.withPng(png);
    // 218 points are needed: 33 notes leave 229.2, 34 leave 213.6.
    const struct {
        int notesBefore, page;
        bool landscape;
        // Pixels per inch as the tool lists them: 1545 / 515 x 72 = 216 in portrait and 1545 / 762
        // x 72 = 145.98, shown as 146, in landscape. Equal values in both directions mean that the
        // ratio was kept.
        QString ppi;
    } cases[] = {{33, 1, false, "216"}, {34, 2, false, "216"}, {0, 1, true, "146"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.notesBefore << " notes" << (c.landscape ? ", landscape" : ""));
        QList<DocBlock> blocks = notes(c.notesBefore);
        blocks << plot;
        const pdf_test::PdfFile file(pdfOf(flow(blocks, c.landscape)));
        // The first two lines are the column titles and the rule below them; the rows after these
        // are pictures, and a mask stored as a picture of its own would count as a second row.
        QStringList rows = file.run("pdfimages", {"-list", "{pdf}"}).split('\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_EQ(rows.size(), 1);
        const QStringList f = rows[0].simplified().split(' ');
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
        EXPECT_EQ(f[0], QString::number(c.page));
        EXPECT_EQ(f.mid(3, 2), (QStringList{"1545", "600"}));
        // 1545 pixels over 515 points (762 landscape) at the picture's own ratio.
        EXPECT_EQ(f.mid(12, 2), (QStringList{c.ppi, c.ppi}));
        EXPECT_EQ(file.word("BCM").page, c.page) << "the caption goes with its picture";
        EXPECT_FALSE(file.text().contains("06:00")) << "the picture stands in for the table";
    }
}

TEST(PdfAttachments, NamedByTheirNamesWithTheirBytes) {
    SKIP_WITHOUT_READERS();
    QByteArray csv = "machine,litres\r\nEX01,410\r\n";
    // The NUL and the 0xFF byte would be lost or changed if the attachment were handled as text.
    // The length of 14 covers the whole literal, and the blank behind \x01 ends the escape, which
    // would otherwise take in the b of "binary".
    csv.append('\0').append("\xFF\x01 binary tail", 14);
    ReportDocument doc = titled({DocNote{"x"}});
    doc.attachments = {DocAttachment{.name = "N1 diesel sheet 2026-03-05.csv", .bytes = csv, .mime = "text/csv",
                                     .description = "Diesel movements"},
                       DocAttachment{.name = QStringLiteral("Bewegungen \u00FC.txt"), .bytes = "", .mime = "text/plain",
                                     .description = QStringLiteral("Leer \u2014 empty")}};
    const QByteArray bytes = pdfOf(doc);
    const pdf_test::PdfFile file(bytes);
    // The list comes back ordered by name, not in the order in which the document holds the
    // attachments.
    EXPECT_EQ(file.run("pdfdetach", {"-list", "{pdf}"}),
              QStringLiteral("2 embedded files\n1: Bewegungen \u00FC.txt\n2: N1 diesel sheet 2026-03-05.csv\n"));
    const QString out = QDir(file.folder()).filePath("out");
    QDir().mkpath(out);
    file.run("pdfdetach", {"-saveall", "-o", out, "{pdf}"});
    QFile saved(QDir(out).filePath("N1 diesel sheet 2026-03-05.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), csv);
    QFile empty(QDir(out).filePath(QStringLiteral("Bewegungen \u00FC.txt")));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    // An attachment without bytes must still be stored and saved as an empty file, not left out.
    EXPECT_EQ(empty.size(), 0);
    // Inside a PDF name a slash would begin a new name, so the one in the media type has to be
    // written as its hex escape #2F.
    EXPECT_TRUE(bytes.contains("/Subtype /text#2Fcsv"));
    EXPECT_TRUE(bytes.contains("/Subtype /text#2Fplain"));
    EXPECT_TRUE(bytes.contains("/Type /EmbeddedFile"));
    // The description as a UTF-16 text string.
    QByteArray desc("\xFE\xFF", 2);
    // Two bytes for each UTF-16 unit, the high byte first, to match the byte order mark in front:
    // "D" becomes 0044. The file is searched for the uppercase hex form of the whole string.
    for (QChar ch : QStringLiteral("Diesel movements")) desc.append(char(ch.unicode() >> 8)).append(char(ch.unicode()));
    EXPECT_TRUE(bytes.contains("/Desc <" + desc.toHex().toUpper() + ">")) << "the description";
    EXPECT_FALSE(bytes.contains("/tmp")) << "no temporary path";
}

// ---- the same bytes ----

TEST(PdfBytes, SameDocumentSameBytesInAnyZone) {
    ReportDocument doc = report_samples::everyBlock(report_samples::png(400, 300, QColor(0xB2, 0x3A, 0x2A)),
                                                    report_samples::png(300, 100, QColor(0x1F, 0x7A, 0x43)));
    doc.head = "Head";
    doc.keywords = "N1 2026-03-05";
    doc.attachments = {DocAttachment{.name = "a.csv", .bytes = "a,b\n", .mime = "text/csv", .description = "d"}};
    // Bookmarking the headings brings the outline and its destinations into the comparison as
    // well.
    for (DocBlock& b : doc.blocks) {
        if (auto* h = std::get_if<DocHeading>(&b)) h->bookmark = true;
    }
    QByteArray utc, auckland;
    {
        // The zone object lives in a block of its own, so that UTC has ended before the other zone
        // begins.
        test::FixedTz tz("UTC");
        utc = pdfOf(doc);
        // A second run in the same zone would show anything that changes between calls, such as a
        // running counter or an address in memory.
        EXPECT_EQ(pdfOf(doc), utc);
    }
    {
        // This zone is 12 or 13 hours ahead of UTC, so for half the day or more even the local
        // date differs, and a local time in the file would change the bytes.
        test::FixedTz tz("Pacific/Auckland");
        auckland = pdfOf(doc);
    }
    EXPECT_TRUE(utc.startsWith("%PDF-"));
    EXPECT_EQ(auckland, utc);
    EXPECT_FALSE(utc.contains("/CreationDate"));
    EXPECT_FALSE(utc.contains("/ModDate"));
    EXPECT_FALSE(utc.contains("/ID"));
}

TEST(PdfBytes, CompletesOnTheEventLoop) {
    const ReportDocument doc = titled({DocNote{"x"}});
    // The future has to come back unfinished, because the work is queued and not done inside the
    // call. Awaiting it runs the event loop, and the bytes must then equal those of the direct
    // writing.
    QFuture<QByteArray> f = report_pdf::pdfBytes(doc);
    EXPECT_FALSE(f.isFinished()) << "the writing waits for the event loop";
    EXPECT_EQ(testing::awaitResult(f), pdfOf(doc));
}

// ---- pictures the library must not be handed ----

QByteArray chunk(const char* type, const QByteArray& data) {
    // The type must point to at least four characters. The length field counts the data alone
    // while the checksum covers type and data, so the two are joined here and the length is put in
    // front later.
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out;
    // Highest byte first, as PNG wants it: an IHDR of 13 bytes gives 00 00 00 0D.
    for (quint32 v : {quint32(data.size())}) {
        for (int s = 24; s >= 0; s -= 8) out.append(char((v >> s) & 0xFF));
    }
    out += body;
    // The CRC-32 of the type and the data.
    quint32 c = 0xFFFFFFFFu;
    for (char ch : body) {
        // The byte enters at the low end and eight shifts carry it through, low bit first. An IEND
        // without data ends in the checksum AE 42 60 82, which makes that chunk 12 bytes long.
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    for (int s = 24; s >= 0; s -= 8) out.append(char((c >> s) & 0xFF));
    return out;
}

// A grey 8-bit PNG built by hand; `rows` replaces the filtered rows.
QByteArray handPng(quint32 width, quint32 height, int interlace, std::optional<QByteArray> rows = std::nullopt) {
    QByteArray ihdr;
    for (quint32 v : {width, height}) {
        for (int s = 24; s >= 0; s -= 8) ihdr.append(char((v >> s) & 0xFF));
    }
    // After width and height come bit depth 8, colour type 0 for grey, compression 0, filter
    // method 0 and the interlace flag, 13 bytes in all.
    ihdr.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(interlace));
    QByteArray raw;
    // Given rows are taken as they are, without a check against width and height, so a test can
    // supply too few bytes or a filter number that does not exist.
    if (rows) {
        raw = *rows;
    } else if (interlace == 0) {
        // A row is one filter byte, 0 for none, and then one byte a pixel: a picture 5 wide and 3
        // high has 3 x 6 = 18 bytes before compression.
        for (quint32 r = 0; r < height; ++r) raw.append('\0').append(QByteArray(int(width), char(0x80)));
    } else {
        // The seven interlace passes, each as first column, first line, column step and line step.
        static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : adam7) {
            // The division rounds up, so a last, incomplete step still gives a column: 9 columns
            // from 0 in steps of 8 give 2. A pass that starts beyond the picture's edge gives
            // none.
            const int cols = int(width) > p[0] ? (int(width) - p[0] + p[2] - 1) / p[2] : 0;
            const int lines = int(height) > p[1] ? (int(height) - p[1] + p[3] - 1) / p[3] : 0;
            // A pass without columns has no rows at all, so not even its filter bytes may be
            // written; a picture of one pixel consists of the first pass alone.
            if (!cols) continue;
            for (int r = 0; r < lines; ++r) raw.append('\0').append(QByteArray(cols, char(0x40)));
        }
    }
    // qCompress puts four bytes with the unpacked size ahead of the zlib stream. PNG wants the
    // bare stream, hence the cut.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(raw).mid(4)) +
           chunk("IEND", QByteArray());
}

QByteArray saved(const QImage& image) {
    // The format of the image decides which colour type and depth Qt writes, so callers convert
    // the image first to get the kind of PNG they want.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PdfPictures, PngCheckAcceptsWholePicturesOnly) {
    const QByteArray good = report_samples::png(60, 20, QColor(0xB2, 0x3A, 0x2A));
    QImage base = QImage::fromData(good);
    QImage alpha = base.convertToFormat(QImage::Format_ARGB32);
    // One almost clear pixel makes the transparency real, so the alpha values cannot be dismissed
    // as fully opaque.
    alpha.setPixelColor(0, 0, QColor(0, 0, 0, 10));
    // Pictures of every kind Qt writes, which the library must take too.
    const QList<QByteArray> kinds{good, saved(alpha), saved(base.convertToFormat(QImage::Format_Indexed8)),
                                  saved(base.convertToFormat(QImage::Format_Grayscale8)),
                                  saved(base.convertToFormat(QImage::Format_Grayscale16)),
                                  saved(base.convertToFormat(QImage::Format_RGBA64))};
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(_pngSound(kinds[i]));
        // Passing the check is not enough: the picture also has to go through the real writing,
        // which throws when the library refuses it.
        const DocPlot plot = DocPlot{.caption = "BCM"}.withPng(kinds[i]);
        EXPECT_NO_THROW(EXPECT_TRUE(pdfOf(flow({plot})).startsWith("%PDF-")));
    }
    QByteArray flipped = good;
    // The name takes 4 bytes, so this changes the ninth byte of the compressed data. The chunk's
    // checksum is left as it was and no longer fits.
    flipped[good.indexOf("IDAT") + 12] = char(flipped[good.indexOf("IDAT") + 12] ^ 0x5A);
    QByteArray unknownCritical = handPng(4, 4, 0);
    // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so the new chunk lands
    // right behind the header. A capital first letter marks a chunk as critical, which a reader
    // may not skip when it does not know it.
    unknownCritical.insert(8 + 25, chunk("ZZZZ", "x"));
    // The row cases are wrong by count or content, with checksums that fit. A 4 by 4 picture needs
    // 4 x 5 = 20 bytes and gets 10. The 2 by 2 one has filter 7 on its second row, where PNG knows
    // 0 to 4. The interlaced 9 by 7 one gets 50 of the 77 bytes its passes take. Cutting 12 bytes
    // off the end removes exactly the end chunk.
    const struct {
        const char* name;
        QByteArray png;
        bool sound;
    } cases[] = {
        {"a picture from Qt", good, true},
        {"by hand", handPng(5, 3, 0), true},
        {"interlaced by hand", handPng(9, 7, 1), true},
        {"interlaced, one pixel", handPng(1, 1, 1), true},
        {"no signature", "hello, not a picture", false},
        {"cut short", good.left(good.size() / 2), false},
        {"cut before its end chunk", good.left(good.size() - 12), false},
        {"a flipped byte", flipped, false},
        {"too few rows", handPng(4, 4, 0, QByteArray(10, '\0')), false},
        {"an unknown row filter", handPng(2, 2, 0, QByteArray("\x00\x01\x02\x07\x01\x02", 6)), false},
        {"plain rows of an interlaced header", handPng(9, 7, 1, QByteArray(7 * 10 - 20, '\0')), false},
        {"an unknown critical chunk", unknownCritical, false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(_pngSound(c.png), c.sound) << c.name;
}

TEST(PdfFailure, DamagedPictureFailsTheCallAndReleasesTheDocument) {
    const QByteArray good = report_samples::png(300, 100, QColor(0x1F, 0x7A, 0x43));
    QByteArray damaged = good;
    // Inside the compressed data, with the checksum made to fit again: only
    // inflating finds it.
    const qsizetype idat = good.indexOf("IDAT");
    // The four bytes ahead of the name hold the length, highest byte first. Going through quint8
    // keeps bytes above 0x7F from being widened as negative numbers and setting the upper bits.
    const quint32 length = quint32(quint8(good[idat - 4])) << 24 | quint32(quint8(good[idat - 3])) << 16 |
                           quint32(quint8(good[idat - 2])) << 8 | quint32(quint8(good[idat - 1]));
    QByteArray data = good.mid(idat + 4, length);
    // Starting at byte 2 leaves the two-byte zlib header intact, so the damage lies in the packed
    // stream itself.
    for (int i = 2; i < 8 && i < data.size(); ++i) data[i] = char(data[i] ^ 0x55);
    // The old length field is dropped along with the data and its checksum, since chunk writes all
    // three anew.
    damaged = good.left(idat - 4) + chunk("IDAT", data) + good.mid(idat + 4 + length + 4);
    // Interlaced pictures are whole but the library does not take them: it
    // fails on its own, with its own error.
    const struct {
        const char* name;
        QByteArray png;
        unsigned long code;
        const char* sentence;
    } cases[] = {{"not a PNG", "GIF89a, not a PNG at all", 0x103B, "The PDF library stopped with error 0x103B (detail 0)."},
                 {"cut short", good.left(60), 0x103B, "The PDF library stopped with error 0x103B (detail 0)."},
                 {"damaged image data", damaged, 0x103B, "The PDF library stopped with error 0x103B (detail 0)."},
                 {"interlaced", handPng(9, 7, 1), 0x1043, "The PDF library stopped with error 0x1043 (detail 0)."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Other tests in the same process make documents too, so only the differences from this
        // point mean anything.
        const auto before = report_pdf::detail::counts();
        // The plot brings a table along, yet the call must fail: a bad picture is not quietly
        // replaced by the table.
        const DocPlot plot = DocPlot{.caption = "BCM", .table = DocTable{.header = {"Hour"}}}.withPng(c.png);
        // The error travels inside the future; neither the call nor the waiting throws it here.
        QFuture<QByteArray> f = testing::awaited(report_pdf::pdfBytes(titled({DocNote{"x"}, plot})));
        ASSERT_TRUE(f.isFinished());
        const std::exception_ptr failure = testing::failureOf(f);
        // Rethrowing a null exception pointer is undefined behaviour, so a call that wrongly
        // succeeded has to stop the test at this point.
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const PdfError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            EXPECT_STREQ(e.what(), c.sentence);
        } catch (...) {
            ADD_FAILURE() << "not the library's error";
        }
        const auto after = report_pdf::detail::counts();
        EXPECT_EQ(after.made, before.made + 1);
        EXPECT_EQ(after.freed, before.freed + 1) << "the document is released";
        EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "with every block of its memory";
        // The next call works.
        const DocPlot fine = DocPlot{.caption = "BCM", .table = DocTable{.header = {"Hour"}}}.withPng(good);
        // Run right after the failure, with a good picture, to show that nothing of the failed
        // document is left in the way. The block count has to return to its starting value again.
        EXPECT_TRUE(pdfOf(titled({fine})).startsWith("%PDF-"));
        EXPECT_EQ(report_pdf::detail::counts().liveBlocks, before.liveBlocks);
    }
}

// ---- the look ----

int tinted(const QImage& image, QRect area, QColor want, int tolerance) {
    int n = 0;
    // QRect's bottom and right are the last line and column inside the area, hence the inclusive
    // bounds: an area of 40 by 12 covers 480 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
                std::abs(c.blue() - want.blue()) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

TEST(PdfLook, RenderedPagesKeptAsArtefacts) {
    SKIP_WITHOUT_READERS();
    // The hourly document of the export tests.
    const ReportDocument hourly = report_document::hourlyReportDocument(report_samples::hourlyReport(), true,
                                                                        QStringLiteral("built from this device"));
    const pdf_test::PdfFile hourlyFile(pdfOf(hourly));
    // Rendering hands back the picture and also keeps it under the given path for a person to look
    // at; a null picture means that it failed.
    EXPECT_FALSE(hourlyFile.render(1, 72, test::artefactPath("report-pdf-hourly.png")).isNull());
    EXPECT_TRUE(hourlyFile.text().contains("N1 - Hourly Report"));

    // A landscape table with struck and marked rows.
    DocTable table{.header = {"Machine", "Litres", "Meter"},
                   .rows = {{"EX01", "410", "1200"}, {"AD07", "180", "880"}, {"DZ01", "95", "12"}, {"EX02", "60", "30"}},
                   .widths = QList<double>{3, 1, 1},
                   .struck = {1},
                   .marks = {{1, DocMark::check}, {3, DocMark::watch}}};
    const pdf_test::PdfFile tableFile(pdfOf(flow({DocHeading{"Diesel issues"}, table}, true)));
    const QImage page = tableFile.render(1, 144, test::artefactPath("report-pdf-landscape-table.png"));
    ASSERT_EQ(page.size(), QSize(842 * 2, 595 * 2));
    // At 144 dpi a point is two pixels. Column 2 runs from 497.2 to 649.6;
    // look at its empty part right of the figures, around each row's middle.
    const auto middleOf = [&](const QString& cell) {
        // Word positions are in points, so callers double the result to get pixels at 144 dpi.
        const auto w = tableFile.word(cell);
        return (w.yMin + w.yMax) / 2;
    };
    const auto dark = [&](double middle) {
        // The window spans 20 points from x 560 and 3 points either side of the row's middle, so
        // it holds the strike line and none of the figures, which start at about 501. The wide
        // tolerance counts line pixels that were softened by smoothing.
        return tinted(page, QRect(2 * 560, int(2 * (middle - 3)), 40, 12), QColor(107, 105, 97), 45);
    };
    EXPECT_GT(dark(middleOf("AD07")), 20) << "the strike line runs through the struck row";
    EXPECT_EQ(dark(middleOf("EX01")), 0);
    EXPECT_EQ(dark(middleOf("DZ01")), 0);
    // The window has 40 x 8 = 320 pixels. The pale tint is close to white, so the tolerance is
    // only 3; a wider one could begin to take in the bare page.
    EXPECT_GT(tinted(page, QRect(2 * 560, int(2 * middleOf("EX02")) - 4, 40, 8), QColor(251, 242, 222), 3), 200)
        << "the watch tint";
    // This row is struck as well, so the strip ends 2 points above its middle, clear of the line.
    // 100 of its 160 pixels are enough.
    EXPECT_GT(tinted(page, QRect(2 * 560, int(2 * middleOf("AD07")) - 8, 40, 4), QColor(250, 234, 231), 3), 100)
        << "the check tint";

    // A stamped document of three pages.
    ReportDocument stamped = titled(notes(100));
    stamped.stamp = "PROVISIONAL";
    stamped.head = "N1 shift report";
    const pdf_test::PdfFile stampedFile(pdfOf(stamped));
    ASSERT_EQ(stampedFile.pages().size(), 3);
    // The accent at 0.15 over white.
    const QColor tint(255 - int(0.15 * (255 - 178)), 255 - int(0.15 * (255 - 58)), 255 - int(0.15 * (255 - 42)));
    for (int p = 1; p <= 3; ++p) {
        // The checks run on the three pages, but only the first one is kept as an artefact.
        const QImage image = stampedFile.render(p, 72, p == 1 ? test::artefactPath("report-pdf-stamped.png") : QString());
        // At 72 dpi a point is one pixel, so page coordinates serve directly as pixel positions in
        // the windows below. The middle window has 3600 pixels, of which the stamp's letters need
        // to cover only some.
        ASSERT_EQ(image.size(), QSize(595, 842));
        // The content area's centre is (297.5, 412) on the page.
        EXPECT_GT(tinted(image, QRect(267, 382, 60, 60), tint, 8), 300) << "page " << p;
        EXPECT_EQ(tinted(image, QRect(267, 382, 60, 60), QColor(178, 58, 42), 20), 0) << "never at full strength";
        EXPECT_EQ(tinted(image, QRect(20, 20, 60, 60), tint, 8), 0) << "the corners stay clear";
    }
}

}  // namespace
}  // namespace qrd
