// The session service against the local backend: sign-in and its failures,
// restore, sign-out, grants and the reset-code round trip.
#include "app/data/services/auth_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "app/core/preferences.h"
#include "app/data/services/deep_link_service.h"
#include "devserver/backend_client.h"
#include "fakes/fake_deep_link_port.h"
#include "support/await_future.h"
#include "support/devserver_info.h"
#include "support/log_capture.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::DevserverInfo;

// Checks AuthService through real HTTP requests. Session wires a service to a backend address with
// its own client, preferences and session store, and the tests compare what the service reports
// with what it leaves stored. Calls return futures, and waiting on a failed one rethrows its
// AuthException. adminCall goes round the service to plant faults, change settings, suspend an
// account or read a reset code. Tests that change a server setting, a password or an account's
// suspension start a backend of their own, because the other tests share one.
const QString kNorthPit = "c0000000-0000-4000-8000-000000000001";
const QString kSouthPit = "c0000000-0000-4000-8000-000000000002";

// Blocks until the reply is finished or ten seconds have passed, and returns the body whatever the
// status, so a caller has to judge success from the content. An omitted body is sent as an empty
// JSON object, also with GET.
QByteArray adminCall(const DevserverInfo& info, const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(info.adminUrl + path));
    req.setRawHeader("x-admin-token", info.adminToken.toUtf8());
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.sendCustomRequest(req, method, QJsonDocument(body).toJson());
    test::waitFor([&] { return reply->isFinished(); }, 10000);
    QByteArray out = reply->readAll();
    reply->deleteLater();
    return out;
}

// One client installation: two Sessions with separate stores behave like two devices, and two
// given the same sharedStore like one app started twice. The server info is held by reference and
// must outlive the Session.
struct Session {
    // With a sharedStore the Session's own store stays empty, so such tests look at the shared one
    // instead of at store.
    explicit Session(const DevserverInfo& server = DevserverInfo::get(), SessionStore* sharedStore = nullptr)
        : info(server),
          auth(AuthSetup{info.url, info.publicKey, &client, nullptr, &prefs, sharedStore ? sharedStore : &store,
                         nullptr, {}, SessionHooks{{}, {}, {}, [] {}, {}}}) {}
    const DevserverInfo& info;
    test::ScopedHttpClient client;
    MemoryPreferences prefs;
    MemorySessionStore store;
    // Declared last because it holds pointers to the client, preferences and store above, which
    // must be built before it and destroyed after it.
    AuthService auth;

    // An empty password stands for the demo password, so a sign-in with a truly empty one cannot
    // be tried through this helper. A failed sign-in throws out of it and fails the test.
    AppUser signIn(const QString& email, const QString& password = {}) {
        return testing::awaitResult(auth.signIn(email, password.isEmpty() ? info.demoPassword : password));
    }
    // Expects the sign-in to fail and hands back the exception for checking. If it succeeds, the
    // test is marked failed and an unknown failure with no message is returned, so the caller can
    // carry on. Exceptions of other types pass through.
    AuthException failure(const QString& email, const QString& password) {
        auto f = testing::awaited(auth.signIn(email, password), 15000);
        try {
            (void)f.result();
        } catch (const AuthException& e) {
            return e;
        }
        ADD_FAILURE() << "signed in " << email.toStdString();
        return AuthException(AuthFailure::unknown, {});
    }
};

// The future ends with an AuthException of that kind and sentence.
void expectAuthFailure(QFuture<void> f, AuthFailure kind, const QString& message) {
    try {
        // waitForFinished rethrows the exception stored in the future, so the next line is reached
        // only when the call went through.
        testing::awaited(std::move(f), 15000).waitForFinished();
        ADD_FAILURE() << "it went through; expected " << message.toStdString();
    } catch (const AuthException& e) {
        EXPECT_EQ(e.failure(), kind);
        EXPECT_EQ(e.message(), message);
    }
}

TEST(AuthServiceLive, SignInLoadsProfileAndAccessAndSiteGrantsStayAtTheirSite) {
    // Installed before the sign-in so that it also catches the lines logged while the tokens
    // arrive.
    test::LogCapture log;
    Session s;
    // The spaces around the address are deliberate: sign-in has to work with them, and the profile
    // carries the address without them.
    const AppUser u = s.signIn("  clerk@kestrel.test ");
    EXPECT_EQ(u.email, "clerk@kestrel.test");
    EXPECT_EQ(s.auth.user.get(), u);
    EXPECT_FALSE(s.auth.mustChangePassword.get());
    // Without a site the question is whether the permission is held at all; the two checks below
    // show that the same grant counts at one pit and not at the other.
    EXPECT_TRUE(s.auth.can("logsheet.capture"));
    EXPECT_TRUE(s.auth.canAt("logsheet.capture", kNorthPit));
    EXPECT_FALSE(s.auth.canAt("logsheet.capture", kSouthPit));
    // The personal grant adds its permission but no role grant.
    EXPECT_TRUE(s.auth.canAt("report.read", kNorthPit));
    EXPECT_EQ(s.auth.grants.get().size(), 1);
    EXPECT_EQ(s.auth.grants.get()[0].code, "tally_clerk");
    EXPECT_EQ(s.auth.primaryRoleName(), "Tally Clerk");
    EXPECT_FALSE(s.auth.isOrgWide());
    // The permissions are also written to the preferences, keyed by site, which is the cache that
    // sign-out has to clear.
    EXPECT_TRUE(s.prefs.string("qrd.permissionsBySite")->contains(kNorthPit));
    ASSERT_TRUE(s.store.held.has_value());
    EXPECT_EQ(s.auth.currentUserId(), u.id);

    const QString refresh = s.store.held->refreshToken, access = s.store.held->accessToken;
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(refresh) || line.contains(access) || line.contains(s.info.demoPassword))
            << line.toStdString();
    }
    // Preferences may hold permissions but not the refresh token, which belongs in the session
    // store.
    for (const auto& value : s.prefs.all()) EXPECT_FALSE(value.contains(refresh));
}

TEST(AuthServiceLive, AnOrgScopeGrantCountsAtEverySite) {
    Session s;
    s.signIn("admin@kestrel.test");
    EXPECT_TRUE(s.auth.isSuperAdmin());
    EXPECT_TRUE(s.auth.isOrgWide());
    EXPECT_TRUE(s.auth.canAt("site.manage", kNorthPit));
    EXPECT_TRUE(s.auth.canAt("site.manage", kSouthPit));
    // A permission asked for with no site is granted too, since an organisation-wide grant is not
    // tied to one.
    EXPECT_TRUE(s.auth.canAt("site.manage", std::nullopt));
}

TEST(AuthServiceLive, EachFailureKindHasItsSentence) {
    Session s;
    // A wrong password counts against its address on the server (ten lock it
    // for five minutes), so it goes to an account no other test signs in with.
    AuthException wrong = s.failure("sitesup@kestrel.test", "not-the-password");
    EXPECT_EQ(wrong.failure(), AuthFailure::invalidCredentials);
    EXPECT_EQ(wrong.message(), "Invalid work email or password.");

    // The password is the right one here and for the suspended account, so the refusal comes from
    // the state of the account. Both states give the same kind and sentence.
    AuthException banned = s.failure("banned@kestrel.test", s.info.demoPassword);
    EXPECT_EQ(banned.failure(), AuthFailure::disabled);
    EXPECT_EQ(banned.message(), "This account is not active. Contact your Administrator.");

    AuthException suspended = s.failure("suspended@kestrel.test", s.info.demoPassword);
    EXPECT_EQ(suspended.failure(), AuthFailure::disabled);
    EXPECT_EQ(suspended.message(), "This account is not active. Contact your Administrator.");
    // A refused sign-in must leave neither a session nor a user behind.
    EXPECT_FALSE(s.auth.isSignedIn());
    EXPECT_FALSE(s.auth.user.get().has_value());

    // A fresh random address keeps the lock away from real accounts and from earlier runs, whose
    // failures would otherwise count towards it.
    const QString stranger = "nobody-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "@kestrel.test";
    AuthException locked(AuthFailure::unknown, {});
    // Stops at the first locked answer. With ten failures setting the lock, twelve tries leave
    // room for the answer that reports it, and the bound ends the loop if it does not come.
    for (int i = 0; i < 12 && locked.failure() != AuthFailure::locked; ++i) locked = s.failure(stranger, "x");
    EXPECT_EQ(locked.failure(), AuthFailure::locked);
    EXPECT_EQ(locked.message(), "Too many attempts. Wait a few minutes and try again.");

    // The fault matches the token path together with this client's scope header, and is used up
    // after one request, so tests running against the same server do not run into it.
    adminCall(s.info, "POST", "/faults",
              QJsonObject{{"match", QJsonObject{{"path", "/auth/v1/token"},
                                                {"header", QJsonObject{{"name", test::ScopedHttpClient::kHeader},
                                                                       {"value", QString::fromUtf8(s.client.scope())}}}}},
                          {"status", 500},
                          {"body", QJsonObject{{"error_code", "unexpected_failure"}, {"msg", "Database is asleep."}}},
                          {"times", 1}});
    // The credentials are valid, so the planted 500 is the one cause of failure. An error code
    // without a sentence of its own is shown with the server's message.
    AuthException odd = s.failure("clerk@kestrel.test", s.info.demoPassword);
    EXPECT_EQ(odd.failure(), AuthFailure::unknown);
    EXPECT_EQ(odd.message(), "Database is asleep.");
}

TEST(AuthServiceLive, AnUnreachableServerIsANetworkFailure) {
    // A copy, so that changing its address leaves the shared info alone. It is declared before the
    // Session, which keeps a reference to it.
    DevserverInfo nowhere = DevserverInfo::get();
    nowhere.url = "http://127.0.0.1:9";
    Session s(nowhere);
    AuthException e = s.failure("clerk@kestrel.test", "Demo-pass1");
    EXPECT_EQ(e.failure(), AuthFailure::network);
    EXPECT_EQ(e.message(), "Cannot reach the server. Check your connection and try again.");
}

TEST(AuthServiceLive, ASessionIsRestoredAndAnExpiredOneRefreshed) {
    // A backend of its own: the test turns the refresh-token reuse interval off.
    test::PrivateDevserver server;
    ASSERT_TRUE(server.start(qrd::test::kPinnedDemo));
    test::LogCapture log;
    QStringList secrets;
    QTemporaryDir dir;
    // Each Session below is given this file, so ending one and building the next acts as a restart
    // of the app.
    FileSessionStore file(FileSessionStore::pathIn(dir.path(), "prod"));
    {
        // Goes out of scope without signing out, which leaves its session in the file for the next
        // one to restore.
        Session first(server.info, &file);
        first.signIn("clerk2@kestrel.test");
    }
    {
        Session again(server.info, &file);
        EXPECT_TRUE(testing::awaitResult(again.auth.init()));
        ASSERT_TRUE(again.auth.user.get().has_value());
        EXPECT_EQ(again.auth.user.get()->email, "clerk2@kestrel.test");
        EXPECT_TRUE(again.auth.canAt("logsheet.capture", kSouthPit));
    }
    // Copied before the refresh below replaces the file, because this refresh token is needed
    // twice more after it has been spent.
    AuthSession stale = *file.load();
    AuthSession fresh;
    // An expiry long past makes init refresh instead of using the access token as it is.
    stale.expiresAt = 1000;
    file.save(stale);
    {
        Session later(server.info, &file);
        EXPECT_TRUE(testing::awaitResult(later.auth.init()));
        // The refresh hands out a new refresh token, and it must be in the file already, or the
        // next start would present a spent one.
        EXPECT_NE(file.load()->refreshToken, stale.refreshToken);
        EXPECT_GT(later.auth.session()->expiresAt, 1000);
        // Copied out because the Session ends with this block, while the token is compared again
        // below.
        fresh = *later.auth.session();
    }
    // A second copy that refreshed with the same token a moment later (the
    // two raced) stays signed in: within the reuse interval the server
    // answers with the session's current token.
    file.save(stale);
    {
        Session raced(server.info, &file);
        EXPECT_TRUE(testing::awaitResult(raced.auth.init()));
        EXPECT_TRUE(raced.auth.isSignedIn());
        // The raced copy ends up with the same token the first refresh received, not with a third
        // one, so both copies go on in one session.
        EXPECT_EQ(file.load()->refreshToken, fresh.refreshToken);
    }
    // After the interval a token already spent signs out.
    adminCall(server.info, "POST", "/settings", QJsonObject{{"refresh_reuse_interval", 0}});
    // Puts more than a second between the last refresh and the next attempt, now that the reuse
    // interval is 0.
    QThread::msleep(1100);
    AuthSession spent = stale;
    file.save(spent);
    Session refused(server.info, &file);
    EXPECT_FALSE(testing::awaitResult(refused.auth.init()));
    EXPECT_FALSE(refused.auth.isSignedIn());
    // The refused session is removed from the file as well, so a later start does not try the
    // spent token again.
    EXPECT_FALSE(file.load().has_value());
    // Restoring, refreshing and the refused refresh logged no token.
    secrets << stale.accessToken << stale.refreshToken << fresh.accessToken << fresh.refreshToken;
    // Finding this line also proves that the capture was working, without which the search for
    // secrets below would pass on an empty log.
    EXPECT_TRUE(log.contains("session refresh failed, signing out: Invalid Refresh Token: Already Used"))
        << log.lines().join('\n').toStdString();
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

TEST(AuthServiceLive, SignOutEndsTheSessionOnTheServerAndClearsTheCache) {
    Session s;
    s.signIn("shiftsup@kestrel.test");
    // Copied first, because sign-out empties the store and held could no longer be read.
    const QString refresh = s.store.held->refreshToken, access = s.store.held->accessToken;
    testing::awaited(s.auth.signOut()).waitForFinished();
    // As on the hosted service: the session is gone, so its access token no
    // longer names a user.
    test::Answer me = test::Backend().get("/auth/v1/user", access.toUtf8());
    EXPECT_EQ(me.status, 403);
    EXPECT_EQ(me.json().toObject()["error_code"].toString(), "session_not_found");
    EXPECT_FALSE(s.auth.isSignedIn());
    EXPECT_FALSE(s.store.held.has_value());
    // The cached permissions go with the session, so the next person on this device does not
    // inherit them.
    EXPECT_FALSE(s.prefs.contains("qrd.permissions"));
    EXPECT_FALSE(s.auth.user.get().has_value());
    // The server no longer takes the session's refresh token.
    s.store.held = AuthSession{"x", refresh, 1000, "b0000000-0000-4000-8000-000000000010", "shiftsup@kestrel.test"};
    // The stored expiry is long past, so restoring has to go through a refresh; the false result
    // therefore comes from the refresh token and not from the made-up access token.
    EXPECT_FALSE(testing::awaitResult(s.auth.restoreSession()));
}

TEST(AuthServiceLive, AnUnknownAddressForTheResetCodeAnswersSuccess) {
    Session s;
    // The bare wait is the check: a failure would be rethrown and fail the test. An unknown
    // address gets the same answer as a known one, so the reply does not reveal which accounts
    // exist.
    testing::awaited(s.auth.sendPasswordResetCode("unknown-" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                  "@kestrel.test"))
        .waitForFinished();
    // A wrong code is the same kind of failure as a wrong password but has its own sentence, so
    // callers cannot derive the text from the kind alone.
    expectAuthFailure(s.auth.verifyPasswordResetCode("clerk@kestrel.test", "00000000"), AuthFailure::invalidCredentials,
                      "That code has expired. Request a new one.");
}

// The password changes, so on a server of its own.
TEST(AuthServiceLive, TheResetCodeRoundTripChangesThePasswordAndClearsTheMustChangeFlag) {
    QTemporaryDir dir;
    const QString infoPath = dir.filePath("info.json");
    QProcess server;
    // Port 0 lets the system pick a free port, so the address is known only from the info file the
    // server writes.
    server.start(DevserverInfo::get().binary, {"--demo", "--port", "0", "--info-file", infoPath});
    ASSERT_TRUE(server.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(infoPath) && t.elapsed() < 60000) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(infoPath));
    // The file can be seen before its content is complete, so this gives the server a moment to
    // finish writing it.
    QThread::msleep(100);
    {
        // The block ends the Sessions before the server is stopped, and own is declared first
        // because they refer to it.
        const DevserverInfo own = DevserverInfo::fromFile(infoPath);
        const QString email = "newstarter@kestrel.test";
        Session s(own);
        testing::awaited(s.auth.sendPasswordResetCode(email)).waitForFinished();
        // The code is read through the admin address, in place of the mail a user would get.
        const QString code =
            QJsonDocument::fromJson(adminCall(own, "GET", "/recovery-code?email=" + email)).object()["code"].toString();
        ASSERT_EQ(code.size(), 8);
        testing::awaited(s.auth.verifyPasswordResetCode(email, code)).waitForFinished();
        // Accepting the code signs the user in, which is what allows the password change that
        // follows without the old password.
        EXPECT_TRUE(s.auth.isSignedIn());

        // The account still has the demo password, so setting it again is refused; the kind is
        // unknown and the sentence carries the reason.
        expectAuthFailure(s.auth.changePassword(own.demoPassword), AuthFailure::unknown,
                          "The new password must be different from the current one.");
        testing::awaited(s.auth.changePassword("Fresh-pass2")).waitForFinished();

        Session next(own);
        next.signIn(email, "Fresh-pass2");
        // The change made in the recovery session leaves the flag set for this ordinary sign-in;
        // the change made from here is the one that clears it.
        EXPECT_TRUE(next.auth.mustChangePassword.get());
        testing::awaited(next.auth.changePassword("Fresh-pass3")).waitForFinished();
        EXPECT_FALSE(next.auth.mustChangePassword.get());

        // A third sign-in loads the profile afresh, which shows that the flag was cleared on the
        // server and not just in the previous Session.
        Session after(own);
        after.signIn(email, "Fresh-pass3");
        EXPECT_FALSE(after.auth.user.get()->mustChangePassword);
    }
    // Asks the server to stop and waits for it. If an assertion returned earlier, the QProcess
    // destructor kills the process instead.
    server.terminate();
    server.waitForFinished(15000);
}

TEST(AuthServiceLive, AnInvitedAccountRedeemsItsInvitationAndIsLetIn) {
    Session s;
    const AppUser u = s.signIn("invited@kestrel.test");
    // The account is no longer merely invited once the sign-in returns, and the user handed back
    // already shows the new status.
    EXPECT_EQ(u.status, UserStatus::active);
    EXPECT_TRUE(s.auth.canAt("logsheet.capture", kSouthPit));
}

// Sign-in links carrying sessions the server gave out: a suspended account's
// link ends signed out on the sign-in page with the sentence; a recovery link
// of an active account is set up and opens the forced password change.
TEST(AuthServiceLive, SignInLinksAreSetUpOnlyForActiveAccounts) {
    test::Backend backend;
    // Builds the link from a newly issued session of the shared backend. The tokens stand after
    // the # as URL parameters, and type tells an invitation from a recovery.
    auto linkOf = [&](const QString& email, const QString& type) {
        const QJsonObject given = backend.session(email);
        return QUrl("qrd://auth#access_token=" + given["access_token"].toString() + "&refresh_token=" +
                    given["refresh_token"].toString() + "&expires_in=3600&type=" + type);
    };
    {
        // The server gives a suspended account no session at all, so the link
        // carries one issued before the suspension (on a backend of its own).
        test::PrivateDevserver server;
        ASSERT_TRUE(server.start(qrd::test::kPinnedDemo));
        test::Backend own(server.info);
        const QJsonObject given = own.session("clerk2@kestrel.test");
        // adminCall gives back only a body, so the test takes QRD in it as the sign that the
        // suspension was refused. Without the suspension the link would simply sign in.
        ASSERT_FALSE(adminCall(server.info, "POST", "/account",
                               QJsonObject{{"email", "clerk2@kestrel.test"}, {"status", "suspended"}}).contains("QRD"));
        Session s(server.info);
        test::RecordingDeepLinkPort port;
        // Kept in a variable because DeepLinkService works on the object it points to, which must
        // outlive the service.
        auto link = linkSessionOf(s.auth);
        DeepLinkService links(*link, port);
        links.handle(QUrl("qrd://auth#access_token=" + given["access_token"].toString() + "&refresh_token=" +
                          given["refresh_token"].toString() + "&expires_in=3600&type=invite"));
        // handle returns no future, so the first recorded route is the signal that the link has
        // been dealt with.
        ASSERT_TRUE(test::waitFor([&] { return !port.routes.isEmpty(); }, 15000));
        EXPECT_EQ(port.routes, QStringList{"/auth/sign-in"});
        EXPECT_EQ(port.snacks,
                  QStringList{"That link did not work: This account is not active. Contact your Administrator."});
        // The tokens in the link were genuine when issued, so these checks make sure that nothing
        // of them stays behind once the account proves suspended.
        EXPECT_FALSE(s.auth.isSignedIn());
        EXPECT_FALSE(s.auth.user.get().has_value());
        EXPECT_FALSE(s.store.held.has_value());
    }
    {
        // Back on the shared backend, where the same account is still active because the
        // suspension was made on the private one.
        Session s;
        test::RecordingDeepLinkPort port;
        auto link = linkSessionOf(s.auth);
        DeepLinkService links(*link, port);
        links.handle(linkOf("clerk2@kestrel.test", "recovery"));
        ASSERT_TRUE(test::waitFor([&] { return !port.routes.isEmpty(); }, 15000));
        EXPECT_EQ(port.routes, QStringList{"/auth/change-password forced"});
        EXPECT_TRUE(port.snacks.isEmpty());
        ASSERT_TRUE(s.auth.user.get().has_value());
        EXPECT_EQ(s.auth.user.get()->email, "clerk2@kestrel.test");
        // A link sign-in loads the grants as a password sign-in does, with their limit to one
        // site.
        EXPECT_TRUE(s.auth.canAt("logsheet.capture", kSouthPit));
        EXPECT_FALSE(s.auth.canAt("logsheet.capture", kNorthPit));
        // Ends the session on the shared backend, so it does not linger there for other tests.
        testing::awaited(s.auth.signOut()).waitForFinished();
    }
}

}  // namespace
}  // namespace qrd
