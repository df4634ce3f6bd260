/*
 * Runs a real AuthService against an in-memory HTTP client, session store, preferences and a
 * scheduler whose time moves only when a test advances it. The fixture's rule answers requests by
 * path and notes each path in steps, so a test can check both that a call was made and where it
 * stood in the order. The rule reads fixture members such as status, refusedPaths and accessFails
 * when a request comes in, so changing them between two calls changes what the server says next.
 * Hooks passed through setup() show which set-up or sign-out steps ran. The last test needs none
 * of this and checks the permissions of a session file on disk.
 */
#include "app/data/services/auth_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "app/core/preferences.h"
#include "app/data/app_repository.h"
#include "app/data/services/deep_link_service.h"
#include "app/records/app_user.h"
#include "brick/registry.h"
#include "fakes/fake_deep_link_port.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/log_capture.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using fakes::FakeHttpClient;

// Any value that is not an array takes the object branch, so a plain string or null would be
// written as an empty object.
QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// A sign-in service and REST interface in miniature, answered by path.
struct AuthFixture : ::testing::Test {
    FakeHttpClient http;
    MemoryPreferences prefs;
    MemorySessionStore store;
    test::FakeScheduler clock;
    // Seconds since the epoch as the service sees them. Advancing clock does not move this value,
    // so each session handed out by the rule expires at 1,800,003,600 unless a test changes it.
    qint64 now = 1'800'000'000;
    QString status = "active";
    bool mustChange = false;
    bool accessFails = false;
    // Counts refreshes that were answered. A refused token request returns before the count, and a
    // password sign-in is answered by its own branch.
    int refreshes = 0;
    // Request paths in order of arrival, mixed with the "reset mirror" mark of the default hook,
    // which lets a test compare the order of network calls and local steps in one list.
    QStringList steps;
    // Paths that fail at the transport, as if the server were out of reach, which the service must
    // tell apart from an answer that rejects the request.
    QSet<QString> refusedPaths;

    QJsonObject session(const QString& token, qint64 expiresAt) const {
        // The refresh token is derived from the access token: "access-2" comes with
        // "refresh-access-2", so one name tells which answer a stored session came from.
        return QJsonObject{{"access_token", token}, {"refresh_token", "refresh-" + token}, {"expires_at", double(expiresAt)},
                           {"user", QJsonObject{{"id", "u1"}, {"email", "clerk@kestrel.test"}}}};
    }

    void SetUp() override {
        http.rule = [this](const HttpRequest& r) -> HttpResult {
            const QString path = r.url.path();
            // Noted before the refusal below, so a call that never got an answer still appears in
            // steps.
            steps << path;
            if (refusedPaths.contains(path)) return HttpResult::thrown(TransportError::Kind::socket, "Connection refused");
            // Has to stand before the general token branch: a sign-in falling through to it would
            // count as a refresh and receive "access-2" instead of "access-1".
            if (path == "/auth/v1/token" && r.url.query().contains("password"))
                return FakeHttpClient::status(200, json(session("access-1", now + 3600)));
            if (path == "/auth/v1/token") {
                ++refreshes;
                // The count is raised first, so the first refresh yields "access-2" and the second
                // "access-3", following on from the "access-1" of the sign-in.
                return FakeHttpClient::status(200, json(session("access-" + QString::number(refreshes + 1), now + 3600)));
            }
            // The method is not looked at, so the PATCH sent by a password change receives this
            // row too. Status and the must-change mark are read afresh for each request.
            if (path == "/rest/v1/users")
                return FakeHttpClient::status(200, json(QJsonArray{QJsonObject{
                                                        {"id", "u1"}, {"email", "clerk@kestrel.test"}, {"status", status},
                                                        {"must_change_password", mustChange}}}));
            // One row per permission and site. This single row gives the clerk logsheet.capture at
            // site A only.
            if (path == "/rest/v1/v_my_access") {
                if (accessFails) return HttpResult::thrown(TransportError::Kind::socket, "Connection refused");
                return FakeHttpClient::status(
                    200, json(QJsonArray{QJsonObject{{"site_id", "A"}, {"role_code", "tally_clerk"}, {"role_name", "Tally Clerk"},
                                                     {"role_scope", "site"}, {"permission_code", "logsheet.capture"}}}));
            }
            if (path == "/auth/v1/logout") return FakeHttpClient::status(204);
            // Whatever has no branch of its own, such as the invitation call, succeeds with an
            // empty object.
            return FakeHttpClient::status(200, "{}");
        };
    }

    // The setup points at members of the fixture and its time function captures this, so a service
    // built from it must not outlive the fixture. The tests keep theirs as locals.
    AuthSetup setup(SessionHooks hooks = {}) {
        // Filled in only when the test brought no hook of its own, so a sign-out leaves its mark
        // in steps by default.
        if (!hooks.resetMirror) hooks.resetMirror = [this] { steps << "reset mirror"; };
        return AuthSetup{"http://backend", "public-key", &http, nullptr, &prefs, &store, &clock,
                         [this] { return now; }, std::move(hooks)};
    }
};

TEST_F(AuthFixture, TheTokenIsRefreshedAheadOfExpiryInVirtualTime) {
    bool told = false;
    SessionHooks hooks;
    hooks.sessionChanged = [&] { told = true; };
    AuthService auth(setup(hooks));
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_EQ(auth.accessToken(), "access-1");
    // The sign-in may have set the flag already; clearing it makes the last check speak for the
    // refresh alone.
    told = false;
    // Stops one second short of the moment the refresh is due, so the pair of checks pins the
    // timer to the exact second.
    clock.advance(std::chrono::seconds(3600 - AuthService::kRefreshAheadSecs - 1));
    EXPECT_EQ(refreshes, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(auth.accessToken(), "access-2");
    // The renewed token must reach the store as well as memory, because init() takes up a session
    // from there.
    EXPECT_EQ(store.held->refreshToken, "refresh-access-2");
    EXPECT_TRUE(told);
}

TEST_F(AuthFixture, ARefreshThatCannotReachTheServerKeepsTheSessionAndTriesAgain) {
    AuthService auth(setup());
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    // Refused only after the sign-in, which uses the same path and would otherwise fail too.
    refusedPaths.insert("/auth/v1/token");
    test::LogCapture log;
    // Runs past the planned refresh and up to the full lifetime of the token. The session is kept
    // even then, because an unreachable server has not rejected it.
    clock.advance(std::chrono::seconds(3600));
    EXPECT_TRUE(auth.isSignedIn());
    EXPECT_TRUE(log.contains("session refresh unreachable, staying signed in: Connection refused"));
    refusedPaths.clear();
    // One retry interval is enough for the next attempt. The refused attempts were not counted, so
    // the first answered one gives "access-2".
    clock.advance(std::chrono::seconds(AuthService::kRetrySecs));
    EXPECT_EQ(auth.accessToken(), "access-2");
}

// Goes by path alone, so for the token path the password sign-in is counted together with the
// refreshes.
int countPath(const QList<HttpRequest>& sent, const QString& path) {
    int n = 0;
    for (const auto& r : sent) n += r.url.path() == path;
    return n;
}

// A realtime join asks for a refresh while the timer's refresh is still out:
// it must wait for that answer, not go out with the token being replaced.
TEST_F(AuthFixture, ARefreshAskedWhileOneRunsWaitsForItAndSharesItsOutcome) {
    // One way the single outstanding request can end. The answer is released by hand, so the token
    // named here does not depend on the fixture's refresh count.
    struct Case {
        const char* name;
        HttpResult answer;
        QString token;     // held afterwards
        bool saysRefreshed;
    };
    const QList<Case> cases{
        {"renewed", FakeHttpClient::status(200, json(session("access-new", 1'800'000'000 + 3600))), "access-new", true},
        {"unreachable", FakeHttpClient::thrown(), "access-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client is shared by both cases; without this the request counts of the second would
        // include those of the first.
        http.sent.clear();
        AuthService auth(setup());
        testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
        // Set after the sign-in, so only the refresh is parked in http.held and the later askers
        // really meet one that is still running.
        http.hold = true;
        QStringList heard;
        auth.refreshSession([&](const QString& error) { heard << "first:" + error; });
        // Reads the token from inside the callback, which shows that the new one is already in
        // place when a waiting caller is told.
        auth.refreshSession([&](const QString& error) { heard << "second:" + error + ":" + auth.accessToken(); });
        // A third asker, this time without a callback. It must not send a request of its own
        // either.
        auth.tokenRefused();
        EXPECT_TRUE(heard.isEmpty());
        EXPECT_EQ(countPath(http.sent, "/auth/v1/token"), 2);  // the sign-in and one refresh
        ASSERT_EQ(http.held.size(), 1);
        // Lifted before the release, so that anything the service sends on hearing the answer is
        // not parked in turn.
        http.hold = false;
        http.release(c.answer);
        ASSERT_EQ(heard.size(), 2);
        // An empty error means success: the entry is then just "first:" and ends with the colon,
        // while an error text would follow it.
        EXPECT_EQ(heard[0].endsWith(':'), c.saysRefreshed) << heard[0].toStdString();
        // With no error the two colons stand side by side, as in "second::access-new"; an error
        // text would come between them.
        EXPECT_EQ(heard[1].startsWith("second::"), c.saysRefreshed) << heard[1].toStdString();
        if (c.saysRefreshed) {
            EXPECT_EQ(heard[1], "second::" + c.token);
        }
        EXPECT_EQ(auth.accessToken(), c.token);
        // Still two after the answer, so the waiting callers did not start a refresh of their own
        // once the first had ended.
        EXPECT_EQ(countPath(http.sent, "/auth/v1/token"), 2);
    }
}

// The new password clears the must-change mark on the server by itself; no
// copy of the whole profile waits in the queue, where it would outlive the
// sign-out and could later overwrite newer fields.
TEST_F(AuthFixture, ChangePasswordSendsTheMustChangeFlagAloneAndQueuesNoProfile) {
    mustChange = true;
    AuthService auth(setup());
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    // Makes sure the mark was set to begin with, or finding it cleared later would prove nothing.
    ASSERT_TRUE(auth.mustChangePassword.get());
    QTemporaryDir dir;
    // The repository is reached through a static instance, so it is set up here for this test and
    // closed at its end. Configuring it after the sign-in leaves the pending write count to the
    // password change.
    AppRepository::configure(testing::testRepositorySetup(dir.path()));
    http.sent.clear();
    auto changed = testing::awaited(auth.changePassword("Fresh-pass2"));
    ASSERT_TRUE(changed.isFinished());
    changed.waitForFinished();  // rethrows a failure
    EXPECT_FALSE(auth.mustChangePassword.get());
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    QList<HttpRequest> patches;
    for (const auto& r : http.sent)
        if (r.method == "PATCH") patches << r;
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].url.path(), "/rest/v1/users");
    // The filter limits the PATCH to the row of the signed-in user.
    EXPECT_EQ(patches[0].url.query(), "id=eq.u1");
    // Compares the whole body, so a single further profile field sent along would fail the test.
    EXPECT_EQ(QJsonDocument::fromJson(patches[0].body).object(), (QJsonObject{{"must_change_password", false}}));
    EXPECT_TRUE(auth.user.get()->mustChangePassword);  // the profile value itself is not replaced
    AppRepository::close();
}

TEST_F(AuthFixture, ARestoredSessionOfASuspendedAccountEndsSignedOutBeforeAnySetUp) {
    // Stands for a session left by an earlier run. It is good for another 600 seconds, so it is
    // the account's status and not the expiry that ends it.
    store.held = AuthSession{"access-0", "refresh-0", now + 600, "u1", "clerk@kestrel.test"};
    status = "suspended";
    int registered = 0, synced = 0;
    SessionHooks hooks;
    // A hook reports through done; calling it at once keeps the sequence moving, so a count of
    // zero means the hook was not reached.
    hooks.registerDevice = [&](SessionHooks::Done done) { ++registered; done(nullptr); };
    hooks.startSync = [&](const QString&, SessionHooks::Done done) { ++synced; done(nullptr); };
    AuthService auth(setup(hooks));
    // A restored session that is turned away makes init() yield false instead of throwing, and the
    // sentence for the user is left in notice.
    EXPECT_FALSE(testing::awaitResult(auth.init()));
    EXPECT_EQ(auth.notice.get(), "This account is not active. Contact your Administrator.");
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(synced, 0);
    EXPECT_FALSE(steps.contains("/rest/v1/rpc/accept_my_invite"));
    // Emptied as well, or the next start would take up the same session again.
    EXPECT_FALSE(store.held.has_value());
    EXPECT_FALSE(auth.user.get().has_value());
}

TEST_F(AuthFixture, AnUnknownStatusIsNotLetInAsInvited) {
    status = "archived";
    AuthService auth(setup());
    auto f = testing::awaited(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    try {
        (void)f.result();
        FAIL() << "signed in";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.failure(), AuthFailure::disabled);
        EXPECT_EQ(e.message(), "This account is not active. Contact your Administrator.");
    }
    EXPECT_FALSE(auth.isSignedIn());
}

// The account is checked before anything else of the set-up runs: an
// account that is not active, or whose status this program does not know,
// registers no device, starts no sync and redeems no invitation.
TEST_F(AuthFixture, SignInChecksTheAccountBeforeDeviceSyncAndInvitation) {
    // Two statuses that bar the account, one that is not known, and a blank one; all four must end
    // in the same refusal.
    for (const QString& s : {QString("suspended"), QString("disabled"), QString("archived"), QString()}) {
        SCOPED_TRACE(s.toStdString());
        status = s;
        steps.clear();
        int registered = 0, synced = 0;
        SessionHooks hooks;
        hooks.registerDevice = [&](SessionHooks::Done done) { ++registered; done(nullptr); };
        hooks.startSync = [&](const QString&, SessionHooks::Done done) { ++synced; done(nullptr); };
        AuthService auth(setup(hooks));
        auto f = testing::awaited(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
        try {
            (void)f.result();
            // Records the failure without leaving the test, so the remaining statuses are still
            // tried.
            ADD_FAILURE() << "signed in";
        } catch (const AuthException& e) {
            EXPECT_EQ(e.failure(), AuthFailure::disabled);
            EXPECT_EQ(e.message(), "This account is not active. Contact your Administrator.");
        }
        EXPECT_EQ(registered, 0);
        EXPECT_EQ(synced, 0);
        EXPECT_FALSE(steps.contains("/rest/v1/rpc/accept_my_invite"));
        EXPECT_FALSE(steps.contains("/rest/v1/v_my_access"));
        // The token request had already opened a session on the server before the profile was
        // read, so the refusal has to end it there as well as locally.
        EXPECT_TRUE(steps.contains("/auth/v1/logout"));
        EXPECT_FALSE(auth.isSignedIn());
        EXPECT_FALSE(store.held.has_value());
        EXPECT_FALSE(auth.user.get().has_value());
    }
    // An active account runs every step, in order.
    status = "active";
    // Drops the paths of the refused sign-ins, so the positions looked up below belong to this
    // one.
    steps.clear();
    QStringList order;
    SessionHooks hooks;
    hooks.registerDevice = [&](SessionHooks::Done done) { order << "device"; done(nullptr); };
    hooks.startSync = [&](const QString& user, SessionHooks::Done done) { order << "sync " + user; done(nullptr); };
    AuthService auth(setup(hooks));
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_EQ(order, (QStringList{"device", "sync u1"}));
    // indexOf gives -1 for a path that was not requested. A missing invitation call therefore
    // fails the first comparison and a missing access read fails the second.
    const qsizetype invite = steps.indexOf("/rest/v1/rpc/accept_my_invite");
    EXPECT_GT(invite, steps.indexOf("/rest/v1/users"));
    EXPECT_GT(steps.indexOf("/rest/v1/v_my_access"), invite);
}

// The first sign-in of an invited account redeems the invitation, which
// makes the account active on the server; the profile read before it came
// through the mirror, which the sync filled with the invited row. The
// profile is read again from the server: active after a redemption, still
// invited when the redemption did not go through.
TEST_F(AuthFixture, TheFirstSignInOfAnInvitedAccountEndsWithAnActiveProfile) {
    // Whether the invitation call gets through, and the status the profile must show at the end.
    struct Case {
        const char* name;
        bool acceptFails;
        UserStatus expected;
    };
    for (const Case& c : {Case{"redeemed", false, UserStatus::active}, Case{"not redeemed", true, UserStatus::invited}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto remote = std::make_shared<fakes::FakeRemoteProvider>();
        AppUser invited;
        invited.id = "u1";
        invited.email = "clerk@kestrel.test";
        invited.status = UserStatus::invited;
        // The row is stored in the server's own column form, produced by the model's mapping,
        // because the provider hands out rows and not AppUser values.
        remote->rows["users"] = {brick::supabaseMappings().get<AppUser>().toSupabase(invited)};
        AppRepository::configure(testing::testRepositorySetup(dir.path(), remote));
        // Kept so that the new rule can fall back on it and the loop can put it back. The
        // replacement refers to locals of this round and must not stay installed after it.
        const auto answer = http.rule;
        http.rule = [&, answer](const HttpRequest& r) -> HttpResult {
            if (r.url.path() == "/rest/v1/rpc/accept_my_invite") {
                // Noted by hand, since this branch answers without passing through the fixture's
                // rule.
                steps << r.url.path();
                if (c.acceptFails) return HttpResult::thrown(TransportError::Kind::socket, "Connection refused");
                // Changes the server's row only. The mirror still holds the invited one, so a
                // profile read from there would end with the wrong status.
                remote->rows["users"][0]["status"] = "active";
                return FakeHttpClient::status(200, R"({"accepted": 1})");
            }
            return answer(r);
        };
        // The first read leaves the invited row in the mirror.
        AuthService auth(setup());
        const AppUser signedIn = testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
        EXPECT_EQ(signedIn.status, c.expected);
        ASSERT_TRUE(auth.user.get().has_value());
        EXPECT_EQ(auth.user.get()->status, c.expected);
        EXPECT_TRUE(auth.isSignedIn());
        // One fetch fills the mirror and one reads the profile again after the invitation call,
        // whether or not that call succeeded.
        EXPECT_EQ(remote->fetchesOf.value("users"), 2);
        http.rule = answer;
        AppRepository::close();
    }
}

// A sign-in link's session of an account that is not active ends signed
// out, on the sign-in page with the sentence, before any set-up step.
TEST_F(AuthFixture, ALinkSessionOfASuspendedAccountLandsOnSignInSignedOut) {
    test::RecordingDeepLinkPort port;
    // The link brings no separate user object, so the id and email are put into the middle part of
    // the token, in base64url without padding as a JWT has it.
    const QByteArray claims = QJsonDocument(QJsonObject{{"sub", "u1"}, {"email", "clerk@kestrel.test"}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString token = "eyJhbGciOiJIUzI1NiJ9." + QString::fromLatin1(claims) + ".c2ln";
    int registered = 0;
    SessionHooks hooks;
    hooks.registerDevice = [&](SessionHooks::Done done) { ++registered; done(nullptr); };
    AuthService auth(setup(hooks));
    // Declared before the link service that is built on it, and so destroyed after it.
    auto link = linkSessionOf(auth);
    DeepLinkService links(*link, port, &clock);

    status = "suspended";
    links.handle(QUrl("qrd://auth#access_token=" + token + "&refresh_token=r1&expires_in=3600&type=invite"));
    // The outcome is not taken for granted when handle() returns; the test waits for the first
    // route to be recorded.
    ASSERT_TRUE(test::waitFor([&] { return !port.routes.isEmpty(); }));
    EXPECT_EQ(port.routes, QStringList{"/auth/sign-in"});
    EXPECT_EQ(port.snacks, QStringList{"That link did not work: This account is not active. Contact your Administrator."});
    EXPECT_EQ(registered, 0);
    EXPECT_FALSE(steps.contains("/rest/v1/rpc/accept_my_invite"));
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_FALSE(store.held.has_value());

    // The same link of an active account is set up and opens the forced change.
    status = "active";
    // Without this the wait below would be satisfied at once by the route of the refused attempt.
    port.routes.clear();
    links.handle(QUrl("qrd://auth#access_token=" + token + "&refresh_token=r1&expires_in=3600&type=invite"));
    ASSERT_TRUE(test::waitFor([&] { return !port.routes.isEmpty(); }));
    EXPECT_EQ(port.routes, QStringList{"/auth/change-password forced"});
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(auth.currentUserId(), "u1");
    // Shows that the access read ran for a link session too: the permission at site A comes from
    // the row of v_my_access.
    EXPECT_TRUE(auth.canAt("logsheet.capture", QString("A")));
}

TEST_F(AuthFixture, OfflineAccessComesFromTheCacheAndAnUnreadableSiteMapRefusesAtSites) {
    prefs.setJson("qrd.permissions", QJsonArray{"logsheet.capture"});
    // Valid JSON, but the site holds a bare string, a shape the service reports as unreadable.
    prefs.setString("qrd.permissionsBySite", "{\"A\": \"logsheet.capture\"}");
    prefs.setJson("qrd.roles", QJsonArray{R"({"code":"tally_clerk","name":"Tally Clerk","scope":"site","site_id":"A"})"});
    // The access read fails while the sign-in itself works, which sends the service to the cached
    // values above.
    accessFails = true;
    test::LogCapture log;
    AuthService auth(setup());
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    EXPECT_TRUE(auth.can("logsheet.capture"));
    // The flat list still grants the permission in general, but with no readable map nothing ties
    // it to a site, so even site A is refused.
    EXPECT_FALSE(auth.canAt("logsheet.capture", QString("A")));
    EXPECT_FALSE(auth.canAt("logsheet.capture", QString("B")));
    EXPECT_EQ(auth.primaryRoleName(), "Tally Clerk");
    bool unreadable = false;
    // Only the beginning is compared, because the reason that follows it is not what this test is
    // about.
    for (const auto& l : log.lines()) unreadable |= l.startsWith("access by site unreadable: ");
    EXPECT_TRUE(unreadable);
}

TEST_F(AuthFixture, SignOutRunsEveryStepEvenWhenOneFails) {
    SessionHooks hooks;
    // Fails in an early step, so the logout request, the mirror reset and the clearing of
    // preferences all have to happen after a failure.
    hooks.stopSync = [&] { throw std::runtime_error("sync was never started"); };
    AuthService auth(setup(hooks));
    testing::awaitResult(auth.signIn("clerk@kestrel.test", "Demo-pass1"));
    // The sign-in did cache its permissions, so their absence at the end is the work of the
    // sign-out.
    EXPECT_TRUE(prefs.contains("qrd.permissions"));
    test::LogCapture log;
    steps.clear();
    testing::awaited(auth.signOut()).waitForFinished();
    EXPECT_TRUE(log.contains("sign-out (stop sync): sync was never started"));
    // The full list is compared: the server is told first, then the mirror is reset, and no other
    // request is made.
    EXPECT_EQ(steps, (QStringList{"/auth/v1/logout", "reset mirror"}));
    // The logout request must still carry the token, so the session may be dropped only once that
    // request has been built.
    EXPECT_EQ(http.sent.last().header("Authorization"), "Bearer access-1");
    EXPECT_FALSE(prefs.contains("qrd.permissions"));
    EXPECT_FALSE(prefs.contains("qrd.roles"));
    EXPECT_FALSE(prefs.contains("qrd.permissionsBySite"));
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_TRUE(auth.permissions.get().isEmpty());
    EXPECT_TRUE(auth.currentUserId().isEmpty());
}

TEST(FileSessionStore, TheSessionFileIsReadableByTheUserAlone) {
    QTemporaryDir dir;
    const QString path = FileSessionStore::pathIn(dir.path(), "prod");
    FileSessionStore store(path);
    store.save(AuthSession{"a", "r-secret", 5, "u1", "e@x"});
    struct stat st{};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store.load()->refreshToken, "r-secret");
    // Opens the file to others, mode 0604, as if it had been left that way. Loading it must bring
    // it back to 0600 and not merely read it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    store.load();
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Signing out must leave no token on disk, so the file itself goes and not just its content.
    store.clear();
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace qrd
