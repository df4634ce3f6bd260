// The sign-in screen driven through its widgets against the local backend:
// the real session service behind SessionAuthActions. Wrong passwords go to
// an account no other test signs in with (the server refuses an address
// after ten wrong passwords in five minutes, so a shared account would lock
// for the tests beside this one); the failures that must not count come from
// fault rules matched on this test's own header, and from an account the
// server bans.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/auth/auth_fields.h"
#include "app/components/auth/auth_shell.h"
#include "app/core/motion.h"
#include "app/core/preferences.h"
#include "app/data/services/auth_service.h"
#include "app/modules/auth/session_auth_actions.h"
#include "app/modules/auth/views/auth_views.h"
#include "app/theme/app_theme.h"
#include "devserver/backend_client.h"
#include "fakes/fake_auth.h"
#include "support/devserver_info.h"
#include "support/log_capture.h"
#include "support/scoped_http_client.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::RecordingNavigator;

const QString kAccount = QStringLiteral("engineer@kestrel.test");

QString bandText(QWidget& root) {
    auto* area = root.findChild<AuthNoticeArea*>();
    return area && area->band() ? area->band()->message() : QString();
}

AuthNoticeTone bandTone(QWidget& root) { return root.findChild<AuthNoticeArea*>()->band()->tone(); }

// Replaces the field's text the way a person does: select all, type.
void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, text);
}

// No local mirror in this test: sign-out has none to empty.
SessionHooks mirrorless() {
    SessionHooks hooks;
    hooks.resetMirror = [] {};
    return hooks;
}

struct SignInLive : ::testing::Test {
    const test::DevserverInfo& info = test::DevserverInfo::get();
    test::Backend backend{info};
    test::ScopedHttpClient http;
    MemoryPreferences prefs;
    AuthService auth{AuthSetup{.backendUrl = info.url,
                               .publicKey = info.publicKey,
                               .auth = &http,
                               .rest = &http,
                               .preferences = &prefs,
                               .store = nullptr,
                               .scheduler = nullptr,
                               .nowSecs = {},
                               .hooks = mirrorless()}};
    SessionAuthActions session{auth, http, info.url, info.publicKey};
    RecordingNavigator nav;

    void SetUp() override {
        Motion::setAnimationsDisabled(true);
        AppTheme::applyToApplication(Brightness::light);
    }

    // A fault rule for the sign-in call of this test alone; answers its id.
    int fault(QJsonObject rule) {
        rule.insert("match", QJsonObject{{"path", "/auth/v1/token"},
                                         {"header", QJsonObject{{"name", test::ScopedHttpClient::kHeader},
                                                                {"value", QString::fromUtf8(http.scope())}}}});
        const test::Answer a = backend.admin("POST", "/faults", rule);
        EXPECT_EQ(a.status, 201) << a.body.constData();
        return a.json().toObject().value("id").toInt();
    }

    // Presses Sign in and waits for the answer.
    void press(AuthSignInView& view, AuthSignInController& c) {
        auto* submit = view.findChild<AuthButton*>("auth.submit");
        ASSERT_TRUE(submit->isEnabled());
        QTest::mouseClick(submit, Qt::LeftButton);
        ASSERT_TRUE(c.busy.get()) << "the press did not start a sign-in";
        ASSERT_TRUE(test::waitFor([&] { return !c.busy.get(); }, 30000));
    }
};

TEST_F(SignInLive, WrongPasswordsWarnAndLockWhileOtherFailuresDoNotCount) {
    test::LogCapture log;
    AuthSignInController c(session, nav);
    AuthSignInView view(c);
    view.resize(1100, 760);
    view.show();
    auto* email = view.findChild<QLineEdit*>("auth.email");
    auto* password = view.findChild<QLineEdit*>("auth.password");
    auto* submit = view.findChild<AuthButton*>("auth.submit");
    ASSERT_TRUE(email && password && submit);
    QTest::keyClicks(email, " " + kAccount + " ");
    QTest::keyClicks(password, "Not-the-pass1");

    QStringList bands;
    for (int i = 0; i < 3; ++i) {
        press(view, c);
        bands << bandText(view);
    }
    EXPECT_EQ(bands[0], "Invalid work email or password.");
    EXPECT_EQ(bands[1], "Invalid work email or password.");
    EXPECT_EQ(bands[2], "Invalid work email or password. You have 2 more tries before the account locks.");
    EXPECT_EQ(bandTone(view), AuthNoticeTone::warning);
    EXPECT_EQ(c.failedAttempts.get(), 3);

    // The server cannot be reached: the connection drops before an answer.
    const int drop = fault(QJsonObject{{"drop", true}});
    press(view, c);
    backend.admin("DELETE", "/faults/" + QString::number(drop));
    EXPECT_EQ(bandText(view), "Cannot reach the server. Check your connection and try again. "
                              "You have 2 more tries before the account locks.");
    EXPECT_EQ(c.failedAttempts.get(), 3);

    // The server's rate limit.
    fault(QJsonObject{{"status", 429},
                      {"body", QJsonObject{{"code", 429}, {"error_code", "over_request_rate_limit"},
                                           {"msg", "Request rate limit reached"}}},
                      {"times", 1}});
    press(view, c);
    EXPECT_EQ(bandText(view), "Too many attempts. Wait a few minutes and try again. "
                              "You have 2 more tries before the account locks.");
    EXPECT_EQ(c.failedAttempts.get(), 3);

    // A banned account with its right password.
    retype(email, "banned@kestrel.test");
    retype(password, info.demoPassword);
    press(view, c);
    EXPECT_EQ(bandText(view), "This account is not active. Contact your Administrator. "
                              "You have 2 more tries before the account locks.");
    EXPECT_EQ(c.failedAttempts.get(), 3);
    EXPECT_FALSE(auth.isSignedIn());

    retype(email, kAccount);
    retype(password, "Not-the-pass1");
    press(view, c);
    EXPECT_EQ(bandText(view), "Invalid work email or password. You have 1 more try before the account locks.");
    press(view, c);
    EXPECT_EQ(bandText(view), "Account locked after 5 failed attempts. Contact your Administrator.");
    EXPECT_EQ(bandTone(view), AuthNoticeTone::error);
    EXPECT_FALSE(submit->isEnabled());
    // Neither the button nor the password's action key signs in any more,
    // not even with the right password.
    retype(password, info.demoPassword);
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_FALSE(c.busy.get());
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_TRUE(nav.steps.isEmpty());

    // The lock lives in the page only: a new sign-in page lets the right
    // password in and opens the shell.
    AuthSignInController again(session, nav);
    AuthSignInView next(again);
    next.resize(1100, 760);
    next.show();
    QTest::keyClicks(next.findChild<QLineEdit*>("auth.email"), kAccount);
    QTest::keyClicks(next.findChild<QLineEdit*>("auth.password"), info.demoPassword);
    press(next, again);
    EXPECT_EQ(bandText(next), "");
    EXPECT_TRUE(auth.isSignedIn());
    ASSERT_TRUE(auth.user.get().has_value());
    EXPECT_EQ(auth.user.get()->email, kAccount);
    EXPECT_EQ(nav.steps, (QList<RecordingNavigator::Step>{{"replaceAll", "/", {}}}));
    EXPECT_TRUE(next.findChild<QLineEdit*>("auth.password")->text().isEmpty());

    // Nothing the user typed as a password and no token reached the log.
    const AuthSession held = *auth.session();
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(info.demoPassword) || line.contains("Not-the-pass1") ||
                     line.contains(held.accessToken) || line.contains(held.refreshToken))
            << line.toStdString();
    }
    bool out = false;
    session.signOut([&] { out = true; });
    ASSERT_TRUE(test::waitFor([&] { return out; }));
}

}  // namespace
}  // namespace qrd
