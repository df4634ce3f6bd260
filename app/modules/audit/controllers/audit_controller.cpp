/*
 * Holds the state of the audit page and runs its reads, notes and restores. load() reads the
 * findings of the current window into one list; the views narrow that list on demand, by site in
 * atSites() and then by check, severity, state and tab in listed(). A note is written into the
 * list once the server has taken it, while a restore ends with a new load(). Reads may overlap, so
 * each takes a number from generation_ and only the newest may change the state.
 */
#include "app/modules/audit/controllers/audit_controller.h"

#include <QJsonArray>
#include <QPromise>

#include "app/core/perf.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/session_relay.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

// An exception_ptr can be looked into only by throwing it again. It must hold an exception, since
// rethrowing an empty one is undefined.
QString textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

// Anything but a list gives no ids. An id sent as a number is turned into text, so 17 becomes
// "17".
QStringList idsOf(const QJsonValue& value) {
    QStringList ids;
    for (const auto& v : value.toArray()) ids << (v.isString() ? v.toString() : v.toVariant().toString());
    return ids;
}

}  // namespace

// Each empty seam gets its default: the shared registry, the server source and the system clock.
AuditController::AuditController(AuditSeams seams)
    : registry_(seams.registry ? *seams.registry : Registry::instance()),
      source_(seams.source ? std::move(seams.source) : std::make_shared<SupabaseAuditSource>()),
      clock_(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }) {}

Instant AuditController::now() const { return Instant::fromQDateTime(clock_()).value_or(Instant{}).toLocal(); }

// ---- views ----------------------------------------------------------------------

int AuditController::dayStartHour() const {
    if (auto* shell = registry_.tryFind<ShellController>()) return shell->spec().dayStartHour();
    return ShiftSpec::kDefaultDayStartHour;
}

// The production day starts at dayStartHour(), not at midnight. With a start of 6, 05:30 on 10
// March still belongs to 9 March, and 06:00 belongs to 10 March.
Instant AuditController::today() const {
    const Instant local = now();
    const QDate d = local.date();
    return Instant::localMidnight(local.time().hour() < dayStartHour() ? d.addDays(-1) : d);
}

PerfWindow AuditController::window() const {
    return performance_figures::perfWindow(reference(), dayStartHour(), now(), period(), today());
}

// A window that ends yesterday may step forward; one that ends today or later may not.
bool AuditController::canStepForward() const { return window().end() < today(); }

QHash<QString, Site> AuditController::siteById() const {
    QHash<QString, Site> out;
    for (const Site& s : sites()) out.insert(s.id, s);
    return out;
}

QString AuditController::siteCode(const QString& siteId) const {
    for (const Site& s : sites())
        if (s.id == siteId) return s.code;
    return QStringLiteral("—");
}

// Leaves inactive sites out of the choice, while siteCode() and siteById() still find them for
// older findings.
QList<Site> AuditController::auditSites() const {
    QList<Site> out;
    for (const Site& s : sites())
        if (s.isActive) out.append(s);
    return out;
}

// An empty choice means every site, not none.
QList<AuditFinding> AuditController::atSites() const {
    const QSet<QString>& chosen = chosenSites();
    if (chosen.isEmpty()) return findings();
    QList<AuditFinding> out;
    for (const auto& f : findings())
        if (chosen.contains(f.siteId)) out.append(f);
    return out;
}

// The ids are handed over beside the findings, because a site without a finding could not be known
// from the findings alone.
AuditSummary AuditController::summary() const {
    const QSet<QString>& chosen = chosenSites();
    QList<QString> ids;
    for (const Site& s : auditSites())
        if (chosen.isEmpty() || chosen.contains(s.id)) ids.append(s.id);
    return audit_figures::auditSummary(atSites(), ids);
}

QList<AuditFinding> AuditController::listed() const {
    return audit_figures::auditFilter(atSites(), openCode(), seriousOnly(), show(), tab());
}

// Counts over the chosen sites but ignores the open check, the severity switch and the show
// choice, so the number stays the same while the list is being narrowed.
int AuditController::openOn(AuditTab t) const {
    int n = 0;
    for (const auto& f : atSites())
        if (f.tab == t && f.open()) ++n;
    return n;
}

// Needs the right kind of finding, at least one id to restore and the permission at the finding's
// own site. Without an auth service the answer is no.
bool AuditController::canRestore(const AuditFinding& finding) const {
    if (finding.code != QLatin1String("refused_capture")) return false;
    const QJsonValue ids = finding.data.value(QStringLiteral("ids"));
    if (!ids.isArray() || ids.toArray().isEmpty()) return false;
    const auto* auth = registry_.tryFind<AuthService>();
    return auth && auth->canAt(kRestorePermission, finding.siteId);
}

// ---- operations -----------------------------------------------------------------

void AuditController::onInit() { load(); }

// The future says only that the read is over: it finishes without an exception even when the read
// failed, and the failure is told through error. Calling again while a read runs is allowed.
QFuture<void> AuditController::load() {
    const int generation = ++generation_;
    loading = true;
    std::exception_ptr siteFailure;
    if (AppRepository::isConfigured()) {
        try {
            sites = resultOf(AppRepository::instance().get<Site>(ReadPolicy::localOnly));
        } catch (...) {
            // A failure to read the sites is kept and later sent in place of the findings' read,
            // so both kinds of failure reach the one handler below.
            siteFailure = std::current_exception();
        }
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    const PerfWindow w = window();
    const PerfPeriod readPeriod = period();
    QFuture<QList<AuditFinding>> read =
        siteFailure ? failedFuture<QList<AuditFinding>>(siteFailure)
                    : futureOfCall([&] { return source_->findings(w.start(), w.end()); });
    whenFinished(
        this, std::move(read),
        [this, generation, done, readPeriod](QFuture<QList<AuditFinding>> f) {
            // If reads 4 and 5 overlap, the answer of 4 is dropped whenever it comes, and loading
            // stays true until 5 has ended.
            if (generation == generation_) {
                try {
                    // Throws if the read failed, before anything is changed, so the earlier
                    // findings and previews survive a failed refresh.
                    QList<AuditFinding> rows = resultOf(std::move(f));
                    previews_.clear();
                    // Taken before the move, after which rows no longer holds the list.
                    const auto count = rows.size();
                    findings = std::move(rows);
                    readAt = now();
                    error = std::nullopt;
                    loaded = true;
                    Perf::note(QStringLiteral("audit ") + enumName(readPeriod) + QStringLiteral(" findings=") +
                               QString::number(count));
                } catch (...) {
                    logLine(QStringLiteral("audit read"), textOf(std::current_exception()));
                    // The wording depends on whether an earlier read succeeded and there are still
                    // findings to show.
                    error = loaded() ? kShowingLastRefresh : kNeedsConnection;
                }
                loading = false;
            }
            // Outside the generation check on purpose: a caller waiting on an overtaken load must
            // be released too.
            done->finish();
        },
        QStringLiteral("audit read"));
    return future;
}

void AuditController::step(int n) {
    // Only steps forward are limited; steps back always pass.
    if (n > 0 && !canStepForward()) return;
    anchor = performance_figures::perfStep(period(), reference(), n);
    load();
}

void AuditController::goToNow() {
    anchor = std::nullopt;
    load();
}

void AuditController::setPeriod(PerfPeriod p) {
    // Choosing the current period again causes no read. Otherwise the period is set before load(),
    // because window() reads it there.
    if (p == period()) return;
    period = p;
    load();
}

void AuditController::setTab(AuditTab t) {
    // Choosing a tab drops the single check that openCheck() had narrowed the list to.
    openCode = std::nullopt;
    tab = t;
}

void AuditController::openCheck(const QString& code) {
    openCode = code;
    // Sets the tab directly, as setTab() would clear the code just set.
    tab = audit_figures::auditCheck(code).tab;
}

void AuditController::toggleSite(const QString& siteId) {
    QSet<QString> next = chosenSites();
    // remove() reports whether the site was there, so one call both tests and takes it out. Taking
    // out the last chosen site leaves the set empty, which shows all sites again.
    if (!next.remove(siteId)) next.insert(siteId);
    chosenSites = std::move(next);
}

void AuditController::allSites() { chosenSites = QSet<QString>{}; }

// An empty text means no organisation was found; explain() then tries the finding's site.
QString AuditController::organisation() const {
    const auto* auth = registry_.tryFind<AuthService>();
    if (!auth) return {};
    // The token's app metadata first (never what the user may write), then
    // the signed-in profile.
    const QString fromToken = SessionRelay::orgIdOfToken(auth->accessToken());
    if (!fromToken.isEmpty()) return fromToken;
    const auto& user = auth->user();
    if (user && user->orgId && !user->orgId->isEmpty()) return *user->orgId;
    return {};
}

std::optional<QString> AuditController::signedInName() const {
    const auto* auth = registry_.tryFind<AuthService>();
    if (!auth || !auth->user()) return std::nullopt;
    const AppUser& u = *auth->user();
    // A name of blanks only is passed over for the e-mail address.
    if (u.fullName && !u.fullName->trimmed().isEmpty()) return *u.fullName;
    if (!u.email.isEmpty()) return u.email;
    return std::nullopt;
}

// Searches all findings read, not only those of the chosen sites or tab.
std::optional<AuditFinding> AuditController::listedByKey(const QString& key) const {
    for (const auto& f : findings())
        if (f.key == key) return f;
    return std::nullopt;
}

// The organisation comes from the signed-in user, else from the finding's site; with neither,
// nothing is sent. The list is touched only after the server has taken the note, so a failed save
// leaves the finding as it was.
QFuture<void> AuditController::explain(const AuditFinding& finding, const QString& note) {
    QString org = organisation();
    if (org.isEmpty()) {
        const auto sites = siteById();
        if (auto it = sites.find(finding.siteId); it != sites.end()) org = it->orgId;
    }
    if (org.isEmpty()) return failedFuture<void>(std::make_exception_ptr(StateError(kNoOrganisation)));
    // Copied because the continuation runs later, when the caller's finding may be gone.
    const QString key = finding.key;
    return futureOfCall([&] { return source_->explain(key, note, org, finding.siteId); })
        .then(this, [this, key, note] {
            // Looks the finding up again in the list as it is now, which a load() may have
            // replaced meanwhile; if the key is no longer there, nothing changes.
            QList<AuditFinding> list = findings();
            for (auto& f : list) {
                if (f.key != key) continue;
                f = f.explain(note, now(), signedInName());
                // The return has to follow at once, as the loop runs over the list just moved
                // away.
                findings = std::move(list);
                return;
            }
        });
}

QFuture<QList<AuditRefusedRow>> AuditController::preview(const AuditFinding& finding) {
    if (auto it = previews_.find(finding.key); it != previews_.end()) return *it;
    const QJsonValue all = finding.data.value(QStringLiteral("all_ids"));
    // The preview prefers "all_ids" and falls back to "ids"; a restore uses "ids" alone.
    const QStringList ids = all.isArray() ? idsOf(all) : idsOf(finding.data.value(QStringLiteral("ids")));
    QFuture<QList<AuditRefusedRow>> read = futureOfCall([&] { return source_->preview(ids); });
    // The future is stored, not its rows, so a second request while the first still runs shares
    // the same call. A successful load() empties the store.
    previews_.insert(finding.key, read);
    return read;
}

// Checks first, then marks the key as busy, sends the restore and reloads. The returned future
// completes only after that reload.
QFuture<AuditRestore> AuditController::restore(const AuditFinding& finding) {
    const QString key = finding.key;
    if (restoring().contains(key))
        return failedFuture<AuditRestore>(
            std::make_exception_ptr(UserFacingError(QStringLiteral("Not restored"), kAlreadyRestoring)));
    // The copy handed in may be stale: the listed finding and the rights as
    // they are now decide.
    const std::optional<AuditFinding> current = listedByKey(key);
    if (!current)
        return failedFuture<AuditRestore>(
            std::make_exception_ptr(UserFacingError(QStringLiteral("Not restored"), kFindingChanged)));
    if (!canRestore(*current))
        return failedFuture<AuditRestore>(std::make_exception_ptr(UserFacingError(
            QStringLiteral("Not restored"), QStringLiteral("Restoring these captures needs logsheet.approve at ") +
                                                siteCode(current->siteId) + QLatin1Char('.'))));
    const QStringList ids = idsOf(current->data.value(QStringLiteral("ids")));
    // Marked before the call goes out, so a second request for the same finding is refused while
    // this one runs. Other findings can be restored meanwhile.
    QSet<QString> busy = restoring();
    busy.insert(key);
    restoring = std::move(busy);
    auto done = std::make_shared<QPromise<AuditRestore>>();
    done->start();
    QFuture<AuditRestore> future = done->future();
    whenFinished(
        this, futureOfCall([&] { return source_->restore(ids); }),
        [this, key, done](QFuture<AuditRestore> f) {
            // Cleared before the answer is looked at, so a failed restore also frees the finding
            // for another try.
            QSet<QString> left = restoring();
            left.remove(key);
            restoring = std::move(left);
            AuditRestore answer;
            try {
                answer = resultOf(std::move(f));
            } catch (...) {
                done->setException(std::current_exception());
                done->finish();
                return;
            }
            // The answer is held back until the findings have been read again, so whoever waits
            // for it meets the new list. A failed reload does not hide the restore's answer, since
            // load()'s future finishes either way.
            whenFinished(
                this, load(),
                [done, answer](QFuture<void>) {
                    done->addResult(answer);
                    done->finish();
                },
                QStringLiteral("audit restore"));
        },
        QStringLiteral("audit restore"));
    return future;
}

}  // namespace qrd
