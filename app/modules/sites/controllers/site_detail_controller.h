#pragma once
// The site detail page's controller: everything the page shows about one
// pit. The reference lists (every site's sites, machines, factors, breaks,
// tanks, duties, materials, truck class factors and postings) come from the
// mirror at once and are then refreshed from the server; the pit's ledger
// window (the month's and the last seven production days' shifts, those
// days' transactions, the plans, the stops and the last meter readings) is
// read from the server page by page and merged in by id. The overview of
// the pit is computed once per change of its inputs, not once per redraw.
//
// It writes no record and has no realtime watcher and no timer: it reads
// when the chosen site changes (open) and when the page asks (hydrate with
// force). A read that could not reach the server says so in `error` and
// `serverFailed`, and `ledgerPending` / `ledgerUnread` tell the page when
// empty ledger figures prove nothing.
//
//   auto& detail = registry.find<SiteDetailController>();
//   detail.open(site);                 // mirror at once, then the server
//   detail.hydrate(true);              // the header's Refresh
//   std::optional<SiteOverview> o = detail.overview();
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/data/query.h"
#include "app/modules/sites/site_overview.h"
#include "app/records/diesel_tank.h"
#include "app/records/downtime.h"
#include "app/records/duty.h"
#include "app/records/machine.h"
#include "app/records/machine_last_reading.h"
#include "app/records/material.h"
#include "app/records/production_plan.h"
#include "app/records/production_transaction.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/site_break.h"
#include "app/records/site_factors.h"
#include "app/records/truck_class_factor.h"
#include "app/records/user_site.h"

namespace qrd {

class Registry;

class SiteDetailController : public QObject {
public:
    // The current local time; tests pin it.
    using Clock = std::function<QDateTime()>;

    // An unforced read of the same site runs again only this long after
    // the last complete one.
    static constexpr qint64 kThrottleSeconds = 120;
    // Bounds of the ledger reads: transaction pages (of 1000 rows), plan
    // rows and stop rows.
    static constexpr int kLoadPages = 40;
    static constexpr int kPlanLimit = 500;
    static constexpr int kStopLimit = 1000;
    static inline const QString kCouldNotReach =
        QStringLiteral("Showing what this device holds; could not reach the server.");

    // clock: none reads the system clock. registry: where the controller is
    // registered (none: the program's).
    explicit SiteDetailController(Clock clock = {}, Registry* registry = nullptr, QObject* parent = nullptr);
    ~SiteDetailController() override;

    // ---- state, in this order ---------------------------------------------
    const Clock clock;
    Observable<std::optional<QString>> siteId;
    Observable<bool> busy{true};         // the mirror is being read
    Observable<bool> refreshing{false};  // a server read runs
    Observable<std::optional<QString>> error;
    // Whole tables: every site's rows.
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<SiteFactors>> factors;
    Observable<QList<SiteBreak>> breaks;
    Observable<QList<DieselTank>> tanks;
    Observable<QList<Duty>> duties;
    Observable<QList<Material>> materials;
    Observable<QList<TruckClassFactor>> truckFactors;
    Observable<QList<UserSite>> postings;
    // The chosen site's window.
    Observable<QList<Shift>> shifts;
    Observable<QList<ProductionPlan>> plans;
    Observable<QList<ProductionTransaction>> loads;
    Observable<QList<Downtime>> stops;
    Observable<QList<MachineLastReading>> lastReadings;
    // False when the last server read of shifts or transactions stopped at
    // its page cap before the end.
    Observable<bool> loadsComplete{true};
    // False when the last server read of plans returned its whole limit.
    Observable<bool> plansComplete{true};
    Observable<bool> serverFailed{false};
    Observable<int> hydrations{0};  // successful server reads
    // The memoised results and the key they were computed under.
    QMap<QString, SiteOverview> memo;
    QString memoKey;
    // The instant of each site's last complete server read.
    QHash<QString, QDateTime> hydratedAt;

    static constexpr int kLists = 14;

    // ---- life cycle ---------------------------------------------------------
    // Registers the site worker (once) and, when a site is already chosen,
    // loads it.
    void onInit();
    // Shows the site: appended to `sites` when no row has its id, so the page
    // can show it before the mirror answers, then chosen. Choosing another
    // site clears the ledger lists and loads (through the site worker); its
    // server read runs whatever the throttle says, since the mirror alone
    // lacks the ledger rows read from the server before.
    void open(const Site& site);
    // The mirror, then an unforced server read. Finishes when both are done;
    // it never fails (a failure shows in `error` and `serverFailed`).
    QFuture<void> load();
    // The server read: the nine reference tables side by side, then the five
    // ledger reads one after the other, merged by id. Skipped without a site
    // or a repository, and (unless forced) within kThrottleSeconds of the
    // site's last complete read. Finishes when the read is done or skipped;
    // it never fails.
    QFuture<void> hydrate(bool force = false);
    // Every list from the mirror alone: the nine reference tables whole, then,
    // when the site is known, its ledger window. Throws what the mirror throws.
    void fromMirror();

    // ---- read-only properties ---------------------------------------------
    std::optional<Site> site() const;
    bool hasContent() const { return site().has_value(); }
    // The site's shift pattern; the default one (6, 12) without a site.
    ShiftSpec spec() const;
    // The site's overview, computed once per memo key; none without a site.
    std::optional<SiteOverview> overview();
    // The ledger is being read and nothing of it is held yet.
    bool ledgerPending() const;
    // The ledger's figures prove nothing: pending, or the last read failed
    // and nothing of it is held.
    bool ledgerUnread() const;
    // How many server reads run now.
    int readsRunning() const { return readsRunning_; }
    // How many times the overview was computed (not served from the memo).
    int overviewsComputed() const { return computed_; }

    // The revision of list i (in the order above, 0 = sites): raised on
    // every change of the list.
    quint64 revisionOf(int list) const { return revisions_.at(std::size_t(list)); }
    // The text the memo is keyed on now: the site, `hydrations`, the hour of
    // the clock, each list's revision and both completeness flags.
    QString currentKey() const;

    Registry& registry() const;

    // ---- the windows (pure) -------------------------------------------------
    // The start of tomorrow's production day: the day-start hour of the day
    // after the production day that holds `now`.
    static QDateTime tomorrowStart(const ShiftSpec& spec, const QDateTime& now);
    // The shift window: from the earlier of the last seven production days'
    // start and the 1st of the month (local midnight), to the later of the
    // 1st of next month and tomorrow's start.
    static std::pair<QDateTime, QDateTime> span(const ShiftSpec& spec, const QDateTime& now);
    // The instant in UTC, as ISO-8601 text.
    static QString iso(const QDateTime& t);
    static Query shiftQuery(const Site& site, const QDateTime& now);
    // The last seven production days' transactions.
    static Query loadQuery(const Site& site, const QDateTime& now);
    // Plans dated before the 1st of next month (local midnight, written
    // without a zone), newest first, at most kPlanLimit.
    static Query planQuery(const Site& site, const QDateTime& now);
    // The newest kStopLimit stops.
    static Query stopQuery(const Site& site);
    static Query readingQuery(const Site& site);

private:
    struct Read;

    QDateTime now() const;
    void onSiteChanged();
    void referenceFromMirror();
    void ledgerFromMirror(const Site& site);
    // One reference table from the server into the mirror; the future
    // finishes true when it was refreshed, false when it failed (logged).
    template <class R>
    QFuture<bool> refreshTable();
    // The ledger reads of one server read, one after the other.
    void readShifts(std::shared_ptr<Read> read);
    void readLoads(std::shared_ptr<Read> read);
    void readPlans(std::shared_ptr<Read> read);
    void readStops(std::shared_ptr<Read> read);
    void readReadings(std::shared_ptr<Read> read);
    void finishRead(std::shared_ptr<Read> read);
    void failRead(std::shared_ptr<Read> read, const QString& detail);
    void endRead(std::shared_ptr<Read> read);

    Registry* registry_;
    Workers workers_;
    bool initialised_ = false;
    int readsRunning_ = 0;
    int computed_ = 0;
    std::array<quint64, kLists> revisions_{};
};

namespace site_detail {

// Merges rows into a list by key: a row whose key the list holds replaces
// that row where it stands, a new key is appended; rows the list holds and
// `rows` lacks stay. Answers whether any row changed.
template <class R, class KeyOf>
bool mergeInto(QList<R>& list, const QList<R>& rows, KeyOf keyOf) {
    if (rows.isEmpty()) return false;
    QHash<QString, qsizetype> at;
    at.reserve(list.size() + rows.size());
    for (qsizetype i = 0; i < list.size(); ++i) at.insert(keyOf(list[i]), i);
    bool changed = false;
    for (const R& row : rows) {
        const QString key = keyOf(row);
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, list.size());
            list.append(row);
            changed = true;
        } else {
            // The mirror's row number is the device's, not the row's.
            R incoming = row;
            incoming.primaryKey = list[*it].primaryKey;
            if (!(list[*it] == incoming)) {
                list[*it] = std::move(incoming);
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace site_detail

}  // namespace qrd
