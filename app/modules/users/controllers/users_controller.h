#pragma once
// The people administration controller, shared by the people list and the
// person page: the organisation's people, sites, roles with their
// permissions, role grants, postings and personal grants, read from the
// mirror at once and then from the server (personal grants straight from
// the server: they have no mirror). It decides by rank whom the signed-in
// user may manage and which roles they may give, explains where each
// permission a person holds at a site comes from, and writes role grants,
// personal grants and account status.
//
// Every write checks the signed-in user's rights first and, refused, says so
// in `error` and sends nothing; the backend checks again. Writes go through
// the request queue: one the queue keeps (no connection) counts as done and
// shows in the lists at once; the next load reads them from the server.
//
//   auto& people = registry.find<UsersController>();
//   people.grantRole(person.id, QStringLiteral("tally_clerk"), northPitId);
//   people.setStatus(person, UserStatus::suspended);
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/components/data/grid_widths.h"
#include "app/core/offline_writes.h"
#include "app/core/reactive/observable.h"
#include "app/records/app_user.h"
#include "app/records/enums.h"
#include "app/records/role.h"
#include "app/records/role_permission.h"
#include "app/records/site.h"
#include "app/records/user_role.h"
#include "app/records/user_site.h"

namespace qrd {

class AuthService;
class Registry;
class TableClient;

// A personal grant row that cannot be read (a key missing or not a text).
class PersonalGrantRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One permission given to one person at one site, outside any role (a row
// of "user_permissions"). Every field is a non-empty text.
struct PersonalGrant {
    QString id;
    QString userId;
    QString siteId;
    QString permissionCode;

    // From a row with "id", "user_id", "site_id" and "permission_code";
    // throws PersonalGrantRowError when one is missing, not a text or empty.
    static PersonalGrant fromRow(const QJsonObject& row);
    bool operator==(const PersonalGrant&) const = default;
};

// What the controller is built over.
struct UsersSeams {
    Registry* registry = nullptr;   // the auth service and the shell; none: the program's
    TableClient* tables = nullptr;  // the backend's table calls; none: the repository's
};

class UsersController : public QObject {
public:
    static inline const QString kLoadFailed =
        QStringLiteral("Showing the last synced list; could not reach the server.");
    static inline const QString kNotAllowed = QStringLiteral(
        "Not allowed: you can only give out what you hold at that site, to someone who does not outrank you.");
    static inline const QString kDuplicate = QStringLiteral("They already have that.");
    static inline const QString kRoleNotRemoved = QStringLiteral("That role was not removed: you cannot manage it.");
    static inline const QString kPermissionNotRemoved =
        QStringLiteral("That permission was not removed: you cannot manage it.");
    static inline const QString kOwnStatus = QStringLiteral("Not allowed: no one changes their own status.");
    static inline const QString kStatusNeedsManage =
        QStringLiteral("Changing someone's status needs user.manage, and they may not outrank you.");
    static inline const QString kCouldNotSave = QStringLiteral("Could not save: ");
    static inline const QString kNoCrew = QStringLiteral("—");
    static inline const QString kNoSite = QStringLiteral("--");
    static inline const QString kGranted = QStringLiteral("Granted");

    static inline const QString kRead = QStringLiteral("user.read");
    static inline const QString kManage = QStringLiteral("user.manage");
    static inline const QString kInvite = QStringLiteral("user.invite");

    // The rank of a role nobody defined, and of a person holding no role.
    static constexpr qint64 kUndefinedRank = 999;
    static constexpr qint64 kNoRoleRank = 32767;

    explicit UsersController(UsersSeams seams = {});
    ~UsersController() override;

    // ---- state ------------------------------------------------------------------
    Observable<QList<AppUser>> users;
    Observable<QList<Site>> sites;
    Observable<QList<RoleDef>> roleDefs;
    Observable<QList<RolePermission>> rolePermissions;
    Observable<QList<UserRoleGrant>> roleGrants;
    Observable<QList<UserSite>> postings;
    Observable<QList<PersonalGrant>> personalGrants;
    Observable<bool> loading{true};
    Observable<QString> error;    // empty: nothing to say
    Observable<QString> search;
    Observable<QString> viewedId;  // empty: nobody viewed
    Observable<QString> busyKey;   // the role or personal-grant write under way
    Observable<QList<AppUser>> selected;
    GridWidths widths;

    // ---- loading and lookups ------------------------------------------------------
    // Starts the load.
    void onInit();
    // The mirror's lists at once (loading ends), then each refreshed from
    // the server in the same order, then the personal grants. Never fails:
    // a failure is the page's sentence and a log line.
    QFuture<void> load();

    std::optional<AppUser> byId(const QString& id) const;
    std::optional<AppUser> viewed() const;
    static QString displayName(const AppUser& user);
    // The people whose address, name or employee number holds the search
    // text (any case), by display name.
    QList<AppUser> visibleUsers() const;
    QString siteCode(const QString& siteId) const;
    QString roleName(const QString& code) const;
    QList<UserSite> postingsOf(const QString& userId) const;
    // The crew's name, or "—".
    QString crewFor(const QString& userId) const;
    // Most senior first.
    QList<UserRoleGrant> rolesOf(const QString& userId) const;
    // "Mine Manager", or "Tally Clerk - NPIT" for a site grant.
    QStringList roleNamesFor(const QString& userId) const;
    // The sites the person is posted at or holds a site grant or a personal
    // grant at, by code.
    QList<Site> sitesFor(const QString& userId) const;
    // Every permission the person holds anywhere, in text order.
    QStringList permissionsFor(const QString& userId) const;
    // Permission code to the names of what gives it at the site: role names
    // and "Granted" for a personal grant.
    QMap<QString, QStringList> sourcesAt(const QString& userId, const QString& siteId) const;
    std::optional<PersonalGrant> grantOf(const QString& userId, const QString& siteId,
                                         const QString& permissionCode) const;

    // ---- rights and ranks ---------------------------------------------------------
    bool canRead() const;
    bool canManage() const;
    bool canInvite() const;
    qint64 _rank(const QString& roleCode) const;
    std::optional<RoleScope> _scopeOf(const QString& roleCode) const;
    qint64 myRank() const;
    qint64 rankOfUser(const QString& userId) const;
    bool mayManage(const QString& userId) const;
    bool mayRevokeRole(const UserRoleGrant& grant) const;
    QList<RoleDef> grantableRoles() const;
    QList<Site> manageableSites() const;

    // ---- navigation ---------------------------------------------------------------
    void openDetail(const AppUser& user);
    void openInvite();

    // ---- writes ---------------------------------------------------------------------
    // Each completes when the write and the reload after it are done; what
    // went wrong is in `error`, nothing is thrown.
    QFuture<void> setStatus(const AppUser& user, UserStatus status);
    // Every selected person who may be managed (never oneself) and whose
    // status differs; the selection empties unless a write failed outright.
    QFuture<void> setStatusSelected(UserStatus status);
    // siteId empty: across the organisation.
    QFuture<void> grantRole(const QString& userId, const QString& roleCode, const QString& siteId);
    QFuture<void> revokeRole(const UserRoleGrant& grant);
    QFuture<void> grantPermission(const QString& userId, const QString& siteId, const QString& permissionCode);
    QFuture<void> revokePermission(const PersonalGrant& grant);

    // The key of a personal-grant write: person, site and permission joined by "|".
    static QString permissionKey(const QString& userId, const QString& siteId, const QString& permissionCode);

    // The shared steps of the writes. The operation throws a BackendError
    // for a refusal and anything else for other failures.
    QFuture<void> _write(const QString& key, std::function<QFuture<void>()> operation);
    static QString _refusal(const BackendError& refusal);
    QFuture<void> _refreshGrants();
    QFuture<void> _loadPersonalGrants();

private:
    struct Index;
    AuthService* auth() const;
    Registry& registry() const;
    TableClient& tables() const;
    QString myId() const;
    const Index& index() const;
    void listsChanged();
    bool managesWhere(const QString& siteId) const;
    // Sends one status change; true unless it failed other than by a refusal.
    QFuture<bool> sendStatus(const AppUser& user, UserStatus status);
    void statusSelectedFrom(std::shared_ptr<QList<AppUser>> people, qsizetype at, UserStatus status,
                            std::function<void()> done);

    UsersSeams seams_;
    bool initialised_ = false;
    mutable std::unique_ptr<Index> index_;
};

}  // namespace qrd
