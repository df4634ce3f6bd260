// The forgotten-password road against a private local backend: the code is
// read from the server's store, the new password is set, the user ends
// signed out at sign-in, and the new password signs in without a forced
// change.
#include <gtest/gtest.h>

#include "app/core/preferences.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/auth/controllers/auth_change_password_controller.h"
#include "app/modules/auth/controllers/auth_forgot_password_controller.h"
#include "app/modules/auth/controllers/auth_otp_controller.h"
#include "app/modules/auth/controllers/auth_sign_in_controller.h"
#include "app/modules/auth/session_auth_actions.h"
#include "devserver/backend_client.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_scheduler.h"
#include "support/devserver_info.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::DevserverInfo;
using test::RecordingNavigator;

// A private backend on a loaded machine may take a while to answer.
template <class F>
bool waitFor(F done) {
    // One generous limit for all waits here. Callers assert on the result, since going on after a
    // wait that ran out would read half-finished state.
    return test::waitFor(done, 20000);
}

// Asks the server's admin side for the code that a user would get by mail. The address is
// percent-encoded because characters such as "+" have a meaning of their own in a query. A reply
// without "code" gives an empty string, which the caller's length check catches.
QString recoveryCode(const DevserverInfo& info, const QString& email) {
    return test::Backend(info)
        .admin("GET", "/recovery-code?email=" + QString::fromLatin1(QUrl::toPercentEncoding(email)))
        .json()
        .toObject()
        .value("code")
        .toString();
}

using PrivateServer = test::PrivateDevserver;

TEST(ResetFlow, TheCodeFromTheServerLeadsToANewPasswordThatSignsIn) {
    PrivateServer server;
    ASSERT_TRUE(server.start(qrd::test::kPinnedDemo));
    const QString email = QStringLiteral("newstarter@kestrel.test");
    // Meets all four password rules, so the change page lets it through to the server.
    const QString fresh = QStringLiteral("Quarry-Fresh-2031");

    // The client and the preferences are declared before the service, which keeps pointers to
    // them, so they outlive it.
    NetworkHttpClient http;
    MemoryPreferences prefs;
    AuthService auth({.backendUrl = server.info.url,
                      .publicKey = server.info.publicKey,
                      .auth = &http,
                      .rest = &http,
                      .preferences = &prefs,
                      .store = nullptr,
                      .scheduler = nullptr,
                      .nowSecs = {},
                      .hooks = {}});
    SessionAuthActions session(auth, http, server.info.url, server.info.publicKey);
    // Navigation is only recorded, so no page opens by itself: the test builds each next
    // controller from the step the last one left.
    RecordingNavigator nav;
    test::FakeScheduler clock;

    AuthForgotPasswordController forgot(session, nav);
    forgot.email.set(email);
    forgot.submit();
    // A refusal ends busy as well, so the wait shows that the answer came and the empty error
    // shows that it was a good one.
    ASSERT_TRUE(waitFor([&] { return !forgot.busy.get(); }));
    ASSERT_EQ(forgot.error.get(), "");
    ASSERT_EQ(nav.steps.size(), 1);
    EXPECT_EQ(nav.steps[0].route, "/auth/otp");

    AuthOtpController otp(session, nav, nav.steps[0].argument.toString(), clock);
    const QString code = recoveryCode(server.info, email);
    ASSERT_EQ(code.size(), 8) << code.toStdString();
    // A wrong code first: refused in the error band.
    otp.onCodeChanged(code == "00000000" ? "11111111" : "00000000");
    // The wrong code has eight digits too, so it passes the local length check and is refused by
    // the server. The choice of two values avoids hitting the real code by chance.
    otp.verify();
    ASSERT_TRUE(waitFor([&] { return !otp.busy.get(); }));
    EXPECT_TRUE(otp.hasError.get());
    EXPECT_FALSE(otp.error.get().isEmpty());
    otp.onCodeChanged(code);
    otp.verify();
    ASSERT_TRUE(waitFor([&] { return !otp.busy.get(); }));
    ASSERT_EQ(otp.error.get(), "");
    ASSERT_EQ(nav.steps.last(), (RecordingNavigator::Step{"replaceAll", "/auth/change-password", "forced"}));

    AuthChangePasswordController change(session, nav, true);
    change.newText.set(fresh);
    change.confirmText.set(fresh);
    change.submit();
    // Waits for the route and not for busy, because sign-in opens only after both the change and
    // the sign-out have finished.
    ASSERT_TRUE(waitFor([&] { return nav.steps.last().route == "/auth/sign-in"; }));
    EXPECT_EQ(change.error.get(), "");
    EXPECT_FALSE(auth.isSignedIn());

    AuthSignInController signIn(session, nav);
    signIn.email.set(email);
    // The old password has to fail now, and as a wrong password that counts.
    signIn.password.set(server.info.demoPassword);
    signIn.submit();
    ASSERT_TRUE(waitFor([&] { return !signIn.busy.get(); }));
    EXPECT_EQ(signIn.error.get(), "Invalid work email or password.");
    EXPECT_EQ(signIn.failedAttempts.get(), 1);

    signIn.password.set(fresh);
    signIn.submit();
    ASSERT_TRUE(waitFor([&] { return !signIn.busy.get(); }));
    EXPECT_EQ(signIn.error.get(), "");
    EXPECT_TRUE(auth.isSignedIn());
    // The must-change mark went to the server before the sign-out.
    EXPECT_EQ(nav.steps.last(), (RecordingNavigator::Step{"replaceAll", "/", {}}));
    // Waits for the sign-out because its callback writes to this local variable, which must still
    // exist when it runs.
    bool out = false;
    session.signOut([&] { out = true; });
    ASSERT_TRUE(waitFor([&] { return out; }));
}

}  // namespace
}  // namespace qrd
