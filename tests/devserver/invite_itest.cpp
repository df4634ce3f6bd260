// The invitation function (POST /functions/v1/api/v1/invites) and the
// invitation's code, on a backend of the suite's own pinned at the demo's
// instant and brought back to its first state before each test: who may
// invite whom where, the bodies it refuses, what an invitation records and
// mails, and the code that lets the person in once.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

#include "devserver/backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

const QString kInvites = QStringLiteral("/functions/v1/api/v1/invites");

// A missing key reads as an empty string, so a comparison with an expected sentence fails instead
// of crashing.
QString messageOf(const Answer& a) { return a.json().toObject().value("message").toString(); }
QString errorCode(const Answer& a) { return a.json().toObject().value("error_code").toString(); }

// Site and crew default to JSON null, so their keys are still sent. The recording test compares
// these personal details one by one with the stored row, so a value changed here has to change
// there too; the empty middle name is expected to be stored as null.
QJsonObject invitation(const QString& email, const QString& role, const QJsonValue& site = QJsonValue::Null,
                       const QJsonValue& crew = QJsonValue::Null) {
    return {{"email", email},        {"role_code", role},   {"site_id", site},        {"crew", crew},
            {"first_name", "Thandi"}, {"middle_name", ""},  {"last_name", "Mokoena"}, {"date_of_birth", "1994-07-21"},
            {"employee_no", "E777"},  {"phone", "+27 82 555 0101"}};
}

// GoogleTest builds a new fixture object, and with it a new be_, for each test, while the server
// lives as long as the suite.
class InviteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        own_ = new PrivateDevserver;
        // Has to be set before the start: the recording test looks for the start-up line
        // "listening on" in this output.
        own_->keepOutput = true;
        ASSERT_TRUE(own_->start(kPinnedDemo)) << own_->output().constData();
    }
    static void TearDownTestSuite() {
        delete own_;
        own_ = nullptr;
    }
    // Tests count mails exactly, so leftovers would break them. A failed ASSERT in SetUp makes
    // GoogleTest skip the test's body, so no test runs on a state that was not reset.
    void SetUp() override { ASSERT_EQ(be_.admin("POST", "/reset").status, 204); }

    // An empty `as` sends an empty token, which is the signed-out case.
    Answer invite(const QString& as, const QJsonValue& body) {
        return be_.json("POST", kInvites, body, as.isEmpty() ? QByteArray() : be_.token(as));
    }
    // The rows an invitation writes, as one digest.
    QString digest() {
        // Comparing this string before and after a call shows that a refusal wrote nothing to the
        // four tables. The outbox is not part of it and is checked apart.
        return be_.admin("GET", "/dump?digest&table=users&table=user_sites&table=invites&table=user_roles")
            .json()
            .toObject()["digest"]
            .toString();
    }
    // Without an address this is the whole outbox. The address is percent-encoded because
    // characters such as + have a meaning of their own in a query; the @ goes out as %40.
    QJsonArray outbox(const QString& to = {}) {
        const QString query = to.isEmpty() ? QString() : "?to=" + QUrl::toPercentEncoding(to);
        return be_.admin("GET", "/outbox" + query).json().toArray();
    }
    // Looks through the accounts in the server's info by exact, case-sensitive address; no match
    // gives an empty string.
    QString idOf(const QString& email) {
        for (const auto& a : be_.info().accounts)
            if (a.toObject()["email"].toString() == email) return a.toObject()["id"].toString();
        return {};
    }
    // What the server printed and what its database logged.
    QByteArray everythingLogged() {
        QByteArray all = own_->output();
        const QDir tmp(QDir::tempPath());
        // The process id in the name keeps out the directories of other servers on the same
        // machine: for process 4242 the pattern is qrd-devserver-4242-*.
        const QString mine = QStringLiteral("qrd-devserver-%1-*").arg(own_->process.processId());
        for (const QString& dir : tmp.entryList({mine}, QDir::Dirs)) {
            QFile log(tmp.filePath(dir + "/log"));
            // A log that cannot be opened adds nothing and raises no error, so a caller that wants
            // to prove something absent must first check that the expected start-up lines are
            // present.
            if (log.open(QIODevice::ReadOnly)) all += log.readAll();
        }
        return all;
    }

    // Static because it is created before the first fixture object exists and outlives each of
    // them.
    static inline PrivateDevserver* own_ = nullptr;
    Backend be_{own_ ? own_->info : DevserverInfo{}};
};

// Each row has an address of its own, so one row's outcome cannot turn the next into a duplicate.
// Rows three and four are accepted; the other six are refused with 400, 401 or 403.
TEST_F(InviteTest, RightsAndRanksDecideWhoMayInviteWhomWhere) {
    struct Case {
        const char* what;
        QString as;
        QString role;
        QJsonValue site;
        int status;
        QString message;  // empty: any
    } cases[] = {
        {"the clerk holds no right to invite", "clerk@kestrel.test", "tally_clerk", kNorthPit, 403,
         "Not allowed: this needs user.invite or user.manage at NPIT."},
        {"the organisation admin, a role more senior than their own", "orgadmin@kestrel.test", "ceo", QJsonValue::Null,
         403, "Not allowed: you can only invite someone to a role at or below your own."},
        {"the organisation admin, their own rank", "orgadmin@kestrel.test", "org_admin", QJsonValue::Null, 201, {}},
        {"the site supervisor at North Pit", "sitesup@kestrel.test", "tally_clerk", kNorthPit, 201, {}},
        {"the site supervisor at South Pit", "sitesup@kestrel.test", "tally_clerk", kSouthPit, 403,
         "Not allowed: this needs user.invite or user.manage at SPIT."},
        {"the site supervisor, an organisation-wide role", "sitesup@kestrel.test", "management", QJsonValue::Null, 403,
         "Not allowed: this needs user.invite or user.manage across the organisation."},
        {"Basalt's manager, a Kestrel pit", "manager@basalt.test", "tally_clerk", kNorthPit, 400,
         "That site is not one of your organisation's."},
        {"signed out", "", "tally_clerk", kNorthPit, 401, "Sign in to invite someone."},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString email = QStringLiteral("person%1@kestrel.test").arg(++n);
        const QString before = digest();
        const Answer a = invite(k.as, invitation(email, k.role, k.site));
        EXPECT_EQ(a.status, k.status) << a.body.constData();
        if (!k.message.isEmpty()) {
            EXPECT_EQ(messageOf(a), k.message);
        }
        if (k.status == 201) {
            EXPECT_EQ(a.json().toObject()["emailed"], QJsonValue(true));
            EXPECT_EQ(outbox(email).size(), 1);
        } else {
            EXPECT_EQ(digest(), before) << "a refused invitation changed the database";
            EXPECT_TRUE(outbox(email).isEmpty());
        }
    }
    // A bad token is the account gate's to refuse.
    EXPECT_EQ(be_.json("POST", kInvites, invitation("x@kestrel.test", "tally_clerk", kNorthPit), "not-a-token").status,
              401);
    // An address that has an account, even one the inviter may not see.
    for (const QString& taken : {QStringLiteral("clerk@kestrel.test"), QStringLiteral("CLERK@basalt.test"),
                                 QStringLiteral("person4@kestrel.test")}) {
        // The three addresses differ in kind: an account of the inviter's organisation, one at
        // Basalt in other letter case, and the person invited by row four, who has not accepted
        // yet. So the match ignores case and organisation, and an open invitation already counts
        // as an account.
        SCOPED_TRACE(taken.toStdString());
        const Answer a = invite("orgadmin@kestrel.test", invitation(taken, "tally_clerk", kNorthPit));
        EXPECT_EQ(a.status, 409) << a.body.constData();
        EXPECT_EQ(messageOf(a), "That address already has an account, so no invitation was sent.");
    }
    // Two mails in all, for person3 and person4: neither the refusals, the bad token nor the three
    // taken addresses sent one.
    EXPECT_EQ(outbox().size(), 2);
}

// Each object row changes one field of a body that is otherwise good, so the sentence in the
// answer can be tied to that field. The inviter has the rights for it, which leaves the body as
// the reason of the refusal.
TEST_F(InviteTest, BodiesThatCannotBeAnInvitationAnswer400WithTheirSentence) {
    const QString as = "orgadmin@kestrel.test";
    const QJsonObject good = invitation("new@kestrel.test", "tally_clerk", kSouthPit, "B");
    // Works on a copy, so the rows do not affect each other. Undefined takes the key out, whereas
    // null stays in the body as a value.
    auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = good;
        if (v.isUndefined()) o.remove(key);
        else o.insert(key, v);
        return o;
    };
    // Rows with raw text cover bodies that are no object, which a QJsonObject could not express.
    // The last row joins its name around QChar(0), since a plain C string would end at the NUL; in
    // the JSON it travels as an escape.
    struct Case {
        const char* what;
        QByteArray raw;  // when set, sent as it stands
        QJsonObject body;
        QString message;
    } cases[] = {
        {"a list", "[1,2]", {}, "The invitation must be a JSON object."},
        {"not JSON", "email=x", {}, "The invitation must be a JSON object."},
        {"no e-mail", {}, with("email", QJsonValue::Undefined), "The invitation needs email as text."},
        {"an e-mail that is a number", {}, with("email", 7), "The invitation needs email as text."},
        {"a blank e-mail", {}, with("email", "   "), "The invitation needs a work email."},
        {"no dot after the @", {}, with("email", "a@kestrel"), "\"a@kestrel\" is not a valid work email."},
        {"two @", {}, with("email", "a@b@kestrel.test"), "\"a@b@kestrel.test\" is not a valid work email."},
        {"a space inside", {}, with("email", "a b@kestrel.test"), "\"a b@kestrel.test\" is not a valid work email."},
        {"the dot last", {}, with("email", "a@kestrel."), "\"a@kestrel.\" is not a valid work email."},
        {"no role", {}, with("role_code", QJsonValue::Undefined), "The invitation needs role_code as text."},
        {"an unknown role", {}, with("role_code", "overlord"), "There is no role \"overlord\"."},
        {"a site role without a site", {}, with("site_id", QJsonValue::Null),
         "Tally Clerk works at a site, so the invitation needs site_id."},
        {"an organisation-wide role with a site", {}, with("role_code", "management"),
         "Management holds across the organisation, so the invitation takes no site_id or crew."},
        {"a site that is no id", {}, with("site_id", "NPIT"), "The invitation's site_id must be a site's id."},
        {"another organisation's site", {}, with("site_id", kBasaltPit), "That site is not one of your organisation's."},
        {"a crew of D", {}, with("crew", "D"), "The crew must be A, B or C."},
        {"no first name", {}, with("first_name", " "), "The invitation needs a first name."},
        {"no last name", {}, with("last_name", QJsonValue::Undefined), "The invitation needs last_name as text."},
        {"a middle name that is a number", {}, with("middle_name", 5),
         "The invitation's middle_name must be text or null."},
        {"a month 13", {}, with("date_of_birth", "1990-13-01"),
         "The date of birth must be a date such as 1990-04-21, or null."},
        {"a date in another form", {}, with("date_of_birth", "21/04/1990"),
         "The date of birth must be a date such as 1990-04-21, or null."},
        {"a NUL in a name", {}, with("last_name", QString("Mo") + QChar(0) + "koena"),
         "The invitation holds a NUL character, which no name or address may contain."},
    };
    const QString before = digest();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QByteArray body = k.raw.isEmpty() ? QJsonDocument(k.body).toJson(QJsonDocument::Compact) : k.raw;
        // Sent with its headers written out, because raw has to arrive as it stands and need not
        // be JSON.
        const Answer a = be_.send("POST", kInvites, body,
                                  {{"Authorization", "Bearer " + be_.token(as)}, {"Content-Type", "application/json"}});
        EXPECT_EQ(a.status, 400) << a.body.constData();
        EXPECT_EQ(messageOf(a), k.message);
    }
    EXPECT_EQ(digest(), before);
    EXPECT_TRUE(outbox().isEmpty());
    // A valid token goes along, so the 405 is about the method and not about signing in.
    EXPECT_EQ(be_.json("GET", kInvites, QJsonValue(), be_.token(as)).status, 405);
}

// The steps build on each other: the code is read from the mail, tried as the wrong kind, spent
// once, and followed by a password, a sign-in and the acceptance. Checks that need the code
// unspent have to stay before its verification.
TEST_F(InviteTest, AnInvitationRecordsThePersonAndMailsACodeThatLetsThemInOnce) {
    const QString email = "thandi.mokoena@kestrel.test";
    const QString admin = "orgadmin@kestrel.test";
    const Answer sent = invite(admin, invitation(email, "tally_clerk", kSouthPit, "B"));
    ASSERT_EQ(sent.status, 201) << sent.body.constData();
    EXPECT_EQ(sent.json().toObject()["emailed"], QJsonValue(true));
    EXPECT_EQ(messageOf(sent), "An invitation is on its way to " + email + ".");

    // The person, their posting and the invitation, stamped with the inviter.
    const QByteArray token = be_.token(admin);
    const QJsonArray people = be_.get("/rest/v1/users?email=eq." + email + "&select=*", token).rows();
    ASSERT_EQ(people.size(), 1);
    const QJsonObject person = people[0].toObject();
    EXPECT_EQ(person["status"].toString(), "invited");
    EXPECT_EQ(person["full_name"].toString(), "Thandi Mokoena");
    EXPECT_EQ(person["first_name"].toString(), "Thandi");
    EXPECT_TRUE(person["middle_name"].isNull());
    EXPECT_EQ(person["last_name"].toString(), "Mokoena");
    EXPECT_EQ(person["date_of_birth"].toString(), "1994-07-21");
    EXPECT_EQ(person["employee_no"].toString(), "E777");
    EXPECT_EQ(person["phone"].toString(), "+27 82 555 0101");
    EXPECT_EQ(person["org_id"].toString(), kKestrel);
    EXPECT_EQ(person["default_site_id"].toString(), kSouthPit);
    const QString personId = person["id"].toString();
    const QJsonArray posts = be_.get("/rest/v1/user_sites?user_id=eq." + personId, token).rows();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].toObject()["site_id"].toString(), kSouthPit);
    EXPECT_EQ(posts[0].toObject()["crew"].toString(), "B");
    EXPECT_TRUE(posts[0].toObject()["is_primary"].toBool());
    const QJsonArray invites = be_.get("/rest/v1/invites?email=eq." + email, token).rows();
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites[0].toObject()["invited_by"].toString(), idOf(admin));
    EXPECT_EQ(invites[0].toObject()["role_code"].toString(), "tally_clerk");
    EXPECT_EQ(invites[0].toObject()["site_id"].toString(), kSouthPit);
    EXPECT_TRUE(invites[0].toObject()["accepted_at"].isNull());

    // One mail, holding the code; nothing the server printed or logged holds it.
    const QJsonArray mails = outbox(email);
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = mails[0].toObject();
    EXPECT_EQ(mail["to"].toString(), email);
    EXPECT_EQ(mail["subject"].toString(), "You are invited to QRD at Kestrel Coal");
    const QString body = mail["body"].toString();
    EXPECT_TRUE(body.contains("Tally Clerk at SPIT, crew B")) << body.toStdString();
    EXPECT_TRUE(body.contains("Otto Org")) << body.toStdString();
    // The digits must stand between "code is " and a full stop, so "code is 12345678." yields
    // 12345678 and a code of seven or nine digits does not match.
    const QRegularExpressionMatch m = QRegularExpression("code is (\\d{8})\\.").match(body);
    ASSERT_TRUE(m.hasMatch()) << body.toStdString();
    const QString code = m.captured(1);
    const QByteArray logged = everythingLogged();
    // Finding no code in an empty log would prove nothing. The first phrase comes from the server
    // and the second from its database, so both sources are known to be in the text.
    ASSERT_TRUE(logged.contains("listening on") && logged.contains("ready to accept connections"))
        << "the server's output or its database's log was not found";
    EXPECT_FALSE(logged.contains(code.toUtf8()));
    EXPECT_FALSE(sent.body.contains(code.toUtf8()));

    // The account has no password anyone knows.
    EXPECT_EQ(be_.json("POST", "/auth/v1/token?grant_type=password",
                       QJsonObject{{"email", email}, {"password", be_.info().demoPassword}}, {})
                  .status,
              400);
    // A recovery asked for that address spends no invitation; neither kind
    // of code verifies as the other.
    ASSERT_EQ(be_.json("POST", "/auth/v1/recover", QJsonObject{{"email", email}}, {}).status, 200);
    // With two codes open for one address, the cross-checks below have something to confuse. Were
    // the codes equal, those checks would tell nothing, hence the test that they differ.
    const QString recovery = be_.admin("GET", "/recovery-code?email=" + email).json().toObject()["code"].toString();
    ASSERT_FALSE(recovery.isEmpty());
    EXPECT_NE(recovery, code);
    auto verify = [&](const char* type, const QString& token) {
        return be_.json("POST", "/auth/v1/verify", QJsonObject{{"type", type}, {"email", email}, {"token", token}}, {});
    };
    // Each code is tried as the other kind. The second call is a wrong try at the invitation,
    // fewer than the five that would spend it, so the right code must still work afterwards.
    EXPECT_EQ(errorCode(verify("recovery", code)), "otp_expired");
    EXPECT_EQ(errorCode(verify("invite", recovery)), "otp_expired");

    // The invitation's code signs them in once; they set their password.
    const Answer in = verify("invite", code);
    ASSERT_EQ(in.status, 200) << in.body.constData();
    EXPECT_EQ(errorCode(verify("invite", code)), "otp_expired");
    const QByteArray theirs = in.json().toObject()["access_token"].toString().toUtf8();
    ASSERT_EQ(be_.json("PUT", "/auth/v1/user", QJsonObject{{"password", "Thandi-pass7"}}, theirs).status, 200);
    const QByteArray signedIn = be_.session(email, "Thandi-pass7")["access_token"].toString().toUtf8();

    // Their first sign-in accepts the invitation: the role waits at the site.
    const Answer accepted = be_.json("POST", "/rest/v1/rpc/accept_my_invite", QJsonObject{}, signedIn);
    ASSERT_EQ(accepted.status, 200) << accepted.body.constData();
    EXPECT_EQ(accepted.json().toObject()["accepted"].toInt(), 1);
    const QJsonArray roles = be_.get("/rest/v1/user_roles?user_id=eq." + personId, token).rows();
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(roles[0].toObject()["role_code"].toString(), "tally_clerk");
    EXPECT_EQ(roles[0].toObject()["site_id"].toString(), kSouthPit);
    // The role is credited to the inviter, although the acceptance was called with the invited
    // person's own token.
    EXPECT_EQ(roles[0].toObject()["granted_by"].toString(), idOf(admin));
    EXPECT_EQ(be_.get("/rest/v1/users?id=eq." + personId, token).rows()[0].toObject()["status"].toString(), "active");
    // Read again because the code has since passed through the verify calls, which could have
    // printed or logged it.
    EXPECT_FALSE(everythingLogged().contains(code.toUtf8()));
}

// Five wrong tries get 403, and the sixth, with the right code, is refused too, though the test
// above shows that a mailed code normally signs its holder in.
TEST_F(InviteTest, AnInvitationsCodeIsSpentByFiveWrongTries) {
    const QString email = "guess@kestrel.test";
    ASSERT_EQ(invite("orgadmin@kestrel.test", invitation(email, "tally_clerk", kNorthPit)).status, 201);
    const QString body = outbox(email)[0].toObject()["body"].toString();
    const QString code = QRegularExpression("code is (\\d{8})\\.").match(body).captured(1);
    ASSERT_FALSE(code.isEmpty());
    // The wrong guess must differ from the real code, so a code that happens to be 00000000 is met
    // with 11111111.
    const QString wrong = code == "00000000" ? "11111111" : "00000000";
    auto verify = [&](const QString& token) {
        return be_.json("POST", "/auth/v1/verify", QJsonObject{{"type", "invite"}, {"email", email}, {"token", token}},
                        {});
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(verify(wrong).status, 403);
    EXPECT_EQ(errorCode(verify(code)), "otp_expired");
}

}  // namespace
}  // namespace qrd::test
