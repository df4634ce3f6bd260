// The diesel report end to end: the program in this process against a
// backend pinned at the demo mine's instant (10:40 at the pits), signed in
// as the North Pit clerk. The diesel page brings the site's diesel to this
// device; the reports destination then opens the diesel report on tank T1's
// running-shift sheet. The sheet of the shift before (waiting for approval)
// is copied and exported as a PDF that real readers open, the last seven
// days' summary as a PDF carrying its burn chart captured off screen and as
// a Word file, and a holder picked on the diesel page is the one the report
// opens on after its next load.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/diesel/views/diesel_view.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "app/modules/reports/export/diesel_report_document.h"
#include "app/modules/reports/export/report_image.h"
#include "support/await_future.h"
#include "support/program_bed.h"
#include "tests/app/modules/reports/report_files_bed.h"

namespace qrd::test {
namespace {

class DieselReportFlow : public ReportFilesBed {
protected:
    DieselReportController& dr() { return Registry::instance().find<DieselReportController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }

    // The diesel page shown with its figures, read from the server: the
    // site's diesel is in the mirror.
    void showDieselPage() {
        shell().goTo(NavId::diesel);
        ASSERT_TRUE(waitFor([&] {
            auto* c = Registry::instance().tryFind<DieselController>();
            for (auto* v : program_->window().findChildren<DieselView*>())
                if (v->isVisible() && c && !c->loading() && !c->refreshing() && !c->tanks().isEmpty() &&
                    !c->sheets().isEmpty())
                    return true;
            return false;
        }, 60000)) << "the diesel page never showed its holders";
    }
    // The reports destination shown and the diesel report's load ended.
    void showReports() {
        shell().goTo(NavId::reports);
        ASSERT_TRUE(waitFor([&] { return !dr().loading() && !dr().loadRunning() && !dr().hoursLoading(); }, 30000));
    }
};

TEST_F(DieselReportFlow, TheSheetBeforeIsUnsignedAndTheSummaryIsExportedAndTheDieselPagesHolderLeads) {
    startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::diesel);
    showDieselPage();
    showReports();
    auto& c = dr();
    EXPECT_EQ(c.siteCode(), QStringLiteral("NPIT"));
    EXPECT_EQ(c.error(), std::nullopt);

    // T1 (nothing is stored by the diesel page yet) on its running shift's sheet.
    ASSERT_TRUE(c.holder());
    EXPECT_EQ(c.holder()->code(), QStringLiteral("T1"));
    ASSERT_TRUE(c.sheet());
    const auto running = c.shiftOf(*c.sheet());
    ASSERT_TRUE(running) << "the newest sheet's shift is on this device";
    EXPECT_TRUE(running->startsAt.toQDateTime() <= now() && now() < running->endsAt.toQDateTime())
        << "the newest sheet is the running shift's";

    // The sheet of the shift before, which waits for approval.
    std::optional<DieselSheet> before;
    for (const DieselSheet& s : c.sheetsOf(*c.holder())) {
        const auto shift = c.shiftOf(s);
        if (shift && shift->status == ShiftStatus::pending_approval) {
            before = s;
            break;
        }
    }
    ASSERT_TRUE(before) << "T1 has a sheet on the shift waiting for approval";
    c.pickedSheetId = before->id;
    const auto report = c.sheetReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->sheet.id, before->id);
    EXPECT_FALSE(report->rows.isEmpty());
    const auto doc = c.document(DieselReportKind::sheet);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->stamp, QStringLiteral("UNSIGNED"));

    // Its text on the clipboard, with Windows line endings.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(resultOf(testing::awaited(c.copy(DieselReportKind::sheet))));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\n"))) << copied.left(200).toStdString();
    EXPECT_EQ(copied, *c.sheetText());

    // Its PDF: landscape, carrying the CSV, stamped.
    const auto savedSheet = resultOf(testing::awaited(c.exportReport(DieselReportKind::sheet, ReportFormat::pdf), 60000));
    ASSERT_TRUE(savedSheet);
    EXPECT_EQ(savedSheet->folder, QStringLiteral("Downloads"));
    const QString sheetPdf = downloads() + u'/' + doc->baseName + QStringLiteral(".pdf");
    ASSERT_TRUE(QFile::exists(sheetPdf)) << sheetPdf.toStdString();
    const QString info = run(QStringLiteral("pdfinfo"), {sheetPdf});
    static const QRegularExpression size(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"));
    const auto m = size.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble()) << "landscape";
    const QString attached = run(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), sheetPdf});
    EXPECT_TRUE(attached.contains(doc->attachments.value(0).name)) << attached.toStdString();
    EXPECT_TRUE(doc->attachments.value(0).name.endsWith(QStringLiteral(".csv")));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), sheetPdf, QStringLiteral("-")});
    EXPECT_TRUE(QString(text).remove(QRegularExpression(QStringLiteral("\\s"))).contains(QStringLiteral("UNSIGNED")));

    // The last seven production days: the summary as a PDF and a Word file.
    c.period = DieselPeriod::last7;
    ASSERT_TRUE(waitFor([&] { return !c.hoursLoading(); }));
    const auto summary = c.summaryReport();
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->isEmpty());
    EXPECT_GT(summary->totals.issues, 0);
    const auto summaryDoc = c.document(DieselReportKind::summary);
    ASSERT_TRUE(summaryDoc);
    // Its PDF carries one picture, the burn chart captured off screen.
    QList<BurnBar> bars;
    for (const DocBlock& block : summaryDoc->blocks)
        if (const auto* chart = std::get_if<DocChart>(&block)) bars = chart->bars;
    ASSERT_FALSE(bars.isEmpty()) << "the summary charts the machines' burn";
    int charted = 0;
    const ChartCapture chart = [&] {
        ++charted;
        return report_image::offscreen::chartPng(bars);
    };
    EXPECT_TRUE(resultOf(testing::awaited(c.exportReport(DieselReportKind::summary, ReportFormat::pdf, chart), 60000)));
    EXPECT_EQ(charted, 1);
    const QString summaryPdf = downloads() + u'/' + summaryDoc->baseName + QStringLiteral(".pdf");
    ASSERT_TRUE(QFile::exists(summaryPdf));
    const QStringList images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), summaryPdf})
                                   .split(u'\n', Qt::SkipEmptyParts)
                                   .mid(2);
    ASSERT_EQ(images.size(), 1) << images.join(u'\n').toStdString();
    // The one picture is the chart at the capture's pixel ratio: 1030 points wide at 1.5.
    EXPECT_EQ(images.first().simplified().section(u' ', 3, 3), QString::number(int(report_image::kPlotsWidth * 1.5)))
        << images.first().toStdString();
    EXPECT_TRUE(resultOf(testing::awaited(c.exportReport(DieselReportKind::summary, ReportFormat::docx, chart), 60000)));
    EXPECT_EQ(charted, 1) << "the chart is captured for the summary's PDF only";
    const QString docx = downloads() + u'/' + summaryDoc->baseName + QStringLiteral(".docx");
    ASSERT_TRUE(QFile::exists(docx));
    const QString script = QStringLiteral(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "for p in d.paragraphs: print(p.style.name + '|' + p.text)\n"
        "for t in d.tables: print('table|' + ' / '.join(c.text for c in t.rows[0].cells))\n");
    const QString word = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, docx});
    EXPECT_TRUE(word.contains(QStringLiteral("|") + summaryDoc->title + QStringLiteral("\n"))) << word.left(600).toStdString();
    EXPECT_TRUE(word.contains(QStringLiteral("table|Holder / Capacity / Book / Last dip / Dip at / Variance at dip")))
        << word.toStdString();

    // A holder picked on the diesel page leads after the report's next load.
    showDieselPage();
    auto& page = Registry::instance().find<DieselController>();
    std::optional<DieselHolder> bowser;
    for (const DieselHolder& h : page.holders())
        if (h.machine) bowser = h;
    ASSERT_TRUE(bowser) << "the demo's bowser DB01 is a holder";
    page.selectHolder(bowser->key());
    showReports();
    EXPECT_EQ(c.preferredHolderKey(), bowser->key());
    ASSERT_TRUE(c.holder());
    EXPECT_EQ(c.holder()->key(), bowser->key());
}

}  // namespace
}  // namespace qrd::test
