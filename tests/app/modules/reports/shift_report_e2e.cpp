// The shift report end to end: the program in this process against a
// backend pinned at the demo mine's instant (10:40 at the pits), signed in
// as the North Pit shift supervisor with the shell on the reports
// destination. The report opens on the night shift before the running one,
// which waits for approval; it is exported as a PDF and a Word file with
// its four plots captured off screen, and as a picture of the whole sheet,
// all read back by real readers. A meter reading taken on the logsheet
// while the server cannot be reached shows on the running shift's report
// from this device's copy, survives the first server pass back online while
// its write still waits, and reaches the server once.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "app/core/reactive/futures.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/export/report_pdf.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/reports_view.h"
#include "app/modules/reports/views/shift_report_sections.h"
#include "app/modules/reports/views/shift_report_view.h"
#include "app/components/common/status_pill.h"
#include "app/components/cards/step_button.h"
#include "app/components/forms/filter_controls.h"
#include "app/platform/theme_service.h"
#include "support/await_future.h"
#include "support/log_capture.h"
#include "tests/app/modules/logsheet/logsheet_e2e.h"
#include "tests/app/modules/reports/report_files_bed.h"
#include "tests/app/modules/reports/export/pdf_reader.h"

namespace qrd::test {
namespace {

constexpr char kShiftSupervisor[] = "b0000000-0000-4000-8000-000000000010";

class ShiftReportFlow : public ReportFilesBedOn<LogsheetBed> {
protected:
    ShiftReportController& sr() { return Registry::instance().find<ShiftReportController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }

    // Until the report's shift has been read from the server and the load ended.
    bool hydrated(int ms = 60000) {
        return waitFor([&] {
            auto& c = sr();
            // The first load may come before the sign-in's sync has put the
            // site into the mirror; the page's clock would load again within
            // 30 s, the test does not wait for it.
            if (!c.loadRunning() && !(c.shift() && c.hydratedAt().contains(c.shift()->id))) c.load();
            return !c.loading() && !c.loadRunning() && c.shift() && c.hydratedAt().contains(c.shift()->id);
        }, ms);
    }
    // The four plots of the report, captured off screen.
    PlotsCapture plots() {
        return [this] {
            const auto r = sr().report();
            return report_image::offscreen::plotPngs(r ? shift_report_document::shiftReportPlots(*r) : QList<DocPlot>{});
        };
    }
    // The whole sheet of the report, captured off screen.
    ReportCapture sheetPicture() {
        return [this] {
            const auto doc = sr().document();
            return doc ? report_image::offscreen::sheetPng(*doc) : readyFuture(std::optional<QByteArray>{});
        };
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // ---- the page ----
    ReportsView* reports() {
        for (auto* v : program_->window().findChildren<ReportsView*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    ShiftReportView* shiftPage() { return reports() ? qobject_cast<ShiftReportView*>(reports()->reportPage()) : nullptr; }
    // Until the page shows the report of the shift starting then, with that status.
    bool showing(const QDateTime& start, const QString& status, int ms = 60000) {
        return waitFor([&] {
            ShiftReportView* page = shiftPage();
            if (!page || !page->content() || sr().window().start != start) return false;
            auto* chip = page->findChild<TagChip*>(QStringLiteral("reports.shift.status"));
            return chip && chip->text() == status && !sr().loadRunning();
        }, ms);
    }
    // The keyed part of the page that holds the keyboard ("reports.shift.…").
    static QString keyedFocus() {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (w->objectName().startsWith(QStringLiteral("reports.shift.")) && w->objectName() != QStringLiteral("reports.shift.controls"))
                return w->objectName();
        return {};
    }
    // Exports through the menu by the keyboard alone: Tab to it, Enter opens
    // it, Down `downs` times, Enter chooses. Gives the file's bytes once saved.
    QByteArray exportByKeys(int downs, const QString& file) {
        const QString path = downloads() + u'/' + file;
        QFile::remove(path);
        const int said = int(shiftPage()->said().size());
        if (!tabTo(QStringLiteral("reports.shift.export"))) {
            ADD_FAILURE() << "Tab never reached the export menu";
            return {};
        }
        auto* menu = dynamic_cast<ReportExportMenu*>(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!waitFor([&] { return menu && menu->menu() && menu->menu()->isVisible(); })) {
            ADD_FAILURE() << "the menu did not open";
            return {};
        }
        for (int i = 0; i < downs; ++i) QTest::keyClick(menu->menu(), Qt::Key_Down);
        QTest::keyClick(menu->menu(), Qt::Key_Return);
        if (!waitFor([&] { return shiftPage()->said().size() > said && !sr().exporting(); }, 60000)) {
            ADD_FAILURE() << "the export never ended";
            return {};
        }
        EXPECT_EQ(shiftPage()->said().last(), QStringLiteral("Saved to Downloads. It is open in your file browser."));
        EXPECT_TRUE(shiftPage()->holders()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        return bytesOf(path);
    }
    // The Word file's paragraphs and pictures, as python-docx reads them.
    QString wordOf(const QString& path) {
        const QString script = QStringLiteral(
            "import sys, docx\n"
            "d = docx.Document(sys.argv[1])\n"
            "for p in d.paragraphs: print('paragraph|' + p.text)\n"
            "print('pictures|%d' % len(d.inline_shapes))\n");
        return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    }
};

TEST_F(ShiftReportFlow, TheNightBeforeIsExportedWithItsPlotsAndAnOfflineReadingIsKeptAndSentOnce) {
    startSignedIn(QStringLiteral("shiftsup@kestrel.test"), NavId::reports);
    ASSERT_TRUE(hydrated()) << "the report never read its shift from the server";
    auto& c = sr();
    EXPECT_EQ(c.siteCode(), QStringLiteral("NPIT"));
    EXPECT_EQ(c.error(), std::nullopt);
    EXPECT_TRUE(c.allowed());

    // The night shift before the running one, waiting for approval.
    const QDateTime nightStart(QDate(2026, 3, 4), QTime(18, 0));
    EXPECT_EQ(c.window().start, nightStart);
    EXPECT_EQ(c.window(), c.defaultWindow());
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shift()->shiftType, ShiftKind::night);
    const auto night = c.report();
    ASSERT_TRUE(night);
    EXPECT_EQ(night->statusWord(), QStringLiteral("Awaiting approval"));
    EXPECT_GT(night->loads, 0);
    const auto doc = c.document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->baseName, QStringLiteral("NPIT shift 2026-03-04 night"));
    EXPECT_EQ(doc->stamp, QStringLiteral("PROVISIONAL"));
    ASSERT_EQ(shift_report_document::shiftReportPlots(*night).size(), 4);

    // The PDF, with the four plots as pictures.
    const auto savedPdf = resultOf(testing::awaited(c.exportReport(ReportFormat::pdf, {}, plots()), 60000));
    ASSERT_TRUE(savedPdf);
    EXPECT_EQ(savedPdf->folder, QStringLiteral("Downloads"));
    const QString pdfPath = downloads() + QStringLiteral("/NPIT shift 2026-03-04 night.pdf");
    ASSERT_TRUE(QFile::exists(pdfPath)) << pdfPath.toStdString();
    const pdf_test::PdfFile pdf(bytesOf(pdfPath));
    const QString info = pdf.info();
    EXPECT_EQ(pdf_test::infoField(info, QStringLiteral("Title")), report_pdf::detail::_drawable(doc->title))
        << info.toStdString();
    EXPECT_EQ(pdf_test::infoField(info, QStringLiteral("Keywords")), QStringLiteral("NPIT shift report 2026-03-04"));
    const QString raw = pdf.run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("{pdf}"), QStringLiteral("-")});
    EXPECT_TRUE(QString(raw).remove(QRegularExpression(QStringLiteral("\\s"))).contains(QStringLiteral("PROVISIONAL")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("At a glance"))) << pdf.text().left(600).toStdString();
    const QStringList images =
        pdf.run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QStringLiteral("{pdf}")}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(images.size(), 4) << images.join(u'\n').toStdString();
    const QString xml = pdf.run(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
                                                              QStringLiteral("{pdf}")});
    const qsizetype outline = xml.indexOf(QStringLiteral("<outline>"));
    ASSERT_GE(outline, 0) << "the PDF carries its bookmarks";
    const QString bookmarks = xml.mid(outline, xml.indexOf(QStringLiteral("</outline>")) - outline);
    for (const char* heading : {"Production by hour", "Excavators", "Downtime", "Hand-over"})
        EXPECT_TRUE(bookmarks.contains(QString::fromLatin1(heading))) << heading << "\n" << bookmarks.toStdString();

    // The Word file, with the same four pictures.
    ASSERT_TRUE(resultOf(testing::awaited(c.exportReport(ReportFormat::docx, {}, plots()), 60000)));
    const QString docx = downloads() + QStringLiteral("/NPIT shift 2026-03-04 night.docx");
    ASSERT_TRUE(QFile::exists(docx));
    const QString script = QStringLiteral(
        "import sys, zipfile, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "for p in d.paragraphs: print('paragraph|' + p.text)\n"
        "print('pictures|%d' % len(d.inline_shapes))\n"
        "print('media|' + ' '.join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.startswith('word/media/'))))\n");
    const QString word = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, docx});
    EXPECT_TRUE(word.contains(QStringLiteral("paragraph|") + doc->title + u'\n')) << word.toStdString();
    EXPECT_TRUE(word.contains(QStringLiteral("pictures|4\n"))) << word.toStdString();
    EXPECT_TRUE(word.contains(QStringLiteral(
        "media|word/media/chart1.png word/media/chart2.png word/media/chart3.png word/media/chart4.png\n")))
        << word.toStdString();

    // The picture: the whole sheet, at twice its 720-point width.
    ASSERT_TRUE(resultOf(testing::awaited(c.exportReport(ReportFormat::png, sheetPicture(), plots()), 60000)));
    const QImage picture = QImage::fromData(bytesOf(downloads() + QStringLiteral("/NPIT shift 2026-03-04 night.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(artefactPath(QStringLiteral("shift_report_flow_sheet.png"))));
    ReportSheet paper(*doc);
    EXPECT_EQ(picture.width(), 2 * int(report_image::kSheetWidth));
    EXPECT_NEAR(picture.height(), 2 * paper.heightForWidth(int(report_image::kSheetWidth)), 2) << "the sheet, not a part";

    // Offline, a meter reading on the running shift from the logsheet.
    shell().goTo(NavId::logsheet);
    ASSERT_TRUE(waitFor([&] { return page() != nullptr && !sheet().loading() && sheet().shift().has_value(); }, 60000));
    const QString ex01 = idOf(QStringLiteral("NPIT-EX01"));
    ASSERT_FALSE(ex01.isEmpty());
    const int fault = unreachableFor(QString::fromLatin1(kShiftSupervisor));
    ASSERT_TRUE(resultOf(testing::awaited(sheet().recordReading(ex01, MeterKind::closing, {}, 4321.5, std::nullopt,
                                                                MeterSource::typed, false, std::nullopt, std::nullopt,
                                                                std::nullopt, false))))
        << sheet().error().value_or(QString()).toStdString();
    const auto mine = sheet().liveReadingFor(sheet().shiftId(), ex01, MeterKind::closing);
    ASSERT_TRUE(mine);

    // The running shift's report from the mirror: stamped, with the reading.
    LogCapture log;
    shell().goTo(NavId::reports);
    ASSERT_TRUE(c.canStep());
    c.step(1);
    EXPECT_FALSE(c.canStep());
    EXPECT_EQ(c.window(), c.currentWindow());
    const auto holds = [&](const std::optional<double>& value) {
        int n = 0;
        for (const MachineMeterReading& r : c.readings()) n += r.id == mine->id && r.reading == value ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] {
        for (const QString& l : log.lines())
            if (l.startsWith(QStringLiteral("shift report read: "))) return !c.loadRunning();
        return false;
    }, 30000)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(c.error(), std::nullopt) << "the server's failure is no failure of the report";
    ASSERT_TRUE(c.shift());
    EXPECT_EQ(c.shift()->id, sheet().shiftId());
    EXPECT_FALSE(c.hydratedAt().contains(c.shift()->id)) << "no server read recorded";
    EXPECT_EQ(holds(4321.5), 1) << "the report reads this device's copy";
    const auto running = c.document();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->stamp, QStringLiteral("IN PROGRESS"));

    // Back online with the device's writes still held: the first server
    // pass leaves the waiting reading as this device has it. The hold goes
    // in before the way back opens, or the queue may send the reading first.
    const Answer held = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"user", QString::fromLatin1(kShiftSupervisor)}, {"method", "POST"}, {"path", "/rest/v1/*"}}},
                    {"drop", true}});
    ASSERT_EQ(held.status, 201) << held.body.constData();
    reachable(fault);
    ASSERT_TRUE(hydrated()) << "the first server pass back online never ended";
    EXPECT_EQ(holds(4321.5), 1) << "still this device's copy after the server pass";
    EXPECT_TRUE(RemoteAuthoritative().queuedRowIds(QStringLiteral("machine_meter_readings")).contains(mine->id))
        << "the reading's write still waited";
    EXPECT_TRUE(server(QStringLiteral("machine_meter_readings?select=id&id=eq.") + mine->id).isEmpty())
        << "the server had no copy: the pass would have dropped this device's";

    // The writes go: the server holds the reading once.
    EXPECT_EQ(backend().admin("DELETE", "/faults/" + QString::number(held.json().toObject().value("id").toInt())).status, 204);
    ASSERT_TRUE(queueDrained());
    const QJsonArray onServer = server(QStringLiteral("machine_meter_readings?select=id,reading&id=eq.") + mine->id);
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer.first().toObject().value("reading").toDouble(), 4321.5);
}

TEST_F(ShiftReportFlow, TheManagerStepsThroughTheShiftsExportsThePageByKeyboardAndOfflineFromThisDevice) {
    startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::reports);
    ASSERT_TRUE(waitFor([&] { return reports() && reports()->catalogue() && reports()->catalogue()->isVisible(); }));
    ASSERT_TRUE(tabTo(QStringLiteral("reports.card.shift")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shiftPage() != nullptr; }));
    ASSERT_TRUE(hydrated()) << "the report never read its shift from the server";

    // North Pit's shift before the running one, awaiting approval.
    const QDateTime night(QDate(2026, 3, 4), QTime(18, 0));
    const QDateTime day(QDate(2026, 3, 4), QTime(6, 0));
    ASSERT_TRUE(showing(night, QStringLiteral("AWAITING APPROVAL")));
    ShiftReportView* page = shiftPage();
    EXPECT_EQ(page->titleText(), QStringLiteral("Shift Report \u00B7 NPIT"));
    // The sections take the report in the page's next turn.
    waitFor([&] { return page->content() && page->content()->plots().size() == 4; });
    EXPECT_EQ(page->content()->plots().size(), 4);

    // The keyboard reaches the step buttons, the date field, the shift switch and the menu.
    QStringList reached;
    for (int i = 0; i < 160 && reached.size() < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &program_->window(), Qt::Key_Tab);
        const QString key = keyedFocus();
        if (key.startsWith(QStringLiteral("reports.shift.")) && !reached.contains(key)) reached << key;
    }
    for (const char* key : {"reports.shift.date", "reports.shift.kind", "reports.shift.prev", "reports.shift.next",
                            "reports.shift.export", "reports.shift.back"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(key))) << key << " " << reached.join(u' ').toStdString();

    // The shift before: the approved day shift; then forward to the running one.
    ASSERT_TRUE(tabTo(QStringLiteral("reports.shift.prev")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(showing(day, QStringLiteral("APPROVED")));
    page->controls()->next()->click();
    ASSERT_TRUE(showing(night, QStringLiteral("AWAITING APPROVAL")));
    page->controls()->next()->click();
    ASSERT_TRUE(showing(QDateTime(QDate(2026, 3, 5), QTime(6, 0)), QStringLiteral("IN PROGRESS")));
    EXPECT_FALSE(page->controls()->next()->isEnabled()) << "The shift after, on the running shift";
    page->controls()->prev()->click();
    ASSERT_TRUE(showing(night, QStringLiteral("AWAITING APPROVAL")));

    // The three files, by the keyboard, into the home's Downloads.
    const auto report = sr().report();
    ASSERT_TRUE(report);
    const QString subtitle = shift_report_document::shiftSubtitle(*report);
    QStringList captions;
    for (const DocPlot& p : shift_report_document::shiftReportPlots(*report)) captions << p.caption;
    ASSERT_EQ(captions.size(), 4);
    const QString base = QStringLiteral("NPIT shift 2026-03-04 night");
    const QByteArray pdfBytes = exportByKeys(1, base + QStringLiteral(".pdf"));
    ASSERT_FALSE(pdfBytes.isEmpty());
    const pdf_test::PdfFile pdf(pdfBytes);
    EXPECT_FALSE(pdf.info().isEmpty()) << "pdfinfo reads it";
    const QString flat = QString(pdf.text()).simplified();
    EXPECT_TRUE(flat.contains(report_pdf::detail::_drawable(subtitle))) << flat.left(400).toStdString();
    for (const QString& caption : captions)
        EXPECT_TRUE(flat.contains(report_pdf::detail::_drawable(caption))) << caption.toStdString();
    const QStringList images =
        pdf.run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QStringLiteral("{pdf}")}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(images.size(), 4) << images.join(u'\n').toStdString();

    ASSERT_FALSE(exportByKeys(2, base + QStringLiteral(".docx")).isEmpty());
    const QString word = wordOf(downloads() + u'/' + base + QStringLiteral(".docx"));
    EXPECT_TRUE(word.contains(subtitle)) << word.left(600).toStdString();
    for (const QString& caption : captions) EXPECT_TRUE(word.contains(caption)) << caption.toStdString();
    EXPECT_TRUE(word.contains(QStringLiteral("pictures|4\n"))) << word.toStdString();

    const QImage picture = QImage::fromData(exportByKeys(0, base + QStringLiteral(".png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 1440);
    EXPECT_TRUE(QFile::exists(home_.path() + QStringLiteral("/revealed.txt"))) << "the folder was shown";

    // The server out of reach: the shift from this device's copy, and its PDF.
    ASSERT_TRUE(queueDrained());
    const QByteArray digest = backend().admin("GET", "/dump?digest").body;
    cutOff();
    page->controls()->prev()->click();
    ASSERT_TRUE(showing(day, QStringLiteral("APPROVED")));
    page->controls()->next()->click();
    ASSERT_TRUE(showing(night, QStringLiteral("AWAITING APPROVAL"))) << "from this device's copy";
    EXPECT_EQ(page->content()->plots().size(), 4) << "the plots shown from this device's copy";
    EXPECT_FALSE(exportByKeys(1, base + QStringLiteral(".pdf")).isEmpty()) << "the PDF still exports";
    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(backend().admin("GET", "/dump?digest").body, digest) << "nothing was sent, so nothing twice";
}

TEST_F(ShiftReportFlow, TheShiftPageAndAShiftWithoutRecordsAtThreeSizesInBothThemes) {
    startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::reports);
    ASSERT_TRUE(waitFor([&] { return reports() && reports()->catalogue(); }));
    reports()->catalogue()->card(QStringLiteral("shift"))->click();
    ASSERT_TRUE(hydrated());
    const QDateTime night(QDate(2026, 3, 4), QTime(18, 0));
    ASSERT_TRUE(showing(night, QStringLiteral("AWAITING APPROVAL")));
    auto* theme = Registry::instance().tryFind<ThemeService>();
    ASSERT_NE(theme, nullptr);
    for (const bool dark : {false, true}) {
        theme->set(dark ? ThemeMode::dark : ThemeMode::light);
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            program_->window().resize(size);
            settle();
            // A narrow window makes the shell's pages anew: the report is opened again.
            if (!shiftPage()) {
                ASSERT_TRUE(waitFor([&] { return reports() && reports()->catalogue() && reports()->catalogue()->isVisible(); }));
                reports()->catalogue()->card(QStringLiteral("shift"))->click();
            }
            sr().picked = night;
            ASSERT_TRUE(showing(night, QStringLiteral("AWAITING APPROVAL")));
            settle();
            const QString at = QStringLiteral("%1x%2_%3.png").arg(size.width()).arg(size.height()).arg(tone);
            ShiftReportView* page = shiftPage();
            if (size.width() < 640) {
                ASSERT_TRUE(page->filters()) << "folded at " << at.toStdString();
                page->filters()->openMenu();
                settle();
                screenshot(QStringLiteral("shift_report_filters_") + at);
                page->filters()->closeMenu();
                settle();
            }
            screenshot(QStringLiteral("shift_report_") + at);
            for (int part : {1, 2}) {
                page->scroll()->verticalScrollBar()->setValue(page->scroll()->verticalScrollBar()->maximum() * part / 3);
                settle();
                screenshot(QStringLiteral("shift_report_part%1_").arg(part) + at);
            }
            page->scroll()->verticalScrollBar()->setValue(page->scroll()->verticalScrollBar()->maximum());
            settle();
            screenshot(QStringLiteral("shift_report_end_") + at);
            page->scroll()->verticalScrollBar()->setValue(0);
            // A shift without records.
            sr().pick(QDate(2026, 2, 10), ShiftKind::day);
            ASSERT_TRUE(waitFor([&] { return page->body() == ShiftReportView::Body::nothing; }, 30000));
            settle();
            screenshot(QStringLiteral("shift_report_nothing_") + at);
        }
    }
}

}  // namespace
}  // namespace qrd::test
