// The dashboard's filter strip end to end in the real program, on the kit
// gallery's strip bound to the program's scope controller, the demo mine at
// its pinned instant. The mine manager, by keyboard alone: a two-day range
// picked in the dialog, the day stepped earlier, back live with the pill, and
// South Pit picked in the panel, the controller's filter and the stored
// "dash.filter" following each step; after a restart the strip stands on the
// stored site in the live window; with the backend cut off the caption turns
// to its offline form in amber after the next refresh and back after the
// backend returns. The manager has one board, so no board menu. The clerk
// switches to the shift supervisor's board from the menu and back; the tally
// clerk's board offers no interval menu.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "app/components/cards/filter_button.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/small_controls.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/shell/shell_menu.h"
#include "app/core/preferences.h"
#include "app/data/services/auth_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/dashboard_filters_panel.h"
#include "app/modules/dashboard/views/dashboard_range_dialog.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shell/views/shell_view.h"
#include "app/platform/theme_service.h"
#include "support/kit_gallery.h"
#include "support/program_bed.h"
#include "support/typed_child.h"

namespace qrd::test {
namespace {

class DashboardStripFlow : public PinnedProgramBed {
protected:
    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }

    void openStrip(const QString& email) {
        startSignedIn(email, NavId::dashboard);
        ASSERT_TRUE(waitFor([] { return Registry::instance().tryFind<DashboardScopeController>() != nullptr; }));
        showGallery();
    }
    void showGallery() {
        ShellFrame* frame = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* f : program_->window().findChildren<ShellFrame*>())
                if (f->isVisible() && f->page()) frame = f;
            return frame != nullptr;
        }));
        delete gallery_;
        auto* shell = &Registry::instance().find<ShellController>();
        gallery_ = KitGallery::showOver(frame->page(), &Registry::instance().find<SyncService>(),
                                        [shell] { return shell->now.get(); }, /*withStrip=*/true);
        ASSERT_TRUE(gallery_->filterBar()) << "the gallery found no dashboard controller";
        ASSERT_TRUE(waitFor([&] { return dash().refreshedAt().has_value() && !dash().refreshing(); }, 60000))
            << "the first refresh never reached the server";
        QCoreApplication::processEvents();
    }
    // The program started again on this computer, signed in as before or,
    // after a sign-out, as `email`; the dashboard destination shown.
    void relaunch(const std::optional<QString>& email = std::nullopt) {
        delete gallery_;
        program_.reset();
        start([this] { return now(); });
        program_->window().resize(1440, 900);
        if (email) {
            ASSERT_TRUE(reach(Routes::signIn));
            signIn(*email, own_->info.demoPassword);
        }
        ASSERT_TRUE(reach(Routes::shell)) << program_->router().current.get().toStdString();
        auto* shell = Registry::instance().tryFind<ShellController>();
        ASSERT_TRUE(shell);
        ASSERT_TRUE(waitFor([&] { return shell->isVisible(NavId::dashboard); }));
        shell->goTo(NavId::dashboard);
        ASSERT_TRUE(waitFor([] { return Registry::instance().tryFind<DashboardScopeController>() != nullptr; }));
        showGallery();
    }
    FilterStrip* strip() { return gallery_->filterBar()->strip(); }
    static void press(QWidget* w, int key = Qt::Key_Space) {
        ASSERT_TRUE(w);
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key(key));
        QCoreApplication::processEvents();
    }
    QJsonObject stored() {
        const auto text = Registry::instance().find<Preferences>().string(DashboardScopeController::kFilterKey);
        return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
    }
    FiltersPanel* openPanel() {
        press(strip()->filtersButton());
        FiltersPanel* p = strip()->openPanel();
        EXPECT_TRUE(p) << "Space on the filters button opens the panel";
        return p;
    }
    void settleRefresh() {
        ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 60000));
        QCoreApplication::processEvents();
    }
    QPointer<KitGallery> gallery_;
};

TEST_F(DashboardStripFlow, ManagerByKeyboardAcrossARestartAndOfflineThenTheClerksBoardMenu) {
    openStrip(QStringLiteral("manager@kestrel.test"));
    EXPECT_FALSE(strip()->boardButton()->isVisible()) << "one board, no menu";
    EXPECT_FALSE(strip()->pill()->isVisible());
    const QDate today = dashboard_policy::todayOf(dash().spec(), dash().hourNow());
    screenshot(QStringLiteral("dash_strip_e2e_1440x900_light.png"));

    // Tab runs through the strip: the filters button, then the refresh button.
    strip()->filtersButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), strip()->refreshControl()->button()) << "the pill is hidden, so the refresh button";

    // A two-day range: Range in the mode row, then yesterday and today in the calendar.
    FiltersPanel* panel = openPanel();
    ASSERT_TRUE(panel);
    auto* mode = typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.mode"));
    ASSERT_TRUE(mode);
    mode->segment(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mode->segment(0), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    RangeDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = panel->rangeDialog()) != nullptr; }));
    screenshot(QStringLiteral("dash_range_dialog_e2e_1440x900_light.png"));
    MonthCalendar* cal = dialog->calendar();
    ASSERT_EQ(QApplication::focusWidget(), cal);
    QTest::keyClick(cal, Qt::Key_Left);
    QTest::keyClick(cal, Qt::Key_Return);
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Return);
    EXPECT_EQ(cal->rangeStart(), today.addDays(-1));
    EXPECT_EQ(cal->rangeEnd(), today);
    auto* apply = typed<QPushButton>(dialog->surface(), QStringLiteral("dash.filter.range.apply"));
    for (int i = 0; i < 6 && QApplication::focusWidget() != apply; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), apply) << "Tab reaches Apply";
    QTest::keyClick(apply, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dash().filter().scope() == DashboardScope::range; }));
    EXPECT_EQ(dash().filter().range(), (DateRange{today.addDays(-1), today.addDays(1)}));
    EXPECT_EQ(stored().value("sites").toArray(), QJsonArray{"NPIT"}) << "only the sites and section are stored";
    EXPECT_FALSE(stored().contains("range"));
    ASSERT_TRUE(waitFor([&] { return strip()->filtersButton()->label().startsWith(QStringLiteral("%1 – %2 ").arg(today.day() - 1).arg(today.day())); }))
        << strip()->filtersButton()->label().toStdString();
    EXPECT_TRUE(strip()->pill()->isVisible());

    // Day mode shows the range's last day; one step earlier.
    panel = strip()->openPanel() ? strip()->openPanel() : openPanel();
    ASSERT_TRUE(panel);
    mode = typed<SegmentedRowBase>(panel, QStringLiteral("dash.filter.mode"));
    mode->segment(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mode->segment(1), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dash().filter().scope() == DashboardScope::today; }));
    ASSERT_TRUE(waitFor([&] { return typed<StepButton>(panel, QStringLiteral("dash.step.prev")) != nullptr; }));
    press(typed<StepButton>(panel, QStringLiteral("dash.step.prev")));
    ASSERT_TRUE(waitFor([&] { return dash().filter().anchor().has_value(); }));
    EXPECT_EQ(dash().filter().dayOf(dash().spec(), dash().hourNow()), today.addDays(-1));
    screenshot(QStringLiteral("dash_panel_e2e_1440x900_light.png"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return strip()->openPanel() == nullptr; })) << "Escape closes the drop-down";

    // GO LIVE with the pill.
    press(strip()->pill());
    ASSERT_TRUE(waitFor([&] { return dash().filter().isDefaultWindow(); }));
    ASSERT_TRUE(waitFor([&] { return !strip()->pill()->isVisible(); }));

    // South Pit from the panel.
    panel = openPanel();
    ASSERT_TRUE(panel);
    press(typed<PanelChip>(panel, QStringLiteral("dash.filter.site.SPIT")));
    ASSERT_TRUE(waitFor([&] { return dash().filter().sites() == QStringList{"SPIT"}; }));
    EXPECT_EQ(stored().value("sites").toArray(), QJsonArray{"SPIT"});
    ASSERT_TRUE(waitFor([&] { return typed<PanelChip>(panel, QStringLiteral("dash.filter.site.SPIT"))->selected(); }))
        << "the open panel follows";
    strip()->closeFilters();

    // A restart: the stored site, the live window.
    relaunch();
    EXPECT_EQ(dash().filter().sites(), QStringList{"SPIT"});
    EXPECT_TRUE(dash().filter().isDefaultWindow());
    EXPECT_TRUE(strip()->filtersButton()->label().contains(QStringLiteral("SPIT"))) << strip()->filtersButton()->label().toStdString();

    // Cut off: the next refresh turns the caption to its offline form, in amber.
    QLabel* caption = strip()->refreshControl()->caption();
    EXPECT_TRUE(caption->text().startsWith(QStringLiteral("updated "))) << caption->text().toStdString();
    cutOff();
    press(strip()->refreshControl()->button());
    ASSERT_TRUE(waitFor([&] { return caption->text().startsWith(QStringLiteral("offline since ")); }, 60000))
        << caption->text().toStdString();
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), AppThemeContext::of(caption).colors.warn);
    // The failed read has the sync service look at once: the shell's pill turns offline too.
    ASSERT_TRUE(waitFor([] { return Registry::instance().find<ShellController>().syncState.get() == shell::SyncState::offline; }));
    screenshot(QStringLiteral("dash_strip_offline_e2e_1440x900_light.png"));
    restore();
    ASSERT_TRUE(waitFor([] { return Registry::instance().find<SyncService>().isOnline(); }, 30000));
    settleRefresh();
    press(strip()->refreshControl()->button(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return caption->text().startsWith(QStringLiteral("updated ")); }, 60000))
        << caption->text().toStdString();

    // The clerk on this computer: two boards, so a menu.
    QFuture<void> out = Registry::instance().find<AuthService>().signOut();
    ASSERT_TRUE(waitFor([&] { return out.isFinished(); }));
    relaunch(QStringLiteral("clerk@kestrel.test"));
    EXPECT_EQ(dash().variant(), DashboardVariant::tallyClerk);
    ASSERT_TRUE(strip()->boardButton()->isVisible());
    // The tally clerk's board: no interval menu, and the tooltip says so.
    RefreshControl* r = strip()->refreshControl();
    EXPECT_EQ(r->button()->toolTip(), "Refresh now");
    QTest::keyClick(r->button(), Qt::Key_Menu);
    EXPECT_FALSE(ShellMenu::openIn(&program_->window()));

    press(strip()->boardButton());
    ShellMenu* menu = ShellMenu::openIn(&program_->window());
    ASSERT_TRUE(menu) << "Space opens the board menu";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "dash.filter.board.shiftSupervisor");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dash().variant() == DashboardVariant::shiftSupervisor; }));
    ASSERT_TRUE(waitFor([&] { return strip()->boardButton()->label() == "Shift Supervisor"; }));
    screenshot(QStringLiteral("dash_strip_clerk_e2e_1440x900_light.png"));
    // Off the clerk's board the bar is built anew, with the interval menu.
    const int builds = gallery_->stripElement()->builds();
    QTest::keyClick(strip()->refreshControl()->button(), Qt::Key_Menu);
    ASSERT_TRUE(waitFor([&] { return ShellMenu::openIn(&program_->window()) != nullptr; })) << "the interval menu";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return ShellMenu::openIn(&program_->window()) == nullptr; }));

    press(strip()->boardButton(), Qt::Key_Return);
    menu = ShellMenu::openIn(&program_->window());
    ASSERT_TRUE(menu);
    press(menu->findChild<QWidget*>(QStringLiteral("dash.filter.board.tallyClerk")));
    ASSERT_TRUE(waitFor([&] { return dash().variant() == DashboardVariant::tallyClerk; }));
    ASSERT_TRUE(waitFor([&] { return gallery_->stripElement()->builds() == builds + 1; }))
        << "back on the clerk's board, one more build";
}

}  // namespace
}  // namespace qrd::test
