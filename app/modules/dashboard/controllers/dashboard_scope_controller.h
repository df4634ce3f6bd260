#pragma once
// The dashboard's page controller: the board's filter, validated on every
// change, the clock, the scope's records in observable lists (the mirror
// first, then the server), refreshes on a timer while the page shows with
// re-entry coalesced, the shell's site and section kept in step, and stop
// resumes. It hosts the dashboard aggregate, so every figure of the boards
// is worked out from its lists (`aggregate()`).
//
// One instance lives for the run (the dashboard binding registers it
// permanently, with the shell's clock); `active` follows the page.
//
//   auto& dash = Registry::instance().find<DashboardScopeController>();
//   dash.revision.watch(this, [this](qint64) { repaint(); });
//   dash.apply(dash.filter().copyWith({.scope = DashboardScope::week}));
#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shell/shell_filter.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/dashboard/dashboard_filter.h"
#include "app/modules/dashboard/dashboard_scope.h"
#include "app/modules/downtime/downtime_writer.h"
#include "app/records/records.h"

namespace qrd {

class AuthService;
class Preferences;
class Registry;
class ShellController;
class SyncService;
struct Query;

// What the controller is built with; every part left empty takes the program's own.
struct DashboardScopeSeams {
    // Where the shell, the session, the sync service, the preferences and the
    // refresh preference are found.
    Registry* registry = nullptr;
    Scheduler* scheduler = nullptr;
    // Stores a resumed stop; none: the BrickDowntimeWriter.
    std::shared_ptr<DowntimeWriter> writer{};
};

class DashboardScopeController final : public QObject {
public:
    static inline const QString kFilterKey = QStringLiteral("dash.filter");
    static inline const QString kVariantKey = QStringLiteral("dash.variant");
    static inline const QString kOfflineNotice =
        QStringLiteral("Showing the last synced copy; could not reach the server.");
    static inline const QString kNotResumed = QStringLiteral(
        "Not resumed. That time falls in a shift that is not taking captures -- sent up, signed off, or not "
        "started -- or this account cannot capture here.");
    static inline const QString kNotSaved = QStringLiteral("Could not save the change. ");
    // How long reference rows count as pending while the first sync runs.
    static constexpr qint64 kReferenceWaitSeconds = 60;
    // Page sizes of the server reads.
    static constexpr int kShiftPage = 200;
    static constexpr int kStopPage = 1000;
    static constexpr int kStopShiftPage = 100;
    static constexpr int kPostingPage = 50;
    static constexpr int kPlanPage = 500;
    static constexpr int kLedgerPage = 1000;
    // Multi-day windows read their shifts' rows this many at a time.
    static constexpr int kHistoryBatch = 3;

    // `clock` is the shell's clock observable (local time); it outlives the controller.
    explicit DashboardScopeController(const Observable<QDateTime>& clock, DashboardScopeSeams seams = {});
    ~DashboardScopeController() override;

    // The clock this controller follows (the binding replaces a controller
    // bound to another); none once that clock has gone, whatever took its place.
    const Observable<QDateTime>* clockSource() const { return clockGone_ ? nullptr : &clock_; }

    // ---- the board's filter and the clock ----------------------------------
    Observable<DashboardFilter> filter;
    Observable<Instant> nowRx;
    Observable<Instant> hourNowRx;
    Observable<Instant> quarterNowRx;
    Observable<bool> hourYoungRx;
    // The refresh preference's own `seconds`; 0: no timed refresh.
    Observable<int>& refreshSeconds;
    // The dashboard page is showing.
    Observable<bool> active{false};

    // ---- reference rows (the mirror's, every site's) -------------------------
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<Material>> materials;
    Observable<QList<SiteFactors>> factors;
    Observable<QList<TruckClassFactor>> truckFactors;
    Observable<QList<MachineFactor>> machineFactors;
    Observable<QList<SiteBreak>> siteBreaks;

    // ---- the scope's rows ----------------------------------------------------
    // The site's shifts that start inside the window, oldest first.
    Observable<QList<Shift>> shifts;
    Observable<QList<Shift>> recentShifts;
    Observable<QList<Shift>> stopShifts;
    Observable<QList<ProductionTransaction>> tx;
    Observable<QList<LogsheetLine>> lines;
    Observable<QList<LogsheetLine>> retiredLines;
    Observable<QList<MachineShiftHours>> hours;
    Observable<QList<Rollover>> rollovers;
    Observable<QList<MachineMeterReading>> readings;
    Observable<QList<Downtime>> stops;
    Observable<QList<ProductionPlan>> plans;
    Observable<QList<UserSite>> postings;
    Observable<QList<DieselTank>> dieselTanks;
    Observable<QList<DieselSheet>> dieselSheets;
    Observable<QList<DieselMovement>> dieselMoves;

    // ---- load, sync and page state ------------------------------------------
    Observable<qint64> revision{0};
    Observable<bool> dieselReadFailed{false};
    Observable<bool> refreshing{false};
    Observable<std::optional<QString>> notice;
    // End of the last refresh that reached the server.
    Observable<std::optional<Instant>> refreshedAt;
    // Since when only the local copy has been shown.
    Observable<std::optional<Instant>> staleSince;
    // End of the last server refresh per site code.
    Observable<QMap<QString, Instant>> syncedAtBySite;
    Observable<ScopeLoad> scopeLoad;
    Observable<bool> scopeLoading{false};
    Observable<bool> referencePending{false};
    Observable<int> pendingWrites{0};
    // The sync service's newest refusal, once its refused count rose.
    Observable<std::optional<QString>> rejectionNotice;
    // Why the last resume failed.
    Observable<std::optional<QString>> resumeError;
    // Stops whose resume is being saved.
    Observable<QSet<QString>> resuming;

    // ---- life cycle -----------------------------------------------------------
    // The clock step, the workers, the restore of the stored filter.
    void onInit();
    // Cancels the timer and every worker; a second call does nothing.
    void onClose();

    // ---- operations ----------------------------------------------------------
    // Validates the filter and takes it when it differs; remembers each
    // board's last filter and stores the result.
    void apply(const DashboardFilter& requested);
    // The reference rows and the scope, from the mirror and (online) the
    // server. A call while one runs asks for one more run afterwards.
    QFuture<void> refresh();
    // The cached history dropped, then a refresh.
    QFuture<void> refreshNow();
    // `pendingWrites` from the repository's queue.
    void refreshPending();
    // Resumes an open stop at `at` (the later of it and the stop's start).
    QFuture<void> resumeStop(const Downtime& stop, const Instant& at, const std::optional<QString>& resolution);
    void setRefreshSeconds(int seconds);

    // ---- getters -------------------------------------------------------------
    Instant now() const;
    Instant hourNow() const;
    Instant quarterNow() const;
    bool hourYoung() const;
    DashboardVariant variant() const { return filter().variant(); }
    QList<DashboardVariant> variants() const;
    QList<RoleGrant> grants() const;
    std::optional<Site> siteRow() const { return siteRowOf(filter()); }
    QString siteId() const;
    ShiftSpec spec() const { return specOf(siteRow()); }
    ShiftWindow window() const;
    std::optional<QString> section() const;
    QString filterKey() const;
    QList<Site> roster() const;
    // Ready while a site is open to the user on this board; else loading
    // while the reference rows are pending, closed when site rows exist, and
    // none without any.
    RosterState rosterState() const;
    // The board's policy for the filter's board and site.
    BoardPolicy policy() const;
    // The sections the board offers: every line's block, trimmed (case
    // kept), without repeats, in code-unit order.
    QStringList sectionsInWindow() const;
    std::optional<QStringList> allowedSiteCodes() const;
    std::optional<QString> userId() const;
    int rejectedWrites() const;
    bool canApprove() const;
    bool mayOpenShift() const;
    bool holdsCapture() const;
    bool holdsCaptureAt(const QString& siteId) const;
    bool canApproveAt(const QString& siteId) const;
    bool mayOpenShiftAt(const QString& siteId) const;
    bool fleetPending(const std::optional<QString>& machineId) const;
    std::optional<QDateTime> lastSyncedAt() const;
    QString readKey() const { return readKeyOf(filter()); }
    QString readKeyOf(const DashboardFilter& f) const;
    const QHash<QString, Machine>& machineById() const { return machineById_; }
    const QHash<QString, Material>& materialById() const { return materialById_; }
    const std::optional<QString>& previousShiftId() const { return previousShiftId_; }
    // The built-in site of that code, case ignored.
    static std::optional<MineSite> mineSiteFor(const QString& code);
    static bool isSettledHistory(const Shift& shift, const Instant& now, const ShiftSpec& spec) {
        return dashboard_scope::isSettledHistory(shift, now, spec);
    }

    // The figures over this controller's lists.
    const DashboardAggregate& aggregate() const { return aggregate_; }
    // The aggregate's host: this controller's lists and getters.
    const AggregateHost& host() const;

    // ---- the read, open for the tests ---------------------------------------
    // One pass of the scope read: from the mirror only (`local`), or from the
    // server, whose rows land in the mirror. Gives the read key it served.
    QFuture<std::optional<QString>> readScope(bool local, std::optional<QString> remoteKey = std::nullopt);
    // The reference rows from the mirror.
    void readReference();
    // Puts a stop's newer copy in `stops` (removes it when voided).
    void patchStop(const Downtime& stop);
    // How many shifts the last multi-day read took from the cache and read anew.
    int historyHits() const { return hits_; }
    int historyMisses() const { return misses_; }
    QStringList cachedShiftIds() const { return historyCache_.keys(); }

private:
    class Host;
    struct ReadPass;

    // Lookups and rules.
    AuthService* auth() const;
    SyncService* sync() const;
    ShellController* shell() const;
    Preferences* preferences() const;
    bool online() const;
    std::optional<Site> siteRowOf(const DashboardFilter& f) const;
    ShiftSpec specOf(const std::optional<Site>& site) const;
    std::optional<Site> siteOfCode(const std::optional<QString>& code) const;
    DashboardFilter initialFilter() const;
    DashboardFilter validated(const DashboardFilter& f) const;
    void persist(bool boardChanged);
    void reconcileShell();
    void reconcileShellNow();

    // Workers.
    void onClock(const QDateTime& at);
    void onKeyInputs();
    void onShellFilter(const ShellFilter& shellFilter);
    void onActive(bool shown);
    void onScopeMoved(const DashboardFilter& moved);
    void onHourTurn();
    void restore();
    void syncSiteChoices();
    void assignSiteChoices(const QList<MineSite>& choices);
    void rereadReference();
    void describeRejection();

    // Refresh.
    QFuture<void> runRefresh();
    QFuture<void> probeRemote();
    void restartTimer();
    void tick();
    bool windowSettled() const;
    void recomputeReferencePending();
    void setLoad(const QString& key, ScopePhase phase);
    void recomputeScopeLoading();

    // The read (dashboard_scope_read.cpp).
    // Plain rows are paged by id; ledger rows by `dashboard_scope::ledgerId`.
    template <class R, class KeyOf = QString (*)(const R&)>
    QFuture<QList<R>> fetch(bool local, const Query& query, int pageSize, KeyOf keyOf = &idOf<R>);
    template <class R>
    static QString idOf(const R& row) { return row.id; }
    template <class R>
    QFuture<QList<R>> ledger(bool local, const Query& query);
    QFuture<ShiftRows> rowsOf(std::shared_ptr<ReadPass> pass, const Shift& shift);
    QFuture<void> readRowsInBatches(std::shared_ptr<ReadPass> pass, QList<Shift> order, qsizetype from);
    QFuture<QList<Downtime>> readStops(std::shared_ptr<ReadPass> pass);
    std::optional<QString> finishPass(std::shared_ptr<ReadPass> pass);
    template <class R, class Fields>
    bool assignIfChanged(const QString& label, Observable<QList<R>>& target, const QList<R>& rows, Fields fields);

    // The window and its key for the filter, spec and hour they were worked
    // out for: the figures ask for them on every read of a memo, and each
    // working-out reads the zone's rules several times over.
    struct WindowMemo {
        DashboardFilter filter;
        ShiftSpec spec;
        Instant hour;
        ShiftWindow window;
        std::optional<QString> keySite{};
        QString key{};
    };
    WindowMemo& windowMemo() const;
    mutable std::optional<WindowMemo> windowMemo_;

    const Observable<QDateTime>& clock_;
    DashboardScopeSeams seams_;
    Registry& registry_;
    Scheduler& scheduler_;
    std::shared_ptr<DowntimeWriter> writer_;
    std::unique_ptr<Host> host_;
    DashboardAggregate aggregate_;
    Workers workers_;
    Workers timer_;
    bool closed_ = false;
    bool inited_ = false;
    bool clockGone_ = false;

    QHash<QString, Machine> machineById_;
    QHash<QString, Material> materialById_;
    std::optional<QString> previousShiftId_;
    QHash<QString, ShiftRows> historyCache_;
    int hits_ = 0;
    int misses_ = 0;
    QHash<QString, quint64> signatures_;
    QMap<DashboardVariant, DashboardFilter> boardMemory_;
    bool inFlight_ = false;
    bool again_ = false;
    bool readOnReturn_ = false;
    bool referenceRead_ = false;
    std::optional<Instant> referenceWaitSince_;
    std::optional<QString> shellSite_;
    std::optional<QString> shellSection_;
    bool fromShell_ = false;
    bool reconcileQueued_ = false;
    QElapsedTimer phaseWatch_;
    // What _onKeyInputs saw last.
    QString lastKey_;
    QString lastSiteId_;
    std::optional<DashboardFilter> lastFilter_;
    // What _onScopeMoved saw last.
    std::optional<DashboardFilter> movedFrom_;
    int rejectionsSeen_ = 0;
};

}  // namespace qrd
