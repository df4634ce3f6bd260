/*
 * Drives the four auth controllers without widgets. A test sets the input fields and calls the
 * action; the fake session records the call and takes its answer from a queue, and the recording
 * navigator keeps the resulting route steps. With nothing queued the call succeeds, and with
 * `hold` set the answer waits for `release()`, which makes the busy state visible. The countdown
 * tests move a fake clock, so no real time passes.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/modules/auth/controllers/auth_change_password_controller.h"
#include "app/modules/auth/controllers/auth_forgot_password_controller.h"
#include "app/modules/auth/controllers/auth_otp_controller.h"
#include "app/modules/auth/controllers/auth_sign_in_controller.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_scheduler.h"

namespace qrd {
namespace {

using namespace std::chrono_literals;
using test::FakeAuthActions;
using test::RecordingNavigator;
using Step = RecordingNavigator::Step;

const QString kInvalid = QStringLiteral("Invalid work email or password.");

// The session and navigator are declared before the controller because it takes references to
// them: members are built in this order and destroyed in reverse.
struct SignInTest : ::testing::Test {
    FakeAuthActions session;
    RecordingNavigator nav;
    AuthSignInController c{session, nav};
    // The defaults pass the field checks, so a plain fill() followed by submit() reaches the
    // session.
    void fill(const QString& e = "jane@kestrel.test", const QString& p = "secret") {
        c.email.set(e);
        c.password.set(p);
    }
};

TEST_F(SignInTest, ChecksTheFieldsInOrderAndSendsNothingUntilTheyPass) {
    // Cleared in each round, so a size of 1 means that this one submit asked for focus exactly
    // once.
    QSignalSpy focus(&c, &AuthSignInController::focusRequested);
    struct Case {
        QString email, password, message;
        AuthSignInController::Field field;
    };
    // An address of spaces counts as empty and gets the "Enter" sentence, not the one about its
    // form. The password is left empty only where the address is good, which shows that the
    // address is checked first.
    for (const Case& k : {Case{"   ", "x", "Enter your work email.", AuthSignInController::Field::email},
                          Case{"jane@kestrel", "x", "That does not look like an email address.",
                               AuthSignInController::Field::email},
                          Case{"ja@ne@kestrel.test", "x", "That does not look like an email address.",
                               AuthSignInController::Field::email},
                          Case{"jane doe@kestrel.test", "x", "That does not look like an email address.",
                               AuthSignInController::Field::email},
                          Case{"jane@kestrel.test", "", "Enter your password.", AuthSignInController::Field::password}}) {
        focus.clear();
        fill(k.email, k.password);
        c.submit();
        EXPECT_EQ(c.error.get(), k.message) << k.email.toStdString();
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus[0][0].value<AuthSignInController::Field>(), k.field);
    }
    // Checked after the loop, so it covers all five submits together.
    EXPECT_TRUE(session.calls.isEmpty());
}

TEST_F(SignInTest, SendsTheTrimmedAddressAndThePasswordAsTyped) {
    // The address loses its spaces and tab. The two spaces of the password are sent unchanged and
    // do not count as an empty field.
    fill("  jane@kestrel.test \t", "  ");
    c.submit();
    ASSERT_EQ(session.calls.size(), 1);
    EXPECT_EQ(session.calls[0].args, (QStringList{"jane@kestrel.test", "  "}));
}

TEST_F(SignInTest, CountsWrongPasswordsWarnsAtThreeAndFourAndLocksAtFive) {
    fill();
    QStringList notices;
    for (int i = 1; i <= 5; ++i) {
        // The fake answers within submit(), so the notice and the count can be read on the next
        // line without waiting.
        session.answers.push_back(test::wrongPassword());
        c.submit();
        // A missing notice becomes an empty message, which then fails the comparisons below
        // without an empty optional being read.
        notices << c.notice().value_or(auth_rules::Notice{}).message;
        EXPECT_EQ(c.failedAttempts.get(), i);
    }
    EXPECT_EQ(notices[0], kInvalid);
    EXPECT_EQ(notices[2], kInvalid + " You have 2 more tries before the account locks.");
    EXPECT_EQ(notices[3], kInvalid + " You have 1 more try before the account locks.");
    EXPECT_EQ(notices[4], "Account locked after 5 failed attempts. Contact your Administrator.");
    EXPECT_EQ(c.notice()->tone, AuthNoticeTone::error);
    EXPECT_TRUE(c.locked());
    // Locked: nothing more is sent.
    c.submit();
    // Still 5: the sixth submit was stopped in the controller.
    EXPECT_EQ(session.count("signIn"), 5);
    // The way to the forgotten password stays open.
    c.forgotPassword();
    EXPECT_EQ(nav.steps, (QList<Step>{{"push", "/auth/forgot-password", {}}}));
}

TEST_F(SignInTest, OnlyWrongCredentialsCount) {
    fill();
    // Two wrong passwords first, so the loop can show that other refusals neither raise the count
    // nor reset it.
    session.answers = {test::wrongPassword(), test::wrongPassword()};
    c.submit();
    c.submit();
    for (auto [kind, message] : {std::pair{AuthRefusalKind::network,
                                           QStringLiteral("Cannot reach the server. Check your connection and try again.")},
                                 std::pair{AuthRefusalKind::locked,
                                           QStringLiteral("Too many attempts. Wait a few minutes and try again.")},
                                 std::pair{AuthRefusalKind::disabled,
                                           QStringLiteral("This account is not active. Contact your Administrator.")},
                                 std::pair{AuthRefusalKind::unknown, QStringLiteral("Something else.")}}) {
        session.answers.push_back(AuthOutcome::refused(kind, message));
        // The `locked` refusal comes from the session and is not the controller's own lock: the
        // next round still gets its answer and shows its message.
        c.submit();
        EXPECT_EQ(c.failedAttempts.get(), 2);
        EXPECT_EQ(c.error.get(), message);
        EXPECT_FALSE(c.busy.get());
    }
}

TEST_F(SignInTest, AnUnexpectedFailureEndsBusyAndSaysSoInASentence) {
    fill();
    // A refusal carries a sentence for the user and is shown as it is. The text of a failure, here
    // "socket closed", is replaced by the fixed message.
    session.answers.push_back(AuthOutcome::failed("socket closed"));
    c.submit();
    EXPECT_FALSE(c.busy.get());
    EXPECT_EQ(c.error.get(), AuthSignInController::brokenMessage);
    EXPECT_EQ(c.failedAttempts.get(), 0);
    EXPECT_TRUE(nav.steps.isEmpty());
}

TEST_F(SignInTest, BusyRefusesASecondSubmitAndSuccessResetsAndOpensTheShell) {
    fill();
    session.answers = {test::wrongPassword(), test::wrongPassword()};
    c.submit();
    c.submit();
    // The third attempt finds no queued answer and will succeed, but stays pending until
    // release(). The submit made meanwhile is dropped, so the count of calls is 3, not 4.
    session.hold = true;
    c.submit();
    EXPECT_TRUE(c.busy.get());
    c.submit();
    EXPECT_EQ(session.count("signIn"), 3);
    session.release();
    EXPECT_FALSE(c.busy.get());
    EXPECT_EQ(c.failedAttempts.get(), 0);
    // Success wipes the password and keeps the address.
    EXPECT_EQ(c.password.get(), "");
    EXPECT_EQ(c.email.get(), "jane@kestrel.test");
    EXPECT_EQ(nav.steps, (QList<Step>{{"replaceAll", "/", {}}}));
}

TEST_F(SignInTest, AnAccountThatMustChangeItsPasswordGoesToTheForcedChange) {
    fill();
    // The sign-in itself succeeds here too; the flag changes only where it leads, with "forced"
    // passed on as the route argument.
    session.mustChange = true;
    c.submit();
    EXPECT_EQ(nav.steps, (QList<Step>{{"replaceAll", "/auth/change-password", "forced"}}));
}

TEST_F(SignInTest, AnAnswerAfterThePageClosedIsIgnored) {
    // Made on the heap so it can be deleted while its request is pending. The release then
    // delivers the answer with the controller gone, and it must neither touch the freed object nor
    // navigate.
    auto* page = new AuthSignInController(session, nav);
    page->email.set("jane@kestrel.test");
    page->password.set("pw");
    session.hold = true;
    page->submit();
    delete page;
    session.release();
    EXPECT_TRUE(nav.steps.isEmpty());
}

TEST(ForgotPassword, EmptyAddressIsRefusedAndAnAnswerOpensTheCodePage) {
    FakeAuthActions session;
    RecordingNavigator nav;
    AuthForgotPasswordController c(session, nav);
    c.email.set("  ");
    c.submit();
    EXPECT_EQ(c.error.get(), "Enter your work email.");
    EXPECT_TRUE(session.calls.isEmpty());

    c.email.set(" jane@kestrel.test ");
    // The refusals run on one controller in a row, so each submit also has to replace the error
    // that the one before it left.
    session.answers.push_back(AuthOutcome::refused(AuthRefusalKind::unknown,
                                                   "We could not send the code just now. Try again in a moment."));
    c.submit();
    EXPECT_EQ(c.error.get(), "We could not send the code just now. Try again in a moment.");
    EXPECT_TRUE(nav.steps.isEmpty());

    session.answers.push_back(AuthOutcome::failed("boom"));
    c.submit();
    EXPECT_EQ(c.error.get(), AuthForgotPasswordController::brokenMessage);
    EXPECT_FALSE(c.busy.get());

    session.hold = true;
    c.submit();
    EXPECT_TRUE(c.busy.get());
    // The old error goes as soon as a new request starts, before its answer is known.
    EXPECT_EQ(c.error.get(), "");
    c.submit();  // busy: ignored
    session.release();
    EXPECT_FALSE(c.busy.get());
    // The refused, the failed and the held request. The blank address and the submit while busy
    // were not sent.
    EXPECT_EQ(session.count("sendPasswordResetCode"), 3);
    EXPECT_EQ(session.calls.last().args, QStringList{"jane@kestrel.test"});
    // The trimmed address travels as the route argument, which the code page takes as its
    // recipient.
    EXPECT_EQ(nav.steps, (QList<Step>{{"push", "/auth/otp", "jane@kestrel.test"}}));
}

// Holds no controller because the countdown starts in its constructor and the recipient differs
// between tests. A test's local controller is destroyed before the clock it uses.
struct OtpTest : ::testing::Test {
    FakeAuthActions session;
    RecordingNavigator nav;
    test::FakeScheduler clock;
};

TEST_F(OtpTest, CountsDownOncePerSecondAndStopsTheTimerAfterZero) {
    AuthOtpController c(session, nav, "jane@kestrel.test", clock);
    EXPECT_EQ(c.secondsLeft.get(), 60);
    EXPECT_FALSE(c.canResend());
    clock.advance(1s);
    EXPECT_EQ(c.secondsLeft.get(), 59);
    clock.advance(59s);
    EXPECT_EQ(c.secondsLeft.get(), 0);
    EXPECT_TRUE(c.canResend());
    // At zero one tick is still scheduled. It runs at second 61, finds nothing left to count and
    // ends the timer.
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(1s);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(OtpTest, ResendRestartsTheCountdownAndAsksOnce) {
    AuthOtpController c(session, nav, "jane@kestrel.test", clock);
    c.resend();  // too early
    EXPECT_EQ(session.count("sendPasswordResetCode"), 0);
    // At exactly 60 seconds the first countdown still has its last tick pending. The resend has to
    // replace that timer, since a second one beside it would take two off per second.
    clock.advance(60s);
    c.resend();
    EXPECT_EQ(c.secondsLeft.get(), 60);
    EXPECT_EQ(session.calls, (QList<FakeAuthActions::Call>{{"sendPasswordResetCode", {"jane@kestrel.test"}}}));
    EXPECT_EQ(clock.pending(), 1u);  // only one countdown runs
    clock.advance(1s);
    EXPECT_EQ(c.secondsLeft.get(), 59);
}

TEST_F(OtpTest, AFailedResendIsShownAndTheCountdownRuns) {
    AuthOtpController c(session, nav, "jane@kestrel.test", clock);
    clock.advance(60s);
    // The new wait starts with the request and not with its success, so a failed resend also has
    // to wait again.
    session.answers.push_back(AuthOutcome::failed("timeout"));
    c.resend();
    EXPECT_EQ(c.error.get(), AuthOtpController::resendBrokenMessage);
    clock.advance(1s);
    EXPECT_EQ(c.secondsLeft.get(), 59);
}

TEST_F(OtpTest, VerifiesEightDigitsShowsAWrongCodeAndClearsItOnTheNextChange) {
    AuthOtpController c(session, nav, "jane@kestrel.test", clock);
    // One digit short of eight, so verify() sends nothing.
    c.onCodeChanged("1234567");
    c.verify();
    EXPECT_TRUE(session.calls.isEmpty());
    c.onCodeChanged("12345678");
    session.answers.push_back(AuthOutcome::refused(AuthRefusalKind::invalidCredentials,
                                                   "That code has expired. Request a new one."));
    c.verify();
    EXPECT_TRUE(c.hasError.get());
    EXPECT_EQ(c.error.get(), "That code has expired. Request a new one.");
    // The refused code stays in place to be corrected; the next change clears both the flag and
    // the message.
    EXPECT_EQ(c.code.get(), "12345678");
    c.onCodeChanged("1234567");
    EXPECT_FALSE(c.hasError.get());
    EXPECT_EQ(c.error.get(), "");
    c.onCodeChanged("12345679");
    session.hold = true;
    c.verify();
    EXPECT_TRUE(c.busy.get());
    c.verify();
    session.release();
    EXPECT_EQ(session.count("verifyPasswordResetCode"), 2);
    EXPECT_EQ(session.calls.last().args, (QStringList{"jane@kestrel.test", "12345679"}));
    EXPECT_EQ(nav.steps, (QList<Step>{{"replaceAll", "/auth/change-password", "forced"}}));
    // Success stops the countdown although the controller still exists at this point.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(OtpTest, WithoutAnAddressNothingIsSentAndTheScreenSaysWhy) {
    AuthOtpController c(session, nav, "", clock);
    EXPECT_EQ(c.sentTo(), "your registered contact");
    EXPECT_EQ(c.maskedRecipient(), "your registered contact");
    EXPECT_EQ(c.error.get(), AuthOtpController::noRecipientMessage);
    c.onCodeChanged("12345678");
    EXPECT_FALSE(c.canVerify());
    c.verify();
    // Past the end of the countdown, so what still blocks the resend is the missing address and
    // not the wait.
    clock.advance(61s);
    EXPECT_FALSE(c.canResend());
    c.resend();
    EXPECT_TRUE(session.calls.isEmpty());
    EXPECT_EQ(c.error.get(), AuthOtpController::noRecipientMessage);
}

TEST_F(OtpTest, ClosingThePageStopsTheCountdown) {
    {
        // The inner scope ends the controller's life while the clock goes on, so a tick left
        // behind would still be counted.
        AuthOtpController c(session, nav, "jane@kestrel.test", clock);
        EXPECT_EQ(clock.pending(), 1u);
    }
    EXPECT_EQ(clock.pending(), 0u);
}

// The controller's third argument differs between tests, so each test builds its own.
struct ChangeTest : ::testing::Test {
    FakeAuthActions session;
    RecordingNavigator nav;
};

TEST_F(ChangeTest, MatchAndMismatchRules) {
    AuthChangePasswordController c(session, nav, true);
    EXPECT_FALSE(c.showMismatch());
    c.newText.set("Abcdefg1");
    EXPECT_FALSE(c.showMismatch());  // nothing confirmed yet
    c.confirmText.set("abcdefg1");
    EXPECT_TRUE(c.showMismatch());
    // The comparison is exact: a trailing space is a mismatch and is not trimmed away.
    c.confirmText.set("Abcdefg1 ");
    EXPECT_TRUE(c.showMismatch());
    c.confirmText.set("Abcdefg1");
    EXPECT_FALSE(c.showMismatch());
    EXPECT_TRUE(c.canSubmit());
    // An empty confirmation hides the mismatch, an empty new password does not.
    c.newText.set("");
    c.confirmText.set("x");
    EXPECT_TRUE(c.showMismatch());
    c.newText.set("abcdefg1");
    c.confirmText.set("abcdefg1");
    EXPECT_FALSE(c.canSubmit());  // matches, misses a rule
    c.submit();
    EXPECT_TRUE(session.calls.isEmpty());
}

TEST_F(ChangeTest, ARefusalStaysOnThePageWithBothFields) {
    AuthChangePasswordController c(session, nav, false);
    c.newText.set("Abcdefg1");
    c.confirmText.set("Abcdefg1");
    session.answers.push_back(AuthOutcome::refused(AuthRefusalKind::unknown,
                                                   "The new password must be different from the current one."));
    c.submit();
    EXPECT_EQ(c.error.get(), "The new password must be different from the current one.");
    EXPECT_FALSE(c.busy.get());
    EXPECT_EQ(c.newText.get(), "Abcdefg1");
    // A refused change must not end the session, or the user could not try again from this page.
    EXPECT_EQ(session.signOuts, 0);
    session.answers.push_back(AuthOutcome::failed("boom"));
    c.submit();
    EXPECT_EQ(c.error.get(), AuthChangePasswordController::brokenMessage);
    EXPECT_TRUE(nav.steps.isEmpty());
}

TEST_F(ChangeTest, SuccessWaitsForTheSignOutThenOpensSignIn) {
    AuthChangePasswordController c(session, nav, false);
    c.newText.set("Abcdefg1");
    c.confirmText.set("Abcdefg1");
    // Keeps the sign-out's callback in `heldSignOut`, which opens the gap between the saved
    // password and the finished sign-out.
    session.holdSignOut = true;
    c.submit();
    EXPECT_EQ(session.calls[0], (FakeAuthActions::Call{"changePassword", {"Abcdefg1"}}));
    EXPECT_EQ(session.signOuts, 1);
    EXPECT_TRUE(c.busy.get());
    EXPECT_TRUE(nav.steps.isEmpty());  // not before the sign-out finished
    c.submit();
    // Busy lasts through both steps, so a second submit in the gap does not change the password
    // again.
    EXPECT_EQ(session.count("changePassword"), 1);
    session.heldSignOut();
    EXPECT_FALSE(c.busy.get());
    EXPECT_EQ(nav.steps, (QList<Step>{{"replaceAll", "/auth/sign-in", {}}}));
}

}  // namespace
}  // namespace qrd
