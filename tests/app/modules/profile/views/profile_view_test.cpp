// The profile page over its controller with a scripted mirror and device
// list: the placeholder while no device is known, the initials and the
// last-seen texts, the device rows, the organisation's subtitle, sites and
// roles, the save button following the form, the keyboard's path, markup
// shown as text, and pictures in both themes.
#include "app/modules/profile/views/profile_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/components/auth/auth_fields.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/status_pill.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/modules/profile/controllers/profile_controller.h"
#include "fakes/fake_http_client.h"
#include "support/themed_window.h"
#include "tests/app/modules/profile/profile_fakes.h"

namespace qrd::test::profile_view_test {
namespace {

using namespace profile_page;

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-05T10:40:00+02:00"), Qt::ISODate);

class ProfileViewTest : public ::testing::Test {
protected:
    // Declared before the registry because the AuthService kept there points to it, and members
    // are destroyed in reverse order.
    fakes::FakeHttpClient http_;
    Registry registry_;
    AuthService* auth_ = nullptr;
    FakeProfileStore store_;
    FakeProfileDevices devices_;
    std::unique_ptr<ProfileController> c_;
    std::unique_ptr<ThemedWindow> window_;
    ProfileView* page_ = nullptr;

    // Signs in one user with a single grant at site-n and fills both fakes. Tests change these
    // values before calling open(), which is when the controller starts and reads them.
    void SetUp() override {
        AuthSetup setup;
        setup.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = QStringLiteral("me");
        u.email = QStringLiteral("tess@kestrel.test");
        u.fullName = QStringLiteral("Tess Tally");
        u.status = UserStatus::active;
        auth_->user = std::optional<AppUser>(u);
        auth_->grants = QList<RoleGrant>{{"tally_clerk", "Tally Clerk", "site", "site-n"}};
        auth_->permissions = QSet<QString>{"logsheet.capture", "site.read", "dashboard.read"};
        store_.mirror = {{siteRow("site-n", "NPIT"), siteRow("site-s", "SPIT")},
                         Org{"org-1", "KES", "Kestrel Coal", std::nullopt},
                         {}};
        // The refresh copies afterRefresh over the mirror, so the two start equal; otherwise a
        // refresh would empty the page of its sites and organisation.
        store_.afterRefresh = store_.mirror;
        Device here = deviceRow("d1", "uuid-here", "pit-office-3", "OptiPlex 7010");
        here.osVersion = QStringLiteral("Debian GNU/Linux 12");
        here.appVersion = QStringLiteral("1.4.0+27");
        // Measured back from the fixed clock, so the rows read the same on any day: 30 seconds ago
        // shows as "Now", and the other device's 3 * 3600 seconds as "3 hours ago".
        here.lastSeenAt = Instant::fromQDateTime(kNow.addSecs(-30));
        Device other = deviceRow("d2", "uuid-2", "crusher-laptop", "ThinkPad T14");
        other.osVersion = QStringLiteral("Windows 11");
        other.lastSeenAt = Instant::fromQDateTime(kNow.addSecs(-3 * 3600));
        devices_.local = {here, other};
        devices_.server = devices_.local;
    }
    void TearDown() override {
        // The window goes first because it owns the page, and the page holds a reference to the
        // controller.
        window_.reset();
        c_.reset();
    }
    // Builds controller, window and page afresh, so one test may call it several times. The old
    // window is dropped before the controller is replaced, for the same reason as in TearDown. Any
    // page_ or widget pointer from an earlier call dangles afterwards.
    ProfileView& open(QSize size = {1200, 1400}, Brightness b = Brightness::light) {
        window_.reset();
        c_ = std::make_unique<ProfileController>(ProfileSeams{.registry = &registry_,
                                                              .store = &store_,
                                                              .devices = &devices_,
                                                              .navigate = [](const QString&, bool) {},
                                                              .clock = [] { return kNow; }});
        // Runs before the page is built; the fakes answer at once unless a hold is set, so the
        // load can finish within settle().
        c_->onInit();
        window_ = std::make_unique<ThemedWindow>(size, b);
        window_->window.setAutoFillBackground(true);  // the page shows on the theme's ground
        page_ = new ProfileView(*c_, &window_->window);
        page_->resize(size);
        page_->show();
        settle();
        return *page_;
    }
    void settle() {
        // Handling one event can post another, such as a future's continuation followed by a
        // rebuild and a layout, so a single pass might stop halfway. A change that needs more than
        // four rounds would not be seen.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    // Collects the texts of the labels with one object name inside a part. A missing part gives an
    // empty list, so the comparison fails instead of crashing on a null pointer.
    QStringList texts(const QString& part, const QString& name) const {
        QStringList out;
        if (QWidget* p = page_->part(part))
            for (auto* l : p->findChildren<QLabel*>(name)) out << l->text();
        return out;
    }
};

TEST_F(ProfileViewTest, TheSkeletonHasThePagesShapeWhileNoDeviceIsKnown) {
    open();
    EXPECT_EQ(page_->part("skeleton"), nullptr);
    // A load running with no device read yet.
    c_->busy = true;
    // Both conditions are needed for the placeholder: a load under way and an empty list. Further
    // down busy stays true while the list is filled, which shows that one known device is enough
    // to bring the page back.
    c_->devices = QList<Device>{};
    settle();
    auto* skeleton = dynamic_cast<_Skeleton*>(page_->part("skeleton"));
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->titles(), (QStringList{"Your details", "Organisation & sites", "Your devices", "Security"}));
    // Matches the titles above by position: three rows for the details, three for the
    // organisation, two for the devices and two for security.
    EXPECT_EQ(skeleton->rowsPerSection(), (QList<int>{3, 3, 2, 2}));
    EXPECT_EQ(page_->part("details"), nullptr);
    c_->devices = devices_.local;  // a device known: the page, busy or not
    settle();
    EXPECT_EQ(page_->part("skeleton"), nullptr);
    EXPECT_TRUE(page_->part("details"));
}

// The initials are the first grapheme cluster of the first word and of the last, in upper case. "
// mary   ann\tsmith  " gives M and S: runs of blanks and tabs separate words, and the middle word
// is dropped. One word gives one initial, and a blank name gives "?". An e followed by U+0301
// stays together, as does the hand with its skin tone, so neither is cut into a bare code point.
TEST(ProfileInitials, WordsBlanksEmailsAndGraphemeClusters) {
    struct Case {
        QString name;
        QString initials;
    };
    const QList<Case> cases{
        {"  mary   ann\tsmith  ", "MS"},
        {"mary", "M"},
        {"", "?"},
        {"   ", "?"},
        {"tess@kestrel.test", "T"},
        {QStringLiteral("e\u0301mile zola"), QStringLiteral("E\u0301Z")},
        {QStringLiteral("\U0001F44B\U0001F3FD wave"), QStringLiteral("\U0001F44B\U0001F3FDW")},
        {QStringLiteral("\u00e9lodie"), QStringLiteral("\u00c9")},
    };
    for (const Case& c : cases) EXPECT_EQ(_Identity::_initials(c.name), c.initials) << c.name.toStdString();
}

// Ages are cut down to whole units, never rounded up: 3599 seconds is 59 minutes and 7199 is 1
// hour. Anything below 120 seconds is "Now", so the minutes begin at 2. The case of -30 is a
// device whose clock runs ahead, which also reads "Now".
TEST(ProfileSeen, AroundEachEdge) {
    const QDateTime now = kNow;
    struct Case {
        qint64 secondsAgo;
        QString text;
    };
    const QList<Case> cases{
        {-30, "Now"},          {0, "Now"},
        {90, "Now"},           {119, "Now"},
        {120, "2 minutes ago"}, {59 * 60 + 59, "59 minutes ago"},
        {60 * 60, "1 hour ago"}, {2 * 3600 - 1, "1 hour ago"},
        {2 * 3600, "2 hours ago"}, {23 * 3600 + 59 * 60, "23 hours ago"},
        {24 * 3600, "1 day ago"}, {48 * 3600 - 1, "1 day ago"},
        {48 * 3600, "2 days ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_DeviceRow::_seen(Instant::fromQDateTime(now.addSecs(-c.secondsAgo)), now), c.text) << c.secondsAgo;
    EXPECT_EQ(_DeviceRow::_seen(std::nullopt, now), "--");
}

TEST_F(ProfileViewTest, ThisDeviceIsTaggedAndItsModelIsNotRepeated) {
    open();
    QWidget* devices = page_->part("devices");
    ASSERT_TRUE(devices);
    auto* here = devices->findChild<QWidget*>("profile.device.d1");
    auto* other = devices->findChild<QWidget*>("profile.device.d2");
    ASSERT_TRUE(here && other);
    EXPECT_TRUE(here->findChild<TagChip*>("profile.device.this"));
    EXPECT_FALSE(here->findChild<QWidget*>("profile.device.signOut"));
    EXPECT_FALSE(other->findChild<TagChip*>("profile.device.this"));
    EXPECT_TRUE(other->findChild<LedgerDangerButton*>("profile.device.signOut"));
    // The detail runs system, model, version, last seen, with parts that don't apply left out.
    // This device's "OptiPlex 7010" is missing from its own row, while the other device shows its
    // model and, having no version, no gap for it.
    EXPECT_EQ(here->findChild<QLabel*>("profile.device.detail")->text(),
              QStringLiteral("Debian GNU/Linux 12  \u00b7  1.4.0+27  \u00b7  Now"));
    EXPECT_EQ(other->findChild<QLabel*>("profile.device.detail")->text(),
              QStringLiteral("Windows 11  \u00b7  ThinkPad T14  \u00b7  3 hours ago"));
    EXPECT_EQ(texts("devices", "profile.device.title"), (QStringList{"pit-office-3", "crusher-laptop"}));
    // A row with nothing known but its ids. The title falls back to a fixed text; model and
    // version vanish from the detail, and the second "--" is what _seen returns when there is no
    // last-seen time.
    c_->devices = QList<Device>{deviceRow("d9", "uuid-9", std::nullopt, std::nullopt)};
    settle();
    EXPECT_EQ(texts("devices", "profile.device.title"), QStringList{"Unknown device"});
    EXPECT_EQ(texts("devices", "profile.device.detail"), QStringList{"--  \u00b7  --"});
}

// Three kinds of grant are run through a fresh page. An organisation grant names no site and lists
// the mirror's sites; site grants list a code per grant, so two roles at site-s give SPIT twice,
// and the codes don't follow the order of the grants. The tag is the first grant's name in
// capitals. Crew stays a dash because the mirror has no postings, and "3 granted" counts the
// permissions from SetUp, which don't change with the grants.
TEST_F(ProfileViewTest, TheOrganisationSubtitleSitesAndRolesFollowTheGrants) {
    struct Case {
        const char* what;
        QList<RoleGrant> grants;
        QString subtitle;
        QStringList facts;  // organisation, roles, crew, sites, permissions
        QString tag;
    };
    const QList<Case> cases{
        {"organisation-wide",
         {{"org_admin", "Organisation Admin", "org", std::nullopt}},
         kOrgWideSubtitle,
         {"Kestrel Coal", "Organisation Admin", "\u2014", "NPIT, SPIT", "3 granted"},
         "ORGANISATION ADMIN"},
        {"posted, two grants at one site",
         {{"site_supervisor", "Site Supervisor", "site", "site-s"}, {"tally_clerk", "Tally Clerk", "site", "site-s"},
          {"tally_clerk", "Tally Clerk", "site", "site-n"}},
         kPostedSubtitle,
         {"Kestrel Coal", "Site Supervisor, Tally Clerk, Tally Clerk", "\u2014", "NPIT, SPIT, SPIT", "3 granted"},
         "SITE SUPERVISOR"},
        {"no role", {}, kPostedSubtitle, {"Kestrel Coal", "No role assigned", "\u2014", "--", "3 granted"},
         "NO ROLE ASSIGNED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auth_->grants = c.grants;
        open();
        QWidget* org = page_->part("organisation");
        ASSERT_TRUE(org);
        QStringList values;
        // The values are compared as one list, so adding, removing or moving a fact in this
        // section means changing the expected lists in all three cases.
        for (auto* v : org->findChildren<QLabel*>("ledger.value")) values << v->text();
        EXPECT_EQ(values, c.facts);
        bool subtitle = false;
        // The subtitle is searched for among all the labels of the section by its text, so its
        // object name does not matter here.
        for (auto* l : org->findChildren<QLabel*>()) subtitle = subtitle || l->text() == c.subtitle;
        EXPECT_TRUE(subtitle) << c.subtitle.toStdString();
        QWidget* identity = page_->part("identity");
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->findChild<TagChip*>()->text(), c.tag);
    }
}

TEST_F(ProfileViewTest, TheSaveButtonShowsWhileTheFormDiffersAndTheKeyboardReachesEverything) {
    open();
    auto* details = dynamic_cast<_Details*>(page_->part("details"));
    ASSERT_TRUE(details);
    // A QPointer turns null when its widget is deleted, so it can tell a section that was kept
    // from one that was rebuilt. A rebuild while typing would also take the focus and the cursor
    // out of the field.
    QPointer<QWidget> kept = details;
    EXPECT_TRUE(details->save()->isHidden());
    QLineEdit* name = details->fullName()->edit();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);
    // A trailing blank is the smallest edit. It counts as a difference from the stored name, yet
    // it is trimmed on saving, which the checks after the save rely on.
    QTest::keyClicks(name, " ");
    EXPECT_TRUE(c_->dirty());
    EXPECT_FALSE(details->save()->isHidden());
    EXPECT_EQ(kept.data(), page_->part("details")) << "the section stays; only the button changed";
    EXPECT_TRUE(name->hasFocus());
    QStringList stops;
    // The walk is taken while the form is dirty, because the save button has to be visible to be a
    // stop. The list is checked for membership, not for order.
    for (QWidget* w : tabStopsIn(page_)) stops << w->objectName();
    for (const char* want : {"profile.fullName", "profile.employeeNo", "profile.phone", "profile.save",
                             "profile.device.signOut", "profile.changePassword", "profile.signOut"})
        EXPECT_TRUE(stops.contains(QString::fromLatin1(want))) << want << " in " << stops.join(' ').toStdString();
    // Space on the focused button saves without the mouse. The store answers at once, so after
    // settle() the trimmed name has been sent, the field has been rewritten from "Tess Tally " to
    // "Tess Tally", and the form matches again, which hides the button.
    details->save()->setFocus();
    QTest::keyClick(details->save(), Qt::Key_Space);
    settle();
    ASSERT_EQ(store_.saved.size(), 1);
    EXPECT_EQ(store_.saved.first().fullName, "Tess Tally");
    EXPECT_EQ(name->text(), "Tess Tally");
    EXPECT_TRUE(details->save()->isHidden());
}

TEST_F(ProfileViewTest, SigningADeviceOutShowsItsSpinnerAndTheErrorNotice) {
    // Holding the revoke keeps the call open long enough for the busy state to be seen; answered
    // at once, it would be over before settle() returned.
    devices_.holdRevoke = true;
    open();
    auto* button = page_->part("devices")->findChild<LedgerDangerButton*>("profile.device.signOut");
    ASSERT_TRUE(button);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    settle();
    // Looked up again because the change may have rebuilt the rows, leaving the earlier pointer
    // dangling. The check after the failure does the same.
    button = page_->part("devices")->findChild<LedgerDangerButton*>("profile.device.signOut");
    EXPECT_TRUE(button->busy());
    // The failure has to do two things: bring up the notice and release the button, so that the
    // user can try again.
    devices_.revokes.front().fail(std::make_exception_ptr(std::runtime_error("offline")));
    settle();
    ASSERT_TRUE(page_->part("notice"));
    EXPECT_FALSE(page_->part("devices")->findChild<LedgerDangerButton*>("profile.device.signOut")->busy());
}

// A QLabel left on its default format guesses, and would render these strings as rich text. The
// user's name, a device name and the organisation's name each carry tags, and whichever label
// shows a "<" must be set to plain text.
TEST_F(ProfileViewTest, NamesAndDeviceNamesWithMarkupShowAsText) {
    AppUser u = *auth_->user();
    u.fullName = QStringLiteral("<b>Tess</b> <i>Tally</i>");
    auth_->user = std::optional<AppUser>(u);
    devices_.local[1].name = QStringLiteral("<a href='x'>laptop</a>");
    store_.mirror.org->name = QStringLiteral("<h1>Kestrel</h1>");
    // Both the mirror and its refreshed copy, like both device lists, carry the markup, so the
    // load cannot put the plain names back before the labels are checked.
    store_.afterRefresh = store_.mirror;
    devices_.server = devices_.local;
    open();
    for (auto* l : page_->findChildren<QLabel*>()) {
        if (l->text().contains('<')) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        }
    }
    // Without this the loop could pass on a page where no label showed a "<" at all.
    EXPECT_EQ(texts("identity", "ledger.name"), QStringList{"<b>Tess</b> <i>Tally</i>"});
}

TEST_F(ProfileViewTest, PicturesInBothThemesAtDesktopAndNarrowWidths) {
    auth_->grants = QList<RoleGrant>{{"tally_clerk", "Tally Clerk", "site", "site-n"}};
    // A posting to crew B fills the crew line, which the fixture's mirror leaves empty.
    store_.mirror.postings = {UserSite{"p1", "me", "site-n", CrewCode::B, true, std::nullopt, std::nullopt, std::nullopt}};
    store_.afterRefresh = store_.mirror;
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1200, 1500), QSize(480, 1900)}) {
            open(size, b);
            // The trailing blank makes the form dirty, as typing one does.
            c_->fullName.setText("Tess Tally ");  // the save button shows
            settle();
            // The margin depends on the width: 1200 is above 1024 and gives 20, while 480 gives
            // 14.
            EXPECT_EQ(page_->widget()->layout()->contentsMargins().left(), size.width() > 1024 ? 20 : 14);
            // Theme and width go into the name, as in profile_dark_480.png, so the four pictures
            // don't overwrite one another.
            window_->grab(QStringLiteral("profile_%1_%2.png").arg(b == Brightness::dark ? "dark" : "light").arg(size.width()));
        }
    }
    // Uses the page left open by the last round, so the placeholder is pictured in the dark theme
    // at the narrow width.
    c_->busy = true;
    c_->devices = QList<Device>{};
    settle();
    window_->grab(QStringLiteral("profile_skeleton_dark.png"));
}

}  // namespace
}  // namespace qrd::test::profile_view_test
