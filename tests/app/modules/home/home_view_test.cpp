// The design specimen on its own: it opens with nobody signed in and no
// mirror, its counter goes up by one a press while nothing on the page
// changes, and the day/night button shows a sun in the dark and a moon in
// the light and gives the running program the other theme, unstored.
#include "app/modules/home/views/home_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "support/themed_window.h"

namespace qrd::test::home_view_test {
namespace {

using namespace home_page;

// Fixture that puts a HomeView in a bare window over a controller of its own, so a test can press
// the page's buttons and read the count straight from c_. Tests call open() first, since page_ is
// null until then, and picture() grabs whatever window_ holds. c_ is declared before window_, so
// it is destroyed after the page that refers to it.
class HomeViewTest : public ::testing::Test {
protected:
    HomeController c_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its child widget; it dangles once window_ is reset or replaced.
    HomeView* page_ = nullptr;

    void SetUp() override { AppTheme::applyToApplication(Brightness::light); }
    // The theme belongs to the whole application, so it is put back to light for the next test,
    // after the window is gone and no page is left to restyle.
    void TearDown() override {
        window_.reset();
        AppTheme::applyToApplication(Brightness::light);
    }
    // Calling it again replaces the window and deletes the earlier page, so pointers taken from
    // that page must not be kept.
    HomeView& open(QSize size = {900, 1000}) {
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        page_ = new HomeView(c_, window_.get());
        page_->resize(size);
        window_->show();
        // Several passes, because handling one event can post others, such as layout and paint
        // after the show.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return *page_;
    }
    QImage picture() {
        QApplication::processEvents();
        return window_->grab().toImage();
    }
};

TEST_F(HomeViewTest, ItOpensSignedOutOverNoMirrorWithItsSampleHour) {
    ASSERT_FALSE(AppRepository::isConfigured());
    ASSERT_FALSE(Registry::instance().isRegistered<HomeController>());
    open();
    EXPECT_EQ(page_->findChild<QLabel*>("specimen.title")->text(), QStringLiteral("10:00 \u2013 11:00"));
    QStringList rows;
    // Each row's labels are joined in child order, so the first sample truck reads
    // "ADT001|8|36.0".
    for (const SampleRow& r : kSampleRows) {
        auto* row = page_->findChild<QWidget*>("specimen.row." + r.truck);
        ASSERT_TRUE(row) << r.truck.toStdString();
        QStringList texts;
        for (auto* l : row->findChildren<QLabel*>()) texts << l->text();
        rows << texts.join('|');
    }
    EXPECT_EQ(rows, (QStringList{"ADT001|8|36.0", "ADT002|9|40.5", "ADT003|8|36.0"}));
    QStringList total;
    for (auto* l : page_->findChild<QWidget*>("specimen.total")->findChildren<QLabel*>()) total << l->text();
    // The sums of the rows above: 8 + 9 + 8 = 25 and 36.0 + 40.5 + 36.0 = 112.5.
    EXPECT_EQ(total, (QStringList{"TOTAL", "25", "112.5"}));
    EXPECT_EQ(page_->dayNight()->toolTip(), "Toggle day/night");
}

TEST_F(HomeViewTest, ThreePressesCountThreeAndChangeNothingOnThePage) {
    open();
    page_->addLoad()->setFocus();  // a press gives it the keyboard: it holds it already
    const QImage before = picture();
    // Counted as well as pictured, so a widget added without being visible is noticed too.
    const int widgets = int(page_->findChildren<QWidget*>().size());
    for (int i = 0; i < 3; ++i) QTest::mouseClick(page_->addLoad(), Qt::LeftButton);
    EXPECT_EQ(c_.counter(), 3);
    EXPECT_EQ(int(page_->findChildren<QWidget*>().size()), widgets);
    EXPECT_EQ(picture(), before) << "the page changed";
}

TEST_F(HomeViewTest, TheDayNightButtonShowsTheOtherThemeAndAppliesIt) {
    open();
    struct Case {
        Brightness before;
        bool sun;
        Brightness after;
    };
    // From light the button shows no sun, and the press makes dark active and brings the sun; the
    // second case runs the same way back.
    for (const Case& c : {Case{Brightness::light, false, Brightness::dark}, Case{Brightness::dark, true, Brightness::light}}) {
        SCOPED_TRACE(int(c.before));
        AppTheme::applyToApplication(c.before);
        QApplication::processEvents();
        EXPECT_EQ(page_->dayNight()->showsSun(), c.sun);
        QTest::keyClick(page_->dayNight(), Qt::Key_Space);
        EXPECT_EQ(AppThemeContext::active().get(), c.after);
        EXPECT_EQ(page_->dayNight()->showsSun(), !c.sun);
    }
}

TEST_F(HomeViewTest, PicturesInBothThemes) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        // Opened after the theme is applied, so each picture is of a page built under its own
        // theme.
        open({900, 1100});
        picture().save(artefactPath(QStringLiteral("specimen_%1.png").arg(b == Brightness::dark ? "dark" : "light")));
    }
}

}  // namespace
}  // namespace qrd::test::home_view_test
