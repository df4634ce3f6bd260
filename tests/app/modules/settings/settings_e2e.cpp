// The settings page end to end on the pinned demo mine: the doors each
// account's rights open (the clerk's Fleet alone; the organisation admin's
// People, Fleet and Sites; the super administrator's Materials too), each
// door opening its page by keyboard and Back returning to Settings, and Dark
// chosen by keyboard re-theming the running window at once, stored, and
// still in force after a restart. Pictures in both themes.
#include <QApplication>
#include <QPalette>
#include <QTest>

#include "app/components/common/keyboard_return.h"
#include "app/components/common/ledger.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/shell/shell_pages.h"
#include "app/platform/theme_service.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class SettingsFlow : public PinnedProgramBed {
protected:
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    QWidget* shown(const QString& key) {
        QWidget* w = find<QWidget>(key);
        return w && w->isVisible() ? w : nullptr;
    }
    QWidget* openSettings() {
        shell().showSettings();
        QWidget* page = nullptr;
        EXPECT_TRUE(waitFor([&] { return (page = shown(QStringLiteral("hosted.settings"))) != nullptr; }));
        QApplication::processEvents();
        return page;
    }
    QStringList doors(QWidget* page) {
        QStringList keys;
        for (auto* row : page->findChildren<LedgerIndexRow*>())
            if (row->isVisible()) keys << row->objectName();
        return keys;
    }
    // Each door by the keyboard: Tab reaches it, Enter opens its page, and
    // Back comes to Settings again.
    void walkDoors(const QList<std::pair<QString, QString>>& doorsAndPages) {
        for (const auto& [door, hosted] : doorsAndPages) {
            SCOPED_TRACE(door.toStdString());
            QWidget* page = openSettings();
            ASSERT_TRUE(page);
            auto* row = page->findChild<LedgerIndexRow*>(door);
            ASSERT_TRUE(row);
            EXPECT_TRUE(tabStopsIn(page).contains(row)) << "Tab does not reach the door";
            row->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row, Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return shown(hosted) != nullptr; })) << hosted.toStdString();
            ASSERT_TRUE(waitFor([&] { return shell().hostedHeader().has_value(); }));
            shell().hostedHeader()->onBack();
            ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("hosted.settings")) != nullptr; }));
        }
    }
    static bool darkWindow(QWidget& w) { return w.palette().color(QPalette::Window).lightness() < 128; }
};

TEST_F(SettingsFlow, TheClerkSeesFleetAloneAndDarkChosenByKeyboardHoldsAfterARestart) {
    startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::logsheet);
    QWidget* page = openSettings();
    ASSERT_TRUE(page);
    EXPECT_EQ(doors(page), QStringList{"settings.fleet"});
    walkDoors({{"settings.fleet", "hosted.fleet"}});
    page = openSettings();
    ASSERT_TRUE(page);
    screenshot(QStringLiteral("settings_e2e_clerk_light.png"));

    auto* theme = page->findChild<SegmentedRowBase*>(QStringLiteral("settings.theme"));
    ASSERT_TRUE(theme);
    const QList<QWidget*> stops = tabStopsIn(page);
    for (int i = 0; i < theme->count(); ++i) EXPECT_TRUE(stops.contains(theme->segment(i))) << i;
    if (auto* refresh = page->findChild<SegmentedRowBase*>(QStringLiteral("settings.dashRefresh"))) {
        EXPECT_TRUE(stops.contains(refresh->segment(0)));
    }
    EXPECT_FALSE(darkWindow(program_->window()));
    theme->segment(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(theme->segment(2), Qt::Key_Space);
    // The style hands the application's new palette to the window a turn of the loop later.
    EXPECT_TRUE(waitFor([&] { return darkWindow(program_->window()); }, 1000)) << "the running window is not dark at once";
    EXPECT_EQ(Registry::instance().find<ThemeService>().mode(), ThemeMode::dark);
    EXPECT_EQ(theme->selectedIndex(), 2);
    EXPECT_EQ(SettingsPreferences(QDir(applicationSupportDirectory()).filePath(QStringLiteral("preferences.ini")))
                  .string(ThemeService::key),
              std::optional<QString>(QStringLiteral("dark")));
    screenshot(QStringLiteral("settings_e2e_clerk_dark.png"));

    program_.reset();
    start([this] { return now(); });
    program_->window().resize(1440, 900);
    ASSERT_TRUE(waitFor([&] { return Registry::instance().tryFind<ThemeService>() != nullptr; }));
    EXPECT_EQ(Registry::instance().find<ThemeService>().mode(), ThemeMode::dark);
    EXPECT_TRUE(waitFor([&] { return darkWindow(program_->window()); }, 5000)) << "the restarted window is not dark";
}

TEST_F(SettingsFlow, TheOrganisationAdminsDoorsOpenTheirPages) {
    startSignedIn(QStringLiteral("orgadmin@kestrel.test"), NavId::dashboard);
    QWidget* page = openSettings();
    ASSERT_TRUE(page);
    EXPECT_EQ(doors(page), (QStringList{"settings.people", "settings.fleet", "settings.sites"}));
    walkDoors({{"settings.people", "hosted.users"}, {"settings.fleet", "hosted.fleet"}, {"settings.sites", "hosted.sites"}});
}

TEST_F(SettingsFlow, TheSuperAdministratorAlsoHasMaterials) {
    startSignedIn(QStringLiteral("admin@kestrel.test"), NavId::dashboard, true);
    QWidget* page = openSettings();
    ASSERT_TRUE(page);
    EXPECT_EQ(doors(page), (QStringList{"settings.people", "settings.fleet", "settings.sites", "settings.materials"}));
    screenshot(QStringLiteral("settings_e2e_admin_dark.png"));
    walkDoors({{"settings.materials", "hosted.materials"}});
}

}  // namespace
}  // namespace qrd::test
