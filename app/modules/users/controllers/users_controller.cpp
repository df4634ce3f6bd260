/*
 * Holds the people-administration state: lists of users, sites, roles, role grants, postings and
 * personal grants, and the reads and writes that keep them current. A load shows the local rows
 * first, then refreshes list by list from the backend. Lookups go through an index of list
 * positions that is dropped whenever a list changes and rebuilt on the next lookup. Role and
 * permission writes check rights and rank here, then run through _write, which publishes busyKey
 * and error; status changes go through sendStatus. After an accepted write the affected list is
 * read again, while a queued one is applied to the local list.
 */
#include "app/modules/users/controllers/users_controller.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPromise>
#include <algorithm>
#include <utility>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/table_client.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

const QString kLoadArea = QStringLiteral("users load");
// A log label that happens to share its text with kPermissionsTable; the two are used for
// different things, so changing the table name need not change this.
const QString kPersonalArea = QStringLiteral("user_permissions");
const QString kUsersTable = QStringLiteral("users");
const QString kRolesTable = QStringLiteral("user_roles");
const QString kPermissionsTable = QStringLiteral("user_permissions");

// Guard::currentDetail() describes the exception being handled, so the stored one is thrown again
// to make it current. The pointer must not be null, because rethrowing a null one is undefined;
// the caller in load() tests it first.
QString detailOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (...) {
        return Guard::currentDetail();
    }
}

// One step of a load: started with the context and told when it is done
// (a failure, or none).
using StepDone = std::function<void(std::exception_ptr)>;
using Step = std::function<void(QObject* context, StepDone done)>;

// Builds a step without starting it: the refresh begins when the step is called, and apply
// receives the rows. Each path through the step reports to done once, either with the failure or
// with nullptr.
template <class R, class Apply>
Step refreshStep(RemoteAuthoritative::KeyOf<R> keyOf, QString keyColumn, Apply apply) {
    return [keyOf, keyColumn, apply](QObject* context, StepDone done) {
        QFuture<QList<R>> f;
        // The refresh may throw before there is a future to wait for. Catching that here turns it
        // into an ordinary step failure, so the load still reaches its end.
        try {
            f = RemoteAuthoritative().refresh<R>(keyOf, keyColumn);
        } catch (...) {
            done(std::current_exception());
            return;
        }
        whenFinished(
            context, f,
            [apply, done](QFuture<QList<R>> answered) {
                // Covers both a failed refresh, which resultOf throws, and an apply that throws
                // while storing the rows.
                try {
                    apply(resultOf(answered));
                } catch (...) {
                    done(std::current_exception());
                    return;
                }
                // Kept outside the try, since done starts the next step. Inside it, an exception
                // from a later step would be caught here and reported as a second answer from this
                // one.
                done(nullptr);
            },
            kLoadArea);
    };
}

// Runs the steps one after another, each started from the previous one's callback. With six steps,
// indexes 0 to 5 run and the call with at = 6 reports success; a failure at index 2 ends the run
// there, and 3 to 5 are not started. The shared pointer keeps the list alive between callbacks.
void runSteps(QObject* context, std::shared_ptr<QList<Step>> steps, qsizetype at, StepDone finished) {
    if (at >= steps->size()) {
        finished(nullptr);
        return;
    }
    (*steps)[at](context, [context, steps, at, finished](std::exception_ptr failure) {
        if (failure) {
            finished(failure);
            return;
        }
        runSteps(context, steps, at + 1, finished);
    });
}

// Runs next with f's value once f has finished (on the UI thread, while the
// context lives); the future answered follows next's. f's failure, or what
// next throws, fails it.
template <class T>
QFuture<void> thenChain(QObject* context, QFuture<T> f, std::function<QFuture<void>(T)> next) {
    // QPromise cannot be copied, so the two nested callbacks share one through a pointer.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    whenFinished(context, f, [context, promise, next](QFuture<T> done) {
        QFuture<void> following;
        // A throw from next is how a continuation reports a refused write. It ends the chain here,
        // and the return keeps the promise from being finished a second time below.
        try {
            following = next(resultOf(done));
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        // The second wait makes the answered future cover the follow-up work too, such as the
        // reread after a write, and not just f.
        whenFinished(context, following, [promise](QFuture<void> g) {
            try {
                finishOf(g);
            } catch (...) {
                promise->setException(std::current_exception());
            }
            // Reached after a failure as well: setException stores the error, but the future still
            // has to be finished.
            promise->finish();
        });
    });
    return out;
}

// Sends an absent value as JSON null instead of an empty string. A role grant without a site is
// therefore written with a null site_id.
QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

// The rows a write answered (a delete asked to return them).
qsizetype answeredRows(const WriteOutcome& outcome) {
    // An answer that is not an array counts as no rows, so a delete answered that way is reported
    // as not removed.
    const QJsonValue v = outcome.answerJson();
    return v.isArray() ? v.toArray().size() : 0;
}

// A missing site and an empty one mean the same, so callers may dereference siteId once this has
// returned false.
bool isOrgWide(const UserRoleGrant& grant) { return !grant.siteId || grant.siteId->isEmpty(); }

}  // namespace

// ---- personal grants ----------------------------------------------------------------

PersonalGrant PersonalGrant::fromRow(const QJsonObject& row) {
    // Refuses a key that is missing, not text or empty, naming it in the exception. One such row
    // fails the whole read in _loadPersonalGrants, which leaves the earlier list in place.
    auto text = [&row](const char* key) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isString() || v.toString().isEmpty())
            throw PersonalGrantRowError(QStringLiteral("A personal grant row has no text under \"%1\", so the personal "
                                                       "grants were not read.")
                                            .arg(QLatin1String(key))
                                            .toStdString());
        return v.toString();
    };
    PersonalGrant g;
    g.id = text("id");
    g.userId = text("user_id");
    g.siteId = text("site_id");
    g.permissionCode = text("permission_code");
    return g;
}

// ---- lookups by key -----------------------------------------------------------------

// Positions in the lists by key, made on first use after any list changed.
struct UsersController::Index {
    // Positions point into the lists as they stood when the index was built, so they hold just
    // until one of those lists changes. If an id occurs twice, the later row wins, unlike for role
    // codes.
    QHash<QString, qsizetype> user;
    QHash<QString, qsizetype> site;
    QHash<QString, qsizetype> role;                     // the first definition of a code
    QHash<QString, QList<qsizetype>> permissionsOfRole;  // in list order
    QHash<QString, QList<qsizetype>> grantsOf;           // by person, in list order
    QHash<QString, QList<qsizetype>> postingsOf;
    QHash<QString, QList<qsizetype>> personalOf;
    // Every permission code of the roles and personal grants, in text
    // order, and each role's and personal grant's codes by their place in
    // it: a person's permissions sort as numbers.
    QStringList codes;
    // Numbers are places in codes, kept in the order of rolePermissions and not sorted. With codes
    // "a", "b", "c", a role listed with "c" and then "a" has 2, 0.
    QHash<QString, QList<int>> codesOfRole;
    QList<int> codeOfPersonal;  // by position in personalGrants
};

// The seven lists watched here are the ones index() reads. A further list used by the index needs
// a watch as well, or lookups would go on using old positions.
UsersController::UsersController(UsersSeams seams) : seams_(seams) {
    auto drop = [this](const auto&) { listsChanged(); };
    users.watch(this, drop);
    sites.watch(this, drop);
    roleDefs.watch(this, drop);
    rolePermissions.watch(this, drop);
    roleGrants.watch(this, drop);
    postings.watch(this, drop);
    personalGrants.watch(this, drop);
}

// Defined here, where Index is a complete type, because destroying index_ needs its full
// definition.
UsersController::~UsersController() = default;

// Does no rebuilding itself, so replacing several lists in a row, as load() does, costs nothing
// until the next lookup. References obtained from index() end here.
void UsersController::listsChanged() { index_.reset(); }

// Builds the index on demand and keeps it until listsChanged(). Don't hold the returned reference
// across a change to one of the lists.
const UsersController::Index& UsersController::index() const {
    if (index_) return *index_;
    auto made = std::make_unique<Index>();
    const auto& u = users();
    for (qsizetype i = 0; i < u.size(); ++i) made->user.insert(u[i].id, i);
    const auto& s = sites();
    for (qsizetype i = 0; i < s.size(); ++i) made->site.insert(s[i].id, i);
    const auto& r = roleDefs();
    // The first definition of a code is kept; a plain insert would let a later duplicate replace
    // it.
    for (qsizetype i = 0; i < r.size(); ++i)
        if (!made->role.contains(r[i].code)) made->role.insert(r[i].code, i);
    const auto& rp = rolePermissions();
    for (qsizetype i = 0; i < rp.size(); ++i) made->permissionsOfRole[rp[i].roleCode].append(i);
    const auto& g = roleGrants();
    for (qsizetype i = 0; i < g.size(); ++i) made->grantsOf[g[i].userId].append(i);
    const auto& p = postings();
    for (qsizetype i = 0; i < p.size(); ++i) made->postingsOf[p[i].userId].append(i);
    const auto& pg = personalGrants();
    for (qsizetype i = 0; i < pg.size(); ++i) made->personalOf[pg[i].userId].append(i);
    // Codes are numbered in sorted text order, so comparing two numbers gives the same result as
    // comparing the texts. The codes "b", "a", "b" become the list "a", "b" with places 0 and 1,
    // and permissionsFor can sort integers instead of strings.
    QSet<QString> distinct;
    for (const auto& p : rp) distinct.insert(p.permissionCode);
    for (const auto& p : pg) distinct.insert(p.permissionCode);
    made->codes = QStringList(distinct.begin(), distinct.end());
    std::sort(made->codes.begin(), made->codes.end());
    QHash<QString, int> place;
    for (int i = 0; i < made->codes.size(); ++i) place.insert(made->codes[i], i);
    // Both loops look up codes that were put into distinct above, so value() does not fall back to
    // its default of 0, which would stand for the first code.
    for (const auto& p : rp) made->codesOfRole[p.roleCode].append(place.value(p.permissionCode));
    made->codeOfPersonal.reserve(pg.size());
    // Appended in list order, so entry i belongs to personalGrants()[i].
    for (const auto& p : pg) made->codeOfPersonal.append(place.value(p.permissionCode));
    index_ = std::move(made);
    return *index_;
}

// The registry and table client handed in through the seams take precedence over the shared
// instances.
Registry& UsersController::registry() const { return seams_.registry ? *seams_.registry : Registry::instance(); }

AuthService* UsersController::auth() const { return registry().tryFind<AuthService>(); }

TableClient& UsersController::tables() const {
    return seams_.tables ? *seams_.tables : AppRepository::instance().tables();
}

// Empty when there is no auth service or nobody is signed in. Callers comparing ids must therefore
// deal with an empty id themselves, as mayManage and sendStatus do.
QString UsersController::myId() const {
    const AuthService* a = auth();
    return a && a->user() ? a->user()->id : QString();
}

// ---- loading --------------------------------------------------------------------------

void UsersController::onInit() {
    // Repeated calls don't load again; load() itself may be called at will to reload.
    if (initialised_) return;
    initialised_ = true;
    load();
}

// The future finishes normally even when loading fails. Callers learn of a failure from error, not
// from the future.
QFuture<void> UsersController::load() {
    loading.set(true);
    error.set({});
    if (!AppRepository::isConfigured()) {
        loading.set(false);
        return readyFuture();
    }
    // The user sees a fixed message while the detail goes to the log. The closure is copied into
    // the later callback, so it captures no locals.
    auto fail = [this](const QString& detail) {
        error.set(kLoadFailed);
        logLine(kLoadArea, detail);
    };
    // Fills the lists from local storage so there is something to show at once. If this throws,
    // the load ends without trying the backend.
    try {
        AppRepository& repo = AppRepository::instance();
        users.set(repo.getLocal<AppUser>());
        sites.set(repo.getLocal<Site>());
        roleDefs.set(repo.getLocal<RoleDef>());
        rolePermissions.set(repo.getLocal<RolePermission>());
        roleGrants.set(repo.getLocal<UserRoleGrant>());
        postings.set(repo.getLocal<UserSite>());
    } catch (...) {
        fail(Guard::currentDetail());
        loading.set(false);
        return readyFuture();
    }
    // Cleared before the refresh starts: the local rows are usable already, and the backend may
    // take a while to answer.
    loading.set(false);

    auto byId = [](const auto& r) { return r.id; };
    // Each step replaces one list as soon as its rows arrive. If the third fails, users and sites
    // hold the new rows while the other lists keep the local ones.
    auto steps = std::make_shared<QList<Step>>();
    steps->append(refreshStep<AppUser>(byId, QStringLiteral("id"), [this](QList<AppUser> r) { users.set(std::move(r)); }));
    steps->append(refreshStep<Site>(byId, QStringLiteral("id"), [this](QList<Site> r) { sites.set(std::move(r)); }));
    // Role definitions are keyed by code, not id, both in the key function and in the column name;
    // the two have to agree.
    steps->append(refreshStep<RoleDef>([](const RoleDef& r) { return r.code; }, QStringLiteral("code"),
                                       [this](QList<RoleDef> r) { roleDefs.set(std::move(r)); }));
    steps->append(refreshStep<RolePermission>(byId, QStringLiteral("id"),
                                              [this](QList<RolePermission> r) { rolePermissions.set(std::move(r)); }));
    steps->append(refreshStep<UserRoleGrant>(byId, QStringLiteral("id"),
                                             [this](QList<UserRoleGrant> r) { roleGrants.set(std::move(r)); }));
    steps->append(refreshStep<UserSite>(byId, QStringLiteral("id"), [this](QList<UserSite> r) { postings.set(std::move(r)); }));

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    runSteps(this, steps, 0, [this, promise, fail](std::exception_ptr failure) {
        // The personal grants are not read after a failed step, so that list keeps what it had.
        if (failure) {
            fail(detailOf(failure));
            loading.set(false);
            promise->finish();
            return;
        }
        // Only logged: the person page then shows the role sources alone.
        QFuture<void> personal = _loadPersonalGrants();
        whenFinished(
            this, personal,
            [this, promise](QFuture<void> f) {
                // A failure here leaves error alone, since the six main lists did load.
                try {
                    finishOf(f);
                } catch (...) {
                    logLine(kPersonalArea, Guard::currentDetail());
                }
                loading.set(false);
                promise->finish();
            },
            kLoadArea);
    });
    return out;
}

QFuture<void> UsersController::_loadPersonalGrants() {
    QFuture<QList<QJsonObject>> read;
    // A throw while starting the read becomes a failed future, so load() and the write
    // continuations handle a single kind of failure.
    try {
        read = tables().select(kPermissionsTable, {QStringLiteral("id"), QStringLiteral("user_id"),
                                                   QStringLiteral("site_id"), QStringLiteral("permission_code"),
                                                   QStringLiteral("granted_at")});
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    return thenChain<QList<QJsonObject>>(this, read, [this](QList<QJsonObject> rows) {
        // Rows are collected in a separate list first. If fromRow throws halfway, personalGrants
        // has not been touched and the watchers are not told.
        QList<PersonalGrant> grants;
        grants.reserve(rows.size());
        for (const auto& row : rows) grants.append(PersonalGrant::fromRow(row));
        personalGrants.set(std::move(grants));
        return readyFuture();
    });
}

QFuture<void> UsersController::_refreshGrants() {
    QFuture<QList<UserRoleGrant>> read;
    // Replaces roleGrants as a whole after a role write, with the same handling of early throws as
    // _loadPersonalGrants. The rows are what the backend now holds, so a new grant appears with
    // the values stored there.
    try {
        read = RemoteAuthoritative().refresh<UserRoleGrant>([](const UserRoleGrant& g) { return g.id; });
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    return thenChain<QList<UserRoleGrant>>(this, read, [this](QList<UserRoleGrant> rows) {
        roleGrants.set(std::move(rows));
        return readyFuture();
    });
}

// ---- lookups --------------------------------------------------------------------------

std::optional<AppUser> UsersController::byId(const QString& id) const {
    // Returns a copy, which stays valid when the list is replaced later. An unknown id gives
    // nullopt.
    const auto& at = index().user;
    auto it = at.constFind(id);
    if (it == at.constEnd()) return std::nullopt;
    return users()[*it];
}

// Only the id is remembered, so the row is looked up afresh and shows the latest data. It is
// nullopt when nobody was opened or the person is no longer in the list.
std::optional<AppUser> UsersController::viewed() const {
    if (viewedId().isEmpty()) return std::nullopt;
    return byId(viewedId());
}

// A name that is missing or just spaces falls back to the email address; "  Ann " becomes "Ann".
QString UsersController::displayName(const AppUser& user) {
    const QString name = user.fullName.value_or(QString()).trimmed();
    return name.isEmpty() ? user.email : name;
}

// Searches email, full name and employee number, ignoring case; an empty or blank search keeps
// everyone. The result is ordered by lower-case display name.
QList<AppUser> UsersController::visibleUsers() const {
    const QString needle = search().trimmed().toLower();
    QList<std::pair<QString, qsizetype>> kept;
    const auto& all = users();
    kept.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const AppUser& u = all[i];
        if (!needle.isEmpty() && !u.email.toLower().contains(needle) &&
            !u.fullName.value_or(QString()).toLower().contains(needle) &&
            !u.employeeNo.value_or(QString()).toLower().contains(needle))
            continue;
        // Sorts pairs of name and position, so the lower-case name is worked out once per person
        // and whole rows are not moved about. Equal names keep their list order.
        kept.append({displayName(u).toLower(), i});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<AppUser> out;
    out.reserve(kept.size());
    for (const auto& k : kept) out.append(all[k.second]);
    return out;
}

// An id missing from the sites list gives the same text as no site at all.
QString UsersController::siteCode(const QString& siteId) const {
    if (siteId.isEmpty()) return kNoSite;
    auto it = index().site.constFind(siteId);
    return it == index().site.constEnd() ? kNoSite : sites()[*it].code;
}

// A role without a definition is shown by its bare code, so its grant remains visible.
QString UsersController::roleName(const QString& code) const {
    auto it = index().role.constFind(code);
    return it == index().role.constEnd() ? code : roleDefs()[*it].name;
}

QList<UserSite> UsersController::postingsOf(const QString& userId) const {
    QList<UserSite> out;
    for (qsizetype i : index().postingsOf.value(userId)) out.append(postings()[i]);
    return out;
}

QString UsersController::crewFor(const QString& userId) const {
    // The primary posting's crew; else the only posting's.
    const QList<qsizetype> mine = index().postingsOf.value(userId);
    std::optional<CrewCode> crew;
    // Tracks that a primary posting was met, apart from what its crew is, so the fallback below
    // can't override it.
    bool found = false;
    for (qsizetype i : mine) {
        if (postings()[i].isPrimary) {
            crew = postings()[i].crew;
            found = true;
            break;
        }
    }
    // One posting counts even if it isn't marked primary. With two postings and neither primary
    // the choice would be arbitrary, so the answer is kNoCrew.
    if (!found && mine.size() == 1) crew = postings()[mine.first()].crew;
    return crew ? enumName(*crew) : kNoCrew;
}

namespace {
// Positions of the grants, most senior role first.
template <class RankOf>
QList<std::pair<qint64, qsizetype>> ranked(const QList<qsizetype>& positions, const QList<UserRoleGrant>& grants,
                                           RankOf rankOf) {
    // A lower number is more senior: ranks 30, 10, 30 at positions 0, 1, 2 come out as positions
    // 1, 0, 2. The stable sort keeps equal ranks in list order, and each rank is looked up once,
    // not at every comparison.
    QList<std::pair<qint64, qsizetype>> out;
    out.reserve(positions.size());
    for (qsizetype i : positions) out.append({rankOf(grants[i].roleCode), i});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}
}  // namespace

// Returns one entry per grant, so a role held at two sites appears twice.
QList<UserRoleGrant> UsersController::rolesOf(const QString& userId) const {
    QList<UserRoleGrant> out;
    for (const auto& r : ranked(index().grantsOf.value(userId), roleGrants(), [this](const QString& c) { return _rank(c); }))
        out.append(roleGrants()[r.second]);
    return out;
}

// Follows the same order as rolesOf, so the names line up with its grants. A role named Lead is
// shown as "Lead" across the organisation and as "Lead - S1" at the site with code S1.
QStringList UsersController::roleNamesFor(const QString& userId) const {
    QStringList out;
    for (const auto& r : ranked(index().grantsOf.value(userId), roleGrants(), [this](const QString& c) { return _rank(c); })) {
        const UserRoleGrant& g = roleGrants()[r.second];
        const QString name = roleName(g.roleCode);
        out << (isOrgWide(g) ? name : name + QStringLiteral(" - ") + siteCode(*g.siteId));
    }
    return out;
}

// Joins the sites of postings, site-bound role grants and personal grants; the set keeps a site
// reached in several ways from being listed twice. An organisation-wide role adds no site.
QList<Site> UsersController::sitesFor(const QString& userId) const {
    const Index& ix = index();
    QSet<QString> ids;
    for (qsizetype i : ix.postingsOf.value(userId)) ids.insert(postings()[i].siteId);
    for (qsizetype i : ix.grantsOf.value(userId)) {
        const UserRoleGrant& g = roleGrants()[i];
        if (!isOrgWide(g)) ids.insert(*g.siteId);
    }
    for (qsizetype i : ix.personalOf.value(userId)) ids.insert(personalGrants()[i].siteId);
    QList<Site> out;
    for (const QString& id : ids) {
        // Ids without a loaded site are left out, as there is no row to return for them.
        auto it = ix.site.constFind(id);
        if (it != ix.site.constEnd()) out.append(sites()[*it]);
    }
    // The set has no useful order of its own, so the list is sorted by site code.
    std::stable_sort(out.begin(), out.end(), [](const Site& a, const Site& b) { return a.code < b.code; });
    return out;
}

// Lists what a person holds wherever they hold it, without regard to site or role scope; sourcesAt
// answers for one site.
QStringList UsersController::permissionsFor(const QString& userId) const {
    const Index& ix = index();
    QStringList roles;
    for (qsizetype i : ix.grantsOf.value(userId)) {
        const QString& role = roleGrants()[i].roleCode;
        // A role granted at several sites brings the same codes each time, so it is counted once.
        if (!roles.contains(role)) roles << role;
    }
    QList<int> held;
    for (const QString& role : roles) held += ix.codesOfRole.value(role);
    for (qsizetype i : ix.personalOf.value(userId)) held.append(ix.codeOfPersonal[i]);
    // Sorting puts equal numbers side by side, which unique() needs. Roles giving 2, 0 and a
    // personal grant giving 2 become 0, 2, and these map back to codes in text order.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    QStringList out;
    out.reserve(held.size());
    for (int c : held) out << ix.codes[c];
    return out;
}

// Maps each permission to the names of what gives it at this site: role names in grant order, then
// kGranted for a personal grant. A permission without a source has no entry.
QMap<QString, QStringList> UsersController::sourcesAt(const QString& userId, const QString& siteId) const {
    const Index& ix = index();
    QMap<QString, QStringList> out;
    for (qsizetype i : ix.grantsOf.value(userId)) {
        const UserRoleGrant& g = roleGrants()[i];
        // A grant without a site counts just when the role is defined with organisation scope. A
        // role of another scope, or one with no definition, adds nothing that way. A grant with a
        // site has to match siteId exactly.
        const bool counts = isOrgWide(g) ? _scopeOf(g.roleCode) == RoleScope::org : *g.siteId == siteId;
        if (!counts) continue;
        const QString name = roleName(g.roleCode);
        for (qsizetype p : ix.permissionsOfRole.value(g.roleCode)) out[rolePermissions()[p].permissionCode].append(name);
    }
    for (qsizetype i : ix.personalOf.value(userId)) {
        const PersonalGrant& pg = personalGrants()[i];
        if (pg.siteId == siteId) out[pg.permissionCode].append(kGranted);
    }
    return out;
}

// Finds the row behind a personal permission, whose id revokePermission needs. Permissions that
// come from roles alone give nullopt.
std::optional<PersonalGrant> UsersController::grantOf(const QString& userId, const QString& siteId,
                                                      const QString& permissionCode) const {
    for (qsizetype i : index().personalOf.value(userId)) {
        const PersonalGrant& pg = personalGrants()[i];
        if (pg.siteId == siteId && pg.permissionCode == permissionCode) return pg;
    }
    return std::nullopt;
}

// ---- rights and ranks -----------------------------------------------------------------

bool UsersController::canRead() const {
    // Without an auth service the answer is no, here and in the two checks that follow.
    const AuthService* a = auth();
    return a && a->can(kRead);
}

bool UsersController::canManage() const {
    const AuthService* a = auth();
    return a && a->can(kManage);
}

bool UsersController::canInvite() const {
    const AuthService* a = auth();
    return a && a->can(kInvite);
}

// A code without a definition gets kUndefinedRank, so comparisons still have a number to work
// with.
qint64 UsersController::_rank(const QString& roleCode) const {
    auto it = index().role.constFind(roleCode);
    return it == index().role.constEnd() ? kUndefinedRank : roleDefs()[*it].rank;
}

std::optional<RoleScope> UsersController::_scopeOf(const QString& roleCode) const {
    auto it = index().role.constFind(roleCode);
    if (it == index().role.constEnd()) return std::nullopt;
    return roleDefs()[*it].scope;
}

// Takes the smallest, and so most senior, rank among one's own grants. It starts from kNoRoleRank,
// so the result can't be greater than that.
qint64 UsersController::myRank() const {
    qint64 best = kNoRoleRank;
    if (const AuthService* a = auth()) {
        for (const RoleGrant& g : a->grants()) best = std::min(best, _rank(g.code));
    }
    return best;
}

// Uses the same starting value and scale as myRank(), which is what makes the two comparable in
// mayManage().
qint64 UsersController::rankOfUser(const QString& userId) const {
    qint64 best = kNoRoleRank;
    for (qsizetype i : index().grantsOf.value(userId)) best = std::min(best, _rank(roleGrants()[i].roleCode));
    return best;
}

// People of equal rank may manage each other, but not themselves. With my rank at 20, a person at
// 20 or 30 passes and one at 10 does not. Someone with no roles has kNoRoleRank, which myRank()
// can't exceed, and so passes the rank test.
bool UsersController::mayManage(const QString& userId) const {
    const QString me = myId();
    return canManage() && !userId.isEmpty() && userId != me && rankOfUser(userId) >= myRank();
}

// user.manage where a grant applies: at its site, or anywhere for one
// across the organisation (the backend asks the organisation-wide right).
bool UsersController::managesWhere(const QString& siteId) const {
    const AuthService* a = auth();
    if (!a) return false;
    return siteId.isEmpty() ? a->can(kManage) : a->canAt(kManage, siteId);
}

// The rank of the grant itself is tested as well as the person's. mayManage() sees just the grants
// in the list, so this covers one passed in that is not, or no longer, there.
bool UsersController::mayRevokeRole(const UserRoleGrant& grant) const {
    return mayManage(grant.userId) && _rank(grant.roleCode) >= myRank() &&
           managesWhere(isOrgWide(grant) ? QString() : *grant.siteId);
}

// Roles of one's own rank are included, most senior first. grantRole() checks against this same
// list, so what is offered and what is accepted stay in step.
QList<RoleDef> UsersController::grantableRoles() const {
    const qint64 mine = myRank();
    QList<RoleDef> out;
    for (const RoleDef& r : roleDefs())
        if (r.rank >= mine) out.append(r);
    std::stable_sort(out.begin(), out.end(), [](const RoleDef& a, const RoleDef& b) { return a.rank < b.rank; });
    return out;
}

// Asks for the right site by site, so someone who manages a single site gets just that one. Empty
// without an auth service.
QList<Site> UsersController::manageableSites() const {
    QList<Site> out;
    const AuthService* a = auth();
    if (!a) return out;
    for (const Site& s : sites())
        if (a->canAt(kManage, s.id)) out.append(s);
    std::stable_sort(out.begin(), out.end(), [](const Site& x, const Site& y) { return x.code < y.code; });
    return out;
}

// ---- navigation -----------------------------------------------------------------------

void UsersController::openDetail(const AppUser& user) {
    // Set before the page is shown, so that viewed() already answers for this person when the
    // shell switches to it.
    viewedId.set(user.id);
    if (auto* shell = registry().tryFind<ShellController>()) shell->showUserDetail();
}

void UsersController::openInvite() {
    if (auto* shell = registry().tryFind<ShellController>()) shell->showInvite();
}

// ---- writes ---------------------------------------------------------------------------

QString UsersController::permissionKey(const QString& userId, const QString& siteId, const QString& permissionCode) {
    // Granting and revoking one permission build the same key, for example "u1|s1|user.manage", so
    // busyKey marks the same entry in both cases.
    return userId + QLatin1Char('|') + siteId + QLatin1Char('|') + permissionCode;
}

QString UsersController::_refusal(const BackendError& refusal) {
    // 42501 is PostgreSQL's code for insufficient privilege and 23505 the one for a unique
    // violation. The message is searched too, so a row-level security refusal arriving under
    // another code gets the same text.
    if (refusal.code() == QLatin1String("42501")) return kNotAllowed;
    if (refusal.message().contains(QLatin1String("row-level security"))) return kNotAllowed;
    if (refusal.code() == QLatin1String("23505")) return kDuplicate;
    return refusal.message();
}

// Runs one write with busyKey set for its duration and turns its failure into error. The returned
// future finishes normally either way, so callers read error to learn the outcome.
QFuture<void> UsersController::_write(const QString& key, std::function<QFuture<void>()> operation) {
    error.set({});
    busyKey.set(key);
    QFuture<void> running;
    // The operation may throw before it returns a future. Making that a failed future sends it
    // through the callback below, which is where busyKey is cleared.
    try {
        running = operation();
    } catch (...) {
        running = failedFuture<void>(std::current_exception());
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    whenFinished(
        this, running,
        [this, promise](QFuture<void> f) {
            // Success leaves error untouched, so a message set by the operation itself, such as
            // kRoleNotRemoved, is still there afterwards.
            try {
                finishOf(f);
            } catch (const BackendError& e) {
                error.set(_refusal(e));
            } catch (...) {
                error.set(kCouldNotSave + Guard::currentDetail());
            }
            busyKey.set({});
            promise->finish();
        },
        QStringLiteral("users write"));
    return out;
}

// Needs three things: the person may be managed, the role is among those offered, and the right to
// manage applies at the site. An empty siteId asks for a grant across the organisation.
QFuture<void> UsersController::grantRole(const QString& userId, const QString& roleCode, const QString& siteId) {
    error.set({});
    const QList<RoleDef> offered = grantableRoles();
    const bool grantable =
        std::any_of(offered.begin(), offered.end(), [&](const RoleDef& r) { return r.code == roleCode; });
    if (!mayManage(userId) || !grantable || !managesWhere(siteId)) {
        error.set(kNotAllowed);
        return readyFuture();
    }
    UserRoleGrant made;
    // The id is made here, not by the backend, so a queued grant shown locally has the same id as
    // the row that is sent.
    made.id = uuid::uuidV4();
    made.userId = userId;
    made.roleCode = roleCode;
    if (!siteId.isEmpty()) made.siteId = siteId;
    const QString me = myId();
    return _write(QStringLiteral("role"), [this, made, me] {
        const QJsonObject row{{QStringLiteral("id"), made.id},
                              {QStringLiteral("user_id"), made.userId},
                              {QStringLiteral("role_code"), made.roleCode},
                              {QStringLiteral("site_id"), textOrNull(made.siteId.value_or(QString()))},
                              {QStringLiteral("granted_by"), textOrNull(me)}};
        return thenChain<WriteOutcome>(this, tables().insert(kRolesTable, QJsonArray{row}),
                                       [this, made](WriteOutcome outcome) -> QFuture<void> {
                                           // Thrown so that thenChain fails the future and _write
                                           // puts the refusal into words.
                                           if (outcome.wasRefused()) throw outcome.error();
                                           // A queued write has not reached the backend, so
                                           // rereading now would not include the grant. It is
                                           // added to the local list instead.
                                           if (outcome.wasQueued()) {
                                               roleGrants.mutate([&](QList<UserRoleGrant>& g) { g.append(made); });
                                               return readyFuture();
                                           }
                                           return _refreshGrants();
                                       });
    });
}

// A refused check reports kRoleNotRemoved rather than kNotAllowed, the same text as for a delete
// that removed nothing.
QFuture<void> UsersController::revokeRole(const UserRoleGrant& grant) {
    error.set({});
    if (!mayRevokeRole(grant)) {
        error.set(kRoleNotRemoved);
        return readyFuture();
    }
    return _write(QStringLiteral("role:") + grant.id, [this, grant] {
        // The final true asks the delete to return the rows it removed, which is what
        // answeredRows() counts.
        return thenChain<WriteOutcome>(
            this, tables().remove(kRolesTable, {TableFilter::equals(QStringLiteral("id"), grant.id)}, true),
            [this, grant](WriteOutcome outcome) -> QFuture<void> {
                if (outcome.wasRefused()) throw outcome.error();
                if (outcome.wasQueued()) {
                    // Removes the grant by id from the local list, since the backend has yet to
                    // carry out the delete.
                    roleGrants.mutate([&](QList<UserRoleGrant>& g) {
                        g.removeIf([&](const UserRoleGrant& x) { return x.id == grant.id; });
                    });
                    return readyFuture();
                }
                // The backend filters away a delete its rules forbid.
                if (answeredRows(outcome) == 0) error.set(kRoleNotRemoved);
                // Reread even when nothing was removed, so the list shows what the backend really
                // holds.
                return _refreshGrants();
            });
    });
}

QFuture<void> UsersController::grantPermission(const QString& userId, const QString& siteId,
                                               const QString& permissionCode) {
    error.set({});
    const AuthService* a = auth();
    // Besides managing the person and the site, one must hold the permission oneself at that site:
    // nobody can hand out there what they lack. Personal grants are bound to a site, so an empty
    // siteId is refused.
    const bool allowed = a && !siteId.isEmpty() && !permissionCode.isEmpty() && mayManage(userId) &&
                         a->canAt(kManage, siteId) && a->canAt(permissionCode, siteId);
    if (!allowed) {
        error.set(kNotAllowed);
        return readyFuture();
    }
    PersonalGrant made{uuid::uuidV4(), userId, siteId, permissionCode};
    const std::optional<AppUser> person = byId(userId);
    // The organisation is taken from the person's loaded row and sent as null when the person or
    // their organisation is unknown.
    const QJsonValue orgId = person && person->orgId ? textOrNull(*person->orgId) : QJsonValue(QJsonValue::Null);
    const QString me = myId();
    return _write(permissionKey(userId, siteId, permissionCode), [this, made, orgId, me] {
        const QJsonObject row{{QStringLiteral("id"), made.id},
                              {QStringLiteral("org_id"), orgId},
                              {QStringLiteral("user_id"), made.userId},
                              {QStringLiteral("site_id"), made.siteId},
                              {QStringLiteral("permission_code"), made.permissionCode},
                              {QStringLiteral("granted_by"), textOrNull(me)}};
        return thenChain<WriteOutcome>(this, tables().insert(kPermissionsTable, QJsonArray{row}),
                                       [this, made](WriteOutcome outcome) -> QFuture<void> {
                                           if (outcome.wasRefused()) throw outcome.error();
                                           // Handled as in grantRole(): a queued grant is added
                                           // locally, an accepted one is read back.
                                           if (outcome.wasQueued()) {
                                               personalGrants.mutate([&](QList<PersonalGrant>& g) { g.append(made); });
                                               return readyFuture();
                                           }
                                           return _loadPersonalGrants();
                                       });
    });
}

// Unlike granting, this doesn't ask whether one holds the permission oneself; managing the person
// and the site is enough.
QFuture<void> UsersController::revokePermission(const PersonalGrant& grant) {
    error.set({});
    const AuthService* a = auth();
    if (!a || !mayManage(grant.userId) || !a->canAt(kManage, grant.siteId)) {
        error.set(kPermissionNotRemoved);
        return readyFuture();
    }
    return _write(permissionKey(grant.userId, grant.siteId, grant.permissionCode), [this, grant] {
        return thenChain<WriteOutcome>(
            this, tables().remove(kPermissionsTable, {TableFilter::equals(QStringLiteral("id"), grant.id)}, true),
            [this, grant](WriteOutcome outcome) -> QFuture<void> {
                if (outcome.wasRefused()) throw outcome.error();
                if (outcome.wasQueued()) {
                    personalGrants.mutate([&](QList<PersonalGrant>& g) {
                        g.removeIf([&](const PersonalGrant& x) { return x.id == grant.id; });
                    });
                    return readyFuture();
                }
                // No returned row means the delete took nothing away, although the request itself
                // succeeded.
                if (answeredRows(outcome) == 0) error.set(kPermissionNotRemoved);
                return _loadPersonalGrants();
            });
    });
}

QFuture<void> UsersController::setStatus(const AppUser& user, UserStatus status) {
    // Cleared here because sendStatus() leaves an earlier message standing. The bool matters just
    // to the bulk change and is dropped.
    error.set({});
    return sendStatus(user, status).then([](bool) {});
}

// The result tells the bulk change whether to go on. It is true after success and also after a
// refusal, whether by the checks here or by the backend, with the reason in error; false means the
// change failed in some other way.
QFuture<bool> UsersController::sendStatus(const AppUser& user, UserStatus status) {
    if (!user.id.isEmpty() && user.id == myId()) {
        error.set(kOwnStatus);
        return readyFuture(true);
    }
    if (!mayManage(user.id)) {
        error.set(kStatusNeedsManage);
        return readyFuture(true);
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    // Shared by the two failure paths, a throw while starting and a failed future. Each returns
    // right after it, so the promise gets one result.
    auto failed = [this, promise](const QString& detail) {
        error.set(kCouldNotSave + detail);
        promise->addResult(false);
        promise->finish();
    };
    QFuture<void> sent;
    try {
        const QString id = user.id;
        sent = thenChain<WriteOutcome>(
            this,
            tables().update(kUsersTable, QJsonObject{{QStringLiteral("status"), enumName(status)}},
                            {TableFilter::equals(QStringLiteral("id"), id)}),
            [this, id, status](WriteOutcome outcome) -> QFuture<void> {
                // A refusal ends normally instead of throwing, unlike in the role writes, so that
                // the result is true and a bulk change moves on to the next person.
                if (outcome.wasRefused()) {
                    error.set(outcome.message);
                    return readyFuture();
                }
                // The new status is shown at once. For a queued write this is the last step;
                // otherwise the reread below replaces the whole list.
                users.mutate([&](QList<AppUser>& list) {
                    for (AppUser& u : list)
                        if (u.id == id) u.status = status;
                });
                if (outcome.wasQueued()) return readyFuture();
                QFuture<QList<AppUser>> read = RemoteAuthoritative().refresh<AppUser>([](const AppUser& u) { return u.id; });
                return thenChain<QList<AppUser>>(this, read, [this](QList<AppUser> rows) {
                    users.set(std::move(rows));
                    return readyFuture();
                });
            });
    } catch (...) {
        failed(Guard::currentDetail());
        return out;
    }
    whenFinished(
        this, sent,
        [promise, failed](QFuture<void> f) {
            try {
                finishOf(f);
            } catch (...) {
                failed(Guard::currentDetail());
                return;
            }
            promise->addResult(true);
            promise->finish();
        },
        QStringLiteral("users status"));
    return out;
}

QFuture<void> UsersController::setStatusSelected(UserStatus status) {
    // Cleared once for the whole run, so a refusal for one person is still shown after later
    // people have succeeded.
    error.set({});
    // Works on a copy, so changing the selection during the run doesn't alter who is processed.
    auto people = std::make_shared<QList<AppUser>>(selected());
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    statusSelectedFrom(people, 0, status, [promise] { promise->finish(); });
    return out;
}

// Handles one person at a time. The loop passes over those needing no change, and the callback
// starts again at the next index: if 0 and 1 are skipped and 2 is sent, the run resumes at 3 once
// that answer is in.
void UsersController::statusSelectedFrom(std::shared_ptr<QList<AppUser>> people, qsizetype at, UserStatus status,
                                         std::function<void()> done) {
    const QString me = myId();
    while (at < people->size()) {
        const AppUser& chosen = (*people)[at];
        // The selected row may be out of date, so the status is compared on the loaded one; the
        // selected copy serves if the person has left the list.
        const AppUser current = byId(chosen.id).value_or(chosen);
        // Oneself and those one may not manage have no tick box; they are
        // never changed in bulk.
        if (current.id != me && mayManage(current.id) && current.status != status) {
            whenFinished(
                this, sendStatus(current, status),
                [this, people, at, status, done](QFuture<bool> f) {
                    bool went = false;
                    try {
                        went = resultOf(f);
                    } catch (...) {
                    }
                    // A failure other than a refusal stops the change: the
                    // rest keep their status and the selection stays.
                    if (!went) {
                        done();
                        return;
                    }
                    statusSelectedFrom(people, at + 1, status, done);
                },
                QStringLiteral("users status"));
            return;
        }
        ++at;
    }
    // Reached when the whole list has been gone through, refusals included, so the selection is
    // cleared then and not after an early stop.
    selected.set({});
    done();
}

}  // namespace qrd
