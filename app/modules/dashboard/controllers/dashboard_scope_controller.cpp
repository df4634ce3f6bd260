/*
 * Holds the dashboard's scope and decides when its rows are read again. A new filter comes through
 * apply, from the board or the shell, or from the stored preferences; it is validated first, and
 * the workers hooked up in onInit then compare read keys and start a refresh. A refresh reads the
 * local rows, then, when online, probes the remote and reads the scope again; one runs at a time,
 * and requests made meanwhile fold into one more run. The aggregate sees this state through Host.
 * After onClose, running chains and queued calls stop at closed_.
 */
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "app/core/perf.h"
#include "app/core/preferences.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/core/shell/mine_sites.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/dashboard_policy.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/dashboard/dashboard_variant.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"

namespace qrd {

namespace {

// A time that cannot be converted becomes a default Instant, so callers have a value to compare
// and need no empty case.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Thrown into a chain whose controller went away: nothing more is done.
struct Closed : std::runtime_error {
    Closed() : std::runtime_error("The dashboard closed.") {}
};

}  // namespace

// ---- the aggregate's host ---------------------------------------------------------------------

class DashboardScopeController::Host final : public AggregateHost {
public:
    // Stores the reference and reads nothing yet, which matters because the controller is still
    // under construction when it makes its host. Each getter asks the controller at the time of
    // the call, so the aggregate sees current state.
    explicit Host(const DashboardScopeController& c) : c_(c) {}

    ShiftSpec spec() const override { return c_.spec(); }
    Instant now() const override { return c_.now(); }
    Instant hourNow() const override { return c_.hourNow(); }
    Instant quarterNow() const override { return c_.quarterNow(); }
    ShiftWindow window() const override { return c_.window(); }
    QString siteId() const override { return c_.siteId(); }
    std::optional<QString> section() const override { return c_.section(); }
    QString filterKey() const override { return c_.filterKey(); }
    qint64 revision() const override { return c_.revision(); }
    QHash<QString, Material> materialById() const override { return c_.materialById(); }
    QHash<QString, Machine> machineById() const override { return c_.machineById(); }
    std::optional<QString> previousShiftId() const override { return c_.previousShiftId(); }
    bool hourYoung() const override { return c_.hourYoung(); }
    std::optional<QString> userId() const override { return c_.userId(); }
    bool holdsCapture() const override { return c_.holdsCapture(); }
    bool canApprove() const override { return c_.canApprove(); }
    bool mayOpenShift() const override { return c_.mayOpenShift(); }
    bool holdsCaptureAt(const QString& siteId) const override { return c_.holdsCaptureAt(siteId); }
    bool canApproveAt(const QString& siteId) const override { return c_.canApproveAt(siteId); }
    bool mayOpenShiftAt(const QString& siteId) const override { return c_.mayOpenShiftAt(siteId); }
    bool online() const override { return c_.online(); }

    const QList<ProductionTransaction>& tx() const override { return c_.tx(); }
    const QList<LogsheetLine>& lines() const override { return c_.lines(); }
    const QList<LogsheetLine>& retiredLines() const override { return c_.retiredLines(); }
    const QList<Downtime>& stops() const override { return c_.stops(); }
    const QList<MachineShiftHours>& hours() const override { return c_.hours(); }
    const QList<Rollover>& rollovers() const override { return c_.rollovers(); }
    const QList<ProductionPlan>& plans() const override { return c_.plans(); }
    const QList<MachineMeterReading>& readings() const override { return c_.readings(); }
    const QList<SiteFactors>& factors() const override { return c_.factors(); }
    const QList<TruckClassFactor>& truckFactors() const override { return c_.truckFactors(); }
    const QList<MachineFactor>& machineFactors() const override { return c_.machineFactors(); }
    const QList<SiteBreak>& siteBreaks() const override { return c_.siteBreaks(); }
    const QList<Shift>& shiftsInWindow() const override { return c_.shifts(); }
    const QList<Shift>& recentShifts() const override { return c_.recentShifts(); }
    const QList<Shift>* stopShifts() const override { return &c_.stopShifts(); }
    const QList<UserSite>* postings() const override { return &c_.postings(); }
    const QList<DieselTank>& dieselTanks() const override { return c_.dieselTanks(); }
    const QList<DieselSheet>& dieselSheets() const override { return c_.dieselSheets(); }
    const QList<DieselMovement>& dieselMoves() const override { return c_.dieselMoves(); }

private:
    const DashboardScopeController& c_;
};

// ---- construction and life cycle ------------------------------------------------------------------

namespace {
// The constructor's list calls this on the seams, since refreshSeconds needs the registry and is
// listed before registry_.
Registry& registryOf(const DashboardScopeSeams& seams) {
    return seams.registry ? *seams.registry : Registry::instance();
}
}  // namespace

// Starts no workers; those wait for onInit. host_ has to exist before aggregate_, which is built
// on it, and registry_ before initialFilter, which looks up the grants and the shell through it.
DashboardScopeController::DashboardScopeController(const Observable<QDateTime>& clock, DashboardScopeSeams seams)
    : filter(DashboardFilter(DashboardFilter::Fields{})),
      refreshSeconds(DashboardRefreshPreference::find(registryOf(seams)).seconds),
      clock_(clock),
      seams_(seams),
      registry_(registryOf(seams)),
      scheduler_(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      writer_(seams.writer ? seams.writer : std::make_shared<BrickDowntimeWriter>()),
      host_(std::make_unique<Host>(*this)),
      aggregate_(*host_),
      workers_(scheduler_, QStringLiteral("dashboard")),
      timer_(scheduler_, QStringLiteral("dashboard timer")) {
    // Called directly so that now, the hour and the quarter have values from the start. onInit
    // calls it again, as the clock may have moved between the two.
    onClock(clock_.get());
    filter.set(initialFilter());
    // A clock that goes (its shell closed) is never read again; a new shell
    // may even sit where the old one was.
    QObject::connect(clock_.signal(), &QObject::destroyed, this, [this] {
        clockGone_ = true;
        onClose();
    });
}

DashboardScopeController::~DashboardScopeController() { onClose(); }

const AggregateHost& DashboardScopeController::host() const { return *host_; }

// Reached from the clock's destruction and from the destructor, possibly both, so a second call
// does nothing. The flag is set before the cancels because refresh chains and queued calls check
// it to learn that they must stop.
void DashboardScopeController::onClose() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    workers_.cancel();
}

// Works once, and not at all after a close. The last key, site and filter are recorded before the
// workers are hooked up, so the first change has something to be compared with; restore comes
// after them, so a stored filter that differs from the initial one passes through the same workers
// as any later change.
void DashboardScopeController::onInit() {
    if (inited_ || closed_ || clockGone_) return;
    inited_ = true;
    onClock(clock_.get());
    lastKey_ = readKey();
    lastSiteId_ = siteId();
    lastFilter_ = filter();
    workers_.ever(clock_, [this](const QDateTime& at) { onClock(at); });
    ShellController* sh = shell();
    // The shell's filter is a key input too: siteRowOf falls back to the shell's site when the
    // dashboard's filter names none, so the read key can change without a change of the
    // dashboard's own filter.
    if (sh) {
        workers_.everAll({filter.signal(), hourNowRx.signal(), sites.signal(), scopeLoad.signal(), sh->filter.signal()},
                         [this] { onKeyInputs(); });
        workers_.ever(sh->filter, [this](const ShellFilter& f) { onShellFilter(f); });
    } else {
        workers_.everAll({filter.signal(), hourNowRx.signal(), sites.signal(), scopeLoad.signal()},
                         [this] { onKeyInputs(); });
    }
    workers_.ever(active, [this](bool shown) { onActive(shown); });
    // Set before the worker below, so that onScopeMoved has a previous filter on its first call.
    movedFrom_ = filter();
    workers_.ever(filter, [this](const DashboardFilter& f) { onScopeMoved(f); });
    workers_.ever(refreshSeconds, [this](int) { restartTimer(); });
    workers_.ever(hourNowRx, [this](const Instant&) { onHourTurn(); });
    workers_.ever(revision, [this](qint64) { refreshPending(); });
    // The roster depends on the sites and on the filter's variant, so either can change what the
    // shell may choose from. While the board is hidden, the fallback list that onActive assigned
    // stays in place.
    workers_.everAll({sites.signal(), filter.signal()}, [this] {
        if (active()) syncSiteChoices();
    });
    if (SyncService* s = sync()) {
        workers_.ever(s->state, [this](SyncState state) {
            recomputeReferencePending();
            // A sync that has gone idle may have brought new reference rows to the mirror.
            if (state == SyncState::idle && active()) rereadReference();
        });
        workers_.ever(s->lastSync, [this](const std::optional<QDateTime>&) { recomputeReferencePending(); });
        // Refusals counted before this point are taken as seen, so only a later rise is announced.
        rejectionsSeen_ = s->rejected();
        // The service raises the count before it words the refusal.
        workers_.ever(s->rejected, [this](int) {
            // Queued, so that describeRejection runs after the service has had the chance to set
            // its error text. The worker on lastError below covers text that comes later still.
            QMetaObject::invokeMethod(
                this, [this] { describeRejection(); }, Qt::QueuedConnection);
        });
        workers_.ever(s->lastError, [this](const QString&) { describeRejection(); });
    }
    if (AppRepository::isConfigured()) {
        // A refused write of a stop is settled once the mirror holds the
        // server's copy again: the stops take that copy.
        QObject::connect(&AppRepository::instance().events(), &MirrorEvents::refusalSettled, this,
                         [this](const QString& table, const QStringList& ids) {
                             if (closed_ || table != brick::sqliteMappings().get<Downtime>().mirrorTable()) return;
                             QVariantList keys;
                             for (const QString& id : ids) keys << id;
                             // Only ids the mirror holds come back from this query; for an id it
                             // does not hold, nothing is patched.
                             for (const Downtime& d : AppRepository::instance().getLocal<Downtime>(
                                      Query().in(QStringLiteral("id"), keys))) {
                                 patchStop(d);
                             }
                         });
    }
    // The two recomputes come after restore so that they judge the restored filter's key, not the
    // initial one's.
    restore();
    recomputeReferencePending();
    recomputeScopeLoading();
}

// ---- lookups -------------------------------------------------------------------------------------

AuthService* DashboardScopeController::auth() const { return registry_.tryFind<AuthService>(); }
SyncService* DashboardScopeController::sync() const { return registry_.tryFind<SyncService>(); }
ShellController* DashboardScopeController::shell() const { return registry_.tryFind<ShellController>(); }

// The registry's preferences win over the repository's. Null means there are none at all, and then
// restore and persist do nothing.
Preferences* DashboardScopeController::preferences() const {
    if (auto* p = registry_.tryFind<Preferences>()) return p;
    if (AppRepository::isConfigured()) return AppRepository::instance().preferences();
    return nullptr;
}

// Only the offline state counts as offline. An error state, or no sync service at all, still reads
// as online, so a refresh goes on to try the remote and finds out from the probe.
bool DashboardScopeController::online() const {
    const SyncService* s = sync();
    return !s || s->state() != SyncState::offline;
}

Instant DashboardScopeController::now() const { return nowRx(); }
Instant DashboardScopeController::hourNow() const { return hourNowRx(); }
Instant DashboardScopeController::quarterNow() const { return quarterNowRx(); }
bool DashboardScopeController::hourYoung() const { return hourYoungRx(); }

// Without an auth service the list is empty, and the variants, site rules and policy are then
// worked out from no grants.
QList<RoleGrant> DashboardScopeController::grants() const {
    const AuthService* a = auth();
    return a ? a->grants() : QList<RoleGrant>{};
}

QList<DashboardVariant> DashboardScopeController::variants() const {
    return dashboard_variant::allowedVariants(grants());
}

std::optional<QString> DashboardScopeController::userId() const {
    const AuthService* a = auth();
    if (!a || !a->user()) return std::nullopt;
    return a->user()->id;
}

int DashboardScopeController::rejectedWrites() const {
    const SyncService* s = sync();
    return s ? s->rejected() : 0;
}

// This and the rights below read false when there is no auth service. The forms ending in At ask
// the same right for one named site.
bool DashboardScopeController::canApprove() const {
    const AuthService* a = auth();
    return a && a->can(QStringLiteral("logsheet.approve"));
}
bool DashboardScopeController::mayOpenShift() const {
    const AuthService* a = auth();
    return a && a->can(QStringLiteral("shift.open"));
}
bool DashboardScopeController::holdsCapture() const {
    const AuthService* a = auth();
    return a && a->can(QStringLiteral("logsheet.capture"));
}
bool DashboardScopeController::holdsCaptureAt(const QString& site) const {
    const AuthService* a = auth();
    return a && a->canAt(QStringLiteral("logsheet.capture"), site);
}
bool DashboardScopeController::canApproveAt(const QString& site) const {
    const AuthService* a = auth();
    return a && a->canAt(QStringLiteral("logsheet.approve"), site);
}
bool DashboardScopeController::mayOpenShiftAt(const QString& site) const {
    const AuthService* a = auth();
    return a && a->canAt(QStringLiteral("shift.open"), site);
}

// True only for a named machine that the loaded fleet lacks while reference rows are still
// expected. Once the wait is over the same id reads false, so a machine that is really unknown
// does not look pending for good.
bool DashboardScopeController::fleetPending(const std::optional<QString>& machineId) const {
    return machineId && !machineById_.contains(*machineId) && referencePending();
}

std::optional<QDateTime> DashboardScopeController::lastSyncedAt() const {
    const SyncService* s = sync();
    return s ? s->lastSync() : std::nullopt;
}

std::optional<MineSite> DashboardScopeController::mineSiteFor(const QString& code) {
    return siteWithCodeIgnoringCase(code);
}

// Turns the site ids of the grants into the codes that filters use. No value means no restriction;
// an empty list means that none of the loaded sites is allowed. Callers have to keep the two
// apart. Inactive sites are still in here and are dropped by roster.
std::optional<QStringList> DashboardScopeController::allowedSiteCodes() const {
    const auto allowed = dashboard_variant::sitesFor(variant(), grants());
    if (!allowed) return std::nullopt;
    QStringList codes;
    for (const Site& s : sites()) {
        if (allowed->contains(s.id)) codes << s.code;
    }
    return codes;
}

// Keeps the order of sites, which matters because siteRowOf takes the first entry when nothing
// names a site.
QList<Site> DashboardScopeController::roster() const {
    const std::optional<QStringList> codes = allowedSiteCodes();
    QList<Site> out;
    for (const Site& s : sites()) {
        if (s.isActive && (!codes || codes->contains(s.code))) out.append(s);
    }
    return out;
}

// The order of the tests decides the answer. Sites that are loaded but all inactive or not allowed
// read as loading while reference rows are pending, and as closed only afterwards; none is left
// for an empty site list with nothing pending.
RosterState DashboardScopeController::rosterState() const {
    if (!roster().isEmpty()) return RosterState::ready;
    if (referencePending()) return RosterState::loading;
    if (!sites().isEmpty()) return RosterState::closed;
    return RosterState::none;
}

BoardPolicy DashboardScopeController::policy() const {
    const std::optional<Site> site = siteRow();
    return dashboard_policy::policyFor(variant(), grants(), site ? std::optional<QString>(site->id) : std::nullopt);
}

QStringList DashboardScopeController::sectionsInWindow() const {
    // Memoized in the aggregate under this name, so the lines are not walked and sorted on each
    // call.
    return aggregate_.memoize(QStringLiteral("sections"), [this] {
        QStringList names;
        const auto add = [&names](const QString& name) {
            const QString trimmed = name.trimmed();
            if (!trimmed.isEmpty()) names.append(trimmed);
        };
        // The installation's built-in sites name no sections of their own
        // (QRD_SITES lists codes and names only): the lines' blocks are the
        // sections the scope knows.
        for (const LogsheetLine& line : lines()) {
            if (line.block) add(*line.block);
        }
        // unique removes only neighbours that are equal, so the sort must come first: " B2", "A1"
        // and "B2" trim and sort to A1, B2, B2 and end as A1, B2. Names that differ in case stay
        // separate.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    });
}

// Uses the filter's first site code, or the shell's when the filter has none, and matches it in
// the roster without regard to ASCII case. The first roster site stands in only when the filter
// names no site; a named site outside the roster gives nothing, so the board does not quietly show
// another site under its name.
std::optional<Site> DashboardScopeController::siteRowOf(const DashboardFilter& f) const {
    QString code;
    if (!f.sites().isEmpty()) code = f.sites().first();
    else if (const ShellController* sh = shell()) code = sh->filter().site().code;
    const QList<Site> r = roster();
    for (const Site& s : r) {
        if (equalsIgnoringAsciiCase(s.code, code)) return s;
    }
    if (f.sites().isEmpty() && !r.isEmpty()) return r.first();
    return std::nullopt;
}

// Searches all loaded sites, not just the roster, so validated can ask for the policy and shift
// times of a site that is inactive or not allowed. An empty or unknown code gives no value.
std::optional<Site> DashboardScopeController::siteOfCode(const std::optional<QString>& code) const {
    if (!code) return std::nullopt;
    for (const Site& s : sites()) {
        if (equalsIgnoringAsciiCase(s.code, *code)) return s;
    }
    return std::nullopt;
}

// The site's own shift times come first, then the shell's, then the defaults.
ShiftSpec DashboardScopeController::specOf(const std::optional<Site>& site) const {
    if (site) return ShiftSpec::forSite(site->dayStartHour, site->shiftHours);
    if (const ShellController* sh = shell()) return sh->spec();
    return ShiftSpec();
}

QString DashboardScopeController::siteId() const {
    const std::optional<Site> s = siteRow();
    return s ? s->id : QString();
}

// Keeps the last window with the filter, spec and hour it was made from, and makes it again when
// one of them differs. The reference points into the memo, so it must not be held across a later
// call that may replace the memo.
DashboardScopeController::WindowMemo& DashboardScopeController::windowMemo() const {
    const ShiftSpec s = spec();
    const Instant hour = hourNow();
    const DashboardFilter& f = filter();
    if (!windowMemo_ || !(windowMemo_->hour == hour) || !(windowMemo_->spec == s) || !(windowMemo_->filter == f)) {
        windowMemo_.emplace(WindowMemo{f, s, hour, f.windowFor(s, hour)});
    }
    return *windowMemo_;
}

ShiftWindow DashboardScopeController::window() const { return windowMemo().window; }

// Gives the section trimmed and in lower case, so " North Pit " becomes "north pit", and a blank
// one counts as no section.
std::optional<QString> DashboardScopeController::section() const {
    if (!filter().section()) return std::nullopt;
    const QString s = filter().section()->trimmed().toLower();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// The key also depends on the site, which windowMemo does not check. It is therefore kept beside
// the site it was made for and made again when that differs; a new window memo drops the old key
// as well.
QString DashboardScopeController::filterKey() const {
    const QString site = siteId();
    WindowMemo& m = windowMemo();
    if (m.keySite != site) {
        m.key = m.filter.key() + QLatin1Char('|') + m.window.keyAt(site);
        m.keySite = site;
    }
    return m.key;
}

// Takes the filter as an argument so that onScopeMoved can compare an old filter with a new one at
// the same hour. The key is made from the site id and the window alone, so filters that agree on
// both share their rows.
QString DashboardScopeController::readKeyOf(const DashboardFilter& f) const {
    const std::optional<Site> site = siteRowOf(f);
    return dashboard_scope::readKeyOf(site ? site->id : QString(), f.windowFor(specOf(site), hourNow()));
}

// ---- the filter ---------------------------------------------------------------------------------------

DashboardFilter DashboardScopeController::initialFilter() const {
    const DashboardVariant v = dashboard_variant::homeVariant(grants());
    QStringList codes;
    const ShellController* sh = shell();
    // Executive and admin boards start without a site of their own, as does any board when there
    // is no shell. siteRowOf then falls back to the shell's site or the first in the roster.
    if (v != DashboardVariant::executive && v != DashboardVariant::admin && sh) codes << sh->filter().site().code;
    return DashboardFilter({.variant = v, .sites = codes});
}

// Passes the rules as functions of variant and site, because the filter being checked may name a
// variant and a site other than the current ones.
DashboardFilter DashboardScopeController::validated(const DashboardFilter& f) const {
    const QList<RoleGrant> g = grants();
    const auto policyOf = [this, g](DashboardVariant v, const std::optional<QString>& code) {
        const std::optional<Site> site = siteOfCode(code);
        return dashboard_policy::policyFor(v, g, site ? std::optional<QString>(site->id) : std::nullopt);
    };
    const auto sitesOf = [this, g](DashboardVariant v) -> std::optional<QStringList> {
        // No value says that the sites are not known yet, which is different from an empty list,
        // where the sites are loaded and none is open to this variant.
        if (sites().isEmpty()) return std::nullopt;
        const auto allowed = dashboard_variant::sitesFor(v, g);
        QStringList codes;
        for (const Site& s : sites()) {
            if (s.isActive && (!allowed || allowed->contains(s.id))) codes << s.code;
        }
        return codes;
    };
    const auto specFor = [this](const std::optional<QString>& code) { return specOf(siteOfCode(code)); };
    return dashboard_filter::validatedFilter(f, variants(), hourNow(), policyOf, sitesOf, specFor);
}

// Moves the dashboard to a requested filter: recalls what the variant last showed, validates, then
// sets and stores the result only if it differs. onHourTurn passes the current filter back in,
// just to have it validated at the new hour.
void DashboardScopeController::apply(const DashboardFilter& requested) {
    DashboardFilter next = requested;
    const DashboardFilter current = filter();
    if (next.variant() != current.variant()) {
        // The variant being left is remembered whole. One that was shown before gets its section,
        // scope, shift type, range and anchor back, in place of the requested ones, while the
        // sites stay as requested: leave a board, pick another site, return, and the old range
        // shows for the new site.
        boardMemory_.insert(current.variant(), current);
        if (const auto it = boardMemory_.constFind(next.variant()); it != boardMemory_.constEnd()) {
            next = next.copyWith({.section = it->section(),
                                  .scope = it->scope(),
                                  .shiftType = it->shiftType(),
                                  .range = it->range(),
                                  .anchor = it->anchor()});
        }
    }
    const DashboardFilter v = validated(next);
    if (!(v == filter())) {
        // Worked out before the set; afterwards filter() is v and the two variants would be equal.
        const bool boardChanged = v.variant() != filter().variant();
        filter.set(v);
        persist(boardChanged);
    }
    // Done even when the filter did not change, since the shell may still show another site or
    // section.
    if (active()) reconcileShell();
}

void DashboardScopeController::persist(bool boardChanged) {
    try {
        Preferences* p = preferences();
        if (!p) return;
        p->setString(kFilterKey, QString::fromUtf8(QJsonDocument(filter().toJson()).toJson(QJsonDocument::Compact)));
        // Kept under its own key because restore settles the variant first and then reads the
        // stored filter for that variant.
        if (boardChanged) p->setString(kVariantKey, enumName(variant()));
    } catch (...) {
        // Not remembered; the board still shows it.
    }
}

void DashboardScopeController::reconcileShell() {
    if (!active() || closed_) return;
    // The shell is still reporting its own change here, and changing its filter now would nest one
    // change inside the other. The work is queued instead, and reconcileQueued_ folds several
    // requests into one.
    if (fromShell_) {
        if (reconcileQueued_) return;
        reconcileQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the call so that a request made during it can be queued again.
                reconcileQueued_ = false;
                if (!closed_) guard(QStringLiteral("dashboard shell"), [this] { reconcileShell(); });
            },
            Qt::QueuedConnection);
        return;
    }
    reconcileShellNow();
}

// Carries the dashboard's site and section over to the shell, and calls changeFilter only if
// something differs.
void DashboardScopeController::reconcileShellNow() {
    ShellController* sh = shell();
    if (!sh) return;
    ShellFilter next = sh->filter();
    bool changed = false;
    // Only a filter with exactly one site moves the shell; with none or several the shell keeps
    // its own site. Moving the site also clears the section, and the next step puts the
    // dashboard's section back where it applies.
    if (filter().sites().size() == 1) {
        const std::optional<MineSite> site = mineSiteFor(filter().sites().first());
        if (site && site->code != next.site().code) {
            next = next.copyWith({.site = *site, .section = std::nullopt});
            changed = true;
        }
    }
    if (variant() != DashboardVariant::tallyClerk && next.section() != section()) {
        next = next.copyWith({.section = section()});
        changed = true;
    }
    if (!changed) return;
    // Recorded before changeFilter: when the shell reports this change, onShellFilter finds the
    // site and section it already knows and takes neither as a new choice. Recorded afterwards,
    // the dashboard's own push could come back as a request.
    shellSite_ = next.site().code;
    shellSection_ = next.section();
    sh->changeFilter(next);
}

// ---- workers ------------------------------------------------------------------------------------------

void DashboardScopeController::onClock(const QDateTime& at) {
    const Instant t = instantOf(at.toLocalTime()).toLocal();
    // Set first, so whatever the change of hour sets off already reads the new time.
    nowRx.set(t);
    const Instant hour = logsheet_rules::hourFloor(t);
    hourNowRx.set(hour);
    quarterNowRx.set(dashboard_math::quarterHourFloor(t));
    // True for the first ten minutes of the hour: at 14:07 the difference is 7 minutes and it
    // holds, at 14:10 it is exactly 10 and it no longer does.
    hourYoungRx.set((t - hour) < std::chrono::minutes(10));
}

void DashboardScopeController::onKeyInputs() {
    const QString key = readKey();
    const QString site = siteId();
    const QString lastKey = lastKey_;
    // Same site and same filter mean that a changed key comes from the window, not from a choice
    // of the user. Only then may the ready phase carry over: after a change of filter the old
    // phase keeps its old key, and recomputeScopeLoading shows the new scope as loading.
    const bool sameScope = site == lastSiteId_ && lastFilter_ && *lastFilter_ == filter();
    // Stored before scopeLoad is set. This method also listens to scopeLoad, and when that runs it
    // again the key equals lastKey_ and the phase is not set a second time.
    lastKey_ = key;
    lastSiteId_ = site;
    lastFilter_ = filter();
    if (key != lastKey && sameScope && scopeLoad() == ScopeLoad{lastKey, ScopePhase::ready}) {
        // The window moved with the clock or the site rows: a ready board
        // stays ready while the re-read runs.
        scopeLoad.set(ScopeLoad{key, ScopePhase::ready});
    }
    recomputeScopeLoading();
}

// Takes over only what differs from the site and section last exchanged with the shell, so a
// report that repeats them leaves the dashboard's own choice alone. A new site clears the section,
// since a section belongs to the site it was chosen at.
void DashboardScopeController::onShellFilter(const ShellFilter& shellFilter) {
    DashboardFilter next = filter();
    const QString code = shellFilter.site().code;
    if (!shellSite_ || *shellSite_ != code) {
        shellSite_ = code;
        if (next.sites() != QStringList{code}) next = next.copyWith({.siteIds = QStringList{code}, .section = std::nullopt});
    }
    if (shellFilter.section() != shellSection_) {
        shellSection_ = shellFilter.section();
        next = next.copyWith({.section = shellFilter.section()});
    }
    // Held during apply so that reconcileShell queues its work instead of changing the shell at
    // once. It is cleared on the throwing path too, or later calls would go on being queued.
    fromShell_ = true;
    try {
        apply(next);
    } catch (...) {
        fromShell_ = false;
        throw;
    }
    fromShell_ = false;
}

void DashboardScopeController::onActive(bool shown) {
    if (!shown) {
        timer_.cancel();
        // Whatever happens while the board is hidden is not read then, so the next showing starts
        // with a refresh.
        readOnReturn_ = true;
        assignSiteChoices(fallbackSites());
        return;
    }
    syncSiteChoices();
    if (const ShellController* sh = shell()) {
        const QString code = sh->filter().site().code;
        const QStringList& held = filter().sites();
        // A shown board takes the shell's site unless it already holds exactly that one; a filter
        // with no site or with several is replaced as well.
        if (!(held.size() == 1 && equalsIgnoringAsciiCase(held.first(), code))) {
            apply(filter().copyWith({.siteIds = QStringList{code}, .section = std::nullopt}));
        }
    }
    reconcileShell();
    refreshPending();
    // The apply above may already have started a refresh through onScopeMoved. This one then only
    // marks a rerun. An unset refreshedAt means that no refresh has yet reached its end online.
    if (readOnReturn_ || !refreshedAt()) refresh();
    readOnReturn_ = false;
    restartTimer();
}

void DashboardScopeController::onScopeMoved(const DashboardFilter& moved) {
    const std::optional<DashboardFilter> previous = movedFrom_;
    movedFrom_ = moved;
    // Equal keys need the same rows, so nothing is read. movedFrom_ was already updated above,
    // which keeps the next comparison against the latest filter.
    if (previous && active() && readKeyOf(*previous) == readKeyOf(moved)) return;
    if (!active()) {
        readOnReturn_ = true;
        return;
    }
    if (inFlight_) {
        // The new scope's local rows at once; the running refresh runs once more.
        readScope(true).onFailed([](const std::exception& e) {
            logLine(QStringLiteral("dashboard moved-key read"), errorText(e));
            return std::optional<QString>{};
        });
    }
    refresh();
}

void DashboardScopeController::onHourTurn() {
    const DashboardFilter before = filter();
    // Validation depends on the hour, so a filter that was valid before may come out changed now.
    apply(before);
    if (!(filter() == before)) return;  // the scope moved: that worker re-reads
    if (active() && online()) refresh();
}

// Settles the variant from its own key and the grants, then reads the stored filter for that
// variant. It sets the filter directly and not through apply, so nothing is written back to the
// preferences or to the board memory. A failure leaves the initial filter.
void DashboardScopeController::restore() {
    try {
        Preferences* p = preferences();
        if (!p) return;
        const DashboardVariant v = dashboard_variant::validatedVariant(p->string(kVariantKey), grants());
        DashboardFilter next = filter().copyWith({.variant = v});
        if (const std::optional<QJsonValue> stored = p->json(kFilterKey); stored && stored->isObject()) {
            next = DashboardFilter::fromJson(v, stored->toObject());
        }
        const DashboardFilter checked = validated(next);
        if (!(checked == filter())) filter.set(checked);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("dashboard filter restore"), errorText(e));
    }
}

// An empty roster gives the fallback list, so the shell is not left without choices while sites
// load. Roster sites for which mineSiteFor finds no match are left out.
void DashboardScopeController::syncSiteChoices() {
    const QList<Site> r = roster();
    if (r.isEmpty()) {
        assignSiteChoices(fallbackSites());
        return;
    }
    QList<MineSite> choices;
    for (const Site& s : r) {
        if (const std::optional<MineSite> m = mineSiteFor(s.code)) choices.append(*m);
    }
    assignSiteChoices(choices);
}

void DashboardScopeController::assignSiteChoices(const QList<MineSite>& choices) {
    ShellController* sh = shell();
    if (!sh) return;
    const auto codes = [](const QList<MineSite>& list) {
        QStringList out;
        for (const MineSite& m : list) out << m.code;
        return out.join(QLatin1Char('+'));
    };
    // Assigned only when the codes or their order differ, so an unchanged list notifies nobody:
    // A+B against A+B is skipped, A+B against B+A is set.
    if (codes(sh->siteChoices()) != codes(choices)) sh->siteChoices = choices;
}

void DashboardScopeController::rereadReference() {
    // Taken before the read. Only the step from no site to a site needs a refresh here, as when
    // the first sync brings the sites.
    const bool hadSite = siteRow().has_value();
    try {
        readReference();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("dashboard reference"), errorText(e));
        return;
    }
    if (!hadSite && siteRow() && active()) refresh();
}

// Announces each rise of the count once, and only when there is text for it. With 2 seen and 3
// counted but no text yet, nothing is recorded, and the call made when the text arrives gives the
// notice and records 3. When the count falls, to 0 say, the seen value falls with it, so a new
// first refusal is announced again.
void DashboardScopeController::describeRejection() {
    if (closed_) return;
    const SyncService* s = sync();
    if (!s) return;
    const int n = s->rejected();
    if (n < rejectionsSeen_) rejectionsSeen_ = n;
    if (n > rejectionsSeen_ && !s->lastError().isEmpty()) {
        rejectionsSeen_ = n;
        rejectionNotice.set(s->lastError());
    }
}

// ---- refresh ----------------------------------------------------------------------------------------

QFuture<void> DashboardScopeController::refresh() {
    if (!AppRepository::isConfigured() || closed_) return readyFuture();
    if (inFlight_) {
        // However many requests come during a run, they make one rerun. The caller's future is
        // finished at once and does not wait for it.
        again_ = true;
        return readyFuture();
    }
    return runRefresh();
}

QFuture<void> DashboardScopeController::refreshNow() {
    // Emptied even when a refresh is already running; the call below then marks a rerun.
    historyCache_.clear();
    return refresh();
}

QFuture<void> DashboardScopeController::runRefresh() {
    // Set before any work starts, so that a refresh asked for from within the chain is folded into
    // a rerun.
    inFlight_ = true;
    refreshing.set(true);
    auto watch = std::make_shared<QElapsedTimer>();
    watch->start();
    QPointer<DashboardScopeController> self(this);
    // Each later stage goes through this check first. Throwing skips the remaining stages, and the
    // failure handler then sees the closed controller and returns without touching it.
    const auto alive = [self] {
        if (!self || self->closed_) throw Closed();
        return self.data();
    };
    QFuture<void> body =
        futureOfCall([this] {
            readReference();
            return readScope(true);
        })
            .then([alive, watch](std::optional<QString>) -> QFuture<void> {
                DashboardScopeController* c = alive();
                Perf::note(QStringLiteral("dash.load.local %1ms").arg(watch->elapsed()));
                // Offline, the local rows just read are the result. staleSince keeps the earliest
                // time, so repeated refreshes do not make the data look fresher, and refreshedAt
                // stays as it was.
                if (!c->online()) {
                    if (!c->staleSince()) c->staleSince.set(c->now());
                    return readyFuture();
                }
                // The probe goes first, so an unreachable remote ends the run here, before the
                // longer read.
                return c->probeRemote()
                    .then([alive] { return alive()->readScope(false); })
                    .unwrap()
                    .then([alive](std::optional<QString> served) { return alive()->readScope(true, served); })
                    .unwrap()
                    .then([alive, watch](std::optional<QString>) {
                        // The stamps are set only after every stage has gone through; they would
                        // be false if set before the last read. Success also ends the stale state
                        // and takes down the notice.
                        DashboardScopeController* c = alive();
                        c->refreshedAt.set(c->now());
                        if (const std::optional<Site> site = c->siteRow()) {
                            QMap<QString, Instant> by = c->syncedAtBySite();
                            by.insert(site->code, c->now());
                            c->syncedAtBySite.set(by);
                        }
                        c->staleSince.set(std::nullopt);
                        c->notice.set(std::nullopt);
                        Perf::note(QStringLiteral("dash.load.total %1ms").arg(watch->elapsed()));
                    });
            })
            .unwrap();
    return body
        .onFailed([self](const std::exception& e) {
            if (!self || self->closed_) return;
            self->notice.set(kOfflineNotice);
            if (!self->staleSince()) self->staleSince.set(self->now());
            logLine(QStringLiteral("dashboard refresh"), errorText(e));
            // The sync service checks the server now rather than at its next
            // probe, so that the shell's pill does not go on reading synced.
            if (SyncService* sync = self->sync(); sync && sync->reachability()) sync->reachability()->probe();
            // The remote will not answer in this run, so a scope still waiting for it becomes
            // ready with its local rows instead of showing as loading on and on.
            if (self->scopeLoad() == ScopeLoad{self->lastKey_, ScopePhase::awaitingRemote}) {
                self->setLoad(self->lastKey_, ScopePhase::ready);
            }
        })
        .then([self] {
            // Comes after the failure handler, so success and failure both end here.
            if (!self || self->closed_) return;
            // Cleared before the rerun; otherwise refresh would take the run as still going and
            // only set again_ once more. refreshing stays true through the rerun, and the timer
            // restarts only when no rerun is due.
            self->inFlight_ = false;
            if (self->again_) {
                self->again_ = false;
                self->refresh();
            } else {
                self->refreshing.set(false);
                self->restartTimer();
            }
            self->refreshPending();
        });
}

// Asks the remote for the site's own row and ignores what comes back; only a failure matters,
// since it sends runRefresh to its offline handling. Without a site or a remote there is nothing
// to ask and it counts as passed.
QFuture<void> DashboardScopeController::probeRemote() {
    return futureOfCall([this]() -> QFuture<void> {
        const std::optional<Site> site = siteRow();
        RemoteProvider* remote = AppRepository::instance().remote();
        if (!site || !remote) return readyFuture();
        Query q;
        q.eq(QStringLiteral("id"), site->id).limitTo(1);
        return remote->fetch(brick::supabaseMappings().get<Site>(), q).then([](const QList<QJsonObject>&) {});
    });
}

void DashboardScopeController::refreshPending() {
    try {
        // Zero without a repository. If counting fails, the last figure stays.
        const int n = AppRepository::isConfigured() ? AppRepository::instance().pendingWriteCount() : 0;
        pendingWrites.set(n);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("dashboard pending count"), errorText(e));
    }
}

void DashboardScopeController::setRefreshSeconds(int seconds) {
    // Changes only the preference. The timer is restarted by the worker on refreshSeconds.
    DashboardRefreshPreference::find(registry_).set(seconds);
}

// Cancelling first keeps it to one timer, and an interval of zero or less means no automatic
// refresh. As a finished refresh also comes here, the interval runs from its end: with 60 seconds
// and a refresh of 5, the next tick comes 60 seconds after those 5.
void DashboardScopeController::restartTimer() {
    timer_.cancel();
    if (!active() || refreshSeconds() <= 0 || closed_) return;
    timer_.every(std::chrono::seconds(refreshSeconds()), [this] { tick(); });
}

void DashboardScopeController::tick() {
    if (!active()) return;
    refreshPending();
    if (!online()) return;
    // Needed on the tick because the reference wait ends by time alone, with no sync event to mark
    // it.
    recomputeReferencePending();
    // Spares the reads for a past window whose shifts can no longer change.
    if (windowSettled()) return;
    refresh();
}

// True when the board is ready, the window's end has been reached and each of its shifts is
// settled history. With a window ending at 18:00, the hour 17:00 gives false, and 18:00 goes on to
// the shifts.
bool DashboardScopeController::windowSettled() const {
    if (scopeLoad().phase != ScopePhase::ready) return false;
    if (hourNow() < instantOf(window().end)) return false;
    // all_of is true for an empty list, so without this a window with no shifts would count as
    // settled and the timer would stop reading it.
    if (shifts().isEmpty()) return false;
    const ShiftSpec s = spec();
    return std::all_of(shifts().begin(), shifts().end(),
                       [&](const Shift& shift) { return isSettledHistory(shift, hourNow(), s); });
}

void DashboardScopeController::recomputeReferencePending() {
    const SyncService* s = sync();
    // A first sync is one that is neither offline nor failed and has never finished.
    const bool firstSync = s && s->state() != SyncState::offline && s->state() != SyncState::error && !s->lastSync();
    bool waiting = false;
    if (firstSync) {
        // The start is kept over repeated calls, so the wait has a fixed end. Leaving the first
        // sync clears it, and a later wait gets its full time.
        if (!referenceWaitSince_) referenceWaitSince_ = now();
        waiting = (now() - *referenceWaitSince_) < std::chrono::seconds(kReferenceWaitSeconds);
    } else {
        referenceWaitSince_.reset();
    }
    const bool pending = AppRepository::isConfigured() && (!referenceRead_ || waiting);
    referencePending.set(pending);
    // Nothing more is expected, so a scope waiting for its sites becomes ready, with or without a
    // site.
    if (!pending && scopeLoad().phase == ScopePhase::awaitingSites) setLoad(scopeLoad().key, ScopePhase::ready);
}

void DashboardScopeController::setLoad(const QString& key, ScopePhase phase) {
    const ScopeLoad next{key, phase};
    if (scopeLoad() == next) return;
    // Restarted only for a new key, so each noted time counts from that key's first phase:
    // awaitingRemote at 0 ms and ready 400 ms later are noted as 0 and 400.
    if (key != scopeLoad().key || !phaseWatch_.isValid()) phaseWatch_.start();
    scopeLoad.set(next);
    Perf::note(QStringLiteral("dash.load.phase %1 %2ms").arg(enumName(phase)).arg(phaseWatch_.elapsed()));
    recomputeScopeLoading();
}

// Ready counts only for the current read key. A board that is ready for an older key is still
// loading, and without a repository nothing is.
void DashboardScopeController::recomputeScopeLoading() {
    const bool loading =
        AppRepository::isConfigured() && !(scopeLoad() == ScopeLoad{readKey(), ScopePhase::ready});
    scopeLoading.set(loading);
}

// ---- resume -------------------------------------------------------------------------------------------

QFuture<void> DashboardScopeController::resumeStop(const Downtime& stop, const Instant& at,
                                                   const std::optional<QString>& resolution) {
    // A stop whose resume is still running is left alone, so pressing twice writes once.
    if (!AppRepository::isConfigured() || resuming().contains(stop.id)) return readyFuture();
    const std::optional<QString> user = userId();
    // Checked before anything is marked or written. A missing user or a stop that may not be
    // resumed here leaves only the error text.
    if (!user || !aggregate_.canResumeHere(stop, at)) {
        resumeError.set(kNotResumed);
        return readyFuture();
    }
    resuming.mutate([&](QSet<QString>& ids) { ids.insert(stop.id); });
    const Downtime copy = logsheet_rules::resumedCopy(stop, at, *user, resolution);
    const QString id = stop.id;
    QPointer<DashboardScopeController> self(this);
    return futureOfCall([this, copy] { return writer_->update(copy); })
        .then([self, copy](const WriteOutcome& outcome) -> QFuture<void> {
            if (!self || self->closed_) return readyFuture();
            if (outcome.wasRefused()) {
                self->resumeError.set(kNotSaved + QString::fromUtf8(outcome.error().what()));
                // The stop shows as the server keeps it. A mirror that still
                // holds the refused copy gets the server's through
                // refusalSettled; one that holds another copy holds the server's.
                Query q;
                q.eq(QStringLiteral("id"), copy.id);
                const QList<Downtime> held = AppRepository::instance().getLocal<Downtime>(q);
                if (!held.isEmpty() && held.first().resumedAt != copy.resumedAt) self->patchStop(held.first());
                return readyFuture();
            }
            // Taken, or kept in the queue to be sent: saved either way.
            self->resumeError.set(std::nullopt);
            // Patched before the refresh, so the stop shows as resumed without waiting for the
            // reads.
            self->patchStop(copy);
            // The stop stays in resuming until this refresh ends, or just until now if one was
            // already running. runRefresh handles its own failures, so a failed read after a saved
            // write is not reported below as not saved.
            return self->refresh();
        })
        .unwrap()
        .onFailed([self](const std::exception& e) {
            if (self && !self->closed_) self->resumeError.set(kNotSaved + errorText(e));
        })
        .then([self, id] {
            // Runs after success, refusal and failure alike, so the stop can be tried again. It
            // checks only that the controller exists, not that it is open.
            if (self) self->resuming.mutate([&](QSet<QString>& ids) { ids.remove(id); });
        });
}

}  // namespace qrd
