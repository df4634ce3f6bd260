/*
 * Builds an organisation in memory and a controller that holds it, for page tests to share. The
 * free functions make plain rows that refer to one another by id and code: a grant names a person,
 * a role and perhaps a site, and a permission row names a role. The fixture wires the repository,
 * queue, table client and registered services, signs a user in, creates the controller and writes
 * the rows into its fields. A test may then call signInAs() for other rights or fill() to restore
 * the rows, act on its page, and read the calls that came out through writes().
 */
#pragma once
// The people pages' view tests: the people controller holding a small
// organisation as a load leaves it, its table calls through the real
// request queue over a scripted transport, and a signed-in mine manager
// whose rights each test may change. Two pits (NPIT, SPIT), five roles
// (CEO 2, Organisation Admin 4, Mine Manager 5, Site Supervisor 8, Tally
// Clerk 11) and a handful of people; the page sits in a shown window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/request_queue.h"
#include "app/data/request_urls.h"
#include "app/data/services/auth_service.h"
#include "app/data/table_client.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/users/controllers/users_controller.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "support/test_repository.h"
#include "support/themed_window.h"

namespace qrd::test::people_pages {

using fakes::FakeHttpClient;

inline const QString kOrg = QStringLiteral("org-1");
inline const QString kNorth = QStringLiteral("site-n");
inline const QString kSouth = QStringLiteral("site-s");
inline const QString kMe = QStringLiteral("me");

// The name is made from the code, so NPIT becomes "NPIT pit" and the two can be told apart on a
// page.
inline Site siteRow(const QString& id, const QString& code) {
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

inline RoleDef role(const QString& code, const QString& name, RoleScope scope, qint64 rank) {
    RoleDef r;
    r.code = code;
    r.name = name;
    r.scope = scope;
    r.rank = rank;
    return r;
}

inline RolePermission perm(const QString& roleCode, const QString& code) {
    RolePermission p;
    // The id is built from both parts, such as mine_manager:user.manage, so it is unique as long
    // as no pair is listed twice.
    p.id = roleCode + QLatin1Char(':') + code;
    p.roleCode = roleCode;
    p.permissionCode = code;
    return p;
}

inline AppUser person(const QString& id, const QString& email, std::optional<QString> name = std::nullopt,
                      UserStatus status = UserStatus::active) {
    AppUser u;
    u.id = id;
    u.email = email;
    u.fullName = std::move(name);
    u.orgId = kOrg;
    u.status = status;
    return u;
}

// Without a site the grant carries nullopt, which is how the organisation-wide roles are given
// below.
inline UserRoleGrant grant(const QString& id, const QString& userId, const QString& roleCode,
                           std::optional<QString> siteId = std::nullopt) {
    UserRoleGrant g;
    g.id = id;
    g.userId = userId;
    g.roleCode = roleCode;
    g.siteId = std::move(siteId);
    return g;
}

inline UserSite posting(const QString& id, const QString& userId, const QString& siteId, std::optional<CrewCode> crew,
                        bool primary) {
    UserSite p;
    p.id = id;
    p.userId = userId;
    p.siteId = siteId;
    p.crew = crew;
    p.isPrimary = primary;
    return p;
}

inline QList<RoleDef> roles() {
    return {role("ceo", "CEO", RoleScope::org, 2), role("org_admin", "Organisation Admin", RoleScope::org, 4),
            role("mine_manager", "Mine Manager", RoleScope::org, 5),
            role("site_supervisor", "Site Supervisor", RoleScope::site, 8),
            role("tally_clerk", "Tally Clerk", RoleScope::site, 11)};
}

// Organisation Admin has no rows here, so it stands for a role without any listed permission.
inline QList<RolePermission> rolePermissions() {
    return {perm("mine_manager", "user.manage"), perm("mine_manager", "report.read"),
            perm("mine_manager", "logsheet.approve"), perm("site_supervisor", "logsheet.capture"),
            perm("site_supervisor", "report.read"), perm("tally_clerk", "logsheet.capture"),
            perm("ceo", "report.read")};
}

// The signed-in mine manager, a CEO above them, a peer, a site supervisor
// with three roles, a suspended clerk, a deactivated driver, someone never
// given a role.
inline QList<AppUser> people() {
    AppUser sup = person("sup", "sup@kestrel.test", "Sam Site");
    sup.defaultSiteId = kNorth;
    sup.lastSeenAt = Instant::fromQDateTime(QDateTime::fromString("2026-03-04T09:15:00Z", Qt::ISODate));
    // The last person has neither a name nor a grant, so a page has only the email to show for
    // them.
    return {person(kMe, "me@kestrel.test", "Mia Manager"),
            person("ceo", "ceo@kestrel.test", "Cato Chief"),
            person("peer", "peer@kestrel.test", "Pat Peer"),
            sup,
            person("clerk", "tess@kestrel.test", "Tess Tally", UserStatus::suspended),
            person("gone", "gone@kestrel.test", "Gus Gone", UserStatus::disabled),
            person("norole", "nobody@kestrel.test", std::nullopt, UserStatus::invited)};
}

inline QList<UserRoleGrant> grants() {
    // The signed-in user is at rank 5, the same as the peer and below the CEO at 2. The supervisor
    // holds tally_clerk twice, once for each pit, so role code and person together do not identify
    // a grant; the id does.
    return {grant("g-me", kMe, "mine_manager"),
            grant("g-ceo", "ceo", "ceo"),
            grant("g-peer", "peer", "mine_manager"),
            grant("g-sup1", "sup", "site_supervisor", kNorth),
            grant("g-sup2", "sup", "tally_clerk", kNorth),
            grant("g-sup3", "sup", "tally_clerk", kSouth),
            grant("g-clerk", "clerk", "tally_clerk", kNorth),
            grant("g-gone", "gone", "tally_clerk", kSouth)};
}

inline HttpResult json(int status, const QJsonValue& body) {
    // Only an array or an object makes sense as the body: any other value goes through toObject()
    // and comes out as an empty object.
    const QByteArray text = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return FakeHttpClient::status(status, text);
}

// A request whose address names no table gives an empty string, so callers can compare without
// checking first.
inline QString tableOf(const HttpRequest& r) { return request_urls::tableOfUrl(r.url).value_or(QString()); }

class PeoplePageTest : public ::testing::Test {
public:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    test::FakeScheduler sched_;
    FixedSession session_{kMe, QStringLiteral("token-me")};
    FakeHttpClient* http_ = nullptr;
    std::unique_ptr<RequestQueue> queue_;
    std::unique_ptr<TableClient> tables_;
    FakeHttpClient authHttp_;
    Registry registry_;
    AuthService* auth_ = nullptr;
    std::unique_ptr<UsersController> c_;

    void SetUp() override {
        remote_->honourQueries = true;
        // The repository is configured through a static call and not held by the fixture, so
        // TearDown must close it before the next test configures its own.
        AppRepository::configure(testing::testRepositorySetup(dir_.path(), remote_));
        auto http = std::make_unique<FakeHttpClient>();
        // Taken before the move, since the queue owns the client from then on.
        http_ = http.get();
        queue_ = std::make_unique<RequestQueue>(SqliteDb(dir_.filePath("people_queue.sqlite")), std::move(http), sched_,
                                                &session_, testing::kTestBackendUrl, "public-key");
        queue_->start();
        // The table client gets the queue's direct path as well as the queue itself, so the queue
        // must outlive it.
        tables_ = std::make_unique<TableClient>(testing::kTestBackendUrl, &queue_->direct(), queue_.get());
        AuthSetup setup;
        setup.auth = &authHttp_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        ShellPorts ports;
        ports.tickClock = false;
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        // Reads answer with the organisation as it stands, writes are taken.
        http_->rule = [this](const HttpRequest& r) {
            // A read gets an empty list and anything else a 201 with one row. The rows that the
            // pages show therefore come from fill() and not from this transport.
            if (r.method == "GET") return json(200, QJsonArray{});
            return json(201, QJsonArray{QJsonObject{{"id", "x"}}});
        };
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}},
                 {{kOrgWide, {"user.manage", "user.read", "user.invite", "report.read", "logsheet.approve"}}});
        c_ = std::make_unique<UsersController>(UsersSeams{&registry_, tables_.get()});
        fill();
    }
    void TearDown() override {
        // Taken down against the order of building: the controller points at the table client, and
        // the table client at the queue.
        c_.reset();
        tables_.reset();
        queue_.reset();
        AppRepository::close();
    }

    // Replaces the rights as a whole and adds nothing to the earlier ones. The person stays the
    // same; only the grants and permissions differ.
    void signInAs(QList<RoleGrant> roleGrants, SitePermissions bySite) {
        auth_->user = person(kMe, "me@kestrel.test", "Mia Manager");
        QSet<QString> all;
        // The flat set is the union over all sites. Rights of user.manage organisation-wide and
        // report.read at one pit give a flat set with both, while the map still tells where each
        // holds.
        for (const auto& codes : bySite) all.unite(codes);
        auth_->permissions = all;
        auth_->permissionsBySite = bySite;
        auth_->grants = roleGrants;
    }
    void fill() {
        c_->users = people();
        // SPIT is listed before NPIT, so a page that shows the pits by code has to sort them
        // itself.
        c_->sites = QList<Site>{siteRow(kSouth, "SPIT"), siteRow(kNorth, "NPIT")};
        c_->roleDefs = roles();
        c_->rolePermissions = rolePermissions();
        c_->roleGrants = grants();
        c_->postings = QList<UserSite>{posting("p-clerk", "clerk", kNorth, CrewCode::B, true)};
        // Set last, when all the rows are in place, so the controller never counts as loaded while
        // it is half filled.
        c_->loading = false;
    }
    QList<HttpRequest> writes() const {
        QList<HttpRequest> out;
        // Requests are copied in the order they were sent, so a test can check the sequence of
        // writes as well as their number.
        for (const auto& r : http_->sent)
            if (r.method != "GET") out.append(r);
        return out;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
};

}  // namespace qrd::test::people_pages
