/*
 * Keeps one shift's production records in observable lists and turns them into an hourly report as
 * figures, message text or an exported document. The picked or default hour leads to a shift
 * window, the window to a shift, and the shift to the records read, so a moved hour, clock or site
 * can change what has to be loaded. Each load fills the lists from the local mirror first, then
 * merges in the server's rows, with one guard held over both steps. The figures, text and document
 * are built from the lists on each call and never stored. The lists, the guard and the last loaded
 * shift id are shared by the watchers and the continuations, and onInit must run before anything
 * is watched.
 */
#include "app/modules/reports/controllers/hourly_report_controller.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "app/core/perf.h"
#include "app/core/preferences.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/shell/shell_clock.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/reports/controllers/backend_pages.h"
#include "app/modules/reports/controllers/report_scope.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/modules/reports/report_provenance.h"
#include "app/modules/reports/reports_catalogue.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"

namespace qrd {

namespace {

template <class R>
QString idOf(const R& row) {
    return row.id;
}

// A time that does not convert becomes a default Instant instead of an error, so report() can pass
// the result on without a check.
Instant localInstant(const QDateTime& t) { return Instant::fromQDateTime(t.toLocalTime()).value_or(Instant{}); }

QString textOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The fetched rows and whether each of the four reads came back whole.
struct HydrateRun {
    // One run is shared by every step of the server read, so rows from the earlier steps wait here
    // until the last step stores them all together.
    QString shiftId;
    QString siteCode;
    QDateTime stamp;
    QElapsedTimer timer;
    paged_read::Paged<ProductionTransaction> tx;
    paged_read::Paged<LogsheetLine> lines;
    paged_read::Paged<Downtime> stops;
    paged_read::Paged<Rollover> rollovers;
};

}  // namespace

// Members are initialised in the order the header declares them: the shell is looked up through
// registry_ and workers_ takes scheduler_, so those two must stay declared first.
HourlyReportController::HourlyReportController(std::shared_ptr<ClipboardWriter> writer,
                                               std::shared_ptr<ReportSink> sink, HourlyReportSeams seams)
    : writer_(std::move(writer)),
      sink_(std::move(sink)),
      registry_(seams.registry ? *seams.registry : Registry::instance()),
      shell_(&registry_.find<ShellController>()),
      scheduler_(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      clock_(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      preferences_(seams.preferences),
      workers_(scheduler_, QStringLiteral("hourly report")) {
    if (!writer_) throw StateError("The hourly report controller was given no clipboard writer.");
    if (!sink_) throw StateError("The hourly report controller was given no report sink.");
    // Sets the clock at once, so that hour() and the values built on it work before onInit starts
    // the ticks.
    now = clock_();
    lastSiteCode_ = shell_->filter().site().code;
}

HourlyReportController::~HourlyReportController() { onClose(); }

// ---- life cycle -------------------------------------------------------------

void HourlyReportController::onInit() {
    closed_ = false;
    workers_.every(kClockPeriod, [this] { now = clock_(); });
    lastSiteCode_ = shell_->filter().site().code;
    workers_.ever(shell_->filter, [this](const ShellFilter& f) {
        // The filter can change in ways other than its site; only a new site code drops the hidden
        // diggers and the picked hour, which belonged to the old site.
        if (f.site().code == lastSiteCode_) return;
        lastSiteCode_ = f.site().code;
        hiddenDiggers = QSet<QString>{};
        // Cleared before the load, so the new site is read for its default hour and not for an
        // hour picked at the old one.
        pickedHour = std::nullopt;
        if (reportsShown()) load();
    });
    workers_.ever(shell_->tabIndex, [this](int) {
        if (reportsShown()) load();
    });
    workers_.ever(pickedHour, [this](const std::optional<QDateTime>&) { reloadIfWindowMoved(); });
    // With no hour picked, the passing clock moves the default hour, and this is how the page gets
    // from one shift to the next by itself.
    workers_.ever(now, [this](const QDateTime&) { reloadIfWindowMoved(); });
    // The stored choice arrives after this turn, as a read of the store
    // would; a choice the user makes before then stands.
    QMetaObject::invokeMethod(
        workers_.context(), [this] { loadMarkers(); }, Qt::QueuedConnection);
    load();
}

void HourlyReportController::onClose() {
    // closed_ starts true and the destructor calls this too, so a controller that was never
    // started, or was already closed, passes through without touching the workers.
    if (closed_) return;
    closed_ = true;
    workers_.cancel();
}

bool HourlyReportController::reportsShown() const { return shell_->currentDestination() == NavId::reports; }

// Looked up afresh at each use: the given store, then the registry's, then the repository's if one
// is configured. Null means the markers choice is neither read nor kept.
Preferences* HourlyReportController::preferences() const {
    if (preferences_) return preferences_;
    if (auto* p = registry_.tryFind<Preferences>()) return p;
    if (AppRepository::isConfigured()) return AppRepository::instance().preferences();
    return nullptr;
}

void HourlyReportController::loadMarkers() {
    try {
        Preferences* store = preferences();
        if (!store) return;
        const std::optional<QJsonValue> stored = store->json(kMarkersKey);
        // Anything but a stored boolean leaves the default of true. The touched flag lets a choice
        // made before this queued call win over the stored one.
        if (stored && stored->isBool() && !markersTouched_) markers = stored->toBool();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("hourly report markers"), textOf(e));
    }
}

void HourlyReportController::setMarkers(bool on) {
    // Set before anything else, so the queued loadMarkers cannot put an older stored value back
    // over this choice.
    markersTouched_ = true;
    markers = on;
    try {
        if (Preferences* store = preferences()) store->setJson(kMarkersKey, on);
    } catch (...) {
        // The choice holds for this page's life; a store that cannot keep it
        // costs only the next start's default.
    }
}

// ---- loading ----------------------------------------------------------------

std::optional<QString> HourlyReportController::currentShiftId() const {
    if (auto s = shift()) return s->id;
    return std::nullopt;
}

// Compares shift ids and not hours, so moving from 09:00 to 10:00 within one shift reads nothing.
// A move during a load is ignored here, but load() calls this again when it ends, which picks the
// move up.
void HourlyReportController::reloadIfWindowMoved() {
    if (loadGuard_) return;
    if (currentShiftId() != loadedShiftId_) load();
}

QFuture<void> HourlyReportController::load() {
    if (loadGuard_) return readyFuture();
    // Stays set until the server read is over, not just the mirror read, so a second load cannot
    // swap the lists while rows for the first shift are still on their way.
    loadGuard_ = true;
    loading = true;
    error = std::nullopt;
    try {
        readLocal();
    } catch (const std::exception& e) {
        error = textOf(e);
        loading = false;
        // The shift this read was for counts as loaded: the same failing read
        // is not started again at once, only when the window, the site or the
        // destination moves.
        loadedShiftId_ = currentShiftId();
        loadGuard_ = false;
        reloadIfWindowMoved();
        return readyFuture();
    }
    // Taken after readLocal, because the shift can only be found once the sites and shifts are in
    // their lists.
    loadedShiftId_ = currentShiftId();
    // The page can show the mirror's rows from here on, while the server read still runs.
    loading = false;
    QPointer<HourlyReportController> self(this);
    // This continuation is what releases the guard, and a failed future would skip it and block
    // every later load. It therefore relies on hydrate() turning its failures into a normal
    // finish.
    return hydrate().then(this, [self] {
        if (!self) return;
        self->loadGuard_ = false;
        self->reloadIfWindowMoved();
    });
}

void HourlyReportController::readLocal() {
    if (!AppRepository::isConfigured()) return;
    AppRepository& repo = AppRepository::instance();
    sites = repo.getLocal<Site>();
    machines = repo.getLocal<Machine>();
    materials = repo.getLocal<Material>();
    siteFactors = repo.getLocal<SiteFactors>();
    users = repo.getLocal<AppUser>();
    shifts = repo.getLocal<Shift>();
    // Needs the sites and shifts assigned above; looking the shift up earlier would search the
    // previous lists.
    const std::optional<Shift> held = shift();
    if (!held) {
        // With no shift for the hour the four record lists are emptied, so rows of the shift shown
        // before do not linger.
        transactions = QList<ProductionTransaction>{};
        lines = QList<LogsheetLine>{};
        stops = QList<Downtime>{};
        rollovers = QList<Rollover>{};
        return;
    }
    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), held->id);
    transactions = repo.getLocal<ProductionTransaction>(byShift);
    lines = repo.getLocal<LogsheetLine>(byShift);
    rollovers = repo.getLocal<Rollover>(byShift);
    Query bySite;
    bySite.eq(QStringLiteral("siteId"), held->siteId);
    // Stops are selected by site and not by shift, so this list also holds stops from outside the
    // shift's hours.
    stops = repo.getLocal<Downtime>(bySite);
}

template <class R>
QFuture<paged_read::Paged<R>> HourlyReportController::paged(const Query& query) {
    return backend_pages::readAll<R>(query);
}

template <class R>
QList<R> HourlyReportController::mirror(const QList<R>& rows) {
    return backend_pages::mirrorUnqueued(rows);
}

template <class R>
void HourlyReportController::merge(Observable<QList<R>>& list, const QList<R>& fresh) {
    // Returns before mutate, so a read that brought nothing does not announce a change.
    if (fresh.isEmpty()) return;
    // One change for the whole read: the page re-renders once, not per row.
    list.mutate([&](QList<R>& held) {
        // Maps each id to its position, so a fresh row finds its place without a search. Held A, B
        // with fresh B2, C gives A, B2, C. A held row that is missing from the fresh ones stays,
        // and if an id comes twice the later row wins.
        QHash<QString, qsizetype> at;
        at.reserve(held.size() + fresh.size());
        for (qsizetype i = 0; i < held.size(); ++i) at.insert(idOf(held[i]), i);
        for (const R& row : fresh) {
            auto it = at.constFind(idOf(row));
            if (it != at.constEnd()) {
                held[*it] = row;
            } else {
                at.insert(idOf(row), held.size());
                held.append(row);
            }
        }
    });
}

QFuture<void> HourlyReportController::hydrate() {
    if (!AppRepository::isConfigured()) return readyFuture();
    const std::optional<Site> at = site();
    const std::optional<Shift> held = shift();
    if (!at || !held) return readyFuture();
    const QDateTime stamp = now();
    // Counted from the stamp of the last whole read of this same shift. After a read stamped
    // 10:00:00, a load at 10:04:30 is 270 seconds on and skips the server; one at 10:05:00 is 300
    // seconds on and reads again.
    if (auto it = hydratedAt_.constFind(held->id);
        it != hydratedAt_.constEnd() && it->secsTo(stamp) < kHydrateThrottleSeconds) {
        return readyFuture();
    }
    auto run = std::make_shared<HydrateRun>();
    run->shiftId = held->id;
    run->siteCode = at->code;
    run->stamp = stamp;
    run->timer.start();
    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), held->id);
    Query siteStops;
    // The range includes the shift's start and leaves out its end, so for a shift from 06:00 to
    // 18:00 a stop at exactly 18:00 is not fetched. Both bounds are written in UTC.
    siteStops.eq(QStringLiteral("siteId"), at->id)
        .where_(QStringLiteral("stoppedAt"), Condition::Op::greaterOrEqual, held->startsAt.toUtc().toIso())
        .where_(QStringLiteral("stoppedAt"), Condition::Op::less, held->endsAt.toUtc().toIso());
    QPointer<HourlyReportController> self(this);
    // The four reads run one after another; each step returns a future, which unwrap() flattens so
    // the next step receives rows. If one read fails, the remaining steps are skipped, so nothing
    // from that run reaches the mirror or the lists.
    return paged<ProductionTransaction>(byShift)
        .then(this,
              [run, byShift](const paged_read::Paged<ProductionTransaction>& tx) {
                  run->tx = tx;
                  return paged<LogsheetLine>(byShift);
              })
        .unwrap()
        .then(this,
              [run, siteStops](const paged_read::Paged<LogsheetLine>& lines) {
                  run->lines = lines;
                  return paged<Downtime>(siteStops);
              })
        .unwrap()
        .then(this,
              [run, byShift](const paged_read::Paged<Downtime>& stops) {
                  run->stops = stops;
                  return paged<Rollover>(byShift);
              })
        .unwrap()
        .then(this,
              [self, run](const paged_read::Paged<Rollover>& rolls) {
                  run->rollovers = rolls;
                  // Only what the mirror took reaches the lists: a row whose
                  // write still waits keeps this device's copy.
                  const QList<ProductionTransaction> tx = mirror(run->tx.rows);
                  const QList<LogsheetLine> lines = mirror(run->lines.rows);
                  const QList<Downtime> stops = mirror(run->stops.rows);
                  const QList<Rollover> rollovers = mirror(run->rollovers.rows);
                  if (!self) return;
                  merge(self->rollovers, rollovers);
                  merge(self->transactions, tx);
                  merge(self->lines, lines);
                  merge(self->stops, stops);
                  const bool whole =
                      run->tx.complete && run->lines.complete && run->stops.complete && run->rollovers.complete;
                  // An incomplete read still merges the rows it got but leaves no stamp, so the
                  // next load asks the server again without waiting out the five minutes.
                  if (whole) self->hydratedAt_.insert(run->shiftId, run->stamp);
                  const bool capped = !run->tx.complete || !run->lines.complete || !run->stops.complete;
                  Perf::note(QStringLiteral("report.hourly site=%1 tx=%2 lines=%3 stops=%4 %5ms%6")
                                 .arg(run->siteCode)
                                 .arg(run->tx.rows.size())
                                 .arg(run->lines.rows.size())
                                 .arg(run->stops.rows.size())
                                 .arg(run->timer.elapsed())
                                 .arg(capped ? QStringLiteral(" capped") : QString()));
              })
        .onFailed(this, [](const std::exception& e) { logLine(QStringLiteral("hourly report read"), textOf(e)); })
        .onFailed(this, [] { logLine(QStringLiteral("hourly report read"), QStringLiteral("the read failed")); });
}

// ---- derived values ---------------------------------------------------------

std::optional<Site> HourlyReportController::site() const { return report_scope::siteOf(sites(), *shell_); }

QString HourlyReportController::siteCode() const { return report_scope::siteCodeOf(site(), *shell_); }

ShiftSpec HourlyReportController::spec() const { return report_scope::specOf(site(), *shell_); }

// The last full hour, given by its start: at 10:20 this is 09:00. Just after a shift change it
// still lies in the shift before; with a start at 06:00, the time 06:10 gives 05:00.
QDateTime HourlyReportController::defaultHour() const { return hourFloor(now()).addSecs(-3600); }

QDateTime HourlyReportController::hour() const {
    if (const auto& picked = pickedHour()) return *picked;
    return defaultHour();
}

// Follows the hour shown and not the present time, so a picked hour holds its own shift's window
// while the clock runs on.
ShiftWindow HourlyReportController::window() const { return ShiftWindow::containing(spec(), hour()); }

std::optional<Shift> HourlyReportController::shift() const {
    return report_scope::shiftOf(shifts(), window(), site());
}

std::optional<HourlyReport> HourlyReportController::report() const {
    const std::optional<Site> s = site();
    if (!s) return std::nullopt;
    const std::optional<Shift> held = shift();
    if (!held) return std::nullopt;
    // Left unset when nothing is hidden, which is not the same as an empty set: hiding every
    // digger passes a set with no ids. With machines A, B and C at the site and B hidden, it holds
    // A and C.
    std::optional<QSet<QString>> diggers;
    const QSet<QString>& hidden = hiddenDiggers();
    if (!hidden.isEmpty()) {
        QSet<QString> shown;
        for (const Machine& m : machines()) {
            if (m.siteId == s->id && !hidden.contains(m.id)) shown.insert(m.id);
        }
        diggers = std::move(shown);
    }
    const Instant at = localInstant(hour());
    const Instant clock = localInstant(now());
    return hourly_report_figures::hourlyReport({
        .diggers = diggers,
        .factors = siteFactors(),
        .lines = lines(),
        .machines = machines(),
        .materials = materials(),
        .rollovers = rollovers(),
        .stops = stops(),
        .transactions = transactions(),
        .users = users(),
        .shift = *held,
        .site = s->code,
        .siteId = s->id,
        .hour = at,
        .now = clock,
    });
}

QString HourlyReportController::lineEnding() const {
    return writer_->windowsLineEndings ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

std::optional<QString> HourlyReportController::body() const {
    const std::optional<HourlyReport> r = report();
    if (!r) return std::nullopt;
    return hourly_report_text::renderHourlyReport(*r, lineEnding(), markers());
}

std::optional<ReportDocument> HourlyReportController::document() const {
    const std::optional<HourlyReport> r = report();
    if (!r) return std::nullopt;
    return report_document::hourlyReportDocument(*r, markers(), provenance());
}

QString HourlyReportController::provenance() const {
    return report_provenance::provenanceLine(report_provenance::syncFactsOf(registry_), now());
}

bool HourlyReportController::allowed() const { return report_scope::allowed(registry_, reports_catalogue::kHourly.id); }

// ---- commands ---------------------------------------------------------------

bool HourlyReportController::canStep(int hours) const {
    // The target is tested against the window of the hour now shown, so steps stay inside one
    // shift. In a shift that starts at 06:00, a step of -1 from 06:00 gives 05:00 and is refused.
    return window().contains(hour().addSecs(qint64(hours) * 3600));
}

void HourlyReportController::stepHour(int hours) {
    const QDateTime to = hour().addSecs(qint64(hours) * 3600);
    // Repeats canStep's test, so a call made without asking first cannot leave the shift either.
    if (window().contains(to)) pickedHour = to;
}

QFuture<HourlyReportController::CopyOutcome> HourlyReportController::copyText() {
    const std::optional<QString> text = body();
    if (!text) return readyFuture(CopyOutcome::nothing);
    // Read before the write starts; the continuation captures only this value and not the
    // controller, so it does not depend on the page still being there.
    const CopyOutcome written = writer_->unconfirmed ? CopyOutcome::unconfirmed : CopyOutcome::copied;
    QFuture<void> write;
    try {
        write = writer_->write(*text);
    } catch (...) {
        // A writer that throws at once is turned into a failed future, so both ways of failing are
        // logged and reported by the same handlers below.
        write = failedFuture<void>(std::current_exception());
    }
    return write.then([written] { return written; })
        .onFailed([](const std::exception& e) {
            logLine(QStringLiteral("hourly report copy"), textOf(e));
            return CopyOutcome::failed;
        })
        .onFailed([] {
            logLine(QStringLiteral("hourly report copy"), QStringLiteral("the clipboard failed"));
            return CopyOutcome::failed;
        });
}

QFuture<bool> HourlyReportController::copy() {
    // An unconfirmed write gives false here although the text was handed over; callers that must
    // tell the two apart use copyText().
    return copyText().then([](CopyOutcome outcome) { return outcome == CopyOutcome::copied; });
}

QFuture<std::optional<SavedReport>> HourlyReportController::exportReport(ReportFormat format, ReportCapture capture) {
    using Saved = std::optional<SavedReport>;
    const std::optional<ReportDocument> doc = document();
    if (!doc) return readyFuture(Saved{});
    if (!sink_->canSave()) return readyFuture(Saved{});
    if (exporting()) return readyFuture(Saved{});
    // Set before the bytes are asked for, so a second export is turned away during the capture as
    // well as the saving.
    exporting = true;
    QPointer<HourlyReportController> self(this);
    return report_export::save(this, report_export::bytesOf(*doc, format, capture),
                               {.sink = sink_,
                                .name = std::make_shared<const QString>(fileName(format, doc->baseName)),
                                .format = format,
                                .timing = QStringLiteral("report.export"),
                                .area = QStringLiteral("hourly report export"),
                                .done = [self] {
                                    // The only place that clears the flag; until it runs, each
                                    // further export returns none. The guarded pointer covers an
                                    // export that ends after the controller is gone.
                                    if (self) self->exporting = false;
                                }});
}

}  // namespace qrd
