/*
 * Adapts a dashboard aggregate to the interface the shift boards read. Figures come from the
 * aggregate, while resumes and the extra counts go through the scope controller, and sync and
 * navigation through services looked up in the registry. Built through of(), the source has both
 * pointers set and follows the sync service's signals. Built by the constructor alone, it has
 * neither, so those calls return empty, zero or false values, fall back to the aggregate's host,
 * or do nothing.
 */
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"

#include "app/components/common/page_router.h"
#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"

namespace qrd {

// Keeps references to the aggregate and the observables, not copies, so both must outlive the
// source.
AggregateSupervisorSource::AggregateSupervisorSource(const DashboardAggregate& aggregate, Observed observed,
                                                     std::function<std::optional<QString>()> siteCode)
    : a_(aggregate), o_(observed), siteCode_(std::move(siteCode)) {}

AggregateSupervisorSource::~AggregateSupervisorSource() = default;

// The source holds references, a pointer and a lambda into the controller, so the controller must
// outlive it.
std::unique_ptr<AggregateSupervisorSource> AggregateSupervisorSource::of(DashboardScopeController& c,
                                                                         Registry* registry) {
    auto source = std::make_unique<AggregateSupervisorSource>(
        c.aggregate(),
        Observed{.scopeLoading = c.scopeLoading,
                 .revision = c.revision,
                 .filter = c.filter,
                 .nowRx = c.nowRx,
                 .hourNowRx = c.hourNowRx,
                 .quarterNowRx = c.quarterNowRx,
                 .hourYoungRx = c.hourYoungRx,
                 .referencePending = &c.referencePending,
                 .pendingWrites = &c.pendingWrites,
                 .rejectionNotice = &c.rejectionNotice,
                 .offlineSince = &c.staleSince},
        [&c]() -> std::optional<QString> {
            const std::optional<Site> site = c.siteRow();
            // A missing site row and a row with an empty code both read as none, so a caller has
            // one case to handle.
            if (!site || site->code.isEmpty()) return std::nullopt;
            return site->code;
        });
    // Both pointers must be set before watchSync(), which reads them to decide what to connect.
    source->c_ = &c;
    source->registry_ = registry ? registry : &Registry::instance();
    source->watchSync();
    return source;
}

void AggregateSupervisorSource::watchSync() {
    // Looked up once, so the sync service must be registered before of() runs for syncRevision to
    // move. The other sync methods look it up on each call.
    SyncService* sync = registry_ ? registry_->tryFind<SyncService>() : nullptr;
    if (!sync) return;
    // Context object of the connections below. It is the last member declared and so the first
    // destroyed, which cuts the lambdas off before the members they use go away.
    syncWatch_ = std::make_unique<QObject>();
    // Only the change matters, not the number: going from 0 to 1 makes the watchers look again.
    const auto bump = [this] { syncRevision_.set(syncRevision_() + 1); };
    for (const ObservableSignal* s : {sync->state.signal(), sync->rejected.signal(), sync->lastSync.signal()})
        QObject::connect(s, &ObservableSignal::changed, syncWatch_.get(), bump);
    // The queue grew or shrank: the controller's count follows it.
    if (c_) {
        for (const ObservableSignal* s : {sync->pending.signal(), sync->state.signal()})
            QObject::connect(s, &ObservableSignal::changed, syncWatch_.get(), [this] { c_->refreshPending(); });
    }
}

qint64 AggregateSupervisorSource::pairLoads(const QString& excavator, const QString& truck) const {
    return a_.agg()->loadsByPair.value(DashboardAggregate::Agg::pairKey(excavator, truck), 0);
}

QHash<QString, Machine> AggregateSupervisorSource::machineById() const {
    return c_ ? c_->machineById() : a_.host().machineById();
}

QHash<QString, Material> AggregateSupervisorSource::materialById() const {
    return c_ ? c_->materialById() : a_.host().materialById();
}

bool AggregateSupervisorSource::fleetPending(const QString& machine) const {
    if (c_) return c_->fleetPending(machine);
    // With the flag up, an id missing from the loaded machines is pending; once the flag drops,
    // the same id is simply unknown and gives false. An empty id is never pending.
    return !machine.isEmpty() && referencePending()() && !machineById().contains(machine);
}

int AggregateSupervisorSource::rejectedWrites() const { return c_ ? c_->rejectedWrites() : 0; }

std::optional<Instant> AggregateSupervisorSource::lastSyncedAt() const {
    if (!c_) return std::nullopt;
    const std::optional<QDateTime> at = c_->lastSyncedAt();
    return at ? Instant::fromQDateTime(*at) : std::nullopt;
}

bool AggregateSupervisorSource::syncOffline() const {
    const SyncService* sync = registry_ ? registry_->tryFind<SyncService>() : nullptr;
    // False also when no service is registered; hasSync() tells the two cases apart.
    return sync && sync->state() == SyncState::offline;
}

bool AggregateSupervisorSource::hasSync() const {
    return registry_ && registry_->tryFind<SyncService>() != nullptr;
}

void AggregateSupervisorSource::syncNow() {
    if (SyncService* sync = registry_ ? registry_->tryFind<SyncService>() : nullptr) sync->syncNow();
}

const Observable<QSet<QString>>& AggregateSupervisorSource::resuming() const {
    // The fallback is a member, so the returned reference stays valid for the life of the source.
    return c_ ? c_->resuming : noResuming_;
}

const Observable<std::optional<QString>>& AggregateSupervisorSource::resumeError() const {
    return c_ ? c_->resumeError : noResumeError_;
}

void AggregateSupervisorSource::resumeStop(const Downtime& stop, const Instant& at,
                                           const std::optional<QString>& resolution) {
    if (c_) c_->resumeStop(stop, at, resolution);
}

std::optional<QString> AggregateSupervisorSource::previousShiftId() const {
    return c_ ? c_->previousShiftId() : std::nullopt;
}

bool AggregateSupervisorSource::dieselReadFailed() const { return c_ && c_->dieselReadFailed(); }

void AggregateSupervisorSource::goTo(NavId destination) {
    if (auto* shell = registry_ ? registry_->tryFind<ShellController>() : nullptr) shell->goTo(destination);
}

void AggregateSupervisorSource::closeMeters(const QString& shiftId) {
    // Without a shift id there is no round to open, so the page is not routed to.
    if (shiftId.isEmpty()) return;
    if (auto* router = registry_ ? registry_->tryFind<PageRouter>() : nullptr)
        router->toNamed(Routes::closeMeters, shiftId);
}

void AggregateSupervisorSource::showMeterRecordFor(const Shift& shift, const QString& siteCode) {
    if (auto* shell = registry_ ? registry_->tryFind<ShellController>() : nullptr)
        shell->showMeterRecordFor(shiftSpanOf(shift), siteCode);
}

}  // namespace qrd
