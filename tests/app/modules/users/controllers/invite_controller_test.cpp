// The invite controller over a backend in memory for the sites, its role
// read and invitation call through the real request queue over a scripted
// transport, and a signed-in user whose roles and rights each test chooses.
// The roles: CEO 2, Organisation Admin 4, Site Supervisor 8, Tally Clerk 11
// (with a description), a visitor role at 1000 and a contractor at 1200;
// two pits, NPIT and SPIT.
#include "app/modules/users/controllers/invite_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/request_queue.h"
#include "app/data/request_urls.h"
#include "app/data/services/auth_service.h"
#include "app/data/table_client.h"
#include "app/modules/users/bindings/invite_binding.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/test_repository.h"

namespace qrd::test::invite_controller_test {
namespace {

using fakes::FakeHttpClient;

const QString kOrg = QStringLiteral("org-1");
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");

// The id is what the invitation body carries as site_id, while the code is what refusal sentences
// print: a call for "site-s" is refused "at SPIT".
Site siteRow(const QString& id, const QString& code, const QString& name) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = name;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// The rank goes in as a JSON number, because a rank given as text makes the whole load fail. A
// description left out becomes JSON null, which the controller is expected to read as no
// description rather than as an empty text.
QJsonObject roleRow(const QString& code, const QString& name, const QString& scope, qint64 rank,
                    const QJsonValue& description = QJsonValue::Null) {
    return {{"code", code}, {"name", name}, {"scope", scope}, {"rank", rank}, {"description", description}};
}

// The order matters: tests pick roles by position (0 is the CEO, 3 the Tally Clerk) and expect the
// offered roles in this same order. A lower rank is more senior, so a role added here also changes
// the expected counts of six and the offered lists.
QJsonArray roleRows() {
    return {roleRow("ceo", "CEO", "org", 2), roleRow("org_admin", "Organisation Admin", "org", 4),
            roleRow("site_supervisor", "Site Supervisor", "site", 8),
            roleRow("tally_clerk", "Tally Clerk", "site", 11, "Captures the logsheet"),
            roleRow("visitor", "Visitor", "org", 1000), roleRow("contractor", "Contractor", "site", 1200)};
}

// The reason phrase is set apart from the body because the controller falls back on it when a
// refusal has no message: 502 with "Bad Gateway" ends up in the sentence shown to the user.
HttpResult json(int status, const QByteArray& body, const QString& reason = {}) {
    HttpResult r = FakeHttpClient::status(status, body);
    r.response->reason = reason;
    return r;
}

// The role read and the invitation pass through the same transport, so the path is what tells them
// apart when calls are counted.
bool isInvite(const HttpRequest& r) { return r.url.path() == QLatin1String("/functions/v1/api/v1/invites"); }

class InviteControllerTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the repository and the queue's database both keep
    // their files in this directory.
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    test::FakeScheduler sched_;
    FixedSession session_{QStringLiteral("me"), QStringLiteral("token-me")};
    // Borrowed: the queue owns the client, so this pointer is good only until TearDown resets the
    // queue.
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;
    std::unique_ptr<TableClient> tables_;
    std::unique_ptr<ServerFunctions> functions_;
    // The session service gets a client of its own, so nothing it sends can mix with the calls
    // recorded in http_. It is declared before the registry so that it outlives the service, which
    // keeps a pointer to it.
    FakeHttpClient authHttp_;
    Registry registry_;
    // Borrowed from registry_, which owns the service. Tests change the signed-in user through
    // this pointer.
    AuthService* auth_ = nullptr;
    // What the invitation call answers.
    HttpResult inviteAnswer_ = json(201, R"({"emailed":true,"message":"An invitation is on its way."})", "Created");

    void SetUp() override {
        remote_->honourQueries = true;
        AppRepository::configure(testing::testRepositorySetup(dir_.path(), remote_));
        // The rows are written through the mapping of Site itself, so they have the column names
        // and value forms that the repository expects when it reads them back.
        for (const Site& s : {siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit")})
            remote_->rows["sites"].append(brick::supabaseMappings().get<Site>().toSupabase(s));
        // The raw pointer has to be taken before the client is moved into the queue; afterwards
        // the local unique_ptr is empty.
        auto http = std::make_unique<FakeHttpClient>();
        http_ = http.get();
        // The session is passed by address, and its token is what later shows up in the
        // Authorization header as "Bearer token-me".
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("invite_queue.sqlite")), std::move(http), sched_,
                                                &session_, testing::kTestBackendUrl, "public-key");
        queue_->start();
        tables_ = std::make_unique<TableClient>(testing::kTestBackendUrl, &queue_->direct(), queue_.get());
        functions_ = std::make_unique<ServerFunctions>(testing::kTestBackendUrl, queue_.get());
        AuthSetup setup;
        setup.auth = &authHttp_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        // A GET is answered with the roles and anything else with inviteAnswer_. The lambda
        // captures this and not a copy of the answer, so a test can assign a new answer between
        // two sends without setting the rule again.
        http_->rule = [this](const HttpRequest& r) {
            if (r.method == "GET") return json(200, QJsonDocument(roleRows()).toJson(QJsonDocument::Compact));
            return inviteAnswer_;
        };
        // The default user is an Organisation Admin (rank 4) with both rights across the
        // organisation, so tests that are not about rights can invite anyone but the CEO.
        signInAs({{"org_admin", "Organisation Admin", "org", std::nullopt}}, {{kOrgWide, {"user.invite", "user.manage"}}});
    }
    // The order is the reverse of building: the functions and the table client point into the
    // queue, so they go before it. The repository is closed while its directory still exists.
    void TearDown() override {
        functions_.reset();
        tables_.reset();
        queue_.reset();
        AppRepository::close();
    }

    // Writes the user straight into the service, with no sign-in call. The flat set is the union
    // over all places, while bySite keeps where each right holds: a right at North Pit alone is in
    // permissions but gives nothing at South Pit. All three fields are replaced, so nothing is
    // left of the previous user.
    void signInAs(QList<RoleGrant> grants, SitePermissions bySite) {
        QSet<QString> all;
        for (const auto& codes : bySite) all.unite(codes);
        auth_->permissions = all;
        auth_->permissionsBySite = bySite;
        auth_->grants = grants;
    }
    // The controller only borrows the registry, tables and functions, so it must be gone before
    // TearDown; a local in the test body is. It is not loaded yet, so its role and site lists are
    // empty.
    std::unique_ptr<InviteController> make() {
        return std::make_unique<InviteController>(InviteSeams{&registry_, tables_.get(), functions_.get()});
    }
    // A loaded controller.
    std::unique_ptr<InviteController> loaded() {
        auto c = make();
        qrd::testing::awaited(c->load());
        // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning
        // void. A failed load is reported here, but the test carries on with the controller.
        EXPECT_TRUE(c->error().isEmpty()) << c->error().toStdString();
        return c;
    }
    // A form that passes every check: a tally clerk at South Pit, crew B.
    void fill(InviteController& c) {
        // The middle name, date of birth, employee number and phone are not touched, so a test
        // that reuses a controller calls reset() first to start from a known form.
        c.firstName.setText("Thandi");
        c.lastName.setText("Mokoena");
        c.email.setText("thandi@kestrel.test");
        c.roleCode = QStringLiteral("tally_clerk");
        c.siteId = kSouth;
        c.crew = QStringLiteral("B");
    }
    // Collects over the whole test in the order of sending, so index 0 is the oldest and the
    // counts add up from case to case.
    QList<HttpRequest> invites() const {
        QList<HttpRequest> out;
        for (const auto& r : http_->sent)
            if (isInvite(r)) out.append(r);
        return out;
    }
};

// ---- checks -------------------------------------------------------------------------------

TEST_F(InviteControllerTest, TheFirstFailingCheckWins) {
    auto c = loaded();
    // The rows show the order of the checks: first name, last name, e-mail, role, site. Where
    // several fields are wrong, as in the empty form, only the earliest one is reported.
    struct Case {
        const char* what;
        QString first, last, email, role, site;
        std::optional<QString> problem;
    } cases[] = {
        {"an empty form", "", "", "", "", "", InviteController::kEnterFirstName},
        {"only spaces in the first name", "   ", "Mokoena", "t@kestrel.test", "tally_clerk", kSouth,
         InviteController::kEnterFirstName},
        {"no last name, nothing else either", "Thandi", " ", "", "", "", InviteController::kEnterLastName},
        {"no e-mail", "Thandi", "Mokoena", "  ", "tally_clerk", kSouth, InviteController::kEnterEmail},
        {"an e-mail with no dot after the @", "Thandi", "Mokoena", "t@kestrel", "tally_clerk", kSouth,
         InviteController::kEnterEmail},
        {"no role", "Thandi", "Mokoena", "t@kestrel.test", "", kSouth, InviteController::kChooseRole},
        {"a role nobody defined", "Thandi", "Mokoena", "t@kestrel.test", "overlord", kSouth,
         InviteController::kChooseRole},
        {"a site role without a site", "Thandi", "Mokoena", "t@kestrel.test", "tally_clerk", "",
         "Tally Clerk works at a site, so pick one."},
        {"an organisation-wide role needs no site", "Thandi", "Mokoena", "t@kestrel.test", "org_admin", "",
         std::nullopt},
        {"a site role at a site, nothing optional", "Thandi", "Mokoena", " t@kestrel.test ", "tally_clerk", kNorth,
         std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Clears the error and outcome of the row before, so what is checked below belongs to this
        // row.
        c->reset();
        c->firstName.setText(k.first);
        c->lastName.setText(k.last);
        c->email.setText(k.email);
        c->roleCode = k.role;
        c->siteId = k.site;
        EXPECT_EQ(c->validate(), k.problem);
        // Not awaited: a failed check must have set the error by the time send() returns. The last
        // two rows both pass, and the second goes out only if the first has already finished,
        // since a send during another is ignored.
        c->send();
        if (k.problem) {
            EXPECT_EQ(c->error(), *k.problem);
        }
    }
    // Only the two that passed went out.
    EXPECT_EQ(invites().size(), 2);
}

TEST_F(InviteControllerTest, EachEmailShapePassesOrFails) {
    // The rule behind the table: one @ with something before it, no white space inside, and after
    // the @ at least one dot with a character on each side. "a@.b.c" passes through its second
    // dot, which has ".b" before it and "c" after it.
    struct Case {
        const char* email;
        bool passes;
    } cases[] = {
        {"a@b.c", true},
        {"first.last@kestrel.test", true},
        {"  first@kestrel.co.za\t", true},  // trimmed first
        {"a@b..c", true},                  // a dot with something on each side
        {"a@.b.c", true},
        {"a@kestrel", false},              // no dot after the @
        {"a@.kestrel", false},             // the only dot right after the @
        {"a@kestrel.", false},             // the only dot at the very end
        {"a.b@kestrel", false},            // a dot only before the @
        {"a b@kestrel.test", false},       // a space inside
        {"a\tb@kestrel.test", false},
        {"a@b@kestrel.test", false},       // two @
        {"@kestrel.test", false},          // nothing before the @
        {"kestrel.test", false},           // no @
        {"", false},
    };
    auto c = loaded();
    c->firstName.setText("Thandi");
    c->lastName.setText("Mokoena");
    // An organisation-wide role needs no site, so with both names filled in the e-mail is the only
    // field that can fail.
    c->roleCode = QStringLiteral("org_admin");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.email);
        c->email.setText(QString::fromUtf8(k.email));
        // isWorkEmail is given text that is already trimmed, while the form gets the raw text and
        // validate() has to trim it. Checking both keeps the two from drifting apart.
        EXPECT_EQ(InviteController::isWorkEmail(QString::fromUtf8(k.email).trimmed()), k.passes);
        EXPECT_EQ(c->validate() == std::nullopt, k.passes);
    }
}

// ---- ranks ---------------------------------------------------------------------------------

TEST_F(InviteControllerTest, RanksDecideWhichRolesAreOffered) {
    auto c = make();
    // The signed-in user is an Organisation Admin, yet rank 4 cannot be known here: a grant names
    // only the role's code, and the rank comes from the role list.
    EXPECT_EQ(c->_myBestRank(), InviteController::kStartRank) << "before the roles are read";
    qrd::testing::awaited(c->load());
    ASSERT_EQ(c->roles().size(), 6);
    EXPECT_EQ(c->roles()[3].description, std::optional<QString>("Captures the logsheet"));
    EXPECT_EQ(c->roles()[0].description, std::nullopt);
    EXPECT_TRUE(c->roles()[2].needsSite());
    EXPECT_FALSE(c->roles()[1].needsSite());
    // Asks the controller afresh on each call, so it shows what is offered to whoever is signed in
    // at that moment.
    auto codes = [&] {
        QStringList out;
        for (const AssignableRole& r : c->assignableRoles()) out << r.code;
        return out;
    };
    // A role is offered when its rank number is equal to or above the user's best one, and the
    // best is the lowest among the grants. With Tally Clerk (11) and Organisation Admin (4) the
    // best is 4, so only the CEO (2) drops out. Without a known grant the rank is 1000, which
    // still leaves 1000 and 1200.
    struct Case {
        const char* what;
        QList<RoleGrant> grants;
        qint64 rank;
        QStringList offered;
    } cases[] = {
        {"no role at all", {}, 1000, {"visitor", "contractor"}},
        {"grants naming no known role", {{"retired", "Retired", "org", std::nullopt}}, 1000, {"visitor", "contractor"}},
        {"their own rank is offered, a more senior one not",
         {{"site_supervisor", "Site Supervisor", "site", kNorth}}, 8,
         {"site_supervisor", "tally_clerk", "visitor", "contractor"}},
        {"the most senior grant counts",
         {{"tally_clerk", "Tally Clerk", "site", kNorth}, {"org_admin", "Organisation Admin", "org", std::nullopt}}, 4,
         {"org_admin", "site_supervisor", "tally_clerk", "visitor", "contractor"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // There is no new load after the change of user: rank and offer must follow the grants at
        // once.
        signInAs(k.grants, {{kOrgWide, {"user.invite"}}});
        EXPECT_EQ(c->_myBestRank(), k.rank);
        EXPECT_EQ(codes(), k.offered);
    }
    // The selected role is looked for among every role, offered or not.
    c->roleCode = QStringLiteral("ceo");
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(c->selectedRole());
    EXPECT_EQ(c->selectedRole()->name, "CEO");
    c->roleCode = QStringLiteral("nobody");
    EXPECT_FALSE(c->selectedRole());
    // With an unknown code there is no selected role, and then no site is asked for either.
    EXPECT_FALSE(c->needsSite());
}

// ---- the body ------------------------------------------------------------------------------

TEST_F(InviteControllerTest, TheBodyKeepsItsKeyOrderTrimsItsTextsAndNullsWhatTheRoleTakesNot) {
    auto c = loaded();
    c->firstName.setText("  Thandi ");
    c->middleName.setText(" Naledi  ");
    c->lastName.setText(" Mokoena");
    c->email.setText(" thandi@kestrel.test ");
    c->employeeNo.setText(" E777 ");
    c->phone.setText(" +27 82 555 0101 ");
    // The date must leave as year, month and day with leading zeros: 1 July 1994 becomes
    // "1994-07-01".
    c->pickDateOfBirth(QDate(1994, 7, 1));
    c->roleCode = QStringLiteral("tally_clerk");
    c->siteId = kSouth;
    c->crew = QStringLiteral("B");
    qrd::testing::awaited(c->send());
    ASSERT_EQ(invites().size(), 1);
    // Compared byte for byte, because the key order is part of what is checked. Parsing into a
    // QJsonObject would lose it, since that type keeps its keys sorted and would put crew before
    // email.
    EXPECT_EQ(invites()[0].body,
              QByteArray(R"({"email":"thandi@kestrel.test","role_code":"tally_clerk","site_id":"site-s","crew":"B",)"
                         R"("first_name":"Thandi","middle_name":"Naledi","last_name":"Mokoena",)"
                         R"("date_of_birth":"1994-07-01","employee_no":"E777","phone":"+27 82 555 0101"})"));
    EXPECT_EQ(invites()[0].method, "POST");
    EXPECT_EQ(invites()[0].header("Authorization"), "Bearer token-me");
    EXPECT_EQ(queue_->pendingCount(), 0) << "an invitation is never kept in the queue";

    // An organisation-wide role picked after a site and a crew, with no date
    // and the optional fields left empty.
    c->reset();
    c->firstName.setText("Otto");
    c->lastName.setText("Org");
    c->email.setText("otto@kestrel.test");
    c->roleCode = QStringLiteral("tally_clerk");
    c->siteId = kNorth;
    c->crew = QStringLiteral("A");
    // The site and crew chosen above are still in the form at this point; it is the body that must
    // leave them out for this role.
    c->roleCode = QStringLiteral("org_admin");
    qrd::testing::awaited(c->send());
    ASSERT_EQ(invites().size(), 2);
    // Optional texts left empty go out as "", whereas a missing date, site or crew goes out as
    // null. No key is dropped in either case.
    EXPECT_EQ(invites()[1].body,
              QByteArray(R"({"email":"otto@kestrel.test","role_code":"org_admin","site_id":null,"crew":null,)"
                         R"("first_name":"Otto","middle_name":"","last_name":"Org","date_of_birth":null,)"
                         R"("employee_no":"","phone":""})"));
    // A site role with no crew picked.
    c->reset();
    fill(*c);
    c->crew = QString();
    // The body is read without sending. A missing key would give Undefined, which is not equal to
    // Null, so this also proves that crew is present.
    EXPECT_EQ(QJsonDocument::fromJson(jsonObjectText(c->_body())).object().value("crew"), QJsonValue(QJsonValue::Null));
}

// ---- replies -------------------------------------------------------------------------------

TEST_F(InviteControllerTest, TheReplysEmailedCountsOnlyAsTheValueTrue) {
    // Only the JSON value true counts; the text "true" and the number 1 do not. A missing message
    // becomes an empty text, and an empty body on a 200 is still a success, just not an e-mailed
    // one.
    struct Case {
        const char* what;
        QByteArray body;
        bool emailed;
        QString message;
    } cases[] = {
        {"true", R"({"emailed":true,"message":"On its way."})", true, "On its way."},
        {"false with a message", R"({"emailed":false,"message":"The mail server is down."})", false,
         "The mail server is down."},
        {"missing", R"({"message":"Recorded."})", false, "Recorded."},
        {"the text true", R"({"emailed":"true"})", false, ""},
        {"the number 1", R"({"emailed":1})", false, ""},
        {"null", R"({"emailed":null})", false, ""},
        {"no body at all", "", false, ""},
    };
    auto c = loaded();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->reset();
        fill(*c);
        // The spaces are there on purpose: the outcome compared below must hold the trimmed
        // address, and the trimmed first and last name joined by a single space.
        c->email.setText(" thandi@kestrel.test ");
        c->firstName.setText(" Thandi ");
        inviteAnswer_ = json(200, k.body, "OK");
        qrd::testing::awaited(c->send());
        // ASSERT, because the outcome is dereferenced next.
        ASSERT_TRUE(c->issued());
        EXPECT_EQ(*c->issued(), (IssuedInvite{"thandi@kestrel.test", "Thandi Mokoena", k.emailed, k.message}));
        EXPECT_TRUE(c->error().isEmpty());
        EXPECT_FALSE(c->sending());
        // The form stays underneath until it is cleared.
        EXPECT_EQ(c->lastName.text(), "Mokoena");
    }
}

TEST_F(InviteControllerTest, EachFailureSaysItsSentenceAndTheFormKeepsEverything) {
    // The server's own message wins, even when it is a number (42 is shown as "42"). Without one
    // the fixed sentence is used, followed by the reason phrase if there is one. A 200 whose body
    // is an array counts as a failure too.
    struct Case {
        const char* what;
        std::optional<HttpResult> answer;  // none: no reply at all
        QString error;
    } cases[] = {
        {"a refusal with its message", json(403, R"({"message":"Not allowed: this needs user.invite at SPIT."})", "Forbidden"),
         "Not allowed: this needs user.invite at SPIT."},
        {"a conflict with its message", json(409, R"({"message":"That address already has an account."})", "Conflict"),
         "That address already has an account."},
        {"a refusal whose message is a number", json(400, R"({"message":42})", "Bad Request"), "42"},
        {"a refusal without a message", json(500, R"({"code":"QRD500"})", "Internal Server Error"),
         "Could not send the invitation. Internal Server Error"},
        {"a refusal whose body is no object", json(502, "<html>bad gateway</html>", "Bad Gateway"),
         "Could not send the invitation. Bad Gateway"},
        {"a refusal without a reason phrase", json(503, "", ""), "Could not send the invitation."},
        {"no reply at all", std::nullopt, "Could not send the invitation."},
        {"a success whose body is no object", json(200, "[1]", "OK"),
         "Could not send the invitation. The server's answer is not a JSON object."},
    };
    auto c = loaded();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->reset();
        fill(*c);
        c->middleName.setText("Naledi");
        c->pickDateOfBirth(QDate(1994, 7, 21));
        // A row with no answer makes the transport fail without any response, so there is neither
        // a message nor a reason phrase to show.
        inviteAnswer_ = k.answer ? *k.answer : FakeHttpClient::thrown();
        qrd::testing::awaited(c->send());
        EXPECT_EQ(c->error(), k.error);
        // No outcome may appear after a failure, and the sending flag must drop again, or the user
        // could not try once more with the form that is kept.
        EXPECT_FALSE(c->issued());
        EXPECT_FALSE(c->sending());
        EXPECT_EQ(c->firstName.text(), "Thandi");
        EXPECT_EQ(c->middleName.text(), "Naledi");
        EXPECT_EQ(c->email.text(), "thandi@kestrel.test");
        EXPECT_EQ(c->dateOfBirth(), QDate(1994, 7, 21));
        EXPECT_EQ(c->roleCode(), "tally_clerk");
        EXPECT_EQ(c->siteId(), kSouth);
        EXPECT_EQ(c->crew(), "B");
    }
    // Failed invitations, the one without a reply included, must not be stored for a later try.
    EXPECT_EQ(queue_->pendingCount(), 0);
    // The next send clears the last failure as it starts.
    inviteAnswer_ = json(201, R"({"emailed":true})", "Created");
    // Holding the reply keeps the call under way, so the state in the middle of a send can be
    // looked at. The error of the last row is still set until send() starts.
    http_->hold = true;
    c->send();
    EXPECT_TRUE(c->sending());
    EXPECT_TRUE(c->error().isEmpty());
    // Lets the held call finish, so that none is still open when the test ends.
    http_->releaseAll();
}

TEST_F(InviteControllerTest, TwoQuickSendsMakeOneCallAndResetLeavesTheListsAndSendingAlone) {
    auto c = loaded();
    fill(*c);
    http_->hold = true;
    // With the reply held, the first future stays unfinished. The second send finds one under way
    // and returns a finished future without making a call.
    QFuture<void> first = c->send();
    QFuture<void> second = c->send();
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(invites().size(), 1);
    EXPECT_TRUE(c->sending());
    // Copies taken before the reset, to compare the lists with afterwards.
    const QList<AssignableRole> roles = c->roles();
    const QList<Site> sites = c->sites();
    ASSERT_EQ(sites.size(), 2);
    // Set by hand, since nothing has failed here; otherwise the check that reset() clears the
    // error would prove nothing.
    c->error = QStringLiteral("left over");
    c->reset();
    EXPECT_EQ(c->roles(), roles);
    EXPECT_EQ(c->sites(), sites);
    // The flag has to survive the reset because the call is still open; clearing it would let a
    // second invitation go out beside the first.
    EXPECT_TRUE(c->sending());
    for (const TextController* t : {&c->firstName, &c->middleName, &c->lastName, &c->email, &c->employeeNo, &c->phone})
        EXPECT_TRUE(t->text().isEmpty());
    EXPECT_FALSE(c->dateOfBirth());
    EXPECT_TRUE(c->roleCode().isEmpty());
    EXPECT_TRUE(c->siteId().isEmpty());
    EXPECT_TRUE(c->crew().isEmpty());
    EXPECT_TRUE(c->error().isEmpty());
    http_->releaseAll();
    qrd::testing::awaited(first);
    EXPECT_FALSE(c->sending());
    ASSERT_TRUE(c->issued());
    // The form was emptied while the call was open, so the address can only come from values kept
    // when the send began, not from the fields as they are now.
    EXPECT_EQ(c->issued()->email, "thandi@kestrel.test") << "the outcome is of what was sent";
    c->reset();
    // Once the call is over, reset() clears the outcome as well.
    EXPECT_FALSE(c->issued());
    EXPECT_EQ(invites().size(), 1);
}

// ---- loading -------------------------------------------------------------------------------

TEST_F(InviteControllerTest, ALoadThatFailsSaysSoAndKeepsWhatItRead) {
    {
        SCOPED_TRACE("the roles cannot be read");
        // A scripted answer is used ahead of the rule, here for the role read.
        http_->script = {json(500, R"({"code":"QRD500","message":"down"})", "Internal Server Error")};
        auto c = make();
        qrd::testing::awaited(c->load());
        EXPECT_TRUE(c->error().startsWith(InviteController::kLoadFailed)) << c->error().toStdString();
        EXPECT_TRUE(c->roles().isEmpty());
        // The backend could have given two sites, but a failed role read leaves both lists empty.
        EXPECT_TRUE(c->sites().isEmpty());
        EXPECT_TRUE(c->assignableRoles().isEmpty());
    }
    {
        SCOPED_TRACE("a role row of the wrong shape");
        QJsonArray rows = roleRows();
        // The rank is the text "12" and not a number. This one row spoils the whole list: the six
        // good roles in front of it are not kept either.
        rows.append(QJsonObject{{"code", "odd"}, {"name", "Odd"}, {"scope", "org"}, {"rank", "12"}});
        http_->script = {json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact))};
        auto c = make();
        qrd::testing::awaited(c->load());
        EXPECT_EQ(c->error(), InviteController::kLoadFailed + "The role odd has no number under \"rank\".");
        EXPECT_TRUE(c->roles().isEmpty());
    }
    {
        SCOPED_TRACE("the roles are read, the sites are not");
        // This switch concerns the repository's backend only. The roles come over http_, so they
        // still arrive and stay in the controller although the load as a whole fails.
        remote_->failReads = true;
        auto c = make();
        qrd::testing::awaited(c->load());
        EXPECT_TRUE(c->error().startsWith(InviteController::kLoadFailed)) << c->error().toStdString();
        EXPECT_EQ(c->roles().size(), 6);
        EXPECT_TRUE(c->sites().isEmpty());
        // Must be switched back, because the binding's controller below has to read the sites.
        remote_->failReads = false;
    }
    // The binding registers one controller, which loads once.
    InviteBinding binding(InviteSeams{nullptr, tables_.get(), functions_.get()});
    BindingScope scope(registry_);
    binding.dependencies(scope);
    InviteController& found = registry_.find<InviteController>();
    // A second lookup must give the same object, not a new controller with an empty form.
    EXPECT_EQ(&registry_.find<InviteController>(), &found);
    // Nobody calls load() here, so the test waits for its effect. The sites are awaited and the
    // roles checked after them.
    EXPECT_TRUE(qrd::test::waitFor([&] { return found.sites().size() == 2; }));
    EXPECT_EQ(found.roles().size(), 6);
}

// ---- the user's right ------------------------------------------------------------------------

TEST_F(InviteControllerTest, ASendTheUserMayNotMakeSaysWhyAndSendsNothing) {
    // The rights are looked up by the place the invitation is for: the chosen site for a site
    // role, the organisation for the others. Either user.invite or user.manage is enough, and
    // where the user's own role is held does not matter: a supervisor at North Pit who manages
    // people at South Pit may invite there.
    struct Case {
        const char* what;
        QList<RoleGrant> grants;
        SitePermissions rights;
        QString role;
        QString site;
        std::optional<QString> error;  // none: sent
    } cases[] = {
        {"a site role where they hold no right", {{"site_supervisor", "Site Supervisor", "site", kNorth}},
         {{kNorth, {"user.invite"}}}, "tally_clerk", kSouth,
         "Not allowed: this needs user.invite or user.manage at SPIT."},
        {"a site role where they invite", {{"site_supervisor", "Site Supervisor", "site", kNorth}},
         {{kNorth, {"user.invite"}}}, "tally_clerk", kNorth, std::nullopt},
        {"a site role where they manage people", {{"site_supervisor", "Site Supervisor", "site", kNorth}},
         {{kSouth, {"user.manage"}}}, "tally_clerk", kSouth, std::nullopt},
        {"an organisation-wide role, holding the right at a site only",
         {{"site_supervisor", "Site Supervisor", "site", kNorth}}, {{kNorth, {"user.invite", "user.manage"}}},
         "visitor", "", "Not allowed: this needs user.invite or user.manage across the organisation."},
        {"an organisation-wide role, holding it across the organisation",
         {{"org_admin", "Organisation Admin", "org", std::nullopt}}, {{kOrgWide, {"user.invite"}}}, "visitor", "",
         std::nullopt},
        {"a role above their own", {{"org_admin", "Organisation Admin", "org", std::nullopt}},
         {{kOrgWide, {"user.invite", "user.manage"}}}, "ceo", "", InviteController::kAboveOwnRank},
        {"signed in with no rights at all", {}, {}, "contractor", kNorth,
         "Not allowed: this needs user.invite or user.manage at NPIT."},
    };
    // Loaded once as the default user. The rows then change the user under the same controller, so
    // the rights must be read at the moment of sending.
    auto c = loaded();
    int sent = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        signInAs(k.grants, k.rights);
        c->reset();
        fill(*c);
        // Overrides the role and site from fill(). The crew stays "B" even for organisation-wide
        // roles, which must not stop the send.
        c->roleCode = k.role;
        c->siteId = k.site;
        qrd::testing::awaited(c->send());
        if (k.error) {
            EXPECT_EQ(c->error(), *k.error);
            EXPECT_FALSE(c->issued());
        } else {
            ++sent;
            EXPECT_TRUE(c->error().isEmpty()) << c->error().toStdString();
            EXPECT_TRUE(c->issued());
        }
        // The total is checked after each row, so a refused send that still reached the transport
        // would show up in the row that caused it.
        EXPECT_EQ(invites().size(), sent);
    }
    // Without the session service nobody may.
    Registry bare;
    InviteController alone(InviteSeams{&bare, tables_.get(), functions_.get()});
    // This controller is never loaded, so its lists are copied in. Without them the form would
    // already fail on the unknown role, and the refusal could not name SPIT.
    alone.roles = c->roles();
    alone.sites = c->sites();
    fill(alone);
    qrd::testing::awaited(alone.send());
    // With no service there are no grants either, so a Tally Clerk (11) would also rank above this
    // user; the sentence expected is nevertheless the one about the missing right.
    EXPECT_EQ(alone.error(), "Not allowed: this needs user.invite or user.manage at SPIT.");
    EXPECT_EQ(invites().size(), sent);
}

}  // namespace
}  // namespace qrd::test::invite_controller_test
