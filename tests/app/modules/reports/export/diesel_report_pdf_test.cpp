// The diesel documents through the PDF and Word writers, read back by
// poppler and python3-docx: the sheet's landscape pages, its stamp and its
// CSV carried inside, the summary's chart picture; the first pages rendered
// into the artefact folder for a person to look at.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "app/modules/reports/export/diesel_report_document.h"
#include "app/modules/reports/export/report_docx.h"
#include "app/modules/reports/export/report_pdf.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/diesel_report_sample.h"
#include "tests/app/modules/reports/export/pdf_reader.h"
#include "tests/app/modules/reports/export/report_samples.h"

namespace qrd {
namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would end only the helper and the test would run on.
#define SKIP_WITHOUT_READERS()                                                              \
    if (!pdf_test::readersInstalled()) GTEST_SKIP() << "poppler-utils is not installed: scripts/setup installs it"

// gtest builds a new fixture for each test, so the zone is set before the body builds its sample
// and held until the body ends. Expected times such as 09:30 and 06:10 rely on it.
class DieselReportPdf : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Takes the text by value, so the removal works on a copy. With all whitespace gone, a stamp whose
// letters come back with gaps or line breaks between them is still found by a plain search.
QString noSpace(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

TEST_F(DieselReportPdf, TheSheetIsLandscapeStampedAndCarriesItsCsv) {
    SKIP_WITHOUT_READERS();
    const DieselSheetReport report = diesel_sample::sheet();
    const ReportDocument doc = diesel_report_document::dieselSheetDocument(report, "built from this device");
    const pdf_test::PdfFile file(report_pdf::detail::_write(doc));

    const QString info = file.info();
    const auto size = pdf_test::infoField(info, "Page size");
    ASSERT_TRUE(size.has_value()) << info.toStdString();
    // From a size such as "842 x 595 pts" the groups take 842 and 595, width first, so a greater
    // first number means landscape.
    static const QRegularExpression dims(QStringLiteral(R"(([\d.]+) x ([\d.]+) pts)"));
    const auto m = dims.match(*size);
    ASSERT_TRUE(m.hasMatch()) << size->toStdString();
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble()) << "landscape: " << size->toStdString();
    // The sample holds the reference as " B-17 "; the keywords must carry it without the outer
    // spaces.
    EXPECT_EQ(pdf_test::infoField(info, "Keywords"), QString("diesel, NPIT, T1, req 4411, book B-17"));

    EXPECT_EQ(file.run("pdfdetach", {"-list", "{pdf}"}), QStringLiteral("1 embedded files\n1: diesel_T1_2026-03-05_day.csv\n"));
    const QString out = QDir(file.folder()).filePath("out");
    QDir().mkpath(out);
    // The result is not looked at here: if pdfdetach saves nothing, the open below fails and stops
    // the test.
    file.run("pdfdetach", {"-saveall", "-o", out, "{pdf}"});
    QFile saved(QDir(out).filePath("diesel_T1_2026-03-05_day.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The expected bytes come from the same report through dieselCsv, so this checks that the CSV
    // passes through the PDF unchanged, not what the CSV says.
    EXPECT_EQ(saved.readAll(), diesel_report_document::dieselCsv(report).toUtf8());

    const QString raw = file.run("pdftotext", {"-raw", "{pdf}", "-"});
    EXPECT_TRUE(noSpace(raw).contains("UNSIGNED")) << raw.toStdString();
    // The layout mode pads columns with runs of spaces; simplified() turns each run into one space
    // so that whole phrases can be matched.
    const QString text = file.text().simplified();
    EXPECT_TRUE(text.contains("NPIT - Contractor Shift Diesel Issues")) << text.toStdString();
    EXPECT_TRUE(text.contains("Voided and struck through: AD01 09:30 (keyed twice).")) << text.toStdString();
    EXPECT_TRUE(text.contains("Site manager signature")) << text.toStdString();

    const QImage page = file.render(1, 72, test::artefactPath("diesel-sheet-pdf-page1.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());
}

TEST_F(DieselReportPdf, ASignedSheetHasNoStamp) {
    SKIP_WITHOUT_READERS();
    diesel_test::World w = diesel_sample::sheetWorld();
    // sheetWorld sets up s0 first and s1 second, so index 1 is the sheet reported below.
    w.sheets[1].signedAt = diesel_test::at(5, 18, 20);
    const pdf_test::PdfFile file(
        report_pdf::detail::_write(diesel_report_document::dieselSheetDocument(w.sheetReport("s1"), "")));
    EXPECT_FALSE(noSpace(file.run("pdftotext", {"-raw", "{pdf}", "-"})).contains("UNSIGNED"));
}

TEST_F(DieselReportPdf, TheSummaryCarriesItsChartPicture) {
    SKIP_WITHOUT_READERS();
    const QByteArray chart = report_samples::png(900, 420, QColor(0x1F, 0x7A, 0x43));
    const ReportDocument doc =
        diesel_report_document::dieselSummaryDocument(diesel_sample::summary(), chart, "built from this device");
    const pdf_test::PdfFile file(report_pdf::detail::_write(doc));
    // pdfimages prints a line of column titles and a rule before its rows, so mid(2) leaves one
    // line for each image.
    const QStringList images = file.run("pdfimages", {"-list", "{pdf}"}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(images.size(), 1);
    const QString text = file.text().simplified();
    EXPECT_TRUE(text.contains("NPIT - Diesel Summary")) << text.toStdString();
    EXPECT_TRUE(text.contains("T1 Main tank 20,000 L 12,400 L 12,000 L 05/03/2026 06:10")) << text.toStdString();
    const QImage page = file.render(1, 72, test::artefactPath("diesel-summary-pdf-page1.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_LT(page.width(), page.height()) << "portrait";
}

// python3-docx reads the Word file's tables.
TEST_F(DieselReportPdf, TheSheetsWordFileOpensInPythonDocx) {
    // Given a list of folders, findExecutable looks only there, so a python3 found earlier on the
    // PATH, such as one in a virtual environment, is not picked up.
    const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    QProcess probe;
    probe.start(python, {"-c", "import docx"});
    // An empty path settles the skip before the probe is waited for. Otherwise a probe that never
    // started or overran 30 s fails the wait, and a missing docx module gives a non-zero exit
    // code.
    if (python.isEmpty() || !probe.waitForFinished(30000) || probe.exitCode() != 0) {
        GTEST_SKIP() << "python3-docx is not installed: scripts/setup installs it";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.docx");
    {
        // The inner scope closes the file, which flushes it, before the copy and the Python run
        // read it by path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(report_docx::docxBytes(diesel_report_document::dieselSheetDocument(diesel_sample::sheet(), "")));
    }
    // QFile::copy does not overwrite, so an artefact left by an earlier run has to go first.
    QFile::remove(test::artefactPath("diesel-sheet.docx"));
    QFile::copy(path, test::artefactPath("diesel-sheet.docx"));
    // With -c, sys.argv[1] is the first argument after the script, here the path. The script
    // prints the top row of each table, and for the one headed "Fleet" also its first data row and
    // its last row, the total.
    const char* script = R"(
import sys
from docx import Document
d = Document(sys.argv[1])
print(d.core_properties.keywords)
for t in d.tables:
    print(" | ".join(c.text for c in t.rows[0].cells))
    if t.rows[0].cells[0].text == "Fleet":
        print(" | ".join(c.text for c in t.rows[1].cells))
        print(" | ".join(c.text for c in t.rows[-1].cells))
for p in d.paragraphs:
    if p.text.startswith("Voided"):
        print(p.text)
)";
    QProcess run;
    run.start(python, {"-c", script, path});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Fleet | Reg | Type | Hr/Odo | Company | Work | Time | Pump open | Pump close | Litres | "
                             "Driver | Coy no | To / from\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("EX01 | CA 123 | Excavator | 4,521.3 | Haulco | Haul, ramp | 07:05 | 1,000 | 2,200 | 1,200 | "
                             "Sipho \"Big\" Dube | C-12 | \u2014\n"))
        << out.toStdString();
    // 1,250 is the 1,200 L fill plus the 50 L transfer; the voided 400 L and the 3,000 L delivery
    // stay out. Empty cells leave two spaces between the bars.
    EXPECT_TRUE(out.contains("Total |  |  |  |  |  |  |  |  | 1,250 |  |  | \n")) << out.toStdString();
    EXPECT_TRUE(out.contains("Voided and struck through: AD01 09:30 (keyed twice).")) << out.toStdString();
    EXPECT_TRUE(out.contains("Check | Subject | Figure | Expected | Note")) << out.toStdString();
}

}  // namespace
}  // namespace qrd
