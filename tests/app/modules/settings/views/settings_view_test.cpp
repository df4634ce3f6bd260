// The settings page over the real theme service, refresh preference and
// device service in a registry of the test's own: the doors each set of
// rights opens and where they lead (by click and by keyboard), the first
// section without its gap, the refresh section only with "dashboard.read",
// the two choices storing and following their services, the facts with
// "Not known", and pictures in both themes.
#include "app/modules/settings/views/settings_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/env.h"
#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/platform/theme_service.h"
#include "fakes/fake_http_client.h"
#include "app/theme/app_tokens.h"
#include "support/themed_window.h"

namespace qrd::test::settings_view_test {
namespace {

using namespace settings_page;

// Reports a light desktop whatever the machine running the tests is set to, so ThemeMode::system
// gives the same result everywhere.
class StillAppearance final : public SystemAppearance {
public:
    bool isDark() const override { return false; }
};

// The host, version and build number are plain members so that a test can change them on info_.
// DeviceService is given only a pointer to this object, and the about test relies on that: it
// changes the host and runs init() again.
class FixedInfo final : public DeviceInfo {
public:
    QString host = QStringLiteral("pit-office-3");
    QString version_ = QStringLiteral("1.4.0");
    QString build = QStringLiteral("27");
    DevicePlatform platform() const override { return DevicePlatform::linux; }
    QString machineId() const override { return {}; }
    QString hostName() const override { return host; }
    QString productName() const override { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); }
    QString productVersion() const override { return QStringLiteral("12"); }
    std::optional<QString> manufacturer() const override { return std::nullopt; }
    QString packageName() const override { return QStringLiteral("qrd"); }
    QString version() const override { return version_; }
    QString buildNumber() const override { return build; }
};

// The services in registry_ are given references or pointers to prefs_, system_, http_ and info_,
// which therefore have to outlive them. TearDown clears the registry while these members still
// exist.
class SettingsViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Holds what the theme and device services store. The registry gets a second, separate
    // MemoryPreferences, and the refresh preference writes to that one, so the theme test reads
    // its key here and the refresh test reads its key through registry_.find<Preferences>().
    MemoryPreferences prefs_;
    StillAppearance system_;
    FixedInfo info_;
    fakes::FakeHttpClient http_;
    Registry registry_;
    // This pointer and the two below are borrowed from the registry, which owns the objects, and
    // are valid until registry_.clear() runs.
    AuthService* auth_ = nullptr;
    ShellController* shell_ = nullptr;
    ThemeService* theme_ = nullptr;
    std::unique_ptr<ThemedWindow> window_;
    SettingsView* page_ = nullptr;

    void SetUp() override {
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        // The refresh test expects the 60 s segment to be selected while nothing is stored yet, so
        // this value and that expectation have to change together.
        env.refreshSeconds = 60;
        env.termsUrl = QStringLiteral("https://example.test/terms");
        env.privacyUrl = QStringLiteral("https://example.test/privacy");
        Env::use(env);
        registry_.put<Preferences>(std::make_unique<MemoryPreferences>(), Lifetime::permanent);
        AuthSetup setup;
        setup.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>());
        theme_ = &registry_.put<ThemeService>(std::make_unique<ThemeService>(prefs_, system_));
        theme_->init();
        auto& device = registry_.put<DeviceService>(std::make_unique<DeviceService>(
            DeviceSetup{dir_.path(), "http://backend", "key", &http_, nullptr, &prefs_, &info_}));
        // Must run before a page is opened, as the about section shows what the service has
        // learned about this install.
        device.init();
    }
    // The window goes first because it owns the page, and the page was built on services that live
    // in the registry. Env is selected globally, so the selection is cleared to keep it from
    // reaching the next test. After this, page_ and the service pointers are dangling.
    void TearDown() override {
        window_.reset();
        registry_.clear();
        Env::clearSelection();
    }

    // Sets the rights straight on the auth service, with no sign-in and no request. It replaces
    // both the codes and the grants, so a loop can call it again for its next case. The tests here
    // call it before open(), so that the page is built with the rights in place.
    void grant(QSet<QString> codes, bool superAdmin = false) {
        auth_->permissions = std::move(codes);
        RoleGrant g;
        g.code = superAdmin ? QStringLiteral("super_admin") : QStringLiteral("site_supervisor");
        g.name = superAdmin ? QStringLiteral("Super Admin") : QStringLiteral("Site Supervisor");
        g.scope = superAdmin ? QStringLiteral("org") : QStringLiteral("site");
        // Only the site-scoped role names a site; the organisation-wide super admin leaves siteId
        // unset.
        if (!superAdmin) g.siteId = QStringLiteral("site-n");
        auth_->grants = QList<RoleGrant>{g};
    }
    // Builds a fresh window and page on each call. Assigning window_ destroys the previous window
    // and, as its child, the previous page, so pointers to rows or labels from an earlier open()
    // must not be used afterwards.
    SettingsView& open(QSize size = {900, 1000}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        window_->window.setAutoFillBackground(true);  // the page shows on the theme's ground
        page_ = new SettingsView(registry_, {}, &window_->window);
        page_->resize(size);
        page_->show();
        // Showing and resizing post layout events, and handling those can post more. A few rounds
        // let the geometry settle before a test reads margins or grabs a picture.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return *page_;
    }
    // Returns the object names in the order findChildren gives them. The doors test compares whole
    // lists, so a row in the wrong place fails just as a missing one does.
    QStringList doorKeys() const {
        QStringList keys;
        for (auto* row : page_->findChildren<LedgerIndexRow*>()) keys << row->objectName();
        return keys;
    }
    QStringList sectionNames() const {
        QStringList names;
        for (QWidget* s : page_->sections()) names << s->objectName();
        return names;
    }
};

TEST_F(SettingsViewTest, TheDoorsFollowTheRightsAndTheFirstSectionHasNoGap) {
    struct Case {
        QSet<QString> codes;
        bool superAdmin;
        QStringList doors;
    };
    // Each right opens one door: "user.read" people, "site.read" fleet, "site.manage" sites, and
    // the super admin role materials, even with no codes at all. "dashboard.read" opens none,
    // which is why its row expects an empty list although it brings the refresh section.
    const QList<Case> cases{
        {{}, false, {}},
        {{"dashboard.read"}, false, {}},
        {{"user.read"}, false, {"settings.people"}},
        {{"site.read"}, false, {"settings.fleet"}},
        {{"site.manage"}, false, {"settings.sites"}},
        {{}, true, {"settings.materials"}},
        {{"site.read", "site.manage"}, true, {"settings.fleet", "settings.sites", "settings.materials"}},
        {{"user.read", "site.read", "site.manage"}, false, {"settings.people", "settings.fleet", "settings.sites"}},
        {{"user.read", "site.read", "site.manage"},
         true,
         {"settings.people", "settings.fleet", "settings.sites", "settings.materials"}},
    };
    for (const Case& c : cases) {
        // A QSet has no fixed order, so the codes in this label may come in a different order from
        // run to run. Only the failure message is affected.
        SCOPED_TRACE(QStringList(c.codes.begin(), c.codes.end()).join(',').toStdString() + (c.superAdmin ? " super" : ""));
        grant(c.codes, c.superAdmin);
        open();
        EXPECT_EQ(doorKeys(), c.doors);
        const QStringList names = sectionNames();
        // first() and last() below are not allowed on an empty list, so the test has to stop here
        // if there are no sections.
        ASSERT_FALSE(names.isEmpty());
        // With "site.read" alone the doors are {"settings.fleet"}, so administration comes first.
        // With "dashboard.read" alone there are no doors, the administration section is absent and
        // appearance leads.
        EXPECT_EQ(names.first(), c.doors.isEmpty() ? "settings.appearance" : "settings.administration");
        EXPECT_EQ(names.contains("settings.administration"), !c.doors.isEmpty());
        EXPECT_EQ(names.contains("settings.refresh"), c.codes.contains("dashboard.read"));
        EXPECT_EQ(names.last(), "settings.about");
        // Whichever section comes first has no top margin, so the 14 pixel gap has to follow the
        // position and not the section: appearance has 0 when it leads and 14 when administration
        // is above it.
        for (int i = 0; i < page_->sections().size(); ++i)
            EXPECT_EQ(page_->sections()[i]->layout()->contentsMargins().top(), i == 0 ? 0 : 14) << i;
    }
}

TEST_F(SettingsViewTest, EachDoorHostsItsPageByClickSpaceAndEnter) {
    // All three codes and the super admin role are needed for the four doors to exist on one page.
    grant({"user.read", "site.read", "site.manage"}, true);
    struct Case {
        const char* key;
        ShellPage page;
        int how;  // 0 click, 1 Space, 2 Enter
    };
    const QList<Case> cases{{"settings.people", ShellPage::users, 0},
                            {"settings.fleet", ShellPage::fleet, 1},
                            {"settings.sites", ShellPage::sites, 2},
                            {"settings.materials", ShellPage::materials, 0}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Puts the shell back on the settings page before each door. Without it, a door that did
        // nothing could go unnoticed behind the page left by the door before.
        shell_->showSettings();
        auto* row = page_->findChild<LedgerIndexRow*>(QString::fromLatin1(c.key));
        ASSERT_TRUE(row);
        // Strong focus takes both Tab and click, so the row can be reached without a mouse before
        // Space or Enter is pressed.
        EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
        // Key_Return is the main Enter key; Qt reports the keypad one as Key_Enter, which is not
        // sent here.
        if (c.how == 0) QTest::mouseClick(row, Qt::LeftButton);
        else QTest::keyClick(row, c.how == 1 ? Qt::Key_Space : Qt::Key_Return);
        EXPECT_EQ(shell_->page(), c.page);
    }
}

TEST_F(SettingsViewTest, TheThemeChoiceAppliesAndStoresTheModeAndFollowsTheService) {
    // No codes at all, as choosing a theme needs no right.
    grant({});
    open();
    auto* choice = page_->findChild<SegmentedRowBase*>("settings.theme");
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->selectedIndex(), 0) << "System";
    EXPECT_EQ(choice->segment(0)->text(), "System");
    EXPECT_EQ(choice->segment(1)->text(), "Light");
    EXPECT_EQ(choice->segment(2)->text(), "Dark");
    EXPECT_EQ(choice->iconSize(), 16);
    // One click has to change three things: the mode in the service, the stored word and the
    // selected segment. The segments stand for system, light and dark at 0, 1 and 2.
    QTest::mouseClick(choice->segment(2), Qt::LeftButton);
    EXPECT_EQ(theme_->mode(), ThemeMode::dark);
    EXPECT_TRUE(theme_->dark());
    EXPECT_EQ(prefs_.string(ThemeService::key), "dark");
    EXPECT_EQ(choice->selectedIndex(), 2);
    QTest::keyClick(choice->segment(1), Qt::Key_Space);
    EXPECT_EQ(theme_->mode(), ThemeMode::light);
    EXPECT_EQ(choice->selectedIndex(), 1);
    // No events are processed between the change and the check, so the row has to follow the
    // service at once.
    theme_->set(ThemeMode::system);  // changed elsewhere
    EXPECT_EQ(choice->selectedIndex(), 0);
    EXPECT_EQ(prefs_.string(ThemeService::key), "system");
}

TEST_F(SettingsViewTest, TheRefreshChoiceStoresItsSecondsAndOffStoresZero) {
    grant({"dashboard.read"});
    // The page and this test have to share one preference object per registry: the clicks below
    // are read back through pref, and pref.set() has to move the page's selection.
    auto& pref = DashboardRefreshPreference::find(registry_);
    open();
    auto* choice = page_->findChild<SegmentedRowBase*>("settings.dashRefresh");
    ASSERT_TRUE(choice);
    QStringList labels;
    for (int i = 0; i < choice->count(); ++i) labels << choice->segment(i)->text();
    EXPECT_EQ(labels, (QStringList{"30 s", "60 s", "120 s", "Off"}));
    EXPECT_LE(choice->maximumWidth(), 360);
    EXPECT_EQ(choice->selectedIndex(), 1) << "60 s by default";
    struct Case {
        int segment;
        int seconds;
    };
    // The page starts on segment 1, so each of these clicks moves to a segment that is not
    // selected yet. Off is stored as "0" and not as a missing key, which keeps it apart from a
    // choice that was not made, where 60 s is shown.
    for (const Case& c : QList<Case>{{3, 0}, {0, 30}, {2, 120}}) {
        SCOPED_TRACE(c.seconds);
        QTest::mouseClick(choice->segment(c.segment), Qt::LeftButton);
        EXPECT_EQ(pref.seconds(), c.seconds);
        EXPECT_EQ(registry_.find<Preferences>().string(DashboardRefreshPreference::key), QString::number(c.seconds));
        EXPECT_EQ(choice->selectedIndex(), c.segment);
    }
    pref.set(60);  // the dashboard's own setting
    EXPECT_EQ(choice->selectedIndex(), 1);
}

TEST(SettingsRules, TheFactsAreTrimmedAndBlankOnesAreNotKnown) {
    struct Case {
        DeviceDescription device;
        QString id;
        QStringList values;
    };
    // The version has a space at each end, so " 1.4.0+27 " has to come out as "1.4.0+27".
    DeviceDescription full;
    full.appVersion = QStringLiteral(" 1.4.0+27 ");
    full.name = QStringLiteral("pit-office-3");
    full.osVersion = QStringLiteral("Debian GNU/Linux 12");
    // Covers three sorts of blank: spaces in the version, a tab in the name and an osVersion that
    // is left unset. Each has to read "Not known".
    DeviceDescription blanks;
    blanks.appVersion = QStringLiteral("   ");
    blanks.name = QStringLiteral("\t");
    const QList<Case> cases{
        {full, QStringLiteral("7c1f-01"), {"1.4.0+27", "pit-office-3", "Debian GNU/Linux 12", "7c1f-01"}},
        {blanks, QStringLiteral("  "), {"Not known", "Not known", "Not known", "Not known"}},
        {DeviceDescription{}, QString(), {"Not known", "Not known", "Not known", "Not known"}},
    };
    for (const Case& c : cases) {
        const QList<AboutFact> facts = aboutFacts(c.device, c.id);
        QStringList labels, values;
        // The comma operator makes both appends one loop body, so labels and values stay in step.
        for (const AboutFact& f : facts) labels << f.label, values << f.value;
        EXPECT_EQ(labels, (QStringList{"App version", "Device", "Platform", "Install ID"}));
        EXPECT_EQ(values, c.values);
        // The version and the install ID can be selected for copying, while the device name
        // cannot.
        EXPECT_TRUE(facts[0].selectable);
        EXPECT_FALSE(facts[1].selectable);
        EXPECT_TRUE(facts[3].selectable);
    }
}

TEST_F(SettingsViewTest, TheAboutSectionShowsThisInstallAndMarkupAsText) {
    info_.host = QStringLiteral("<b>pit</b>");
    // SetUp has already run init() with the old host name, so it has to run again for the service
    // to pick up the new one.
    registry_.find<DeviceService>().init();
    grant({});
    open();
    QStringList values;
    for (auto* v : page_->findChild<QWidget*>("settings.about")->findChildren<QLabel*>("ledger.value")) {
        values << v->text();
        // A QLabel left on automatic format would take "<b>pit</b>" for rich text and show a bold
        // "pit". Plain text keeps a host name with markup in it readable as it is.
        EXPECT_EQ(v->textFormat(), Qt::PlainText);
    }
    ASSERT_EQ(values.size(), 4);
    // The version and the build number of FixedInfo joined by a plus sign: "1.4.0" and "27".
    EXPECT_EQ(values[0], "1.4.0+27");
    EXPECT_EQ(values[1], "<b>pit</b>");
    EXPECT_EQ(values[3], registry_.find<DeviceService>().deviceUuid());
    EXPECT_TRUE(page_->findChild<QWidget*>("settings.legal"));
}

TEST_F(SettingsViewTest, PicturesInBothThemesAtDesktopAndNarrowWidths) {
    grant({"user.read", "site.read", "site.manage", "dashboard.read"}, true);
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1200, 1100), QSize(480, 1400)}) {
            open(size, b);
            const int margin = page_->widget()->layout()->contentsMargins().left();
            // The side margin changes above a width of 1024, so the 1200 picture has 20 and the
            // 480 picture has 14.
            EXPECT_EQ(margin, size.width() > 1024 ? 20 : 14);
            auto* legal = page_->findChild<QLabel*>("settings.legal");
            ASSERT_TRUE(legal);
            // The link colour is written into the label's markup as a hex name, so a palette
            // change alone would not recolour it. Looking for the current scheme's onSurface in
            // both themes shows that the text was built for the theme in use.
            EXPECT_TRUE(legal->text().contains(AppThemeContext::scheme(legal).onSurface.name()))
                << "the links are not in the theme's ink";
            // Gives four pictures, such as settings_dark_480.png; theme and width are both in the
            // name so that none overwrites another.
            window_->grab(QStringLiteral("settings_%1_%2.png")
                              .arg(b == Brightness::dark ? "dark" : "light")
                              .arg(size.width()));
        }
    }
}

}  // namespace
}  // namespace qrd::test::settings_view_test
