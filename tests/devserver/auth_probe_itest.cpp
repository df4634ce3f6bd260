// The sign-in service probed as an attacker would, against a private backend:
// each case names the request, the answer expected and what must not have
// changed afterwards. Allowed cases stand beside the refused ones, so that
// refusing everything would fail too.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWebSocket>
#include <libpq-fe.h>
#include <sys/stat.h>

#include "app/core/env.h"
#include "app/data/services/auth_service.h"
#include "devserver/jwt.h"
#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// The private server is started with this secret, so tokens signed in a test with the same value
// carry a signature the server accepts.
constexpr auto kTestSecret = "probe-secret-of-this-test-only";

QString errorCode(const Answer& a) { return a.json().toObject().value("error_code").toString(); }

// Claims are read with the program's own parser. A token it can't read becomes an empty object, so
// the checks on its fields fail instead of the test stopping on an empty optional.
QJsonObject claimsOf(const QByteArray& token) {
    return AuthService::claimsOfToken(QString::fromLatin1(token)).value_or(QJsonObject{});
}

// Every test here gets a server of its own, because the tests change settings, passwords and
// account states that would otherwise leak into one another. The helpers return the raw answer
// where a refusal may be the expected result, and assert on the status themselves where the call
// is mere preparation.
class AuthProbe : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so api() is not reached while the
    // optional is still empty.
    void SetUp() override {
        // Pinned, so the start copies the cached cluster: the sign-in service
        // reads the database's own clock, which pinning the demo leaves alone.
        ASSERT_TRUE(server.start(QStringList{"--jwt-secret", kTestSecret} + kPinnedDemo)) << "the private backend did not start";
        be.emplace(server.info);
    }
    Backend& api() { return *be; }

    // The empty last argument sends the request without a user's token, as in the other helpers
    // for requests made before sign-in.
    Answer signIn(const QString& email, const QString& password) {
        return api().json("POST", "/auth/v1/token?grant_type=password",
                          QJsonObject{{"email", email}, {"password", password}}, {});
    }
    // Taking a QJsonValue lets callers pass the field of a session or of an earlier answer as it
    // stands.
    Answer refresh(const QJsonValue& token) {
        return api().json("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", token}}, {});
    }
    Answer recover(const QString& email) { return api().json("POST", "/auth/v1/recover", QJsonObject{{"email", email}}, {}); }
    Answer verify(const QString& email, const QString& code) {
        return api().json("POST", "/auth/v1/verify", QJsonObject{{"type", "recovery"}, {"email", email}, {"token", code}}, {});
    }
    // Reads through the admin route the code that recover() caused to be made, so call it after
    // recover(). An answer without a code gives an empty string.
    QString codeFor(const QString& email) {
        return api().admin("GET", "/recovery-code?email=" + email).json().toObject()["code"].toString();
    }
    // The assertion leaves just this helper. A failed setting marks the test as failed, but the
    // lines after the call still run.
    void setting(const QString& key, int value) {
        ASSERT_EQ(api().admin("POST", "/settings", QJsonObject{{key, value}}).status, 200);
    }
    // The address is inserted last and so replaces any email already in the state. As in
    // setting(), a failure does not stop the caller.
    void account(const QString& email, const QJsonObject& state) {
        QJsonObject body = state;
        body.insert("email", email);
        ASSERT_EQ(api().admin("POST", "/account", body).status, 204);
    }
    QString password() const { return server.info.demoPassword; }

    // Declared before the client, so it is destroyed after it.
    PrivateDevserver server;
    std::optional<Backend> be;
};

// --- The organisation and invitations -------------------------------------

TEST_F(AuthProbe, TheTokensOrganisationIsTheServersRecordNotTheProfile) {
    QJsonObject s = api().session("clerk@kestrel.test");
    const QByteArray token = s["access_token"].toString().toUtf8();
    const QString me = s["user"].toObject()["id"].toString();
    // Whatever the profile row then says (the policies may refuse the change
    // outright), the next token and the rows it reaches stay Kestrel's.
    api().json("PATCH", "/rest/v1/users?id=eq." + me, QJsonObject{{"org_id", kBasalt}}, token);
    // The refresh comes after the attempted profile change, so a token built from the profile row
    // would now name Basalt.
    QJsonObject next = refresh(s["refresh_token"]).json().toObject();
    const QByteArray fresh = next["access_token"].toString().toUtf8();
    EXPECT_EQ(claimsOf(fresh)["app_metadata"].toObject()["org_id"].toString(), kKestrel);
    EXPECT_EQ(next["user"].toObject()["app_metadata"].toObject()["org_id"].toString(), kKestrel);
    EXPECT_EQ(api().get("/rest/v1/sites?select=org_id&org_id=eq." + kBasalt, fresh).rows().size(), 0);
    // No rows for Basalt would also fit a token that reads nothing at all. Finding Kestrel's rows
    // with the same token rules that out.
    EXPECT_GT(api().get("/rest/v1/sites?select=org_id&org_id=eq." + kKestrel, fresh).rows().size(), 0);
    // Writing user metadata is the user's right, and it decides nothing.
    Answer mine = api().json("PUT", "/auth/v1/user", QJsonObject{{"data", QJsonObject{{"org_id", kBasalt}}}}, fresh);
    ASSERT_EQ(mine.status, 200) << mine.body.constData();
    // The first refresh replaced the session's token, so this one has to use the token from that
    // answer.
    QJsonObject after = refresh(next["refresh_token"]).json().toObject();
    EXPECT_EQ(claimsOf(after["access_token"].toString().toUtf8())["app_metadata"].toObject()["org_id"].toString(), kKestrel);
    EXPECT_EQ(api().get("/rest/v1/sites?select=org_id&org_id=eq." + kBasalt, after["access_token"].toString().toUtf8())
                  .rows().size(), 0);
}

TEST_F(AuthProbe, AnInvitationGoesToTheAddressTheAccountSignedInWith) {
    const QString target = "probe-" + newId().left(8) + "@basalt.test";
    QByteArray basalt = api().token("manager@basalt.test");
    Answer invite = api().json("POST", "/rest/v1/invites",
                               QJsonObject{{"org_id", kBasalt}, {"email", target}, {"role_code", "tally_clerk"}}, basalt);
    ASSERT_LT(invite.status, 300) << invite.body.constData();
    QByteArray clerk = api().token("clerk@kestrel.test");
    const QString clerkId = api().session("clerk@kestrel.test")["user"].toObject()["id"].toString();
    // The clerk points the profile's address at the invitation (the policies
    // may refuse that too) and redeems: nothing is accepted.
    api().json("PATCH", "/rest/v1/users?id=eq." + clerkId, QJsonObject{{"email", target}}, clerk);
    Answer taken = api().json("POST", "/rest/v1/rpc/accept_my_invite", QJsonObject{}, clerk);
    // A missing field also reads as 0, so this line alone proves little. The invitation's own row,
    // read further down, carries the proof.
    EXPECT_EQ(taken.json().toObject()["accepted"].toInt(), 0) << taken.body.constData();
    Answer roles = api().get("/rest/v1/user_roles?select=org_id&user_id=eq." + clerkId, clerk);
    for (const QJsonValue& r : roles.rows()) EXPECT_EQ(r.toObject()["org_id"].toString(), kKestrel);
    // Read with the inviting manager's token. Requiring exactly one row first shows that the
    // invitation can be seen, so the null below means not accepted rather than not found.
    Answer still = api().get("/rest/v1/invites?select=accepted_at&email=eq." + target, basalt);
    ASSERT_EQ(still.rows().size(), 1);
    EXPECT_TRUE(still.rows()[0].toObject()["accepted_at"].isNull());
    // Allowed: the invited account itself redeems its own invitation.
    Answer own = api().json("POST", "/rest/v1/rpc/accept_my_invite", QJsonObject{}, api().token("invited@kestrel.test"));
    EXPECT_EQ(own.json().toObject()["accepted"].toInt(), 1) << own.body.constData();
}

// --- Sign-in and tokens ----------------------------------------------------

TEST_F(AuthProbe, RefusedAccountsAreRefusedAtSignInWithoutTellingThePassword) {
    // This account has to be disabled first. The other two in the list are expected to be refused
    // as the demo data leaves them.
    account("clerk2@kestrel.test", {{"status", "disabled"}});
    for (const QString& email : {QString("suspended@kestrel.test"), QString("banned@kestrel.test"),
                                 QString("clerk2@kestrel.test")}) {
        Answer right = signIn(email, password());
        Answer wrong = signIn(email, "Wrong-pass9");
        EXPECT_EQ(right.status, 400) << email.toStdString();
        EXPECT_EQ(errorCode(right), "user_banned") << email.toStdString();
        // Whole bodies are compared, because a difference in the message would give the password
        // away just as a different code would.
        EXPECT_EQ(right.body, wrong.body) << email.toStdString() << ": the answer tells whether the password was right";
    }
    // Allowed: an invited account and an active one sign in.
    EXPECT_EQ(signIn("invited@kestrel.test", password()).status, 200);
    EXPECT_EQ(signIn("clerk@kestrel.test", password()).status, 200);
}

TEST_F(AuthProbe, ABanStopsTheAccountsTokensAtOnceAndARestoreLetsThemBackIn) {
    QJsonObject s = api().session("clerk2@kestrel.test");
    const QByteArray token = s["access_token"].toString().toUtf8();
    // Shows that the token works before any change, so the refusals in the loop come from the
    // account's state.
    ASSERT_EQ(api().get("/rest/v1/sites?select=id", token).status, 200);
    struct Case { const char* name; QJsonObject state; };
    const QList<Case> cases{{"banned", {{"banned", true}}}, {"suspended", {{"status", "suspended"}}},
                            {"disabled", {{"status", "disabled"}}}};
    for (const Case& c : cases) {
        account("clerk2@kestrel.test", c.state);
        Answer read = api().get("/rest/v1/sites?select=id", token);
        EXPECT_EQ(read.status, 401) << c.name;
        Answer write = api().json("POST", "/rest/v1/hour_comments", QJsonObject{{"org_id", kKestrel}}, token);
        EXPECT_EQ(write.status, 401) << c.name;
        // The same refresh token is sent in all three rounds and must get user_banned each time. A
        // refusal that spent the token would show up as another code in the next round.
        Answer again = refresh(s["refresh_token"]);
        EXPECT_EQ(again.status, 400) << c.name;
        EXPECT_EQ(errorCode(again), "user_banned") << c.name;
        // Both fields are put back, because a case changes either the ban or the status and the
        // next one must start from a working account.
        account("clerk2@kestrel.test", {{"banned", false}, {"status", "active"}});
        EXPECT_EQ(api().get("/rest/v1/sites?select=id", token).status, 200) << c.name << ": restored";
    }
    // Realtime: a banned account cannot join with its old token.
    account("clerk2@kestrel.test", {{"banned", true}});
    QWebSocket ws;
    QList<QJsonObject> frames;
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [&](const QString& t) { frames.append(QJsonDocument::fromJson(t.toUtf8()).object()); });
    // The loop ends on the connection or after five seconds, whichever comes first, and the
    // assertion on the socket's state tells the two apart. The signal is connected before open()
    // so that it can't be missed.
    QEventLoop loop;
    QObject::connect(&ws, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    ws.open(QUrl(server.info.realtimeUrl + "?apikey=" + server.info.publicKey + "&vsn=1.0.0"));
    loop.exec();
    ASSERT_EQ(ws.state(), QAbstractSocket::ConnectedState);
    // The URL carries just the public key, so the socket itself is expected to open. The old user
    // token travels in the join's payload, and that is where the refusal must happen.
    QJsonObject join{{"topic", "realtime:probe"}, {"event", "phx_join"}, {"ref", "1"}, {"join_ref", "1"},
                     {"payload", QJsonObject{{"access_token", QString::fromUtf8(token)},
                                             {"config", QJsonObject{{"postgres_changes", QJsonArray{}}}}}}};
    ws.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
    waitFor([&] { return !frames.isEmpty(); }, 3000);
    // The result of the wait is not looked at, so this guards the access to the first frame.
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames[0]["payload"].toObject()["status"].toString(), "error");
}

TEST_F(AuthProbe, APasswordChangeEndsTheAccountsOtherSessions) {
    QJsonObject mine = api().session("coo@kestrel.test");
    // A second session of the same account, which must not survive the password change made
    // through the first.
    QJsonObject other = api().session("coo@kestrel.test");
    const QByteArray token = mine["access_token"].toString().toUtf8();
    ASSERT_EQ(api().json("PUT", "/auth/v1/user", QJsonObject{{"password", "Changed-pass2"}}, token).status, 200);
    Answer otherRefresh = refresh(other["refresh_token"]);
    EXPECT_EQ(errorCode(otherRefresh), "refresh_token_not_found");
    // The other session's access token has to stop working at once, not just fail to be renewed.
    EXPECT_EQ(errorCode(api().get("/auth/v1/user", other["access_token"].toString().toUtf8())), "session_not_found");
    // Allowed: the session that changed the password goes on.
    EXPECT_EQ(api().get("/auth/v1/user", token).status, 200);
    EXPECT_EQ(refresh(mine["refresh_token"]).status, 200);
    EXPECT_EQ(signIn("coo@kestrel.test", "Changed-pass2").status, 200);
}

TEST_F(AuthProbe, AReplayedRefreshTokenAnswersWithinTheReuseIntervalAndRevokesTheFamilyAfterIt) {
    QJsonObject s = api().session("ceo@kestrel.test");
    Answer first = refresh(s["refresh_token"]);
    ASSERT_EQ(first.status, 200);
    const QString current = first.json().toObject()["refresh_token"].toString();
    // Two refreshes that raced: the loser's token was just replaced.
    Answer raced = refresh(s["refresh_token"]);
    ASSERT_EQ(raced.status, 200) << raced.body.constData();
    EXPECT_EQ(raced.json().toObject()["refresh_token"].toString(), current);
    // After the interval the same replay spends the whole family.
    setting("refresh_reuse_interval", 0);
    // The pause is a little over a second, so the replaced token's age is above the interval of 0
    // even if it were counted in whole seconds.
    QThread::msleep(1100);
    Answer replay = refresh(s["refresh_token"]);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(errorCode(replay), "refresh_token_already_used");
    // This token was handed out but never used, so its refusal comes from the replay of its
    // predecessor. The replay must therefore stay before this line.
    EXPECT_EQ(refresh(current).status, 400) << "the family's newest token still works";
    // Allowed: another session of the same account is untouched.
    EXPECT_EQ(refresh(api().session("ceo@kestrel.test")["refresh_token"]).status, 200);
}

TEST_F(AuthProbe, TokensWithoutExpiryOrWithAForeignSecretAreRefused) {
    QJsonObject s = api().session("clerk@kestrel.test");
    // The cases start from the claims of a live session, so that each differs from a good token in
    // just the one respect it names.
    QJsonObject claims = claimsOf(s["access_token"].toString().toUtf8());
    struct Case { const char* name; QByteArray token; int status; };
    QJsonObject noExpiry = claims;
    noExpiry.remove("exp");
    QJsonObject expired = claims;
    // Seconds since 1970, so this expiry lies decades back.
    expired["exp"] = 1000;
    // The last row is the control for the signed ones. Unchanged claims signed here are accepted,
    // so the refusals above it come from the missing expiry, the other secret or the past expiry
    // and not from how the test signs.
    const QList<Case> cases{
        {"no expiry", devserver::signJwt(noExpiry, kTestSecret), 401},
        {"the development secret", devserver::signJwt(claims, "qrd-devserver-local-secret-not-for-production-use"), 401},
        {"expired", devserver::signJwt(expired, kTestSecret), 401},
        {"the issued token", s["access_token"].toString().toUtf8(), 200},
        {"signed here with an expiry", devserver::signJwt(claims, kTestSecret), 200},
    };
    for (const Case& c : cases) EXPECT_EQ(api().get("/rest/v1/sites?select=id", c.token).status, c.status) << c.name;
}

// These starts are meant to fail, so the test does without the fixture and its running server.
TEST(AuthProbeStart, WithoutSettingsOnlyTheDemoStarts) {
    struct Case { const char* name; QStringList args; bool starts; const char* says; };
    const QList<Case> cases{
        {"no settings", {}, false, "No signing secret was given"},
        {"a secret but no admin token", {"--jwt-secret", "s3cret"}, false, "No admin token was given"},
        {"an admin token but no secret", {"--admin-token", "t0ken"}, false, "No signing secret was given"},
        {"a bad code length", {"--demo", "--recovery-code-length", "5"}, false, "from 6 to 10"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(DevserverInfo::get().binary, QStringList{"--port", "0"} + c.args);
        // A server that wrongly starts keeps running, so reaching the twenty seconds without an
        // exit is itself the failure.
        ASSERT_TRUE(p.waitForFinished(20000)) << c.name << ": it started";
        EXPECT_NE(p.exitCode(), 0) << c.name;
        // The message has to name what is missing. With neither setting given, the secret is the
        // one reported.
        EXPECT_TRUE(p.readAllStandardError().contains(c.says)) << c.name;
    }
    // Allowed: a start with its own secret and admin token, and no demo.
    PrivateDevserver own;
    QTemporaryDir dir;
    QString info = dir.filePath("info.json");
    // The process is started directly because the arguments leave out the demo.
    own.process.start(DevserverInfo::get().binary, {"--port", "0", "--jwt-secret", "s3cret", "--admin-token", "t0ken",
                                                    "--info-file", info});
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(info) && t.elapsed() < 60000 && own.process.state() != QProcess::NotRunning) QThread::msleep(50);
    // The wait ends when the file appears, when the process exits or after a minute. Only the
    // first is a success, and otherwise the server's error output is shown.
    ASSERT_TRUE(QFile::exists(info)) << own.process.readAllStandardError().constData();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(info).constData(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the info file holds the admin token";
}

// --- One-time codes ---------------------------------------------------------

TEST_F(AuthProbe, ACodeIsSpentAfterFiveWrongTriesAndANewCodeReplacesTheOld) {
    // Three mails go to one address in this test, which the usual interval would refuse.
    setting("recovery_mail_interval", 0);
    const QString email = "clerk@kestrel.test";
    ASSERT_EQ(recover(email).status, 200);
    QString code = codeFor(email);
    ASSERT_EQ(code.size(), 8);
    QString wrong = code;
    // Changing the first digit gives a code of the right length that can't be the real one:
    // 40718263 becomes 10718263, and a code starting with 1 gets a 2 there.
    wrong[0] = code[0] == '1' ? '2' : '1';
    for (int i = 0; i < 5; ++i) EXPECT_EQ(errorCode(verify(email, wrong)), "otp_expired");
    // The sixth try has the right digits and still gets the answer of the wrong ones, so the reply
    // does not tell that the code was right.
    EXPECT_EQ(errorCode(verify(email, code)), "otp_expired") << "the right code works after five wrong tries";
    // A new code invalidates the one before it.
    ASSERT_EQ(recover(email).status, 200);
    QString older = codeFor(email);
    ASSERT_EQ(recover(email).status, 200);
    QString newer = codeFor(email);
    // Two codes can be equal by chance. The older one would then be valid, and verifying it would
    // use up the code needed below.
    if (older != newer) {
        EXPECT_EQ(errorCode(verify(email, older)), "otp_expired");
    }
    // Allowed: the newest code, right at once.
    EXPECT_EQ(verify(email, newer).status, 200);
}

TEST_F(AuthProbe, TheGuessRatePerAddressStaysBelowOneInAHundredThousandAnHour) {
    setting("recovery_mail_interval", 0);
    const QString email = "clerk2@kestrel.test";
    // The length is asked of the running server, so the rate worked out below follows its real
    // setting.
    const int length = api().admin("GET", "/info").json().toObject()["recovery_code_length"].toInt();
    ASSERT_GE(length, 6);
    EXPECT_EQ(length, Env::builtIn().recoveryCodeLength) << "the program's code entry has another length";
    // Guess until refused, asking for a new code whenever one is spent.
    int guesses = 0;
    QString code;
    // The bound ends the test if no limit ever sets in, and is high enough to fail it then: at 8
    // digits, 1000 guesses give 1000 / 100000000 = 1e-5, which is not less than 1e-5.
    for (int i = 0; i < 1000; ++i) {
        // A code is spent after five wrong tries, so guesses 0, 5, 10 and so on start with a new
        // one. The refusal that ends the loop thus belongs to the address and not to a single
        // code.
        if (i % 5 == 0) {
            ASSERT_EQ(recover(email).status, 200);
            code = codeFor(email);
        }
        QString wrong = code;
        wrong[0] = code[0] == '1' ? '2' : '1';
        Answer a = verify(email, wrong);
        // The refused guess is not counted, so the total is the number of guesses the server
        // really took.
        if (a.status == 429) break;
        ++guesses;
    }
    double ceiling = 1;
    for (int i = 0; i < length; ++i) ceiling *= 10;
    // At 8 digits up to 999 guesses pass. At 6 digits just 9 would, since 10 / 1000000 is already
    // 1e-5, so a shorter code needs a stricter limit.
    EXPECT_LT(guesses / ceiling, 1e-5) << guesses << " guesses an hour at " << length << " digits";
    EXPECT_GE(guesses, 5) << "the owner gets no honest tries";
    // The limit holds the right code back too, and other addresses are free.
    ASSERT_EQ(recover(email).status, 200);
    // The mail is still granted while the code is held back, so the two limits are counted apart.
    EXPECT_EQ(verify(email, codeFor(email)).status, 429);
    ASSERT_EQ(recover("coo@kestrel.test").status, 200);
    // The same client succeeds with another address, which shows that the limit above was not one
    // on the client.
    EXPECT_EQ(verify("coo@kestrel.test", codeFor("coo@kestrel.test")).status, 200);
}

TEST_F(AuthProbe, RecoveryMailsAreLimitedPerAddressAndPerClient) {
    // Per address, known or not: the same answer, so it names no account.
    for (const QString& email : {QString("clerk@kestrel.test"), QString("nobody-" + newId().left(8) + "@kestrel.test")}) {
        ASSERT_EQ(recover(email).status, 200);
        // The mail interval is left as the server has it, so the second request for the address
        // comes too early.
        Answer again = recover(email);
        EXPECT_EQ(again.status, 429) << email.toStdString();
        EXPECT_EQ(errorCode(again), "over_email_send_rate_limit") << email.toStdString();
    }
    // Per client, over many addresses.
    setting("recovery_mails_per_client", 4);
    int taken = 0;
    // The two accepted mails above count towards the four, so addresses 0 and 1 get theirs and 2
    // to 5 are refused. The repeats refused above must not count, or fewer than two would be left.
    for (int i = 0; i < 6; ++i) taken += recover("spray-" + QString::number(i) + "@kestrel.test").status == 200 ? 1 : 0;
    EXPECT_EQ(taken, 2) << "two went before, four in all";
}

TEST_F(AuthProbe, WrongPasswordsAreLimitedPerAddressAndPerClient) {
    setting("sign_in_attempts_per_client", 6);
    // Allowed first: a right password before any limit.
    EXPECT_EQ(signIn("clerk@kestrel.test", password()).status, 200);
    int refused = 0;
    // Each guess uses a new address, so a limit per address can't be what refuses them.
    for (int i = 0; i < 8; ++i) {
        Answer a = signIn("spray-" + QString::number(i) + "@kestrel.test", "Guess-pass1");
        if (a.status == 429) ++refused;
    }
    // Eight wrong guesses against a limit of six leave two refused. The successful sign-in before
    // them must not count, or there would be three.
    EXPECT_EQ(refused, 2);
    // These credentials worked at the start of the test, so the refusal comes from the client's
    // count and not from the password.
    Answer blocked = signIn("clerk@kestrel.test", password());
    EXPECT_EQ(blocked.status, 429) << "a client over its limit is not let in";
    EXPECT_EQ(errorCode(blocked), "over_request_rate_limit");
}

// --- Input ---------------------------------------------------------------------

TEST_F(AuthProbe, ANulInAnAddressOrPasswordIsRefusedAndChangesNothing) {
    // Built from a QChar because a NUL inside an ordinary string literal would end the text there.
    const QString nul = QString(QChar(0));
    struct Case { const char* name; QByteArray method; QString path; QJsonObject body; bool withToken; };
    QByteArray token = api().session("manager@kestrel.test")["access_token"].toString().toUtf8();
    // Each text is correct or acceptable up to the NUL. A server that cut it there would sign in,
    // send a mail or set a password, where all four must be refused.
    const QList<Case> cases{
        {"password after the right one", "POST", "/auth/v1/token?grant_type=password",
         {{"email", "clerk@kestrel.test"}, {"password", password() + nul + "tail"}}, false},
        {"address", "POST", "/auth/v1/token?grant_type=password",
         {{"email", "clerk@kestrel.test" + nul + "x"}, {"password", password()}}, false},
        {"recovery address", "POST", "/auth/v1/recover", {{"email", "clerk@kestrel.test" + nul}}, false},
        {"new password", "PUT", "/auth/v1/user", {{"password", "Abcdefg1" + nul + "x"}}, true},
    };
    for (const Case& c : cases) {
        Answer a = api().json(c.method, c.path, c.body, c.withToken ? token : QByteArray());
        EXPECT_EQ(a.status, 400) << c.name;
        EXPECT_EQ(errorCode(a), "validation_failed") << c.name;
    }
    // Nothing changed: the old password still signs in, the cut one does not.
    EXPECT_EQ(signIn("manager@kestrel.test", password()).status, 200);
    // This is the part of the new password before the NUL, which would sign in if the change had
    // been made with the cut text.
    EXPECT_EQ(signIn("manager@kestrel.test", "Abcdefg1").status, 400);
}

TEST_F(AuthProbe, PostgresLetsInOnlyTheServersRoleWithItsPassword) {
    QFile pid(QDir(server.info.dataDir).filePath("postmaster.pid"));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly)) << server.info.dataDir.toStdString();
    // Postgres writes the port on the fourth line of this file and the socket directory on the
    // fifth, hence the indexes 3 and 4 below and the check for at least five lines.
    QList<QByteArray> lines = pid.readAll().split('\n');
    ASSERT_GE(lines.size(), 5);
    const QByteArray port = lines[3].trimmed(), socketDir = lines[4].trimmed();
    struct Case { const char* name; QByteArray conninfo; };
    // No case gives a password. A host that starts with a slash makes libpq use the Unix socket in
    // that directory, so both ways in are covered.
    const QList<Case> cases{
        {"server role over loopback without password", "host=127.0.0.1 port=" + port + " user=qrd dbname=qrd"},
        {"postgres over loopback", "host=127.0.0.1 port=" + port + " user=postgres dbname=qrd"},
        {"server role on the socket without password", "host=" + socketDir + " port=" + port + " user=qrd dbname=qrd"},
        {"postgres on the socket", "host=" + socketDir + " port=" + port + " user=postgres dbname=postgres"},
        {"a request role", "host=127.0.0.1 port=" + port + " user=authenticated dbname=qrd"},
    };
    for (const Case& c : cases) {
        PGconn* conn = PQconnectdb(c.conninfo + " connect_timeout=5");
        EXPECT_NE(PQstatus(conn), CONNECTION_OK) << c.name;
        // libpq needs this for a refused connection too, as the connection object is allocated
        // either way.
        PQfinish(conn);
    }
    // Allowed: the server itself still answers.
    EXPECT_EQ(api().get("/rest/v1/sites?select=id", api().token("clerk@kestrel.test")).status, 200);
}

// --- The hosted service's answers -------------------------------------------------

TEST_F(AuthProbe, SignOutEndsTheSessionAsTheHostedServiceDoes) {
    QJsonObject s = api().session("engineer@kestrel.test");
    QJsonObject other = api().session("engineer@kestrel.test");
    const QByteArray token = s["access_token"].toString().toUtf8();
    ASSERT_EQ(api().json("POST", "/auth/v1/logout?scope=local", QJsonValue(), token).status, 204);
    // The access token is refused as soon as its session ends, without waiting for its expiry.
    Answer me = api().get("/auth/v1/user", token);
    EXPECT_EQ(me.status, 403);
    EXPECT_EQ(errorCode(me), "session_not_found");
    EXPECT_EQ(errorCode(refresh(s["refresh_token"])), "refresh_token_not_found");
    // Allowed: a local sign-out leaves the account's other session.
    EXPECT_EQ(api().get("/auth/v1/user", other["access_token"].toString().toUtf8()).status, 200);
    // A global one ends it too.
    QJsonObject third = api().session("engineer@kestrel.test");
    // Without a scope the sign-out reaches every session of the account. It is sent from a third
    // session so that the loss of the second can't be its own doing.
    ASSERT_EQ(api().json("POST", "/auth/v1/logout", QJsonValue(), third["access_token"].toString().toUtf8()).status, 204);
    EXPECT_EQ(errorCode(refresh(other["refresh_token"])), "refresh_token_not_found");
}

TEST_F(AuthProbe, UserDataMergesAndWeakPasswordsCarryTheirReasons) {
    QByteArray token = api().session("production@kestrel.test")["access_token"].toString().toUtf8();
    ASSERT_EQ(api().json("PUT", "/auth/v1/user", QJsonObject{{"data", QJsonObject{{"theme", "dark"}, {"n", 1}}}}, token).status, 200);
    // A null removes its key and other values replace the old ones: theme dark and n 1, updated
    // with n 2 and theme null, leave just n 2.
    Answer merged = api().json("PUT", "/auth/v1/user", QJsonObject{{"data", QJsonObject{{"n", 2}, {"theme", QJsonValue()}}}}, token);
    EXPECT_EQ(merged.json().toObject()["user_metadata"].toObject(), (QJsonObject{{"n", 2}}));
    struct Case { QString password; QStringList reasons; };
    // Ab1 mixes its characters but is too short, alllowercase1 is long enough but has no capital,
    // and short fails on both counts. The lists are compared in order, so length has to come
    // before characters.
    const QList<Case> cases{{"Ab1", {"length"}}, {"alllowercase1", {"characters"}}, {"short", {"length", "characters"}}};
    for (const Case& c : cases) {
        Answer weak = api().json("PUT", "/auth/v1/user", QJsonObject{{"password", c.password}}, token);
        EXPECT_EQ(weak.status, 422) << c.password.toStdString();
        EXPECT_EQ(errorCode(weak), "weak_password");
        QStringList reasons;
        for (const QJsonValue& r : weak.json().toObject()["weak_password"].toObject()["reasons"].toArray())
            reasons.append(r.toString());
        EXPECT_EQ(reasons, c.reasons) << c.password.toStdString();
    }
    // The versioned shape when the request names an API version.
    Answer versioned = api().json("PUT", "/auth/v1/user", QJsonObject{{"password", "Ab1"}}, token,
                                  {{"X-Supabase-Api-Version", "2024-01-01"}});
    QJsonObject o = versioned.json().toObject();
    // In this shape the name of the error stands in code, so the errorCode helper would give an
    // empty string here.
    EXPECT_EQ(o["code"].toString(), "weak_password");
    EXPECT_FALSE(o["message"].toString().isEmpty());
    EXPECT_FALSE(o.contains("error_code"));
    // The answer repeats the version that was asked for, and the header is looked up by its
    // lower-case name.
    EXPECT_EQ(versioned.headers.value("x-supabase-api-version"), "2024-01-01");
    EXPECT_EQ(o["weak_password"].toObject()["reasons"].toArray().size(), 1);
}

}  // namespace
}  // namespace qrd::test
