// The people controller over a temporary mirror and a backend in memory for
// the mirrored lists, with its table calls through the real request queue
// over a scripted transport, and a signed-in user whose roles and rights
// each test chooses. The organisation: two pits (NPIT, SPIT), five roles
// (CEO 2, Mine Manager 5, Site Supervisor 8, Tally Clerk 11 and the
// organisation admin 4) and a handful of people.
#include "app/modules/users/controllers/users_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/request_queue.h"
#include "app/data/request_urls.h"
#include "app/data/services/auth_service.h"
#include "app/data/table_client.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/users/bindings/users_binding.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/log_capture.h"
#include "support/test_repository.h"

namespace qrd::test::users_controller_test {
namespace {

using fakes::FakeHttpClient;

const QString kOrg = QStringLiteral("org-1");
// These are site ids. The codes NPIT and SPIT belong to the rows built by siteRow, and the tests
// on order and display expect codes, not ids.
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
const QString kMe = QStringLiteral("me");
const QString kManage = QStringLiteral("user.manage");

// The name is derived from the code: siteRow(kNorth, "NPIT") is named "NPIT pit". The id and the
// code are given separately, so a mix-up of the two shows.
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// A lower rank is more senior: the CEO's 2 stands above the mine manager's 5. Comparisons read the
// wrong way round would turn the permission tests upside down.
RoleDef role(const QString& code, const QString& name, RoleScope scope, qint64 rank) {
    RoleDef r;
    r.code = code;
    r.name = name;
    r.scope = scope;
    r.rank = rank;
    return r;
}

// The id is made from the pair, for example "ceo:report.read", so it stays unique as long as a
// role lists a permission once.
RolePermission perm(const QString& roleCode, const QString& code) {
    RolePermission p;
    p.id = roleCode + QLatin1Char(':') + code;
    p.roleCode = roleCode;
    p.permissionCode = code;
    return p;
}

// Without further arguments the person is active and has neither name nor employee number. Such a
// person is shown and sorted by address.
AppUser person(const QString& id, const QString& email, std::optional<QString> name = std::nullopt,
               std::optional<QString> employeeNo = std::nullopt, UserStatus status = UserStatus::active) {
    AppUser u;
    u.id = id;
    u.email = email;
    u.fullName = std::move(name);
    u.employeeNo = std::move(employeeNo);
    u.orgId = kOrg;
    u.status = status;
    return u;
}

// Leaving the site out makes the grant organisation-wide. That is different from a grant at every
// site, as the tests of sourcesAt and sitesFor show.
UserRoleGrant grant(const QString& id, const QString& userId, const QString& roleCode,
                    std::optional<QString> siteId = std::nullopt) {
    UserRoleGrant g;
    g.id = id;
    g.userId = userId;
    g.roleCode = roleCode;
    g.siteId = std::move(siteId);
    return g;
}

// The crew may be absent even on a primary posting, in which case the grid shows a dash for the
// person.
UserSite posting(const QString& id, const QString& userId, const QString& siteId, std::optional<CrewCode> crew,
                 bool primary) {
    UserSite p;
    p.id = id;
    p.userId = userId;
    p.siteId = siteId;
    p.crew = crew;
    p.isPrimary = primary;
    return p;
}

QList<RoleDef> roles() {
    // The Tally Clerk (11) stands before the Site Supervisor (8), so a result left in list order
    // fails wherever the tests expect the most senior first.
    return {role("ceo", "CEO", RoleScope::org, 2), role("org_admin", "Organisation Admin", RoleScope::org, 4),
            role("mine_manager", "Mine Manager", RoleScope::org, 5),
            role("tally_clerk", "Tally Clerk", RoleScope::site, 11),
            role("site_supervisor", "Site Supervisor", RoleScope::site, 8)};
}

QList<RolePermission> rolePermissions() {
    // Two facts here carry expectations elsewhere: three roles give report.read, which tests that
    // it is listed once, and retired_role has no entry at all, so its holder ends up with no
    // permissions.
    return {perm("mine_manager", "user.manage"), perm("mine_manager", "report.read"),
            perm("mine_manager", "logsheet.approve"), perm("site_supervisor", "logsheet.capture"),
            perm("site_supervisor", "report.read"), perm("tally_clerk", "logsheet.capture"),
            perm("ceo", "report.read")};
}

// The people: the signed-in mine manager, a CEO above them, a peer of the
// same rank, a site supervisor and a clerk at North Pit, someone with no
// role, and someone whose only role nobody defined.
QList<AppUser> people() {
    // Tests pick people by position, so the order must stay: 0 is kMe, 1 the CEO, 2 the peer, 3
    // the supervisor, 4 the suspended clerk, 5 the one without a role and 6 the one with the
    // undefined role.
    return {person(kMe, "me@kestrel.test", "Mia Manager"),
            person("ceo", "ceo@kestrel.test", "Cato Chief"),
            person("peer", "peer@kestrel.test", "Pat Peer"),
            person("sup", "sup@kestrel.test", "Sam Site", "E008"),
            person("clerk", "tess@kestrel.test", "Tess Tally", "E011", UserStatus::suspended),
            person("norole", "nobody@kestrel.test", std::nullopt),
            person("ghost", "ghost@kestrel.test", "Gus Gone")};
}

QList<UserRoleGrant> grants() {
    // Also used by position: 0 is the user's own grant, 1 the CEO's and 4 the clerk's. New grants
    // belong at the end, or the revoke tests would aim at someone else.
    return {grant("g-me", kMe, "mine_manager"),          grant("g-ceo", "ceo", "ceo"),
            grant("g-peer", "peer", "mine_manager"),     grant("g-sup", "sup", "site_supervisor", kNorth),
            grant("g-clerk", "clerk", "tally_clerk", kNorth), grant("g-ghost", "ghost", "retired_role")};
}

// A backend row of the record, as the server sends it.
template <class R>
QJsonObject backendRow(const R& r) {
    // General form, through the record's registered mapping. The plain overloads below are
    // preferred by overload resolution for their own types, so this one serves the people and the
    // sites.
    return brick::supabaseMappings().get<R>().toSupabase(r);
}
// The tables the program only reads have no outgoing form: their rows by hand.
QJsonObject backendRow(const RoleDef& r) {
    return {{"code", r.code}, {"name", r.name}, {"description", QJsonValue::Null}, {"scope", enumName(r.scope)},
            {"rank", r.rank}};
}
QJsonObject backendRow(const RolePermission& p) {
    return {{"id", p.id}, {"role_code", p.roleCode}, {"permission_code", p.permissionCode}};
}
// An organisation-wide grant sends site_id as an explicit null and not as an empty string, just as
// the controller's own insert does.
QJsonObject backendRow(const UserRoleGrant& g) {
    return {{"id", g.id}, {"user_id", g.userId}, {"role_code", g.roleCode},
            {"site_id", g.siteId ? QJsonValue(*g.siteId) : QJsonValue(QJsonValue::Null)}};
}
// A posting without a crew carries a null here, in the same way as a grant without a site.
QJsonObject backendRow(const UserSite& p) {
    return {{"id", p.id}, {"user_id", p.userId}, {"site_id", p.siteId},
            {"crew", p.crew ? QJsonValue(enumName(*p.crew)) : QJsonValue(QJsonValue::Null)}, {"is_primary", p.isPrimary}};
}

// The row has a granted_at that the parsed PersonalGrant does not compare on: the record is built
// from the four text keys alone.
QJsonObject personalRow(const QString& id, const QString& userId, const QString& siteId, const QString& code) {
    return {{"id", id}, {"user_id", userId}, {"site_id", siteId}, {"permission_code", code},
            {"granted_at", "2026-03-01T08:00:00Z"}};
}

// Takes an array or an object. Any other kind of value would turn into an empty object, because
// toObject gives one for a value that is not an object.
HttpResult json(int status, const QJsonValue& body) {
    const QByteArray text = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return FakeHttpClient::status(status, text);
}

// The body has the code and message keys of a PostgREST error. The controller's sentences depend
// on both: some codes have a fixed sentence, and others show the message.
HttpResult refusal(int status, const QString& code, const QString& message) {
    return json(status, QJsonObject{{"code", code}, {"message", message}});
}

// The table a request went to ("user_roles"), and its method.
QString tableOf(const HttpRequest& r) { return request_urls::tableOfUrl(r.url).value_or(QString()); }

// The controller draws on two sources here. The mirrored lists (people, sites, roles, grants,
// postings) are read from remote_, while the personal grants and all writes go over http_. A test
// that wants a reload to fail has to break the right one of the two.
class UsersControllerTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the members that keep database files in
    // it.
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    test::FakeScheduler sched_;
    FixedSession session_{kMe, QStringLiteral("token-me")};
    // Not owned: the queue owns the transport, so this pointer is dead once queue_ is reset in
    // TearDown.
    FakeHttpClient* http_ = nullptr;  // the table calls' transport
    std::unique_ptr<RequestQueue> queue_;
    // Holds plain pointers to the queue and its direct client, so it has to be let go before
    // queue_.
    std::unique_ptr<TableClient> tables_;
    FakeHttpClient authHttp_;
    Registry registry_;
    // Owned by registry_. Kept as a pointer so that signInAs can change the user and the rights in
    // the middle of a test.
    AuthService* auth_ = nullptr;

    void SetUp() override {
        remote_->honourQueries = true;  // pages as the server does
        AppRepository::configure(testing::testRepositorySetup(dir_.path(), remote_));
        auto http = std::make_unique<FakeHttpClient>();
        // The address is taken before the transport is moved into the queue, as http is empty
        // afterwards.
        http_ = http.get();
        // This queue has a file of its own beside the repository's. Waiting writes of these tests
        // are therefore counted with queue_->pendingCount() and not through AppRepository.
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("people_queue.sqlite")), std::move(http), sched_,
                                                &session_, testing::kTestBackendUrl, "public-key");
        queue_->start();
        // The queue appears twice, through its direct client and as itself. The writes a test
        // makes can thus be answered at once or, when the transport throws, be left waiting in
        // queue_.
        tables_ = std::make_unique<TableClient>(testing::kTestBackendUrl, &queue_->direct(), queue_.get());
        AuthSetup setup;
        setup.auth = &authHttp_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        ShellPorts ports;
        ports.tickClock = false;
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        // Every call answers at once: reads an empty list, writes taken.
        http_->rule = [](const HttpRequest& r) {
            return r.method == "GET" ? json(200, QJsonArray{}) : json(201, QJsonArray{QJsonObject{{"id", "x"}}});
        };
        // The starting point for the tests that do not sign in again: a mine manager, rank 5, who
        // holds user.manage organisation-wide but not logsheet.capture.
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}},
                 {{kOrgWide, {"user.manage", "report.read", "logsheet.approve", "user.read"}}});
    }
    void TearDown() override {
        // The reverse of SetUp: the table client before the queue it points to, and the repository
        // last.
        tables_.reset();
        queue_.reset();
        AppRepository::close();
    }

    // The signed-in user (kMe) with these roles and these rights per site.
    void signInAs(QList<RoleGrant> roleGrants, SitePermissions bySite) {
        // The controller asks the session service anew for each decision, so a test may call this
        // after making its controller and the next answer follows the new rights.
        auth_->user = person(kMe, "me@kestrel.test", "Mia Manager");
        QSet<QString> all;
        // The flat set is the union over the sites. With user.manage at North and report.read at
        // South it holds both, although neither right is held at both sites; decisions about a
        // site have to use the map.
        for (const auto& codes : bySite) all.unite(codes);
        auth_->permissions = all;
        auth_->permissionsBySite = bySite;
        auth_->grants = roleGrants;
    }

    std::unique_ptr<UsersController> make() {
        // The new controller has empty lists and reports itself as loading until load() is called.
        // Tests that need no load use filled() instead.
        return std::make_unique<UsersController>(UsersSeams{&registry_, tables_.get()});
    }
    // A controller holding the organisation's lists, as a load leaves them.
    std::unique_ptr<UsersController> filled() {
        auto c = make();
        c->users = people();
        // SPIT is put before NPIT, so a list of sites returned unsorted does not match the order
        // by code the tests expect.
        c->sites = QList<Site>{siteRow(kSouth, "SPIT"), siteRow(kNorth, "NPIT")};
        c->roleDefs = roles();
        c->rolePermissions = rolePermissions();
        c->roleGrants = grants();
        c->loading = false;
        return c;
    }
    // The backend in memory holds the organisation's mirrored tables.
    void serveOrganisation() {
        // Gives the server the same people, roles and grants that filled() puts into the
        // controller, so a reload leaves those lists as long as before. Personal grants are not
        // here, because they are asked for over http_.
        for (const auto& u : people()) remote_->rows["users"].append(backendRow(u));
        for (const auto& s : {siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")}) remote_->rows["sites"].append(backendRow(s));
        for (const auto& r : roles()) remote_->rows["roles"].append(backendRow(r));
        for (const auto& p : rolePermissions()) remote_->rows["role_permissions"].append(backendRow(p));
        for (const auto& g : grants()) remote_->rows["user_roles"].append(backendRow(g));
        remote_->rows["user_sites"].append(backendRow(posting("p-clerk", "clerk", kNorth, CrewCode::B, true)));
    }
    QList<HttpRequest> writes() const {
        // Everything that is not a GET, in the order sent. Tests address the result by index, so
        // an additional write in between shifts the later ones.
        QList<HttpRequest> out;
        for (const auto& r : http_->sent)
            if (r.method != "GET") out.append(r);
        return out;
    }
    int readsOf(const QString& table) const {
        int n = 0;
        // Both comparisons must be true for a request to add one. The table is taken from the URL,
        // so this counts table reads over http_ and says nothing about reads from remote_.
        for (const auto& r : http_->sent) n += r.method == "GET" && tableOf(r) == table;
        return n;
    }
    // Inserts send an array of rows, and this takes the first. A PATCH body is a single object,
    // for which this would give an empty one, so the status test parses that body itself.
    static QJsonObject firstRow(const HttpRequest& r) { return QJsonDocument::fromJson(r.body).array().at(0).toObject(); }
};

// ---- ranks and rights -----------------------------------------------------------------

TEST_F(UsersControllerTest, RanksDecideWhomTheSignedInUserMayManage) {
    // The user manages people of equal or lower seniority, and never themselves. The first two
    // cases fix the order of the special ranks: someone without a role may manage only others
    // without one, while someone with an undefined role may manage both kinds, so an undefined
    // role stands above none.
    struct Case {
        const char* what;
        QList<RoleGrant> mine;
        bool holdsManage;
        qint64 myRank;
        QStringList manageable;  // among everyone
    } cases[] = {
        {"no role at all", {}, true, UsersController::kNoRoleRank, {"norole"}},
        {"only a role nobody defined", {{"retired_role", "Retired", "org", std::nullopt}}, true,
         UsersController::kUndefinedRank, {"norole", "ghost"}},
        {"a mine manager: equal rank and below, never themselves",
         {{"mine_manager", "Mine Manager", "org", std::nullopt}}, true, 5, {"peer", "sup", "clerk", "norole", "ghost"}},
        {"the most senior grant counts", {{"tally_clerk", "Tally Clerk", "site", kNorth}, {"org_admin", "", "org", std::nullopt}},
         true, 4, {"peer", "sup", "clerk", "norole", "ghost"}},
        {"without user.manage nobody", {{"mine_manager", "Mine Manager", "org", std::nullopt}}, false, 5, {}},
    };
    auto c = filled();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // When the right is missing, another one takes its place, so the case tests the lack of
        // user.manage itself and not an empty set of rights.
        signInAs(k.mine, {{kOrgWide, k.holdsManage ? QSet<QString>{kManage} : QSet<QString>{"report.read"}}});
        EXPECT_EQ(c->myRank(), k.myRank);
        QStringList may;
        for (const auto& u : people())
            if (c->mayManage(u.id)) may << u.id;
        EXPECT_EQ(may, k.manageable);
    }
    // The rank of others comes from the grants and role definitions the controller holds, not from
    // the session. The last sign-in above therefore makes no difference here.
    EXPECT_EQ(c->rankOfUser("norole"), UsersController::kNoRoleRank);
    EXPECT_EQ(c->rankOfUser("ghost"), UsersController::kUndefinedRank);
    EXPECT_EQ(c->rankOfUser("ceo"), 2);
    // A code without a definition still has a rank, so it can be compared, but it has no scope. A
    // caller of _scopeOf must handle the empty answer.
    EXPECT_EQ(c->_rank("retired_role"), UsersController::kUndefinedRank);
    EXPECT_EQ(c->_scopeOf("retired_role"), std::nullopt);
    EXPECT_EQ(c->_scopeOf("tally_clerk"), RoleScope::site);
}

// Three things must hold together: user.manage where the grant applies, a role not above the
// user's rank, and a person the user may manage. Each refused case breaks at least one of them.
TEST_F(UsersControllerTest, ARoleGrantMayBeRemovedOnlyWhereTheUserManagesAndNotAboveTheirRank) {
    auto c = filled();
    // The grant is passed in and need not be in the controller's lists. In the case of the CEO
    // role the clerk still counts as rank 11, so the person is manageable and the refusal comes
    // from the role alone, 2 against 5.
    struct Case {
        const char* what;
        SitePermissions rights;
        UserRoleGrant grant;
        bool may;
    } cases[] = {
        {"a site grant where they manage", {{kNorth, {kManage}}}, grant("g-clerk", "clerk", "tally_clerk", kNorth), true},
        {"a site grant at another site", {{kNorth, {kManage}}}, grant("g2", "clerk", "tally_clerk", kSouth), false},
        {"an organisation-wide grant, managing organisation-wide", {{kOrgWide, {kManage}}},
         grant("g3", "clerk", "retired_role"), true},
        {"a site grant, managing organisation-wide", {{kOrgWide, {kManage}}}, grant("g4", "clerk", "tally_clerk", kSouth),
         true},
        {"a role above their rank", {{kOrgWide, {kManage}}}, grant("g5", "clerk", "ceo"), false},
        {"a role of their own rank", {{kOrgWide, {kManage}}}, grant("g6", "clerk", "mine_manager"), true},
        {"a person above them", {{kOrgWide, {kManage}}}, grants()[1], false},
        {"their own grant", {{kOrgWide, {kManage}}}, grants()[0], false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The rank stays at 5 in every case and only the places where user.manage is held change.
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, k.rights);
        EXPECT_EQ(c->mayRevokeRole(k.grant), k.may);
    }
}

// With rank 5 the CEO (2) and the organisation admin (4) fall away and the user's own rank stays
// in. An undefined role leaves nothing to give, since no defined role ranks as low.
TEST_F(UsersControllerTest, GrantableRolesAreThoseAtOrBelowTheUsersRankMostSeniorFirst) {
    auto c = filled();
    // Asks the controller afresh at each call, so the same function shows the effect of each new
    // sign-in below.
    auto codes = [&] {
        QStringList out;
        for (const auto& r : c->grantableRoles()) out << r.code;
        return out;
    };
    EXPECT_EQ(codes(), (QStringList{"mine_manager", "site_supervisor", "tally_clerk"}));
    signInAs({{"org_admin", "Organisation Admin", "org", std::nullopt}}, {{kOrgWide, {kManage}}});
    EXPECT_EQ(codes(), (QStringList{"org_admin", "mine_manager", "site_supervisor", "tally_clerk"}));
    signInAs({}, {{kOrgWide, {kManage}}});
    EXPECT_TRUE(codes().isEmpty()) << "no role gives nothing to give";
    signInAs({{"retired_role", "Retired", "org", std::nullopt}}, {{kOrgWide, {kManage}}});
    EXPECT_TRUE(codes().isEmpty());
}

// Only the right decides, not the rank: a user without any role but with user.manage at South gets
// SPIT. The organisation-wide right covers all sites, and report.read at North adds nothing.
TEST_F(UsersControllerTest, ManageableSitesAreWhereTheUserHoldsUserManageByCode) {
    auto c = filled();
    auto codes = [&] {
        QStringList out;
        for (const auto& s : c->manageableSites()) out << s.code;
        return out;
    };
    EXPECT_EQ(codes(), (QStringList{"NPIT", "SPIT"}));
    signInAs({}, {{kSouth, {kManage}}, {kNorth, {"report.read"}}});
    EXPECT_EQ(codes(), (QStringList{"SPIT"}));
    signInAs({}, {});
    EXPECT_TRUE(codes().isEmpty());
}

// ---- where people work and what they hold -----------------------------------------------

TEST_F(UsersControllerTest, ThePersonsSitesComeFromPostingsSiteGrantsAndPersonalGrants) {
    auto c = filled();
    // EPIT is added at the end, yet it must come out first. The peer has no posting and no role
    // there, so it can only come from the personal grant pg2.
    c->sites.mutate([](QList<Site>& s) { s.append(siteRow("site-e", "EPIT")); });
    // The second posting names a site the controller does not hold. It must be left out silently,
    // without an empty entry in the result.
    c->postings = QList<UserSite>{posting("p1", "peer", kSouth, CrewCode::A, true),
                                  posting("p2", "peer", "site-gone", std::nullopt, false)};
    c->roleGrants.mutate([](QList<UserRoleGrant>& g) { g.append(grant("g-peer-n", "peer", "tally_clerk", kNorth)); });
    // The third grant is the clerk's. The peer's SPIT has to come from the posting p1, so mixing
    // up people would not be noticed by that code alone, but the number of sources stays clear.
    c->personalGrants = QList<PersonalGrant>{{"pg1", "peer", kNorth, "report.read"},
                                             {"pg2", "peer", "site-e", "report.read"},
                                             {"pg3", "clerk", kSouth, "report.read"}};
    QStringList codes;
    for (const auto& s : c->sitesFor("peer")) codes << s.code;
    EXPECT_EQ(codes, (QStringList{"EPIT", "NPIT", "SPIT"})) << "each once, a missing site dropped, by code";
    EXPECT_TRUE(c->sitesFor(kMe).isEmpty()) << "an organisation-wide grant adds no site";
}

// Joins over all sites and so does not say where a right applies; sourcesAt does that. The result
// is sorted and has no repeats.
TEST_F(UsersControllerTest, PermissionsForJoinsEveryRoleAnywhereAndThePersonalGrants) {
    auto c = filled();
    // The clerk now holds the same role at both pits. logsheet.capture is given twice and must
    // still appear once in the list.
    c->roleGrants.mutate([](QList<UserRoleGrant>& g) { g.append(grant("g-clerk-s", "clerk", "tally_clerk", kSouth)); });
    c->personalGrants = QList<PersonalGrant>{{"pg1", "clerk", kNorth, "report.read"},
                                             {"pg2", "clerk", kSouth, "audit.read"}};
    EXPECT_EQ(c->permissionsFor("clerk"), (QStringList{"audit.read", "logsheet.capture", "report.read"}));
    EXPECT_EQ(c->permissionsFor(kMe), (QStringList{"logsheet.approve", "report.read", "user.manage"}));
    EXPECT_TRUE(c->permissionsFor("ghost").isEmpty());
    EXPECT_TRUE(c->permissionsFor("norole").isEmpty());
}

// The map has an entry only for permissions that something gives at that site. Role names come
// first and "Granted" after them, and two grants of one role are both listed, so a reader can see
// that removing one would not end the right.
TEST_F(UsersControllerTest, SourcesAtExplainWhatGivesEachPermissionAtASite) {
    using Sources = QMap<QString, QStringList>;
    // A role's own scope matters as well as the grant's site. A site-scoped role held without a
    // site gives nothing at either pit, while an org-scoped role held without a site counts at
    // both.
    struct Case {
        const char* what;
        QList<UserRoleGrant> grants;
        QList<PersonalGrant> personal;
        Sources atNorth, atSouth;
    } cases[] = {
        {"an org-scoped role held organisation-wide counts everywhere",
         {grant("a", "x", "mine_manager")},
         {},
         {{"logsheet.approve", {"Mine Manager"}}, {"report.read", {"Mine Manager"}}, {"user.manage", {"Mine Manager"}}},
         {{"logsheet.approve", {"Mine Manager"}}, {"report.read", {"Mine Manager"}}, {"user.manage", {"Mine Manager"}}}},
        {"a site-scoped role held organisation-wide counts nowhere", {grant("a", "x", "tally_clerk")}, {}, {}, {}},
        {"a role nobody defined counts nowhere", {grant("a", "x", "retired_role")}, {}, {}, {}},
        {"a site grant only at its site",
         {grant("a", "x", "tally_clerk", kNorth)},
         {},
         {{"logsheet.capture", {"Tally Clerk"}}},
         {}},
        {"a role and a personal grant together",
         {grant("a", "x", "site_supervisor", kNorth)},
         {{"p", "x", kNorth, "report.read"}, {"q", "x", kSouth, "audit.read"}},
         {{"logsheet.capture", {"Site Supervisor"}}, {"report.read", {"Site Supervisor", "Granted"}}},
         {{"audit.read", {"Granted"}}}},
        {"one role listed twice",
         {grant("a", "x", "mine_manager", kNorth), grant("b", "x", "mine_manager")},
         {},
         {{"logsheet.approve", {"Mine Manager", "Mine Manager"}},
          {"report.read", {"Mine Manager", "Mine Manager"}},
          {"user.manage", {"Mine Manager", "Mine Manager"}}},
         {{"logsheet.approve", {"Mine Manager"}}, {"report.read", {"Mine Manager"}}, {"user.manage", {"Mine Manager"}}}},
    };
    auto c = filled();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case also holds a role and a personal grant of another person, y. If the filter on
        // the person were lost, user.read would turn up among the sources of x at North.
        c->roleGrants = k.grants + QList<UserRoleGrant>{grant("other", "y", "ceo")};
        c->personalGrants = k.personal + QList<PersonalGrant>{{"other", "y", kNorth, "user.read"}};
        EXPECT_EQ(c->sourcesAt("x", kNorth), k.atNorth);
        EXPECT_EQ(c->sourcesAt("x", kSouth), k.atSouth);
    }
    // Person, site and permission must all match: the same person and code at the other site finds
    // nothing.
    EXPECT_EQ(c->grantOf("y", kNorth, "user.read")->id, "other");
    EXPECT_EQ(c->grantOf("y", kSouth, "user.read"), std::nullopt);
}

// The search text is trimmed and compared without regard to case, and a blank one shows everybody.
// The term "e0" finds the employee numbers E008 and E011, which appear in neither the names nor
// the addresses.
TEST_F(UsersControllerTest, TheSearchMatchesAddressNameOrEmployeeNumberInAnyCaseByDisplayName) {
    struct Case {
        const char* search;
        QStringList ids;
    } cases[] = {
        {"", {"ceo", "ghost", kMe, "nobody-as-address", "peer", "sup", "clerk"}},
        {"   ", {"ceo", "ghost", kMe, "nobody-as-address", "peer", "sup", "clerk"}},
        {"KESTREL.TEST", {"ceo", "ghost", kMe, "nobody-as-address", "peer", "sup", "clerk"}},
        {"  tAlLy ", {"clerk"}},
        {"e0", {"sup", "clerk"}},
        {"nobody@", {"nobody-as-address"}},
        {"chief", {"ceo"}},
        {"zzz", {}},
    };
    auto c = filled();
    // The person without a name sorts by address; names sort in any case.
    c->users.mutate([](QList<AppUser>& u) {
        // The changed id makes the expected lists easier to read. It breaks no link, because this
        // person has no grant or posting that refers to the old id.
        for (auto& p : u)
            if (p.id == "norole") p.id = "nobody-as-address";
        for (auto& p : u)
            if (p.id == kMe) p.fullName = QStringLiteral("  mia manager ");
    });
    for (const auto& k : cases) {
        SCOPED_TRACE(k.search);
        c->search = QString::fromUtf8(k.search);
        QStringList ids;
        for (const auto& u : c->visibleUsers()) ids << u.id;
        EXPECT_EQ(ids, k.ids);
    }
    // A name of spaces counts as no name and falls back to the address; otherwise the name is
    // shown trimmed.
    EXPECT_EQ(UsersController::displayName(person("a", "a@x.test", QStringLiteral("   "))), "a@x.test");
    EXPECT_EQ(UsersController::displayName(person("a", "a@x.test", QStringLiteral(" Ann "))), "Ann");
}

// Covers the texts the grid shows when something is missing. An unknown site becomes "--", a
// missing or unclear crew a dash, and an undefined role its bare code.
TEST_F(UsersControllerTest, CrewSiteCodesAndRoleNamesAsTheGridShowsThem) {
    auto c = filled();
    // The primary posting decides, so the clerk shows C and not A. A single posting counts even
    // when it is not primary, as for the supervisor. The peer has two and neither is primary, so
    // no crew is chosen; the ghost's primary posting has no crew.
    c->postings = QList<UserSite>{
        posting("1", "clerk", kSouth, CrewCode::A, false), posting("2", "clerk", kNorth, CrewCode::C, true),
        posting("3", "sup", kNorth, CrewCode::B, false),
        posting("4", "peer", kNorth, CrewCode::A, false), posting("5", "peer", kSouth, CrewCode::B, false),
        posting("6", "ghost", kNorth, std::nullopt, true)};
    struct Case {
        const char* who;
        // Kept as UTF-8 bytes and converted when compared, since the dash is not an ASCII
        // character.
        const char* crew;
    } crews[] = {{"clerk", "C"}, {"sup", "B"}, {"peer", "—"}, {"ghost", "—"}, {"norole", "—"}};
    for (const auto& k : crews) EXPECT_EQ(c->crewFor(k.who), QString::fromUtf8(k.crew)) << k.who;

    EXPECT_EQ(c->siteCode(kNorth), "NPIT");
    EXPECT_EQ(c->siteCode(""), "--");
    EXPECT_EQ(c->siteCode("site-gone"), "--");
    EXPECT_EQ(c->roleName("tally_clerk"), "Tally Clerk");
    EXPECT_EQ(c->roleName("retired_role"), "retired_role");

    // Three more grants for the clerk, added out of order. By rank they give 5, 8 and 11, with the
    // undefined role last. The site's code follows the role name only when the grant has a site,
    // even if that site is unknown.
    c->roleGrants.mutate([](QList<UserRoleGrant>& g) {
        g.append(grant("c2", "clerk", "retired_role"));
        g.append(grant("c3", "clerk", "site_supervisor", "site-gone"));
        g.append(grant("c4", "clerk", "mine_manager"));
    });
    EXPECT_EQ(c->roleNamesFor("clerk"),
              (QStringList{"Mine Manager", "Site Supervisor - --", "Tally Clerk - NPIT", "retired_role"}))
        << "most senior first";
    EXPECT_TRUE(c->roleNamesFor("norole").isEmpty());
    EXPECT_EQ(c->postingsOf("peer").size(), 2);
    // The id is resolved against the people held at that moment, and an empty id means that nobody
    // is being viewed.
    c->viewedId = QStringLiteral("sup");
    EXPECT_EQ(c->viewed()->email, "sup@kestrel.test");
    c->viewedId = QString();
    EXPECT_EQ(c->viewed(), std::nullopt);
}

// Sixteen combinations: four keys, each once absent, null, a number and an empty text. The number
// shows that values are not converted to text.
TEST(PersonalGrantRow, EveryKeyMustBeANonEmptyText) {
    const QJsonObject good{{"id", "pg"}, {"user_id", "u"}, {"site_id", "s"}, {"permission_code", "report.read"},
                           {"granted_at", "2026-03-01T08:00:00Z"}};
    EXPECT_EQ(PersonalGrant::fromRow(good), (PersonalGrant{"pg", "u", "s", "report.read"}));
    for (const char* key : {"id", "user_id", "site_id", "permission_code"}) {
        for (const QJsonValue& bad : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(7),
                                     QJsonValue(QString())}) {
            QJsonObject row = good;
            // The undefined value stands for a key that is absent from the row, which is a
            // different case from a key present with null.
            if (bad.isUndefined()) row.remove(QLatin1String(key));
            else row[QLatin1String(key)] = bad;
            EXPECT_THROW(PersonalGrant::fromRow(row), PersonalGrantRowError) << key;
        }
    }
}

// ---- loading ------------------------------------------------------------------------------

TEST_F(UsersControllerTest, TheMirrorShowsFirstThenEachListComesFromTheServer) {
    // The local copy holds a person the server does not have and only one role. Each stage of the
    // load can then be recognised by what the lists contain.
    RemoteAuthoritative mirror(AppRepository::instance());
    mirror.mirror(QList<AppUser>{person("old", "old@kestrel.test", "Olly Old")});
    mirror.mirror(roles().mid(0, 1));
    serveOrganisation();
    // Holding the reads stops the load between its two stages, so the lists can be checked after
    // the local copy is shown and before the server has answered.
    remote_->holdReads = true;
    http_->rule = [](const HttpRequest& r) {
        if (r.method == "GET" && tableOf(r) == "user_permissions")
            return json(200, QJsonArray{personalRow("pg1", "clerk", kNorth, "report.read")});
        return json(200, QJsonArray{});
    };
    auto c = make();
    // Loading is true from construction and ends as soon as the local copy is on show, not when
    // the server's lists have arrived.
    EXPECT_TRUE(c->loading());
    auto loaded = c->load();
    EXPECT_FALSE(c->loading()) << "the mirror's copy is on show";
    ASSERT_EQ(c->users().size(), 1);
    EXPECT_EQ(c->users()[0].id, "old");
    EXPECT_EQ(c->roleDefs().size(), 1);
    // The tables are read one after another, so releasing the held reads once would only lead to
    // the next one being held. The loop goes on until nothing is held and the future has finished.
    while (!remote_->heldReads.isEmpty() || !loaded.isFinished()) {
        if (!remote_->heldReads.isEmpty()) remote_->releaseReads();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(c->users().size(), people().size());
    EXPECT_EQ(c->sites().size(), 2);
    EXPECT_EQ(c->roleDefs().size(), roles().size());
    EXPECT_EQ(c->rolePermissions().size(), rolePermissions().size());
    EXPECT_EQ(c->roleGrants().size(), grants().size());
    EXPECT_EQ(c->postings().size(), 1);
    EXPECT_EQ(c->personalGrants(), (QList<PersonalGrant>{{"pg1", "clerk", kNorth, "report.read"}}));
    EXPECT_EQ(c->error(), "");
    // In order, roles paged by their code; the mirror now holds the server's people.
    QStringList order;
    // Neighbouring requests for the same table count as one, because a table may be read in
    // several pages.
    for (const auto& [table, query] : remote_->queries)
        if (order.isEmpty() || order.last() != table) order << table;
    // The personal grants are missing from this order since they do not go through remote_; they
    // are checked with the last request on http_ below.
    EXPECT_EQ(order, (QStringList{"users", "sites", "roles", "role_permissions", "user_roles", "user_sites"}));
    ASSERT_FALSE(remote_->readsOf("roles").isEmpty());
    ASSERT_FALSE(remote_->readsOf("roles")[0].orderBy.isEmpty());
    // A role is identified by its code and has no id, so pages in a stable order need the code as
    // their key.
    EXPECT_EQ(remote_->readsOf("roles")[0].orderBy[0].field, "code");
    // The person "old" is gone from the local copy too: the server's list replaces what was stored
    // and is not merged into it.
    EXPECT_EQ(AppRepository::instance().getLocal<AppUser>().size(), people().size());
    const QUrlQuery asked(http_->sent.last().url);
    EXPECT_EQ(asked.queryItemValue("select"), "id,user_id,site_id,permission_code,granted_at");
}

// The lists are read in a fixed order, and user_roles comes after users, sites, roles and
// role_permissions. Those four therefore hold the server's rows, while the grants stay at the
// local copy.
TEST_F(UsersControllerTest, AFailedRefreshKeepsWhatArrivedSaysSoAndSkipsThePersonalGrants) {
    test::LogCapture log;
    RemoteAuthoritative(AppRepository::instance()).mirror(QList<UserRoleGrant>{grant("g-mirror", "clerk", "tally_clerk")});
    serveOrganisation();
    // A null pointer lets the read through, so only the one table fails.
    remote_->failWith = [](const QString& table, const Query&) -> std::exception_ptr {
        if (table == "user_roles") return std::make_exception_ptr(std::runtime_error("connection refused"));
        return nullptr;
    };
    auto c = make();
    // Set beforehand so that an untouched list can be told from one that was emptied.
    c->personalGrants = QList<PersonalGrant>{{"earlier", "clerk", kNorth, "report.read"}};
    testing::awaited(c->load());
    // The user sees a fixed sentence, and the cause goes to the log only.
    EXPECT_EQ(c->error(), UsersController::kLoadFailed);
    EXPECT_TRUE(log.contains("users load: connection refused")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(c->users().size(), people().size()) << "the lists read before the failure keep the server's rows";
    EXPECT_EQ(c->roleDefs().size(), roles().size());
    ASSERT_EQ(c->roleGrants().size(), 1);
    EXPECT_EQ(c->roleGrants()[0].id, "g-mirror");
    EXPECT_TRUE(remote_->readsOf("user_sites").isEmpty()) << "the steps after the failure do not run";
    EXPECT_EQ(readsOf("user_permissions"), 0);
    EXPECT_EQ(c->personalGrants().size(), 1);
    EXPECT_FALSE(c->loading());
}

// This last step of a load is treated more gently than the others: its failure leaves the error
// empty and the mirrored lists complete, and only the log tells of it.
TEST_F(UsersControllerTest, APersonalGrantsFailureIsOnlyLoggedAndKeepsTheOldList) {
    // The second answer has one good row and one without site_id. The good one is not taken
    // either, so the list is replaced as a whole or not at all.
    struct Case {
        const char* what;
        HttpResult answer;
        const char* logged;
    } cases[] = {
        {"the server fails", refusal(500, "XX000", "the server broke"), "user_permissions: the server broke"},
        {"one row lacks its site",
         json(200, QJsonArray{personalRow("a", "clerk", kNorth, "report.read"),
                              QJsonObject{{"id", "b"}, {"user_id", "clerk"}, {"permission_code", "report.read"}}}),
         "user_permissions: A personal grant row has no text under \"site_id\", so the personal grants were not read."},
    };
    serveOrganisation();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        test::LogCapture log;
        http_->rule = [&k](const HttpRequest&) { return k.answer; };
        auto c = make();
        c->personalGrants = QList<PersonalGrant>{{"earlier", "clerk", kNorth, "report.read"}};
        testing::awaited(c->load());
        EXPECT_EQ(c->error(), "");
        EXPECT_TRUE(log.contains(QString::fromUtf8(k.logged))) << log.lines().join('\n').toStdString();
        EXPECT_EQ(c->personalGrants(), (QList<PersonalGrant>{{"earlier", "clerk", kNorth, "report.read"}}));
        EXPECT_EQ(c->users().size(), people().size());
    }
}

// The controller still has a working table client here, so the empty list of requests shows that a
// missing repository stops the personal grants as well.
TEST_F(UsersControllerTest, WithoutARepositoryTheLoadEndsAtOnceAndAsksNothing) {
    AppRepository::close();
    auto c = make();
    auto f = c->load();
    EXPECT_TRUE(f.isFinished());
    // Loading must end even though nothing was read; otherwise the page would wait for good.
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->error(), "");
    EXPECT_EQ(remote_->fetches, 0);
    EXPECT_TRUE(http_->sent.isEmpty());
}

// ---- writes ---------------------------------------------------------------------------------

TEST_F(UsersControllerTest, EachGrantWriteHoldsItsKeyWhileUnderWayAndStatusHoldsNone) {
    auto c = filled();
    const PersonalGrant pg{"pg1", "clerk", kNorth, "report.read"};
    c->personalGrants = QList<PersonalGrant>{pg};
    // Granting a role has one fixed key, since there is no grant id yet. Revoking one adds the
    // grant's id, and both permission writes use person, site and code, so a page can mark the
    // single cell that is under way.
    struct Case {
        const char* what;
        std::function<QFuture<void>()> write;
        QString key;
    } cases[] = {
        {"grant a role", [&] { return c->grantRole("clerk", "tally_clerk", kSouth); }, "role"},
        {"revoke a role", [&] { return c->revokeRole(grants()[4]); }, "role:g-clerk"},
        {"grant a permission", [&] { return c->grantPermission("clerk", kSouth, "report.read"); },
         "clerk|" + kSouth + "|report.read"},
        {"revoke a permission", [&] { return c->revokePermission(pg); }, "clerk|" + kNorth + "|report.read"},
        {"set a status", [&] { return c->setStatus(people()[4], UserStatus::active); }, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The answer is held back, so the key can be read while the write is still open.
        http_->hold = true;
        auto f = k.write();
        EXPECT_EQ(c->busyKey(), k.key);
        // Switched off before the release, because a write is followed by reads of its own, which
        // would otherwise be held as well.
        http_->hold = false;
        while (!f.isFinished()) {
            http_->releaseAll();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(c->busyKey(), "");
        EXPECT_EQ(c->error(), "") << c->error().toStdString();
    }
    EXPECT_EQ(UsersController::permissionKey("u", "s", "p"), "u|s|p");
}

// Decides on the code first and also on the message: a row-level security text counts as not
// allowed even under another code. Anything not recognised is shown in the server's own words.
TEST_F(UsersControllerTest, RefusalsReadAsTheUserShouldHearThem) {
    struct Case {
        const char* code;
        const char* message;
        QString text;
    } cases[] = {
        {"42501", "Not allowed: this needs user.manage at NPIT.", UsersController::kNotAllowed},
        {"PGRST301", "new row violates row-level security policy for table \"user_roles\"", UsersController::kNotAllowed},
        {"23505", "duplicate key value violates unique constraint", UsersController::kDuplicate},
        {"23503", "the site is still referenced", "the site is still referenced"},
    };
    // The HTTP status is 409 in all four cases, so it cannot be what tells them apart.
    for (const auto& k : cases)
        EXPECT_EQ(UsersController::_refusal(BackendError(k.code, k.message, 409)), k.text) << k.code;
}

// Goes through the five kinds of write in turn and checks the requests by index, so the order of
// the calls is part of the test. After each kind of write its list is replaced by what the server
// returns.
TEST_F(UsersControllerTest, TheWritesSendTheirRowsAndFiltersAndReloadTheirList) {
    auto c = filled();
    const PersonalGrant pg{"pg1", "clerk", kNorth, "report.read"};
    c->personalGrants = QList<PersonalGrant>{pg};
    serveOrganisation();
    // Each write is answered with one row. For a delete this matters: an empty answer would mean
    // that nothing was removed.
    http_->rule = [](const HttpRequest& r) {
        if (r.method == "GET") return json(200, QJsonArray{personalRow("pg9", "clerk", kSouth, "report.read")});
        return json(r.method == "POST" ? 201 : 200, QJsonArray{QJsonObject{{"id", "deleted"}}});
    };
    // The pattern of a version 4 UUID in small letters without braces: the third group begins with
    // 4 and the fourth with 8, 9, a or b.
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

    // An empty site asks for an organisation-wide grant and has to be sent as null, not as an
    // empty text.
    testing::awaited(c->grantRole("clerk", "mine_manager", QString()));
    ASSERT_EQ(writes().size(), 1);
    QJsonObject row = firstRow(writes()[0]);
    EXPECT_EQ(tableOf(writes()[0]), "user_roles");
    EXPECT_TRUE(uuid.match(row.value("id").toString()).hasMatch()) << row.value("id").toString().toStdString();
    EXPECT_EQ(row.value("user_id").toString(), "clerk");
    EXPECT_EQ(row.value("role_code").toString(), "mine_manager");
    EXPECT_TRUE(row.value("site_id").isNull()) << "organisation-wide";
    EXPECT_EQ(row.value("granted_by").toString(), kMe);
    // filled() reads nothing from the server, so any read of this table was caused by the write.
    EXPECT_GT(remote_->fetchesOf.value("user_roles"), 0) << "the grants were read again";
    // The scripted server accepted the insert but did not add it to its rows. The size stays the
    // same, which shows that the list comes from the server and is not the old one with the new
    // grant added.
    EXPECT_EQ(c->roleGrants().size(), grants().size());

    testing::awaited(c->grantRole("clerk", "tally_clerk", kSouth));
    EXPECT_EQ(firstRow(writes()[1]).value("site_id").toString(), kSouth);
    EXPECT_NE(firstRow(writes()[1]).value("id").toString(), row.value("id").toString()) << "each grant has an id of its own";

    testing::awaited(c->revokeRole(grants()[4]));
    EXPECT_EQ(writes()[2].method, "DELETE");
    EXPECT_EQ(QUrlQuery(writes()[2].url).queryItemValue("id"), "eq.g-clerk");
    EXPECT_EQ(writes()[2].header("Prefer"), "return=representation") << "the deleted ids come back";

    testing::awaited(c->grantPermission("clerk", kSouth, "report.read"));
    row = firstRow(writes()[3]);
    EXPECT_EQ(tableOf(writes()[3]), "user_permissions");
    EXPECT_TRUE(uuid.match(row.value("id").toString()).hasMatch());
    EXPECT_EQ(row.value("org_id").toString(), kOrg);
    EXPECT_EQ(row.value("site_id").toString(), kSouth);
    EXPECT_EQ(row.value("permission_code").toString(), "report.read");
    EXPECT_EQ(row.value("granted_by").toString(), kMe);
    // The earlier pg1 is gone and pg9 has come in: the list is exactly what the GET answered.
    EXPECT_EQ(c->personalGrants(), (QList<PersonalGrant>{{"pg9", "clerk", kSouth, "report.read"}}));

    // Works from the grant handed in. pg1 is no longer in the controller's list at this point, and
    // its delete is sent all the same.
    testing::awaited(c->revokePermission(pg));
    EXPECT_EQ(writes()[4].method, "DELETE");
    EXPECT_EQ(QUrlQuery(writes()[4].url).queryItemValue("id"), "eq.pg1");
    EXPECT_EQ(writes()[4].header("Prefer"), "return=representation");

    // Counted beforehand, so that the check below sees only reads made after the status change.
    const int usersRead = remote_->fetchesOf.value("users");
    testing::awaited(c->setStatus(people()[4], UserStatus::active));
    EXPECT_EQ(writes()[5].method, "PATCH");
    EXPECT_EQ(QUrlQuery(writes()[5].url).queryItemValue("id"), "eq.clerk");
    // Only the status is sent, so the update cannot write back older values of the person's other
    // columns.
    EXPECT_EQ(QJsonDocument::fromJson(writes()[5].body).object(), (QJsonObject{{"status", "active"}}));
    EXPECT_GT(remote_->fetchesOf.value("users"), usersRead) << "the people were read again";
    EXPECT_EQ(c->error(), "");
}

// PostgREST answers a delete that matched no visible row with success and an empty array. Status
// 200 alone thus proves nothing, and the controller has to look at the rows returned.
TEST_F(UsersControllerTest, ADeleteTheBackendFiltersAwayKeepsTheGrantAndSaysSo) {
    auto c = filled();
    const PersonalGrant pg{"pg1", "clerk", kNorth, "report.read"};
    c->personalGrants = QList<PersonalGrant>{pg};
    serveOrganisation();
    http_->rule = [](const HttpRequest& r) {
        if (r.method == "GET") return json(200, QJsonArray{personalRow("pg1", "clerk", kNorth, "report.read")});
        return json(200, QJsonArray{});
    };
    testing::awaited(c->revokeRole(grants()[4]));
    EXPECT_EQ(c->error(), UsersController::kRoleNotRemoved);
    // The list is read again even though nothing was removed, so the page shows what the server
    // really holds beside the message.
    EXPECT_GT(remote_->fetchesOf.value("user_roles"), 0) << "read again all the same";
    EXPECT_EQ(c->roleGrants().size(), grants().size());

    testing::awaited(c->revokePermission(pg));
    EXPECT_EQ(c->error(), UsersController::kPermissionNotRemoved);
    EXPECT_EQ(c->personalGrants(), (QList<PersonalGrant>{pg}));
}

// 23505 is PostgreSQL's code for a unique violation. After such a refusal nothing has changed on
// the server, so the list is left alone and not read again.
TEST_F(UsersControllerTest, ADuplicateGrantSaysTheyAlreadyHaveItAndTheListsStay) {
    auto c = filled();
    // The rule refuses reads as well, but no read should take place.
    http_->rule = [](const HttpRequest&) {
        return refusal(409, "23505", "duplicate key value violates unique constraint \"user_roles_user_role_site_key\"");
    };
    testing::awaited(c->grantRole("clerk", "tally_clerk", kNorth));
    EXPECT_EQ(c->error(), UsersController::kDuplicate);
    EXPECT_EQ(c->roleGrants(), grants());
    EXPECT_EQ(remote_->fetchesOf.value("user_roles"), 0);
    testing::awaited(c->grantPermission("clerk", kNorth, "report.read"));
    EXPECT_EQ(c->error(), UsersController::kDuplicate);
    EXPECT_TRUE(c->personalGrants().isEmpty());
    EXPECT_EQ(c->busyKey(), "");
}

// The write itself succeeded here and only the reading afterwards fails. The user is told through
// the error text, and the busy key must be cleared on this path too, or the controls would stay
// locked.
TEST_F(UsersControllerTest, AGrantWriteWhoseListCannotBeReadAgainSaysCouldNotSaveAndIsNoLongerBusy) {
    auto c = filled();
    const PersonalGrant pg{"pg1", "clerk", kNorth, "report.read"};
    c->personalGrants = QList<PersonalGrant>{pg};
    remote_->failReads = true;  // the role grants cannot be read back
    http_->rule = [](const HttpRequest& r) {
        // Writes are taken; the personal grants cannot be read back.
        return r.method == "GET" ? FakeHttpClient::thrown() : json(201, QJsonArray{QJsonObject{{"id", "x"}}});
    };
    // Role grants are read through the repository and personal grants through the table client, so
    // the same loss of connection gives two different sentences after the common beginning.
    const QString unreachable = TableClient::unreachableSentence("user_permissions");
    struct Case {
        const char* what;
        std::function<QFuture<void>()> write;
        QString text;
    } cases[] = {
        {"grant a role", [&] { return c->grantRole("clerk", "tally_clerk", kSouth); },
         UsersController::kCouldNotSave + "The backend could not be reached."},
        {"revoke a role", [&] { return c->revokeRole(grants()[4]); },
         UsersController::kCouldNotSave + "The backend could not be reached."},
        {"grant a permission", [&] { return c->grantPermission("clerk", kSouth, "report.read"); },
         UsersController::kCouldNotSave + unreachable},
        {"revoke a permission", [&] { return c->revokePermission(pg); }, UsersController::kCouldNotSave + unreachable},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto f = k.write();
        testing::awaited(f);
        // The future finishes without an exception, so a page that awaits it needs no handler of
        // its own; the outcome is in error().
        EXPECT_EQ(testing::failureOf(f), nullptr) << "nothing is thrown to the page";
        EXPECT_EQ(c->error(), k.text);
        EXPECT_EQ(c->busyKey(), "");
    }
    EXPECT_EQ(c->roleGrants(), grants()) << "the lists are those of the last reload";
    EXPECT_EQ(c->personalGrants(), (QList<PersonalGrant>{pg}));
}

// The refusals are grouped by the kind of write: grants say not allowed, removals say that the
// role or permission was not removed, and a status change distinguishes the user's own from one
// they may not manage.
TEST_F(UsersControllerTest, AWriteTheRightsDoNotAllowSendsNothingAndSaysWhy) {
    auto c = filled();
    // The removals below aim at grants that are really in the lists, so they are refused for lack
    // of rights and not because the grant is unknown.
    c->personalGrants = QList<PersonalGrant>{{"pg-ceo", "ceo", kNorth, "report.read"},
                                             {"pg-clerk-s", "clerk", kSouth, "report.read"}};
    c->roleGrants.mutate([](QList<UserRoleGrant>& g) { g.append(grant("g-clerk-s", "clerk", "tally_clerk", kSouth)); });
    // Both sets include report.read. Where granting that permission is refused, the reason must
    // therefore be the site or the person and not that the user lacks it.
    const SitePermissions northOnly{{kNorth, {kManage, "report.read"}}};
    const SitePermissions orgWide{{kOrgWide, {kManage, "report.read"}}};
    struct Case {
        const char* what;
        SitePermissions rights;
        std::function<QFuture<void>()> write;
        QString text;
    } cases[] = {
        {"a role above their rank", orgWide, [&] { return c->grantRole("clerk", "ceo", QString()); },
         UsersController::kNotAllowed},
        {"a role nobody defined", orgWide, [&] { return c->grantRole("clerk", "retired_role", QString()); },
         UsersController::kNotAllowed},
        {"a role to someone above them", orgWide, [&] { return c->grantRole("ceo", "tally_clerk", kNorth); },
         UsersController::kNotAllowed},
        {"a role to themselves", orgWide, [&] { return c->grantRole(kMe, "tally_clerk", kNorth); },
         UsersController::kNotAllowed},
        {"a role at a site they do not manage", northOnly, [&] { return c->grantRole("clerk", "tally_clerk", kSouth); },
         UsersController::kNotAllowed},
        {"a permission they lack at the site", orgWide,
         [&] { return c->grantPermission("clerk", kNorth, "logsheet.capture"); }, UsersController::kNotAllowed},
        {"a permission where they do not manage", northOnly,
         [&] { return c->grantPermission("clerk", kSouth, "report.read"); }, UsersController::kNotAllowed},
        {"a permission to someone above them", orgWide,
         [&] { return c->grantPermission("ceo", kNorth, "report.read"); }, UsersController::kNotAllowed},
        {"a permission with no site", orgWide, [&] { return c->grantPermission("clerk", QString(), "report.read"); },
         UsersController::kNotAllowed},
        {"removing the role of someone above them", orgWide, [&] { return c->revokeRole(grants()[1]); },
         UsersController::kRoleNotRemoved},
        {"removing a role at a site they do not manage", northOnly,
         [&] { return c->revokeRole(grant("g-clerk-s", "clerk", "tally_clerk", kSouth)); },
         UsersController::kRoleNotRemoved},
        {"removing their own role", orgWide, [&] { return c->revokeRole(grants()[0]); }, UsersController::kRoleNotRemoved},
        {"removing a permission of someone above them", orgWide,
         [&] { return c->revokePermission({"pg-ceo", "ceo", kNorth, "report.read"}); },
         UsersController::kPermissionNotRemoved},
        {"removing a permission where they do not manage", northOnly,
         [&] { return c->revokePermission({"pg-clerk-s", "clerk", kSouth, "report.read"}); },
         UsersController::kPermissionNotRemoved},
        {"their own status", orgWide, [&] { return c->setStatus(people()[0], UserStatus::disabled); },
         UsersController::kOwnStatus},
        {"the status of someone above them", orgWide, [&] { return c->setStatus(people()[1], UserStatus::disabled); },
         UsersController::kStatusNeedsManage},
        {"a status without user.manage", SitePermissions{{kOrgWide, {"report.read"}}},
         [&] { return c->setStatus(people()[4], UserStatus::active); }, UsersController::kStatusNeedsManage},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, k.rights);
        // An older message is put there first, so the check shows that the refusal replaces it.
        c->error = QStringLiteral("an earlier message");
        auto f = k.write();
        // No events have run since the call, so the decision was made before anything asynchronous
        // began.
        EXPECT_TRUE(f.isFinished());
        EXPECT_EQ(c->error(), k.text);
        EXPECT_EQ(c->busyKey(), "");
        EXPECT_TRUE(http_->sent.isEmpty()) << "nothing was sent";
    }
    // One more than the usual grants, because of g-clerk-s added above: the refused writes neither
    // added nor removed any.
    EXPECT_EQ(c->roleGrants().size(), grants().size() + 1);
    EXPECT_EQ(c->users(), people());
}

// When the transport throws, a write stays in the queue and the controller applies the change to
// its own lists. The ids it makes up at that moment must be the ones sent later, or a revoke made
// in the meantime would miss its row.
TEST_F(UsersControllerTest, AWriteTheQueueKeepsCountsAsDoneAndShowsAtOnce) {
    auto c = filled();
    const PersonalGrant pg{"pg1", "clerk", kNorth, "report.read"};
    c->personalGrants = QList<PersonalGrant>{pg};
    http_->rule = [](const HttpRequest&) { return FakeHttpClient::thrown(); };

    testing::awaited(c->grantRole("clerk", "mine_manager", QString()));
    EXPECT_EQ(c->error(), "");
    ASSERT_EQ(c->roleGrants().size(), grants().size() + 1);
    // The new grant is added at the end of the list, so last() is the one just made.
    const UserRoleGrant made = c->roleGrants().last();
    EXPECT_EQ(made.userId, "clerk");
    EXPECT_EQ(made.roleCode, "mine_manager");
    EXPECT_EQ(made.siteId, std::nullopt);
    EXPECT_EQ(c->roleNamesFor("clerk"), (QStringList{"Mine Manager", "Tally Clerk - NPIT"}));

    testing::awaited(c->revokeRole(grants()[4]));
    EXPECT_EQ(c->error(), "");
    // Only the role given offline is left: the removal, too, is applied to the list without
    // waiting for the server.
    EXPECT_EQ(c->roleNamesFor("clerk"), (QStringList{"Mine Manager"}));

    testing::awaited(c->grantPermission("sup", kNorth, "report.read"));
    EXPECT_EQ(c->error(), "");
    ASSERT_TRUE(c->grantOf("sup", kNorth, "report.read").has_value());
    // Remembered here so that it can be compared with the id in the request once the queue is
    // sent.
    const QString permissionId = c->grantOf("sup", kNorth, "report.read")->id;

    testing::awaited(c->revokePermission(pg));
    EXPECT_EQ(c->grantOf("clerk", kNorth, "report.read"), std::nullopt);

    testing::awaited(c->setStatus(people()[4], UserStatus::active));
    EXPECT_EQ(c->error(), "");
    EXPECT_EQ(c->byId("clerk")->status, UserStatus::active);

    // The server does not yet know of the waiting changes, so lists read now would make them
    // disappear from the page.
    EXPECT_EQ(remote_->fetches, 0) << "nothing is read back while the writes wait";
    EXPECT_EQ(readsOf("user_permissions"), 0);
    EXPECT_EQ(queue_->pendingCount(), 5);

    // Back online, each waiting write goes out once, carrying the ids the
    // lists show.
    http_->sent.clear();
    http_->rule = [](const HttpRequest& r) {
        return r.method == "GET" ? json(200, QJsonArray{}) : json(201, QJsonArray{QJsonObject{{"id", "x"}}});
    };
    // Time passes here only as the fake scheduler is advanced, so the retry is brought about by
    // hand and not waited for.
    queue_->sessionChanged();
    sched_.advance(RequestQueue::kInterval);
    EXPECT_EQ(queue_->pendingCount(), 0);
    // Five writes for five changes, in the order in which they were made; the indexes below rely
    // on that order.
    ASSERT_EQ(writes().size(), 5);
    EXPECT_EQ(firstRow(writes()[0]).value("id").toString(), made.id);
    EXPECT_EQ(QUrlQuery(writes()[1].url).queryItemValue("id"), "eq.g-clerk");
    EXPECT_EQ(firstRow(writes()[2]).value("id").toString(), permissionId);
    EXPECT_EQ(QUrlQuery(writes()[3].url).queryItemValue("id"), "eq.pg1");
    EXPECT_EQ(writes()[4].method, "PATCH");
}

// Three ways for a status change to fail, each ending in a text and never in an exception: refused
// by the server, taken but not readable afterwards, and impossible to send.
TEST_F(UsersControllerTest, AStatusRefusalShowsTheServersWordsAndAnyOtherFailureCouldNotSave) {
    auto c = filled();
    http_->rule = [](const HttpRequest&) { return refusal(403, "42501", "Not allowed: no one changes their own status."); };
    testing::awaited(c->setStatus(people()[4], UserStatus::active));
    // With the same code 42501 a refused role or permission grant shows the fixed kNotAllowed
    // sentence, while a status change passes on the server's message.
    EXPECT_EQ(c->error(), "Not allowed: no one changes their own status.") << "the refusal's own words";
    // The list was not changed ahead of the answer, so there is nothing to take back after a
    // refusal.
    EXPECT_EQ(c->byId("clerk")->status, UserStatus::suspended);

    // Taken, but the people cannot be read back: said, not thrown.
    http_->rule = [](const HttpRequest&) { return json(200, QJsonArray{QJsonObject{{"id", "clerk"}}}); };
    remote_->failReads = true;
    auto f = c->setStatus(people()[4], UserStatus::active);
    testing::awaited(f);
    EXPECT_EQ(testing::failureOf(f), nullptr);
    EXPECT_EQ(c->error(), UsersController::kCouldNotSave + "The backend could not be reached.");

    // No repository: nothing can be sent at all.
    AppRepository::close();
    // Neither a table client nor an open repository is left. The lists are filled by hand because
    // without them the controller could not judge whether the clerk may be managed.
    auto plain = std::make_unique<UsersController>(UsersSeams{&registry_, nullptr});
    plain->users = people();
    plain->roleDefs = roles();
    plain->roleGrants = grants();
    auto g = plain->setStatus(people()[4], UserStatus::active);
    testing::awaited(g);
    EXPECT_EQ(testing::failureOf(g), nullptr);
    // Only the beginning is compared, as the rest depends on the error met.
    EXPECT_TRUE(plain->error().startsWith(UsersController::kCouldNotSave)) << plain->error().toStdString();
}

// People the user may not change are passed over without a message, so a mixed selection still
// ends with an empty error.
TEST_F(UsersControllerTest, ABulkStatusChangeSkipsOneselfThoseAboveAndThoseAlreadyThere) {
    auto c = filled();
    serveOrganisation();
    http_->rule = [](const HttpRequest& r) {
        return r.method == "GET" ? json(200, QJsonArray{}) : json(200, QJsonArray{QJsonObject{{"id", "x"}}});
    };
    // The selection holds the user, the CEO, the clerk (suspended), the
    // peer and the supervisor; the clerk's ticked copy is stale.
    AppUser staleClerk = people()[4];
    // The ticked copy says active while the controller's list says suspended. The list decides:
    // going by the copy would send a third, needless update.
    staleClerk.status = UserStatus::active;
    c->selected = QList<AppUser>{people()[0], people()[1], staleClerk, people()[2], people()[3]};
    testing::awaited(c->setStatusSelected(UserStatus::suspended));
    QStringList sentFor;
    for (const auto& w : writes()) sentFor << QUrlQuery(w.url).queryItemValue("id");
    // Five were ticked. The user, the CEO and the clerk fall away, and the other two are sent in
    // the order of the selection.
    EXPECT_EQ(sentFor, (QStringList{"eq.peer", "eq.sup"}));
    EXPECT_TRUE(c->selected().isEmpty());
    EXPECT_EQ(c->error(), "");
}

// The changes are made one by one, each with its reload, and not all at once. That is what makes
// it possible to stop after the first failure.
TEST_F(UsersControllerTest, ABulkStatusChangeStopsAtAFailureAndKeepsTheSelection) {
    auto c = filled();
    remote_->failReads = true;  // each taken change is followed by a read that fails
    http_->rule = [](const HttpRequest&) { return json(200, QJsonArray{QJsonObject{{"id", "x"}}}); };
    // All three are people a mine manager may change, so it is the failure alone that keeps the
    // second and third from being sent.
    const QList<AppUser> ticked{people()[2], people()[3], people()[6]};
    c->selected = ticked;
    testing::awaited(c->setStatusSelected(UserStatus::disabled));
    ASSERT_EQ(writes().size(), 1) << "the people after the failing one keep their status";
    EXPECT_EQ(QUrlQuery(writes()[0].url).queryItemValue("id"), "eq.peer");
    EXPECT_TRUE(c->error().startsWith(UsersController::kCouldNotSave));
    // The selection remains whole, including the person whose change was taken, so the user can
    // try again without ticking everybody anew.
    EXPECT_EQ(c->selected(), ticked);
    EXPECT_EQ(c->byId("sup")->status, UserStatus::active);
}

// Looks for calls to a server function after a refusal. Such a call would have an rpc address, and
// the rule answers it with success, so it would be recorded and not hidden behind a further error.
TEST_F(UsersControllerTest, ARefusedPeopleWriteIsNotFiledAsARefusedCapture) {
    auto c = filled();
    http_->rule = [](const HttpRequest& r) {
        if (request_urls::rpcOfUrl(r.url)) return json(200, QJsonArray{});
        return refusal(403, "42501", "Not allowed: you can only give out what you hold at that site.");
    };
    testing::awaited(c->grantPermission("clerk", kNorth, "report.read"));
    testing::awaited(c->setStatus(people()[4], UserStatus::active));
    // Runs work that was put off with no delay, and the next line runs the waiting events, so a
    // report sent after the refusal would already be in the list.
    sched_.advance(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(c->error(), "Not allowed: you can only give out what you hold at that site.");
    for (const auto& r : http_->sent) EXPECT_FALSE(request_urls::rpcOfUrl(r.url).has_value()) << r.url.toString().toStdString();
    // One request for each of the two writes. A refusal thus causes neither a report nor a reload
    // of the list.
    EXPECT_EQ(http_->sent.size(), 2);
}

// ---- navigation and binding -------------------------------------------------------------------

TEST_F(UsersControllerTest, OpeningAPersonOrTheInviteGoesThroughTheShell) {
    auto c = filled();
    // The same shell the fixture put into the registry; the controller finds it there, since it is
    // given only the registry.
    auto& shell = registry_.find<ShellController>();
    c->openDetail(people()[3]);
    EXPECT_EQ(c->viewedId(), "sup");
    EXPECT_EQ(shell.page(), ShellPage::userDetail);
    c->openInvite();
    EXPECT_EQ(shell.page(), ShellPage::invite);
    EXPECT_EQ(c->viewedId(), "sup") << "kept until the next person is opened";
}

// The pages come and go with their scopes, while the controller keeps its lists and search text.
// The second binding must therefore find the existing one and not make another.
TEST_F(UsersControllerTest, TheBindingMakesOneControllerOnFirstUseThatOutlivesThePages) {
    AppRepository::close();
    // The seams carry no registry, so the controller gets it from the scope the binding is applied
    // to.
    UsersBinding binding(UsersSeams{nullptr, tables_.get()});
    UsersController* first = nullptr;
    {
        BindingScope list(registry_, QStringLiteral("people"));
        binding.dependencies(list);
        EXPECT_TRUE(registry_.isRegistered<UsersController>());
        first = &registry_.find<UsersController>();
        EXPECT_FALSE(first->loading()) << "started at once (nothing to read here)";
        first->search = QStringLiteral("tess");
        // The first page's scope is closed before the second is opened, so nothing but the
        // permanent registration keeps the controller alive in between.
        list.close();
    }
    BindingScope detail(registry_, QStringLiteral("person"));
    binding.dependencies(detail);
    EXPECT_EQ(&registry_.find<UsersController>(), first);
    // The pointer alone could match by chance if a new object were placed at the old address; the
    // kept search text rules that out.
    EXPECT_EQ(first->search(), "tess");
    EXPECT_EQ(registry_.lifetimeOf<UsersController>(), Lifetime::permanent);
}

}  // namespace
}  // namespace qrd::test::users_controller_test
