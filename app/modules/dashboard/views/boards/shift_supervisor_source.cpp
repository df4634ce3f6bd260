#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"

#include "app/core/reactive/registry.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"

namespace qrd {

AggregateSupervisorSource::AggregateSupervisorSource(const DashboardAggregate& aggregate, Observed observed,
                                                     std::function<std::optional<QString>()> siteCode)
    : a_(aggregate), o_(observed), siteCode_(std::move(siteCode)) {}

AggregateSupervisorSource::~AggregateSupervisorSource() = default;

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
            if (!site || site->code.isEmpty()) return std::nullopt;
            return site->code;
        });
    source->c_ = &c;
    source->registry_ = registry ? registry : &Registry::instance();
    source->watchSync();
    return source;
}

void AggregateSupervisorSource::watchSync() {
    SyncService* sync = registry_ ? registry_->tryFind<SyncService>() : nullptr;
    if (!sync) return;
    syncWatch_ = std::make_unique<QObject>();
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
    return sync && sync->state() == SyncState::offline;
}

bool AggregateSupervisorSource::hasSync() const {
    return registry_ && registry_->tryFind<SyncService>() != nullptr;
}

void AggregateSupervisorSource::syncNow() {
    if (SyncService* sync = registry_ ? registry_->tryFind<SyncService>() : nullptr) sync->syncNow();
}

}  // namespace qrd
