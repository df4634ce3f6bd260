// The shift report's document through the PDF writer, read back with
// poppler: the text at a glance with its stamp, the outline of bookmarked
// headings, captured plot pictures in place of their tables, and the first
// page rendered into the artefact folder for a person to look at.
#include <gtest/gtest.h>

#include "app/modules/reports/export/report_pdf.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/pdf_reader.h"
#include "tests/app/modules/reports/export/report_samples.h"
#include "tests/app/modules/reports/export/shift_report_sample.h"

namespace qrd {
namespace {

// A macro and not a helper function: GTEST_SKIP returns from the function it stands in, so only an
// expansion in the test body itself ends the test. It has to come before the first poppler call.
#define SKIP_WITHOUT_READERS()                                                              \
    if (!pdf_test::readersInstalled()) GTEST_SKIP() << "poppler-utils is not installed: scripts/setup installs it"

class ShiftReportPdf : public ::testing::Test {
protected:
    // Pinned before a test body builds its document, since the expected text holds local times:
    // the sample's asOf, day 3 at 09:05, must print as 03/06/2026 09:05 whatever the machine's own
    // zone.
    test::FixedTz tz_{"Africa/Johannesburg"};

    // The pictures are matched to the plots by position: hourly, streams, diggers. The empty
    // default leaves the plots as tables.
    static ReportDocument document(const QList<std::optional<QByteArray>>& pngs = {}) {
        return shift_report_document::shiftReportDocument(shift_report_sample::sample(), pngs,
                                                          QStringLiteral("built from this device"));
    }
};

TEST_F(ShiftReportPdf, TheTextReadsTheGlanceAndTheStamp) {
    SKIP_WITHOUT_READERS();
    const pdf_test::PdfFile file(report_pdf::detail::_write(document()));
    // simplified() folds line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the page wraps it.
    const QString first = file.text(1, 1).simplified();
    // The stamp is drawn turned across the page: in drawing order its
    // letters follow one another.
    const QString raw = file.run("pdftotext", {"-raw", "-f", "1", "-l", "1", "{pdf}", "-"});
    // Whitespace goes first because the turned letters may come out on separate lines. The removal
    // works on a copy, which keeps raw whole for the failure message.
    EXPECT_TRUE(QString(raw).remove(QRegularExpression("\\s")).contains("PROVISIONAL")) << raw.toStdString();
    EXPECT_TRUE(first.contains("N1 - Shift Report")) << first.toStdString();
    EXPECT_TRUE(first.contains("At a glance")) << first.toStdString();
    // From the sample: 4250 of 5000 is 85%, and 4250 - 5000 is -750.
    EXPECT_TRUE(first.contains("Behind plan: 4,250 BCM of 5,000 (85%), -750 BCM.")) << first.toStdString();
    // Waste over coal: 3250 / 1000.
    EXPECT_TRUE(first.contains("3.25 : 1")) << first.toStdString();
    const QString all = file.text().simplified();
    // The total is the report's own actualBcm. The sample's three stream rows add up to 4,300, so
    // a total summed from them would fail here.
    EXPECT_TRUE(all.contains("Total 5,000 4,250 -750 85%")) << all.toStdString();
    EXPECT_TRUE(all.contains("Still down: Engineering - Hydraulic hose")) << all.toStdString();
    EXPECT_TRUE(all.contains("Produced 03/06/2026 09:05")) << all.toStdString();
    EXPECT_EQ(pdf_test::infoField(file.info(), "Keywords"), "N1 shift report 2026-06-02");
}

TEST_F(ShiftReportPdf, TheOutlineHoldsTheBookmarkedHeadingsOnly) {
    SKIP_WITHOUT_READERS();
    const pdf_test::PdfFile file(report_pdf::detail::_write(document()));
    const QString xml = file.run("pdftohtml", {"-xml", "-stdout", "-i", "{pdf}"});
    const qsizetype from = xml.indexOf("<outline>"), to = xml.indexOf("</outline>");
    ASSERT_GE(from, 0) << xml.toStdString();
    QStringList items;
    // Captures the title alone. Matching over the whole slice lists the headings in document
    // order, whatever their nesting.
    static const QRegularExpression item(QStringLiteral(R"(<item page="\d+">([^<]*)</item>)"));
    for (auto it = item.globalMatch(xml.mid(from, to - from)); it.hasNext();) items << it.next().captured(1);
    EXPECT_EQ(items, (QStringList{"Production by hour", "Streams against plan", "Excavators", "Trucks", "Downtime",
                                  "Machines", "Diesel", "Hand-over"}));
    // The first test finds this heading in the page text, so here it is missing only as a
    // bookmark.
    EXPECT_FALSE(items.contains("At a glance"));
}

TEST_F(ShiftReportPdf, CapturedPlotsArePlacedAndTheFirstPageIsKept) {
    SKIP_WITHOUT_READERS();
    const QByteArray hourly = report_samples::png(1200, 460, QColor(0x1F, 0x7A, 0x43));
    const QByteArray diggers = report_samples::png(1200, 460, QColor(0xB2, 0x3A, 0x2A));
    const pdf_test::PdfFile file(report_pdf::detail::_write(document({hourly, std::nullopt, diggers})));
    // pdfimages prints two heading lines before its rows, which mid(2) drops; each line left is
    // one image.
    const QStringList images = file.run("pdfimages", {"-list", "{pdf}"}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(images.size(), 2) << "a null entry leaves its plot as a table";
    const QString all = file.text().simplified();
    EXPECT_FALSE(all.contains("Hour BCM Plan Loads")) << "the hourly plot's picture, not its table";
    EXPECT_TRUE(all.contains("Each stream against its plan")) << "the stream plot prints its caption and table";
    // The column heads run straight into the first row once the text is simplified, so this shows
    // the table was drawn for the null entry.
    EXPECT_TRUE(all.contains("Stream Plan Actual Coal 1,000 1,000")) << all.toStdString();

    const QImage page = file.render(1, 72, test::artefactPath("shift-report-pdf-page1.png"));
    ASSERT_FALSE(page.isNull());
    // The same report without pictures, kept beside the first for comparison; pictures must not
    // change the page size.
    const QImage plain = pdf_test::PdfFile(report_pdf::detail::_write(document()))
                             .render(1, 72, test::artefactPath("shift-report-pdf-tables-page1.png"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(page.size(), plain.size()) << "A4 portrait";
    EXPECT_LT(page.width(), page.height());
}

}  // namespace
}  // namespace qrd
