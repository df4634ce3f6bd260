// The session service seen as SessionControl, over a sign-in service in
// miniature and virtual time.
#include "app/data/services/auth_session_control.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "app/core/preferences.h"
#include "app/data/services/auth_service.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"

namespace qrd {
namespace {

using fakes::FakeHttpClient;

// Serves both shapes the rule needs: an object for a session and an array for a list of rows.
// Anything that is not an array is written as an object.
QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// Builds a token of three parts joined by dots, header and claims each as compact JSON in
// base64url without padding. The third part is the same for all claims, so such a token suits only
// code that reads the claims without checking the signature.
QString jwt(const QJsonObject& claims) {
    auto part = [](const QJsonObject& o) {
        return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part({{"alg", "HS256"}}) + "." + part(claims) + ".c2ln";
}

// The rule builds its answers from claims and profileOrg at the time of each request, so a test
// has to set them before it signs in.
struct AuthSessionControlTest : ::testing::Test {
    FakeHttpClient http;
    MemoryPreferences prefs;
    MemorySessionStore store;
    test::FakeScheduler clock;
    qint64 now = 1'800'000'000;
    // Also numbers the refresh tokens: the sign-in hands out "r0" and the first answered refresh
    // "r1".
    int refreshes = 0;
    bool tokenUnreachable = false;
    QJsonObject claims;  // what the access tokens carry
    QString profileOrg = "org-profile";

    QJsonObject session(qint64 expiresAt) const {
        return QJsonObject{{"access_token", jwt(claims)}, {"refresh_token", "r" + QString::number(refreshes)},
                           {"expires_at", double(expiresAt)},
                           {"user", QJsonObject{{"id", "u1"}, {"email", "clerk@kestrel.test"}}}};
    }
    void SetUp() override {
        http.rule = [this](const HttpRequest& r) -> HttpResult {
            const QString path = r.url.path();
            // Tested before the general token path, so that tokenUnreachable and the refresh count
            // leave password sign-ins alone.
            if (path == "/auth/v1/token" && r.url.query().contains("password"))
                return FakeHttpClient::status(200, json(session(now + 3600)));
            if (path == "/auth/v1/token") {
                // Returns before the count is raised, so refreshes covers only those that were
                // answered.
                if (tokenUnreachable) return HttpResult::thrown(TransportError::Kind::socket, "Connection refused");
                ++refreshes;
                return FakeHttpClient::status(200, json(session(now + 3600)));
            }
            if (path == "/rest/v1/users")
                return FakeHttpClient::status(200, json(QJsonArray{QJsonObject{{"id", "u1"},
                                                                                {"email", "clerk@kestrel.test"},
                                                                                {"status", "active"},
                                                                                {"org_id", profileOrg}}}));
            // No access rows at all: these tests are about the session and not about permissions.
            if (path == "/rest/v1/v_my_access") return FakeHttpClient::status(200, "[]");
            if (path == "/auth/v1/logout") return FakeHttpClient::status(204);
            return FakeHttpClient::status(200, "{}");
        };
    }
    AuthSetup setup() {
        SessionHooks hooks;
        // There is no mirror here, so the step a sign-out runs for it has nothing to do.
        hooks.resetMirror = [] {};
        return AuthSetup{"http://backend", "public-key", &http, nullptr, &prefs, &store, &clock,
                         [this] { return now; }, hooks};
    }
};

TEST_F(AuthSessionControlTest, SignInRefreshAndSignOutReachTheListenersAsTheirEvents) {
    AuthService auth(setup());
    AuthSessionControl control(auth, [this] { return now; });
    QList<AuthEvent> heard;
    // Registered before the sign-in so that its event is heard as well. The returned function ends
    // the listening.
    auto stop = control.listen([&](AuthEvent e) { heard << e; });
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_TRUE(control.hasSession());
    // Starts with a text no success would give, so the empty string below proves that the callback
    // ran, and did so before refreshSession() returned.
    QString error = "not called";
    control.refreshSession([&](QString e) { error = e; });
    EXPECT_EQ(error, "");
    EXPECT_EQ(refreshes, 1);
    testing::awaited(auth.signOut()).waitForFinished();
    // Exactly one event for each action, in order; a sign-in is not announced as a refresh as
    // well.
    EXPECT_EQ(heard, (QList<AuthEvent>{AuthEvent::signedIn, AuthEvent::tokenRefreshed, AuthEvent::signedOut}));
    stop();
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_EQ(heard.size(), 3);  // no longer listening
}

TEST_F(AuthSessionControlTest, ATokenCountsAsExpiredThirtySecondsAhead) {
    AuthService auth(setup());
    AuthSessionControl control(auth, [this] { return now; });
    // With no session there is nothing to expire, so false here does not mean that a usable token
    // is held; hasSession() answers that.
    EXPECT_FALSE(control.sessionExpired());  // no session
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    const qint64 expires = now + 3600;
    // Moves only the time the control reads. The scheduler stands still, so no refresh replaces
    // the token meanwhile. With a margin of thirty seconds and an expiry at 1,800,003,600, this is
    // 1,800,003,569.
    now = expires - AuthSessionControl::kExpiryMarginSecs - 1;
    EXPECT_FALSE(control.sessionExpired());
    // At 1,800,003,570 exactly the margin is left, and the boundary itself already counts as
    // expired.
    now += 1;
    EXPECT_TRUE(control.sessionExpired());
}

TEST_F(AuthSessionControlTest, ARefreshThatCannotReachTheServerSaysSoAndKeepsTheSession) {
    AuthService auth(setup());
    AuthSessionControl control(auth, [this] { return now; });
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    // Affects refreshes only, from here on; the session from the sign-in is already held.
    tokenUnreachable = true;
    QString error;
    control.refreshSession([&](QString e) { error = e; });
    // The caller gets a sentence fit for the user and not the transport's "Connection refused".
    EXPECT_EQ(error, "The server could not be reached to refresh the session.");
    EXPECT_TRUE(control.hasSession());
}

TEST_F(AuthSessionControlTest, TheOrganisationComesFromTheTokenElseFromTheProfile) {
    // What the token carries, what the profile row carries, and which of them must win.
    struct Case {
        const char* name;
        QJsonObject claims;
        QString profileOrg, expected;
    };
    // The order of precedence is user metadata, app metadata, profile. In the second case
    // user_metadata is present but has no org_id, which must lead on to the next source and not
    // end the search with an empty result.
    const QList<Case> cases{
        {"user metadata", {{"user_metadata", QJsonObject{{"org_id", "org-user"}}}, {"app_metadata", QJsonObject{{"org_id", "org-app"}}}}, "org-profile", "org-user"},
        {"app metadata", {{"user_metadata", QJsonObject{}}, {"app_metadata", QJsonObject{{"org_id", "org-app"}}}}, "org-profile", "org-app"},
        {"profile", {{"sub", "u1"}}, "org-profile", "org-profile"},
        {"none", {{"sub", "u1"}}, "", ""},
    };
    for (const auto& c : cases) {
        // Set before the sign-in, since the token is built from them when the rule answers.
        claims = c.claims;
        profileOrg = c.profileOrg;
        AuthService auth(setup());
        AuthSessionControl control(auth, [this] { return now; });
        testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
        EXPECT_EQ(control.sessionOrgId(), c.expected) << c.name;
        // The store is shared by all cases, so each one ends its session before the next begins.
        testing::awaited(auth.signOut()).waitForFinished();
    }
    // Text that is not a token yields an empty id and no exception, which is what lets the profile
    // step in.
    EXPECT_EQ(AuthSessionControl::orgIdOfToken("not a token"), "");
}

}  // namespace
}  // namespace qrd
