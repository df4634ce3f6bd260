/*
 * Feeds links to a DeepLinkService and checks the page and message it ends on. The session side is
 * a fake whose fields a test sets directly, and the port records routes and messages instead of
 * showing them. A link is offered to the session, the service then looks for a session that
 * matches it, has it established and picks a route. Waiting happens in virtual time, so the
 * twenty-second limit is tested without delay.
 */
#include "app/data/services/deep_link_service.h"

#include <gtest/gtest.h>

#include "fakes/fake_deep_link_port.h"
#include "fakes/fake_scheduler.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

// Answers at once with whatever the test has set, so a link whose session is already held is
// settled before handle() returns.
struct FakeLinkSession final : LinkSession {
    bool held = false;
    QString token;
    std::optional<QString> failure;
    // Passed along with the failure; the test of the inactive account sets it where the failure
    // text is to appear in the message.
    bool userFacing = false;
    int established = 0;
    QMap<QString, QString> offered;
    void offer(const QMap<QString, QString>& params) override { offered = params; }
    bool hasSession() const override { return held; }
    QString accessToken() const override { return token; }
    void establish(std::function<void(std::optional<QString>, bool)> done) override {
        ++established;
        done(failure, userFacing);
    }
};

// The link service is built from the other three members, so it has to be declared after them.
struct DeepLinks : ::testing::Test {
    test::RecordingDeepLinkPort port;
    FakeLinkSession session;
    test::FakeScheduler clock;
    DeepLinkService links{session, port, &clock};
};

TEST_F(DeepLinks, AnErrorInTheFragmentWithACodeInTheQueryLandsOnSignInWithTheDescription) {
    // The error outranks the code: no session is set up for it. The plus signs of the description
    // come out as spaces.
    links.init({"qrd", "qrd://auth?code=abc#error=access_denied&error_description=Email+link+is+invalid+or+has+expired"});
    EXPECT_TRUE(links.routed());
    EXPECT_EQ(port.routes, QStringList{"/auth/sign-in"});
    EXPECT_EQ(port.snacks, QStringList{"That link did not work: Email link is invalid or has expired"});
    EXPECT_EQ(session.established, 0);
}

TEST_F(DeepLinks, RecoveryAndInviteLandOnTheForcedChangeAndOtherLinksOnTheShell) {
    session.held = true;
    session.token = "t1";
    links.handle(QUrl("qrd://auth#access_token=t1&refresh_token=r1&type=recovery"));
    links.handle(QUrl("qrd://auth#access_token=t1&refresh_token=r1&type=invite"));
    links.handle(QUrl("qrd://auth#access_token=t1&refresh_token=r1"));
    EXPECT_EQ(port.routes, (QStringList{"/auth/change-password forced", "/auth/change-password forced", "/"}));
    EXPECT_EQ(session.offered.value("refresh_token"), "r1");
    // The port is shown once for each of the three links, whatever page they lead to.
    EXPECT_EQ(port.shown, 3);
}

TEST_F(DeepLinks, ALinkWhoseSessionNeverArrivesLandsOnSignInAfterTwentySeconds) {
    test::LogCapture log;
    links.handle(QUrl("qrd://auth?code=abc"));
    // 19.9 seconds pass with no route, and the last 0.1 brings the total to twenty, so the limit
    // is neither early nor late.
    clock.advance(std::chrono::milliseconds(19900));
    EXPECT_TRUE(port.routes.isEmpty());
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(port.routes, QStringList{"/auth/sign-in"});
    EXPECT_TRUE(log.contains("deep link: no session arrived"));
    // Giving up must also stop the waiting, or a timer would go on looking for the session.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(DeepLinks, TheSessionOfAnotherTokenIsNotTakenForTheLinks) {
    session.held = true;
    session.token = "old";
    // A session is held, but with the token "old"; taking it would open the forced change for the
    // wrong sign-in.
    links.handle(QUrl("qrd://auth#access_token=new&type=recovery"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(port.routes.isEmpty());
    session.token = "new";
    // The wait is still running, and a matching token is noticed within 100 milliseconds.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(port.routes, QStringList{"/auth/change-password forced"});
}

TEST_F(DeepLinks, AnInactiveAccountLandsOnSignInWithItsSentence) {
    session.held = true;
    session.token = "t";
    session.failure = "This account is not active. Contact your Administrator.";
    session.userFacing = true;
    links.handle(QUrl("qrd://auth#access_token=t&type=invite"));
    EXPECT_EQ(port.routes, QStringList{"/auth/sign-in"});
    EXPECT_EQ(port.snacks, QStringList{"That link did not work: This account is not active. Contact your Administrator."});
}

TEST_F(DeepLinks, OtherLinksAndArgumentsAreIgnoredAndLeaveNavigationToTheSplash) {
    // The scheme is right but this is not an auth link, so routed() stays false and the splash
    // goes on to navigate.
    links.init({"qrd", "--hidden", "qrd://open?site=1"});
    EXPECT_FALSE(links.routed());
    links.acceptArguments({"qrd", "https://example.test/page"});
    EXPECT_TRUE(port.routes.isEmpty());
    session.held = true;
    session.token = "x";
    // The same call that ignored a foreign address acts on an auth link, and with no type given it
    // leads to the shell.
    links.acceptArguments({"qrd", "qrd://auth#access_token=x"});
    EXPECT_EQ(port.routes, QStringList{"/"});
    EXPECT_TRUE(links.routed());
}

}  // namespace
}  // namespace qrd
