// The report as a picture: the sheet's layout rules (title and stamp,
// headings and their gaps, fact and bullet rows, tables with and without
// weights, charts), the holders and what capturePng finds, the sizes and
// bytes of captures, the release of the image when encoding fails, and the
// sheets kept as artefacts.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QTextLayout>

#include "app/components/cards/diesel_burn_chart.h"
#include "app/modules/reports/export/report_docx.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/export/report_pdf.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/modules/reports/export/diesel_report_document.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"
#include "support/await_future.h"
#include "support/themed_window.h"
#include "tests/app/modules/reports/export/diesel_report_sample.h"
#include "tests/app/modules/reports/export/report_samples.h"
#include "tests/app/modules/reports/views/report_plot_samples.h"

using namespace qrd;
using namespace qrd::report_image;
using namespace qrd::test;

namespace {

// Both hold for a sheet laid out 720 wide: a margin of 30 on each side leaves 720 - 2 * 30 = 660
// between them. At another width kInner does not apply, so the narrow bullet case works its edge
// out by hand.
constexpr double kLeft = 30;
constexpr double kInner = 660;

// Title, subtitle and footer are fixed, so a test varies just the blocks and the stamp. The
// orientation stays at its default; tests that need a landscape sheet set it on the document
// afterwards.
ReportDocument docOf(QList<DocBlock> blocks, std::optional<QString> stamp = std::nullopt) {
    return ReportDocument{.stamp = std::move(stamp),
                          .title = QStringLiteral("N1 \u2014 Shift Report"),
                          .subtitle = QStringLiteral("05/03/2026 \u00B7 B \u00B7 MORNING"),
                          .blocks = std::move(blocks),
                          .footer = QStringLiteral("Produced 05/03/2026 18:20"),
                          .baseName = QStringLiteral("N1 shift")};
}

// Keeps the order of the layout, which the tests lean on when they index rows and cells. The
// result holds copies, so a later layout of the same sheet leaves it as it was.
QList<SheetText> textsOf(const SheetLayout& laid, SheetRole role) {
    QList<SheetText> out;
    for (const SheetText& t : laid.texts)
        if (t.role == role) out << t;
    return out;
}

// Takes the first text whose whole string matches, so a test needs distinct texts in its blocks. A
// miss records a failure without stopping the test, and the default text returned lets the
// remaining checks run.
SheetText textNamed(const SheetLayout& laid, const QString& text) {
    for (const SheetText& t : laid.texts)
        if (t.text() == text) return t;
    ADD_FAILURE() << "no text " << text.toStdString();
    return {};
}

// The block number is the position in the document's block list, from 0. It separates equal
// colours drawn by different blocks, such as the rules of two tables.
QList<SheetFill> fillsOf(const SheetLayout& laid, int block, const QColor& colour) {
    QList<SheetFill> out;
    for (const SheetFill& f : laid.fills)
        if (f.block == block && f.colour == colour) out << f;
    return out;
}

// No bytes and undecodable bytes both end as a null image. Its size is 0 by 0, so the caller's
// size check fails plainly and nothing empty is dereferenced.
QImage pngImage(const std::optional<QByteArray>& bytes) {
    return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
}

// Portrait is 720 wide and landscape 1008, so the default ratio of 2 gives 1440 and 2016 pixels.
// The height is not fixed; it is compared with what the sheet itself reports for its width.
TEST(ReportSheet, CapturesAreTwiceTheSheetsWidthAtRatioTwo) {
    struct Case {
        bool landscape;
        int width;
    };
    for (const Case c : {Case{false, 1440}, Case{true, 2016}}) {
        ReportDocument doc = report_samples::everyBlock(report_samples::png(40, 20, Qt::red), report_samples::png(40, 20, Qt::blue));
        doc.landscape = c.landscape;
        // A new stage each round, because both rounds place their holder under the same name and
        // the capture looks it up by that name.
        offscreen::Stage stage;
        QWidget* holder = stage.place(hiddenSheet(QStringLiteral("sheet"), doc));
        EXPECT_EQ(holder->size(), QSize(0, 0)) << "the holder takes no room";
        auto* sheet = holder->findChild<ReportSheet*>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->width(), c.width / 2);
        const QImage img = pngImage(capturePng(QStringLiteral("sheet")).result());
        EXPECT_EQ(img.width(), c.width) << (c.landscape ? "landscape" : "portrait");
        EXPECT_EQ(img.height(), sheet->height() * 2) << "the height follows the content";
        EXPECT_EQ(sheet->height(), sheet->heightForWidth(c.width / 2));
        // An explicit ratio of 1 gives one pixel for each unit of the sheet, so 720 or 1008 wide.
        const QImage half = pngImage(capturePng(QStringLiteral("sheet"), 1).result());
        EXPECT_EQ(half.width(), c.width / 2);
    }
}

TEST(ReportSheet, EachWeightTakesTheStaticFaceOfThatWeight) {
    ReportSheet sheet(docOf({}));  // registers the program's faces
    const SheetStyles& st = styles();
    struct Case {
        const char* name;
        TextStyle style;
        int weight;
        double size;
    };
    const Case cases[] = {
        {"title", st.title, 700, 23},          {"subtitle", st.subtitle, 400, 12.5}, {"stamp", st.stampText, 700, 13},
        {"heading", st.heading, 600, 15.5},    {"label", st.label, 600, 9.5},        {"note", st.note, 400, 10.5},
        {"fact", st.fact, 400, 12.5},          {"factLabel", st.factLabel, 400, 11.5}, {"machine", st.machine, 600, 12},
        {"cell", st.cell, 400, 12},            {"cellBold", st.cellBold, 600, 12},
        {"paper axis", report_plot::Ink::paper().labelStyle, 500, 10.5},
        {"paper value", report_plot::Ink::paper().valueStyle, 600, 10.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.style.weight, c.weight) << c.name;
        EXPECT_EQ(c.style.size, c.size) << c.name;
        // QFontInfo tells which face was really matched, not which was asked for. If a weight had
        // no face of its own, the fallback would show here as another family or weight.
        const QFontInfo face(c.style.font());
        EXPECT_EQ(face.family(), QStringLiteral("Inter")) << c.name;
        EXPECT_EQ(face.weight(), c.weight) << c.name;
    }
    // The line height is a factor of the size, here 12.5 * 1.35 = 16.875.
    EXPECT_DOUBLE_EQ(st.fact.lineHeight, 12.5 * 1.35);
    EXPECT_EQ(st.title.letterSpacing, -0.2);
    EXPECT_EQ(st.stampText.letterSpacing, 1.2);
    EXPECT_EQ(st.label.letterSpacing, 0.6);
    EXPECT_EQ(st.stampText.color, paper::accent);
    EXPECT_EQ(st.note.color, paper::muted);
}

// A stamp takes room from the title's row, so the title's width depends on whether there is one.
// Without it the title has the full 660 and no stamp widget is made.
TEST(ReportSheet, TheTitleStandsAloneOrBesideItsStamp) {
    struct Case {
        const char* name;
        std::optional<QString> stamp;
        bool stamped;
    };
    // A stamp counts when it has visible text: a missing one, an empty one and one of blanks must
    // all lay out alike.
    for (const Case& c : {Case{"stamped", QStringLiteral("PROVISIONAL"), true}, Case{"no stamp", std::nullopt, false},
                          Case{"a stamp of spaces", QStringLiteral("   "), false}, Case{"empty", QString(), false}}) {
        ReportSheet sheet(docOf({}, c.stamp));
        const SheetLayout& laid = sheet.sheetLayout(720);
        const SheetText title = textsOf(laid, SheetRole::title).value(0);
        auto* stampBox = sheet.findChild<QWidget*>(QStringLiteral("report.sheet.stamp"));
        EXPECT_EQ(stampBox != nullptr, c.stamped) << c.name;
        EXPECT_EQ(textsOf(laid, SheetRole::stamp).size(), c.stamped ? 1 : 0) << c.name;
        EXPECT_EQ(title.box.top(), 26) << c.name;
        if (!c.stamped) {
            EXPECT_EQ(title.box.width(), kInner) << c.name;
            continue;
        }
        // The stamp is the one place reserved in a document with no blocks. The assertion stops
        // the test before first() could be called on an empty list.
        ASSERT_EQ(laid.places.size(), 1);
        const QRectF box = laid.places.first().rect;
        EXPECT_EQ(laid.places.first().kind, SheetPlace::stamp);
        EXPECT_DOUBLE_EQ(box.right(), kLeft + kInner) << "at the end of the row";
        EXPECT_DOUBLE_EQ(box.top(), 26);
        // The gap between title and stamp is 14. A stamp box 100 wide, for instance, would leave
        // the title 660 - 14 - 100 = 546.
        EXPECT_DOUBLE_EQ(title.box.width(), kInner - 14 - box.width()) << "the title wraps within what is left";
        const SheetText stamp = textsOf(laid, SheetRole::stamp).first();
        EXPECT_EQ(stamp.text(), QStringLiteral("PROVISIONAL"));
        EXPECT_EQ(stamp.runs.first().style, styles().stampText);
        // Above and below the text stand 3 and 1.6, so the box is 9.2 taller than its text.
        EXPECT_DOUBLE_EQ(box.height(), stamp.box.height() + 2 * (3 + 1.6));
        // The height has to be asked for at the width the sheet is about to get, as wrapping
        // decides it.
        sheet.resize(720, sheet.heightForWidth(720));
        (void)sheet.grab();  // delivers the resize an unshown widget holds back
        // The layout works in fractions while a widget's geometry is in whole pixels, so the box
        // is rounded before the two are compared.
        EXPECT_EQ(stampBox->geometry(), box.toRect());
        // The subtitle 2 under the taller of the two.
        const SheetText subtitle = textsOf(laid, SheetRole::subtitle).first();
        EXPECT_DOUBLE_EQ(subtitle.box.top(), std::max(title.box.bottom(), box.bottom()) + 2);
    }
}

// Levels 0 and 2 give large headings, levels 3 and 5 small labels in capitals. Each kind has its
// own gap above and below, and these add to the gap the block before leaves.
TEST(ReportSheet, HeadingsOfEachLevelWithTheirGaps) {
    ReportSheet sheet(docOf({DocNote{"a"}, DocHeading{.text = "Major", .level = 2}, DocNote{"b"},
                             DocHeading{.text = "Minor", .level = 3}, DocNote{"c"}, DocHeading{.text = "Top", .level = 0},
                             DocHeading{.text = "Signatures", .level = 5}}));
    const SheetLayout& laid = sheet.sheetLayout(720);
    const SheetText a = textNamed(laid, "a"), major = textNamed(laid, "Major"), b = textNamed(laid, "b");
    // Small headings are looked up in capitals because the layout stores the converted text;
    // "Minor" would not be found.
    const SheetText minor = textNamed(laid, "MINOR"), c = textNamed(laid, "c");
    // The note's 6 below and the heading's 20 above add up to 26; the larger does not swallow the
    // smaller.
    EXPECT_DOUBLE_EQ(major.box.top(), a.box.bottom() + 6 + 20);
    EXPECT_DOUBLE_EQ(b.box.top(), major.box.bottom() + 8);
    // The same sum for a small heading: 6 + 12 = 18 above it, then 5 below.
    EXPECT_DOUBLE_EQ(minor.box.top(), b.box.bottom() + 6 + 12);
    EXPECT_DOUBLE_EQ(c.box.top(), minor.box.bottom() + 5);
    EXPECT_EQ(major.role, SheetRole::heading);
    EXPECT_EQ(major.runs.first().style, styles().heading);
    EXPECT_EQ(minor.role, SheetRole::label);
    EXPECT_EQ(minor.runs.first().style, styles().label);
    EXPECT_EQ(minor.runs.first().style.color, paper::muted);
    EXPECT_EQ(textNamed(laid, "Top").role, SheetRole::heading);
    EXPECT_EQ(textNamed(laid, "SIGNATURES").role, SheetRole::label);
    // The first block comes 18 under the subtitle.
    EXPECT_DOUBLE_EQ(a.box.top(), textsOf(laid, SheetRole::subtitle).first().box.bottom() + 18);
}

// A row is a label 150 wide, then the value. Without a band the value has the remaining 510; with
// one it is held to 80 and the band's word follows it.
TEST(ReportSheet, FactRowsWithAndWithoutValueAndBand) {
    // The rows cover the combinations: neither value nor band, a band alone, both, and a value
    // alone. A missing value must still leave a row with a dash.
    ReportSheet sheet(docOf({DocFacts{{DocFact{.label = "Block"}, DocFact{.label = "Waste", .band = PlanBand::behindPlan},
                                       DocFact{.label = "Coal", .value = "640", .band = PlanBand::nearPlan},
                                       DocFact{.label = "TOTAL BCM", .value = "1,235", .band = PlanBand::onPlan},
                                       DocFact{.label = "Crew", .value = "B"}}}}));
    const SheetLayout& laid = sheet.sheetLayout(720);
    const QList<SheetText> labels = textsOf(laid, SheetRole::factLabel);
    const QList<SheetText> values = textsOf(laid, SheetRole::factValue);
    const QList<SheetText> words = textsOf(laid, SheetRole::bandWord);
    ASSERT_EQ(labels.size(), 5);
    ASSERT_EQ(values.size(), 5);
    // Three of the five rows carry a band. The one for "Waste" has no value, which does not
    // suppress its word.
    ASSERT_EQ(words.size(), 3);
    for (const SheetText& l : labels) {
        EXPECT_EQ(l.box.left(), kLeft);
        EXPECT_EQ(l.box.width(), 150);
        EXPECT_EQ(l.runs.first().style, styles().factLabel);
    }
    struct Row {
        QString value;
        double width;
        std::optional<QString> word;
        QColor colour;
    };
    const Row rows[] = {{"\u2014", kInner - 150, std::nullopt, {}},
                        {"\u2014", 80, "BEHIND", paper::accent},
                        {"640", 80, "WITHIN 10%", paper::amber},
                        {"1,235", 80, "ON PLAN", paper::green},
                        {"B", kInner - 150, std::nullopt, {}}};
    // Counts band words apart from rows, since rows without a band add none. Row 1 reads word 0,
    // row 2 word 1 and row 3 word 2.
    int w = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(values[i].text(), rows[i].value) << i;
        EXPECT_EQ(values[i].box.left(), kLeft + 150) << i;
        EXPECT_EQ(values[i].box.width(), rows[i].width) << i;
        EXPECT_EQ(values[i].runs.first().style, styles().fact) << i;
        EXPECT_EQ(values[i].box.top(), labels[i].box.top()) << "aligned at the top: " << i;
        if (i > 0) {
            // Rows are 3 apart, measured from the taller of label and value, so a label that wraps
            // pushes the next row down as well.
            EXPECT_DOUBLE_EQ(labels[i].box.top(), std::max(labels[i - 1].box.bottom(), values[i - 1].box.bottom()) + 3) << i;
        }
        if (!rows[i].word) continue;
        const SheetText& word = words[w++];
        EXPECT_EQ(word.text(), *rows[i].word);
        // The label's 150 and the value's 80 put the word 230 into the row, at 260 on the sheet.
        EXPECT_EQ(word.box.left(), kLeft + 230);
        EXPECT_EQ(word.runs.first().style.weight, 700);
        EXPECT_EQ(word.runs.first().style.size, styles().fact.size);
        EXPECT_EQ(word.runs.first().style.color, rows[i].colour);
    }
}

// A bullet row is at most 620 wide, 40 less than the room inside the margins. Lead and detail have
// fixed widths and the text between them takes what remains.
TEST(ReportSheet, BulletRowsPackedToTheLeft) {
    ReportSheet sheet(docOf({DocBullets{{DocBullet{.text = "Pit cleared for blasting", .detail = "10:10 \u2013 10:25"},
                                         DocBullet{.lead = "EX01", .text = "Hydraulic hose burst"}}},
                             DocBullets{}}));
    const SheetLayout& laid = sheet.sheetLayout(720);
    const QList<SheetText> leads = textsOf(laid, SheetRole::bulletLead);
    const QList<SheetText> texts = textsOf(laid, SheetRole::bulletText);
    const QList<SheetText> details = textsOf(laid, SheetRole::bulletDetail);
    // Two leads from three bullets' worth of input: the empty list makes no row of its own and is
    // found under another role.
    ASSERT_EQ(leads.size(), 2);
    // No lead: the glyph in 16, the text in what 620 leaves, 8, the detail in 210.
    EXPECT_EQ(leads[0].text(), QStringLiteral("\u2022"));
    EXPECT_EQ(leads[0].box.width(), 16);
    EXPECT_EQ(leads[0].runs.first().style, styles().machine);
    EXPECT_EQ(texts[0].box.left(), kLeft + 16);
    // That is 386 for the text when the lead is the 16 wide glyph.
    EXPECT_EQ(texts[0].box.width(), 620 - 16 - 8 - 210);
    EXPECT_EQ(texts[0].runs.first().style, styles().fact);
    EXPECT_EQ(details[0].text(), QStringLiteral("10:10 \u2013 10:25"));
    // The detail ends at 620 from the left margin, so it starts at 30 + 410 = 440.
    EXPECT_EQ(details[0].box.left(), kLeft + 620 - 210);
    EXPECT_EQ(details[0].box.width(), 210);
    EXPECT_EQ(details[0].runs.first().style, styles().factLabel);
    // A lead: 110 wide; no detail: the empty text.
    EXPECT_EQ(leads[1].text(), QStringLiteral("EX01"));
    EXPECT_EQ(leads[1].box.width(), 110);
    // The wider lead is paid for by the text alone, which falls from 386 to 292; the detail column
    // stays where it was.
    EXPECT_EQ(texts[1].box.width(), 620 - 110 - 8 - 210);
    // The empty detail is still in the layout, so the lists of leads, texts and details keep the
    // same index for the same row.
    EXPECT_EQ(details[1].text(), QString());
    // An empty list reads "None".
    const QList<SheetText> none = textsOf(laid, SheetRole::noBullets);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none.first().text(), QStringLiteral("None"));
    EXPECT_EQ(none.first().runs.first().style, styles().note);
    // On a narrow sheet the row keeps within it.
    const SheetLayout& narrow = sheet.sheetLayout(400);
    // At 400 the margins leave 340, less than the usual 620, so the row shrinks and its detail
    // ends at the right margin, 370.
    EXPECT_EQ(textsOf(narrow, SheetRole::bulletDetail).first().box.right(), 400 - 30);
}

// Without weights a table is packed to its columns' own widths at size 12. With weights it spans
// the sheet at size 10.5 and shares the room out in proportion.
TEST(ReportSheet, TablesWithAndWithoutWeights) {
    const DocTable packed{.header = {"Machine", "Litres", "Meter"}, .rows = {{"EX01", "410", "1200"}, {"AD07", "180", "880"}}};
    DocTable weighted = packed;
    // Fewer weights than columns are allowed, and the missing one counts as 1. The shares are thus
    // 2.2, 1 and 1, in thousandths 2200, 1000 and 1000 of 4200.
    weighted.widths = QList<double>{2.2, 1.0};  // the third column's weight is 1
    ReportSheet sheet(docOf({packed, weighted}));
    const SheetLayout& laid = sheet.sheetLayout(720);
    struct Case {
        int block;
        double width, pad, size;
        QList<double> cells;
    };
    // From the full 660 go the border of 1 on each side and the padding of 5 on each side, leaving
    // 648.
    const double room = kInner - 2 - 10;
    // Packed: 182 + 90 + 90, with 16 of padding and 2 of border, make 380. Weighted: 648 * 2200 /
    // 4200 is about 339.4, and each cell gives up 4 of its share, so the first is about 335.4 and
    // the others about 150.3.
    const Case cases[] = {{0, 380, 8, 12, {380 - 2 - 16 - 180, 90, 90}},
                          {1, kInner, 5, 10.5, {room * 2200 / 4200 - 4, room * 1000 / 4200 - 4, room * 1000 / 4200 - 4}}};
    for (const Case& c : cases) {
        QList<SheetText> cells;
        for (const SheetText& t : textsOf(laid, SheetRole::cell))
            if (t.block == c.block) cells << t;
        // Three columns by three rows, the header included. Cells come row by row, so 0 to 2 are
        // the header and 3 to 5 the first body row.
        ASSERT_EQ(cells.size(), 9) << c.block;
        const QList<SheetFill> rules = fillsOf(laid, c.block, paper::rule);
        // Fills in the rule colour differ in width, and the widest of them spans the table from
        // edge to edge, so it stands for the table's width.
        double widest = 0;
        for (const SheetFill& f : rules) widest = std::max(widest, f.rect.width());
        EXPECT_DOUBLE_EQ(widest, c.width) << "the table's width: " << c.block;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(cells[i].box.width(), c.cells[i], 1e-9) << c.block << " cell " << i;
            EXPECT_EQ(cells[i].runs.first().style.size, c.size) << c.block;
            EXPECT_EQ(cells[i].runs.first().style.weight, 600) << "the header row is bold";
            EXPECT_EQ(cells[3 + i].runs.first().style.weight, 400);
        }
        EXPECT_DOUBLE_EQ(cells[0].box.left(), kLeft + 1 + c.pad) << c.block;
        // Header ground under the header row only.
        const QList<SheetFill> header = fillsOf(laid, c.block, paper::headerRow);
        ASSERT_EQ(header.size(), 1);
        // The ground starts 5 above the header's text in both tables, although their side padding
        // differs, 8 against 5.
        EXPECT_DOUBLE_EQ(header.first().rect.top(), cells[0].box.top() - 5);
    }
    // Weights this small would come to nothing as whole thousandths. Raised to 1 apiece they are
    // equal, so 100 splits into 50 and 50.
    EXPECT_EQ(cellWidths(2, QList<double>{0.0001, 0}, 100), (QList<double>{50, 50})) << "each factor at least 1";
    // No columns gives an empty list, with no sum of shares to divide by.
    EXPECT_EQ(cellWidths(0, std::nullopt, 100), QList<double>{});
    EXPECT_EQ(styleOf(false, false, false, true).color, paper::muted);
    EXPECT_EQ(styleOf(true, false, true, false).size, 10.5);
}

// Marks and strikes change the first cell's runs, the text's colour and the row's ground
// independently, so one row here has both and another a mark alone.
TEST(ReportSheet, MarkedStruckAndBoldRows) {
    // Struck and marked rows are numbered from 0 in the body, without the header. Row 1 is
    // therefore AD07, whose cells are 4 and 5 of the ten.
    ReportSheet sheet(docOf({DocTable{.header = {"Machine", "Litres"},
                                      .rows = {{"EX01", "410"}, {"AD07", "180"}, {" watch ", "95"}, {"Total", "685"}},
                                      .boldLast = true,
                                      .widths = QList<double>{2, 1},
                                      .struck = {1},
                                      .marks = {{1, DocMark::check}, {2, DocMark::watch}}}}));
    const SheetLayout& laid = sheet.sheetLayout(720);
    const QList<SheetText> cells = textsOf(laid, SheetRole::cell);
    ASSERT_EQ(cells.size(), 10);
    // Row 1: marked and struck; the word keeps its colour, all is struck.
    const SheetText ad07 = cells[4];
    // The mark's word is a run of its own before the cell's text, which is how it keeps its colour
    // while the rest of the struck cell turns muted.
    ASSERT_EQ(ad07.runs.size(), 2);
    EXPECT_EQ(ad07.runs[0].text, QStringLiteral("CHECK"));
    EXPECT_EQ(ad07.runs[0].style.color, paper::accent);
    EXPECT_EQ(ad07.runs[0].style.weight, 700);
    EXPECT_EQ(ad07.runs[1].text, QStringLiteral("  AD07"));
    EXPECT_EQ(ad07.runs[1].style.color, paper::muted);
    EXPECT_TRUE(ad07.struck);
    EXPECT_TRUE(cells[5].struck);
    // Row 2: a first cell that reads as the mark word shows the word alone.
    const SheetText check = cells[6];
    // The cell holds " watch " with blanks and in small letters, so the comparison with the mark's
    // word ignores both. Otherwise the cell would read "WATCH" twice.
    ASSERT_EQ(check.runs.size(), 1);
    EXPECT_EQ(check.runs[0].text, QStringLiteral("WATCH"));
    EXPECT_EQ(check.runs[0].style.color, paper::amber);
    EXPECT_FALSE(check.struck);
    // Row 3: the bold last row, and no border of its own under it.
    EXPECT_EQ(cells[8].runs.first().style.weight, 600);
    EXPECT_EQ(fillsOf(laid, 0, paper::checkRow).size(), 1);
    EXPECT_EQ(fillsOf(laid, 0, paper::watchRow).size(), 1);
    const QList<SheetFill> rules = fillsOf(laid, 0, paper::rule);
    int underLast = 0;
    for (const SheetFill& f : rules)
        if (f.rect.height() == 1 && f.rect.top() >= cells[8].box.bottom()) ++underLast;
    EXPECT_EQ(underLast, 1) << "the table's own border alone";
}

// The last body row draws no border of its own, but a header that happens to be the last row does.
// Both lines must show, one directly under the other.
TEST(ReportSheet, ATableWithNoBodyRowsKeepsBothLinesUnderItsHeader) {
    ReportSheet sheet(docOf({DocTable{.header = {"Truck", "Loads"}}}));
    const SheetLayout& laid = sheet.sheetLayout(720);
    const SheetText head = textsOf(laid, SheetRole::cell).first();
    // The row ends 5 below its text, the padding under it.
    const double rowBottom = head.box.bottom() + 5;
    bool own = false, table = false;
    for (const SheetFill& f : fillsOf(laid, 0, paper::rule)) {
        // Leaves the lines that run across the table; the upright edges and any short pieces are
        // passed over.
        if (f.rect.height() != 1 || f.rect.width() < 300) continue;
        // The positions are sums of fractions, so they are compared with a tolerance.
        if (qFuzzyCompare(f.rect.top(), rowBottom)) own = true;
        if (qFuzzyCompare(f.rect.top(), rowBottom + 1)) table = true;
    }
    EXPECT_TRUE(own) << "the header row's border";
    EXPECT_TRUE(table) << "and the table's under it";
}

// A chart's place in the layout and its widget must agree: the layout reserves the room and the
// widget is set there when the sheet is resized. Twenty bars are cut to twelve, and none still
// takes 64.
TEST(ReportSheet, ChartsOfTwentyBarsAndOfNone) {
    QList<BurnBar> twenty;
    for (int i = 0; i < 20; ++i) twenty << BurnBar{QStringLiteral("AD%1").arg(i + 1), 30.0 + i, 32.0};
    ReportSheet sheet(docOf({DocChart{.caption = "Burn", .bars = twenty}, DocChart{.caption = "None"},
                             DocNote{"after"}}));
    sheet.resize(720, sheet.heightForWidth(720));
    (void)sheet.grab();  // delivers the resize an unshown widget holds back
    const SheetLayout& laid = sheet.sheetLayout();
    ASSERT_EQ(laid.places.size(), 2);
    EXPECT_EQ(laid.places[0].rect.height(), 372);
    EXPECT_EQ(laid.places[1].rect.height(), 64);
    // A caption stands 6 above its chart and the next block starts 8 below it.
    EXPECT_DOUBLE_EQ(laid.places[0].rect.top(), textNamed(laid, "Burn").box.bottom() + 6);
    EXPECT_DOUBLE_EQ(textNamed(laid, "None").box.top(), laid.places[0].rect.bottom() + 8);
    // The widgets are expected in block order, so chart 0 is compared with place 0.
    const auto charts = sheet.findChildren<DieselBurnChart*>();
    ASSERT_EQ(charts.size(), 2);
    EXPECT_EQ(charts[0]->shown().size(), 12);
    EXPECT_EQ(charts[0]->geometry(), laid.places[0].rect.toRect());
    EXPECT_EQ(charts[1]->shown().size(), 0);
    // A plot stands in its own height between its caption and a gap of 10.
    ReportSheet plotted(docOf({report_plot_samples::diggers(), DocNote{"after"}}));
    const SheetLayout& p = plotted.sheetLayout(720);
    ASSERT_EQ(p.places.size(), 1);
    EXPECT_EQ(p.places[0].rect.height(), 8 * 30 + 40);
    EXPECT_DOUBLE_EQ(textNamed(p, "after").box.top(), p.places[0].rect.bottom() + 10);
    EXPECT_EQ(plotted.findChildren<ReportPlot*>().size(), 1);
    // The plot inside a sheet draws in its paper colours, whatever the theme around it.
    EXPECT_TRUE(plotted.findChild<ReportPlot*>()->paper());
}

// A name alone is not enough to be captured: the widget behind it has to be a capture boundary.
// Whatever cannot be captured yields no bytes, not an error.
TEST(ReportImage, CapturesFindOnlyBoundaries) {
    offscreen::Stage stage;
    const QList<DocPlot> plots{report_plot_samples::hourly(), report_plot_samples::causes()};
    // Three names for two plots, so the third name gets no boundary.
    QWidget* holder = stage.place(hiddenPlots({"plots.a", "plots.b", "plots.c"}, plots));
    EXPECT_EQ(holder->size(), QSize(0, 0));
    EXPECT_EQ(holder->findChildren<CaptureBoundary*>().size(), 2) << "one boundary an index below both counts";
    const QImage a = pngImage(capturePng("plots.a", 1.5).result());
    const QImage b = pngImage(capturePng("plots.b", 1.5).result());
    // At ratio 1.5 the width of 1030 becomes 1545, and the height of 230 with 24 around it becomes
    // 381. Written as * 3 / 2, the sum stays in whole numbers.
    EXPECT_EQ(a.size(), QSize(1545, (230 + 24) * 3 / 2));
    EXPECT_EQ(b.size(), QSize(1545, (220 + 24) * 3 / 2));
    EXPECT_EQ(a.pixelColor(4, 4), QColor(Qt::white)) << "the white margin";
    EXPECT_FALSE(capturePng("plots.c").result()) << "no third plot";
    EXPECT_FALSE(capturePng("nothing.here").result());
    EXPECT_FALSE(capturePng(QString()).result());
    // The label belongs to the stage's window, which deletes it, and it has a name the lookup
    // could match.
    auto* label = new QLabel(stage.window());
    label->setObjectName(QStringLiteral("a.label"));
    EXPECT_FALSE(capturePng("a.label").result()) << "a widget that is no boundary";
    // The name is good here; the ratio of 0 is what gives no picture.
    EXPECT_FALSE(capturePng("plots.a", 0).result());
}

TEST(ReportImage, TheSameDocumentGivesTheSameBytes) {
    const ReportDocument doc = report_samples::everyBlock(report_samples::png(40, 20, Qt::red), report_samples::png(40, 20, Qt::blue));
    const auto first = qrd::testing::awaitResult(offscreen::sheetPng(doc));
    const auto second = qrd::testing::awaitResult(offscreen::sheetPng(doc));
    ASSERT_TRUE(first && second);
    // Two tiny or empty results would also be equal, so the size is checked before the comparison
    // means anything.
    EXPECT_GT(first->size(), 1000);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both byte arrays in full.
    EXPECT_TRUE(*first == *second);
    const auto plots = qrd::testing::awaitResult(offscreen::plotPngs(report_plot_samples::shift()));
    const auto again = qrd::testing::awaitResult(offscreen::plotPngs(report_plot_samples::shift()));
    ASSERT_TRUE(plots && again);
    EXPECT_EQ(*plots, *again);
}

// The encoder is swapped for one that keeps a copy of the image. QImage shares its pixels between
// copies, so the copy tells whether the capture still holds on to them.
TEST(ReportImage, TheImageIsReleasedWhateverTheEncoderDoes) {
    offscreen::Stage stage;
    stage.place(hiddenChart({BurnBar{"EX01", 41.2, 38.0}}, "chart"));
    // Declared outside the encoder so that it outlives the capture and can be examined afterwards.
    QImage kept;
    const auto failing = report_image::detail::capturePngWith("chart", 2, [&](const QImage& img) -> std::optional<QByteArray> {
        kept = img;
        throw std::runtime_error("the encoder broke");
    });
    EXPECT_TRUE(qrd::testing::failureOf(failing)) << "the failure is passed on";
    ASSERT_FALSE(kept.isNull());
    // True when this is the sole reference to the pixels. A capture that kept the image after the
    // throw would make it false.
    EXPECT_TRUE(kept.isDetached()) << "the capture let go of its image";
    // One bar gives the smallest chart height of 64; with 24 around it and ratio 2 the picture is
    // 2060 by 176.
    EXPECT_EQ(kept.size(), QSize((1030) * 2, (64 + 24) * 2));
    // Assigning to kept again drops the first image, so the next check concerns this capture
    // alone.
    const auto empty = report_image::detail::capturePngWith("chart", 2, [&](const QImage& img) -> std::optional<QByteArray> {
        kept = img;
        return QByteArray();
    });
    EXPECT_FALSE(empty.result()) << "no bytes is no picture";
    EXPECT_TRUE(kept.isDetached());
    // An encoder that returns nothing ends the same way as one that returns empty bytes.
    EXPECT_FALSE(report_image::detail::capturePngWith("chart", 2, [](const QImage&) { return std::optional<QByteArray>(); }).result());
}

// The holder lives in a real page with no size, so the sheet does not show there, yet the capture
// draws it at full size.
TEST(ReportImage, AHolderInAShownPageShowsNothing) {
    ThemedWindow w({600, 400}, Brightness::dark);
    QWidget* holder = hiddenSheet("page.sheet", docOf({DocNote{"A note on the sheet."}}), &w.window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(holder->isVisible());
    EXPECT_EQ(holder->size(), QSize(0, 0));
    const QImage shown = w.window.grab().toImage();
    // The same point is read in both pictures: not white on the dark window here, and white in the
    // capture of the sheet below.
    EXPECT_NE(shown.pixelColor(100, 60), QColor(Qt::white)) << "the dark page, not the sheet";
    const QImage img = pngImage(capturePng("page.sheet").result());
    EXPECT_EQ(img.width(), 1440);
    EXPECT_EQ(img.pixelColor(100, 60), QColor(Qt::white));
    // Deleting a child takes it out of its parent, so the window does not delete it a second time.
    // Its name can then no longer be found.
    delete holder;
    EXPECT_FALSE(capturePng("page.sheet").result()) << "gone with its holder";
}

// The sheets and the burn chart kept as artefacts, to be looked at.
TEST(ReportImageShots, SheetsAndTheBurnChart) {
    const ReportDocument hourly =
        report_document::hourlyReportDocument(report_samples::hourlyReport(), true, QStringLiteral("built from this device"));
    const auto hourlyPng = offscreen::sheetPng(hourly).result();
    ASSERT_TRUE(hourlyPng);
    pngImage(hourlyPng).save(artefactPath(QStringLiteral("report_sheet_hourly.png")));

    ReportDocument wide = report_samples::everyBlock(report_samples::png(60, 30, Qt::darkGreen), report_samples::png(60, 30, Qt::darkRed));
    wide.landscape = true;
    // get_if points into the block itself, so the assignment replaces each plot in the document,
    // and the other kinds of block are left alone.
    for (DocBlock& b : wide.blocks)
        if (auto* p = std::get_if<DocPlot>(&b)) *p = report_plot_samples::streams();
    const auto widePng = offscreen::sheetPng(wide).result();
    ASSERT_TRUE(widePng);
    EXPECT_EQ(pngImage(widePng).width(), 2016);
    pngImage(widePng).save(artefactPath(QStringLiteral("report_sheet_landscape.png")));

    ReportDocument shift = docOf({DocHeading{.text = "Production by hour"}}, QStringLiteral("IN PROGRESS"));
    // Each plot gets a small heading from its own caption, so the document alternates headings and
    // plots after the first heading.
    for (const DocPlot& p : report_plot_samples::shift()) shift.blocks << DocHeading{.text = p.caption, .level = 3} << p;
    const auto shiftPng = offscreen::sheetPng(shift).result();
    ASSERT_TRUE(shiftPng);
    pngImage(shiftPng).save(artefactPath(QStringLiteral("report_sheet_plots.png")));
    // The plots captured at 1.5 as the shift page does, carried by the PDF and Word files.
    const auto plotPngs = offscreen::plotPngs(report_plot_samples::shift()).result();
    ASSERT_TRUE(plotPngs);
    ReportDocument carried = shift;
    // Counts plots, not blocks, because headings stand between them. The pictures were made from
    // the same sample list in the same order, so the nth plot takes the nth picture.
    int n = 0;
    for (DocBlock& b : carried.blocks)
        if (auto* p = std::get_if<DocPlot>(&b)) *p = p->withPng(*plotPngs->value(n++));
    QFile pdf(artefactPath(QStringLiteral("report_plots_captured.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    // The PDF's bytes come through a future and have to be awaited; the Word file's are returned
    // directly.
    pdf.write(qrd::testing::awaitResult(report_pdf::pdfBytes(carried)));
    QFile docx(artefactPath(QStringLiteral("report_plots_captured.docx")));
    ASSERT_TRUE(docx.open(QIODevice::WriteOnly));
    docx.write(report_docx::docxBytes(carried));

    QList<BurnBar> bars;
    const double lph[] = {41.2, 38.5, 35.0, 22.4, 19.8, 18.1, 12.6};
    // Gives EX01 to EX03 with 36 as the third value, then AD04 to AD07 with 20. The flag at the
    // end is set for index 4, AD05.
    for (int i = 0; i < 7; ++i)
        bars << BurnBar{QStringLiteral("%1%2").arg(i < 3 ? "EX" : "AD").arg(i + 1, 2, 10, QLatin1Char('0')), lph[i],
                        i < 3 ? std::optional<double>(36.0) : std::optional<double>(20.0), i == 4};
    const auto chart = offscreen::chartPng(bars).result();
    ASSERT_TRUE(chart);
    const QImage chartImage = pngImage(chart);
    // The chart is captured at 1.5 here: 1030 * 1.5 = 1545 wide, and the height for seven bars
    // plus 24, times 1.5.
    EXPECT_EQ(chartImage.size(), QSize(1545, (DieselBurnChart::heightFor(7) + 24) * 3 / 2));
    chartImage.save(artefactPath(QStringLiteral("report_burn_chart.png")));
}

// The diesel reports as the diesel page exports them: the sheet (with its
// voided and marked rows) and the summary with its burn chart drawn from
// its bars.
TEST(ReportImageShots, TheDieselSheetAndSummary) {
    // Set before the documents are built and held to the end of the test, so the times they print
    // do not depend on the machine's own zone.
    FixedTz tz("Africa/Johannesburg");
    const ReportDocument sheet =
        diesel_report_document::dieselSheetDocument(diesel_sample::sheet(), QStringLiteral("built from this device"));
    const QImage sheetImage = pngImage(offscreen::sheetPng(sheet).result());
    ASSERT_FALSE(sheetImage.isNull());
    // The orientation is the document's choice, so the expected width is read from it: 2016 for
    // landscape, 1440 for portrait.
    EXPECT_EQ(sheetImage.width(), sheet.landscape ? 2016 : 1440);
    sheetImage.save(artefactPath(QStringLiteral("report_sheet_diesel.png")));
    const ReportDocument summary = diesel_report_document::dieselSummaryDocument(
        diesel_sample::summary(), std::nullopt, QStringLiteral("built from this device"));
    const QImage summaryImage = pngImage(offscreen::sheetPng(summary).result());
    ASSERT_FALSE(summaryImage.isNull());
    summaryImage.save(artefactPath(QStringLiteral("report_sheet_diesel_summary.png")));
}

}  // namespace
