/*
 * Turns the dashboard controller's state into one plain value for the board to draw, and passes
 * the board's actions on to the controller, the shell or the sync service. A read fills the
 * scope's own fields first, stops there while the scope loads, and otherwise copies the
 * aggregate's results on top. Signals from the controller and the sync service are merged into a
 * single changed signal, which tells the board to read again. Services are looked up in the
 * registry at each action, and an action whose service is absent does nothing.
 */
#include "app/modules/dashboard/views/boards/mine_manager_figures.h"

#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

// The groups the machines view walks, in its order.
const QList<MachineBucket> kMachineGroups{MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt,
                                          MachineBucket::rd,      MachineBucket::dozers, MachineBucket::support};

}  // namespace

// Expects f.windowDays to be filled already, as its length picks the chart's data below. The
// stream narrows only the hour or day summaries; the tiles and the other cards get figures for all
// kinds whatever the chart shows.
void readFigures(const DashboardAggregate& a, std::optional<MaterialKind> stream, MachinesView view,
                 MineManagerFigures& f) {
    f.started = a.started();
    f.yesterday = a.yesterday();
    f.measuredAt = a.measuredAt();

    f.target = a.target();
    f.capacity = a.dayCapacityForCard();
    f.planSource = a.planSource();
    f.monthFactors = a.monthFactors();
    f.planDays = a.planDays();
    f.monthsWithoutRate = a.monthsWithoutRate();
    f.actualBcm = a.actualBcm();
    f.coalBcm = a.coalBcm();
    f.wasteBcm = a.wasteBcm();
    f.rehandleBcm = a.rehandleBcm();
    f.totalBcm = a.totalBcm();
    f.tcm = a.tcm();
    f.rolloverGain = a.rolloverGain();
    f.unknownMaterialBcm = a.unknownMaterialBcm();
    f.loads = a.loads();
    f.awaitingApproval = a.shiftsAwaitingApproval();
    f.elapsedUnsigned = a.elapsedUnsigned();
    f.achievement = a.achievement();
    for (MaterialKind k : {MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle})
        f.byKind.insert(k, a.achievementOf(k));

    // A window of 0 or 1 day fills the hours, and one of 2 to 7 days fills the days. From 8 days
    // on neither is read and both lists stay as they were passed in, so at most one of them is
    // filled here.
    const qsizetype n = f.windowDays.size();
    if (n <= 1) f.hours = a.hourSummariesFor(stream);
    else if (n <= 7) f.days = a.daySummariesFor(stream);

    f.productionMinutes = a.productionMinutes();
    f.engineeringMinutes = a.engineeringMinutes();
    f.pitStoppedMinutes = a.pitStoppedMinutes();
    f.loss = a.productionLoss();
    f.minutesByCategory = a.minutesByCategory();
    f.pitWideMinutesByCategory = a.pitWideMinutesByCategory();
    f.openStopsClockRelative = a.openStopsClockRelative();
    f.openStops = a.openStops();
    f.olderStops = a.unclosedOlder();
    f.fleetCounts = a.fleetCounts();
    f.availability = a.availabilityByBucket();
    f.utilisation = a.utilisationSettledByBucket();
    f.averageRate = a.averageRateByBucket();
    // The rows for single machines are read only for the view that lists them. In the classes view
    // both maps are left untouched, so code drawing that view cannot rely on them.
    if (view == MachinesView::machines) {
        for (MachineBucket b : kMachineGroups) {
            f.machineRows.insert(b, a.machineRowsIn(b));
            f.idleOnRegister.insert(b, a.idleOnRegister(b));
        }
    }

    f.dieselTotals = a.dieselTotals();
    f.dieselLph = a.dieselLph();
    f.dieselPerBcm = a.dieselPerBcm();
    f.dieselBurn = a.dieselBurn();
    f.dieselMedians = a.dieselMedians();
    f.dieselBurnMinHours = a.dieselBurnMinHours();
    f.dieselInsights = a.dieselInsightsNow();
    f.dieselHolders = a.dieselHolderLines();

    f.yesterdaySignature = a.yesterdaySignature();
    f.missingHours = a.missingHours();
}

ScopeBoardSource::ScopeBoardSource(DashboardScopeController& controller, Registry& registry,
                                   std::function<bool(NavId)> canOpen, QObject* parent)
    : MineManagerSource(parent), c_(controller), registry_(registry), canOpen_(std::move(canOpen)) {
    // Every value the board reads moves with one of these.
    for (const ObservableSignal* s :
         {c_.revision.signal(), c_.scopeLoading.signal(), c_.filter.signal(), c_.nowRx.signal(),
          c_.hourNowRx.signal(), c_.quarterNowRx.signal(), c_.pendingWrites.signal(), c_.rejectionNotice.signal(),
          c_.dieselReadFailed.signal(), c_.sites.signal(), c_.machines.signal()})
        connect(s, &ObservableSignal::changed, this, &MineManagerSource::changed);
    watchSync();
}

// Called from the constructor and looks for the service once, so a SyncService has to be
// registered before this source is made for its rejections to reach the board.
void ScopeBoardSource::watchSync() {
    SyncService* sync = registry_.tryFind<SyncService>();
    if (!sync) return;
    connect(sync->rejected.signal(), &ObservableSignal::changed, this, &MineManagerSource::changed);
}

// The order matters: the window days are set before readFigures, which branches on them, and the
// pending machines are gathered after it, since they come from the stop lists it fills.
MineManagerFigures ScopeBoardSource::figures(std::optional<MaterialKind> stream, MachinesView view) const {
    const DashboardAggregate& a = c_.aggregate();
    MineManagerFigures f;
    f.loading = c_.scopeLoading();
    f.filter = c_.filter();
    f.section = c_.section();
    f.window = c_.window();
    f.spec = c_.spec();
    f.windowDays = a.windowDays();
    f.live = a.isLive();
    f.now = c_.now();
    f.hourNow = c_.hourNow();
    // Without a site row the code keeps its start value.
    if (const std::optional<Site> site = c_.siteRow()) f.siteCode = site->code;
    f.pendingWrites = c_.pendingWrites();
    f.rejectedWrites = c_.rejectedWrites();
    f.rejectionNotice = c_.rejectionNotice();
    f.dieselReadFailed = c_.dieselReadFailed();
    // While loading, the caller gets the filter, window, clock and write state, and each figure
    // below keeps its default. Those defaults are not results, so loading has to be checked before
    // a zero is shown as one.
    if (f.loading) return f;

    readFigures(a, stream, view, f);
    f.machines = c_.machineById();
    // Stops without a machine are passed over. A machine with both an open and an older stop is
    // entered once, as inserting the same id again changes nothing.
    for (const QList<Downtime>* stops : {&f.openStops, &f.olderStops}) {
        for (const Downtime& d : *stops)
            if (d.machineId && c_.fleetPending(d.machineId)) f.pendingMachines.insert(*d.machineId);
    }

    return f;
}

// Points into the controller, so it is valid only as long as the controller lives.
const Observable<Instant>* ScopeBoardSource::clock() const { return &c_.nowRx; }

// A function given at construction decides alone, and the shell is not asked even when it says no.
// Without either, the page counts as closed.
bool ScopeBoardSource::canOpen(NavId id) const {
    if (canOpen_) return canOpen_(id);
    auto* shell = registry_.tryFind<ShellController>();
    return shell && shell->isVisible(id);
}

// None means there is no auth service, which differs from a refusal: the board leaves opening
// reports to the shell in that case, but treats confirming as not permitted.
std::optional<bool> ScopeBoardSource::can(const QString& permission) const {
    auto* auth = registry_.tryFind<AuthService>();
    if (!auth) return std::nullopt;
    return auth->can(permission);
}

// Lets a caller tell beforehand whether syncNow would reach a service, since that call gives no
// sign when there is none.
bool ScopeBoardSource::hasSync() const { return registry_.tryFind<SyncService>() != nullptr; }

void ScopeBoardSource::apply(const DashboardFilter& filter) { c_.apply(filter); }

// The hour is converted to local time before it is handed over, so the shell receives a local date
// and time and not the instant itself.
void ScopeBoardSource::showLogsheetFor(const Instant& hour, const QString& siteCode) {
    if (auto* shell = registry_.tryFind<ShellController>()) shell->showLogsheetFor(hour.toLocal().toQDateTime(), siteCode);
}

void ScopeBoardSource::goTo(NavId id) {
    if (auto* shell = registry_.tryFind<ShellController>()) shell->goTo(id);
}

void ScopeBoardSource::showShifts() {
    if (auto* shell = registry_.tryFind<ShellController>()) shell->showShifts();
}

void ScopeBoardSource::showReport() {
    if (auto* shell = registry_.tryFind<ShellController>()) shell->showReport();
}

void ScopeBoardSource::syncNow() {
    if (auto* sync = registry_.tryFind<SyncService>()) sync->syncNow();
}

}  // namespace qrd
