// The invite page over the invite controller with its invitation call through
// the real request queue over a scripted transport: the site and crew
// pickers following the role, the date box and its picker's bounds, the send
// button while sending, the issued panel's two outcomes and its buttons, the
// error banner, the keyboard's path, and pictures of the form and the panel
// in both themes.
#include "app/modules/users/views/invite_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/core/reactive/registry.h"
#include "app/data/request_queue.h"
#include "app/data/services/auth_service.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/themed_window.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::invite_view_test {
namespace {

using fakes::FakeHttpClient;
using namespace invite_page;

// These are row ids, apart from the codes NPIT and SPIT that the pickers show, so a check against
// kSouth proves that a picked label was turned into its id.
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
// A fixed day handed to the page in place of the clock, so the date bounds below can be worked out
// by hand.
const QDate kToday(2026, 3, 5);

Site site(const QString& id, const QString& code, const QString& name) {
    Site s;
    s.id = id;
    s.code = code;
    s.name = name;
    return s;
}

// A role without a description leaves it as nullopt, not as an empty text; the CEO below is such a
// one.
AssignableRole role(const QString& code, const QString& name, const QString& scope, qint64 rank,
                    std::optional<QString> description = std::nullopt) {
    return {code, name, scope, rank, std::move(description)};
}

// Each test gets its own queue database in a temporary directory, its own registry and its own
// controller. Tests either act on the page's widgets or write the controller's fields directly,
// then call settle() before reading the other side.
class InviteViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    test::FakeScheduler sched_;
    FixedSession session_{QStringLiteral("me"), QStringLiteral("token-me")};
    // Not owned: the queue owns the client, so this pointer is good only while queue_ lives.
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;
    std::unique_ptr<ServerFunctions> functions_;
    // The auth service gets a transport of its own, so the counts of held and sent requests on
    // http_ are not touched by it.
    FakeHttpClient authHttp_;
    Registry registry_;
    AuthService* auth_ = nullptr;
    std::unique_ptr<InviteController> c_;
    std::unique_ptr<ThemedWindow> window_;
    InviteView* page_ = nullptr;

    void SetUp() override {
        // The raw pointer must be taken before the move, as the unique_ptr is empty afterwards and
        // the tests still have to script replies and count requests.
        auto http = std::make_unique<FakeHttpClient>();
        http_ = http.get();
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("queue.sqlite")), std::move(http), sched_,
                                                &session_, "https://a.example.test", "public-key");
        queue_->start();
        functions_ = std::make_unique<ServerFunctions>("https://a.example.test", queue_.get());
        AuthSetup setup;
        setup.auth = &authHttp_;
        // The registry owns the service and auth_ merely points at it. Grants and permissions are
        // set by hand, so no sign-in call is needed.
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        auth_->grants = QList<RoleGrant>{{"org_admin", "Organisation Admin", "org", std::nullopt}};
        auth_->permissions = QSet<QString>{"user.invite", "user.manage"};
        auth_->permissionsBySite = SitePermissions{{kOrgWide, {"user.invite", "user.manage"}}};
        // The default answer is a created invitation whose email went out. Tests that need another
        // outcome replace the rule before they press send.
        http_->rule = [](const HttpRequest&) {
            return FakeHttpClient::status(201, R"({"emailed":true,"message":"On its way."})");
        };
        c_ = std::make_unique<InviteController>(InviteSeams{&registry_, nullptr, functions_.get()});
        // The roles are put in place as a load would leave them. A lower rank number is more
        // senior: the signed-in user holds org_admin at rank 4, so CEO at 2 is held back while 4,
        // 8 and 11 are offered.
        c_->roles = QList<AssignableRole>{role("ceo", "CEO", "org", 2),
                                          role("org_admin", "Organisation Admin", "org", 4, "Administers the organisation"),
                                          role("site_supervisor", "Site Supervisor", "site", 8, "Runs a pit"),
                                          role("tally_clerk", "Tally Clerk", "site", 11, "Captures the logsheet")};
        // The third site has the same text for code and name, which is the case where the picker
        // must leave the name out.
        c_->sites = QList<Site>{site(kNorth, "NPIT", "North Pit"), site(kSouth, "SPIT", "South Pit"),
                                site("site-x", "XPIT", "XPIT")};
    }
    void TearDown() override {
        // The order matters: the page refers to the controller, the controller holds a pointer to
        // the functions, and the functions hold a pointer to the queue, so each goes before what
        // it leans on.
        window_.reset();
        c_.reset();
        functions_.reset();
        queue_.reset();
    }

    // The window is the page's parent and so deletes it. Opening again replaces the window and the
    // page with it, so pointers to widgets taken from an earlier page must not be kept across a
    // second call.
    InviteView& open(QSize size = {900, 1100}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new InviteView(*c_, [] { return kToday; }, &window_->window);
        page_->resize(size);
        page_->show();
        settle();
        return *page_;
    }
    void settle() {
        // Handling one event can post another, so a single turn may not be enough. The page then
        // renders what is still pending, and the last turn delivers whatever that rendering
        // posted.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        if (page_) page_->renderNow();
        QApplication::processEvents();
    }
    // Picks the entry of that label in a dropdown's menu, as a click would.
    static void choose(DropdownBase* dropdown, const QString& label) {
        // The menu has to be open first, since the row is looked up among the entries it shows and
        // not in the full list of options.
        dropdown->openMenu();
        const QStringList shown = dropdown->shownEntries();
        const int row = int(shown.indexOf(label));
        // A failed ASSERT leaves this helper only, not the test that called it, so the test
        // carries on with nothing picked and its later checks fail as well.
        ASSERT_GE(row, 0) << label.toStdString() << " is not offered: " << shown.join(", ").toStdString();
        dropdown->pickRow(row);
    }
    // Writes to the controller, not through the text boxes, so the page shows these values only
    // after settle(). The middle name, date of birth, employee number and phone stay empty.
    void fill() {
        c_->firstName.setText("Thandi");
        c_->lastName.setText("Mokoena");
        c_->email.setText("thandi@kestrel.test");
        c_->roleCode = QStringLiteral("tally_clerk");
        c_->siteId = kSouth;
        c_->crew = QStringLiteral("B");
    }
    // Asks whether the widget would show if the given ancestor were shown, so the answer does not
    // hang on the window itself. A null widget counts as not visible.
    static bool visible(QWidget* w, QWidget* in) { return w && w->isVisibleTo(in); }
};

TEST_F(InviteViewTest, TheSiteAndCrewPickersFollowTheRoleAndAnOrganisationRoleClearsThem) {
    open();
    _AccessCard* access = page_->access();
    // No role has been picked yet, so there is neither a site to ask for nor a description to
    // show.
    EXPECT_FALSE(visible(access->sitePickers(), page_));
    EXPECT_FALSE(visible(access->description(), page_));
    // Only the roles at or below the user's own are offered, each with its line.
    access->role()->openMenu();
    EXPECT_EQ(access->role()->shownEntries(), (QStringList{"Organisation Admin", "Site Supervisor", "Tally Clerk"}));
    access->role()->closeMenu();

    choose(access->role(), "Tally Clerk");
    settle();
    EXPECT_EQ(c_->roleCode(), "tally_clerk");
    EXPECT_TRUE(visible(access->sitePickers(), page_));
    EXPECT_EQ(access->description()->text(), "Captures the logsheet");
    EXPECT_TRUE(visible(access->description(), page_));
    EXPECT_EQ(access->site()->searchHint(), kSiteSearch);
    // The menu entry is matched by the site's code alone; the name appears beside it only in the
    // closed box, as checked below.
    choose(access->site(), "SPIT");
    choose(access->crew(), "Crew B");
    settle();
    EXPECT_EQ(c_->siteId(), kSouth);
    EXPECT_EQ(c_->crew(), "B");
    EXPECT_EQ(access->site()->shownText(), QString::fromUtf8("SPIT  \u00b7  South Pit"));
    EXPECT_EQ(access->crew()->shownText(), "Crew B");
    access->crew()->openMenu();
    EXPECT_EQ(access->crew()->shownEntries(), (QStringList{"Crew A", "Crew B", "Crew C"}));
    access->crew()->closeMenu();

    // Another site role keeps them; an organisation-wide one hides and clears both.
    choose(access->role(), "Site Supervisor");
    settle();
    EXPECT_EQ(c_->siteId(), kSouth);
    EXPECT_TRUE(visible(access->sitePickers(), page_));
    choose(access->role(), "Organisation Admin");
    settle();
    EXPECT_FALSE(visible(access->sitePickers(), page_));
    // Hiding the pickers is not enough: a site left behind in the controller would still be there
    // to go out with an organisation-wide role.
    EXPECT_TRUE(c_->siteId().isEmpty());
    EXPECT_TRUE(c_->crew().isEmpty());
    EXPECT_EQ(access->description()->text(), "Administers the organisation");
    // Back to a site role: nothing picked there.
    choose(access->role(), "Tally Clerk");
    settle();
    EXPECT_TRUE(access->site()->showsPlaceholder());
    EXPECT_TRUE(access->crew()->showsPlaceholder());
}

// A long description wraps at the card's width and is shown whole, the site
// pickers under it; a shorter one takes its own height again.
TEST_F(InviteViewTest, ALongRoleDescriptionWrapsWholeAboveTheSitePickers) {
    const QString longText =
        "Captures the logsheet hour by hour for the pit's loaders and trucks, records each stop with its reason, and "
        "hands the shift over to the next clerk with every figure checked against the tally";
    // The last role in the list is the tally clerk. The text is changed before the page is opened,
    // so the page is built with it.
    c_->roles.mutate([&](QList<AssignableRole>& roles) { roles.last().description = longText; });
    // A narrow page, so that the description cannot fit on one line.
    open({420, 1100});
    _AccessCard* access = page_->access();
    choose(access->role(), "Tally Clerk");
    settle();
    QLabel* description = access->description();
    ASSERT_EQ(description->text(), longText);
    // Wider than the label on one line, so it takes the lines it needs.
    const QFontMetrics fm = description->fontMetrics();
    // The least number of lines the text can take, by whole division plus one. A text 900 wide in
    // a label 380 wide, for instance, gives 900 / 380 = 2, plus 1, so 3 lines.
    const int needed = fm.horizontalAdvance(longText) / description->width() + 1;
    ASSERT_GE(needed, 2) << description->width();
    EXPECT_GE(description->height(), needed * fm.lineSpacing()) << description->width();
    // The check above catches a label cut short; this one also catches a label left taller than
    // its text.
    EXPECT_EQ(description->height(), description->heightForWidth(description->width()));
    const QPoint pickers = access->sitePickers()->mapTo(access, QPoint(0, 0));
    EXPECT_GE(pickers.y(), description->mapTo(access, QPoint(0, description->height())).y());

    choose(access->role(), "Site Supervisor");
    settle();
    EXPECT_EQ(description->text(), "Runs a pit");
    EXPECT_EQ(description->height(), description->heightForWidth(description->width()));
    // Less than two lines high means one line, so the height taken for the long text was given
    // back.
    EXPECT_LT(description->height(), 2 * description->fontMetrics().lineSpacing());
}

// What the window's backing store holds: the picture as the event loop
// last painted it, not a fresh render as grab() makes.
QImage shownPicture(QWidget& window) {
    // Repaints are themselves posted events, so several rounds are run to let a layout change
    // reach the screen before it is read.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Both pictures are brought to the same pixel format, so that comparing them compares their
    // pixels and not how they are stored.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The access card takes its new height as the role is picked, before any
// turn of the event loop, and paints whole: the pickers coming and going
// move nothing above them and leave no trace of the old foot of the card.
TEST_F(InviteViewTest, ThePickersComingAndGoingResizeTheAccessCardAtOnceAndPaintItWhole) {
    open({900, 1100});
    _AccessCard* access = page_->access();
    choose(access->role(), "Organisation Admin");
    settle();
    // The height without pickers is the baseline for every step below. The assert makes sure that
    // it is a settled height and not one left over from laying out.
    const int orgHeight = access->height();
    const QRect roleBox = access->role()->geometry();
    ASSERT_EQ(orgHeight, access->heightForWidth(access->width()));

    struct Step {
        const char* role;
        bool pickers;
    };
    // The steps switch between site and organisation roles, so the card grows and shrinks twice
    // and a remnant of one step would show in the next.
    for (const Step& step : {Step{"Tally Clerk", true}, Step{"Organisation Admin", false}, Step{"Site Supervisor", true},
                             Step{"Organisation Admin", false}}) {
        SCOPED_TRACE(step.role);
        QWidget* moved = nullptr;
        // Comparing the box's geometry before and after would miss a box that was moved and then
        // put back. The filter notes any move or resize on the way, and returns false so that the
        // event still reaches the box.
        struct Watch : QObject {
            QWidget*& moved;
            explicit Watch(QWidget*& m) : moved(m) {}
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Move || e->type() == QEvent::Resize) moved = static_cast<QWidget*>(o);
                return false;
            }
        } watch(moved);
        access->role()->installEventFilter(&watch);
        choose(access->role(), step.role);
        // No event processing yet: the card is already laid out.
        EXPECT_EQ(access->sitePickers()->isVisibleTo(access), step.pickers);
        EXPECT_EQ(access->height(), access->heightForWidth(access->width()));
        if (step.pickers) {
            // The card grows by exactly the pickers' own height, with no added gap. After an
            // organisation role it must be back at the baseline to the pixel.
            EXPECT_EQ(access->height(), orgHeight + access->sitePickers()->height());
            EXPECT_LE(access->sitePickers()->geometry().bottom(), access->height());
        } else {
            EXPECT_EQ(access->height(), orgHeight);
        }
        EXPECT_EQ(access->role()->geometry(), roleBox);
        EXPECT_EQ(moved, nullptr) << "the role box was moved or squeezed on the way";
        // The filter is local to this step, so it is taken off before the watcher goes out of
        // scope.
        access->role()->removeEventFilter(&watch);

        // What the window shows is what a fresh render of it shows.
        const QImage shown = shownPicture(window_->window);
        // The area reaches below the card by the pickers' height and 20 more. When the card has
        // just shrunk, this covers the strip where its old foot was drawn.
        const QRect area(access->mapTo(&window_->window, QPoint(0, 0)),
                         QSize(access->width(), access->height() + access->sitePickers()->height() + 20));
        const QImage fresh = window_->window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.copy(area), fresh.copy(area));
    }
}

TEST_F(InviteViewTest, TheSiteListOffersCodesWithTheirNamesUnlessTheyAreTheSame) {
    open();
    // Setting the role on the controller instead of through the menu shows that the page follows
    // the controller as well.
    c_->roleCode = QStringLiteral("tally_clerk");
    settle();
    const auto& options = page_->access()->site()->options();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].label, "NPIT");
    EXPECT_EQ(options[0].detail, std::optional<QString>("North Pit"));
    EXPECT_EQ(options[2].label, "XPIT");
    // For XPIT the name would only repeat the code, so the detail is nullopt rather than a second
    // XPIT.
    EXPECT_EQ(options[2].detail, std::nullopt);
}

TEST_F(InviteViewTest, TheDateBoxAndItsPickersBounds) {
    // The three dates in the bounds are the day the picker opens on, the earliest day and the
    // latest day.
    struct Case {
        const char* what;
        std::optional<QDate> picked;
        QDate today;
        // For 5 March 2026 the picker opens on 1 January thirty years back, 1996, starts 130 years
        // back at 1 January 1896 and ends exactly 15 years back on 5 March 2011. A date already
        // picked changes only the opening day. From 29 February 2028, 15 years back falls in 2013,
        // which has no such day, so the end is 28 February.
        DateBounds bounds;
    } cases[] = {
        {"nothing picked", std::nullopt, kToday, {QDate(1996, 1, 1), QDate(1896, 1, 1), QDate(2011, 3, 5)}},
        {"a date picked", QDate(1990, 4, 21), kToday, {QDate(1990, 4, 21), QDate(1896, 1, 1), QDate(2011, 3, 5)}},
        {"a leap day", std::nullopt, QDate(2028, 2, 29), {QDate(1998, 1, 1), QDate(1898, 1, 1), QDate(2013, 2, 28)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(dateBounds(k.picked, k.today), k.bounds);
    }
    EXPECT_EQ(dateText(std::nullopt), "Date of birth (optional)");
    EXPECT_EQ(dateText(QDate(1994, 7, 1)), "1994-07-01");
    // Month and day are padded to two digits but the year is not padded to four.
    EXPECT_EQ(dateText(QDate(987, 3, 4)), "987-03-04");

    open();
    _DateOfBirthField* dob = page_->person()->dateOfBirth();
    EXPECT_EQ(dob->box()->text(), kNoDate);
    EXPECT_TRUE(dob->box()->isMuted());
    // Space on the box opens the picker on 1 January thirty years back.
    dob->box()->setFocus();
    QTest::keyClick(dob->box(), Qt::Key_Space);
    ASSERT_TRUE(dob->picker());
    MonthCalendar* calendar = dob->picker()->calendar();
    EXPECT_EQ(dob->picker()->helpText(), "Date of birth");
    EXPECT_EQ(calendar->cursor(), QDate(1996, 1, 1));
    // Both ends are part of the range: 5 March 2011 and 1 January 1896 can be picked, the day
    // after the one and the day before the other cannot.
    EXPECT_TRUE(calendar->isPickable(QDate(2011, 3, 5)));
    EXPECT_FALSE(calendar->isPickable(QDate(2011, 3, 6)));
    EXPECT_TRUE(calendar->isPickable(QDate(1896, 1, 1)));
    EXPECT_FALSE(calendar->isPickable(QDate(1895, 12, 31)));
    // Cancel changes nothing.
    dob->picker()->cancel();
    settle();
    EXPECT_FALSE(c_->dateOfBirth());
    // A day picked shows, no longer muted, and the picker opens on it.
    dob->open();
    ASSERT_TRUE(dob->picker());
    dob->picker()->calendar()->showMonth(1996, 1);
    ASSERT_TRUE(dob->picker()->calendar()->pick(QDate(1996, 1, 17)));
    settle();
    EXPECT_EQ(c_->dateOfBirth(), QDate(1996, 1, 17));
    EXPECT_EQ(dob->box()->text(), "1996-01-17");
    EXPECT_FALSE(dob->box()->isMuted());
    dob->open();
    ASSERT_TRUE(test::waitFor([&] { return dob->picker() != nullptr; }));
    EXPECT_EQ(dob->picker()->calendar()->cursor(), QDate(1996, 1, 17));
    dob->picker()->cancel();
    // Only Clear removes it.
    QTest::mouseClick(page_->actions()->clear(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dob->box()->text(), kNoDate);
}

TEST_F(InviteViewTest, WhileSendingTheButtonSaysSoAndCannotBePressedAgain) {
    open();
    fill();
    settle();
    // The same button object is kept through the sending, so its change of text and its disabled
    // state can be read from this pointer.
    QPushButton* send = page_->actions()->send();
    EXPECT_EQ(send->text(), kSend);
    // A control after the page in the window's chain, where a disabled
    // button would pass the keyboard on to.
    auto* outside = new QLineEdit(&window_->window);
    outside->show();
    // The transport now keeps the request without answering, which holds the page in its sending
    // state until releaseAll().
    http_->hold = true;
    send->setFocus();
    // Focus may arrive only after the window system has answered, so it is waited for; a key sent
    // earlier could find the button without it.
    ASSERT_TRUE(test::waitFor([&] { return send->hasFocus(); }));
    QTest::keyClick(send, Qt::Key_Return);
    settle();
    EXPECT_EQ(send->text(), kSending);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(page_->isAncestorOf(QApplication::focusWidget())) << "the keyboard left the page";
    // Two more attempts while the first call is out: a click on the disabled button, and Enter in
    // the phone field. Neither may start a second call.
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::keyClick(page_->person()->field("invite.phone")->editor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(http_->held.size(), 1);
    http_->releaseAll();
    ASSERT_TRUE(test::waitFor([&] { return page_->showsIssued(); }));
    // Counted again after the release, in case a second request had been waiting behind the held
    // one.
    EXPECT_EQ(http_->sent.size(), 1);
    EXPECT_TRUE(test::waitFor([&] { return page_->issued() && page_->issued()->copy()->hasFocus(); }));
}

TEST_F(InviteViewTest, AProblemShowsInTheBannerAboveTheFormAsPlainText) {
    open();
    EXPECT_FALSE(visible(page_->banner(), page_));
    // The form is empty, so the controller stops at the missing first name. The check at the end
    // that nothing was sent shows that this happens before any call.
    QTest::mouseClick(page_->actions()->send(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(visible(page_->banner(), page_));
    EXPECT_EQ(page_->banner()->text()->text(), InviteController::kEnterFirstName);
    EXPECT_LT(page_->banner()->y(), page_->person()->y());
    // With rich text the label would render the tags as bold and as an image. An error can carry
    // text from elsewhere, so it must be shown letter for letter.
    c_->error = QStringLiteral("<b>refused</b><img src=\"x\">");
    settle();
    EXPECT_EQ(page_->banner()->text()->textFormat(), Qt::PlainText);
    // An empty error is what hides the banner; there is no separate flag for it.
    c_->error = QString();
    settle();
    EXPECT_FALSE(visible(page_->banner(), page_));
    EXPECT_TRUE(http_->sent.isEmpty());
    const QStringList own = test::ownSheets<AppTextField, DropdownBase>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

TEST_F(InviteViewTest, TheIssuedPanelsTwoOutcomesWithNoCodeBox) {
    struct Case {
        const char* what;
        QByteArray reply;
        // The server's message is used only when the email did not go out. With emailed true the
        // panel has its own sentence and leaves the message aside; without a message the sentence
        // simply ends there.
        QString outcome;
    } cases[] = {
        {"e-mailed", R"({"emailed":true,"message":"On its way."})",
         "An invitation is on its way to thandi@kestrel.test. They set their own password from it, and the role and "
         "site are waiting when they first sign in."},
        {"not e-mailed", R"({"emailed":false,"message":"The mail server refused the message."})",
         "The invitation is on record but the email did not go out. The mail server refused the message."},
        {"not e-mailed, no message", R"({"emailed":false})",
         "The invitation is on record but the email did not go out."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The controller outlives the window, so the issued invitation of the case before must be
        // cleared or the new page would open on the panel.
        c_->reset();
        open();
        fill();
        http_->rule = [&k](const HttpRequest&) { return FakeHttpClient::status(201, k.reply); };
        QTest::mouseClick(page_->actions()->send(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return page_->showsIssued() && page_->issued(); }));
        settle();
        _IssuedPanel* panel = page_->issued();
        EXPECT_EQ(panel->outcomeText()->text(), k.outcome);
        EXPECT_EQ(panel->outcome()->objectName(), "invite.outcome");
        // Every label inside the panel is gathered, not just the outcome, so that the ban on the
        // words code and hash covers the whole of its label text.
        QStringList texts;
        for (QLabel* l : panel->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains("Invitation created")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains("Thandi Mokoena will get an email at thandi@kestrel.test."));
        for (const QString& t : texts) {
            EXPECT_FALSE(t.contains("code", Qt::CaseInsensitive)) << t.toStdString();
            EXPECT_FALSE(t.contains("hash", Qt::CaseInsensitive)) << t.toStdString();
        }
        EXPECT_FALSE(visible(page_->body(), page_)) << "the panel stands alone";
    }
}

TEST_F(InviteViewTest, CopyAddressAndInviteSomeoneElseTakeEnter) {
    open();
    fill();
    c_->pickDateOfBirth(QDate(1994, 7, 1));
    c_->middleName.setText("Naledi");
    settle();
    // Enter on the send button sends; the panel takes the keyboard.
    page_->actions()->send()->setFocus();
    QTest::keyClick(page_->actions()->send(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return page_->showsIssued() && page_->issued(); }));
    settle();
    _IssuedPanel* panel = page_->issued();
    ASSERT_TRUE(test::waitFor([&] { return panel->copy()->hasFocus(); }));
    // The clipboard is given another text first, so finding the address there afterwards proves
    // that the button put it there.
    QGuiApplication::clipboard()->setText("something else");
    QTest::keyClick(panel->copy(), Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "thandi@kestrel.test");
    // Copying leaves the panel standing; only the other button leads back to the form.
    EXPECT_TRUE(page_->showsIssued());
    panel->again()->setFocus();
    QTest::keyClick(panel->again(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return !page_->showsIssued(); }));
    settle();
    EXPECT_FALSE(c_->issued());
    // The boxes on the page are checked and not only the controller, since a cleared value that
    // never reached its box would leave the last person's details on show.
    for (const char* key : {"invite.first_name", "invite.middle_name", "invite.last_name", "invite.email"})
        EXPECT_TRUE(page_->person()->field(key)->lineEdit()->text().isEmpty()) << key;
    EXPECT_EQ(page_->person()->dateOfBirth()->box()->text(), kNoDate);
    EXPECT_TRUE(page_->access()->role()->showsPlaceholder());
    EXPECT_FALSE(visible(page_->access()->sitePickers(), page_));
    EXPECT_TRUE(c_->siteId().isEmpty());
    EXPECT_TRUE(c_->crew().isEmpty());
    // The keyboard goes back to the first name, so the next invitation can be typed at once. This
    // too is waited for, as focus may come late.
    EXPECT_TRUE(test::waitFor([&] { return page_->person()->field("invite.first_name")->editor()->hasFocus(); }));
}

TEST_F(InviteViewTest, TabWalksTheFieldsAndPickersInOrder) {
    open();
    // A site role is needed here, because without one the site and crew pickers are hidden and
    // could not take the focus.
    c_->roleCode = QStringLiteral("tally_clerk");
    settle();
    const QList<QWidget*> walk = page_->tabWalk();
    ASSERT_EQ(walk.size(), 12);
    walk.first()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return walk.first()->hasFocus(); }));
    for (int i = 1; i < walk.size(); ++i) {
        // The key goes to whichever widget has the focus at that moment, not to the one expected,
        // so the walk follows the real chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), walk[i])
            << "step " << i << ": " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    }
    // Enter in a text field moves on, as Tab does.
    walk.first()->setFocus();
    QTest::keyClick(walk.first(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), walk[1]);
}

TEST_F(InviteViewTest, PicturesOfTheFormWithASiteRoleAndOfBothOutcomes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const char* theme = b == Brightness::light ? "light" : "dark";
        c_->reset();
        open({900, 1100}, b);
        fill();
        c_->middleName.setText("Naledi");
        c_->pickDateOfBirth(QDate(1994, 7, 21));
        c_->employeeNo.setText("E777");
        c_->phone.setText("+27 82 555 0101");
        settle();
        // The picture is taken only once the site pickers are really on screen, as it is meant to
        // show the form with a site role.
        ASSERT_TRUE(test::waitFor([&] { return page_->access()->sitePickers()->isVisible(); }));
        window_->grab(QStringLiteral("invite_form_%1.png").arg(theme));
        for (bool emailed : {true, false}) {
            http_->rule = [emailed](const HttpRequest&) {
                return FakeHttpClient::status(
                    201, emailed ? QByteArray(R"({"emailed":true})")
                                 : QByteArray(R"({"emailed":false,"message":"The mail server refused the message."})"));
            };
            // Only the issued result is dropped, not the form's values. The second outcome can
            // therefore be sent from the same filled form without calling fill() again.
            c_->issued = std::nullopt;
            settle();
            QTest::mouseClick(page_->actions()->send(), Qt::LeftButton);
            ASSERT_TRUE(test::waitFor([&] { return page_->showsIssued() && page_->issued(); }));
            settle();
            // Each theme gives one picture of the form and two of the panel, with names such as
            // invite_issued_not_emailed_dark.png.
            window_->grab(QStringLiteral("invite_issued_%1_%2.png").arg(emailed ? "emailed" : "not_emailed", theme));
        }
        // The window goes before the controller is reset for the next theme, so no page is
        // attached to it at that moment.
        window_.reset();
    }
}

}  // namespace
}  // namespace qrd::test::invite_view_test
