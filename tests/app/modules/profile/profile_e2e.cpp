// The clerk's profile end to end on the pinned demo mine. A blank typed
// after the full name and saved by keyboard: the server holds the trimmed
// name, and the first name an administrator changed meanwhile stays as they
// set it. A second computer of the clerk's, signed in and registered by the
// test, is signed out from the page: its refresh token is refused. Cut off,
// signing a third out shows its sentence and leaves nothing in the queue; a
// phone saved while cut off shows at once and reaches the server exactly
// once after the connection is back. "Change password" leads to the
// password screen; after the change the clerk signs in with the new
// password, and the test's other sign-in can no longer refresh.
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include "app/components/auth/auth_fields.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/ledger.h"
#include "app/data/services/auth_service.h"
#include "app/modules/profile/controllers/profile_controller.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

const QString kClerk = QStringLiteral("clerk@kestrel.test");
const QString kClerkId = QStringLiteral("b0000000-0000-4000-8000-000000000011");
const QString kAdmin = QStringLiteral("admin@kestrel.test");

class ProfileFlow : public PinnedProgramBed {
protected:
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    ProfileController& profile() { return Registry::instance().find<ProfileController>(); }
    QWidget* openProfile() {
        shell().showProfile();
        QWidget* page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            page = find<QWidget>(QStringLiteral("hosted.profile"));
            return page && page->isVisible() && Registry::instance().isRegistered<ProfileController>() &&
                   !profile().busy() && !profile().devices().isEmpty();
        }, 30000));
        settle();
        return page;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    // The clerk's users row as the server holds it.
    QJsonObject serverUser() {
        const Answer a = backend().get("/rest/v1/users?select=full_name,first_name,phone&id=eq." + kClerkId,
                                       backend().token(kAdmin));
        return a.rows().isEmpty() ? QJsonObject() : a.rows()[0].toObject();
    }
    // Another computer of the clerk's: a sign-in of its own and its device row.
    struct Other {
        QJsonObject session;
        QString deviceId;
    };
    Other otherComputer(const QString& name) {
        Other o;
        o.session = backend().session(kClerk);
        const Answer reg = backend().json("POST", "/rest/v1/rpc/register_device",
                                          QJsonObject{{"p_device_uuid", newId()}, {"p_platform", "windows"}, {"p_name", name}},
                                          o.session["access_token"].toString().toUtf8());
        EXPECT_EQ(reg.status, 200) << reg.body.constData();
        o.deviceId = reg.json().toObject()["id"].toString();
        return o;
    }
    int refreshStatus(const QJsonObject& session) {
        return backend()
            .json("POST", "/auth/v1/token?grant_type=refresh_token",
                  QJsonObject{{"refresh_token", session["refresh_token"].toString()}}, {})
            .status;
    }
    // The page's sign-out button on that device's row, after a fresh load.
    LedgerDangerButton* signOutOf(QWidget* page, const QString& deviceId) {
        QFuture<void> read = profile().load();
        EXPECT_TRUE(waitFor([&] { return read.isFinished(); }, 30000));
        settle();
        QWidget* row = page->findChild<QWidget*>(QStringLiteral("profile.device.") + deviceId);
        return row ? row->findChild<LedgerDangerButton*>(QStringLiteral("profile.device.signOut")) : nullptr;
    }
};

TEST_F(ProfileFlow, ASaveKeepsTheAdminsChangeAndAnotherComputerIsSignedOutForGood) {
    startSignedIn(kClerk, NavId::logsheet);
    QWidget* page = openProfile();
    ASSERT_TRUE(page);
    screenshot(QStringLiteral("profile_e2e_clerk_light.png"));

    // Meanwhile an administrator corrects the clerk's first name.
    const Answer changed = backend().json("PATCH", "/rest/v1/users?id=eq." + kClerkId,
                                          QJsonObject{{"first_name", "Tessa"}}, backend().token(kAdmin));
    ASSERT_LT(changed.status, 300) << changed.body.constData();
    auto* name = find<QLineEdit>(QStringLiteral("profile.fullName"));
    ASSERT_TRUE(name);
    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClick(name, Qt::Key_Space);
    auto* save = find<QAbstractButton>(QStringLiteral("profile.save"));
    ASSERT_TRUE(waitFor([&] { return save && save->isVisible(); }));
    // Tab from the phone reaches the button; Space saves.
    const QList<QWidget*> stops = tabStopsIn(page);
    for (const char* key : {"profile.fullName", "profile.employeeNo", "profile.phone", "profile.save",
                            "profile.changePassword", "profile.signOut"})
        EXPECT_TRUE(stops.contains(find<QWidget>(QString::fromLatin1(key)))) << key;
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !profile().saving() && !profile().dirty(); }, 20000));
    EXPECT_FALSE(profile().error().has_value()) << profile().error().value_or("").toStdString();
    EXPECT_EQ(name->text(), "Tess Tally");
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(serverUser()["full_name"].toString(), "Tess Tally");
    EXPECT_EQ(serverUser()["first_name"].toString(), "Tessa") << "the save wrote the administrator's change over";

    // A second computer, signed out from here: its refresh token is refused.
    const Other laptop = otherComputer(QStringLiteral("crusher-laptop"));
    LedgerDangerButton* out = signOutOf(page, laptop.deviceId);
    ASSERT_TRUE(out) << "no sign-out on the other computer's row";
    out->setFocus(Qt::TabFocusReason);
    QTest::keyClick(out, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !profile().revoking().has_value(); }, 20000));
    EXPECT_FALSE(profile().error().has_value()) << profile().error().value_or("").toStdString();
    EXPECT_NE(refreshStatus(laptop.session), 200) << "the signed-out computer can still refresh";

    // Cut off: the sentence at once, nothing kept for later.
    const Other tablet = otherComputer(QStringLiteral("weighbridge-tablet"));
    out = signOutOf(page, tablet.deviceId);
    ASSERT_TRUE(out);
    cutOff();
    QTest::mouseClick(out, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !profile().revoking().has_value(); }, 20000));
    EXPECT_EQ(profile().error(), std::optional<QString>(ProfileController::kRevokeFailed));
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "the sign-out was kept to be sent later";
    settle();
    screenshot(QStringLiteral("profile_e2e_offline_revoke.png"));
    restore();
    EXPECT_EQ(refreshStatus(tablet.session), 200) << "the tablet was signed out after all";
}

TEST_F(ProfileFlow, APhoneSavedOfflineLandsOnceAndThePasswordChangeEndsOtherSignIns) {
    startSignedIn(kClerk, NavId::logsheet, true);
    QWidget* page = openProfile();
    ASSERT_TRUE(page);
    screenshot(QStringLiteral("profile_e2e_clerk_dark.png"));

    // Cut off, then a counting switch behind it: once the cut is lifted,
    // every update of the users table the server gets is counted.
    const Answer cut = backend().admin("POST", "/faults", QJsonObject{{"drop", true}});
    ASSERT_EQ(cut.status, 201);
    ASSERT_EQ(backend().admin("POST", "/faults",
                              QJsonObject{{"match", QJsonObject{{"method", "PATCH"}, {"path", "/rest/v1/users"}}},
                                          {"delay_ms", 1}})
                  .status,
              201);
    auto* phone = find<QLineEdit>(QStringLiteral("profile.phone"));
    ASSERT_TRUE(phone);
    phone->setFocus(Qt::TabFocusReason);
    phone->selectAll();
    QTest::keyClicks(phone, QStringLiteral("082 555 0199"));
    auto* save = find<QAbstractButton>(QStringLiteral("profile.save"));
    ASSERT_TRUE(waitFor([&] { return save && save->isVisible(); }));
    QTest::keyClick(save, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !profile().saving(); }, 20000));
    EXPECT_FALSE(profile().error().has_value()) << profile().error().value_or("").toStdString();
    EXPECT_FALSE(profile().dirty());
    EXPECT_EQ(Registry::instance().find<AuthService>().user()->phone, std::optional<QString>("082 555 0199"));
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 1);
    ASSERT_EQ(backend().admin("DELETE", "/faults/" + QString::number(cut.json().toObject()["id"].toInt())).status, 204);
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(serverUser()["phone"].toString(), "082 555 0199");
    int patches = -1;
    for (const QJsonValue& rule : backend().admin("GET", "/faults").json().toArray())
        if (rule.toObject()["match"].toObject()["method"].toString() == "PATCH") patches = rule.toObject()["hits"].toInt();
    EXPECT_EQ(patches, 1) << "the save reached the server other than once";
    restore();

    // The password change, over the page; another sign-in of the clerk's ends with it.
    const QJsonObject other = backend().session(kClerk);
    auto* change = find<QAbstractButton>(QStringLiteral("profile.changePassword"));
    ASSERT_TRUE(change);
    change->setFocus(Qt::TabFocusReason);
    QTest::keyClick(change, Qt::Key_Space);
    ASSERT_TRUE(reach(Routes::changePassword));
    const QString fresh = QStringLiteral("Tally-Pit-2026-new!");
    auto* newField = find<QLineEdit>(QStringLiteral("field.new_password"));
    auto* confirm = find<QLineEdit>(QStringLiteral("field.confirm_password"));
    ASSERT_TRUE(newField && confirm);
    QTest::keyClicks(newField, fresh);
    QTest::keyClicks(confirm, fresh);
    auto* submit = find<QAbstractButton>(QStringLiteral("auth.submit"));
    ASSERT_TRUE(submit);
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(reach(Routes::signIn, 30000));
    signIn(kClerk, fresh);
    ASSERT_TRUE(reach(Routes::shell, 30000));
    EXPECT_NE(refreshStatus(other), 200) << "the other sign-in still refreshes";
}

}  // namespace
}  // namespace qrd::test
