/*
 * Checks the export menu of the report pages in two parts. The first part needs no menu: it
 * compares the sentences that tell how an export went, the keys and item texts, and the way a
 * page's message takes over the bar on its window. The second builds a real menu button in a small
 * themed window and drives it by key and click. Choices and presses come back through callbacks
 * into the fixture's own fields, while an event filter on the window counts the Escapes that get
 * past the control.
 */
#include "app/modules/reports/views/report_export_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include "app/components/common/snackbar_host.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

using report_export_menu::ExportWords;

TEST(ReportExportOutcome, EachPageSaysHowItsExportWentInItsOwnWords) {
    const SavedReport shown{QStringLiteral("Downloads"), true};
    const SavedReport hidden{QStringLiteral("Documents"), false};
    // A page that names its report differently or has no copy of its own passes its words; the
    // cases with empty braces rely on the defaults, which read as "report" with Copy offered.
    const ExportWords shift{.report = QStringLiteral("report"), .copies = false};
    const ExportWords summary{.report = QStringLiteral("summary"), .copies = true};
    struct Case {
        ReportFormat format;
        // Empty means the file was not written. Otherwise it holds the folder's name and whether
        // the file browser came up, and only a true there adds the second sentence.
        std::optional<SavedReport> saved;
        ExportWords words;
        const char* said;
    };
    const Case cases[] = {
        {ReportFormat::pdf, shown, {}, "Saved to Downloads. It is open in your file browser."},
        // The file browser did not start: the page does not say the folder is open.
        {ReportFormat::docx, hidden, {}, "Saved to Documents."},
        {ReportFormat::png, std::nullopt, {},
         "The image could not be written. The report is still here, and Copy still works."},
        {ReportFormat::pdf, std::nullopt, {}, "The pdf could not be written. The report is still here, and Copy still works."},
        {ReportFormat::docx, std::nullopt, {},
         "The word could not be written. The report is still here, and Copy still works."},
        // A page without a copy of its own says nothing of Copy.
        {ReportFormat::png, std::nullopt, shift, "The image could not be written. The report is still here."},
        {ReportFormat::pdf, std::nullopt, summary,
         "The pdf could not be written. The summary is still here, and Copy still works."},
        {ReportFormat::png, shown, shift, "Saved to Downloads. It is open in your file browser."},
    };
    // The extension is printed on failure because all the cases share one assertion.
    for (const Case& k : cases)
        EXPECT_EQ(report_export_menu::outcome(k.format, k.saved, k.words), QString::fromUtf8(k.said))
            << extensionOf(k.format).toStdString();
}

TEST(ReportExportOutcome, TheItemsReadAsTheirLabelAndExtensionUnderThePagesKeys) {
    const QString prefix = QStringLiteral("reports.shift");
    EXPECT_EQ(report_export_menu::buttonKey(prefix), QStringLiteral("reports.shift.export"));
    EXPECT_EQ(report_export_menu::unavailableKey(prefix), QStringLiteral("reports.shift.export_unavailable"));
    EXPECT_EQ(report_export_menu::itemKey(prefix, ReportFormat::png), QStringLiteral("reports.shift.export.png"));
    EXPECT_EQ(report_export_menu::itemKey(prefix, ReportFormat::pdf), QStringLiteral("reports.shift.export.pdf"));
    EXPECT_EQ(report_export_menu::itemKey(prefix, ReportFormat::docx), QStringLiteral("reports.shift.export.docx"));
    EXPECT_EQ(report_export_menu::itemText(ReportFormat::png), QStringLiteral("Image (.png)"));
    EXPECT_EQ(report_export_menu::itemText(ReportFormat::pdf), QStringLiteral("PDF (.pdf)"));
    EXPECT_EQ(report_export_menu::itemText(ReportFormat::docx), QStringLiteral("Word (.docx)"));
}

TEST(ReportExportOutcome, APagesMessageReplacesTheBarShownOnItsWindowAndCanFloatLifted) {
    test::FakeScheduler clock;
    QWidget window;
    window.resize(420, 860);
    window.show();
    // Declared after the window and the clock, so it is destroyed before either of them.
    SnackbarHost host(&window, clock);
    // The message is given only this child widget, so the host has to be found by way of the
    // window they share.
    auto* page = new QWidget(&window);
    host.show(QString(), QStringLiteral("Something else."), std::chrono::seconds(4));
    report_export_menu::say(page, QStringLiteral("Saved to Downloads."), QStringLiteral("reports.shift.exported"), true);
    ASSERT_TRUE(host.isShowing());
    EXPECT_EQ(host.current()->text, QStringLiteral("Saved to Downloads."));
    EXPECT_EQ(host.objectName(), QStringLiteral("reports.shift.exported"));
    // QRect's bottom() is the last row inside the rectangle, hence the + 1 to get the edge:
    // lifted, the bar ends at 787 in a window 860 high.
    EXPECT_EQ(host.geometry().bottom() + 1, 860 - 73);
    report_export_menu::say(page, QStringLiteral("Report copied."), QStringLiteral("reports.shift.copied"), false,
                            std::chrono::seconds(2));
    EXPECT_EQ(host.current()->text, QStringLiteral("Report copied."));
    EXPECT_EQ(host.geometry().bottom() + 1, 860 - 16) << "placed as the theme places bars";
    // The clock has stood still until here, so two seconds is exactly the last bar's time. The
    // first bar asked for four and would still be showing had it been queued rather than replaced.
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(host.isShowing()) << "neither earlier bar comes back";
}

// Counts what reaches the window behind the control: an Escape there is the
// shell's system back.
class KeySpy : public QObject {
public:
    int escapes = 0;
    // Returning false lets each event carry on to the window, so counting changes nothing. A key
    // press gets here from a child only when the child leaves it unaccepted and Qt passes it up to
    // the parent.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++escapes;
        return false;
    }
};

class ReportExportMenuTest : public testing::Test {
protected:
    QWidget window_;
    // Owned by window_ as its child, so no test deletes it.
    ReportExportMenu* menu_ = nullptr;
    QList<ReportFormat> chosen_;
    int unavailablePresses_ = 0;
    KeySpy spy_;

    // Call it once per test, since a widget takes only one layout. The theme goes on before the
    // menu is built, and the focus is set last because the window must be shown and active for the
    // menu to hold the keyboard.
    void make(const QString& prefix, bool enabled, bool unavailable, Brightness brightness = Brightness::light) {
        AppTheme::applyTo(&window_, brightness);
        auto* row = new QHBoxLayout(&window_);
        menu_ = new ReportExportMenu(prefix, enabled, [this](ReportFormat f) { chosen_.append(f); }, unavailable,
                                     [this] { ++unavailablePresses_; }, &window_);
        row->addWidget(menu_);
        row->addStretch(1);
        window_.installEventFilter(&spy_);
        window_.resize(360, 80);
        window_.show();
        QApplication::setActiveWindow(&window_);
        menu_->setFocus();
        QApplication::processEvents();
    }
    // Null when no popup is open, and also when the open one is not a QMenu.
    static QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
};

TEST_F(ReportExportMenuTest, EnterOpensTheFormatsInOrderAndDownAndEnterChooseThePdf) {
    make(QStringLiteral("reports.hourly"), true, false);
    EXPECT_EQ(menu_->objectName(), QStringLiteral("reports.hourly.export"));
    EXPECT_EQ(menu_->toolTip(), QStringLiteral("Export the report"));
    EXPECT_EQ(menu_->ink(), AppThemeContext::scheme(menu_).onSurface);
    QTest::keyClick(menu_, Qt::Key_Return);
    // Looked up straight after the key press, so opening must return at once and not wait for a
    // choice.
    QMenu* open = openPopup();
    ASSERT_TRUE(open) << "Enter opens the menu";
    EXPECT_EQ(menu_->menu(), open);
    QStringList keys, texts;
    for (QAction* a : open->actions()) {
        keys << a->objectName();
        texts << a->text();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_EQ(keys, (QStringList{"reports.hourly.export.png", "reports.hourly.export.pdf", "reports.hourly.export.docx"}));
    EXPECT_EQ(texts, (QStringList{"Image (.png)", "PDF (.pdf)", "Word (.docx)"}));
    EXPECT_GE(open->actionGeometry(open->actions().first()).height(), 48);
    // The picture is kept for people to look at; nothing is compared with it.
    const QImage picture = open->grab().toImage();
    picture.save(test::artefactPath(QStringLiteral("report_export_menu_open_light.png")));
    // One Down reaches the pdf, second of the three, only because the menu opens with its first
    // item already current.
    QTest::keyClick(open, Qt::Key_Down);
    QTest::keyClick(open, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(chosen_, QList<ReportFormat>{ReportFormat::pdf});
    EXPECT_FALSE(openPopup()) << "choosing closes the menu";
    // Space opens it as well.
    QTest::keyClick(menu_, Qt::Key_Space);
    ASSERT_TRUE(openPopup());
    openPopup()->close();
}

TEST_F(ReportExportMenuTest, EscapeClosesTheOpenMenuAndGoesNoFurther) {
    make(QStringLiteral("reports.hourly"), true, false);
    // Key_Enter is the keypad's key, where the other tests press Key_Return; both must open the
    // menu.
    QTest::keyClick(menu_, Qt::Key_Enter);
    QMenu* open = openPopup();
    ASSERT_TRUE(open);
    QTest::keyClick(open, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(openPopup());
    EXPECT_TRUE(chosen_.isEmpty()) << "dismissing runs nothing";
    EXPECT_EQ(spy_.escapes, 0) << "the window behind never heard the Escape";
    EXPECT_TRUE(window_.isVisible());
    // With the menu closed an Escape on the control is the page's again.
    QTest::keyClick(menu_, Qt::Key_Escape);
    // This also proves that the spy hears an unhandled Escape, without which the zero above would
    // mean little.
    EXPECT_EQ(spy_.escapes, 1);
}

TEST_F(ReportExportMenuTest, ADisabledMenuShowsInTheSecondaryColourAndDoesNotOpen) {
    make(QStringLiteral("reports.hourly"), false, false);
    EXPECT_EQ(menu_->objectName(), QStringLiteral("reports.hourly.export"));
    EXPECT_FALSE(menu_->isEnabled());
    EXPECT_EQ(menu_->ink(), AppThemeContext::scheme(menu_).onSurfaceVariant);
    // A click, a direct call and a key press are three separate ways in, and each must respect the
    // disabled state.
    menu_->click();
    menu_->openMenu();
    QTest::keyClick(menu_, Qt::Key_Return);
    EXPECT_FALSE(openPopup());
    EXPECT_FALSE(menu_->menu());
    EXPECT_EQ(unavailablePresses_, 0);
    // Enabled in place: the same control opens now.
    menu_->set(true, false);
    EXPECT_TRUE(menu_->isEnabled());
    EXPECT_EQ(menu_->ink(), AppThemeContext::scheme(menu_).onSurface);
    menu_->click();
    ASSERT_TRUE(openPopup());
    // Disabled while open (an export started elsewhere): the menu goes.
    menu_->set(false, false);
    // Lets any closing work left in the event queue finish before the popup is looked for.
    QApplication::processEvents();
    EXPECT_FALSE(openPopup());
}

TEST_F(ReportExportMenuTest, UnavailableItIsAPlainButtonThatLetsThePageSayWhy) {
    make(QStringLiteral("reports.shift"), false, true, Brightness::dark);
    EXPECT_EQ(menu_->objectName(), QStringLiteral("reports.shift.export_unavailable"));
    EXPECT_TRUE(window_.findChild<QWidget*>(QStringLiteral("reports.shift.export_unavailable")));
    EXPECT_FALSE(window_.findChild<QWidget*>(QStringLiteral("reports.shift.export")));
    EXPECT_TRUE(menu_->isEnabled()) << "always pressable";
    EXPECT_EQ(menu_->ink(), AppThemeContext::scheme(menu_).onSurfaceVariant);
    menu_->click();
    QTest::keyClick(menu_, Qt::Key_Return);
    // One from the click and one from Return, so each press reports exactly once.
    EXPECT_EQ(unavailablePresses_, 2);
    EXPECT_FALSE(openPopup()) << "no menu exists";
    EXPECT_TRUE(chosen_.isEmpty());
    window_.grab().save(test::artefactPath(QStringLiteral("report_export_menu_unavailable_dark.png")));
    // Saving becomes possible: the menu button in its place, the keyboard kept.
    menu_->set(true, false);
    EXPECT_EQ(menu_->objectName(), QStringLiteral("reports.shift.export"));
    // The focus stays because set() changes the same widget in place; swapping in a new one would
    // lose it and leave menu_ dangling.
    EXPECT_TRUE(menu_->hasFocus());
    menu_->click();
    EXPECT_TRUE(openPopup());
    openPopup()->close();
}

}  // namespace
}  // namespace qrd
