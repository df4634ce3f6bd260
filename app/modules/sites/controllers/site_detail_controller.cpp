/*
 * Fills one pit's lists in two passes, first from the local mirror and then from the server, and
 * derives the cached overview from them. A change of siteId drives it: the worker empties the
 * ledger lists and calls load, which publishes mirror rows at once and hands over to hydrate. A
 * server read is a chain of callbacks sharing one Read: reference tables first, then five ledger
 * steps, each started by the answer of the step before. Ledger rows wait in the Read until
 * finishRead merges them, so a read that fails in an earlier step leaves the ledger lists as they
 * were.
 */
#include "app/modules/sites/controllers/site_detail_controller.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPromise>
#include <memory>

#include "app/core/instant.h"
#include "app/core/perf.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/remote_provider.h"
#include "brick/registry.h"

namespace qrd {

namespace {

// The first label marks failures of the mirror half, the second those of the server half, so a log
// line tells which pass broke.
const QString kLoadArea = QStringLiteral("site detail load");
const QString kHydrateArea = QStringLiteral("site detail hydrate");

template <class R>
QString idOf(const R& r) {
    return r.id;
}
// Readings are keyed by machine, not by row id: a newer reading takes the place of the machine's
// older one instead of standing beside it.
QString readingKey(const MachineLastReading& r) { return r.machineId; }

// The backend's name for the table. The write queue is asked by this name and queuedBefore is
// keyed by it, so both must come from here to match.
template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

// The mirror's rows that the query selects, read without the server.
template <class R>
QList<R> mirrorRows(const Query& query = {}) {
    // Takes the result on the spot, with no callback, which lets load fill the lists before it
    // returns. A failed read throws here, and the callers up the chain catch it.
    return resultOf(AppRepository::instance().get<R>(ReadPolicy::localOnly, query));
}

// Merges the rows into the observable list; its watchers hear of it once,
// and only when a row changed.
template <class R, class KeyOf>
void mergeList(Observable<QList<R>>& list, const QList<R>& rows, KeyOf keyOf) {
    // An empty answer removes nothing, and neither does a shorter one: merging replaces and
    // appends, so a row the server no longer returns stays until the list is set again from the
    // mirror.
    if (rows.isEmpty()) return;
    QList<R> merged = list.get();
    // Works on a copy so that the comparison is done before mutate is reached. With a, b held and
    // a changed b and a new c arriving, the list becomes a, b (new), c, in that order.
    if (site_detail::mergeInto(merged, rows, keyOf)) list.mutate([&](QList<R>& held) { held = std::move(merged); });
}

// The rows without those whose writes wait on this device: the list keeps
// the device's copy of them, as the mirror does.
template <class R>
QList<R> withoutQueued(const QList<R>& rows, const QSet<QString>& queued) {
    if (queued.isEmpty()) return rows;
    QList<R> out;
    out.reserve(rows.size());
    for (const R& r : rows) {
        // With rows a, b, c and b queued, only a and c go on to the merge; the held b survives
        // because the merge leaves alone what it isn't given.
        if (!queued.contains(r.id)) out.append(r);
    }
    return out;
}

// One ledger table read from the backend page by page through the
// repository's remote provider, straight out: nothing is mirrored.
template <class R>
QFuture<paged_read::Paged<R>> pagedRead(const Query& query, std::optional<int> maxPages) {
    // Without a backend this throws at the call itself and not through the future, which is one
    // reason the callers wrap the call in a try as well as handling a failed future.
    RemoteProvider* provider = AppRepository::instance().remote();
    if (!provider) throw StateError("This repository has no backend to read from.");
    auto fetch = [provider](const Query& page) {
        const auto& remote = brick::supabaseMappings().get<R>();
        return provider->fetch(remote, page).then([](const QList<QJsonObject>& rows) {
            const auto& remote = brick::supabaseMappings().get<R>();
            QList<R> out;
            out.reserve(rows.size());
            for (const auto& row : rows) out.append(remote.fromSupabase(row));
            return out;
        });
    };
    // Pages follow the id column, and idOf reads the same value from a decoded row. An empty
    // maxPages sets no page cap; with one, the result's complete flag tells whether the end was
    // reached.
    return paged_read::readAllById<R>(query, fetch, idOf<R>, QStringLiteral("id"), true, maxPages);
}

}  // namespace

// One server read: its site and "now", what each ledger read gave, and the
// queue's waiting rows taken before it began.
struct SiteDetailController::Read {
    // Site and time are fixed when the read starts, so the queries of all its steps describe the
    // same window even if midnight or a change of site comes in between.
    Site site;
    QDateTime now;
    QElapsedTimer timer;
    QPromise<void> promise;
    // Set once by endRead. It keeps a second ending from lowering the running count again or
    // finishing the promise twice.
    bool ended = false;
    // Counts answers, not successes: a failed reference table lowers it too, or the ledger steps
    // would never start.
    int referencesLeft = 0;
    QList<Shift> shifts;
    bool shiftsComplete = false;
    QList<ProductionTransaction> loads;
    bool loadsComplete = false;
    QList<ProductionPlan> plans;
    QList<Downtime> stops;
    QList<MachineLastReading> readings;
    // Needed beside the queue's state at the end: a write sent while the read ran has left the
    // queue by then, yet the fetched rows may still show the value from before it.
    QHash<QString, QSet<QString>> queuedBefore;  // by backend table
};

SiteDetailController::SiteDetailController(Clock clockFn, Registry* registry, QObject* parent)
    : QObject(parent),
      clock(clockFn ? std::move(clockFn) : Clock([] { return QDateTime::currentDateTime(); })),
      registry_(registry),
      workers_(Scheduler::system(), QStringLiteral("site detail")) {
    // Every change of a list raises its revision, whoever made it: the memo
    // key moves with it even when no length does.
    const std::array<const ObservableSignal*, kLists> sources{
        sites.signal(),        machines.signal(), factors.signal(),  breaks.signal(),       tanks.signal(),
        duties.signal(),       materials.signal(), truckFactors.signal(), postings.signal(), shifts.signal(),
        plans.signal(),        loads.signal(),    stops.signal(),    lastReadings.signal()};
    // The position in the array is the index revisionOf takes: 0 is sites, 9 is shifts, 13 is
    // lastReadings. A list added to the page must join the array and raise kLists, or its changes
    // won't reach the memo key.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        connect(sources[i], &ObservableSignal::changed, this, [this, i] { ++revisions_[i]; });
    }
}

SiteDetailController::~SiteDetailController() = default;

Registry& SiteDetailController::registry() const { return registry_ ? *registry_ : Registry::instance(); }

// The windows are cut on local calendar days, so a clock that answers in UTC is converted first.
// In a zone two hours ahead, 22:30 UTC is 00:30 of the next day, which can also be the next month.
QDateTime SiteDetailController::now() const { return clock().toLocalTime(); }

// ---- life cycle -------------------------------------------------------------

void SiteDetailController::onInit() {
    // A second onInit must not add a second worker, or one change of site would load twice.
    if (!initialised_) {
        initialised_ = true;
        workers_.ever(siteId, [this](const std::optional<QString>&) { onSiteChanged(); });
    }
    if (siteId()) load();
}

// Also runs when the site is cleared. The lists then stay empty, since fromMirror finds no site
// for the ledger and hydrate returns at once.
void SiteDetailController::onSiteChanged() {
    // No real key is empty, because currentKey joins its parts with separators, so the next
    // overview call is certain to drop the memo.
    memoKey.clear();
    // The ledger lists start again from the mirror, which lacks the shifts
    // and loads the server read page by page: a site shown again reads the
    // server again rather than show the mirror's part as the whole.
    if (siteId()) hydratedAt.remove(*siteId());
    // Emptied before load, so the other pit's rows are gone even if the mirror read then throws. A
    // server read still running for that pit is turned away in finishRead.
    loads.set({});
    shifts.set({});
    plans.set({});
    stops.set({});
    lastReadings.set({});
    load();
}

void SiteDetailController::open(const Site& site) {
    bool held = false;
    // A row already held wins over the one passed in, even if the two differ; the mirror and the
    // server keep it up to date.
    for (const Site& s : sites()) held = held || s.id == site.id;
    if (!held) sites.mutate([&](QList<Site>& list) { list.append(site); });
    // Chosen last, because site() looks the id up in the list: whoever reacts to the change must
    // already find the row there.
    siteId.set(site.id);
}

QFuture<void> SiteDetailController::load() {
    busy.set(true);
    error.set(std::nullopt);
    serverFailed.set(false);
    // Without a repository the lists stay as they are and no error is shown; the page just stops
    // being busy.
    if (!AppRepository::isConfigured()) {
        busy.set(false);
        return readyFuture();
    }
    try {
        fromMirror();
    } catch (...) {
        const QString detail = Guard::currentDetail();
        // A mirror that can't be read ends the load here, with no server read after it. The future
        // still finishes normally, so callers must look at the flags.
        serverFailed.set(true);
        error.set(kCouldNotReach);
        logLine(kLoadArea, detail);
        busy.set(false);
        return readyFuture();
    }
    // Lowered before the server read starts, so the page can show the mirror's rows while only
    // refreshing stays true.
    busy.set(false);
    return hydrate(false);
}

// ---- the mirror ---------------------------------------------------------------

void SiteDetailController::referenceFromMirror() {
    // Each list is set by itself, so a throw partway leaves the earlier lists new and the later
    // ones old.
    sites.set(mirrorRows<Site>());
    machines.set(mirrorRows<Machine>());
    factors.set(mirrorRows<SiteFactors>());
    breaks.set(mirrorRows<SiteBreak>());
    tanks.set(mirrorRows<DieselTank>());
    duties.set(mirrorRows<Duty>());
    materials.set(mirrorRows<Material>());
    truckFactors.set(mirrorRows<TruckClassFactor>());
    postings.set(mirrorRows<UserSite>());
}

void SiteDetailController::ledgerFromMirror(const Site& at) {
    // One time serves all the windows, and the queries are the ones the server read uses, so both
    // passes cover the same span.
    const QDateTime t = now();
    shifts.set(mirrorRows<Shift>(shiftQuery(at, t)));
    plans.set(mirrorRows<ProductionPlan>(planQuery(at, t)));
    loads.set(mirrorRows<ProductionTransaction>(loadQuery(at, t)));
    stops.set(mirrorRows<Downtime>(stopQuery(at)));
    lastReadings.set(mirrorRows<MachineLastReading>(readingQuery(at)));
}

void SiteDetailController::fromMirror() {
    referenceFromMirror();
    // The order matters: site() searches the sites list that was filled just before. If the id
    // isn't among those rows, the ledger lists are left untouched.
    if (const std::optional<Site> at = site()) ledgerFromMirror(*at);
}

// ---- the server ---------------------------------------------------------------

template <class R>
QFuture<bool> SiteDetailController::refreshTable() {
    // Used only to name the table in the log.
    const QString type = brick::sqliteMappings().get<R>().recordType();
    QFuture<QList<R>> refreshed;
    // A refresh can throw before it returns a future. Turning that into a failed future leaves a
    // single path for failures, and the caller always gets an answer to count.
    try {
        refreshed = RemoteAuthoritative(AppRepository::instance()).refresh<R>(idOf<R>);
    } catch (...) {
        refreshed = failedFuture<QList<R>>(std::current_exception());
    }
    // QPromise can't be copied, so the callback holds it through a shared pointer, which also
    // keeps it alive after this method returns.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    QFuture<bool> out = answer->future();
    whenFinished(
        this, refreshed,
        [answer, type](QFuture<QList<R>> done) {
            bool ok = true;
            try {
                resultOf(done);
            } catch (...) {
                ok = false;
                logLine(QStringLiteral("site detail refresh ") + type, Guard::currentDetail());
            }
            answer->addResult(ok);
            answer->finish();
        },
        QStringLiteral("site detail refresh"));
    return out;
}

QFuture<void> SiteDetailController::hydrate(bool force) {
    const std::optional<Site> at = site();
    if (!at || !AppRepository::isConfigured()) return readyFuture();
    const QDateTime t = now();
    if (!force) {
        auto last = hydratedAt.constFind(at->id);
        // With a last read at 10:00:00, a call at 10:01:59 is 119,000 ms later and is skipped,
        // while one at 10:02:00 runs. Only complete reads are recorded, so a failed or capped one
        // doesn't hold back the next.
        if (last != hydratedAt.constEnd() && last->msecsTo(t) < kThrottleSeconds * 1000) return readyFuture();
    }
    auto read = std::make_shared<Read>();
    read->site = *at;
    read->now = t;
    read->timer.start();
    read->promise.start();
    // Taken before anything can fail: failRead below finishes the promise at once, and the caller
    // then receives a future that is already done.
    QFuture<void> done = read->promise.future();
    // A count and not a flag, since a forced read can start while another still runs.
    ++readsRunning_;
    refreshing.set(true);
    try {
        RemoteAuthoritative ra(AppRepository::instance());
        for (const QString& table : {tableOf<Shift>(), tableOf<ProductionTransaction>(), tableOf<ProductionPlan>(),
                                     tableOf<Downtime>()}) {
            read->queuedBefore.insert(table, ra.queuedRowIds(table));
        }
    } catch (...) {
        failRead(read, Guard::currentDetail());
        return done;
    }

    // The nine reference tables side by side; one that fails is logged and
    // keeps its rows, and the read goes on.
    const QList<std::function<QFuture<bool>()>> references{
        [this] { return refreshTable<Site>(); },          [this] { return refreshTable<Machine>(); },
        [this] { return refreshTable<SiteFactors>(); },   [this] { return refreshTable<SiteBreak>(); },
        [this] { return refreshTable<DieselTank>(); },    [this] { return refreshTable<Duty>(); },
        [this] { return refreshTable<Material>(); },      [this] { return refreshTable<TruckClassFactor>(); },
        [this] { return refreshTable<UserSite>(); }};
    // Set to the full number before the first table starts, so no early answer can bring it to
    // zero while others have yet to begin.
    read->referencesLeft = int(references.size());
    auto afterReferences = [this, read] {
        // The lists from the mirror, which now holds the server's rows and
        // still holds the rows whose writes wait in the queue (a site saved
        // offline, a break just added): the server's answer alone lacks them.
        try {
            referenceFromMirror();
        } catch (...) {
            failRead(read, Guard::currentDetail());
            return;
        }
        readShifts(read);
    };
    for (const auto& start : references) {
        whenFinished(
            this, start(),
            [read, afterReferences](QFuture<bool>) {
                if (--read->referencesLeft == 0) afterReferences();
            },
            kHydrateArea);
    }
    return done;
}

// Runs next(value) once the future has its value; a failure ends the read.
template <class T, class Next>
static void afterStep(SiteDetailController* self, QFuture<T> future, Next next,
                      std::function<void(const QString&)> fail) {
    whenFinished(
        self, future,
        [next = std::move(next), fail = std::move(fail)](QFuture<T> done) mutable {
            // The value is carried out of the try so that next runs outside it. An exception from
            // next is therefore not reported as a failed read by this helper; a step that can
            // throw needs its own try.
            std::optional<T> value;
            try {
                value = resultOf(done);
            } catch (...) {
                fail(Guard::currentDetail());
                return;
            }
            next(std::move(*value));
        },
        kHydrateArea);
}

// Shifts are read without a page cap. The try covers what is thrown while the request is built,
// such as an invalid window time or an absent backend, and the failure callback covers what goes
// wrong later.
void SiteDetailController::readShifts(std::shared_ptr<Read> read) {
    QFuture<paged_read::Paged<Shift>> f;
    try {
        f = pagedRead<Shift>(shiftQuery(read->site, read->now), std::nullopt);
    } catch (...) {
        return failRead(read, Guard::currentDetail());
    }
    afterStep(
        this, f,
        [this, read](paged_read::Paged<Shift> page) {
            read->shifts = std::move(page.rows);
            read->shiftsComplete = page.complete;
            readLoads(read);
        },
        [this, read](const QString& d) { failRead(read, d); });
}

// Stops after kLoadPages pages, 40 of 1000 rows or 40,000 transactions at most. A capped answer is
// no failure: its rows are kept, complete is false, and the chain goes on.
void SiteDetailController::readLoads(std::shared_ptr<Read> read) {
    QFuture<paged_read::Paged<ProductionTransaction>> f;
    try {
        f = pagedRead<ProductionTransaction>(loadQuery(read->site, read->now), kLoadPages);
    } catch (...) {
        return failRead(read, Guard::currentDetail());
    }
    afterStep(
        this, f,
        [this, read](paged_read::Paged<ProductionTransaction> page) {
            read->loads = std::move(page.rows);
            read->loadsComplete = page.complete;
            readPlans(read);
        },
        [this, read](const QString& d) { failRead(read, d); });
}

// The query carries its own limit, so one request is enough and no paging is needed. finishRead
// later judges completeness from the number of rows.
void SiteDetailController::readPlans(std::shared_ptr<Read> read) {
    QFuture<QList<ProductionPlan>> f;
    try {
        f = AppRepository::instance().get<ProductionPlan>(ReadPolicy::awaitRemote, planQuery(read->site, read->now));
    } catch (...) {
        return failRead(read, Guard::currentDetail());
    }
    afterStep(
        this, f,
        [this, read](QList<ProductionPlan> rows) {
            read->plans = std::move(rows);
            readStops(read);
        },
        [this, read](const QString& d) { failRead(read, d); });
}

void SiteDetailController::readStops(std::shared_ptr<Read> read) {
    QFuture<QList<Downtime>> f;
    try {
        f = AppRepository::instance().get<Downtime>(ReadPolicy::awaitRemote, stopQuery(read->site));
    } catch (...) {
        return failRead(read, Guard::currentDetail());
    }
    afterStep(
        this, f,
        [this, read](QList<Downtime> rows) {
            read->stops = std::move(rows);
            readReadings(read);
        },
        [this, read](const QString& d) { failRead(read, d); });
}

void SiteDetailController::readReadings(std::shared_ptr<Read> read) {
    QFuture<QList<MachineLastReading>> f;
    try {
        f = AppRepository::instance().get<MachineLastReading>(ReadPolicy::awaitRemote, readingQuery(read->site));
    } catch (...) {
        return failRead(read, Guard::currentDetail());
    }
    afterStep(
        this, f,
        [this, read](QList<MachineLastReading> rows) {
            read->readings = std::move(rows);
            // afterStep calls this callback outside its own try, so without this one a throw in
            // finishRead would leave the read open and refreshing true.
            try {
                finishRead(read);
            } catch (...) {
                failRead(read, Guard::currentDetail());
            }
        },
        [this, read](const QString& d) { failRead(read, d); });
}

void SiteDetailController::finishRead(std::shared_ptr<Read> read) {
    if (read->ended) return;
    // A read of a site no longer shown keeps nothing: its rows would sit in
    // the other pit's lists and its flags would speak for the wrong pit.
    if (siteId() != read->site.id) return endRead(read);

    RemoteAuthoritative ra(AppRepository::instance());
    // Joins the rows waiting at the start with those waiting now. A write queued before and sent
    // midway is only in the first set, one made midway only in the second, and the server rows may
    // be older than either.
    auto queued = [&](const QString& table) { return read->queuedBefore.value(table) + ra.queuedRowIds(table); };
    const QList<Shift> shiftRows = withoutQueued(read->shifts, queued(tableOf<Shift>()));
    const QList<ProductionTransaction> loadRows =
        withoutQueued(read->loads, queued(tableOf<ProductionTransaction>()));
    const QList<ProductionPlan> planRows = withoutQueued(read->plans, queued(tableOf<ProductionPlan>()));
    const QList<Downtime> stopRows = withoutQueued(read->stops, queued(tableOf<Downtime>()));

    mergeList(shifts, shiftRows, idOf<Shift>);
    mergeList(loads, loadRows, idOf<ProductionTransaction>);
    mergeList(plans, planRows, idOf<ProductionPlan>);
    mergeList(stops, stopRows, idOf<Downtime>);
    // Readings pass unfiltered: their table is not among those whose queue was noted at the start.
    mergeList(lastReadings, read->readings, readingKey);

    // One flag speaks for both tables, so a cut in either marks the ledger as partial.
    loadsComplete.set(read->shiftsComplete && read->loadsComplete);
    // An answer of exactly 500 plans can't be told from one that was cut there, so it counts as
    // incomplete; 499 counts as complete. The raw answer is measured, not the rows left after the
    // queue filter.
    plansComplete.set(read->plans.size() < kPlanLimit);
    hydrations.set(hydrations() + 1);
    // Records when the read began, not when it ended, so the throttle's 120 seconds include the
    // time the read took. A capped read is not recorded, and the next unforced load asks again.
    if (loadsComplete() && plansComplete()) hydratedAt.insert(read->site.id, read->now);
    serverFailed.set(false);
    error.set(std::nullopt);

    if constexpr (Perf::enabled) {
        // The counts are rows as fetched, before queued ones are taken out, so they can exceed
        // what was merged.
        QString line = QStringLiteral("site.detail %1 shifts=%2 loads=%3 plans=%4 stops=%5 %6ms")
                           .arg(read->site.code)
                           .arg(read->shifts.size())
                           .arg(read->loads.size())
                           .arg(read->plans.size())
                           .arg(read->stops.size())
                           .arg(read->timer.elapsed());
        if (!loadsComplete()) line += QStringLiteral(" loads capped");
        if (!plansComplete()) line += QStringLiteral(" plans capped");
        Perf::note(line);
    }
    endRead(read);
}

void SiteDetailController::failRead(std::shared_ptr<Read> read, const QString& detail) {
    if (read->ended) return;
    // The flags belong to the pit on show, so the failure of a read for another pit reaches only
    // the log. The ledger lists aren't cleared here, and ledgerUnread uses that to tell old
    // figures from none.
    if (siteId() == read->site.id) {
        serverFailed.set(true);
        error.set(kCouldNotReach);
    }
    logLine(kHydrateArea, detail);
    endRead(read);
}

void SiteDetailController::endRead(std::shared_ptr<Read> read) {
    if (read->ended) return;
    read->ended = true;
    // Refreshing stays true while any other read still runs.
    readsRunning_ = std::max(0, readsRunning_ - 1);
    // With two reads running, the first to end leaves the count at 1 and refreshing true; the
    // second brings it to 0 and false.
    refreshing.set(readsRunning_ > 0);
    // Finished last, so whoever waits on the future finds the lists and flags already settled.
    read->promise.finish();
}

// ---- properties ---------------------------------------------------------------

std::optional<Site> SiteDetailController::site() const {
    // An id with no row in sites counts as no site at all, which makes hydrate skip and overview
    // answer none.
    const std::optional<QString>& id = siteId();
    if (!id) return std::nullopt;
    for (const Site& s : sites()) {
        if (s.id == *id) return s;
    }
    return std::nullopt;
}

ShiftSpec SiteDetailController::spec() const {
    const std::optional<Site> at = site();
    if (!at) return ShiftSpec(6, 12);
    return SiteShifts::of(*at).spec();
}

QString SiteDetailController::currentKey() const {
    const QDateTime t = now();
    // Cut to the hour so that the passing of time alone renews the overview once an hour: 10:05
    // and 10:55 share a key, 11:00 brings a new one.
    const QDateTime hour(t.date(), QTime(t.time().hour(), 0));
    QStringList parts;
    parts.reserve(5 + kLists);
    parts << siteId().value_or(QString()) << QString::number(hydrations())
          << QString::number(hour.toMSecsSinceEpoch());
    // Lengths wouldn't do here: a row replaced in place changes the figures but not the size of
    // its list.
    for (quint64 r : revisions_) parts << QString::number(r);
    parts << (loadsComplete() ? QStringLiteral("true") : QStringLiteral("false"))
          << (plansComplete() ? QStringLiteral("true") : QStringLiteral("false"));
    return parts.join(QLatin1Char('|'));
}

std::optional<SiteOverview> SiteDetailController::overview() {
    const QString key = currentKey();
    // Any difference drops the whole memo, so it never holds results of two keys.
    if (key != memoKey) {
        memo.clear();
        memoKey = key;
    }
    auto held = memo.constFind(QStringLiteral("overview"));
    if (held != memo.constEnd()) return *held;
    const std::optional<Site> at = site();
    // The absence of a site isn't stored, so each such call looks again.
    if (!at) return std::nullopt;
    // Falls back to the system's time if the clock's value can't be turned into an Instant. A
    // memoised overview keeps the time of its first computation until the key changes.
    const Instant t = Instant::fromQDateTime(now()).value_or(Instant::currentUtc().toLocal());
    SiteOverview o = site_overview::siteOverview({.site = *at,
                                                  .now = t,
                                                  .breaks = breaks(),
                                                  .duties = duties(),
                                                  .factors = factors(),
                                                  .lastReadings = lastReadings(),
                                                  .loads = loads(),
                                                  .loadsComplete = loadsComplete(),
                                                  .machines = machines(),
                                                  .materials = materials(),
                                                  .plans = plans(),
                                                  .plansComplete = plansComplete(),
                                                  .postings = postings(),
                                                  .shifts = shifts(),
                                                  .stops = stops(),
                                                  .tanks = tanks(),
                                                  .truckFactors = truckFactors()});
    ++computed_;
    memo.insert(QStringLiteral("overview"), o);
    return o;
}

bool SiteDetailController::ledgerPending() const {
    // Shifts and loads alone decide; plans, stops or readings already held don't make the ledger
    // count as present.
    return (busy() || refreshing()) && shifts().isEmpty() && loads().isEmpty();
}

bool SiteDetailController::ledgerUnread() const {
    return ledgerPending() || (serverFailed() && shifts().isEmpty() && loads().isEmpty());
}

// ---- windows ------------------------------------------------------------------

QDateTime SiteDetailController::tomorrowStart(const ShiftSpec& spec, const QDateTime& now) {
    // With a day start of 6, 03:00 on the 10th still belongs to the production day of the 9th, so
    // the result is 06:00 on the 10th. From 06:00 on, it is 06:00 on the 11th.
    const QDateTime day = spec.productionDayOf(now);
    return ShiftSpec::localAt(day.date().addDays(1), spec.dayStartHour());
}

std::pair<QDateTime, QDateTime> SiteDetailController::span(const ShiftSpec& spec, const QDateTime& now) {
    const QDateTime d = tomorrowStart(spec, now);
    // Seven days back from tomorrow's start takes in today and the six days before it. With a day
    // start of 6, noon on 3 May gives 27 April 06:00, which is earlier than 1 May and so opens the
    // window.
    const QDateTime weekStart = ShiftSpec::localAt(d.date().addDays(-7), spec.dayStartHour());
    const QDate today = now.toLocalTime().date();
    const QDate first(today.year(), today.month(), 1);
    const QDateTime monthStart = ShiftSpec::localAt(first, 0);
    // Usually the later end, but not on a month's last day: at noon on 31 May tomorrow starts at
    // 06:00 on 1 June, six hours after this midnight, and the window must reach that far to hold
    // the whole production day.
    const QDateTime nextMonth = ShiftSpec::localAt(first.addMonths(1), 0);
    return {std::min(weekStart, monthStart), std::max(nextMonth, d)};
}

QString SiteDetailController::iso(const QDateTime& t) {
    const std::optional<Instant> i = Instant::fromQDateTime(t);
    // Throws rather than sending a query with a meaningless bound. Both load and the ledger steps
    // catch it and report a failed read.
    if (!i) throw StateError(QStringLiteral("A read window was given an invalid time."));
    return i->toUtc().toIso();
}

Query SiteDetailController::shiftQuery(const Site& site, const QDateTime& now) {
    // The window includes its start and excludes its end, so a shift that starts exactly at the
    // end is left out.
    const auto [from, to] = span(SiteShifts::of(site).spec(), now);
    Query q;
    q.eq(QStringLiteral("siteId"), site.id)
        .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, iso(from))
        .where_(QStringLiteral("startsAt"), Condition::Op::less, iso(to));
    return q;
}

Query SiteDetailController::loadQuery(const Site& site, const QDateTime& now) {
    const ShiftSpec spec = SiteShifts::of(site).spec();
    const QDateTime d = tomorrowStart(spec, now);
    // Ends at tomorrow's start and not at now, so the slots of the running production day that are
    // still to come fall inside too.
    const QDateTime from = ShiftSpec::localAt(d.date().addDays(-7), spec.dayStartHour());
    Query q;
    q.eq(QStringLiteral("siteId"), site.id)
        .where_(QStringLiteral("hourSlot"), Condition::Op::greaterOrEqual, iso(from))
        .where_(QStringLiteral("hourSlot"), Condition::Op::less, iso(d));
    return q;
}

Query SiteDetailController::planQuery(const Site& site, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    // Counted from the 1st, so the length of the month can't shift the result, and December leads
    // to 1 January of the next year.
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    Query q;
    // There is no lower bound on the date. The descending order makes the limit cut off the oldest
    // plans, not the current ones.
    q.eq(QStringLiteral("siteId"), site.id)
        .where_(QStringLiteral("planDate"), Condition::Op::less, Instant::localMidnight(nextMonth).toIso())
        .order(QStringLiteral("planDate"), false)
        .limitTo(kPlanLimit);
    return q;
}

Query SiteDetailController::stopQuery(const Site& site) {
    Query q;
    // Stops have no time window, only the limit; the order decides that the newest are the ones
    // kept.
    q.eq(QStringLiteral("siteId"), site.id).order(QStringLiteral("stoppedAt"), false).limitTo(kStopLimit);
    return q;
}

Query SiteDetailController::readingQuery(const Site& site) {
    Query q;
    q.eq(QStringLiteral("siteId"), site.id);
    return q;
}

}  // namespace qrd
