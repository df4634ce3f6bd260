/*
 * Holds a site's working data (sites, machines, monthly factors, fatigue breaks, diesel tanks) in
 * observable lists, and saves changes to it after checking the user's rights. A load publishes the
 * local mirror first, then refreshes from the server list by list and reads the mirror again after
 * each; a realtime event re-reads the mirror alone. Saves pass through writeThen(), which reports
 * an optional failure, and a successful one reloads the list it touched. The save methods share
 * one saving flag and return false at once while it is set; afterWrites() is the way to queue
 * behind it. Failures reach the user as a sentence in error.
 */
#include "app/modules/sites/controllers/sites_controller.h"

#include <QLocale>
#include <QPromise>
#include <algorithm>
#include <cmath>

#include "app/core/offline_writes.h"
#include "app/core/shift_window.h"
#include "app/modules/sites/site_shift_labels.h"
#include "app/core/write_failure.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/site_breaks_rules.h"
#include "app/modules/sites/site_tanks_rules.h"

namespace qrd {

namespace {

// Sites and factors are guarded by kManage, tanks by kMasterdata, and breaks accept either of the
// two.
const QString kManage = QStringLiteral("site.manage");
const QString kMasterdata = QStringLiteral("masterdata.manage");
const QString kLoadArea = QStringLiteral("sites load");
const QString kReloadArea = QStringLiteral("sites: re-reading after a realtime pull");

template <class R>
QString idOf(const R& r) {
    return r.id;
}

// Gives the rows themselves rather than a future, read under localOnly. A failed read comes out as
// an exception, so the reload methods built on this are called inside a try.
template <class R>
QList<R> mirrorRows(const Query& query = {}) {
    return resultOf(AppRepository::instance().get<R>(ReadPolicy::localOnly, query));
}

// A time that does not convert becomes a default Instant instead of an error, so the lookups and
// queries built on it still run.
Instant instantOf(const QDateTime& t) {
    return Instant::fromQDateTime(t).value_or(Instant{});
}

// What became of one write: nothing (taken, or kept by the queue), a
// refusal with the backend's code and message, or another failure's text.
template <class R>
void writeThen(QObject* context, const R& record, WriteMode mode, WriteDone done) {
    QFuture<Written<R>> written;
    // write() can throw before there is a future. done then runs inside this call, so a caller
    // must have its promise started and its state in place before calling writeThen().
    try {
        written = AppRepository::instance().write(record, mode);
    } catch (...) {
        // With refused false and the code empty, callers pass over their duplicate and refusal
        // branches and show this text behind their own "could not save" wording.
        done(WriteFailure{false, {}, Guard::currentDetail()});
        return;
    }
    whenFinished(
        context, written,
        [done](QFuture<Written<R>> f) {
            std::optional<WriteFailure> failure;
            try {
                failure = failureOf(resultOf(f).outcome);
            } catch (...) {
                // Takes no argument because it works from the exception being handled, so it has
                // to stay inside the catch.
                failure = failureInFlight();
            }
            done(failure);
        },
        QStringLiteral("sites write"));
}

// One step of a load: a server read, then what to take from the mirror.
struct Step {
    // May throw instead of returning a future; runSteps() treats both kinds of failure alike.
    std::function<QFuture<void>()> start;
    // Runs once the read has finished without error. It may be left empty, and an exception from
    // it fails the load just as a failed read does.
    std::function<void()> after;
};

// Runs the steps strictly one after another: each continuation starts the step after it, and the
// shared pointer keeps the list alive between them. The first failure ends the run. If step 1 of
// five fails, the list from step 0 stays updated, steps 2 to 4 are not started, and done gets the
// detail.
void runSteps(QObject* context, std::shared_ptr<QList<Step>> steps, qsizetype at,
              std::function<void(std::optional<QString>)> done) {
    // Reached after the last step, and at once for an empty list; an empty optional means that
    // nothing failed.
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
                // Brings a failure of the read out as an exception, so that the mirror is not read
                // back as if the refresh had worked.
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

// Drops the rows the server returned, since the step's second half takes its rows from the mirror.
// What remains is a future that tells only success or failure.
template <class R>
std::function<QFuture<void>()> refreshOf() {
    return [] { return RemoteAuthoritative().refresh<R>(idOf<R>).then([](const QList<R>&) {}); };
}

}  // namespace

// The state of one factors save. It is shared by the callbacks of up to two writes that run after
// saveFactors() has returned, so it owns everything they need, the promise included.
struct SitesController::Filing {
    Site site;
    // The local calendar day on which the new figures start; any time of day has been dropped.
    QDate day;
    SiteFactors next;
    WriteMode mode = WriteMode::upsert;
    // The row that the new one takes over from, looked up only when a new row is inserted. It
    // stays empty when a row starting on the same day is replaced.
    std::optional<SiteFactors> inForce;
    QPromise<bool> promise;
};

SitesController::SitesController(Registry* registry, Clock clock)
    : registry_(registry), clock_(std::move(clock)) {
    // May find nothing here. auth() then asks the registry again on each call, so a service
    // registered later is still picked up.
    auth_ = this->registry().tryFind<AuthService>();
}

SitesController::~SitesController() = default;

SitesController& SitesController::ensure(Registry& registry) {
    // A controller already registered is returned as it is, with no second onInit(). A new one
    // goes into the registry before onInit(), so code run by its first load can already find it
    // there.
    if (auto* found = registry.tryFind<SitesController>()) return *found;
    auto& made = registry.put<SitesController>(std::make_unique<SitesController>(&registry));
    made.onInit();
    return made;
}

Registry& SitesController::registry() const { return registry_ ? *registry_ : Registry::instance(); }

QDateTime SitesController::now() const {
    // An injected clock wins over the shell's, and the system clock is the last resort. Shift
    // windows, end stamps and the opening month all follow this choice.
    if (clock_) return clock_().toLocalTime();
    // The program's clock, as the shell reads it, wherever the controller was made.
    if (auto* shell = registry().tryFind<ShellController>()) return shell->localNow().toLocalTime();
    return QDateTime::currentDateTime();
}

AuthService* SitesController::auth() const { return auth_ ? auth_ : registry().tryFind<AuthService>(); }

// ---- life cycle -------------------------------------------------------------

void SitesController::onInit() {
    // A second call would start another load and replace the realtime watch.
    if (initialised_) return;
    initialised_ = true;
    load();
    if (auto* realtime = registry().tryFind<RealtimeService>()) {
        // One callback serves all these tables: a change in any of them re-reads every list.
        // Sheets are included because tankEndBlock() judges by them.
        realtimeWatch = realtime->watch({QStringLiteral("sites"), QStringLiteral("site_factors"),
                                         QStringLiteral("site_breaks"), QStringLiteral("machines"),
                                         QStringLiteral("diesel_tanks"), QStringLiteral("diesel_sheets")},
                                        [this] { _reloadFromMirror(); });
    }
}

void SitesController::onClose() { realtimeWatch.reset(); }

// ---- loading ------------------------------------------------------------------

QFuture<void> SitesController::load() {
    // The returned future finishes whether or not the load worked; a failure is told through
    // error, so a caller has to look there.
    busy.set(true);
    error.set(std::nullopt);
    // Without a repository the lists stay as they are, and no error is raised.
    if (!AppRepository::isConfigured()) {
        busy.set(false);
        return readyFuture();
    }
    try {
        sites.set(mirrorRows<Site>());
        machines.set(mirrorRows<Machine>());
        _reloadFactors();
        _reloadBreaks();
        _reloadTanks();
    } catch (...) {
        // A failed local read also skips the server pass. Lists set before the failure keep their
        // new rows.
        failLoad(Guard::currentDetail());
        busy.set(false);
        return readyFuture();
    }
    // The mirror's rows are showing by now, so the server pass runs with busy already off. Its end
    // is seen through the returned future.
    busy.set(false);
    // The promise is captured by a std::function, which needs copyable captures. QPromise can only
    // be moved, hence the shared pointer.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    loadFromServer(promise);
    return out;
}

void SitesController::loadFromServer(std::shared_ptr<QPromise<void>> promise) {
    // Each list is read back from the mirror after its refresh: the mirror
    // holds the server's rows and keeps those whose writes wait in the queue,
    // which the server's answer alone lacks.
    auto steps = std::make_shared<QList<Step>>();
    steps->append({refreshOf<Site>(), [this] { sites.set(mirrorRows<Site>()); }});
    steps->append({refreshOf<Machine>(), [this] { machines.set(mirrorRows<Machine>()); }});
    steps->append({refreshOf<SiteFactors>(), [this] { _reloadFactors(); }});
    steps->append({refreshOf<SiteBreak>(), [this] { _reloadBreaks(); }});
    // Tanks are asked for by organisation, so without a signed-in user who has one the step is
    // left out, and the tanks read from the mirror in load() stand.
    std::optional<QString> orgId;
    if (auto* a = auth(); a && a->user() && a->user()->orgId && !a->user()->orgId->isEmpty()) orgId = a->user()->orgId;
    if (orgId) {
        Query byOrg;
        byOrg.eq(QStringLiteral("orgId"), *orgId);
        steps->append({[byOrg] {
                           return RemoteAuthoritative().refreshBounded<DieselTank>(byOrg, idOf<DieselTank>).then(
                               [](const QList<DieselTank>&) {});
                       },
                       [this] { _reloadTanks(); }});
    }
    runSteps(this, steps, 0, [this, promise](std::optional<QString> failure) {
        // Both outcomes finish the promise, so nobody waiting on the load is left hanging.
        if (failure) failLoad(*failure);
        busy.set(false);
        promise->finish();
    });
}

void SitesController::failLoad(const QString& detail) {
    // The user gets the fixed sentence, while the technical detail goes to the log alone.
    error.set(kLoadFailed);
    logLine(kLoadArea, detail);
}

void SitesController::_reloadFromMirror() {
    if (!AppRepository::isConfigured()) return;
    try {
        // All four lists are read before any is published, so a read that throws leaves the lists
        // on screen untouched instead of half old and half new. The failure is only logged, as the
        // user did not ask for this re-read.
        QList<Site> s = mirrorRows<Site>();
        QList<Machine> m = mirrorRows<Machine>();
        QList<SiteFactors> f = mirrorRows<SiteFactors>();
        QList<SiteBreak> b = mirrorRows<SiteBreak>();
        sites.set(std::move(s));
        machines.set(std::move(m));
        factors.set(std::move(f));
        breaks.set(std::move(b));
        _reloadTanks();
    } catch (...) {
        logLine(kReloadArea, Guard::currentDetail());
    }
}

void SitesController::_reloadFactors() { factors.set(mirrorRows<SiteFactors>()); }

void SitesController::_reloadBreaks() {
    if (!AppRepository::isConfigured()) return;
    breaks.set(mirrorRows<SiteBreak>());
}

void SitesController::_reloadTanks() {
    if (!AppRepository::isConfigured()) return;
    QList<DieselTank> t = mirrorRows<DieselTank>();
    QList<DieselSheet> sheets;
    QSet<QString> shiftIds;
    for (const DieselSheet& s : mirrorRows<DieselSheet>()) {
        // A sheet without a tank has no bearing on whether a tank can be ended, so it and its
        // shift are left out.
        if (!s.tankId) continue;
        sheets.append(s);
        shiftIds.insert(s.shiftId);
    }
    QList<Shift> shifts;
    // Only shifts that some kept sheet refers to are held, and with no such sheet the shift table
    // is not read at all.
    if (!shiftIds.isEmpty()) {
        for (const Shift& s : mirrorRows<Shift>()) {
            if (shiftIds.contains(s.id)) shifts.append(s);
        }
    }
    // Published only after every read has worked, so tanks, sheets and shifts come from the same
    // pass.
    tanks.set(std::move(t));
    tankSheets.set(std::move(sheets));
    tankShifts.set(std::move(shifts));
}

// ---- rights -----------------------------------------------------------------------

bool SitesController::canManage() const {
    // Asks for the right with no site given, which is what adding a new site calls for. No auth
    // service means no right.
    const AuthService* a = auth();
    return a && a->canAt(kManage, std::nullopt);
}

// An empty id is turned away here, so it cannot be taken for a question about the whole
// organisation.
bool SitesController::canManageAt(const QString& siteId) const {
    const AuthService* a = auth();
    return a && !siteId.isEmpty() && a->canAt(kManage, siteId);
}

std::optional<QString> SitesController::refusalFor(const Site& site) const {
    bool held = false;
    // A site counts as held when its id is in the list. An id that save() has just made is not, so
    // the check falls to the organisation-wide right; a held site needs the right at that site.
    for (const Site& s : sites()) held = held || (!site.id.isEmpty() && s.id == site.id);
    if (!held && !canManage()) return kNeedsOrgManage;
    if (held && !canManageAt(site.id)) return kNeedsSiteManage;
    const QString code = site.code.trimmed();
    for (const Site& s : sites()) {
        // The site's own row is skipped, or saving it with an unchanged code would clash with
        // itself.
        if (s.id == site.id) continue;
        // Two organisations may use the same code. Where either row lacks an organisation the
        // codes are still compared.
        if (!site.orgId.isEmpty() && !s.orgId.isEmpty() && s.orgId != site.orgId) continue;
        // Spaces at the ends and letter case do not count: " ab1" clashes with "AB1".
        if (s.code.trimmed().compare(code, Qt::CaseInsensitive) == 0) return kDuplicateCode;
    }
    return std::nullopt;
}

// ---- saving sites -------------------------------------------------------------------

QFuture<bool> SitesController::save(const Site& given) {
    // Returns false without touching error, which belongs to the save still running.
    if (saving()) return readyFuture(false);
    saving.set(true);
    error.set(std::nullopt);
    Site site = given;
    // The id is made before refusalFor() runs, so the row that was checked is the row that is
    // written.
    if (site.id.isEmpty()) site.id = uuid::uuidV4();
    if (auto refusal = refusalFor(site)) {
        error.set(*refusal);
        saving.set(false);
        return readyFuture(false);
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    whenFinished(
        this, sendSite(site),
        [this, promise](QFuture<std::optional<QString>> f) {
            std::optional<QString> failure;
            try {
                // A failed write normally arrives as a sentence in the result; the catch is for a
                // future that itself failed.
                failure = resultOf(f);
            } catch (...) {
                failure = QStringLiteral("Could not save. ") + Guard::currentDetail();
            }
            if (failure) error.set(*failure);
            // Cleared after error is set and before the promise finishes, so whoever continues on
            // the result finds the sentence in place and can start another write straight away.
            saving.set(false);
            promise->addResult(!failure);
            promise->finish();
        },
        QStringLiteral("sites save"));
    return out;
}

// An empty result means the write was taken or queued; otherwise it holds the sentence to show.
// The saving flag and error are left to save().
QFuture<std::optional<QString>> SitesController::sendSite(const Site& site) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> out = promise->future();
    auto finish = [promise](std::optional<QString> failure) {
        promise->addResult(failure);
        promise->finish();
    };
    if (!AppRepository::isConfigured()) {
        finish(QStringLiteral("Could not save. The local store is not open."));
        return out;
    }
    writeThen(this, site, WriteMode::upsert, [this, finish](std::optional<WriteFailure> failure) {
        if (!failure) {
            // The write has already succeeded here, so a failed re-read is logged and does not
            // turn the save into a failure.
            try {
                sites.set(mirrorRows<Site>());
            } catch (...) {
                logLine(QStringLiteral("sites save"), Guard::currentDetail());
            }
            finish(std::nullopt);
        } else if (failure->refused && failure->code == QLatin1String("23505")) {
            finish(kDuplicateCode);
        } else if (failure->refused) {
            finish(failure->message.isEmpty() ? failure->code : failure->message);
        } else {
            finish(QStringLiteral("Could not save. ") + failure->message);
        }
    });
    return out;
}

// Goes through save(), so switching a site on or off meets the same rights and duplicate-code
// checks as an edit.
QFuture<bool> SitesController::setActive(const Site& site, bool active) { return save(_copyWith(site, active)); }

Site SitesController::_copyWith(const Site& site, bool active) {
    Site copy = site;
    copy.isActive = active;
    return copy;
}

QList<Site> SitesController::visible() const {
    // The search ignores case and outer spaces and matches any part of the code or name. An empty
    // search shows every site.
    const QString needle = search().trimmed().toLower();
    QList<Site> out;
    for (const Site& s : sites()) {
        if (needle.isEmpty() || s.code.toLower().contains(needle) || s.name.toLower().contains(needle)) out.append(s);
    }
    // The order is case-sensitive, so "B2" comes before "a1". Sites with equal codes keep the
    // order they have in the list.
    std::stable_sort(out.begin(), out.end(), [](const Site& a, const Site& b) {
        return QString::compare(a.code, b.code, Qt::CaseSensitive) < 0;
    });
    return out;
}

// ---- openers ----------------------------------------------------------------------

void SitesController::openEditor(const std::optional<Site>& site, std::optional<NavId> backTo,
                                 std::optional<QString> focusOn, bool fromDetail) {
    // Set before the shell changes page, so that the editor finds its site and focus when it
    // opens. An empty site clears whatever was edited before.
    editing.set(site);
    focus.set(std::move(focusOn));
    if (auto* shell = registry().tryFind<ShellController>()) shell->showSiteEditor(backTo, fromDetail);
}

void SitesController::closeEditor() {
    editing.set(std::nullopt);
    if (auto* shell = registry().tryFind<ShellController>()) shell->backFromSitePage();
}

void SitesController::openDetail(const Site& site) {
    // The detail controller gets the site before the page is shown; both calls are left out where
    // the controller is not registered.
    if (auto* detail = registry().tryFind<SiteDetailController>()) detail->open(site);
    if (auto* shell = registry().tryFind<ShellController>()) shell->showSiteDetail();
}

void SitesController::openFactors(const Site& site, bool fromDetail) {
    factorsSite.set(site);
    const QDate today = now().date();
    // The page opens on the first day of the current month by now(), so on the 17th it still holds
    // the 1st, the form monthsFor() returns.
    factorsMonth.set(QDate(today.year(), today.month(), 1));
    if (auto* shell = registry().tryFind<ShellController>()) shell->showSiteFactors(fromDetail);
}

// ---- monthly factors -----------------------------------------------------------------

QString SitesController::rateText(const std::optional<double>& rate) {
    if (!rate) return QStringLiteral("none");
    const double v = *rate;
    // Whole rates lose their decimals: 350.0 gives "350" and 350.5 gives "350.5". The bound keeps
    // the cast to qint64 within range, and infinities and NaN go to the general form below.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Builds the closed form of the row in force without writing it. It ends on the very day the new
// row starts, and the reason records the change: 350 to 400 from the 5th of month 3 reads "Rate
// 350 to 400 BCM/h from 5/03/" followed by the four-digit year.
SiteFactors SitesController::endedFactors(const SiteFactors& inForce, const QDateTime& dayTime,
                                          const SiteFactors& next) {
    const QDate day = dayTime.toLocalTime().date();
    // Two empty rates count as equal, so the reason is then "Figures changed". If only one is
    // empty it is written as "none", as in "Rate none to 400 BCM/h".
    const QString head = inForce.bcmPerHour == next.bcmPerHour
                             ? QStringLiteral("Figures changed")
                             : QStringLiteral("Rate ") + rateText(inForce.bcmPerHour) + QStringLiteral(" to ") +
                                   rateText(next.bcmPerHour) + QStringLiteral(" BCM/h");
    SiteFactors ended = inForce;
    ended.productiveHours = std::nullopt;
    ended.effectiveFrom = inForce.startsOn();
    // A calendar day: local midnight, written without a zone, so the
    // backend's date column holds that day whatever the offset.
    ended.endDate = Instant::localMidnight(day);
    ended.endReason = head + QStringLiteral(" from ") + QString::number(day.day()) + QLatin1Char('/') +
                      QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('/') +
                      QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
    return ended;
}

namespace {
// Serves both writes of a factors save. A refusal without a message falls back to its code, so the
// user does not see an empty sentence.
QString factorsFailure(const WriteFailure& f) {
    if (f.refused && f.code == QLatin1String("23505")) return SitesController::kDuplicateFactors;
    if (f.refused) return f.message.isEmpty() ? f.code : f.message;
    return QStringLiteral("Could not save the factors. ") + f.message;
}
}  // namespace

QFuture<bool> SitesController::saveFactors(const Site& site, const QDateTime& fromDay, const FactorFigures& figures) {
    if (saving()) return readyFuture(false);
    saving.set(true);
    error.set(std::nullopt);
    // Must clear saving, because the flag was set before these checks; otherwise every later save
    // would be turned away.
    auto stop = [this](const QString& sentence) {
        error.set(sentence);
        saving.set(false);
        return readyFuture(false);
    };
    if (!canManageAt(site.id)) return stop(kNeedsFactorsManage);
    if (!AppRepository::isConfigured()) return stop(QStringLiteral("Could not save the factors. The local store is not open."));

    auto filing = std::make_shared<Filing>();
    filing->site = site;
    filing->day = fromDay.toLocalTime().date();
    const Instant day = Instant::localMidnight(filing->day);
    std::optional<SiteFactors> sameDay;
    // Looks for a row of this site that starts on the same local day. Finding one decides between
    // replacing that row and adding another beside it.
    for (const SiteFactors& f : factors()) {
        if (f.siteId == site.id && f.startsOn().toLocal().date() == filing->day) {
            sameDay = f;
            break;
        }
    }
    SiteFactors& next = filing->next;
    if (sameDay) {
        // Keeping both identifiers makes the upsert land on the existing row, so correcting
        // figures on the same day adds no second row.
        next.id = sameDay->id;
        next.primaryKey = sameDay->primaryKey;
        filing->mode = WriteMode::upsert;
    } else {
        next.id = uuid::uuidV4();
        // Insert only, so a new row cannot overwrite one that is already stored.
        filing->mode = WriteMode::insertOnly;
        // Taken from the list before the new row is in it; looked up after the reload, the answer
        // could be the new row itself.
        filing->inForce = SiteFactorsLookup(factors()).onDay(site.id, day);
    }
    next.orgId = site.orgId;
    next.siteId = site.id;
    next.period = factors_lookup::monthOf(day);
    next.bcmPerHour = figures.bcmPerHour;
    next.scheduledHours = figures.scheduledHours;
    next.fatigueHours = figures.fatigueHours;
    next.otherLossHours = figures.otherLossHours;
    // An empty density is stored as the default, while the other figures are passed on as given.
    next.coalDensity = figures.coalDensity.value_or(kDefaultDensity);
    next.rehandlePct = figures.rehandlePct;
    next.blastGainPct = figures.blastGainPct;
    next.notes = figures.notes;
    next.source = FactorSource::custom;
    next.effectiveFrom = day;
    // Started before fileNew(), because a write that throws at once finishes this promise before
    // fileNew() returns.
    filing->promise.start();
    QFuture<bool> out = filing->promise.future();
    fileNew(filing);
    return out;
}

void SitesController::fileNew(std::shared_ptr<Filing> filing) {
    // Ends the save on every path. reload is true whenever the new row was written, even if ending
    // the old one then failed, so the list shows what is really stored.
    auto finish = [this, filing](bool ok, std::optional<QString> sentence, bool reload) {
        if (reload) {
            try {
                _reloadFactors();
            } catch (...) {
                logLine(QStringLiteral("sites factors"), Guard::currentDetail());
            }
        }
        if (sentence) error.set(*sentence);
        saving.set(false);
        filing->promise.addResult(ok);
        filing->promise.finish();
    };
    // The new row first: a refused one must leave the row in force as it was.
    writeThen(this, filing->next, filing->mode, [this, filing, finish](std::optional<WriteFailure> failure) {
        if (failure) {
            finish(false, factorsFailure(*failure), false);
            return;
        }
        // Nothing is left to end when a same-day row was replaced, when no row was in force, or
        // when that row already has an end date, which is kept.
        if (!filing->inForce || filing->inForce->endDate) {
            finish(true, std::nullopt, true);
            return;
        }
        const SiteFactors ended =
            endedFactors(*filing->inForce, filing->day.startOfDay(), filing->next);
        writeThen(this, ended, WriteMode::upsert, [finish](std::optional<WriteFailure> endFailure) {
            if (endFailure) {
                QString why = factorsFailure(*endFailure);
                // Reported as false although the new row stands; the leading sentence tells this
                // half-done state apart from a save that wrote nothing.
                finish(false, kEndingNotWritten + why, true);
                return;
            }
            finish(true, std::nullopt, true);
        });
    });
}

// This and the lookups below are built from the current list on every call, so they follow a
// reload with no cache to clear.
std::optional<MonthFactors> SitesController::effectiveAt(const QString& siteId, const QDateTime& time) const {
    return SiteFactorsLookup(factors()).effective(siteId, instantOf(time));
}

std::optional<SiteFactors> SitesController::factorsAt(const QString& siteId, const QDateTime& time) const {
    return SiteFactorsLookup(factors()).at(siteId, instantOf(time));
}

std::optional<SiteFactors> SitesController::defaultsFor(const QString& siteId, const QDateTime& time) const {
    return SiteFactorsLookup(factors()).defaultsFor(siteId, instantOf(time));
}

QList<SiteFactors> SitesController::factorsHistory(const QString& siteId) const {
    return SiteFactorsLookup(factors()).historyOf(siteId);
}

QList<QDate> SitesController::monthsFor(const QString& siteId) const {
    QList<QDate> out;
    for (const SiteFactors& f : factors()) {
        if (f.siteId != siteId) continue;
        const QDate d = f.period.toLocal().date();
        // Every period is brought to the first of its month, so two rows within one month give a
        // single entry.
        const QDate first(d.year(), d.month(), 1);
        if (!out.contains(first)) out.append(first);
    }
    // Newest month first.
    std::sort(out.begin(), out.end(), [](const QDate& a, const QDate& b) { return a > b; });
    return out;
}

// Gives the average hourly rate together with the number of machines. The average covers only
// machines with a rate above zero, while the count covers all that qualify: rates of 300, 500 and
// none give 400 and 3.
std::pair<std::optional<double>, int> SitesController::excavatorFleet(const QString& siteId) const {
    int count = 0;
    int rated = 0;
    double sum = 0;
    for (const Machine& m : machines()) {
        if (m.siteId != siteId) continue;
        if (m.machineClass != MachineClass::excavator && m.machineClass != MachineClass::fel) continue;
        // Inactive and retired machines count neither towards the average nor the number.
        if (!m.active || m.status == MachineStatus::retired) continue;
        ++count;
        if (m.hourlyCubeRate && *m.hourlyCubeRate > 0) {
            sum += *m.hourlyCubeRate;
            ++rated;
        }
    }
    // With no rated machine there is no average, and the division below would be by zero.
    if (rated == 0) return {std::nullopt, count};
    return {sum / rated, count};
}

// ---- fatigue breaks -------------------------------------------------------------------

QFuture<bool> SitesController::refuse(const QString& sentence) {
    // For calls that have already set saving. The tank methods check before setting it and use
    // their own stop, which leaves the flag alone.
    error.set(sentence);
    saving.set(false);
    return readyFuture(false);
}

namespace {

// Writes one row of a site's lists under the controller's saving flag, which
// the caller has set: the reload and true when the server took it or the
// queue kept it, else the failure's sentence and false.
template <class R>
QFuture<bool> writeListRow(SitesController* c, const R& row, std::function<void()> reload,
                           std::function<QString(const WriteFailure&)> sentence) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    writeThen(c, row, WriteMode::upsert, [c, promise, reload, sentence](std::optional<WriteFailure> failure) {
        if (!failure) {
            try {
                // The row is already written, so an exception from the reload is only logged and
                // the result stays true.
                reload();
            } catch (...) {
                logLine(QStringLiteral("sites lists"), Guard::currentDetail());
            }
        } else {
            c->error.set(sentence(*failure));
        }
        c->saving.set(false);
        promise->addResult(!failure);
        promise->finish();
    });
    return out;
}

QString refusalText(const WriteFailure& f) { return f.message.isEmpty() ? f.code : f.message; }

}  // namespace

QList<SiteBreak> SitesController::breaksFor(const QString& siteId) const { return site_breaks::openOf(breaks(), siteId); }

bool SitesController::canManageBreaks(const QString& siteId) const {
    const AuthService* a = auth();
    // Either right is enough for breaks, whereas tanks accept only the masterdata right.
    return a && !siteId.isEmpty() && (a->canAt(kMasterdata, siteId) || a->canAt(kManage, siteId));
}

QFuture<bool> SitesController::saveBreak(const Site& site, const std::optional<SiteBreak>& editing,
                                         qint64 startMinute, qint64 minutes, qint64 days) {
    if (saving()) return readyFuture(false);
    saving.set(true);
    error.set(std::nullopt);
    if (!canManageBreaks(site.id)) return refuse(site_breaks::kNeedsRight);
    if (auto problem = site_breaks::problemOf(startMinute, minutes, days)) return refuse(*problem);
    SiteBreak row;
    // Reusing the id turns the upsert into an edit of the same break; a fresh id adds one.
    row.id = editing ? editing->id : uuid::uuidV4();
    row.orgId = site.orgId;
    row.siteId = site.id;
    row.startMinute = startMinute;
    row.minutes = minutes;
    row.days = days;
    // An edited break keeps its creation stamp; the backend stamps the change.
    row.createdAt = editing ? editing->createdAt : std::optional<Instant>(instantOf(now()).toUtc());
    row.updatedAt = editing ? editing->updatedAt : std::nullopt;
    return writeListRow(this, row, [this] { _reloadBreaks(); }, [](const WriteFailure& f) -> QString {
        if (f.refused && f.code == QLatin1String("23505")) return site_breaks::kDuplicate;
        if (f.refused) return refusalText(f);
        return site_breaks::kSaveFailed + f.message;
    });
}

QFuture<bool> SitesController::endBreak(const SiteBreak& fatigueBreak) {
    if (saving()) return readyFuture(false);
    saving.set(true);
    error.set(std::nullopt);
    if (!canManageBreaks(fatigueBreak.siteId)) return refuse(site_breaks::kNeedsRight);
    // The break is not deleted: a copy carrying the current instant in UTC is written over the row
    // with the same upsert that saveBreak() uses.
    const SiteBreak ended = fatigueBreak.copyWith(instantOf(now()).toUtc());
    return writeListRow(this, ended, [this] { _reloadBreaks(); },
                        [](const WriteFailure& f) -> QString { return site_breaks::kRemoveFailed + f.message; });
}

// ---- diesel tanks -----------------------------------------------------------------------

QList<DieselTank> SitesController::tanksFor(const QString& siteId) const { return site_tanks::openOf(tanks(), siteId); }

std::optional<QString> SitesController::tankCodeClash(const Site& site, const QString& code,
                                                      const std::optional<QString>& editingId) const {
    // editingId names the tank being edited, so that its own code can be told from another tank's.
    return site_tanks::clashOf(tanks(), site, code, editingId);
}

bool SitesController::canManageTanksAt(const QString& siteId) const {
    const AuthService* a = auth();
    return a && !siteId.isEmpty() && a->canAt(kMasterdata, siteId);
}

QFuture<bool> SitesController::saveTank(const Site& site, const std::optional<DieselTank>& editing,
                                        const QString& code, const QString& name, std::optional<double> capacityL) {
    if (saving()) return readyFuture(false);
    // Leaves saving alone, since the checks below run before the flag is set. A check moved below
    // that point would have to clear it.
    auto stop = [this](const QString& sentence) {
        error.set(sentence);
        return readyFuture(false);
    };
    if (!canManageTanksAt(site.id)) return stop(site_tanks::kNeedsRight);
    if (auto problem = site_tanks::codeProblem(code)) return stop(*problem);
    // Compares with the tanks held locally, so a code taken elsewhere since the last refresh gets
    // past it and is left to the backend.
    if (auto clash = tankCodeClash(site, code, editing ? std::optional(editing->id) : std::nullopt)) return stop(*clash);
    if (auto problem = site_tanks::nameProblem(name)) return stop(*problem);
    if (!site_tanks::capacityAllowed(capacityL)) return stop(site_tanks::kCapacity);
    saving.set(true);
    error.set(std::nullopt);
    DieselTank tank;
    if (editing) {
        // The stored tank where the list holds it: its end fields and stamps stay.
        DieselTank stored = *editing;
        for (const DieselTank& t : tanks())
            if (t.id == editing->id) stored = t;
        // An empty capacityL could mean either "leave it" or "remove it", so clearCapacity says
        // outright that an emptied field removes the stored value.
        tank = stored.copyWith({.code = code.trimmed(), .name = name.trimmed(), .capacityL = capacityL,
                                .clearCapacity = !capacityL.has_value()});
    } else {
        tank.id = uuid::uuidV4();
        tank.orgId = site.orgId;
        tank.siteId = site.id;
        tank.code = code.trimmed();
        tank.name = name.trimmed();
        tank.capacityL = capacityL;
    }
    // Kept for the clash sentence, which is worded only once the backend has answered.
    const QString typed = code.trimmed();
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    whenFinished(
        this, _writeTank(tank),
        [this, promise, typed, site](QFuture<std::optional<WriteFailure>> f) {
            std::optional<WriteFailure> failure;
            try {
                failure = resultOf(f);
            } catch (...) {
                failure = WriteFailure{false, {}, Guard::currentDetail()};
            }
            if (failure) {
                // A unique violation from the backend gets the clash wording, with the typed code
                // and the site, instead of the raw message.
                if (failure->refused && failure->code == QLatin1String("23505"))
                    error.set(site_tanks::clashText(typed, site));
                else if (failure->refused)
                    error.set(refusalText(*failure));
                else
                    error.set(site_tanks::kSaveFailed + failure->message);
            }
            saving.set(false);
            promise->addResult(!failure);
            promise->finish();
        },
        QStringLiteral("sites tank save"));
    return out;
}

// Runs write at once when nothing is being saved, otherwise when the running save ends. Without it
// a second save made in the meantime would just return false. The future carries the result of the
// write itself, not of the one waited for.
QFuture<bool> SitesController::afterWrites(QObject* context, std::function<QFuture<bool>()> write) {
    if (!saving()) return write();
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    // The callback has to disconnect itself, but the connection exists only once watch() has
    // returned, so both share it through this pointer.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = saving.watch(
        context,
        [this, context, once, promise, write = std::move(write)](bool running) {
            if (running) return;
            // Makes the wait single-use; left connected, the same write would run again after
            // every later save.
            QObject::disconnect(*once);
            // Another waiter may have started its write first: wait again.
            whenFinished(
                context, afterWrites(context, write),
                [promise](QFuture<bool> f) {
                    // A write that ended without a result, such as a cancelled one, counts as
                    // false; calling result() on such a future is not allowed.
                    promise->addResult(f.isValid() && f.resultCount() > 0 && f.result());
                    promise->finish();
                },
                QStringLiteral("sites write after another"));
        },
        QStringLiteral("sites write after another"));
    return out;
}

std::optional<QString> SitesController::tankEndBlock(const DieselTank& tank, const Site& site) const {
    // Judges by the sheets and shifts held here and asks no server, so its answer is as fresh as
    // the last reload; readRunningSheet() brings them up to date first.
    return site_tanks::endBlockOf(tank, site, tankSheets(), tankShifts(), now());
}

// Makes two server reads in turn: the site's shifts in the running window, then this tank's sheets
// on those shifts. A failure is only logged and the future still finishes, so a later
// tankEndBlock() works with whatever the mirror holds.
QFuture<void> SitesController::readRunningSheet(const DieselTank& tank, const Site& site) {
    if (!AppRepository::isConfigured()) return readyFuture();
    const ShiftWindow running = ShiftWindow::containing(SiteShifts::of(site).spec(), now());
    Query shifts;
    // The window takes in its start and leaves out its end. With a shift from 06:00 to 18:00, a
    // row starting at 06:00 is read and one starting at 18:00 belongs to the next shift. Bounds
    // are sent as UTC text.
    shifts.eq(QStringLiteral("siteId"), site.id)
        .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual,
                instantOf(running.start).toUtc().toIso())
        .where_(QStringLiteral("startsAt"), Condition::Op::less, instantOf(running.end).toUtc().toIso());
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    const QString tankId = tank.id;
    // An empty text means success. The tank lists are re-read in both cases, since the first read
    // may have brought in shifts even if the second failed.
    auto done = [this, promise](const QString& failure) {
        if (!failure.isEmpty()) logLine(QStringLiteral("sites tank sheet"), failure);
        try {
            _reloadTanks();
        } catch (...) {
            logLine(QStringLiteral("sites tank sheet"), Guard::currentDetail());
        }
        promise->finish();
    };
    QFuture<QList<Shift>> read;
    try {
        read = RemoteAuthoritative().refresh<Shift>(idOf<Shift>, QStringLiteral("id"), shifts);
    } catch (...) {
        done(Guard::currentDetail());
        return out;
    }
    whenFinished(
        this, read,
        [this, running, site, tankId, done](QFuture<QList<Shift>> f) {
            QVariantList ids;
            try {
                for (const Shift& s : resultOf(f))
                    if (running.matches(s, site.id)) ids.append(s.id);
            } catch (...) {
                done(Guard::currentDetail());
                return;
            }
            // With no running shift there is no sheet to look for, and the second query would have
            // an empty list of ids.
            if (ids.isEmpty()) return done({});
            Query sheets;
            sheets.eq(QStringLiteral("tankId"), tankId).in(QStringLiteral("shiftId"), ids);
            QFuture<QList<DieselSheet>> sheetRead;
            try {
                sheetRead = RemoteAuthoritative().refresh<DieselSheet>(idOf<DieselSheet>, QStringLiteral("id"), sheets);
            } catch (...) {
                done(Guard::currentDetail());
                return;
            }
            whenFinished(
                this, sheetRead,
                [done](QFuture<QList<DieselSheet>> g) {
                    try {
                        // Called only so that a failed read throws; the rows themselves come from
                        // the mirror in done.
                        resultOf(g);
                    } catch (...) {
                        done(Guard::currentDetail());
                        return;
                    }
                    done({});
                },
                QStringLiteral("sites tank sheet"));
        },
        QStringLiteral("sites tank sheet"));
    return out;
}

QFuture<bool> SitesController::endTank(const DieselTank& tank, const Site& site, const QString& reason) {
    if (saving()) return readyFuture(false);
    auto stop = [this](const QString& sentence) {
        error.set(sentence);
        return readyFuture(false);
    };
    if (!canManageTanksAt(site.id)) return stop(site_tanks::kNeedsRight);
    // A reason of nothing but spaces counts as none, and the trimmed text is what gets stored.
    const QString why = reason.trimmed();
    if (why.isEmpty()) return stop(site_tanks::kNoReason);
    // Checked last and before saving is set, so a blocked tank is left unchanged and the flag
    // never goes up.
    if (auto block = tankEndBlock(tank, site)) return stop(*block);
    saving.set(true);
    error.set(std::nullopt);
    // Ending keeps the row and adds the end instant in UTC and the reason.
    const DieselTank ended = tank.copyWith({.endDate = instantOf(now()).toUtc(), .endReason = why});
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    whenFinished(
        this, _writeTank(ended),
        [this, promise](QFuture<std::optional<WriteFailure>> f) {
            std::optional<WriteFailure> failure;
            try {
                failure = resultOf(f);
            } catch (...) {
                failure = WriteFailure{false, {}, Guard::currentDetail()};
            }
            if (failure)
                error.set(site_tanks::kEndFailed + (failure->message.isEmpty() ? failure->code : failure->message));
            saving.set(false);
            promise->addResult(!failure);
            promise->finish();
        },
        QStringLiteral("sites tank end"));
    return out;
}

// Shared by saving and ending a tank. The failure is handed back as a value, and each caller words
// it and clears saving itself.
QFuture<std::optional<WriteFailure>> SitesController::_writeTank(const DieselTank& tank) {
    auto promise = std::make_shared<QPromise<std::optional<WriteFailure>>>();
    promise->start();
    QFuture<std::optional<WriteFailure>> out = promise->future();
    // Without a repository the write fails with the repository's own
    // sentence: a tank held only in memory would vanish at the next read.
    writeThen(this, tank, WriteMode::upsert, [this, promise, tank](std::optional<WriteFailure> failure) {
        if (!failure) {
            // Puts the written tank into the list first, so it shows even if the re-read below
            // fails.
            _putTank(tank);
            try {
                _reloadTanks();
            } catch (...) {
                logLine(QStringLiteral("sites tanks"), Guard::currentDetail());
            }
        }
        promise->addResult(failure);
        promise->finish();
    });
    return out;
}

// Replaces the tank with the same id, or appends it when there is none, so one id does not end up
// in the list twice.
void SitesController::_putTank(const DieselTank& tank) {
    tanks.mutate([&](QList<DieselTank>& list) {
        for (DieselTank& t : list) {
            if (t.id == tank.id) {
                t = tank;
                return;
            }
        }
        list.append(tank);
    });
}

}  // namespace qrd
