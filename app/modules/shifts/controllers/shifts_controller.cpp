/*
 * Loads shifts and their related tables, answers lookups over them, and writes shifts with their
 * rosters. A load fills the observable lists from the local mirror, then walks a chain of steps,
 * each refreshing one table from the server and reading its rows back. A save checks rights and
 * duplicates, then performs its writes one after another, each completion starting the next;
 * setStatus feeds the same path. The lookups and the duplicate check read only the lists in
 * memory, so their answers are as fresh as the last mirror read.
 */
#include "app/modules/shifts/controllers/shifts_controller.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <algorithm>

#include "app/core/offline_writes.h"
#include "app/core/write_failure.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shifts/shift_moves.h"

namespace qrd {

namespace {

const QString kLoadArea = QStringLiteral("shifts load");
const QString kSaveArea = QStringLiteral("shifts save");

template <class R>
QList<R> mirrorRows() {
    return AppRepository::instance().getLocal<R>();
}

// The sentence a failed write shows: the backend's uniqueness rules by name,
// another refusal in its own words, anything else as "Could not save. ...".
QString sentenceOf(const WriteFailure& f) {
    // 23505 is PostgreSQL's unique-violation code. Which rule was broken is told from the message
    // text, so a violation that contains neither phrase is reported as the shift's own site, date
    // and type clash.
    if (f.refused && f.code == QLatin1String("23505")) {
        if (f.message.contains(QLatin1String("shift_assignments"))) return ShiftsController::kPersonTwice;
        if (f.message.contains(QLatin1String("open shift"))) return ShiftsController::kClerkHasOpenShift;
        return ShiftsController::kShiftExists;
    }
    if (f.refused) return f.message.isEmpty() ? f.code : f.message;
    return QStringLiteral("Could not save. ") + f.message;
}

// Turns one repository write into a call of done, with no failure or with the one that failureOf
// reads from the outcome. When write itself throws, done runs before this function returns, so
// callers must be ready for a synchronous answer.
template <class R>
void upsertThen(QObject* context, const R& record, WriteDone done) {
    QFuture<Written<R>> written;
    try {
        written = AppRepository::instance().write(record);
    } catch (...) {
        done(failureInFlight());
        return;
    }
    whenFinished(
        context, written,
        [done](QFuture<Written<R>> f) {
            std::optional<WriteFailure> failure;
            try {
                failure = failureOf(resultOf(f).outcome);
            } catch (...) {
                failure = failureInFlight();
            }
            done(failure);
        },
        kSaveArea);
}

// A delete is done when the server took it, the queue kept it, or the
// mirror no longer held the row; a refusal is a failure.
template <class R>
void eraseThen(QObject* context, const R& record, WriteDone done) {
    QFuture<Removed> removed;
    try {
        removed = AppRepository::instance().erase(record);
    } catch (...) {
        done(failureInFlight());
        return;
    }
    whenFinished(
        context, removed,
        [done](QFuture<Removed> f) {
            std::optional<WriteFailure> failure;
            try {
                failure = failureOf(resultOf(f).outcome);
            } catch (...) {
                failure = failureInFlight();
            }
            done(failure);
        },
        kSaveArea);
}

// One step of a load: a server read, then what to take from the mirror.
struct Step {
    std::function<QFuture<void>()> start;
    std::function<void()> after;
};

// Runs the step at `at` and, when its future finishes, calls itself with the next index, so tables
// are fetched one at a time. A throw from start, from the finished future or from after ends the
// chain with its detail. In a load's seven steps, a failure at index 2 leaves lists 0 and 1
// refreshed and 2 to 6 as the mirror read left them.
void runSteps(QObject* context, std::shared_ptr<QList<Step>> steps, qsizetype at,
              std::function<void(std::optional<QString>)> done) {
    if (at >= steps->size()) {
        done(std::nullopt);
        return;
    }
    QFuture<void> started;
    try {
        started = (*steps)[at].start();
    } catch (...) {
        done(Guard::currentDetail());
        return;
    }
    whenFinished(
        context, started,
        [context, steps, at, done](QFuture<void> f) {
            try {
                finishOf(f);
                (*steps)[at].after();
            } catch (...) {
                done(Guard::currentDetail());
                return;
            }
            runSteps(context, steps, at + 1, done);
        },
        kLoadArea);
}

template <class R>
std::function<QFuture<void>()> refreshOf(RemoteAuthoritative::KeyOf<R> keyOf, QString key = QStringLiteral("id")) {
    // Returns a callable rather than a future, so the request begins only when its step's turn
    // comes. The empty continuation drops the returned rows, because the step's after takes them
    // from the mirror; an exception still passes through it to the step's future.
    return [keyOf, key] { return RemoteAuthoritative().refresh<R>(keyOf, key).then([](const QList<R>&) {}); };
}

template <class R>
QString idOf(const R& r) {
    return r.id;
}

}  // namespace

// One save in flight: its writes in order (the shift first) and how far it got.
struct ShiftsController::Saving {
    QList<std::function<void(WriteDone)>> writes;
    qsizetype next = 0;
    QPromise<bool> promise;
};

ShiftsController::ShiftsController(Registry* registry, Clock clock)
    : registry_(registry),
      // The program's clock, as the shell reads it: the production day and
      // the stamps follow the clock the rest of the program keeps.
      clock_(clock ? std::move(clock) : Clock([this] {
          // The shell is looked up at each reading, so one registered after this controller was
          // built is still used.
          if (auto* shell = this->registry().tryFind<ShellController>()) return shell->clockNow();
          return QDateTime::currentDateTime();
      })) {
    auth_ = this->registry().tryFind<AuthService>();
}

ShiftsController::~ShiftsController() = default;

Registry& ShiftsController::registry() const { return registry_ ? *registry_ : Registry::instance(); }

// A service found at construction is kept as a plain pointer and must outlive the controller's use
// of it. If none was found then, each call looks again without storing the result.
AuthService* ShiftsController::auth() const { return auth_ ? auth_ : registry().tryFind<AuthService>(); }

QDateTime ShiftsController::now() const { return clock_(); }

// ---- loading ------------------------------------------------------------------

void ShiftsController::onInit() {
    if (initialised_) return;
    initialised_ = true;
    load();
}

// The mirror read happens before this returns, so local rows show at once and busy is already
// false while the server steps go on. The future finishes whether or not the load worked; a
// failure shows only in error. A failed mirror read ends the load without asking the server, and
// without a configured repository the lists stay untouched.
QFuture<void> ShiftsController::load() {
    busy.set(true);
    error.set(std::nullopt);
    if (!AppRepository::isConfigured()) {
        busy.set(false);
        return readyFuture();
    }
    try {
        readMirror();
    } catch (...) {
        failLoad(Guard::currentDetail());
        busy.set(false);
        return readyFuture();
    }
    busy.set(false);
    // QPromise can only be moved, while the std::function callback below must be copyable; the
    // shared pointer bridges that and keeps the promise alive until the last step.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    // Each list is read back from the mirror after its refresh: the mirror
    // holds the server's rows and keeps those whose writes wait in the
    // queue, which the server's answer alone lacks.
    auto steps = std::make_shared<QList<Step>>();
    steps->append({refreshOf<Shift>(idOf<Shift>), [this] { shifts.set(mirrorRows<Shift>()); }});
    steps->append(
        {refreshOf<ShiftAssignment>(idOf<ShiftAssignment>), [this] { assignments.set(mirrorRows<ShiftAssignment>()); }});
    steps->append({refreshOf<Site>(idOf<Site>), [this] { sites.set(mirrorRows<Site>()); }});
    steps->append({refreshOf<AppUser>(idOf<AppUser>), [this] { users.set(mirrorRows<AppUser>()); }});
    // Roles are keyed by code here, the other six tables by id.
    steps->append({refreshOf<RoleDef>([](const RoleDef& r) { return r.code; }, QStringLiteral("code")),
                   [this] { roles.set(mirrorRows<RoleDef>()); }});
    steps->append(
        {refreshOf<RolePermission>(idOf<RolePermission>), [this] { rolePermissions.set(mirrorRows<RolePermission>()); }});
    steps->append({refreshOf<UserRoleGrant>(idOf<UserRoleGrant>), [this] { roleGrants.set(mirrorRows<UserRoleGrant>()); }});
    runSteps(this, steps, 0, [this, promise](std::optional<QString> failure) {
        if (failure) failLoad(*failure);
        busy.set(false);
        promise->finish();
    });
    return out;
}

void ShiftsController::readMirror() {
    // Each list replaced as it is read: a failure part-way keeps what was read.
    shifts.set(mirrorRows<Shift>());
    assignments.set(mirrorRows<ShiftAssignment>());
    sites.set(mirrorRows<Site>());
    users.set(mirrorRows<AppUser>());
    roles.set(mirrorRows<RoleDef>());
    rolePermissions.set(mirrorRows<RolePermission>());
    roleGrants.set(mirrorRows<UserRoleGrant>());
}

// Both lists are read before either is set, so a failed read keeps the old pair instead of showing
// new shifts beside an old roster. Such a failure is only logged: the writes have gone through by
// then, and it must not turn their result around.
void ShiftsController::reloadShiftsFromMirror() {
    try {
        QList<Shift> s = mirrorRows<Shift>();
        QList<ShiftAssignment> a = mirrorRows<ShiftAssignment>();
        shifts.set(std::move(s));
        assignments.set(std::move(a));
    } catch (...) {
        logLine(kSaveArea, Guard::currentDetail());
    }
}

void ShiftsController::failLoad(const QString& detail) {
    // The same fixed sentence shows for a mirror failure and a server failure; the detail that
    // tells them apart goes to the log.
    error.set(kLoadFailed);
    logLine(kLoadArea, detail);
}

// ---- rights -----------------------------------------------------------------------

bool ShiftsController::canOpen() const {
    const AuthService* a = auth();
    return a && a->can(shifts::kShiftOpen);
}

bool ShiftsController::canApprove() const {
    const AuthService* a = auth();
    return a && a->can(shifts::kApprove);
}

bool ShiftsController::mayWrite(const std::optional<Shift>& shift, const std::optional<QString>& siteId) const {
    const AuthService* a = auth();
    if (!a) return false;
    const QString& right = shifts::rightFor(shift ? shift->status : ShiftStatus::open);
    std::optional<QString> at = siteId;
    if ((!at || at->isEmpty()) && shift) at = shift->siteId;
    // With no site to ask about, a stored shift is refused outright, while a new one passes if the
    // right is held at all. An empty siteId counts as none given.
    if (!at || at->isEmpty()) return shift ? false : a->can(right);
    return a->canAt(right, at);
}

// Compares local calendar days, not moments: shifts dated 06:00 and 18:00 on 2026-03-07 clash if
// site and type match. The shift's own id is skipped, so saving an edited shift again does not
// clash with itself. A clash with a shift not in the list can still come back as a refused write.
std::optional<QString> ShiftsController::duplicateOf(const Shift& shift) const {
    const QString day = isoDate(shift.shiftDate);
    for (const Shift& s : shifts()) {
        if (s.id != shift.id && s.siteId == shift.siteId && s.shiftType == shift.shiftType && isoDate(s.shiftDate) == day)
            return kShiftExists;
    }
    return std::nullopt;
}

// ---- saving ---------------------------------------------------------------------

QFuture<bool> ShiftsController::save(const Shift& shift, const QList<ShiftAssignment>& roster,
                                     const QList<ShiftAssignment>& removed) {
    // One save runs at a time; a call made meanwhile gets false and leaves error as it was.
    if (saving()) return readyFuture(false);
    // The right is the stored shift's, at its own site; a shift moved to
    // another site needs the right there as well.
    const std::optional<Shift> stored = byId(shift.id);
    // mayWrite(stored) judges by the stored status and site, so changing either in the edited copy
    // does not change the right asked for. An id that is not in the list counts as a new shift.
    bool allowed = stored ? mayWrite(stored) : mayWrite(std::nullopt, shift.siteId);
    if (stored && shift.siteId != stored->siteId) allowed = allowed && mayWrite(stored, shift.siteId);
    if (!allowed) {
        error.set(kNeedsRights);
        return readyFuture(false);
    }
    if (auto duplicate = duplicateOf(shift)) {
        error.set(*duplicate);
        return readyFuture(false);
    }
    saving.set(true);
    error.set(std::nullopt);
    auto run = std::make_shared<Saving>();
    run->promise.start();
    QFuture<bool> out = run->promise.future();
    // Checked only once the promise exists, so that finishSave can settle it and clear saving as
    // it does for the other endings.
    if (!AppRepository::isConfigured()) {
        finishSave(run, sentenceOf(WriteFailure{false, {}, kNoRepository}));
        return out;
    }
    // The shift first, then the deletes, then the roster: a person taken off
    // and put back is deleted before the new entry is written, which the
    // server's one entry a person and shift would otherwise refuse.
    run->writes.append([this, shift](WriteDone done) { upsertThen(this, shift, std::move(done)); });
    // Each lambda copies its row, because later writes start after save has returned and its
    // reference parameters may be gone.
    for (const ShiftAssignment& gone : removed)
        run->writes.append([this, gone](WriteDone done) { eraseThen(this, gone, std::move(done)); });
    for (const ShiftAssignment& entry : roster)
        run->writes.append([this, entry](WriteDone done) { upsertThen(this, entry, std::move(done)); });
    runSave(run);
    return out;
}

// Starts one write and lets its completion call back in here, so writes never overlap; the first
// failure stops the run. With one removal and two roster entries there are four writes: if index 2
// fails, the shift and the removal are done, the first roster entry is not, and the second is
// never tried.
void ShiftsController::runSave(std::shared_ptr<Saving> run) {
    if (run->next >= run->writes.size()) {
        reloadShiftsFromMirror();
        finishSave(run, std::nullopt);
        return;
    }
    // A write may call done before it returns, so next must already point past it; otherwise a
    // nested runSave would start the same write again.
    const qsizetype at = run->next++;
    // The callback holds the run but the stored writes do not, so there is no ownership cycle and
    // the run is freed with its last callback.
    run->writes[at]([this, run, at](std::optional<WriteFailure> failure) {
        if (!failure) {
            runSave(run);
            return;
        }
        // Index 0 is the shift itself. When that fails no later write has been tried, so the lists
        // need no reload and the message carries no crew-list prefix.
        if (at == 0) {
            finishSave(run, sentenceOf(*failure));
            return;
        }
        // The shift is written but a roster write is not: show what the
        // mirror now holds, and saving again completes the rest.
        reloadShiftsFromMirror();
        // Failed removals get this prefix too. A refused 23505 naming shift_assignments reads:
        // "The shift was saved, but its crew list was not: That person is already on this shift."
        finishSave(run, kRosterNotSaved + sentenceOf(*failure));
    });
}

// error and saving are set before the promise finishes, so code waiting on the future sees the
// final state and can start another save at once. Finishing first could have that save turned away
// by the saving check.
void ShiftsController::finishSave(std::shared_ptr<Saving> run, std::optional<QString> failure) {
    if (failure) error.set(*failure);
    saving.set(false);
    run->promise.addResult(!failure);
    run->promise.finish();
}

QFuture<bool> ShiftsController::setStatus(const Shift& shift, ShiftStatus status) {
    // The move starts from the shift as this device holds it.
    const std::optional<Shift> stored = byId(shift.id);
    // The held status wins over the one passed in: if the caller's copy still says open but the
    // list has moved on, the move is judged from the list's status.
    const ShiftStatus from = stored ? stored->status : shift.status;
    if (auto refusal = shifts::refusedMove(from, status)) {
        error.set(*refusal);
        return readyFuture(false);
    }
    const QString site = stored ? stored->siteId : shift.siteId;
    const AuthService* a = auth();
    // The right asked for belongs to the status being left, not the one being entered.
    if (!a || !a->canAt(shifts::rightFor(from), site)) {
        error.set(kNeedsRights);
        return readyFuture(false);
    }
    const Instant at = Instant::fromQDateTime(now()).value_or(Instant::currentUtc());
    // The record written is built from the passed shift, so its other edits go along. The empty
    // roster and removal lists mean that no roster entry is touched. save repeats the rights check
    // and adds the duplicate and one-at-a-time checks.
    return save(shifts::moved(shift, status, at));
}

// ---- openers ----------------------------------------------------------------------

void ShiftsController::openEditor(const std::optional<Shift>& shift) {
    // Set before the shell is asked to show the page, so the editor finds its shift, or none for a
    // new one, when it opens.
    editing.set(shift);
    if (auto* shell = registry().tryFind<ShellController>()) shell->showShiftEditor();
}

void ShiftsController::closeEditor() {
    editing.set(std::nullopt);
    if (auto* shell = registry().tryFind<ShellController>()) shell->showShifts();
}

// Sends the start time rather than shiftDate, in local time; a site that is not held goes along as
// "--".
void ShiftsController::openLogsheet(const Shift& shift) {
    if (auto* shell = registry().tryFind<ShellController>())
        shell->showLogsheetFor(shift.startsAt.toLocal().toQDateTime(), siteCode(shift.siteId));
}

// ---- lookups ----------------------------------------------------------------------

std::optional<Shift> ShiftsController::byId(const QString& id) const {
    for (const Shift& s : shifts()) {
        if (s.id == id) return s;
    }
    return std::nullopt;
}

QList<ShiftAssignment> ShiftsController::rosterFor(const QString& shiftId) const {
    QList<ShiftAssignment> out;
    for (const ShiftAssignment& a : assignments()) {
        if (a.shiftId == shiftId) out.append(a);
    }
    return out;
}

QStringList ShiftsController::rosterNames(const QString& shiftId) const {
    QStringList out;
    for (const ShiftAssignment& a : assignments()) {
        // A person who is not held still adds "--", so the list has one name for each roster
        // entry.
        if (a.shiftId == shiftId) out.append(personName(a.userId));
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        // Plain character order puts capitals before small letters: "Zoe" comes before "adam",
        // unlike in activeByName.
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return out;
}

namespace {
QString nameOf(const AppUser& u) {
    const QString full = u.fullName.value_or(QString()).trimmed();
    return full.isEmpty() ? u.email : full;
}
}  // namespace

QString ShiftsController::personName(const std::optional<QString>& userId) const {
    if (!userId) return {};
    for (const AppUser& u : users()) {
        if (u.id == *userId) return nameOf(u);
    }
    return QStringLiteral("--");
}

QString ShiftsController::siteCode(const QString& siteId) const {
    for (const Site& s : sites()) {
        if (s.id == siteId) return s.code;
    }
    return QStringLiteral("--");
}

// The day depends on the local time zone: 2026-03-06 22:30 UTC is 2026-03-07 at UTC+2. Zero
// padding keeps the form fixed, so a search for "2026-03" matches the whole of March.
QString ShiftsController::isoDate(const Instant& date) {
    const QDate d = date.toLocal().date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

namespace {
// Lower-cased names are made once and sorted beside their users instead of being rebuilt in each
// comparison. The stable sort keeps list order among equal names.
QList<AppUser> activeByName(const QList<AppUser>& users, const std::function<bool(const AppUser&)>& keep) {
    QList<std::pair<QString, AppUser>> named;
    for (const AppUser& u : users) {
        if (u.status == UserStatus::active && keep(u)) named.append({nameOf(u).toLower(), u});
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<AppUser> out;
    out.reserve(named.size());
    for (auto& [name, u] : named) out.append(std::move(u));
    return out;
}
}  // namespace

QList<AppUser> ShiftsController::activeUsers() const {
    return activeByName(users(), [](const AppUser&) { return true; });
}

// Goes from the permission to the role codes that carry it, from those to the users granted one,
// and then keeps the active users. The sets absorb repeats, so someone with two carrying roles is
// listed once. The site of a grant is not looked at.
QList<AppUser> ShiftsController::canDo(const QString& permission) const {
    QSet<QString> carrying;
    for (const RolePermission& p : rolePermissions()) {
        if (p.permissionCode == permission) carrying.insert(p.roleCode);
    }
    QSet<QString> holders;
    for (const UserRoleGrant& g : roleGrants()) {
        if (carrying.contains(g.roleCode)) holders.insert(g.userId);
    }
    return activeByName(users(), [&holders](const AppUser& u) { return holders.contains(u.id); });
}

QList<Shift> ShiftsController::visible() const {
    QHash<QString, QString> codes;
    for (const Site& s : sites()) {
        // The first row wins for a repeated id, as in siteCode. The hash spares the filter and the
        // sort a walk through the sites for each code they ask for.
        if (!codes.contains(s.id)) codes.insert(s.id, s.code);
    }
    auto codeOf = [&codes](const QString& siteId) { return codes.value(siteId, QStringLiteral("--")); };
    const QString needle = search().trimmed().toLower();
    QList<Shift> out;
    if (needle.isEmpty()) {
        out = shifts();
    } else {
        QHash<QString, QString> names;
        for (const AppUser& u : users()) {
            if (!names.contains(u.id)) names.insert(u.id, nameOf(u).toLower());
        }
        // No id gives empty text, which cannot contain the non-empty needle; an id not held gives
        // "--", so searching for "--" finds shifts whose clerk or supervisor is unknown here.
        auto nameOfId = [&names](const std::optional<QString>& id) {
            if (!id) return QString();
            return names.value(*id, QStringLiteral("--"));
        };
        for (const Shift& s : shifts()) {
            if (codeOf(s.siteId).toLower().contains(needle) || isoDate(s.shiftDate).contains(needle) ||
                nameOfId(s.tallyClerkId).contains(needle) || nameOfId(s.supervisorId).contains(needle))
                out.append(s);
        }
    }
    std::stable_sort(out.begin(), out.end(), [&codeOf](const Shift& a, const Shift& b) {
        // Dates are compared as moments, not as local days, so site and type decide only between
        // shifts at the same instant. Shifts that also tie on both keep their list order through
        // the stable sort.
        if (!a.shiftDate.isSameMoment(b.shiftDate)) return a.shiftDate > b.shiftDate;
        const int bySite = QString::compare(codeOf(a.siteId), codeOf(b.siteId), Qt::CaseSensitive);
        if (bySite != 0) return bySite < 0;
        return a.shiftType == ShiftKind::day && b.shiftType == ShiftKind::night;
    });
    return out;
}

}  // namespace qrd
