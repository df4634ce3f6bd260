/*
 * Loads one site's plan for one month and keeps the state that the drafting commands work on. A
 * load reads the local mirror through `readLocal`, then pulls from the server; a change seen by
 * the realtime service takes the shorter way through `onRemote`. Filed figures and drafts live in
 * separate maps, and the unsaved count is their difference, which the shell and the quit guard
 * use. Changing month or site first asks about unsaved drafts, then clears them before the new
 * values are set. `onInit` connects the services and `onClose` must let go of them, since their
 * callbacks point back here.
 */
#include "app/modules/tracker/controllers/tracker_controller.h"

#include <algorithm>
#include <cmath>

#include "app/core/factors_lookup.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/mirror_then_server.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/quit_guards.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/platform/tray_service.h"

namespace qrd {

// A realtime change in one of these tables leads to `onRemote`.
const QStringList TrackerController::kWatchedTables{
    QStringLiteral("production_plan"), QStringLiteral("production_plan_target"), QStringLiteral("shifts"),
    QStringLiteral("rollovers"),       QStringLiteral("production_transactions"), QStringLiteral("site_factors"),
    QStringLiteral("sites")};

// One change reads "Discard 1 unsaved change?" and three read "Discard 3 unsaved changes?"
QString DiscardQuestion::title() const {
    return QStringLiteral("Discard %1 unsaved change%2?").arg(count).arg(count == 1 ? "" : "s");
}

namespace {

QString reasonOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A date bound as the mirror and the server compare plan dates: local, no zone.
QString localDate(const QDate& d) { return QDateTime(d, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// The local calendar date a stored date stands for.
QDate dateOf(const Instant& stored) { return pace_math::calendarDayOf(stored).date(); }

bool sameMonth(const QDate& a, const QDate& b) { return a.year() == b.year() && a.month() == b.month(); }

// Stream names are typed by people, so outer spaces and letter case do not count when one is
// looked up.
QString normalised(const QString& name) { return name.trimmed().toLower(); }

}  // namespace

// The shell is looked up through `registry_`, so the registry must be initialised before it. A
// missing shell is allowed: the clock and the shift pattern then fall back to defaults.
TrackerController::TrackerController(TrackerSetup setup)
    : registry_(setup.registry ? *setup.registry : Registry::instance()),
      shell_(registry_.tryFind<ShellController>()),
      store_(setup.store ? std::move(setup.store) : std::make_shared<BrickTrackerStore>()),
      dialogs_(setup.dialogs),
      workers_(Scheduler::system(), QStringLiteral("tracker")) {
    const QDate today = now().date();
    // `month` holds the first day of a month; the day numbers, queries and comparisons below rely
    // on that. `onInit` sets it again by the production day.
    month = QDate(today.year(), today.month(), 1);
}

// Closing twice does no harm, so an owner may have called `onClose` before.
TrackerController::~TrackerController() { onClose(); }

// ---- derived values ---------------------------------------------------------------

AuthService* TrackerController::auth() const { return registry_.tryFind<AuthService>(); }

// Without a sign-in service or a chosen site the answer is no, which leaves the plan read-only
// during a first load.
bool TrackerController::canAtSite(const QString& permission) const {
    const AuthService* a = auth();
    return a && siteId() && a->canAt(permission, siteId());
}

QDateTime TrackerController::now() const { return shell_ ? shell_->now() : QDateTime::currentDateTime(); }

// The chosen id may be missing from the readable sites, for example after a right was withdrawn;
// the callers then use their defaults.
std::optional<Site> TrackerController::site() const {
    if (!siteId()) return std::nullopt;
    for (const Site& s : sites()) {
        if (s.id == *siteId()) return s;
    }
    return std::nullopt;
}

ShiftSpec TrackerController::spec() const {
    if (const auto s = site()) return ShiftSpec::forSite(s->dayStartHour, s->shiftHours);
    return shell_ ? shell_->spec() : ShiftSpec();
}

PlanCoalUnit TrackerController::coalUnit() const {
    const auto s = site();
    return s ? s->coalUnit() : PlanCoalUnit::tonnes;
}

double TrackerController::density() const { return factors() ? factors()->coalDensity : kDefaultDensity; }

// Without a positive density tonnes and BCM cannot be converted into each other, so coal then
// counts as not being in tonnes.
bool TrackerController::coalInTonnes() const { return coalUnit() == PlanCoalUnit::tonnes && density() > 0; }

bool TrackerController::canEdit() const {
    return canAtSite(QStringLiteral("plan.manage")) || canAtSite(QStringLiteral("site.manage"));
}

// The name passed in must already be trimmed and in lower case, since just the stream's own name
// is normalised here. If two streams match, the first in list order is taken.
std::optional<QString> TrackerController::streamNamed(const QString& lowerName) const {
    for (const Material& m : materials()) {
        if (normalised(m.name) == lowerName) return m.id;
    }
    return std::nullopt;
}

std::optional<QString> TrackerController::baseId() const { return streamNamed(kBaseName); }

std::optional<QString> TrackerController::blastGainId() const { return streamNamed(kBlastGainName); }

// Found by kind, unlike the base and blast gain streams, so renaming this stream does not turn its
// rule off.
std::optional<QString> TrackerController::rehandleId() const {
    for (const Material& m : materials()) {
        if (m.kind == MaterialKind::rehandle) return m.id;
    }
    return std::nullopt;
}

// No value stands for both a missing row and a row without a note. The callers compare with an
// empty text, so an emptied note on such a cell is no change.
std::optional<QString> TrackerController::filedNote(const CellKey& key) const {
    const auto row = filedRows_.constFind(RowKey{key.materialId, key.day, PlanScope::both});
    return row == filedRows_.constEnd() ? std::nullopt : row->notes;
}

// Having a draft is not enough: it must still differ from what is filed now. After a save or a
// remote change files the same figure, the draft remains in the map but no longer counts.
bool TrackerController::isDirty(const CellKey& key) const {
    const auto draft = drafts().constFind(key);
    if (draft != drafts().constEnd() && std::abs(*draft - tracker_math::figureAt(stored(), key)) > tracker_math::kSame) {
        return true;
    }
    const auto note = noteDrafts().constFind(key);
    if (note != noteDrafts().constEnd()) return *note != filedNote(key).value_or(QString());
    return false;
}

QList<CellKey> TrackerController::dirtyKeys() const {
    // The keys go through a set, so a cell with both a figure and a note draft is listed once; the
    // sort then gives the set a stable order by day and stream.
    QSet<CellKey> keys;
    for (auto it = drafts().cbegin(); it != drafts().cend(); ++it) keys.insert(it.key());
    for (auto it = noteDrafts().cbegin(); it != noteDrafts().cend(); ++it) keys.insert(it.key());
    QList<CellKey> out;
    for (const CellKey& k : keys) {
        if (isDirty(k)) out.append(k);
    }
    std::sort(out.begin(), out.end(), [](const CellKey& a, const CellKey& b) {
        return a.day != b.day ? a.day < b.day : a.materialId < b.materialId;
    });
    return out;
}

QStringList TrackerController::dirtyTargets() const {
    QStringList out;
    for (auto it = targetDrafts().cbegin(); it != targetDrafts().cend(); ++it) {
        const auto filed = targets().constFind(it.key());
        // No value on either side means no target, so a draft that clears a filed target is dirty.
        const std::optional<double> was = filed == targets().cend() ? std::nullopt : std::optional<double>(*filed);
        if (!tracker_math::sameTarget(it.value(), was)) out << it.key();
    }
    return out;
}

// A cell whose figure and note both changed counts as one. With one changed target besides, the
// count is 2.
int TrackerController::dirtyCount() const { return int(dirtyKeys().size() + dirtyTargets().size()); }

bool TrackerController::respreadOn() const {
    const auto s = site();
    return s && s->recovery() == PlanRecovery::respread;
}

// The month's actual rows are needed by the month section, and also by a site that respreads its
// shortfall, whichever section is open.
bool TrackerController::needsActuals() const {
    return (shell_ && shell_->trackerSection() == TrackerSection::month) || respreadOn();
}

namespace {

// The site's rows whose date field lies from `from` up to (not with) `to`.
Query withinDates(const QString& siteId, const QString& field, const QString& from, const QString& to) {
    // The upper end is excluded, so a month is bounded by the first day of the next one and its
    // length does not matter.
    Query q;
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(field, Condition::Op::greaterOrEqual, from)
        .where_(field, Condition::Op::less, to);
    return q;
}

}  // namespace

Query TrackerController::planQuery(const QString& siteId) const {
    // Reaches back one month because `readLocal` builds both this month's grid and last month's,
    // the source for copying, from the same rows.
    return withinDates(siteId, QStringLiteral("planDate"), localDate(prevMonth()), localDate(nextMonth()));
}

Query TrackerController::targetQuery(const QString& siteId) const {
    return withinDates(siteId, QStringLiteral("month"), localDate(month()), localDate(nextMonth()));
}

Query TrackerController::shiftQuery(const QString& siteId) const {
    // A day beyond each end: shifts whose production day lies in the month.
    const Instant from = Instant::localMidnight(month()).addSecs(-24 * 3600);
    // The bounds are deliberately too wide, and are instants in UTC where the plan bounds are
    // local dates. `readLocal` sorts out which shifts really belong to the month.
    const Instant to = Instant::localMidnight(nextMonth()).addSecs(24 * 3600);
    return withinDates(siteId, QStringLiteral("startsAt"), from.toUtc().toIso(), to.toUtc().toIso());
}

// ---- life cycle -------------------------------------------------------------------------

void TrackerController::onInit() {
    // Lets a controller that was closed be started again.
    closed_ = false;
    // Shortly after midnight, before the day starts, the tracker opens on the
    // previous day's month: no site is chosen yet, so the shell's pattern decides.
    const QDate day = spec().productionDayOf(now()).date();
    // With a day start of 06:00, 01:00 on 1 June still belongs to 31 May, so May is opened.
    month = QDate(day.year(), day.month(), 1);
    if (auto* realtime = registry_.tryFind<RealtimeService>()) {
        realtime_ = realtime->watch(kWatchedTables, [this] { onRemote(); });
    }
    if (shell_) {
        workers_.ever(shell_->trackerSection, [this](TrackerSection section) {
            if (section == TrackerSection::month) loadMonth();
        });
        // The unsaved count compares drafts with filed values, so a change on either side can move
        // it; watching the drafts alone would leave the shell with an old count after a re-read.
        workers_.everAll({drafts.signal(), noteDrafts.signal(), stored.signal(), targetDrafts.signal(),
                          targets.signal()},
                         [this] { shell_->unsavedPlanChanges = dirtyCount(); });
    }
    if (auto* tray = registry_.tryFind<TrayService>()) {
        const std::shared_ptr<QuitGuard> guard = quitGuard();
        // The guard object is the same on each start, so this test keeps it from being listed
        // twice and the quit from asking twice.
        if (!tray->quitGuards.contains(guard)) tray->quitGuards.append(guard);
    }
    load();
}

std::shared_ptr<QuitGuard> TrackerController::quitGuard() {
    // Made on first use: a quit asks the discard question while drafts would be lost.
    if (!quitGuard_) {
        quitGuard_ = std::make_shared<QuitGuard>();
        // Both callbacks hold a bare pointer to this controller, which is why `onClose` must take
        // the guard off the tray's list.
        quitGuard_->pending = [this] { return dirtyCount(); };
        quitGuard_->confirm = [this](int count) { return confirmDiscardDialog(count); };
    }
    return quitGuard_;
}

void TrackerController::onClose() {
    if (closed_) return;
    closed_ = true;
    // The watchers stop first, so that nothing below sets off another count or month read.
    workers_.cancel();
    if (realtime_) {
        realtime_->dispose();
        realtime_.reset();
    }
    if (quitGuard_) {
        if (auto* tray = registry_.tryFind<TrayService>()) tray->quitGuards.removeAll(quitGuard_);
    }
    // The shell outlives this page's drafts; a count left standing would announce changes that no
    // longer exist.
    if (shell_) shell_->unsavedPlanChanges = 0;
}

// ---- loading ------------------------------------------------------------------------------

void TrackerController::readFailed(const QString& area, const std::exception& e) {
    // The reason goes to the log, while the page shows one fixed message.
    logLine(area, reasonOf(e));
    error = kReadFailed;
}

QFuture<void> TrackerController::load() {
    if (!AppRepository::isConfigured()) {
        // Without a configured repository there is nothing to read, so the loading state ends at
        // once.
        loading = false;
        return readyFuture();
    }
    busy = true;
    mirrorLoading_ = true;
    return loadMirrorThenServer(
               this, mirrorLoading_, error,
               {.read =
                    [this] {
                        readLocal();
                        // The skeleton gives way before the server is asked.
                        if (!materials().isEmpty()) loading = false;
                    },
                .refresh =
                    [this] {
                        // A failed pull is logged and ends here as a normal completion, so the
                        // page goes on with what the mirror gave.
                        return futureOfCall([this] { return pull(); }).onFailed(this, [](const std::exception& e) {
                            logLine(QStringLiteral("tracker pull"), reasonOf(e));
                        });
                    },
                .afterServer = [this] { pendingWrites = store_->queued(); },
                .failure =
                    [](const std::exception& e) {
                        logLine(QStringLiteral("tracker load"), reasonOf(e));
                        return kReadFailed;
                    }})
        .then(this, [this] {
            busy = false;
            loading = false;
            // Asked for at the end, because the site may have been chosen by this very load.
            if (needsActuals()) loadMonth();
        });
}

void TrackerController::readSites() {
    QList<Site> readable;
    const AuthService* a = auth();
    for (const Site& s : store_->local<Site>()) {
        // Without a sign-in service the list stays empty, and so no site is chosen.
        if (s.isActive && a && a->canAt(QStringLiteral("site.read"), s.id)) readable.append(s);
    }
    std::stable_sort(readable.begin(), readable.end(), [](const Site& x, const Site& y) { return x.code < y.code; });
    sites = readable;
}

std::optional<QString> TrackerController::defaultSiteId() const {
    if (sites().isEmpty()) return std::nullopt;
    if (shell_) {
        // The shell's filter and this page know sites by different objects, so they are matched by
        // code, whatever its case. If the filter's site is not readable here, the first one by
        // code is taken.
        const QString code = shell_->filter().site().code.toLower();
        for (const Site& s : sites()) {
            if (s.code.toLower() == code) return s.id;
        }
    }
    return sites().first().id;
}

void TrackerController::readLocal() {
    readSites();
    // A site already chosen is kept; the default applies to the first read. With no site at all
    // the rest is left as it was.
    if (!siteId()) siteId = defaultSiteId();
    if (!siteId()) return;
    const QString id = *siteId();
    Query bySite;
    bySite.eq(QStringLiteral("siteId"), id);

    QList<Material> streams;
    for (const Material& m : store_->local<Material>(bySite)) {
        // Inactive streams are left out here, and therefore from the name lookups, the rules and
        // the grid's choice of streams.
        if (m.active && m.siteId == id) streams.append(m);
    }
    std::stable_sort(streams.begin(), streams.end(), [](const Material& a, const Material& b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.name < b.name;
    });
    materials = streams;

    factorRows_ = store_->local<SiteFactors>(bySite);
    // A past month reads its factors at its last day, a future one at its
    // first, the current one today.
    const QDate today = now().date();
    const QDate first = month();
    const QDate last = first.addDays(days() - 1);
    // With today at 10 June, May is read at 31 May, July at 1 July and June at 10 June.
    const QDate reference = last < today ? last : (first > today ? first : today);
    const auto inForce = SiteFactorsLookup(factorRows_).effective(id, Instant::localMidnight(reference));
    factors = inForce ? std::optional<SiteFactors>(inForce->factors) : std::nullopt;
    factorsCarried = inForce && inForce->carried;

    const QList<ProductionPlan> plans = store_->local<ProductionPlan>(planQuery(id));
    const QList<Shift> shifts = store_->local<Shift>(shiftQuery(id));
    const TrackerGrid grid = tracker_math::monthGrid(plans, first);

    QMap<QString, ProductionPlanTarget> targetRows;
    QMap<QString, double> filedTargets;
    for (const ProductionPlanTarget& t : store_->local<ProductionPlanTarget>(targetQuery(id))) {
        // Rows of another site or month are skipped, and if a stream has several target rows the
        // first one read is used.
        if (t.siteId != id || !sameMonth(dateOf(t.month), first) || targetRows.contains(t.materialId)) continue;
        targetRows.insert(t.materialId, t);
        // A row without a figure stays known in `targetRows` but does not count as a filed target.
        if (t.targetBcm) filedTargets.insert(t.materialId, *t.targetBcm);
    }
    targetRows_ = targetRows;
    targets = filedTargets;
    // A draft that now equals the filed target is no change any more.
    QMap<QString, std::optional<double>> keptTargets;
    for (auto it = targetDrafts().cbegin(); it != targetDrafts().cend(); ++it) {
        const auto filed = filedTargets.constFind(it.key());
        const std::optional<double> was = filed == filedTargets.cend() ? std::nullopt : std::optional<double>(*filed);
        if (!tracker_math::sameTarget(it.value(), was)) keptTargets.insert(it.key(), it.value());
    }
    // Dropped drafts are those a save or another device has made equal to the filed target. They
    // are compared with the fresh targets, not with those from the read before.
    targetDrafts = keptTargets;

    filedRows_ = tracker_math::rowIndex(plans, first);
    lastMonthGrid_ = tracker_math::monthGrid(plans, prevMonth());

    // A re-read of the same site and month marks the drafted cells whose
    // filed figure moved underneath; the first read after a reset marks none.
    const TrackerRead read{id, first};
    if (lastRead_ == read) {
        // Starts from the marks already there, so a cell marked by an earlier read stays marked
        // until the drafts are reset.
        QSet<CellKey> moved = remoteChanged();
        for (auto it = drafts().cbegin(); it != drafts().cend(); ++it) {
            if (tracker_math::figureAt(stored(), it.key()) != tracker_math::figureAt(grid, it.key())) {
                moved.insert(it.key());
            }
        }
        remoteChanged = moved;
    }
    lastRead_ = read;
    // Must come after the comparison above, which needs the old filed figures, and before
    // `markOverridden`, which needs the new ones.
    stored = grid;

    const ShiftSpec pattern = spec();
    QSet<int> signedOn;
    for (const Shift& s : shifts) {
        // A day is locked as soon as one of its shifts is approved or closed; shifts in other
        // states leave it open.
        if (s.status != ShiftStatus::approved && s.status != ShiftStatus::closed) continue;
        // The production day decides, not the calendar day: with a day start of 06:00, a shift
        // starting at 02:00 on 1 June belongs to 31 May and does not lock a day in June.
        const QDate day = pattern.productionDayOf(s.startsAt.toQDateTime()).date();
        if (sameMonth(day, first)) signedOn.insert(day.day());
    }
    signedDays = signedOn;

    markOverridden();

    // The streams shown: those with a figure this month or last, or a draft;
    // every stream when none has.
    QSet<QString> materialIds;
    for (const Material& m : streams) materialIds.insert(m.id);
    QSet<QString> planned;
    for (auto it = grid.cbegin(); it != grid.cend(); ++it) {
        if (*it > 0) planned.insert(it.key().materialId);
    }
    for (auto it = lastMonthGrid_.cbegin(); it != lastMonthGrid_.cend(); ++it) {
        if (*it > 0) planned.insert(it.key().materialId);
    }
    for (auto it = drafts().cbegin(); it != drafts().cend(); ++it) planned.insert(it.key().materialId);
    // Streams already shown stay shown through a re-read, so one added by hand does not vanish.
    // The intersection removes ids that are no longer active streams of this site.
    shownIds = planned.isEmpty() ? materialIds : ((planned + shownIds()) & materialIds);
}

void TrackerController::markOverridden() {
    QSet<CellKey> out;
    // Marks on cells without a draft are dropped here and worked out again below from the filed
    // figures; marks on drafted cells are the user's own and stay.
    for (const CellKey& k : overridden()) {
        if (drafts().contains(k)) out.insert(k);
    }
    if (const auto base = baseId()) {
        auto check = [&](const std::optional<QString>& streamId, std::optional<double> pct) {
            if (!streamId) return;
            for (int day = 1; day <= days(); ++day) {
                const CellKey key{day, *streamId};
                // With a filed base of 1000 and a percentage of 0.125 the rule gives 125. A filed
                // 125 follows it, and a filed 130 is marked. Without a percentage there is no rule
                // to follow, so the stream's days are all marked.
                const double rule = pct ? tracker_math::roundTo(tracker_math::figureAt(stored(), {day, *base}) * *pct, 2)
                                        : 0.0;
                // A filed derived figure that does not follow the rule counts as typed over.
                if (!pct || std::abs(tracker_math::figureAt(stored(), key) - rule) > 0.01) out.insert(key);
            }
        };
        const std::optional<SiteFactors>& f = factors();
        check(rehandleId(), f ? f->rehandlePct : std::nullopt);
        check(blastGainId(), f ? f->blastGainPct : std::nullopt);
    }
    overridden = out;
}

QFuture<void> TrackerController::pull() {
    // The pulls run one after another because the later ones depend on a site: the plan and shift
    // queries need its id, which on a first start is known once the sites have arrived.
    return store_->pull<Site>()
        .then(this, [this](const QList<Site>&) { return store_->pull<Material>(); })
        .unwrap()
        .then(this, [this](const QList<Material>&) { return store_->pull<SiteFactors>(); })
        .unwrap()
        .then(this,
              [this](const QList<SiteFactors>&) -> QFuture<void> {
                  // A mirror that held no site before (a first start on this
                  // device) has them now: the month is read by this load.
                  if (!siteId()) readSites();
                  // A site chosen while the pulls were running is respected; the default fills in
                  // just when there is none.
                  const std::optional<QString> chosen = siteId() ? siteId() : defaultSiteId();
                  if (!chosen) return readyFuture();
                  if (!siteId()) siteId = chosen;
                  return pullPlan()
                      .then(this,
                            [this, id = *chosen] {
                                return store_->pullBounded<Shift>(shiftQuery(id)).then([](const QList<Shift>&) {});
                            })
                      .unwrap();
              })
        .unwrap();
}

QFuture<void> TrackerController::pullPlan() {
    if (!siteId()) return readyFuture();
    // The queries are built once and kept for the pruning. If the month changed while the server
    // answered, queries built afresh would compare one month's local rows with another month's
    // answer.
    const Query plans = planQuery(*siteId());
    const Query targets = targetQuery(*siteId());
    return store_->pullBounded<ProductionPlan>(plans)
        .then(this,
              [this, plans, targets](const QList<ProductionPlan>& rows) {
                  prunePlan(plans, rows);
                  return store_->pullBounded<ProductionPlanTarget>(targets);
              })
        .unwrap()
        .then(this, [this, targets](const QList<ProductionPlanTarget>& rows) { pruneTargets(targets, rows); });
}

namespace {

// Forgets the local rows of the query that the server does not hold but whose
// key one of its rows takes, unless a write of them waits in the queue: a row
// whose key no server row holds is the device's own unsent work and stays.
template <class R, class Taken>
void pruneSuperseded(TrackerStore& store, const Query& query, const QList<R>& serverRows, Taken takesKey) {
    // A local row must pass three tests before it is forgotten: its id is not among the server's
    // rows, a server row takes its key, and it is not waiting in the queue.
    QSet<QString> serverIds;
    for (const R& r : serverRows) serverIds.insert(r.id);
    std::optional<QSet<QString>> queued;
    for (const R& row : store.local<R>(query)) {
        if (serverIds.contains(row.id) || !takesKey(row)) continue;
        // The queue is read when the first candidate turns up and then reused, so the usual case
        // without one costs no extra read.
        if (!queued) queued = store.queuedIds<R>();
        if (queued->contains(row.id)) continue;
        RemoteAuthoritative(AppRepository::instance()).forgetLocal(row);
    }
}

}  // namespace

void TrackerController::prunePlan(const Query& query, const QList<ProductionPlan>& serverRows) {
    pruneSuperseded<ProductionPlan>(*store_, query, serverRows, [&serverRows](const ProductionPlan& row) {
        return pace_math::planKeyTaken(serverRows, row);
    });
}

void TrackerController::pruneTargets(const Query& query, const QList<ProductionPlanTarget>& serverRows) {
    pruneSuperseded<ProductionPlanTarget>(
        *store_, query, serverRows, [&serverRows](const ProductionPlanTarget& row) {
            // A target is keyed by site, stream and month. Two rows with different ids but the
            // same key stand for the same target, and the server's one is kept.
            return std::any_of(serverRows.cbegin(), serverRows.cend(), [&row](const ProductionPlanTarget& s) {
                return s.siteId == row.siteId && s.materialId == row.materialId &&
                       sameMonth(dateOf(s.month), dateOf(row.month));
            });
        });
}

QFuture<void> TrackerController::loadMonth() {
    if (!siteId() || !AppRepository::isConfigured()) return readyFuture();
    const QString site = *siteId();
    const QDate asked = month();
    // Each read takes a new number. When two reads for the same month overlap, site and month
    // agree for both, and the number alone tells the older answer from the newer.
    const int generation = ++monthGeneration_;
    // An answer for another site or month, or overtaken by a later read.
    auto stale = [this, site, asked, generation] {
        return generation != monthGeneration_ || siteId() != site || month() != asked;
    };
    monthLoading = true;
    return futureOfCall([&] { return store_->monthRows(site, asked); })
        .then(this,
              [this, stale](const QList<QVariantMap>& rows) {
                  // A late answer is dropped whole, so the rows of one month do not appear under
                  // another.
                  if (stale()) return;
                  monthRows = rows;
                  monthFailed = false;
                  monthRead = true;
              })
        .onFailed(this,
                  [this, stale](const std::exception& e) {
                      logLine(QStringLiteral("tracker month"), reasonOf(e));
                      if (!stale()) monthFailed = true;
                  })
        .then(this, [this, generation] {
            // Checks the number and not `stale()`: if the month changed without a newer read being
            // started, this read must still end the loading state. With a newer read under way,
            // that one ends it.
            if (generation == monthGeneration_) monthLoading = false;
        });
}

QFuture<void> TrackerController::onRemote() {
    if (!AppRepository::isConfigured()) return readyFuture();
    // The realtime service has pulled the other changed tables already; the
    // month's bounded plan and target rows are this page's own.
    return futureOfCall([this] { return pullPlan(); })
        .onFailed(this, [](const std::exception& e) { logLine(QStringLiteral("tracker remote pull"), reasonOf(e)); })
        .then(this, [this] {
            try {
                // The mirror is read even after a failed pull, since the realtime service may
                // already have brought in changes to the other tables.
                readLocal();
            } catch (const std::exception& e) {
                readFailed(QStringLiteral("tracker remote read"), e);
            }
            if (shell_ && shell_->trackerSection() == TrackerSection::month) {
                loadMonth();
            } else if (respreadOn() && !monthRead()) {
                // Outside the month section the rows are fetched once for the respread;
                // `monthRead` turns false again when the site or month changes.
                loadMonth();
            }
        });
}

// ---- navigation -----------------------------------------------------------------------------

QFuture<void> TrackerController::stepMonth(int delta) {
    // Standing still asks no question and loses no draft.
    if (delta == 0) return readyFuture();
    return mayDiscard()
        .then(this,
              [this, delta](bool go) -> QFuture<void> {
                  if (!go) return readyFuture();
                  // Drafts are keyed by day number and stream, without the month. Left in place, a
                  // draft for day 5 of May would turn into one for day 5 of June, so they go
                  // before `month` changes.
                  resetDraft();
                  // Cleared apart from the drafts, because `readLocal` adds to the streams already
                  // shown; those of the old month would otherwise stay.
                  shownIds = QSet<QString>{};
                  month = month().addMonths(delta);
                  return load();
              })
        .unwrap();
}

QFuture<void> TrackerController::setSite(const QString& id) {
    // Choosing the present site again returns before the question, so the drafts stay.
    if (siteId() == id) return readyFuture();
    return mayDiscard()
        .then(this,
              [this, id](bool go) -> QFuture<void> {
                  if (!go) return readyFuture();
                  resetDraft();
                  shownIds = QSet<QString>{};
                  siteId = id;
                  // Brings back the loading state, since the streams on view belong to the site
                  // just left; `stepMonth` keeps them.
                  loading = true;
                  return load();
              })
        .unwrap();
}

void TrackerController::discard() {
    // Site and month stay the same, so the actual rows are kept. The reset also empties the filed
    // targets, which is why the mirror must be read again.
    resetDraft(true);
    try {
        readLocal();
    } catch (const std::exception& e) {
        readFailed(QStringLiteral("tracker discard"), e);
    }
}

QFuture<bool> TrackerController::mayDiscard() {
    const int count = dirtyCount();
    // Without unsaved changes the step goes ahead and no dialog opens.
    if (count == 0) return readyFuture(true);
    return confirmDiscardDialog(count);
}

QFuture<bool> TrackerController::confirmDiscardDialog(int count) {
    // A dialog port given at setup goes before the registered one.
    TrackerDialogs* dialogs = dialogs_ ? dialogs_ : registry_.tryFind<TrackerDialogs>();
    // Nowhere to ask: the month or site stays, and a quit waits.
    if (!dialogs) return readyFuture(false);
    return futureOfCall([&] { return dialogs->confirmDiscard(DiscardQuestion{count}); })
        .onFailed(this, [](const std::exception& e) {
            logLine(QStringLiteral("tracker discard dialog"), reasonOf(e));
            // A dialog that fails counts as "no", so the drafts survive.
            return false;
        });
}

// Clears what was typed together with the marks and messages that belong to it. The filed grid and
// the shown streams are left to the caller and to the next `readLocal`.
void TrackerController::resetDraft(bool keepActuals) {
    ++draftResets_;
    drafts = TrackerGrid{};
    noteDrafts = QHash<CellKey, QString>{};
    targetDrafts = QMap<QString, std::optional<double>>{};
    targets = QMap<QString, double>{};
    overridden = QSet<CellKey>{};
    remoteChanged = QSet<CellKey>{};
    notice = std::nullopt;
    error = std::nullopt;
    if (!keepActuals) {
        monthRead = false;
        monthRows = QList<QVariantMap>{};
    }
    // Forgetting the last read makes the next one count as the first, so figures of another month
    // are not compared and marked as changed from elsewhere.
    lastRead_ = std::nullopt;
}

}  // namespace qrd
