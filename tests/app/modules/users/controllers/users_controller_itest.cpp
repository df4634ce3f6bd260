// The people controller against a local backend of the suite's own, pinned at
// the demo's instant, as the organisation admin (org_admin, rank 4, managing
// people organisation-wide). Each test brings the backend back to its first
// state; requests carry a scope header of the test's own, so its fault rules
// reach it alone and the tests run side by side.
#include "app/modules/users/controllers/users_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "app/core/access_grants.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/session_relay.h"
#include "app/data/table_client.h"
#include "devserver/backend_client.h"
#include "fakes/fake_http_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Passed to the awaits on the controller's own calls and to the wait for the queue to drain. Table
// calls the tests make directly go through awaitResult with its default instead.
constexpr int kLong = 30000;

// The scoped client, noting every request it sends ("POST user_roles").
class CountingClient final : public HttpClient {
public:
    // The list is shared with the fixture because the client itself is handed away to the
    // repository. The test can still clear and read the list without any pointer to the client.
    CountingClient(QByteArray scope, std::shared_ptr<QStringList> into) : inner_(std::move(scope)), into_(std::move(into)) {}
    // The note is taken before the request is moved into the inner client; reading the method or
    // URL afterwards would read a moved-from object. The path carries no query, so two deletes in
    // one table give the same entry.
    void send(HttpRequest request, Done done) override {
        into_->append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.path());
        inner_.send(std::move(request), std::move(done));
    }

private:
    ScopedHttpClient inner_;
    std::shared_ptr<QStringList> into_;
};

// SetUp signs in, builds the controller and loads it, so a test body starts with full lists and an
// empty error. What the tests then compare is the controller's list on one side and the server's
// own rows, read through be_, on the other.
class UsersOnline : public OwnDevserverTest {
protected:
    // One backend serves the whole suite, which is why data and fault rules left by one test have
    // to be dealt with in SetUp and TearDown.
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    // gtest builds a new fixture object for each test, so each gets its own UUID. The same value
    // goes into the client's header and into the fault rule of dropEverything; if the two
    // differed, the rule would match nothing.
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Must exist before signIn, whose client factory takes a copy of this pointer.
    std::shared_ptr<QStringList> sent_ = std::make_shared<QStringList>();
    FixedSession session_;
    Registry registry_;
    // Transport of the session service only. The profile and rights are put into that service by
    // signIn, so no test here scripts an answer on it.
    fakes::FakeHttpClient authHttp_;
    std::unique_ptr<UsersController> users_;
    QString me_;

    // The order matters: the reset comes before the session is opened, signIn configures the
    // repository and registers the session service, and only then can the controller be built and
    // loaded from them.
    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        signIn("orgadmin@kestrel.test");
        // With no table client given, the controller's writes go through the repository's own.
        // That is why the tests can look for waiting writes in AppRepository's pendingWriteCount.
        users_ = std::make_unique<UsersController>(UsersSeams{&registry_, nullptr});
        load();
    }
    // The controller goes first because it works on the repository that is closed next. The fault
    // rules are lifted last, since the server outlives this test; the check on be_ covers a SetUp
    // that did not get as far as making it.
    void TearDown() override {
        users_.reset();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // Looks the id up in the account list the backend reports, so no id is written into the tests.
    // An unknown address marks the test failed but does not stop it, and the caller carries on
    // with an empty id.
    QString idOf(const QString& email) {
        for (const auto& a : be_->info().accounts)
            if (a.toObject()["email"].toString() == email) return a.toObject()["id"].toString();
        ADD_FAILURE() << "no demo account " << email.toStdString();
        return {};
    }

    // The repository over the backend as the account, and the session
    // service holding its profile and its access as the server gives it.
    void signIn(const QString& email) {
        // The user's id and token come from one session answer, so me_ is the same person the
        // server sees as the caller. The granted_by checks depend on that.
        const QJsonObject s = be_->session(email);
        me_ = s["user"].toObject()["id"].toString();
        const QString token = s["access_token"].toString();
        session_.set(me_, token);
        // The factory captures the scope and the shared list by value, so it stays valid after
        // signIn returns, and a client it makes carries this test's scope and writes to this
        // test's list.
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_, sent = sent_] { return std::make_unique<CountingClient>(scope, sent); });
        AuthSetup setup;
        setup.auth = &authHttp_;
        AuthService& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = me_;
        u.email = email;
        // The organisation is read out of the token instead of being written down here, so the
        // profile agrees with what the server was told.
        u.orgId = SessionRelay::orgIdOfToken(token);
        auth.user = u;
        // The access rows are read from the server through the repository just configured, so the
        // rights the controller checks are those the server holds for this account. This has to
        // come after configureOnline.
        const auto rows = testing::awaitResult(AppRepository::instance().tables().select(
            QStringLiteral("v_my_access"),
            {"site_id", "role_code", "role_name", "role_scope", "permission_code"},
            {TableFilter::equals("user_id", me_)}));
        QList<AccessRow> access;
        for (const auto& r : rows) access.append(access::rowFromJson(r));
        const Access a = access::fromRows(access);
        // Without this right the controller would refuse the writes by itself, and the tests would
        // fail far from the cause.
        ASSERT_TRUE(a.permissions.contains(UsersController::kManage));
        // The flat set answers whether a right is held at all, the per-site map where it is held,
        // and the grants give the rank. The three come from the same rows and have to be set
        // together.
        auth.permissions = a.permissions;
        auth.permissionsBySite = a.permissionsBySite;
        auth.grants = a.grants;
    }
    // Called from SetUp and again by a test that replaces users_. An empty people list fails here,
    // because later lookups by id would have nothing to find.
    void load() {
        testing::awaited(users_->load(), kLong);
        ASSERT_EQ(users_->error(), "");
        ASSERT_FALSE(users_->users().isEmpty());
    }
    // The rows of the table the admin sees under the filter.
    QJsonArray serverRows(const QString& table, const QString& filter) {
        // Reads with another account's token and not through the counting client, so the result
        // depends on neither the controller's lists nor the signed-in user's view, and sent_ is
        // not touched.
        return be_->get("/rest/v1/" + table + "?select=*&" + filter, be_->token("admin@kestrel.test")).rows();
    }
    void dropEverything() {
        // Both conditions must hold: a table path and this test's scope value. Requests through
        // be_ to other paths, such as the one that lifts the fault, still get through.
        const QJsonObject match{
            {"path", "/rest/v1/*"},
            {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
        ASSERT_EQ(be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}}).status, 201);
    }
    std::optional<UserRoleGrant> grantIn(const QString& userId, const QString& role, const QString& site) const {
        // An organisation-wide grant has no site, which is compared as an empty string. So
        // grantIn(id, "management", "") finds only a grant without a site, and passing kNorthPit
        // finds only one at that site.
        for (const auto& g : users_->roleGrants())
            if (g.userId == userId && g.roleCode == role && g.siteId.value_or(QString()) == site) return g;
        return std::nullopt;
    }
};

// Five writes in a row, each checked twice: in the controller's list and in the server's table.
// Every grant is taken back before the next kind is tried, so the clerk ends with a changed status
// and no added rights.
TEST_F(UsersOnline, EachWriteReachesTheServerAndTheListsFollow) {
    const QString clerk2 = idOf("clerk2@kestrel.test");
    ASSERT_TRUE(users_->mayManage(clerk2));

    testing::awaited(users_->grantRole(clerk2, "tally_clerk", kNorthPit), kLong);
    EXPECT_EQ(users_->error(), "");
    const auto given = grantIn(clerk2, "tally_clerk", kNorthPit);
    ASSERT_TRUE(given.has_value()) << "read back from the server";
    // The filter uses the id from the controller's list, so finding one row proves that the list
    // and the table speak of the same grant and not merely of an equal one.
    QJsonArray rows = serverRows("user_roles", "id=eq." + given->id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["granted_by"].toString(), me_);

    testing::awaited(users_->revokeRole(*given), kLong);
    EXPECT_EQ(users_->error(), "");
    EXPECT_FALSE(grantIn(clerk2, "tally_clerk", kNorthPit).has_value());
    EXPECT_TRUE(serverRows("user_roles", "id=eq." + given->id).isEmpty());

    testing::awaited(users_->grantPermission(clerk2, kSouthPit, "report.read"), kLong);
    EXPECT_EQ(users_->error(), "");
    const auto personal = users_->grantOf(clerk2, kSouthPit, "report.read");
    ASSERT_TRUE(personal.has_value());
    rows = serverRows("user_permissions", "id=eq." + personal->id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["granted_by"].toString(), me_);
    EXPECT_EQ(rows[0].toObject()["org_id"].toString(), kKestrel);
    // The list must be exactly "Granted". A role that also gave report.read would put its name
    // beside it, and the check would no longer show that the personal grant is what counts.
    EXPECT_EQ(users_->sourcesAt(clerk2, kSouthPit).value("report.read"), QStringList{"Granted"})
        << "the clerk's role gives no report.read; the grant does";

    testing::awaited(users_->revokePermission(*personal), kLong);
    EXPECT_EQ(users_->error(), "");
    EXPECT_FALSE(users_->grantOf(clerk2, kSouthPit, "report.read").has_value());
    EXPECT_TRUE(serverRows("user_permissions", "id=eq." + personal->id).isEmpty());

    testing::awaited(users_->setStatus(*users_->byId(clerk2), UserStatus::suspended), kLong);
    EXPECT_EQ(users_->error(), "");
    EXPECT_EQ(users_->byId(clerk2)->status, UserStatus::suspended);
    EXPECT_EQ(serverRows("users", "id=eq." + clerk2)[0].toObject()["status"].toString(), "suspended");
    // Zero waiting writes shows that the changes reached the server directly and were not just
    // shown from a local queue.
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
}

// Each case makes the same forbidden change twice. The controller must stop it before a request
// leaves, and then the bare table client sends it anyway, so the server's own rule is tested as
// well.
TEST_F(UsersOnline, WhatTheRulesForbidTheControllerRefusesUnsentAndTheBackendRefusesSentPastIt) {
    const QString clerk2 = idOf("clerk2@kestrel.test");
    const QString ceo = idOf("ceo@kestrel.test");
    // The case is an insert of row when updateOf is empty, and otherwise a status update of that
    // person. The write is a function, so it runs inside the loop and not while the table is being
    // built.
    struct Case {
        const char* what;
        std::function<QFuture<void>()> write;
        QString text;
        QString table;
        QJsonObject row;     // an insert
        QString updateOf;    // else the status update of this person
    } cases[] = {
        {"a role above their rank", [&] { return users_->grantRole(clerk2, "coo", QString()); },
         UsersController::kNotAllowed, "user_roles",
         {{"id", newId()}, {"user_id", clerk2}, {"role_code", "coo"}, {"site_id", QJsonValue::Null}}, {}},
        {"a permission they lack at the site",
         [&] { return users_->grantPermission(clerk2, kNorthPit, "logsheet.capture"); }, UsersController::kNotAllowed,
         "user_permissions",
         {{"id", newId()}, {"org_id", kKestrel}, {"user_id", clerk2}, {"site_id", kNorthPit},
          {"permission_code", "logsheet.capture"}},
         {}},
        {"a person who outranks them", [&] { return users_->grantRole(ceo, "management", QString()); },
         UsersController::kNotAllowed, "user_roles",
         {{"id", newId()}, {"user_id", ceo}, {"role_code", "management"}, {"site_id", QJsonValue::Null}}, {}},
        {"a role for themselves", [&] { return users_->grantRole(me_, "management", QString()); },
         UsersController::kNotAllowed, "user_roles",
         {{"id", newId()}, {"user_id", me_}, {"role_code", "management"}, {"site_id", QJsonValue::Null}}, {}},
        {"their own status", [&] { return users_->setStatus(*users_->byId(me_), UserStatus::disabled); },
         UsersController::kOwnStatus, "users", {}, me_},
    };
    // Taken once before the five cases and compared once after them, so a change by any refused
    // write would show as a different digest.
    const QByteArray before = be_->admin("GET", "/dump?digest").body;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The list already holds the requests of the load in SetUp, and from the second case on
        // also the write sent past the controller.
        sent_->clear();
        auto f = k.write();
        // Finished before any event has been processed: the refusal is made within the call
        // itself.
        EXPECT_TRUE(f.isFinished());
        EXPECT_EQ(users_->error(), k.text);
        EXPECT_TRUE(sent_->isEmpty()) << sent_->join(", ").toStdString();

        TableClient& tables = AppRepository::instance().tables();
        const WriteOutcome o = k.updateOf.isEmpty()
                                   ? testing::awaitResult(tables.insert(k.table, QJsonArray{k.row}))
                                   : testing::awaitResult(tables.update(k.table, {{"status", "disabled"}},
                                                                        {TableFilter::equals("id", k.updateOf)}));
        EXPECT_TRUE(o.wasRefused());
        // 42501 is PostgreSQL's code for insufficient privilege. Checking it rules out a refusal
        // for another reason, such as a malformed row or a missing reference.
        EXPECT_EQ(o.code, "42501") << o.message.toStdString();
    }
    EXPECT_EQ(be_->admin("GET", "/dump?digest").body, before) << "nothing changed on the server";
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
}

// The rows go straight to the table client, because the controller fills granted_by itself and
// could not send a false one. The four differ in role, permission or site, so none is a duplicate
// of another.
TEST_F(UsersOnline, TheServerNamesTheCallerAsGranterWhateverTheRowSays) {
    const QString clerk2 = idOf("clerk2@kestrel.test");
    const QString ceo = idOf("ceo@kestrel.test");
    struct Case {
        const char* what;
        QString table;
        QJsonObject row;
    } cases[] = {
        {"a role put in another's name", "user_roles",
         {{"user_id", clerk2}, {"role_code", "tally_clerk"}, {"site_id", kNorthPit}, {"granted_by", ceo}}},
        {"a role naming nobody", "user_roles",
         {{"user_id", clerk2}, {"role_code", "engineering"}, {"site_id", kSouthPit}, {"granted_by", QJsonValue::Null}}},
        {"a permission put in another's name", "user_permissions",
         {{"org_id", kKestrel}, {"user_id", clerk2}, {"site_id", kNorthPit}, {"permission_code", "report.read"},
          {"granted_by", ceo}}},
        {"a permission without the key", "user_permissions",
         {{"org_id", kKestrel}, {"user_id", clerk2}, {"site_id", kSouthPit}, {"permission_code", "report.read"}}},
    };
    TableClient& tables = AppRepository::instance().tables();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QJsonObject row = k.row;
        // The id is chosen here, before sending, so the stored row can be fetched by it whatever
        // the server changed in the other columns.
        row["id"] = newId();
        const WriteOutcome o = testing::awaitResult(tables.insert(k.table, QJsonArray{row}));
        ASSERT_TRUE(o.wasTaken()) << o.message.toStdString();
        const QJsonArray stored = serverRows(k.table, "id=eq." + row["id"].toString());
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].toObject()["granted_by"].toString(), me_);
    }
}

// Follows one grant from the queue to the server. The connection is cut only after SetUp has
// loaded the lists, since the controller needs them to decide that the grant is allowed.
TEST_F(UsersOnline, AGrantMadeOfflineShowsAtOnceAndReachesTheServerOnce) {
    const QString clerk2 = idOf("clerk2@kestrel.test");
    dropEverything();
    testing::awaited(users_->grantRole(clerk2, "engineering", kSouthPit), kLong);
    EXPECT_EQ(users_->error(), "") << "kept by the queue: counts as done";
    const auto made = grantIn(clerk2, "engineering", kSouthPit);
    ASSERT_TRUE(made.has_value()) << "shown at once";
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 1);

    // Nothing is sent again by hand once the fault is lifted: the queue has to deliver the waiting
    // write by itself within the wait.
    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    // Filtered by person and role, not by id, so a second delivery under a new id would be counted
    // too.
    const QJsonArray rows = serverRows("user_roles", "user_id=eq." + clerk2 + "&role_code=eq.engineering");
    ASSERT_EQ(rows.size(), 1) << "exactly once";
    EXPECT_EQ(rows[0].toObject()["id"].toString(), made->id);
    EXPECT_EQ(rows[0].toObject()["site_id"].toString(), kSouthPit);
    EXPECT_EQ(rows[0].toObject()["granted_by"].toString(), me_);

    // The next load reads it from the server.
    users_ = std::make_unique<UsersController>(UsersSeams{&registry_, nullptr});
    load();
    // The new controller held no lists of its own, so this grant came from the load, and the id
    // made offline is the one that was kept.
    EXPECT_EQ(grantIn(clerk2, "engineering", kSouthPit)->id, made->id);
}

}  // namespace
}  // namespace qrd::test
