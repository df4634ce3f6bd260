// The diesel report page end to end: the program in this process against a
// backend pinned at the demo mine's instant (10:40 at the pits), signed in
// as the mine manager. The dashboard brings North Pit's diesel to this
// device; the reports page then opens "Shift Diesel Issues" on tank T1's
// running-shift sheet, an earlier sheet is picked and copied, and the three
// files are exported by the keyboard and read back by real readers. The
// dashboard's diesel link lands on "Diesel Summary", whose last seven days
// export as a PDF with the burn chart and a Word file without it; with the
// server cut off both reports show, copy and export from this device's copy.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/reports/controllers/diesel_report_controller.h"
#include "app/modules/reports/views/diesel_report_view.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/reports_view.h"
#include "app/platform/theme_service.h"
#include "support/program_bed.h"
#include "tests/app/modules/reports/report_files_bed.h"

namespace qrd::test {
namespace {

class DieselReportPageFlow : public ReportFilesBed {
protected:
    DieselReportController& dr() { return Registry::instance().find<DieselReportController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }

    // The manager on the dashboard, whose diesel card reads the site's
    // tanks, sheets and fills from the server into this device's copy; then
    // the reports destination, until the diesel report has read them there.
    void signInThroughTheDashboard() {
        startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::dashboard);
        shell().goTo(NavId::reports);
        ASSERT_TRUE(waitFor([&] {
            auto& c = dr();
            if (c.loadRunning()) return false;
            if (c.tanks().isEmpty() || c.sheets().isEmpty() || c.movements().isEmpty()) {
                c.load();
                return false;
            }
            return !c.loading() && !c.hoursLoading();
        }, 60000)) << "the site's diesel never reached this device";
    }
    ReportsView* reports() {
        for (auto* v : program_->window().findChildren<ReportsView*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    DieselReportView* page() { return reports() ? qobject_cast<DieselReportView*>(reports()->reportPage()) : nullptr; }
    // Until the page of that kind shows its faces and the controller rests.
    bool showing(DieselReportKind kind, int ms = 30000) {
        return waitFor([&] {
            DieselReportView* p = page();
            return p && p->kind() == kind && p->body() == DieselReportView::Body::faces && !dr().loading() &&
                   !dr().loadRunning() && !dr().hoursLoading();
        }, ms);
    }
    // The keyed part of the page holding the keyboard ("reports.diesel.…").
    static QString keyedFocus() {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            const QString name = w->objectName();
            if (name.startsWith(QStringLiteral("reports.diesel.")) && name != QStringLiteral("reports.diesel.controls") &&
                name != QStringLiteral("reports.diesel.bar"))
                return name;
        }
        return {};
    }
    // Tab until the keyed part holds the keyboard.
    bool tabTo(const QString& key, int most = 200) {
        for (int i = 0; i < most; ++i) {
            if (keyedFocus() == key) return true;
            QWidget* now = QApplication::focusWidget();
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return false;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // A dropdown opened by Enter, `downs` entries down and Enter picks.
    bool pickByKeys(const QString& key, int downs) {
        if (!tabTo(key)) return false;
        press(Qt::Key_Return);
        auto* dropdown = page()->findChild<DropdownBase*>(key);
        if (!dropdown || !waitFor([&] { return dropdown->isMenuOpen(); })) return false;
        for (int i = 0; i < downs; ++i) press(Qt::Key_Down);
        press(Qt::Key_Return);
        return waitFor([&] { return !dropdown->isMenuOpen(); });
    }
    // Exports through the menu by the keyboard alone: Tab to it, Enter opens
    // it, Down `downs` times, Enter chooses. Gives the file's path once saved.
    QString exportByKeys(int downs, const QString& extension) {
        DieselReportView* p = page();
        const int said = int(p->said().size());
        if (!tabTo(QStringLiteral("reports.diesel.export"))) {
            ADD_FAILURE() << "Tab never reached the export menu";
            return {};
        }
        auto* menu = dynamic_cast<ReportExportMenu*>(QApplication::focusWidget());
        press(Qt::Key_Return);
        if (!waitFor([&] { return menu && menu->menu() && menu->menu()->isVisible(); })) {
            ADD_FAILURE() << "the menu did not open";
            return {};
        }
        for (int i = 0; i < downs; ++i) QTest::keyClick(menu->menu(), Qt::Key_Down);
        QTest::keyClick(menu->menu(), Qt::Key_Return);
        if (!waitFor([&] { return p->said().size() > said && !dr().exporting(); }, 60000)) {
            ADD_FAILURE() << "the export never ended";
            return {};
        }
        EXPECT_EQ(p->said().last(), QStringLiteral("Saved to Downloads. It is open in your file browser."));
        EXPECT_TRUE(p->holders()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        const auto doc = dr().document(p->kind());
        return doc ? downloads() + u'/' + doc->baseName + extension : QString();
    }
    static QString wordOf(const QString& path) {
        const QString script = QStringLiteral(
            "import sys, docx\n"
            "d = docx.Document(sys.argv[1])\n"
            "for p in d.paragraphs: print('paragraph|' + p.text)\n"
            "print('pictures|%d' % len(d.inline_shapes))\n");
        return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    }
    static int imagesIn(const QString& pdf) {
        return int(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2).size());
    }
    // Copies by the keyboard; gives what the clipboard then holds.
    QString copyByKeys() {
        QGuiApplication::clipboard()->clear();
        if (!tabTo(QStringLiteral("reports.diesel.copy"))) {
            ADD_FAILURE() << "Tab never reached Copy report";
            return {};
        }
        press(Qt::Key_Space);
        if (!waitFor([&] { return page()->copyButton()->text() == QStringLiteral("Copied"); })) {
            ADD_FAILURE() << "the button never read Copied";
        }
        return QGuiApplication::clipboard()->text();
    }

};

TEST_F(DieselReportPageFlow, TheSheetOfTankT1IsPickedCopiedAndExportedByTheKeyboardAndFromThisDeviceOffline) {
    signInThroughTheDashboard();
    ASSERT_TRUE(waitFor([&] { return reports() && reports()->catalogue() && reports()->catalogue()->isVisible(); }));
    reports()->catalogue()->card(QStringLiteral("diesel-sheet"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(showing(DieselReportKind::sheet));
    DieselReportView* p = page();
    auto& c = dr();
    EXPECT_EQ(p->titleText(), QStringLiteral("Shift Diesel Issues \u00B7 NPIT"));
    ASSERT_TRUE(c.holder());
    EXPECT_EQ(c.holder()->code(), QStringLiteral("T1"));
    ASSERT_TRUE(c.sheet());
    const auto running = c.shiftOf(*c.sheet());
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->startsAt.toQDateTime() <= now() && now() < running->endsAt.toQDateTime())
        << "the newest sheet is the running shift's";
    EXPECT_EQ(p->holderDropdown()->shownText(), c.holder()->code() + QStringLiteral(" \u00B7 ") + c.holder()->name());

    // An earlier sheet by the keyboard: the second in the list, newest first.
    const QList<DieselSheet> sheets = c.sheetsOf(*c.holder());
    ASSERT_GE(sheets.size(), 2);
    ASSERT_TRUE(p->messageFace());
    const QString before = p->messageFace()->body()->toPlainText();
    ASSERT_TRUE(pickByKeys(QStringLiteral("reports.diesel.sheet"), 1));
    ASSERT_TRUE(waitFor([&] { return c.sheet() && c.sheet()->id == sheets[1].id; }));
    ASSERT_TRUE(waitFor([&] { return p->messageFace() && p->messageFace()->body()->toPlainText() != before; }))
        << "the message shows the picked sheet";

    // Copy: the text exactly, with Windows line endings.
    const QString copied = copyByKeys();
    EXPECT_EQ(copied, *c.textOf(DieselReportKind::sheet));
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\n")));

    // The three files by the keyboard into the home's Downloads.
    const QString png = exportByKeys(0, QStringLiteral(".png"));
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull()) << png.toStdString();
    EXPECT_EQ(picture.width(), 2016) << "landscape at twice 1008";
    const QString pdf = exportByKeys(1, QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    static const QRegularExpression size(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"));
    const auto m = size.match(run(QStringLiteral("pdfinfo"), {pdf}));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble()) << "landscape";
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("T1"))) << text.left(400).toStdString();
    const QString docx = exportByKeys(2, QStringLiteral(".docx"));
    const QString word = wordOf(docx);
    EXPECT_TRUE(word.contains(QStringLiteral("paragraph|") + c.document(DieselReportKind::sheet)->title + u'\n'))
        << word.left(600).toStdString();
    EXPECT_TRUE(QFile::exists(home_.path() + QStringLiteral("/revealed.txt"))) << "the folder was shown";

    // The holder dropdown by the keyboard: the bowser, on its newest sheet.
    const QList<DieselHolder> holders = c.holders();
    ASSERT_GE(holders.size(), 2);
    ASSERT_TRUE(pickByKeys(QStringLiteral("reports.diesel.holder"), 1));
    ASSERT_TRUE(waitFor([&] { return c.holder() && c.holder()->key() == holders[1].key(); }));
    EXPECT_EQ(c.pickedSheetId(), std::nullopt) << "the new holder's newest sheet";
    if (c.sheet()) {
        EXPECT_EQ(c.sheet()->id, c.sheetsOf(holders[1]).value(0).id);
    }

    // The server out of reach: the sheet from this device's copy, copied and exported.
    ASSERT_TRUE(queueDrained());
    cutOff();
    c.pickedHolderKey = holders[0].key();
    c.pickedSheetId = sheets[1].id;
    c.load();
    ASSERT_TRUE(showing(DieselReportKind::sheet));
    EXPECT_EQ(c.sheet()->id, sheets[1].id);
    EXPECT_EQ(copyByKeys(), *c.textOf(DieselReportKind::sheet));
    EXPECT_TRUE(QFile::exists(exportByKeys(1, QStringLiteral(".pdf"))));
    restore();
}

TEST_F(DieselReportPageFlow, TheDashboardsDieselLinkLandsOnTheSummaryWhoseWeekCarriesTheBurnChart) {
    signInThroughTheDashboard();
    shell().goTo(NavId::dashboard);
    shell().showReport();
    ASSERT_TRUE(showing(DieselReportKind::summary)) << "the diesel link lands on the summary";
    DieselReportView* p = page();
    auto& c = dr();
    EXPECT_EQ(p->titleText(), QStringLiteral("Diesel Summary \u00B7 NPIT"));
    EXPECT_EQ(c.period(), DieselPeriod::today);

    // "Last 7 days" by the keyboard: Right twice along the period row.
    ASSERT_TRUE(tabTo(QStringLiteral("reports.diesel.period")));
    for (int i = 0; i < 3 && c.period() != DieselPeriod::last7; ++i) {
        press(Qt::Key_Right);
        press(Qt::Key_Space);
        settle();
    }
    ASSERT_EQ(c.period(), DieselPeriod::last7);
    ASSERT_TRUE(showing(DieselReportKind::summary));
    const auto summary = c.summaryReport();
    ASSERT_TRUE(summary);
    EXPECT_GT(summary->totals.issues, 0) << "the week's issues";
    EXPECT_EQ(p->periodRow()->selectedIndex(), 2);
    EXPECT_TRUE(p->messageFace()->body()->toPlainText().contains(c.periodLabel())) << "the week's dates";

    // Its PDF carries the burn chart drawn off screen; its Word file none.
    const QString pdf = exportByKeys(1, QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(imagesIn(pdf), 1) << "the burn chart";
    const QString docx = exportByKeys(2, QStringLiteral(".docx"));
    EXPECT_TRUE(wordOf(docx).contains(QStringLiteral("pictures|0\n")));

    // Cut off: the week from this device's copy, copied and exported.
    ASSERT_TRUE(queueDrained());
    cutOff();
    c.load();
    ASSERT_TRUE(showing(DieselReportKind::summary));
    EXPECT_EQ(c.summaryReport()->totals.issues, summary->totals.issues);
    EXPECT_EQ(copyByKeys(), *c.textOf(DieselReportKind::summary));
    EXPECT_EQ(imagesIn(exportByKeys(1, QStringLiteral(".pdf"))), 1);
    restore();
}

TEST_F(DieselReportPageFlow, BothReportsAtThreeSizesInBothThemes) {
    signInThroughTheDashboard();
    ASSERT_TRUE(waitFor([&] { return reports() && reports()->catalogue(); }));
    auto* theme = Registry::instance().tryFind<ThemeService>();
    ASSERT_NE(theme, nullptr);
    for (const bool dark : {false, true}) {
        theme->set(dark ? ThemeMode::dark : ThemeMode::light);
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            program_->window().resize(size);
            settle();
            const QString at = QStringLiteral("%1x%2_%3.png").arg(size.width()).arg(size.height()).arg(tone);
            for (DieselReportKind kind : {DieselReportKind::sheet, DieselReportKind::summary}) {
                // A narrow window makes the shell's pages anew: the report is opened again.
                ASSERT_TRUE(waitFor([&] { return reports() != nullptr; }));
                if (!page() || page()->kind() != kind) {
                    if (page()) reports()->back();
                    ASSERT_TRUE(waitFor([&] { return reports() && reports()->catalogue() && reports()->catalogue()->isVisible(); }));
                    reports()->catalogue()->card(catalogueIdOf(kind))->click();
                }
                if (kind == DieselReportKind::summary) dr().period = DieselPeriod::last7;
                ASSERT_TRUE(showing(kind));
                settle();
                const QString name = kind == DieselReportKind::sheet ? QStringLiteral("diesel_sheet_") : QStringLiteral("diesel_summary_");
                if (kind == DieselReportKind::sheet && size.width() < 640) {
                    ASSERT_TRUE(page()->filters()) << "folded at " << at.toStdString();
                    page()->filters()->openMenu();
                    settle();
                    screenshot(name + QStringLiteral("filters_") + at);
                    page()->filters()->closeMenu();
                    settle();
                }
                screenshot(name + at);
                if (!page()->layout().wide) {
                    page()->setFace(DieselReportView::Face::sheet);
                    settle();
                    screenshot(name + QStringLiteral("sheet_face_") + at);
                    page()->setFace(DieselReportView::Face::message);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qrd::test
