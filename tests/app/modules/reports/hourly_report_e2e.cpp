// The hourly report end to end: the program in this process against a
// backend pinned at the demo mine's instant (10:40 at the pits) that answers
// at most 50 rows to a request, signed in as the North Pit clerk with the
// shell on the reports destination. The report of the 09:00 hour is read
// page by page, copied, stepped back to the owed hour, exported as PDF and
// Word files that real readers open, and built from this device's copy while
// the server cannot be reached. The mine manager reads an earlier hour on
// the page itself, copies it, exports it in each format by menu and keyboard
// (real readers open the files), does so again offline, and the page is kept
// as pictures at three sizes in both themes, its message drawn with the
// marks as formats that a theme switch recolours in place.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "app/components/common/snackbar_host.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/export/report_pdf.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/modules/reports/views/hourly_report_view.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/reports_view.h"
#include "app/platform/theme_service.h"
#include "tests/app/modules/logsheet/logsheet_e2e.h"
#include "tests/app/modules/reports/report_files_bed.h"
#include "support/await_future.h"
#include "support/log_capture.h"

namespace qrd::test {
namespace {

constexpr char kClerk[] = "b0000000-0000-4000-8000-000000000011";

class HourlyReportFlow : public ReportFilesBedOn<LogsheetBed> {
protected:
    static void SetUpTestSuite() { startPinnedAt(kDemoNow, kPitZone, {QStringLiteral("--max-rows"), QStringLiteral("50")}); }

    HourlyReportController& hr() { return Registry::instance().find<HourlyReportController>(); }

    // The clerk on the reports destination with the report read in full.
    void openReport(const QString& fixture = {}) {
        if (!fixture.isEmpty()) {
            const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", fixture}});
            ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        }
        startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::reports);
        ASSERT_TRUE(waitFor([&] {
            auto& c = hr();
            // The first load may come before the sign-in's sync has put the
            // shift into the mirror; the page's clock would load again within
            // 30 s, the test does not wait for it.
            if (!c.loadRunning() && !c.shift()) c.load();
            return !c.loading() && c.shift() && c.hydratedAt().contains(c.shift()->id) && !c.loadRunning();
        }, 60000)) << "the report never read its shift whole";
    }
    // How many rows of the table the server holds for the shift.
    int serverCount(const QString& table, const QString& shiftId) {
        const Answer a = backend().get("/rest/v1/" + table + "?select=id&shift_id=eq." + shiftId,
                                       backend().token(QStringLiteral("admin@kestrel.test")), {{"Prefer", "count=exact"}});
        EXPECT_EQ(a.status / 100, 2) << a.body.constData();
        return QString::fromUtf8(a.headers.value("content-range")).section('/', 1).toInt();
    }

    // ---- the page ----

    // The manager on the hourly report page, its shift read whole.
    HourlyReportView* openPage() {
        startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::reports);
        return shownPage();
    }
    // The hourly report page on screen, opened from the catalogue when the
    // shell made the reports page again (a new form factor does); its shift
    // read whole.
    HourlyReportView* shownPage() {
        HourlyReportView* page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            ReportsView* reports = nullptr;
            for (auto* v : program_->window().findChildren<ReportsView*>())
                if (v->isVisible()) reports = v;
            if (!reports) return false;
            page = qobject_cast<HourlyReportView*>(reports->reportPage());
            if (!page && reports->catalogue() && reports->catalogue()->card(QStringLiteral("hourly")))
                reports->catalogue()->card(QStringLiteral("hourly"))->click();
            auto& c = hr();
            if (!c.loadRunning() && !c.shift()) c.load();
            return page && page->isVisible() && !c.loading() && c.shift() && c.hydratedAt().contains(c.shift()->id) &&
                   !c.loadRunning();
        }, 60000)) << "the page never read its shift whole";
        return page;
    }
    SnackbarHost* host() { return SnackbarHost::main(); }
    // Until a bar of the key shows; its text.
    QString barSaying(const QString& key, int ms = 60000) {
        QString text;
        waitFor([&] {
            if (host() && host()->isShowing() && host()->objectName() == key) text = host()->current()->text;
            return !text.isEmpty();
        }, ms);
        return text;
    }
    // Picks the hour whose text begins `hour` from the hour list with the keyboard.
    bool pickHour(const QString& hour) {
        auto* list = find<DropdownBase>(QStringLiteral("reports.hourly.hour"));
        if (!list) return false;
        list->button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        if (!waitFor([&] { return list->isMenuOpen(); }, 3000)) return false;
        if (list->searchBox()) {
            // "07:00 -" names the hour that begins then, not the one ending then.
            QTest::keyClicks(list->searchBox(), hour + QStringLiteral(" -"));
            QTest::keyClick(list->searchBox(), Qt::Key_Return);
        } else {
            QAbstractItemModel* model = list->menuList()->model();
            int target = -1;
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, 0).data().toString().startsWith(hour)) target = row;
            for (int i = 0; i < 30 && target >= 0; ++i) {
                const int at = list->menuList()->currentIndex().row();
                if (at == target) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    break;
                }
                QTest::keyClick(QApplication::focusWidget(), at < target ? Qt::Key_Down : Qt::Key_Up);
            }
        }
        const bool picked = waitFor([&] { return !list->isMenuOpen() && list->shownText().startsWith(hour); }, 3000);
        if (!picked) ADD_FAILURE() << "the hour list shows " << list->shownText().toStdString() << (list->isMenuOpen() ? " (open)" : "")
                                   << (list->searchBox() ? " searchable" : "");
        return picked;
    }
    // Exports through the page and waits for its bar; the bar's text.
    QString exportAs(HourlyReportView* page, ReportFormat format) {
        if (host()) host()->dismiss();
        page->exportAs(format);
        return barSaying(QStringLiteral("reports.hourly.exported"));
    }
    QString fileOf(ReportFormat format) { return downloads() + "/" + fileName(format, hr().document()->baseName); }
    void calm() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
};

TEST_F(HourlyReportFlow, TheNineOClockHourArrivesWholeThroughTheCappedPages) {
    openReport();
    auto& c = hr();
    EXPECT_EQ(c.hour(), QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    EXPECT_EQ(c.siteCode(), QStringLiteral("NPIT"));
    const QString shiftId = c.shift()->id;
    const int onServer = serverCount(QStringLiteral("production_transactions"), shiftId);
    ASSERT_GT(onServer, 50) << "more loads than one page of the server holds";
    EXPECT_EQ(c.transactions().size(), onServer);
    EXPECT_EQ(c.lines().size(), serverCount(QStringLiteral("logsheet_lines"), shiftId));
    const auto report = c.report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->diggers.size(), 8) << "eight units loaded at 09:00";
    EXPECT_TRUE(report->totalBcm && *report->totalBcm > 0);

    // Copy: the body on the clipboard with Windows line endings.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(resultOf(testing::awaited(c.copy())));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\n"))) << copied.left(200).toStdString();
    EXPECT_EQ(copied, *c.body());

    // The hour North Pit still owes.
    ASSERT_TRUE(c.canStep(-1));
    c.stepHour(-1);
    EXPECT_EQ(c.hour(), QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    ASSERT_TRUE(c.body());
    EXPECT_TRUE(c.body()->contains(QStringLiteral("Nothing captured for 08:00 - 09:00"))) << c.body()->toStdString();
}

TEST_F(HourlyReportFlow, PdfAndWordExportsLandInDownloadsAndRealReadersOpenThem) {
    openReport();
    auto& c = hr();
    const auto report = c.report();
    ASSERT_TRUE(report);
    for (ReportFormat format : {ReportFormat::pdf, ReportFormat::docx}) {
        const auto saved = resultOf(testing::awaited(c.exportReport(format), 60000));
        ASSERT_TRUE(saved) << extensionOf(format).toStdString();
        EXPECT_EQ(saved->folder, QStringLiteral("Downloads"));
        EXPECT_TRUE(saved->revealed);
    }
    const QString pdf = downloads() + QStringLiteral("/NPIT hourly 2026-03-05 09h00.pdf");
    const QString docx = downloads() + QStringLiteral("/NPIT hourly 2026-03-05 09h00.docx");
    ASSERT_TRUE(QFile::exists(pdf));
    ASSERT_TRUE(QFile::exists(docx));
    QFile revealed(home_.path() + QStringLiteral("/revealed.txt"));
    ASSERT_TRUE(revealed.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(revealed.readAll()), downloads() + "\n" + downloads() + "\n")
        << "the folder was shown after each save";

    const QString pdfText = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const QString title = c.document()->title;
    ASSERT_TRUE(title.contains(QStringLiteral("Hourly Report"))) << title.toStdString();
    // The PDF's standard fonts draw the dash as the writer maps it.
    EXPECT_TRUE(pdfText.contains(report_pdf::detail::_drawable(title))) << pdfText.left(400).toStdString();
    const QString script = QStringLiteral(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "for p in d.paragraphs: print(p.style.name + '|' + p.text)\n");
    const QString word = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, docx});
    EXPECT_TRUE(word.contains(QStringLiteral("|") + title + QStringLiteral("\n"))) << word.left(400).toStdString();
    for (const HourlyDigger& d : report->diggers) {
        EXPECT_TRUE(pdfText.contains(d.fleetNo)) << d.fleetNo.toStdString();
        EXPECT_TRUE(word.contains(QStringLiteral("|") + d.fleetNo + QStringLiteral("\n")))
            << "a heading of its own for " << d.fleetNo.toStdString();
    }
}

TEST_F(HourlyReportFlow, TheAwkwardHourReadsAsTheFixtureLaysItOut) {
    openReport(QStringLiteral("report_hourly_cases"));
    const auto report = hr().report();
    ASSERT_TRUE(report);
    const auto digger = [&](const QString& fleetNo) -> const HourlyDigger* {
        for (const auto& d : report->diggers)
            if (d.fleetNo == fleetNo) return &d;
        return nullptr;
    };
    const HourlyDigger* ex01 = digger(QStringLiteral("NPIT-EX01"));
    ASSERT_TRUE(ex01);
    bool alsoFor = false;
    for (const auto& t : ex01->trucks)
        if (t.truck == QStringLiteral("NPIT-AD01")) alsoFor = t.alsoFor.contains(QStringLiteral("NPIT-EX02"));
    EXPECT_TRUE(alsoFor) << "AD01 loaded at two units";
    const HourlyDigger* fl02 = digger(QStringLiteral("NPIT-FL02"));
    ASSERT_TRUE(fl02);
    EXPECT_EQ(fl02->state, DiggerState::stood);
    EXPECT_EQ(fl02->stoodReason, QStringLiteral("Waiting on the dozer at the face"));
    const HourlyDigger* fl03 = digger(QStringLiteral("NPIT-FL03"));
    ASSERT_TRUE(fl03) << "a unit with a line and no load is listed";
    EXPECT_EQ(fl03->state, DiggerState::noRecord);
    bool closedPush = false;
    for (const auto& r : report->rollovers)
        if (r.fleetNo == QStringLiteral("NPIT-DZ01")) closedPush = r.closingHours && r.block == QStringLiteral("Dump 5");
    EXPECT_TRUE(closedPush);
    int late = 0;
    for (const auto& t : hr().transactions())
        if (t.capturedAt.toLocal().time() >= QTime(10, 0) && t.hourSlot.toLocal().time() == QTime(9, 0)) ++late;
    EXPECT_EQ(late, 1) << "the load captured after its hour is the hour's";
}

TEST_F(HourlyReportFlow, OfflineALoggedLoadShowsAtOnceAndReachesTheServerOnce) {
    startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::logsheet);
    ASSERT_TRUE(waitFor([&] { return page() != nullptr && !sheet().loading(); }, 60000));
    // The demo's running shift is on the sheet before the backend goes: a
    // load taken while the sheet knows no shift files a shift of its own,
    // which is another flow than this one.
    ASSERT_TRUE(waitFor([&] { return sheet().shift().has_value(); }, 30000)) << "the running shift never reached the sheet";
    const int fault = unreachableFor(QString::fromLatin1(kClerk));
    const Instant hour = sheet().selectedHour();
    const Machine* ex01 = nullptr;
    const Machine* ad01 = nullptr;
    for (const Machine& m : sheet().machines()) {
        if (m.fleetNo == QStringLiteral("NPIT-EX01")) ex01 = &m;
        if (m.fleetNo == QStringLiteral("NPIT-AD01")) ad01 = &m;
    }
    ASSERT_TRUE(ex01 && ad01);
    const QString unitId = ex01->id;
    const Machine truck = *ad01;
    const auto notice = resultOf(testing::awaited(sheet().recordLoad(sheet().lineFor(hour, unitId, truck))));
    ASSERT_TRUE(notice) << sheet().error().value_or(QString()).toStdString();
    QString loadId;
    // The newest load of the line is the one just taken.
    Instant newest;
    for (const auto& t : sheet().tx()) {
        if (t.excavatorId == unitId && t.truckId == truck.id && t.kind == TransactionKind::load &&
            (loadId.isEmpty() || newest < t.capturedAt)) {
            loadId = t.id;
            newest = t.capturedAt;
        }
    }
    ASSERT_FALSE(loadId.isEmpty());

    LogCapture log;
    Registry::instance().find<ShellController>().goTo(NavId::reports);
    auto& c = hr();
    c.pickedHour = hour.toLocal().toQDateTime();
    ASSERT_TRUE(waitFor([&] { return !c.loadRunning() && !c.loading(); }, 30000));
    const auto held = [&] {
        int n = 0;
        for (const auto& t : c.transactions()) n += t.id == loadId ? 1 : 0;
        return n;
    };
    EXPECT_EQ(held(), 1) << "the report shows the load from this device's copy";
    ASSERT_TRUE(waitFor([&] {
        for (const QString& l : log.lines())
            if (l.startsWith(QStringLiteral("hourly report read: "))) return true;
        return false;
    }, 30000)) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(c.provenance().contains(QStringLiteral("still queued"))) << c.provenance().toStdString();

    reachable(fault);
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(server(QStringLiteral("production_transactions?select=id&id=eq.") + loadId).size(), 1);
    // The next load reads the server (the failed read stamped nothing).
    Registry::instance().find<ShellController>().goTo(NavId::logsheet);
    Registry::instance().find<ShellController>().goTo(NavId::reports);
    EXPECT_EQ(&hr(), &c) << "the destination left and opened again keeps its controller";
    ASSERT_TRUE(waitFor([&] { return c.shift() && c.hydratedAt().contains(c.shift()->id) && !c.loadRunning(); }, 30000));
    EXPECT_EQ(held(), 1) << "the report still shows the load, once";
}

TEST_F(HourlyReportFlow, TheManagerReadsAnEarlierHourCopiesItExactlyAndExportsItInEachFormat) {
    HourlyReportView* page = openPage();
    ASSERT_TRUE(page);
    auto& c = hr();
    EXPECT_EQ(c.siteCode(), QStringLiteral("NPIT"));
    EXPECT_EQ(page->content(), hourly_report_view::Content::faces);
    ASSERT_TRUE(pickHour(QStringLiteral("07:00"))) << "the hour list never took 07:00";
    EXPECT_EQ(c.hour(), QDateTime(QDate(2026, 3, 5), QTime(7, 0)));
    ASSERT_TRUE(waitFor([&] { return c.report() && !c.loadRunning(); }));

    // Copy: the text the report writes, byte for byte, with Windows line endings.
    QGuiApplication::clipboard()->clear();
    page->copyButton()->click();
    EXPECT_EQ(barSaying(QStringLiteral("reports.hourly.copied")), QStringLiteral("Report copied. Paste it into the group."));
    const QString expected = hourly_report_text::renderHourlyReport(*c.report(), QStringLiteral("\r\n"), c.markers());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.toUtf8(), expected.toUtf8());
    EXPECT_EQ(copied.count(u'\n'), copied.count(QStringLiteral("\r\n"))) << "every line ends \\r\\n";
    EXPECT_EQ(page->copyButton()->text(), QStringLiteral("Copied"));

    // The keyboard: from the title bar Tab reaches Export; Escape closes the
    // open menu and leaves the page; Enter, Down and Enter export the PDF.
    find<QWidget>(QStringLiteral("reports.hourly.back"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page->exportMenu());
    QTest::keyClick(page->exportMenu(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    calm();
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(page->isVisible()) << "Escape closed the menu, not the report";
    QTest::keyClick(page->exportMenu(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    const QString saidPdf = barSaying(QStringLiteral("reports.hourly.exported"));
    EXPECT_EQ(saidPdf, QStringLiteral("Saved to Downloads. It is open in your file browser."));
    EXPECT_EQ(exportAs(page, ReportFormat::docx), saidPdf);
    EXPECT_EQ(exportAs(page, ReportFormat::png), saidPdf);
    EXPECT_FALSE(page->exportDoc());
    EXPECT_FALSE(page->findChild<QWidget*>(page->sheetKey())) << "the off-screen sheet is gone";

    const ReportDocument doc = *c.document();
    ASSERT_TRUE(doc.baseName.contains(QStringLiteral("07h00"))) << doc.baseName.toStdString();
    const QString pdf = fileOf(ReportFormat::pdf), docx = fileOf(ReportFormat::docx), png = fileOf(ReportFormat::png);
    EXPECT_FALSE(run(QStringLiteral("pdfinfo"), {pdf}).isEmpty());
    const QString pdfText = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const QString& t : {doc.title, doc.subtitle})
        EXPECT_TRUE(pdfText.contains(report_pdf::detail::_drawable(t))) << t.toStdString();
    const QString script = QStringLiteral(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "for p in d.paragraphs: print(p.text)\n");
    const QString word = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, docx});
    for (const QString& t : {doc.title, doc.subtitle}) EXPECT_TRUE(word.contains(t + "\n")) << t.toStdString();
    // The Word file as another office suite draws it, kept as a picture.
    const QString converted = home_.path() + QStringLiteral("/converted");
    run(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + home_.path() + "/lo",
                                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                    QStringLiteral("--outdir"), converted, docx});
    const QString back = converted + "/" + QFileInfo(docx).completeBaseName() + QStringLiteral(".pdf");
    ASSERT_TRUE(QFile::exists(back));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), back,
                                     artefactPath(QStringLiteral("hourly_report_docx_page1"))});
    EXPECT_TRUE(QFile::exists(artefactPath(QStringLiteral("hourly_report_docx_page1.png"))));
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 1440) << "the 720 px sheet at twice its size";
    QFile revealed(home_.path() + QStringLiteral("/revealed.txt"));
    ASSERT_TRUE(revealed.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(revealed.readAll()).count(downloads() + "\n"), 3) << "the folder was shown after each save";

    // The same format again replaces the file: one file, the new bytes.
    QFile first(pdf);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();
    c.setMarkers(!c.markers());
    EXPECT_EQ(exportAs(page, ReportFormat::pdf), saidPdf);
    QFile second(pdf);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_NE(second.readAll(), before);
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no second copy, nothing left over";

    // Cut off from the backend the page reads, copies and exports from the mirror.
    cutOff();
    find<QAbstractButton>(QStringLiteral("reports.hourly.next"))->click();
    EXPECT_EQ(c.hour(), QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    ASSERT_TRUE(waitFor([&] { return c.report() && !c.loadRunning() && !c.loading(); }));
    // The message from the mirror's copy is drawn as the group will see it too.
    auto* body = find<QTextEdit>(QStringLiteral("reports.hourly.body"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(waitFor([&] {
        const QTextDocument* d = body->document();
        int bold = 0;
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
            for (auto f = b.begin(); !f.atEnd(); ++f) bold += f.fragment().charFormat().fontWeight() >= 700 ? 1 : 0;
        return bold > 0 && !d->toPlainText().contains(u'*');
    })) << "offline, the starred runs are drawn bold";
    QGuiApplication::clipboard()->clear();
    page->copyButton()->click();
    EXPECT_EQ(barSaying(QStringLiteral("reports.hourly.copied")), QStringLiteral("Report copied. Paste it into the group."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *c.body());
    EXPECT_EQ(exportAs(page, ReportFormat::docx), saidPdf);
    EXPECT_TRUE(QFile::exists(fileOf(ReportFormat::docx)));
    restore();
}

TEST_F(HourlyReportFlow, TheDemoHourAtThreeSizesInBothThemes) {
    ASSERT_TRUE(openPage());
    // The message as the group will see it: the marks are formats, not
    // characters, and a theme switch recolours the same document in place.
    auto* body = find<QTextEdit>(QStringLiteral("reports.hourly.body"));
    ASSERT_TRUE(body);
    QTextDocument* document = body->document();
    const QString shown = document->toPlainText();
    ASSERT_TRUE(hr().body()->contains(u'*'));
    EXPECT_FALSE(shown.contains(u'*')) << shown.left(200).toStdString();
    int bold = 0;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f) bold += f.fragment().charFormat().fontWeight() >= 700 ? 1 : 0;
    EXPECT_GT(bold, 0) << "the starred runs are drawn bold";
    const QColor ink = body->palette().color(QPalette::Text);
    auto* theme = Registry::instance().tryFind<ThemeService>();
    ASSERT_TRUE(theme);
    theme->set(ThemeMode::dark);
    calm();
    EXPECT_EQ(find<QTextEdit>(QStringLiteral("reports.hourly.body")), body);
    EXPECT_EQ(body->document(), document) << "no document made again";
    EXPECT_EQ(document->toPlainText(), shown);
    EXPECT_NE(body->palette().color(QPalette::Text), ink) << "the text took the dark theme's colour";
    theme->set(ThemeMode::light);
    calm();
    inEachThemeAndSize({QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}, [&](const QString& at) {
        HourlyReportView* page = shownPage();
        ASSERT_TRUE(page);
        page->setFace(hourly_report_view::Face::message);
        calm();
        screenshot(QStringLiteral("hourly_report_") + at);
        if (!at.startsWith(QStringLiteral("420x"))) return;
        page->setFace(hourly_report_view::Face::figures);
        calm();
        screenshot(QStringLiteral("hourly_report_figures_") + at);
        page->setFace(hourly_report_view::Face::message);
        auto* filters = find<FilterMenuButton>(QStringLiteral("reports.hourly.filters"));
        ASSERT_TRUE(filters);
        filters->setFocus(Qt::TabFocusReason);
        QTest::keyClick(filters, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return filters->menu() && filters->menu()->isVisible(); }, 3000));
        calm();
        screenshot(QStringLiteral("hourly_report_filters_") + at);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !filters->menu() || !filters->menu()->isVisible(); }, 3000));
        EXPECT_TRUE(page->isVisible()) << "Escape closed the panel, not the report";
        calm();
    });
}

}  // namespace
}  // namespace qrd::test
