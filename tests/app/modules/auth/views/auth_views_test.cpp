// The sign-in screens driven through their widgets, with a scripted session,
// plus screenshots of each screen in both themes, wide and narrow.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/auth/auth_fields.h"
#include "app/components/auth/auth_shell.h"
#include "app/components/auth/otp_input.h"
#include "app/components/common/page_router.h"
#include "app/components/shell/app_title_bar.h"
#include "app/core/motion.h"
#include "app/modules/auth/bindings/auth_bindings.h"
#include "app/modules/auth/views/auth_views.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_window.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

using namespace std::chrono_literals;
using test::FakeAuthActions;
using test::RecordingNavigator;

const QString kInvalid = QStringLiteral("Invalid work email or password.");

// Finds a widget by its object name, which makes those names a contract between the views and
// these tests. A missing one is reported by name.
template <class T = QWidget>
T* child(QWidget& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Qt gives a widget the keyboard focus only in the active window, so the focus checks depend on
// this wait. The default width is above 860 and gives the side-by-side layout.
void showActive(QWidget& w, QSize size = {1100, 760}) {
    w.resize(size);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Types into whichever widget has the focus, one key at a time.
void typeIntoFocus(const QString& text) {
    // The focused widget is looked up again for each key, because a code box passes the focus on
    // once it has its digit.
    for (QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

// An empty result means that no band is shown, which is how the tests check that a notice has
// gone.
QString bandText(QWidget& root) {
    auto* area = root.findChild<AuthNoticeArea*>();
    return area && area->band() ? area->band()->message() : QString();
}

// Animations are off so that a widget has its final state right after the event that changed it.
// The theme is set each time because it belongs to the whole application and other tests change
// it.
struct ViewTest : ::testing::Test {
    void SetUp() override {
        Motion::setAnimationsDisabled(true);
        AppTheme::applyToApplication(Brightness::light);
    }
    FakeAuthActions session;
    RecordingNavigator nav;
    test::FakeScheduler clock;
};

TEST_F(ViewTest, SignInCountsWrongPasswordsWarnsAndLocks) {
    AuthSignInController c(session, nav);
    AuthSignInView view(c);
    showActive(view);
    auto* email = child<QLineEdit>(view, "auth.email");
    auto* password = child<QLineEdit>(view, "auth.password");
    auto* submit = child<AuthButton>(view, "auth.submit");
    EXPECT_TRUE(email->hasFocus());
    // The spaces stay in the field; the trimmed address is what the session receives, as the check
    // after the loop shows.
    QTest::keyClicks(email, "  jane@kestrel.test ");
    QTest::keyClick(email, Qt::Key_Return);  // moves on without checking
    EXPECT_TRUE(password->hasFocus());
    EXPECT_TRUE(session.calls.isEmpty());
    QTest::keyClicks(password, "wrong");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    QStringList bands;
    for (int i = 0; i < 5; ++i) {
        // The answer arrives during the click, so the band can be read straight after it.
        session.answers.push_back(test::wrongPassword());
        QTest::mouseClick(submit, Qt::LeftButton);
        bands << bandText(view);
    }
    EXPECT_EQ(session.calls[0].args, (QStringList{"jane@kestrel.test", "wrong"}));
    EXPECT_EQ(bands[0], kInvalid);
    EXPECT_EQ(bands[2], "Invalid work email or password. You have 2 more tries before the account locks.");
    EXPECT_EQ(bands[3], "Invalid work email or password. You have 1 more try before the account locks.");
    EXPECT_EQ(bands[4], "Account locked after 5 failed attempts. Contact your Administrator.");
    EXPECT_EQ(view.findChild<AuthNoticeArea*>()->band()->tone(), AuthNoticeTone::error);
    // Both ways to submit are closed after the fifth failure, the button here and the Return key
    // below. The count of calls stays at 5.
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClick(password, Qt::Key_Return);  // the action key does nothing either
    EXPECT_EQ(session.count("signIn"), 5);
}

TEST_F(ViewTest, SignInFailuresThatAreNotWrongPasswordsDoNotCount) {
    AuthSignInController c(session, nav);
    AuthSignInView view(c);
    showActive(view);
    QTest::keyClicks(child<QLineEdit>(view, "auth.email"), "jane@kestrel.test");
    QTest::keyClicks(child<QLineEdit>(view, "auth.password"), "pw");
    auto* submit = child<AuthButton>(view, "auth.submit");
    // Three wrong passwords bring the warning up, so the later failures can show that it stays
    // beside their own message with its number unchanged.
    for (int i = 0; i < 3; ++i) {
        session.answers.push_back(test::wrongPassword());
        QTest::mouseClick(submit, Qt::LeftButton);
    }
    const QString network = "Cannot reach the server. Check your connection and try again.";
    // Taken from the front, one per click: network, then locked, then disabled.
    session.answers = {AuthOutcome::refused(AuthRefusalKind::network, network),
                       AuthOutcome::refused(AuthRefusalKind::locked, "Too many attempts. Wait a few minutes and try again."),
                       AuthOutcome::refused(AuthRefusalKind::disabled, "This account is not active. Contact your Administrator.")};
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(bandText(view), network + " You have 2 more tries before the account locks.");
    QTest::mouseClick(submit, Qt::LeftButton);
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(c.failedAttempts.get(), 3);
    EXPECT_EQ(bandText(view), "This account is not active. Contact your Administrator. You have 2 more tries before the account locks.");
    // The session's own `locked` refusal does not disable the button; five counted failures do.
    EXPECT_TRUE(submit->isEnabled());
}

TEST_F(ViewTest, SignInValidationFocusesTheFieldAtFault) {
    AuthSignInController c(session, nav);
    AuthSignInView view(c);
    showActive(view);
    auto* email = child<QLineEdit>(view, "auth.email");
    auto* password = child<QLineEdit>(view, "auth.password");
    // Starts in the password field, so the focus found in the address field afterwards was moved
    // there by the failed check.
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(bandText(view), "Enter your work email.");
    EXPECT_TRUE(email->hasFocus());
    QTest::keyClicks(email, "jane@kestrel.test");
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(bandText(view), "Enter your password.");
    EXPECT_TRUE(password->hasFocus());
    // The show/hide button reveals the password.
    auto* toggle = view.findChild<QAction*>("auth.password.toggle");
    ASSERT_NE(toggle, nullptr);
    // The tooltip names what the next click will do, so it changes together with the echo mode.
    EXPECT_EQ(toggle->toolTip(), "Show password");
    toggle->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(toggle->toolTip(), "Hide password");
}

TEST_F(ViewTest, PastingACodeWithAHyphenFillsEveryBoxAndVerifies) {
    AuthOtpController c(session, nav, "jane@kestrel.test", clock);
    AuthOtpView view(c);
    showActive(view);
    OtpInput* input = view.input();
    EXPECT_TRUE(input->box(0)->hasFocus());
    // The hyphen is dropped and the eight digits are spread from the first box on, although the
    // paste goes into the third. A full code is verified without a click on the button.
    QApplication::clipboard()->setText("1234-5678");
    input->box(2)->setFocus();
    QTest::keySequence(input->box(2), QKeySequence::Paste);
    QStringList boxes;
    for (int i = 0; i < 8; ++i) boxes << input->box(i)->text();
    EXPECT_EQ(boxes, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_TRUE(input->box(7)->hasFocus());
    EXPECT_EQ(session.calls, (QList<FakeAuthActions::Call>{{"verifyPasswordResetCode", {"jane@kestrel.test", "12345678"}}}));
}

TEST_F(ViewTest, PastingThreeDigitsIntoBoxSixFillsTheFirstThree) {
    AuthOtpController c(session, nav, "jane@kestrel.test", clock);
    AuthOtpView view(c);
    showActive(view);
    OtpInput* input = view.input();
    // The letter, the space and the hyphen are dropped, which leaves 4, 7 and 9. Boxes are
    // numbered from zero, so box(5) is the sixth, and the digits still start at the first.
    QApplication::clipboard()->setText("a4 7-9");
    input->box(5)->setFocus();
    QTest::keySequence(input->box(5), QKeySequence::Paste);
    QStringList boxes;
    for (int i = 0; i < 8; ++i) boxes << input->box(i)->text();
    EXPECT_EQ(boxes, (QStringList{"4", "7", "9", "", "", "", "", ""}));
    // The focus waits in the first empty box, ready for the rest of the code.
    EXPECT_TRUE(input->box(3)->hasFocus());
    EXPECT_EQ(c.code.get(), "479");
    EXPECT_TRUE(session.calls.isEmpty());
}

TEST_F(ViewTest, CodeScreenMasksTheAddressAndCountsDown) {
    AuthOtpController c(session, nav, "jane@x.com", clock);
    AuthOtpView view(c);
    showActive(view, {600, 800});
    EXPECT_EQ(child<QLabel>(view, "auth.subtitle")->text(),
              QString::fromUtf8("We sent an 8-digit code to j\u2022\u2022\u2022\u2022@x.com."));
    auto* countdown = child<QLabel>(view, "auth.countdown");
    auto* resend = child<AuthQuietButton>(view, "auth.resend");
    EXPECT_EQ(countdown->text(), "You can send another code in 01:00");
    clock.advance(1s);
    EXPECT_EQ(countdown->text(), "You can send another code in 00:59");
    // The countdown and the resend button take turns: one is hidden while the other is shown.
    EXPECT_TRUE(resend->isHidden());
    EXPECT_FALSE(child<AuthButton>(view, "auth.submit")->isEnabled());
    // With the second already passed this makes 60, the whole wait.
    clock.advance(59s);
    EXPECT_TRUE(countdown->isHidden());
    ASSERT_FALSE(resend->isHidden());
    // Three digits are typed first so that the resend has something to clear. They belong to the
    // old code, so the boxes are emptied and the focus returns to the first.
    view.input()->box(0)->setFocus();
    typeIntoFocus("123");
    EXPECT_TRUE(view.input()->box(3)->hasFocus());
    QTest::mouseClick(resend, Qt::LeftButton);
    EXPECT_EQ(view.input()->value(), "");
    EXPECT_TRUE(view.input()->box(0)->hasFocus());
    EXPECT_EQ(countdown->text(), "You can send another code in 01:00");
    EXPECT_EQ(session.count("sendPasswordResetCode"), 1);
}

TEST_F(ViewTest, WithoutAnAddressTheCodeScreenOffersNeitherVerifyNorResend) {
    AuthOtpController c(session, nav, "", clock);
    AuthOtpView view(c);
    showActive(view);
    EXPECT_EQ(child<QLabel>(view, "auth.subtitle")->text(), "We sent an 8-digit code to your registered contact.");
    EXPECT_EQ(bandText(view), AuthOtpController::noRecipientMessage);
    // Eight digits would start a verification by themselves, so this also shows that the missing
    // address stops the automatic one.
    view.input()->box(0)->setFocus();
    typeIntoFocus("12345678");
    EXPECT_FALSE(child<AuthButton>(view, "auth.submit")->isEnabled());
    clock.advance(60s);
    auto* resend = child<AuthQuietButton>(view, "auth.resend");
    // Shown but not enabled: the end of the countdown decides the first, the address the second.
    ASSERT_FALSE(resend->isHidden());
    EXPECT_FALSE(resend->isEnabled());
    QTest::mouseClick(resend, Qt::LeftButton);
    EXPECT_TRUE(session.calls.isEmpty());
    EXPECT_EQ(bandText(view), AuthOtpController::noRecipientMessage);
}

TEST_F(ViewTest, AWrongCodeTurnsTheBoxesRedUntilTheCodeChanges) {
    AuthOtpController c(session, nav, "jane@x.com", clock);
    AuthOtpView view(c);
    showActive(view);
    session.answers.push_back(AuthOutcome::refused(AuthRefusalKind::invalidCredentials, "Token has expired or is invalid"));
    view.input()->box(0)->setFocus();
    // The eighth digit sends the code, so the refusal is already on screen when the call is
    // counted.
    typeIntoFocus("87654321");
    EXPECT_EQ(session.count("verifyPasswordResetCode"), 1);
    EXPECT_TRUE(view.input()->hasError());
    EXPECT_EQ(bandText(view), "Token has expired or is invalid");
    EXPECT_EQ(view.findChild<AuthNoticeArea*>()->band()->tone(), AuthNoticeTone::error);
    // Removing one digit is enough to clear the red boxes and the band.
    QTest::keyClick(view.input()->box(7), Qt::Key_Backspace);
    EXPECT_FALSE(view.input()->hasError());
    EXPECT_EQ(bandText(view), "");
    // Filling the last box again makes the code complete and sends it a second time. No answer is
    // queued for this one, so it succeeds.
    QTest::keyClicks(view.input()->box(7), "1");
    EXPECT_EQ(session.count("verifyPasswordResetCode"), 2);
}

TEST_F(ViewTest, ChangePasswordChecklistMismatchAndSave) {
    AuthChangePasswordController c(session, nav, true);
    AuthChangePasswordView view(c);
    showActive(view);
    EXPECT_EQ(view.shell()->backLink(), nullptr);
    auto* fresh = child<QLineEdit>(view, "field.new_password");
    auto* confirm = child<QLineEdit>(view, "field.confirm_password");
    auto* save = child<AuthButton>(view, "auth.submit");
    auto* checklist = view.findChild<PolicyChecklist*>();
    EXPECT_TRUE(fresh->hasFocus());
    QTest::keyClicks(fresh, "abc");
    // The sign in front of each label tells whether the rule is met: "abc" has its lowercase
    // letter and misses the other three.
    EXPECT_EQ(checklist->shown(), (QStringList{"-At least 8 characters", "-An uppercase letter", "+A lowercase letter", "-A number"}));
    QTest::keyClicks(confirm, "abd");
    auto* mismatch = child<QLabel>(view, "field.confirm_password.error");
    EXPECT_TRUE(mismatch->isVisible());
    EXPECT_EQ(mismatch->text(), "Passwords do not match");
    // The line is drawn in the scheme's error colour.
    {
        // Looks at the painted pixels, because the text alone would not show that a style sheet or
        // palette had changed its colour.
        const QImage line = mismatch->grab().toImage();
        const QColor error = AppThemeContext::scheme(&view).error;
        int inError = 0;
        for (int y = 0; y < line.height(); ++y) {
            for (int x = 0; x < line.width(); ++x) {
                const QColor px = line.pixelColor(x, y);
                // Adds 1 for a pixel whose three channel differences sum to less than 40.
                // Differences of 10, 10 and 10 give 30 and count; 15, 15 and 15 give 45 and do
                // not. The margin lets in slightly blended edges of the letters.
                inError += std::abs(px.red() - error.red()) + std::abs(px.green() - error.green()) +
                               std::abs(px.blue() - error.blue()) <
                           40;
            }
        }
        // Asks for more than a few pixels, so that a stray match is not taken for text.
        EXPECT_GT(inError, 10);
    }
    fresh->clear();
    // Eleven characters with both cases and digits, so all four rules are met and the button can
    // be enabled.
    QTest::keyClicks(fresh, "Quarry-2024");
    confirm->clear();
    QTest::keyClicks(confirm, "Quarry-2024");
    EXPECT_FALSE(mismatch->isVisible());
    ASSERT_TRUE(save->isEnabled());
    // Return in the confirmation field saves as the button would.
    QTest::keyClick(confirm, Qt::Key_Return);
    EXPECT_EQ(session.calls.first(), (FakeAuthActions::Call{"changePassword", {"Quarry-2024"}}));
    EXPECT_EQ(session.signOuts, 1);
    EXPECT_EQ(nav.steps.last(), (RecordingNavigator::Step{"replaceAll", "/auth/sign-in", {}}));
}

TEST_F(ViewTest, TheRoadThroughTheRouterEndsAtSignInWithNobodySignedIn) {
    // Here the pages come from the real routes and bindings. They find the session, navigator and
    // scheduler in this registry, so all three have to be put in before the first page opens.
    Registry registry;
    QStackedWidget stack;
    PageRouter router(&stack, registry);
    registry.put<AuthActions>(std::make_unique<FakeAuthActions>());
    // The cast holds because the line above registered exactly this type. It gives access to the
    // fake's own `signedIn`.
    auto& fake = static_cast<FakeAuthActions&>(registry.find<AuthActions>());
    registry.put<AuthNavigator>(std::make_unique<PageRouterNavigator>(router));
    registry.put<Scheduler>(std::make_unique<test::FakeScheduler>());
    addAuthRoutes(router);
    showActive(stack);
    router.offAllNamed(Routes::signIn);
    // A mark on this first controller: if the count is 0 at the end of the road, the last sign-in
    // page got a new one.
    registry.find<AuthSignInController>().failedAttempts.set(2);
    QTest::mouseClick(child<QPushButton>(stack, "auth.forgot"), Qt::LeftButton);
    // Lets queued events run before the route is read; the same is done after each later step.
    QCoreApplication::processEvents();
    ASSERT_EQ(router.current.get(), "/auth/forgot-password");
    // Searched from the current page and not from the stack, because the sign-in page is still
    // below and has widgets with the same names.
    QTest::keyClicks(child<QLineEdit>(*router.currentPage(), "auth.email"), "jane@kestrel.test");
    QTest::mouseClick(child<QPushButton>(*router.currentPage(), "auth.submit"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(router.current.get(), "/auth/otp");
    // Sign-in, forgotten password and code page: the first two steps are pushed on top of each
    // other.
    EXPECT_EQ(router.depth(), 3);
    router.currentPage()->findChild<OtpInput*>()->box(0)->setFocus();
    typeIntoFocus("12345678");
    QCoreApplication::processEvents();
    ASSERT_EQ(router.current.get(), "/auth/change-password");
    // A verified code replaces the whole stack. The removed pages take their controllers with
    // them, which the registry check below confirms.
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.arguments(), QVariant("forced"));
    EXPECT_FALSE(registry.isRegistered<AuthSignInController>());
    QTest::keyClicks(child<QLineEdit>(*router.currentPage(), "field.new_password"), "Quarry-2024");
    QTest::keyClicks(child<QLineEdit>(*router.currentPage(), "field.confirm_password"), "Quarry-2024");
    QTest::mouseClick(child<QPushButton>(*router.currentPage(), "auth.submit"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(router.current.get(), "/auth/sign-in");
    EXPECT_EQ(router.depth(), 1);
    EXPECT_FALSE(fake.signedIn);
    EXPECT_EQ(registry.find<AuthSignInController>().failedAttempts.get(), 0);  // a new page, a new count
}

TEST_F(ViewTest, ShellIsSideBySideFrom860AndStacksBelow) {
    AuthSignInController c(session, nav);
    AuthSignInView view(c);
    // Tests the limit from both sides: 860 is the narrowest side-by-side width and 859 already
    // stacks.
    view.resize(860, 700);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.shell()->sideBySide());
    EXPECT_EQ(view.shell()->brandPanel()->height(), 700);
    // 860 * 5 / 9 is 477 in integer arithmetic; the tolerance of 2 allows for rounding in the
    // layout.
    EXPECT_NEAR(view.shell()->brandPanel()->width(), 860 * 5 / 9, 2);
    view.resize(859, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.shell()->sideBySide());
    // Stacked, the brand panel has a fixed height of 280 and no longer fills the window's 700.
    EXPECT_EQ(view.shell()->brandPanel()->height(), 280);
    EXPECT_LE(view.shell()->form()->width(), 400);
    EXPECT_EQ(view.shell()->backLink(), nullptr);
}

// Adds a theme and a width to the view fixture, so its set-up still runs before each combination.
struct Screens : ViewTest, ::testing::WithParamInterface<std::tuple<Brightness, int>> {};

TEST_P(Screens, GrabEachScreen) {
    const auto [brightness, width] = GetParam();
    AppTheme::applyToApplication(brightness);
    // Gives "dark_560.png", for example, so the sign-in screen is saved as
    // "auth_sign_in_dark_560.png" and no combination overwrites another.
    const QString suffix = QStringLiteral("%1_%2.png").arg(brightness == Brightness::dark ? "dark" : "light").arg(width);
    // The narrow window is taller because the brand panel sits above the form there.
    const QSize size(width, width >= 860 ? 720 : 900);
    // The screens as the program shows them: in the frame with its caption strip.
    test::FakeWindowPort window;
    // Saves the picture under its name and also returns it, so a caller can check single pixels.
    auto grab = [&](QWidget& view, const QString& name) {
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
        QImage img = view.grab().toImage();
        EXPECT_TRUE(img.save(test::artefactPath("auth_" + name + "_" + suffix)));
        return img;
    };
    {
        AuthSignInController c(session, nav);
        // The state is set on the controller directly, which shows the screen after three failures
        // without sending anything.
        c.email.set("jane@kestrel.test");
        c.error.set(kInvalid);
        c.failedAttempts.set(3);
        AuthSignInView view(c, &window);
        QImage img = grab(view, "sign_in");
        ASSERT_NE(view.findChild<WindowCaptionStrip*>(), nullptr);
        // The brand panel's primary fill at its top left, under the caption strip.
        EXPECT_EQ(img.pixelColor(4, 32 + 4).rgb(), AppThemeContext::scheme(&view).primary.rgb());
    }
    {
        AuthOtpController c(session, nav, "jane@kestrel.test", clock);
        AuthOtpView view(c, &window);
        grab(view, "otp");
    }
    {
        AuthChangePasswordController c(session, nav, false);
        // Too short, without a number and different from the confirmation, so the picture shows
        // unmet rules and the mismatch line together.
        c.newText.set("Quarry");
        c.confirmText.set("Quar");
        AuthChangePasswordView view(c, &window);
        grab(view, "change_password");
    }
    // The theme outlives this test, so it is put back to light for whatever runs next.
    AppTheme::applyToApplication(Brightness::light);
}

// Two themes by two widths make four runs. 1200 shows the side-by-side layout and 560 the stacked
// one.
INSTANTIATE_TEST_SUITE_P(ThemesAndWidths, Screens,
                         ::testing::Combine(::testing::Values(Brightness::light, Brightness::dark),
                                            ::testing::Values(1200, 560)));

}  // namespace
}  // namespace qrd
