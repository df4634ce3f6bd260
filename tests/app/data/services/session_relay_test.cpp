// The session relay over a sign-in service in miniature and virtual time:
// the events it passes on and the organisation it reads.
#include "app/data/services/session_relay.h"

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

// A QJsonDocument can hold only an array or an object; any other value would come out as an empty
// object.
QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// Header and claims are encoded the way a JWT needs them, URL-safe and without padding. The last
// part is a constant and no real signature, which is enough for code that only reads the claims.
QString jwt(const QJsonObject& claims) {
    auto part = [](const QJsonObject& o) {
        return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part({{"alg", "HS256"}}) + "." + part(claims) + ".c2ln";
}

// A small sign-in server made of one rule. It looks at the fields below when a request arrives, so
// a test can change the claims, the profile or the reachability between two calls.
struct SessionRelayTest : ::testing::Test {
    FakeHttpClient http;
    MemoryPreferences prefs;
    MemorySessionStore store;
    test::FakeScheduler clock;
    // In seconds, and separate from the scheduler: moving it ages a token without running any
    // timer.
    qint64 now = 1'800'000'000;
    int refreshes = 0;
    bool tokenUnreachable = false;
    QJsonObject claims;  // what the access tokens carry
    QString profileOrg = "org-profile";

    QJsonObject session(qint64 expiresAt) const {
        // The refresh token carries the count, so the sign-in gives r0 and the first refresh r1.
        return QJsonObject{{"access_token", jwt(claims)}, {"refresh_token", "r" + QString::number(refreshes)},
                           {"expires_at", double(expiresAt)},
                           {"user", QJsonObject{{"id", "u1"}, {"email", "clerk@kestrel.test"}}}};
    }
    void SetUp() override {
        http.rule = [this](const HttpRequest& r) -> HttpResult {
            const QString path = r.url.path();
            // Password sign-in and refresh share one path, so this check has to come first; what
            // is left for the next branch is a refresh.
            if (path == "/auth/v1/token" && r.url.query().contains("password"))
                return FakeHttpClient::status(200, json(session(now + 3600)));
            if (path == "/auth/v1/token") {
                // Applies to refreshes alone. It returns before the count goes up, so refreshes
                // holds only those that were answered.
                if (tokenUnreachable) return HttpResult::thrown(TransportError::Kind::socket, "Connection refused");
                ++refreshes;
                return FakeHttpClient::status(200, json(session(now + 3600)));
            }
            if (path == "/rest/v1/users")
                return FakeHttpClient::status(200, json(QJsonArray{QJsonObject{{"id", "u1"},
                                                                                {"email", "clerk@kestrel.test"},
                                                                                {"status", "active"},
                                                                                {"org_id", profileOrg}}}));
            if (path == "/rest/v1/v_my_access") return FakeHttpClient::status(200, "[]");
            if (path == "/auth/v1/logout") return FakeHttpClient::status(204);
            return FakeHttpClient::status(200, "{}");
        };
    }
    // Belongs to the fixture and so outlives the AuthService that each test creates in its body.
    SessionRelay relay;
    std::function<void(const QString&, SessionHooks::Done)> startSync;
    // Copies startSync as it is at that moment, so a test that needs its own must assign it before
    // calling setup().
    AuthSetup setup() {
        SessionHooks hooks;
        hooks.startSync = startSync;
        hooks.resetMirror = [] {};
        // The relay learns of a changed session through this hook, besides being attached to the
        // service.
        hooks.sessionChanged = [this] { relay.sessionChanged(); };
        return AuthSetup{"http://backend", "public-key", &http, nullptr, &prefs, &store, &clock,
                         [this] { return now; }, hooks};
    }
};

TEST_F(SessionRelayTest, SignInRefreshAndSignOutReachTheListenersAsTheirEvents) {
    AuthService auth(setup());
    relay.attach(&auth);
    QList<AuthEvent> heard;
    auto stop = relay.listen([&](AuthEvent e) { heard << e; });
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_TRUE(relay.hasSession());
    // Not empty to begin with, because an empty string is the answer for success and would
    // otherwise look the same as no call at all.
    QString error = "not called";
    relay.refreshSession([&](QString e) { error = e; });
    EXPECT_EQ(error, "");
    EXPECT_EQ(refreshes, 1);
    testing::awaited(auth.signOut()).waitForFinished();
    // Compared as a whole list: an extra, missing or swapped event fails the test.
    EXPECT_EQ(heard, (QList<AuthEvent>{AuthEvent::signedIn, AuthEvent::tokenRefreshed, AuthEvent::signedOut}));
    stop();
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_EQ(heard.size(), 3);  // no longer listening
}

TEST_F(SessionRelayTest, ATokenCountsAsExpiredOnceItsTimeIsUp) {
    AuthService auth(setup());
    relay.attach(&auth);
    // Having no session is not the same as having an expired one.
    EXPECT_FALSE(relay.sessionExpired());  // no session
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    const qint64 expires = now + 3600;
    // A token is good up to its last second; at the very second of expires_at it counts as
    // expired.
    now = expires - 1;
    EXPECT_FALSE(relay.sessionExpired());
    now = expires;
    EXPECT_TRUE(relay.sessionExpired());
}

TEST_F(SessionRelayTest, ARefreshThatCannotReachTheServerSaysSoAndKeepsTheSession) {
    AuthService auth(setup());
    relay.attach(&auth);
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    // Set after the sign-in, which has to succeed for there to be a session to keep.
    tokenUnreachable = true;
    QString error;
    relay.refreshSession([&](QString e) { error = e; });
    // The relay passes on a sentence for the user and not the transport's own "Connection
    // refused".
    EXPECT_EQ(error, "The server could not be reached to refresh the session.");
    // Being offline says nothing about whether the session is still good, so it is not ended.
    EXPECT_TRUE(relay.hasSession());
}

TEST_F(SessionRelayTest, TheOrganisationComesFromTheTokensAppMetadataElseFromTheProfile) {
    struct Case {
        const char* name;
        QJsonObject claims;
        QString profileOrg, expected;
    };
    const QList<Case> cases{
        // user_metadata is the user's to write: it never names the organisation.
        {"app metadata over user metadata", {{"user_metadata", QJsonObject{{"org_id", "org-user"}}}, {"app_metadata", QJsonObject{{"org_id", "org-app"}}}}, "org-profile", "org-app"},
        {"user metadata alone", {{"user_metadata", QJsonObject{{"org_id", "org-user"}}}}, "org-profile", "org-profile"},
        {"user metadata and no profile", {{"user_metadata", QJsonObject{{"org_id", "org-user"}}}}, "", ""},
        {"app metadata", {{"user_metadata", QJsonObject{}}, {"app_metadata", QJsonObject{{"org_id", "org-app"}}}}, "org-profile", "org-app"},
        {"profile", {{"sub", "u1"}}, "org-profile", "org-profile"},
        {"none", {{"sub", "u1"}}, "", ""},
    };
    for (const auto& c : cases) {
        // Both must be set before the sign-in, since the token and the profile row are made while
        // it runs.
        claims = c.claims;
        profileOrg = c.profileOrg;
        AuthService auth(setup());
        relay.attach(&auth);
        testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
        // App metadata wins where it is present. With only user metadata the answer is the
        // profile's org-profile, and without a profile it is empty.
        EXPECT_EQ(relay.sessionOrgId(), c.expected) << c.name;
        testing::awaited(auth.signOut()).waitForFinished();
        // Signing out must forget the organisation, or the next case could pass on the answer of
        // the one before.
        EXPECT_EQ(relay.sessionOrgId(), "") << c.name;
        // This AuthService ends with the loop body while the relay lives on, so the relay has to
        // let go of it here.
        relay.attach(nullptr);
    }
    // Text that is no token gives an empty organisation and does not throw.
    EXPECT_EQ(SessionRelay::orgIdOfToken("not a token"), "");
}

// The sync service starts realtime during the sign-in, before the profile
// is read: the organisation must be known from the token by then, or the
// capture tables would go unwatched for the whole session.
TEST_F(SessionRelayTest, TheOrganisationIsKnownWhenSyncStartsAtSignIn) {
    claims = {{"app_metadata", QJsonObject{{"org_id", "org-app"}}}};
    QString seen = "not started";
    // Starts as true, so the check at the end can pass only if the hook has run.
    bool profileYet = true;
    // The hook has to exist before the service it looks at, because setup() copies it; the pointer
    // is filled in before the sign-in.
    AuthService* signingIn = nullptr;
    startSync = [&](const QString&, SessionHooks::Done done) {
        // Asked from inside the hook, since by the end of the sign-in the profile could have
        // supplied the answer.
        seen = relay.sessionOrgId();
        profileYet = signingIn->user.get().has_value();
        // Reports that sync started without an error, so that the sign-in can go on.
        done(nullptr);
    };
    AuthService auth(setup());
    signingIn = &auth;
    relay.attach(&auth);
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_EQ(seen, "org-app");
    EXPECT_FALSE(profileYet);  // the profile alone would not have told it
}

}  // namespace
}  // namespace qrd
