// The invite page end to end: the program in this process against a local
// backend pinned at the demo mine's instant (reset before each test), signed
// in as the organisation admin. A tally clerk for South Pit, crew B, is
// invited by keyboard alone; the mail in the backend's outbox carries the
// code that lets her set her password, and she signs in through the program
// holding Tally Clerk at SPIT. A missing last name and a bad e-mail are
// refused on the page with nothing recorded or mailed; a send with the
// connection cut keeps the form; a mail that did not go out shows so.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/data/services/auth_service.h"
#include "app/modules/users/controllers/invite_controller.h"
#include "app/modules/users/views/invite_view.h"
#include "app/modules/users/views/users_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kSouthPit = QStringLiteral("c0000000-0000-4000-8000-000000000002");
const QString kInvitee = QStringLiteral("thandi.mokoena@kestrel.test");

class InviteFlow : public PinnedProgramBed {
protected:
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    InviteController& invite() { return Registry::instance().find<InviteController>(); }
    template <class P>
    P* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<P*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(15);
        }
        if (auto* p = page<InviteView>()) p->renderNow();
        QApplication::processEvents();
    }
    // People, then Invite, with the roles and sites read.
    void openInvite() {
        startSignedIn(kOrgAdmin, NavId::dashboard);
        shell().showUsers();
        ASSERT_TRUE(waitFor([&] { return page<UsersView>() != nullptr; })) << "the people page never showed";
        auto* button = find<QPushButton>(QStringLiteral("people.invite"));
        ASSERT_TRUE(button && waitFor([&] { return button->isVisible(); })) << "no Invite button";
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return page<InviteView>() != nullptr; })) << "the invite page never showed";
        ASSERT_TRUE(waitFor([&] { return invite().roles().size() == 11 && invite().sites().size() == 2; }, 30000))
            << invite().error().toStdString();
        settle();
    }
    QWidget* focused() { return QApplication::focusWidget(); }
    void tab() {
        QTest::keyClick(focused(), Qt::Key_Tab);
        settle();
    }
    void type(const QString& text) { QTest::keyClicks(focused(), text); }
    // In an open dropdown's menu, moves to the entry of that label and takes it.
    void takeEntry(DropdownBase* dropdown, const QString& label) {
        ASSERT_TRUE(waitFor([&] { return dropdown->isMenuOpen(); }));
        const int want = int(dropdown->shownEntries().indexOf(label));
        ASSERT_GE(want, 0) << label.toStdString();
        QWidget* keys = dropdown->searchBox() ? static_cast<QWidget*>(dropdown->searchBox()) : dropdown->menuList();
        int at = dropdown->menuList()->currentIndex().isValid() ? dropdown->menuList()->currentIndex().row() : -1;
        for (; at < want; ++at) QTest::keyClick(keys, Qt::Key_Down);
        for (; at > want; --at) QTest::keyClick(keys, Qt::Key_Up);
        QTest::keyClick(keys, Qt::Key_Return);
        settle();
    }
    QString digest() {
        return backend()
            .admin("GET", "/dump?digest&table=users&table=user_sites&table=invites&table=user_roles")
            .json()
            .toObject()["digest"]
            .toString();
    }
    QJsonArray outbox(const QString& to) {
        return backend().admin("GET", "/outbox?to=" + QUrl::toPercentEncoding(to)).json().toArray();
    }
    QString bannerText() {
        auto* view = page<InviteView>();
        return view && view->banner()->isVisible() ? view->banner()->text()->text() : QString();
    }
};

TEST_F(InviteFlow, ATallyClerkInvitedByKeyboardSetsHerPasswordAndSignsInHoldingHerRole) {
    openInvite();
    InviteView* view = page<InviteView>();
    ASSERT_TRUE(view);
    const QList<QWidget*> walk = view->tabWalk();
    walk.first()->setFocus();
    ASSERT_TRUE(waitFor([&] { return walk.first()->hasFocus(); }));

    type("Thandi");
    tab();
    type("Naledi");
    tab();
    type("Mokoena");
    tab();
    // The date of birth: Space opens the picker on 1 January thirty years
    // back; a year earlier, then Enter picks.
    ASSERT_EQ(focused(), view->person()->dateOfBirth()->box());
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return view->person()->dateOfBirth()->picker() != nullptr; }));
    MonthCalendar* calendar = view->person()->dateOfBirth()->picker()->calendar();
    ASSERT_TRUE(waitFor([&] { return calendar->hasFocus(); }));
    QTest::keyClick(calendar, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(calendar, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return invite().dateOfBirth() == QDate(1995, 1, 1); }));
    ASSERT_TRUE(waitFor([&] { return focused() == view->person()->dateOfBirth()->box(); }));
    tab();
    type(kInvitee);
    tab();
    type("E777");
    tab();
    type("+27 82 555 0101");
    tab();
    // Role, site and crew.
    ASSERT_EQ(focused(), view->access()->role()->button());
    QTest::keyClick(focused(), Qt::Key_Space);
    takeEntry(view->access()->role(), "Tally Clerk");
    ASSERT_EQ(invite().roleCode(), "tally_clerk");
    ASSERT_TRUE(waitFor([&] { return view->access()->sitePickers()->isVisible(); }));
    tab();
    ASSERT_EQ(focused(), view->access()->site()->button());
    QTest::keyClick(focused(), Qt::Key_Space);
    takeEntry(view->access()->site(), "SPIT");
    tab();
    ASSERT_EQ(focused(), view->access()->crew()->button());
    QTest::keyClick(focused(), Qt::Key_Space);
    takeEntry(view->access()->crew(), "Crew B");
    EXPECT_EQ(invite().siteId(), kSouthPit);
    EXPECT_EQ(invite().crew(), "B");
    tab();
    EXPECT_EQ(focused(), view->actions()->clear());
    tab();
    ASSERT_EQ(focused(), view->actions()->send());
    // Enter sends.
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return view->showsIssued() && view->issued(); }, 20000)) << bannerText().toStdString();
    settle();
    invite_page::_IssuedPanel* panel = view->issued();
    EXPECT_EQ(panel->outcomeText()->text(),
              "An invitation is on its way to " + kInvitee +
                  ". They set their own password from it, and the role and site are waiting when they first sign in.");
    screenshot(QStringLiteral("invite_flow_issued.png"));
    // On the panel Enter copies the address, and Tab then Enter invites someone else.
    ASSERT_TRUE(waitFor([&] { return panel->copy()->hasFocus(); }));
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kInvitee);
    tab();
    ASSERT_EQ(focused(), panel->again());
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !view->showsIssued(); }));
    EXPECT_TRUE(invite().firstName.text().isEmpty());
    EXPECT_TRUE(invite().roleCode().isEmpty());

    // The mail holds the code; she verifies it and sets her password.
    const QJsonArray mails = outbox(kInvitee);
    ASSERT_EQ(mails.size(), 1);
    const QString body = mails[0].toObject()["body"].toString();
    const QString code = QRegularExpression("code is (\\d+)\\.").match(body).captured(1);
    ASSERT_FALSE(code.isEmpty()) << body.toStdString();
    const Answer verified = backend().json(
        "POST", "/auth/v1/verify", QJsonObject{{"type", "invite"}, {"email", kInvitee}, {"token", code}}, {});
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QByteArray token = verified.json().toObject()["access_token"].toString().toUtf8();
    ASSERT_EQ(backend().json("PUT", "/auth/v1/user", QJsonObject{{"password", own_->info.demoPassword}}, token).status,
              200);

    // She signs in through the program and holds Tally Clerk at SPIT.
    QFuture<void> out = Registry::instance().find<AuthService>().signOut();
    ASSERT_TRUE(waitFor([&] { return out.isFinished(); }));
    program_.reset();
    startSignedIn(kInvitee, NavId::dashboard);
    AuthService& auth = Registry::instance().find<AuthService>();
    ASSERT_TRUE(waitFor([&] {
        for (const RoleGrant& g : auth.grants())
            if (g.code == "tally_clerk" && g.siteId == kSouthPit) return true;
        return false;
    }, 20000));
    ASSERT_TRUE(auth.user());
    EXPECT_EQ(auth.user()->fullName, std::optional<QString>("Thandi Naledi Mokoena"));
    // Her first sign-in took the invitation: the program and the server
    // hold her active.
    EXPECT_EQ(auth.user()->status, UserStatus::active);
    const Answer me = backend().get("/rest/v1/users?select=status&email=eq." + QUrl::toPercentEncoding(kInvitee), token);
    ASSERT_EQ(me.status, 200) << me.body.constData();
    EXPECT_EQ(me.json().toArray().at(0).toObject()["status"].toString(), "active") << me.body.constData();
}

TEST_F(InviteFlow, RefusalsOnThePageACutConnectionAndAMailThatDidNotGoOut) {
    openInvite();
    InviteView* view = page<InviteView>();
    ASSERT_TRUE(view);
    const QString before = digest();
    auto send = [&] {
        QTest::mouseClick(view->actions()->send(), Qt::LeftButton);
        settle();
    };
    auto typeInto = [&](const char* key, const QString& text) {
        QLineEdit* edit = view->person()->field(QString::fromLatin1(key))->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    typeInto("invite.first_name", "Thandi");
    typeInto("invite.email", kInvitee);
    view->access()->role()->openMenu();
    view->access()->role()->pickRow(int(view->access()->role()->shownEntries().indexOf("Tally Clerk")));
    settle();
    view->access()->site()->openMenu();
    view->access()->site()->pickRow(int(view->access()->site()->shownEntries().indexOf("SPIT")));
    settle();

    send();
    EXPECT_EQ(bannerText(), "Enter a last name.");
    typeInto("invite.last_name", "Mokoena");
    typeInto("invite.email", "thandi@kestrel");
    send();
    EXPECT_EQ(bannerText(), "Enter a valid work email.");
    EXPECT_EQ(digest(), before);
    EXPECT_TRUE(outbox(kInvitee).isEmpty());
    EXPECT_TRUE(outbox("thandi@kestrel").isEmpty());

    // With the connection cut the send fails at once and the form keeps all.
    typeInto("invite.email", kInvitee);
    cutOff();
    send();
    ASSERT_TRUE(waitFor([&] { return bannerText() == "Could not send the invitation."; }, 20000))
        << bannerText().toStdString();
    restore();
    EXPECT_FALSE(view->showsIssued());
    EXPECT_EQ(view->person()->field("invite.first_name")->lineEdit()->text(), "Thandi");
    EXPECT_EQ(view->person()->field("invite.last_name")->lineEdit()->text(), "Mokoena");
    EXPECT_EQ(view->person()->field("invite.email")->lineEdit()->text(), kInvitee);
    EXPECT_EQ(view->access()->role()->shownText(), "Tally Clerk");
    EXPECT_EQ(view->access()->site()->shownText(), QString::fromUtf8("SPIT  \u00b7  South Pit"));
    EXPECT_EQ(digest(), before);

    // A mail that did not go out: the amber outcome with the server's words.
    const Answer rule = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"method", "POST"}, {"path", "/functions/v1/api/v1/invites"}}},
                    {"status", 200},
                    {"body", QJsonObject{{"emailed", false}, {"message", "The mail server refused the message."}}}});
    ASSERT_EQ(rule.status, 201) << rule.body.constData();
    send();
    ASSERT_TRUE(waitFor([&] { return view->showsIssued() && view->issued(); }, 20000)) << bannerText().toStdString();
    settle();
    EXPECT_EQ(view->issued()->outcomeText()->text(),
              "The invitation is on record but the email did not go out. The mail server refused the message.");
    screenshot(QStringLiteral("invite_flow_not_emailed.png"));
}

}  // namespace
}  // namespace qrd::test
