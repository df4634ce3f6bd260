/*
 * Keeps the fleet's lists in step with the local mirror and carries every change to machines and
 * figures. A load shows the mirror's rows first, then refreshes each table from the server and
 * reads the mirror again. Writes go through the repository; their callbacks set `error`, reload
 * the list concerned and settle the future the caller holds, in that order. `saving` is counted
 * through holds, and a hold is given back before its future settles, so a chained write can start
 * at once. Restatements skip the write path and call the server directly.
 */
#include "app/modules/fleet/controllers/fleet_controller.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <algorithm>

#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"
#include "app/core/machine_buckets.h"
#include "app/core/offline_writes.h"
#include "app/core/write_failure.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/shift_pattern.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"

namespace qrd {

namespace {

// The area names label log lines; the procedure names are what the repository's call is given, so
// they must match the server's.
const QString kLoadArea = QStringLiteral("fleet load");
const QString kReloadArea = QStringLiteral("fleet: re-reading after a realtime pull");
const QString kPreviewArea = QStringLiteral("restate preview");
const QString kPreviewProcedure = QStringLiteral("machine_factor_restate_preview");
const QString kRestateProcedure = QStringLiteral("restate_machine_factor");

// Passed by address to the refresh as its way of telling rows apart by id.
template <class R>
QString idOf(const R& r) {
    return r.id;
}

// Reads the whole table as the mirror holds it, inactive and ended rows included; the look-ups
// below do the filtering. Throws when the mirror cannot be read, so callers wrap it.
template <class R>
QList<R> mirrorRows() {
    return AppRepository::instance().getLocal<R>();
}

// Tells a new record from a changed one. It has to be asked before the write is handed over,
// because the write itself may put the row in the mirror. An empty id counts as not held, without
// a query.
template <class R>
bool heldInMirror(const QString& id) {
    if (id.isEmpty()) return false;
    return !AppRepository::instance().getLocal<R>(Query().eq(QStringLiteral("id"), id)).isEmpty();
}

// Hands the write (or the delete) to the repository and tells `done` what
// became of it, on the context's thread.
template <class R>
void writeThen(QObject* context, const R& record, bool erase, WriteDone done) {
    // `done` may run before this function returns, when the repository throws at once. Callers
    // therefore take their future and set up everything `done` touches before calling.
    try {
        if (erase) {
            whenFinished(
                context, AppRepository::instance().erase(record),
                [done](QFuture<Removed> f) {
                    // Stays empty when the write went through; both a reported failure and a
                    // thrown one end up here in the same form.
                    std::optional<WriteFailure> failure;
                    try {
                        failure = failureOf(resultOf(f).outcome);
                    } catch (...) {
                        failure = failureInFlight();
                    }
                    // Called outside the try, so that an exception thrown by `done` is not
                    // mistaken for a failed write and reported to it a second time.
                    done(failure);
                },
                QStringLiteral("fleet write"));
        } else {
            whenFinished(
                context, AppRepository::instance().write(record),
                [done](QFuture<Written<R>> f) {
                    // Same handling as the delete above; only the result type differs.
                    std::optional<WriteFailure> failure;
                    try {
                        failure = failureOf(resultOf(f).outcome);
                    } catch (...) {
                        failure = failureInFlight();
                    }
                    done(failure);
                },
                QStringLiteral("fleet write"));
        }
    } catch (...) {
        // Not handed over at all (no repository, a mirror failure).
        done(failureInFlight());
    }
}

// Falls back to the bare code so that a refusal without a message still shows something.
QString refusalText(const WriteFailure& f) { return f.message.isEmpty() ? f.code : f.message; }

// A straight call's failure that means the server was not reached.
bool unreachable(const std::exception_ptr& error) {
    // Rethrowing is the way to sort an exception_ptr by type. Anything not listed counts as
    // reached, so it is logged or shown in full and not passed off as being offline.
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError&) {
        return true;
    } catch (const TransportError&) {
        return true;
    } catch (const BackendError& e) {
        // A backend error can mean either; the rule that decides whether a write is queued decides
        // here too.
        return offline_writes::writeWasQueued(e);
    } catch (...) {
        return false;
    }
}

// The text for logs and messages: a backend error gives its message, or its code when the message
// is empty; other exceptions give what().
QString detailOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BackendError& e) {
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// One step of a load: a server read, then what to take from the mirror.
struct Step {
    // `start` may throw instead of returning a future; `after` may be left empty. runSteps handles
    // both.
    std::function<QFuture<void>()> start;
    std::function<void()> after;
};

// Runs the steps strictly one after another, calling itself with the next index when a step's
// future finishes. `done` hears once: nothing when the last step is through, or the detail of the
// first failure, which leaves the later steps unrun. With five steps and a failure at index 2,
// steps 3 and 4 never start and the lists set by steps 0 and 1 stay. The list is shared so that it
// outlives the function that built it.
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
                // Raises the step's own failure here, so that `after` does not run on a refresh
                // that failed.
                finishOf(f);
                if ((*steps)[at].after) (*steps)[at].after();
            } catch (...) {
                done(Guard::currentDetail());
                return;
            }
            runSteps(context, steps, at + 1, done);
        },
        kLoadArea);
}

// The returned rows are dropped on purpose: the steps read the mirror instead. The empty
// continuation only turns the result into a void future, and a failure still passes through it.
template <class R>
std::function<QFuture<void>()> refreshOf() {
    return [] { return RemoteAuthoritative().refresh<R>(idOf<R>).then([](const QList<R>&) {}); };
}

// Fills the caller's pointer and returns the matching future, already started. The shared pointer
// lets the write's callback keep the promise alive after the calling method has returned.
template <class T>
QFuture<T> promised(std::shared_ptr<QPromise<T>>& promise) {
    promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise->future();
}

// The result has to be added before finish(), since a finished promise takes no more results. Call
// it once per promise.
template <class T>
void settle(const std::shared_ptr<QPromise<T>>& promise, T value) {
    promise->addResult(std::move(value));
    promise->finish();
}

}  // namespace

// One write's share of `saving`, given back once.
class FleetController::Hold {
public:
    explicit Hold(FleetController* owner) : owner_(owner) {
        ++owner->holds_;
        owner->saving.set(true);
    }
    ~Hold() { giveBack(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void giveBack() {
        // Callbacks give back explicitly and the destructor does so again later; without this
        // check one operation would be subtracted twice and end `saving` for another.
        if (given_) return;
        given_ = true;
        FleetController* owner = owner_.data();
        if (!owner) return;
        owner->holds_ = std::max(0, owner->holds_ - 1);
        owner->saving.set(owner->holds_ > 0);
    }

private:
    // A write can outlast the controller, so the owner is watched and a hold whose owner is gone
    // does nothing.
    QPointer<FleetController> owner_;
    bool given_ = false;
};

FleetController::FleetController(Registry* registry, Clock clock, Scheduler* scheduler)
    : registry_(registry),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      scheduler_(scheduler) {
    // May be null if no auth service is registered yet; auth() then looks again on each call.
    auth_ = this->registry().tryFind<AuthService>();
    // The text box drives `searchText`, which visible() filters by.
    QObject::connect(&searchController, &TextController::textChanged, this,
                     [this](const QString& text) { searchText.set(text); });
    watchRefusals();
}

FleetController::~FleetController() {
    // A draft is disposed before it is destroyed, here as in each place that replaces one.
    if (draft_) draft_->dispose();
}

// Returns the registered controller, or makes, registers and starts one on the system clock. It is
// registered before onInit so that a look-up during start-up finds this one and does not build
// another.
FleetController& FleetController::ensure(Registry& registry) {
    if (auto* found = registry.tryFind<FleetController>()) return *found;
    auto& made = registry.put<FleetController>(std::make_unique<FleetController>(&registry));
    made.onInit();
    return made;
}

Registry& FleetController::registry() const { return registry_ ? *registry_ : Registry::instance(); }

// Local time, used to name a production day. Moments sent to the server come from utcNow instead.
QDateTime FleetController::now() const { return clock_().toLocalTime(); }

Instant FleetController::utcNow() const {
    // If the clock's value cannot be turned into an instant, the system's UTC time stands in, so
    // callers get a usable moment.
    return Instant::fromQDateTime(clock_()).value_or(Instant::currentUtc()).toUtc();
}

AuthService* FleetController::auth() const { return auth_ ? auth_ : registry().tryFind<AuthService>(); }

std::shared_ptr<FleetController::Hold> FleetController::takeHold() { return std::make_shared<Hold>(this); }

// Takes ownership of a draft built elsewhere, disposing the one it replaces. `draft` must not be
// null, because the result is a reference to it. Unlike openEditor it touches neither `editing`
// nor the shell.
MachineDraft& FleetController::adoptDraft(std::unique_ptr<MachineDraft> draft) {
    if (draft_ && draft_.get() != draft.get()) draft_->dispose();
    draft_ = std::move(draft);
    return *draft_;
}

// ---- life cycle -------------------------------------------------------------------

void FleetController::onInit() {
    // Both ensure() and the binding call this; a second call does nothing, so there is one load
    // and one realtime watch.
    if (initialised_) return;
    initialised_ = true;
    closed_ = false;
    // Asked again because the repository may have been configured since the constructor ran; if
    // the signal is already connected, this returns at once.
    watchRefusals();
    load();
    if (auto* realtime = registry().tryFind<RealtimeService>()) {
        // A change to these three tables re-reads the mirror. Materials and class figures are not
        // watched and change only with load().
        worker = realtime->watch(
            {QStringLiteral("machines"), QStringLiteral("sites"), QStringLiteral("machine_factors")},
            [this] { _reloadFromMirror(); });
    }
}

void FleetController::onClose() {
    // Set first, so that a refusal signal arriving during the teardown is ignored by its handler.
    closed_ = true;
    if (worker) {
        worker->dispose();
        worker.reset();
    }
    if (draft_) {
        draft_->dispose();
        draft_.reset();
    }
    QObject::disconnect(refusals_);
    // Ends the link that copies typed text into `searchText`.
    searchController.disconnect();
}

void FleetController::watchRefusals() {
    // Keeps to one connection however often it is called, and leaves the door open for a later
    // call when there is no repository yet.
    if (refusals_ || !AppRepository::isConfigured()) return;
    // A refused write of a machine or a figure is settled once the mirror
    // holds the server's copy again: the lists take that copy.
    refusals_ = QObject::connect(
        &AppRepository::instance().events(), &MirrorEvents::refusalSettled, this,
        [this](const QString& table, const QStringList&) {
            if (closed_ || !AppRepository::isConfigured()) return;
            guard(QStringLiteral("fleet refusal"), [&] {
                // The signal carries a mirror table name, so it is compared with the mapping's
                // name. Only the list concerned is read again; other tables are ignored.
                if (table == brick::sqliteMappings().get<Machine>().mirrorTable()) reloadMachines();
                if (table == brick::sqliteMappings().get<MachineFactor>().mirrorTable()) reloadFactors();
            });
        });
}

// ---- loading ------------------------------------------------------------------------

QFuture<void> FleetController::load() {
    busy.set(true);
    error.set(std::nullopt);
    // Without a repository there is nothing to read: the lists stay as they are and no error is
    // shown.
    if (!AppRepository::isConfigured()) {
        busy.set(false);
        return readyFuture();
    }
    try {
        machines.set(mirrorRows<Machine>());
        sites.set(mirrorRows<Site>());
        factors.set(mirrorRows<MachineFactor>());
        materials.set(mirrorRows<Material>());
        classFactors.set(mirrorRows<TruckClassFactor>());
    } catch (...) {
        // A mirror that cannot be read ends the load here, with no server refresh tried.
        failLoad(Guard::currentDetail());
        busy.set(false);
        return readyFuture();
    }
    // The mirror's rows can be shown now, so `busy` does not cover the wait for the server.
    busy.set(false);
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    // Each list is read back from the mirror after its refresh: the mirror
    // holds the server's rows and keeps those whose writes wait in the
    // queue, which the server's answer alone lacks.
    auto steps = std::make_shared<QList<Step>>();
    steps->append({refreshOf<Site>(), [this] { sites.set(mirrorRows<Site>()); }});
    steps->append({refreshOf<Machine>(), [this] { machines.set(mirrorRows<Machine>()); }});
    steps->append({refreshOf<MachineFactor>(), [this] { factors.set(mirrorRows<MachineFactor>()); }});
    steps->append({refreshOf<Material>(), [this] { materials.set(mirrorRows<Material>()); }});
    steps->append({refreshOf<TruckClassFactor>(), [this] { classFactors.set(mirrorRows<TruckClassFactor>()); }});
    runSteps(this, steps, 0, [this, promise](std::optional<QString> failure) {
        // `error` is set before the promise finishes, so whoever waits on the future finds it
        // there.
        if (failure) failLoad(*failure);
        busy.set(false);
        promise->finish();
    });
    return out;
}

// The user sees the fixed message; the technical detail goes to the log alone.
void FleetController::failLoad(const QString& detail) {
    error.set(kLoadFailed);
    logLine(kLoadArea, detail);
}

// Reads the same three tables the realtime watch names. A failure is logged without touching
// `error`, since the user asked for nothing, and the lists not yet set keep their former rows.
void FleetController::_reloadFromMirror() {
    if (!AppRepository::isConfigured()) return;
    try {
        machines.set(mirrorRows<Machine>());
        sites.set(mirrorRows<Site>());
        factors.set(mirrorRows<MachineFactor>());
    } catch (...) {
        logLine(kReloadArea, Guard::currentDetail());
    }
}

// Runs inside write callbacks, so it must not throw: an exception here would leave the caller's
// promise unsettled. On failure the list keeps its rows.
void FleetController::reloadMachines() {
    try {
        machines.set(mirrorRows<Machine>());
    } catch (...) {
        logLine(QStringLiteral("fleet machines"), Guard::currentDetail());
    }
}

void FleetController::reloadFactors() {
    try {
        factors.set(mirrorRows<MachineFactor>());
    } catch (...) {
        logLine(QStringLiteral("fleet figures"), Guard::currentDetail());
    }
}

// ---- look-ups ----------------------------------------------------------------------------

std::optional<Machine> FleetController::byId(const QString& id) const {
    // Returns a copy, so the caller's record does not follow later reloads of the list.
    for (const Machine& m : machines()) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

std::optional<Site> FleetController::siteOf(const Machine& machine) const {
    for (const Site& s : sites()) {
        if (s.id == machine.siteId) return s;
    }
    return std::nullopt;
}

QString FleetController::siteCode(const QString& siteId) const {
    for (const Site& s : sites()) {
        if (s.id == siteId) return s.code;
    }
    // Shown for a site that is not in the list, for instance before the sites have loaded.
    return QStringLiteral("--");
}

std::optional<Material> FleetController::materialById(const QString& id) const {
    for (const Material& m : materials()) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

QList<Material> FleetController::materialsFor(const Machine& machine) const {
    QList<Material> out;
    for (const Material& m : materials()) {
        // A material has to be active and offered at the machine's site. The result is ordered by
        // sort order, then by name where that is equal.
        if (m.active && m.offeredAt(machine.siteId)) out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const Material& a, const Material& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return out;
}

// The machine's open per-load figures, standing ones before dated ones and smaller factors first
// within each group. Standing 42 and 38 with a dated 30 come out as 38, 42, 30.
QList<MachineFactor> FleetController::factorsFor(const QString& machineId) const {
    QList<MachineFactor> out;
    for (const MachineFactor& f : factors()) {
        if (f.machineId == machineId && !f.endDate && f.basis == FactorBasis::per_load) out.append(f);
    }
    std::stable_sort(out.begin(), out.end(), [](const MachineFactor& a, const MachineFactor& b) {
        if (a.dated() != b.dated()) return !a.dated();
        return a.factor < b.factor;
    });
    return out;
}

// Only an open, undated per-hour figure counts; with several, the first in list order is taken.
std::optional<MachineFactor> FleetController::perHourFor(const QString& machineId) const {
    for (const MachineFactor& f : factors()) {
        if (f.machineId == machineId && !f.endDate && f.basis == FactorBasis::per_hour && !f.dated()) return f;
    }
    return std::nullopt;
}

QDate FleetController::productionDayOf(const Machine& machine) const {
    const std::optional<Site> site = siteOf(machine);
    // A machine whose site is unknown gets the default shift pattern, so a day is returned in
    // every case.
    const ShiftSpec spec = site ? ShiftSpec::forSite(site->dayStartHour, site->shiftHours) : ShiftSpec();
    return spec.productionDayOf(now()).date();
}

std::optional<TruckClassFactor> FleetController::classRowFor(const Machine& machine, MaterialKind kind) const {
    // Asks for the class's row at the machine's own site; empty when the look-up finds none.
    return TruckFactors(classFactors()).rowAt(machine.siteId, machine.machineClass, kind);
}

QString FleetController::factorSummary(const Machine& machine) const {
    // Dozers are described by their hourly figure, haulers by their per-load figures, and other
    // classes get a dash.
    if (machine.machineClass == MachineClass::dozer) {
        const auto row = perHourFor(machine.id);
        return row ? Fmt::bcm(row->factor) + QStringLiteral(" BCM/h") : QStringLiteral("Machine rate");
    }
    if (!isHauler(machine)) return QStringLiteral("\u2014");
    const QList<MachineFactor> rows = factorsFor(machine.id);
    if (rows.isEmpty()) return QStringLiteral("Class figure");
    const auto dated = std::count_if(rows.begin(), rows.end(), [](const MachineFactor& f) { return f.dated(); });
    // Three open figures of which one is dated read "2 own figures + 1 today". A single standing
    // one reads "1 own figure", and two dated ones alone read "No standing figure + 2 today".
    const auto standing = rows.size() - dated;
    QString out = standing == 0 ? QStringLiteral("No standing figure")
                                : QString::number(standing) + QStringLiteral(" own figure") +
                                      (standing == 1 ? QString() : QStringLiteral("s"));
    if (dated != 0) out += QStringLiteral(" + ") + QString::number(dated) + QStringLiteral(" today");
    return out;
}

QList<Machine> FleetController::visible() const {
    const QString query = searchText().trimmed().toLower();
    QList<Machine> out;
    for (const Machine& m : machines()) {
        // An empty search keeps every machine. Otherwise the text may occur anywhere in the fleet
        // number, contractor, make or model, with case ignored; a missing value counts as empty
        // text.
        const bool keep = query.isEmpty() || m.fleetNo.toLower().contains(query) ||
                          m.contractor.value_or(QString()).toLower().contains(query) ||
                          m.make.value_or(QString()).toLower().contains(query) ||
                          m.model.value_or(QString()).toLower().contains(query);
        if (keep) out.append(m);
    }
    // Each site's code is looked up once, not in every comparison. It must hold all the site ids
    // before the sort: the comparator keeps two references into the hash, and inserting a missing
    // key between them could move the first.
    QHash<QString, QString> codes;
    for (const Machine& m : out) {
        if (!codes.contains(m.siteId)) codes.insert(m.siteId, siteCode(m.siteId));
    }
    std::stable_sort(out.begin(), out.end(), [&codes](const Machine& a, const Machine& b) {
        const QString& ca = codes[a.siteId];
        const QString& cb = codes[b.siteId];
        if (ca != cb) return ca < cb;
        // Fleet numbers are compared as text, so "T10" comes before "T2".
        return a.fleetNo < b.fleetNo;
    });
    return out;
}

std::optional<Machine> FleetController::viewed() const {
    // Resolved from the id on every call, so it follows list reloads and turns empty when the
    // machine is gone.
    if (!viewedId()) return std::nullopt;
    return byId(*viewedId());
}

bool FleetController::canManage() const {
    const AuthService* a = auth();
    // With no auth service the answer is no, here and in canManageAt. This one asks about the
    // right in general, canManageAt about the machine's site.
    return a && a->can(kManage);
}

bool FleetController::canManageAt(const Machine& machine) const {
    const AuthService* a = auth();
    return a && a->canAt(kManage, machine.siteId);
}

// ---- navigation ---------------------------------------------------------------------------

void FleetController::openEditor(const std::optional<Machine>& machine, bool fromDetail) {
    // The new draft and `editing` are in place before the shell switches pages, because the editor
    // page may read them as it is built. No machine means a draft for a new one.
    if (draft_) draft_->dispose();
    draft_ = std::make_unique<MachineDraft>(machine);
    editing.set(machine);
    if (auto* shell = registry().tryFind<ShellController>()) shell->showMachineEditor(fromDetail);
}

void FleetController::closeEditor() {
    if (draft_) {
        draft_->dispose();
        draft_.reset();
    }
    editing.set(std::nullopt);
    if (auto* shell = registry().tryFind<ShellController>()) shell->backFromMachineEditor();
}

void FleetController::openDetail(const Machine& machine) {
    // Keeps only the id; viewed() fetches the record.
    viewedId.set(machine.id);
    if (auto* shell = registry().tryFind<ShellController>()) shell->showMachineDetail();
}

// ---- machines ---------------------------------------------------------------------------------

QFuture<bool> FleetController::save(const Machine& machine) {
    // Refused while another operation holds `saving`, leaving `error` alone because it belongs to
    // that operation. The other write methods for machines and figures do the same.
    if (saving()) return readyFuture(false);
    auto hold = takeHold();
    error.set(std::nullopt);
    std::shared_ptr<QPromise<bool>> promise;
    QFuture<bool> out = promised(promise);
    // The grace timer and the finished write both call `answer`, and whichever comes first settles
    // the promise. If the timer wins, the caller gets true as long as no error is set; the write
    // goes on, and sendMachine still sets `error` and reloads the list if it fails later. Flag and
    // timer id are shared because `answer` is copied into both callbacks and built before the id
    // is known.
    auto answered = std::make_shared<bool>(false);
    auto timer = std::make_shared<std::optional<Scheduler::TimerId>>();
    Scheduler* scheduler = scheduler_ ? scheduler_ : &Scheduler::system();
    QPointer<FleetController> self(this);
    auto answer = [self, hold, promise, answered, timer, scheduler] {
        if (*answered) return;
        *answered = true;
        if (*timer) scheduler->cancel(**timer);
        // Given back before settling: deactivateFrom starts its next save from this future, and
        // that save would be refused while `saving` is still true.
        hold->giveBack();
        settle(promise, self ? !self->error().has_value() : false);
    };
    *timer = scheduler->singleShot(sendGrace, answer);
    whenFinished(this, sendMachine(machine), [answer](QFuture<void>) { answer(); }, QStringLiteral("fleet save"));
    return out;
}

// Like save but without the grace timer: the future waits until the write has ended, so true means
// it did so without an error.
QFuture<bool> FleetController::saveToOutcome(const Machine& machine) {
    if (saving()) return readyFuture(false);
    auto hold = takeHold();
    error.set(std::nullopt);
    std::shared_ptr<QPromise<bool>> promise;
    QFuture<bool> out = promised(promise);
    QPointer<FleetController> self(this);
    whenFinished(
        this, sendMachine(machine),
        [self, hold, promise](QFuture<void>) {
            hold->giveBack();
            settle(promise, self ? !self->error().has_value() : false);
        },
        QStringLiteral("fleet save"));
    return out;
}

// Shared by save and saveToOutcome, which read `error` once the future finishes. The error
// therefore has to be set before finish(), and the future itself carries no verdict.
QFuture<void> FleetController::sendMachine(const Machine& machine) {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    // Assumed held until the mirror says otherwise, so that a failed look-up never leads to a
    // record being forgotten below.
    bool wasHeld = true;
    try {
        wasHeld = heldInMirror<Machine>(machine.id);
    } catch (...) {
        // No repository: the write below says so.
    }
    writeThen(this, machine, false, [this, machine, wasHeld, promise](std::optional<WriteFailure> failure) {
        if (failure) {
            // 23505 is the database's code for a broken unique rule, reported here as a fleet
            // number already in use. Other refusals show the server's own words, and failures that
            // are no refusal get a fixed opening before the message.
            if (failure->refused && failure->code == QLatin1String("23505")) {
                error.set(kFleetNoUsed);
            } else if (failure->refused) {
                error.set(refusalText(*failure));
            } else {
                error.set(kCouldNotSave + failure->message);
            }
            // A new machine the server refused is no machine: the mirror
            // forgets it. A refused change gets the server's copy back.
            if (failure->refused && !wasHeld) {
                guard(QStringLiteral("fleet save"), [&] { RemoteAuthoritative().forgetLocal(machine); });
            }
        }
        // After the forgetting above, so that a refused new machine drops out of the list too.
        if (AppRepository::isConfigured()) reloadMachines();
        promise->finish();
    });
    return out;
}

QFuture<bool> FleetController::setActive(const Machine& machine, bool active) {
    // Goes through save, so it shares the grace period and the refusal while saving.
    return save(machine.withActive(active));
}

QFuture<bool> FleetController::deleteMachine(const Machine& machine) {
    if (saving()) return readyFuture(false);
    auto hold = takeHold();
    error.set(std::nullopt);
    std::shared_ptr<QPromise<bool>> promise;
    QFuture<bool> out = promised(promise);
    writeThen(this, machine, true, [this, hold, promise](std::optional<WriteFailure> failure) {
        // Taken from the failure itself and not from `error`, so a failure of either kind answers
        // false and stops deleteFrom. Code 23503 means other rows still refer to the machine,
        // which is reported as its having a history.
        bool ok = !failure;
        if (failure && failure->refused) {
            // The mirror gets the server's copy back once the refusal is
            // settled; the list keeps showing the machine meanwhile.
            error.set(failure->code == QLatin1String("23503") ? kHasHistory : refusalText(*failure));
        } else {
            if (failure) error.set(kCouldNotDelete + failure->message);
            if (AppRepository::isConfigured()) reloadMachines();
        }
        // As in save, the order matters: deleteFrom calls deleteMachine again from this future.
        hold->giveBack();
        settle(promise, ok);
    });
    return out;
}

QFuture<void> FleetController::deleteSelected() {
    // A copy of the selection, so ticking or unticking during the run does not change what is
    // deleted.
    auto ticked = std::make_shared<QList<Machine>>(selected());
    return deleteFrom(ticked, 0);
}

// Deletes one machine at a time and stops at the first that fails, so `error` keeps telling of
// that one instead of being cleared by the next delete. The selection is emptied at the end in
// both cases.
QFuture<void> FleetController::deleteFrom(std::shared_ptr<QList<Machine>> ticked, qsizetype at) {
    if (at >= ticked->size()) {
        selected.set({});
        return readyFuture();
    }
    QPointer<FleetController> self(this);
    // The continuation returns a future of its own; unwrap() joins the two, so the caller's future
    // finishes only when the whole chain has.
    return deleteMachine((*ticked)[at])
        .then(this,
              [self, ticked, at](bool deleted) -> QFuture<void> {
                  if (!self) return readyFuture();
                  if (!deleted) {
                      self->selected.set({});
                      return readyFuture();
                  }
                  return self->deleteFrom(ticked, at + 1);
              })
        .unwrap();
}

QFuture<void> FleetController::deactivateSelected() {
    auto ticked = std::make_shared<QList<Machine>>(selected());
    return deactivateFrom(ticked, 0);
}

QFuture<void> FleetController::deactivateFrom(std::shared_ptr<QList<Machine>> ticked, qsizetype at) {
    for (; at < ticked->size(); ++at) {
        // Read afresh for each machine, because earlier saves reload the list and the ticked copy
        // may be out of date; writing that copy could undo a newer change. Machines that are gone
        // or already inactive are skipped without a write. With three ticked and the second
        // inactive, saves run for indexes 0 and 2, then the selection is emptied.
        const std::optional<Machine> record = byId((*ticked)[at].id);
        if (!record || !record->active) continue;
        QPointer<FleetController> self(this);
        return setActive(*record, false)
            .then(this,
                  [self, ticked, at](bool) -> QFuture<void> {
                      if (!self) return readyFuture();
                      return self->deactivateFrom(ticked, at + 1);
                  })
            .unwrap();
    }
    selected.set({});
    return readyFuture();
}

// ---- figures ------------------------------------------------------------------------------------

QFuture<bool> FleetController::saveFactor(const MachineFactor& factor) {
    if (saving()) return readyFuture(false);
    auto hold = takeHold();
    error.set(std::nullopt);
    std::shared_ptr<QPromise<bool>> promise;
    QFuture<bool> out = promised(promise);
    bool wasHeld = true;
    try {
        // Asked before the write, to know afterwards whether a refused figure was new.
        wasHeld = heldInMirror<MachineFactor>(factor.id);
    } catch (...) {
        // No repository: the write below says so.
    }
    writeThen(this, factor, false, [this, factor, wasHeld, hold, promise](std::optional<WriteFailure> failure) {
        if (failure) {
            // 23505 again means a duplicate, here a figure already filed. 23P01 is a broken
            // exclusion rule, reported as figures that overlap.
            if (failure->refused && failure->code == QLatin1String("23505")) {
                error.set(kFigureFiled);
            } else if (failure->refused && failure->code == QLatin1String("23P01")) {
                error.set(kFigureOverlaps);
            } else if (failure->refused) {
                error.set(refusalText(*failure));
            } else {
                error.set(kCouldNotSaveFigure + failure->message);
            }
            // A refused new figure must not price loads on this device.
            if (failure->refused && !wasHeld) {
                guard(QStringLiteral("fleet figure"), [&] { RemoteAuthoritative().forgetLocal(factor); });
            }
        }
        if (AppRepository::isConfigured()) reloadFactors();
        hold->giveBack();
        settle(promise, !failure);
    });
    return out;
}

// Keeps the id and all other fields, so saving the copy rewrites the same figure as ended;
// factorsFor and perHourFor then pass over it because it has an end date.
MachineFactor FleetController::endedCopy(const MachineFactor& factor, const QString& reason, Instant now) {
    MachineFactor ended = factor;
    ended.endDate = now.toUtc();
    ended.endReason = reason;
    return ended;
}

QFuture<bool> FleetController::endFactor(const MachineFactor& factor, const QString& reason) {
    return saveFactor(endedCopy(factor, reason, utcNow()));
}

// ---- restatement ------------------------------------------------------------------------------------

QFuture<QList<RestateLine>> FleetController::restatePreview(const QString& machineFactorId) {
    if (!AppRepository::isConfigured()) return readyFuture(QList<RestateLine>{});
    std::shared_ptr<QPromise<QList<RestateLine>>> promise;
    QFuture<QList<RestateLine>> out = promised(promise);
    auto fail = [promise](const std::exception_ptr& e) {
        // Offline the preview is simply empty: nothing is offered.
        if (!unreachable(e)) logLine(kPreviewArea, detailOf(e));
        settle(promise, QList<RestateLine>{});
    };
    QFuture<QJsonValue> asked;
    try {
        asked = AppRepository::instance().call(kPreviewProcedure,
                                               QJsonObject{{QStringLiteral("p_machine_factor_id"), machineFactorId}});
    } catch (...) {
        fail(std::current_exception());
        return out;
    }
    whenFinished(
        this, asked,
        [promise, fail](QFuture<QJsonValue> f) {
            try {
                // If the answer cannot be read, the exception comes before settle is reached, so
                // `fail` settles the promise and it happens only once.
                settle(promise, restatement::linesOf(resultOf(f)));
            } catch (...) {
                fail(std::current_exception());
            }
        },
        kPreviewArea);
    return out;
}

// Answers what the server restated, or an empty value on failure with the reason in `error`.
// Without a repository it answers empty and sets no error.
QFuture<std::optional<Restated>> FleetController::restate(const QString& machineFactorId, const QString& reason,
                                                          const QString& shiftId) {
    if (!AppRepository::isConfigured()) return readyFuture(std::optional<Restated>{});
    auto hold = takeHold();
    std::shared_ptr<QPromise<std::optional<Restated>>> promise;
    QFuture<std::optional<Restated>> out = promised(promise);
    QPointer<FleetController> self(this);
    auto fail = [self, hold, promise](const std::exception_ptr& e) {
        if (self) {
            // The error is sorted by type: an answer that cannot be read, a server out of reach, a
            // refusal by the backend, anything else. A refusal is shown in the server's own words;
            // an unreadable answer and the last group get the fixed opening.
            try {
                std::rethrow_exception(e);
            } catch (const RestateAnswerError& answer) {
                self->error.set(kCouldNotRestate + QString::fromUtf8(answer.what()));
            } catch (...) {
                if (unreachable(e)) {
                    self->error.set(kRestateOffline);
                } else {
                    bool refused = false;
                    try {
                        std::rethrow_exception(e);
                    } catch (const BackendError&) {
                        refused = true;
                    } catch (...) {
                    }
                    self->error.set(refused ? detailOf(e) : kCouldNotRestate + detailOf(e));
                }
            }
        }
        // Outside the check on `self`, so the future settles even when the controller is gone.
        hold->giveBack();
        settle(promise, std::optional<Restated>{});
    };
    // The moment sent is this controller's clock in UTC, and the reason goes without surrounding
    // spaces.
    const QJsonObject params{{QStringLiteral("p_machine_factor_id"), machineFactorId},
                             {QStringLiteral("p_reason"), reason.trimmed()},
                             {QStringLiteral("p_shift_id"), shiftId},
                             {QStringLiteral("p_at"), restatement::momentText(utcNow())}};
    QFuture<QJsonValue> asked;
    try {
        // Straight to the server: a restatement is right only now, never
        // replayed later from the queue over loads captured since.
        asked = AppRepository::instance().call(kRestateProcedure, params);
    } catch (...) {
        fail(std::current_exception());
        return out;
    }
    whenFinished(
        this, asked,
        [hold, promise, fail](QFuture<QJsonValue> f) {
            // Only reading the answer is inside the try; settling comes after it, so a promise is
            // never settled both here and by `fail`.
            std::optional<Restated> outcome;
            try {
                outcome = restatement::restatedOf(resultOf(f));
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            hold->giveBack();
            settle(promise, outcome);
        },
        QStringLiteral("restate"));
    return out;
}

}  // namespace qrd
