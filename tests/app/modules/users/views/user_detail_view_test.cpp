// The person page over the people controller with a scripted backend: no
// person, the postings, the access sections a manager and a reader see,
// the role and permission lines, the switches a manager may use, the busy
// switch, the role pickers' rules and a failed "Add role".
#include "app/modules/users/views/user_detail_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/common/progress_ring.h"
#include "app/components/common/section_card.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/users/views/people_parts.h"
#include "support/wait_for.h"
#include "tests/app/modules/users/views/people_page_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::people_pages {
namespace {

using namespace user_detail_view;

// Builds the person page over the fixture's controller `c_`, then compares its widgets, and the
// requests recorded by the scripted backend, with what each case expects. A test first arranges
// the sign-in and the controller's values, then calls `open()`, which puts a new page in a new
// themed window. Later changes to those values need `redraw()` before the widgets are read, and
// writes are awaited with `waitFor` because they finish after the click that starts them. The
// controller outlives each page, so values set for one page are still there for the next.
class UserDetailViewTest : public PeoplePageTest {
protected:
    // Owns the page too: `page_` is built with this window as its parent, so resetting the window
    // leaves `page_` dangling until the next `open()`.
    std::unique_ptr<ThemedWindow> window_;
    UserDetailView* page_ = nullptr;

    // Sets `viewedId` before the page exists, so the first render already has its person. Calling
    // it again within a test is fine: the new window is built first, and assigning it then
    // destroys the old window and its page. Pointers to the old page's widgets must not be used
    // after that.
    UserDetailView& open(const QString& who, QSize size = {1200, 1400}, Brightness b = Brightness::light) {
        c_->viewedId = who;
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new UserDetailView(*c_, auth_, &window_->window);
        page_->resize(size);
        page_->show();
        redraw();
        return *page_;
    }
    // The page was built over `*c_` and `auth_`, so it has to go before the base fixture takes its
    // own state down.
    void TearDown() override {
        window_.reset();
        PeoplePageTest::TearDown();
    }
    // Settles on both sides of the render: first so that changes already queued are taken in, then
    // so that whatever the render itself queues is done before a test reads a widget.
    void redraw() {
        settle();
        page_->renderNow();
        settle();
    }
    // Collects the labels under `in` that are not hidden within the page; `isVisibleTo` does not
    // depend on the window being on screen. The order is that of `findChildren`, and tests rely on
    // it when they take the entry after "LAST SEEN" as its value.
    QStringList texts(QWidget* in) {
        QStringList out;
        for (QLabel* l : in->findChildren<QLabel*>())
            if (l->isVisibleTo(page_)) out << l->text();
        return out;
    }
    // Null when the page has no access section for the site, so a test that dereferences the
    // result directly relies on that section being there.
    _PermissionRow* row(const QString& site, const QString& code) {
        _AccessAt* a = page_->accessAt(site);
        return a ? a->row(code) : nullptr;
    }
    // Keeps the organisation-wide Mine Manager role and cuts the rights to `user.read`, so what
    // disappears from the page follows from the missing right and not from a lower role.
    void signInAsReader() {
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, {{kOrgWide, {"user.read"}}});
    }
};

// An empty id and an id that matches nobody must end in the same empty state, not in a half-filled
// page.
TEST_F(UserDetailViewTest, NoPersonChosenShowsSo) {
    for (const QString& who : {QString(), QStringLiteral("not-among-them")}) {
        SCOPED_TRACE(who.toStdString());
        open(who);
        EXPECT_TRUE(page_->showsNoPerson());
        EXPECT_TRUE(page_->findChild<QWidget*>("user_detail.empty")->isVisible());
    }
    // Changes the person on the page left by the last round of the loop, without reopening it, to
    // show that the empty state gives way to the list on a live page.
    c_->viewedId = QStringLiteral("clerk");
    redraw();
    EXPECT_FALSE(page_->showsNoPerson());
    EXPECT_TRUE(page_->list()->isVisible());
}

// Each posting yields a label with the site's code and a value with the crew, plus "· primary"
// where it is the primary one. Crew B at the north site as primary gives "POSTED AT NPIT" and
// "Crew B · primary". With no posting there is still one row, with a bare label and a dash.
TEST_F(UserDetailViewTest, PostingsWithAndWithoutCrewAndPrimaryAndNone) {
    struct Case {
        const char* what;
        QList<UserSite> postings;
        QStringList rows;  // label, value pairs after "Last seen"
    } cases[] = {
        {"a primary posting with a crew", {posting("p1", "clerk", kNorth, CrewCode::B, true)},
         {"POSTED AT NPIT", "Crew B · primary"}},
        {"two, one without a crew", {posting("p1", "clerk", kNorth, CrewCode::A, false), posting("p2", "clerk", kSouth, std::nullopt, false)},
         {"POSTED AT NPIT", "Crew A", "POSTED AT SPIT", "No crew"}},
        {"a site the mirror does not hold", {posting("p1", "clerk", "site-x", std::nullopt, true)},
         {"POSTED AT --", "No crew · primary"}},
        {"no posting at all", {}, {"POSTED AT", "—"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        c_->postings = k.postings;
        open("clerk");
        QWidget* person = page_->section("postings");
        ASSERT_TRUE(person);
        QStringList shown;
        // Joins the texts of all posting rows into one flat list, so two postings give four
        // entries and a missing, extra or reordered row fails the comparison.
        for (QWidget* r : person->findChildren<QWidget*>("user_detail.posting")) shown << texts(r);
        EXPECT_EQ(shown, k.rows);
        // Never seen: the dash.
        const QStringList all = texts(person);
        const auto seen = all.indexOf("LAST SEEN");
        // Stops here if the label is missing: `indexOf` would give -1, and the next line would
        // then read entry 0 as if it were the value.
        ASSERT_GE(seen, 0);
        EXPECT_EQ(all.value(seen + 1), "—");
    }
}

// Month, day, hour and minute are padded to two digits but the year is not, so the year 987 stays
// at three.
TEST_F(UserDetailViewTest, WhenWritesDateAndTimeWithTwoDigits) {
    EXPECT_EQ(_Postings::_when(QDateTime(QDate(2026, 3, 5), QTime(7, 4))), "2026-03-05 07:04");
    EXPECT_EQ(_Postings::_when(QDateTime(QDate(987, 11, 25), QTime(23, 59))), "987-11-25 23:59");
    open("sup");
    const QStringList all = texts(page_->section("postings"));
    const auto at = all.indexOf("LAST SEEN");
    // The stored moment is in UTC and the page shows local time. Converting the expected value the
    // same way keeps the test independent of the machine's time zone.
    const QDateTime seen = QDateTime::fromString("2026-03-04T09:15:00Z", Qt::ISODate).toLocalTime();
    EXPECT_EQ(all.value(at + 1), _Postings::_when(seen));
}

// The clerk already has access at the north site and none at the south one. A manager of both
// therefore gets a plain "access." section for the first and an "access.new." section for the
// second, in which access can be started.
TEST_F(UserDetailViewTest, AManagerOfTwoSitesSeesTheExistingAndANewAccessSection) {
    open("clerk");
    EXPECT_EQ(page_->sectionKeys(),
              (QStringList{"header", "postings", "roles", "access." + kNorth, "access.new." + kSouth}));
    EXPECT_TRUE(texts(page_->section("access." + kNorth)).contains(kKnownSite));
    EXPECT_TRUE(texts(page_->section("access." + kNorth)).contains("Access at NPIT"));
    EXPECT_TRUE(texts(page_->section("access.new." + kSouth)).contains(kNewSite));
    // The twelve rows in order, keyed by site and permission.
    QStringList labels;
    for (const PermissionLine& p : permissions()) {
        // `accessAt` also finds the "new" section, so the south site has a row for every
        // permission before the clerk holds anything there.
        _PermissionRow* r = row(kSouth, p.code);
        ASSERT_TRUE(r) << p.code.toStdString();
        EXPECT_EQ(r->objectName(), "user_detail.perm." + kSouth + "." + p.code);
        labels << p.label;
    }
    EXPECT_EQ(labels.size(), 12);
    EXPECT_EQ(labels.first(), "Approve shifts");
    EXPECT_EQ(labels.last(), "See people");
}

// With only `user.read` the south section disappears, since it exists to give new access, and the
// role pickers are hidden. The clerk's own north section stays readable.
TEST_F(UserDetailViewTest, SomeoneWhoMayNotManageSeesThePersonsSitesOnlyWithNothingToSwitch) {
    signInAsReader();
    open("clerk");
    EXPECT_EQ(page_->sectionKeys(), (QStringList{"header", "postings", "roles", "access." + kNorth}));
    EXPECT_FALSE(page_->roles()->pickers()->isVisibleTo(page_));
    int switches = 0;
    for (QAbstractButton* b : page_->findChildren<QAbstractButton*>()) {
        if (auto* s = dynamic_cast<PermissionSwitch*>(b)) {
            ++switches;
            EXPECT_FALSE(s->isEnabled()) << s->objectName().toStdString();
        }
    }
    // One section of twelve rows. The count also keeps the loop above from passing on a page
    // without switches.
    EXPECT_EQ(switches, 12);
    EXPECT_TRUE(page_->roles()->removeButtons().isEmpty());
    // A manager looking at someone senior is a reader there too.
    signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, {{kOrgWide, {"user.read", "user.manage"}}});
    c_->viewedId = QStringLiteral("ceo");
    redraw();
    EXPECT_FALSE(page_->roles()->pickers()->isVisibleTo(page_));
    // Holding `user.manage` everywhere is not enough here: for the senior person neither of the
    // two sites gets a "new" section.
    EXPECT_EQ(page_->sectionKeys(), (QStringList{"header", "postings", "roles"}));
}

TEST_F(UserDetailViewTest, RoleLinesAndPermissionLinesSayWhereEachComesFrom) {
    // The second grant overlaps with what the Tally Clerk role already gives at that site; the
    // first is held by personal grant alone.
    c_->personalGrants = QList<PersonalGrant>{{"pg1", "clerk", kNorth, "report.read"},
                                              {"pg2", "clerk", kNorth, "logsheet.capture"}};
    open("clerk");
    QStringList lines;
    for (QLabel* l : page_->roles()->lines()) lines << l->text();
    EXPECT_EQ(lines, QStringList{"Tally Clerk · NPIT"});
    // The cases cover the order of precedence in a row. A role's permission shows the role and is
    // locked on even if a personal grant exists as well; a purely personal one can be switched
    // off; one not held can be switched on only if the manager holds it.
    struct Case {
        QString code;
        QString second;
        bool on, enabled;
    } cases[] = {
        {"logsheet.capture", "From Tally Clerk", true, false},  // a role and a grant: the role's line, locked on
        {"report.read", kGrantedToThem, true, true},
        {"logsheet.approve", kOff, false, true},
        {"audit.read", kOff, false, false},  // the manager does not hold it
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code.toStdString());
        _PermissionRow* r = row(kNorth, k.code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->second()->text(), k.second);
        EXPECT_EQ(r->toggle()->isOn(), k.on);
        EXPECT_EQ(r->toggle()->isEnabled(), k.enabled);
    }
    c_->viewedId = QStringLiteral("peer");
    redraw();
    lines.clear();
    for (QLabel* l : page_->roles()->lines()) lines << l->text();
    EXPECT_EQ(lines, QStringList{"Mine Manager · all sites"});
    c_->viewedId = QStringLiteral("norole");
    redraw();
    EXPECT_TRUE(page_->findChild<QLabel*>("user_detail.role.none")->isVisibleTo(page_));
}

TEST_F(UserDetailViewTest, APermissionTheManagerLacksAtTheSiteCannotBeSwitchedOn) {
    // Signs in with rights at the north site alone, so the manager can pass on `report.read` there
    // but not `audit.read`, and has no say at the south site.
    signInAs({{"site_supervisor", "Site Supervisor", "site", kNorth}},
             {{kNorth, {"user.read", "user.manage", "report.read", "logsheet.capture"}}});
    open("clerk");
    EXPECT_TRUE(row(kNorth, "report.read")->toggle()->isEnabled());
    EXPECT_FALSE(row(kNorth, "audit.read")->toggle()->isEnabled());
    EXPECT_FALSE(page_->accessAt(kSouth)) << "no section where they do not manage";
    // Qt ignores `click()` on a disabled button, so nothing may reach the backend even when the
    // click comes from code.
    row(kNorth, "audit.read")->toggle()->click();
    settle();
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(UserDetailViewTest, SwitchingOnAndOffWritesThePersonalGrantAndSpaceSwitches) {
    open("clerk");
    PermissionSwitch* s = row(kNorth, "report.read")->toggle();
    s->setFocus();
    QTest::keyClick(s, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return writes().size() == 1; }));
    EXPECT_EQ(tableOf(writes().first()), "user_permissions");
    EXPECT_EQ(writes().first().method, "POST");
    // The request is recorded before its answer has been handled. Waiting for the busy key to
    // clear keeps the second click from landing while the first change is still running.
    ASSERT_TRUE(waitFor([&] { return c_->busyKey().isEmpty(); }));
    // The test puts the new grant into the controller itself, then checks that the render turned
    // on the switch it already holds a pointer to. A render that replaced the row would leave `s`
    // dangling.
    c_->personalGrants = QList<PersonalGrant>{{"pg1", "clerk", kNorth, "report.read"}};
    redraw();
    EXPECT_TRUE(s->isOn()) << "the same switch, updated in place";
    s->click();
    ASSERT_TRUE(waitFor([&] { return writes().size() == 2; }));
    EXPECT_EQ(writes().last().method, "DELETE");
}

TEST_F(UserDetailViewTest, TheBusySwitchAloneShowsTheRingAndTheRoleButtonsWait) {
    open("clerk");
    // Makes a complete pick first, so that "Add role" is enabled and its later disabling can only
    // come from the busy key.
    page_->roles()->pickRole("tally_clerk");
    page_->roles()->pickSite(kSouth);
    redraw();
    ASSERT_TRUE(page_->roles()->addButton()->isEnabled());
    // The key is made of person, site and permission, so the ring must appear at the north site's
    // row and not at the south site's row for the same permission.
    c_->busyKey = UsersController::permissionKey("clerk", kNorth, "report.read");
    redraw();
    for (const PermissionLine& p : permissions()) {
        SCOPED_TRACE(p.code.toStdString());
        const bool busy = p.code == "report.read";
        EXPECT_EQ(row(kNorth, p.code)->toggle()->ring()->isVisible(), busy);
        EXPECT_FALSE(row(kSouth, p.code)->toggle()->ring()->isVisible());
    }
    EXPECT_TRUE(row(kNorth, "logsheet.approve")->toggle()->isEnabled()) << "the other switches stay usable";
    EXPECT_FALSE(page_->roles()->addButton()->isEnabled());
    ASSERT_FALSE(page_->roles()->removeButtons().isEmpty());
    for (QToolButton* b : page_->roles()->removeButtons()) EXPECT_FALSE(b->isEnabled());
    c_->busyKey = QString();
    redraw();
    EXPECT_FALSE(row(kNorth, "report.read")->toggle()->ring()->isVisible());
    for (QToolButton* b : page_->roles()->removeButtons()) EXPECT_TRUE(b->isEnabled());
}

// A role for one site needs a site before it can be added; an organisation role hides the site
// picker and is complete by itself. Picking a role above the manager's rank has no effect, so
// "ceo" with a site looks like nothing picked: the site picker stays and adding is disabled.
TEST_F(UserDetailViewTest, TheRolePickersRules) {
    struct Case {
        const char* what;
        SitePermissions rights;
        QString role, site;
        bool siteShown, addEnabled;
    } cases[] = {
        {"nothing picked", {{kOrgWide, {"user.read", "user.manage"}}}, "", "", true, false},
        {"a site role without a site", {{kOrgWide, {"user.read", "user.manage"}}}, "tally_clerk", "", true, false},
        {"a site role at a site", {{kOrgWide, {"user.read", "user.manage"}}}, "tally_clerk", kNorth, true, true},
        {"an organisation role: no site asked", {{kOrgWide, {"user.read", "user.manage"}}}, "mine_manager", "", false,
         true},
        {"a role above one's rank is not offered", {{kOrgWide, {"user.read", "user.manage"}}}, "ceo", kNorth, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, k.rights);
        open("clerk");
        _RolesState* roles = page_->roles();
        if (!k.role.isEmpty()) roles->pickRole(k.role);
        if (!k.site.isEmpty()) roles->pickSite(k.site);
        redraw();
        EXPECT_EQ(roles->sitePick()->isVisibleTo(page_), k.siteShown);
        EXPECT_EQ(roles->addButton()->isEnabled(), k.addEnabled);
    }
    // The roles offered: at or below the manager's rank, each by its name.
    signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, {{kOrgWide, {"user.read", "user.manage"}}});
    open("clerk");
    QStringList offered;
    // The detail is "All sites" for an organisation role and absent for a site role, which leaves
    // the bare slash in "Tally Clerk/".
    for (const auto& o : page_->roles()->rolePick()->options()) offered << o.label + "/" + o.detail.value_or("");
    EXPECT_EQ(offered, (QStringList{"Mine Manager/All sites", "Site Supervisor/", "Tally Clerk/"}));
}

TEST_F(UserDetailViewTest, AFailedAddRoleKeepsItsPickAndADoneOneClearsTheRole) {
    // Reads still succeed and only writes are refused, so the error can come from nothing but the
    // "Add role" request.
    http_->rule = [](const HttpRequest& r) {
        if (r.method == "GET") return json(200, QJsonArray{});
        return json(403, QJsonObject{{"code", "42501"}, {"message", "new row violates row-level security policy"}});
    };
    open("clerk");
    _RolesState* roles = page_->roles();
    roles->pickRole("site_supervisor");
    roles->pickSite(kSouth);
    redraw();
    roles->addButton()->click();
    // Both conditions are needed: the busy key is also empty before the request starts, and the
    // error alone does not say that the buttons are free again.
    ASSERT_TRUE(waitFor([&] { return !c_->error().isEmpty() && c_->busyKey().isEmpty(); }));
    redraw();
    EXPECT_EQ(c_->error(), UsersController::kNotAllowed);
    EXPECT_EQ(roles->pickedRole(), "site_supervisor");
    EXPECT_EQ(roles->pickedSite(), kSouth);
    ASSERT_TRUE(page_->section("refusal"));
    EXPECT_EQ(page_->sectionKeys().indexOf("refusal"), 1) << "above the person section";
    EXPECT_TRUE(texts(page_->section("refusal")).contains(UsersController::kNotAllowed));

    http_->rule = [](const HttpRequest& r) {
        if (r.method == "GET") return json(200, QJsonArray{});
        return json(201, QJsonArray{QJsonObject{{"id", "x"}}});
    };
    // Sends the kept pick again without choosing anything anew. On success the role clears, while
    // the site stays for a further role at the same place and the old error goes.
    roles->addButton()->click();
    ASSERT_TRUE(waitFor([&] { return roles->pickedRole().isEmpty(); }));
    EXPECT_EQ(roles->pickedSite(), kSouth);
    EXPECT_TRUE(c_->error().isEmpty());
}

TEST_F(UserDetailViewTest, RemovingARoleSendsItsDeleteFromItsButton) {
    open("clerk");
    auto* remove = page_->findChild<QToolButton*>("user_detail.role.remove.g-clerk");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), kRemoveRole);
    remove->click();
    ASSERT_TRUE(waitFor([&] { return writes().size() == 1; }));
    EXPECT_EQ(writes().first().method, "DELETE");
    EXPECT_EQ(tableOf(writes().first()), "user_roles");
}

TEST_F(UserDetailViewTest, NamesAndRefusalsAreShownAsWrittenNeverAsMarkup) {
    QList<AppUser> list = people();
    // Index 4 must be the clerk in `people()`, since the page is opened for "clerk" and its name
    // is compared with this entry.
    list[4].fullName = QStringLiteral("<b>Tess</b><img src=\"/etc/passwd\">");
    c_->users = list;
    c_->error = QStringLiteral("<i>refused</i>");
    open("clerk");
    auto* name = page_->findChild<QLabel*>("user_detail.name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), list[4].fullName.value());
    for (QLabel* l : page_->findChildren<QLabel*>()) {
        if (l->text().contains('<')) {
            // A `QLabel` left on its default format guesses from the text and would render these
            // tags, so each label showing such text has to be set to plain text explicitly.
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    }
    // And no widget of the page holds a style sheet of its own.
    const QStringList own = test::ownSheets<AppTextField, DropdownBase>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

// Compares nothing; it saves one picture per theme, in a window taller than the default.
TEST_F(UserDetailViewTest, ScreenshotsOfTessTallyInBothThemes) {
    c_->personalGrants = QList<PersonalGrant>{{"pg1", "clerk", kNorth, "report.read"}};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        open("clerk", {1200, 1500}, b);
        window_->grab(QStringLiteral("person_view_%1.png").arg(b == Brightness::light ? "light" : "dark"));
        window_.reset();
    }
}

}  // namespace
}  // namespace qrd::test::people_pages
