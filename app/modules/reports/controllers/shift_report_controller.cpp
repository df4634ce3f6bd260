/*
 * Keeps the shift report's lists in step with the chosen site and window, and builds the report,
 * its document and its export from them. A load shows the local mirror first, then brings the
 * server's rows into the mirror and reads it once more; loadGuard_ keeps loads from overlapping.
 * The mirror's stamp and the read key decide whether lists can serve again, and lists_ numbers
 * each new set, so a report kept for an older set is not served. Neighbouring windows are read
 * ahead between loads under the same stamp. onInit starts the watchers and onClose stops them.
 */
#include "app/modules/reports/controllers/shift_report_controller.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/core/perf.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/modules/reports/controllers/backend_pages.h"
#include "app/modules/reports/controllers/report_scope.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "app/modules/reports/report_provenance.h"
#include "app/modules/reports/reports_catalogue.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

QString textOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A time that cannot be turned into an Instant becomes a default one, so callers get a value in
// either case.
Instant localInstant(const QDateTime& t) { return Instant::fromQDateTime(t.toLocalTime()).value_or(Instant{}); }

// Going through UTC gives the query bounds one zone, whatever zone the window's times carry.
QString utcText(const QDateTime& t) { return localInstant(t).toUtc().toIso(); }

// A plan date as the mirror and the server compare it: the local midnight.
QString localMidnightText(const QDate& d) {
    // The pattern writes no zone or offset, so the text names the calendar day as it stands.
    return QDateTime(d, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The site's shifts that start from 13 h before the window up to its end.
Query shiftsAround(const QString& siteId, const ShiftWindow& w, qint64 lookBackSeconds) {
    // Looking back catches a shift row that starts some time before the window; matches() then
    // decides whether it belongs. A start exactly at the window's end is left out, as it falls to
    // the next window.
    Query q;
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, utcText(w.start.addSecs(-lookBackSeconds)))
        .where_(QStringLiteral("startsAt"), Condition::Op::less, utcText(w.end));
    return q;
}

// The site's stops that began before the window's end, newest first.
Query stopsBefore(const QString& siteId, const ShiftWindow& w, int limit) {
    // The order matters together with the limit: when there are more stops than the limit, the
    // oldest are the ones cut off.
    Query q;
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(QStringLiteral("stoppedAt"), Condition::Op::less, utcText(w.end))
        .order(QStringLiteral("stoppedAt"), false)
        .limitTo(limit);
    return q;
}

// The site's plans from the day before the production date to the day after.
Query plansAround(const QString& siteId, const ShiftWindow& w, int limit) {
    Query q;
    // For a production date on the 10th the bounds are midnight of the 9th and, itself left out,
    // midnight of the 12th, so plans of the 9th, 10th and 11th come back.
    const QDate day = w.day.date();
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(QStringLiteral("planDate"), Condition::Op::greaterOrEqual, localMidnightText(day.addDays(-1)))
        .where_(QStringLiteral("planDate"), Condition::Op::less, localMidnightText(day.addDays(2)))
        .limitTo(limit);
    return q;
}

// The mirror's rows of the query.
template <class R>
QList<R> fromMirror(const Query& query = {}) {
    return resultOf(AppRepository::instance().get<R>(ReadPolicy::localOnly, query));
}

// The server's rows of the query, stored in the mirror by the repository,
// which leaves alone every row whose write still waits in the queue.
template <class R>
QFuture<void> intoMirror(const Query& query) {
    // The rows are dropped here because the next mirror read picks them up. A throw while the
    // request starts becomes a failed future, so inOrder() sees one kind of failure.
    try {
        return AppRepository::instance().get<R>(ReadPolicy::awaitRemote, query).then([](const QList<R>&) {});
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
}

// Every page of the query straight from the server, stored in the mirror
// but the rows whose writes wait in the queue.
template <class R>
QFuture<void> pagedIntoMirror(QObject* context, const Query& query) {
    return backend_pages::readAll<R>(query).then(context, [](const paged_read::Paged<R>& paged) {
        // What came is stored before the check, so an unfinished paging keeps its rows in the
        // mirror even though the step then fails.
        backend_pages::mirrorUnqueued(paged.rows);
        if (!paged.complete) {
            throw StateError(QStringLiteral("The server's pages of %1 did not come to an end.")
                                 .arg(brick::supabaseMappings().get<R>().backendTable()));
        }
    });
}

using Step = std::function<QFuture<void>()>;

// Runs the steps one after the other; the first failure ends the run.
QFuture<void> inOrder(QObject* context, QList<Step> steps) {
    // The list is this call's own copy. It takes off the first step and hands the rest to a
    // further call once that step is done, so three steps make calls with 3, 2, 1 and 0 left, and
    // the empty one ends the run.
    if (steps.isEmpty()) return readyFuture();
    const Step first = steps.takeFirst();
    QFuture<void> running;
    try {
        running = first();
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    // A failed future skips this continuation, so the remaining steps are not started; unwrap()
    // joins the inner run to this one.
    return running.then(context, [context, steps] { return inOrder(context, steps); }).unwrap();
}

// A row counts as live while it has no end date; with ended set, the same test picks the rows that
// have one.
template <class R>
QList<R> live(const QList<R>& rows, bool ended = false) {
    QList<R> out;
    out.reserve(rows.size());
    for (const R& r : rows) {
        if (r.endDate.has_value() == ended) out.append(r);
    }
    return out;
}

}  // namespace

// ---- the board's source -------------------------------------------------------

// The controller's state as the board reads it, afresh at every read.
class ShiftReportController::BoardSource final : public ShiftBoardSource {
public:
    // Stores the reference and reads nothing yet, so the controller can make this source while it
    // is itself under construction.
    explicit BoardSource(const ShiftReportController& c) : c_(c) {}

    Instant now() const override { return localInstant(c_.now()); }
    // Moves when read() replaces the lists, which lets the board tell new lists from the ones it
    // saw before.
    qint64 revision() const override { return c_.lists_; }
    ShiftWindow window() const override { return c_.window(); }
    ShiftSpec spec() const override { return c_.spec(); }
    std::optional<Site> site() const override { return c_.site(); }
    std::optional<Shift> shift() const override { return c_.shift(); }
    const QList<Machine>& machines() const override { return c_.machines(); }
    const QList<Material>& materials() const override { return c_.materials(); }
    const QList<Shift>& shifts() const override { return c_.shifts(); }
    const QList<ProductionTransaction>& transactions() const override { return c_.transactions(); }
    const QList<LogsheetLine>& lines() const override { return c_.lines(); }
    const QList<LogsheetLine>& endedLines() const override { return c_.endedLines(); }
    const QList<Rollover>& rollovers() const override { return c_.rollovers(); }
    const QList<MachineShiftHours>& machineShiftHours() const override { return c_.shiftHours(); }
    const QList<Downtime>& stops() const override { return c_.stops(); }
    const QList<SiteBreak>& siteBreaks() const override { return c_.breaks(); }
    const QList<SiteFactors>& siteFactors() const override { return c_.siteFactors(); }
    const QList<ProductionPlan>& plans() const override { return c_.plans(); }
    const QList<MachineMeterReading>& readings() const override { return c_.readings(); }
    const QList<DieselMovement>& dieselMovements() const override { return c_.movements(); }

private:
    const ShiftReportController& c_;
};

// A window read ahead as the board reads it: its own lists, the site's
// lists and the clock of the controller.
class ShiftReportController::KeptSource final : public ShiftBoardSource {
public:
    // The window is moved in but the rows are held by reference, so they must outlive this source
    // and the board built on it.
    KeptSource(const ShiftReportController& c, ShiftWindow window, const WindowRows& rows)
        : c_(c), window_(std::move(window)), rows_(rows) {}

    Instant now() const override { return localInstant(c_.now()); }
    // Constant, since the rows of one source do not change: reportOver() makes a new source and a
    // new board for each report.
    qint64 revision() const override { return 0; }
    ShiftWindow window() const override { return window_; }
    ShiftSpec spec() const override { return c_.spec(); }
    std::optional<Site> site() const override { return c_.site(); }
    // Looks among the rows read ahead, as the controller's own shift() answers for the window on
    // show.
    std::optional<Shift> shift() const override { return report_scope::shiftOf(rows_.shifts, window_, c_.site()); }
    const QList<Machine>& machines() const override { return c_.machines(); }
    const QList<Material>& materials() const override { return c_.materials(); }
    const QList<Shift>& shifts() const override { return rows_.shifts; }
    const QList<ProductionTransaction>& transactions() const override { return rows_.transactions; }
    const QList<LogsheetLine>& lines() const override { return rows_.lines; }
    const QList<LogsheetLine>& endedLines() const override { return rows_.endedLines; }
    const QList<Rollover>& rollovers() const override { return rows_.rollovers; }
    const QList<MachineShiftHours>& machineShiftHours() const override { return rows_.shiftHours; }
    const QList<Downtime>& stops() const override { return rows_.stops; }
    const QList<SiteBreak>& siteBreaks() const override { return c_.breaks(); }
    const QList<SiteFactors>& siteFactors() const override { return c_.siteFactors(); }
    const QList<ProductionPlan>& plans() const override { return rows_.plans; }
    const QList<MachineMeterReading>& readings() const override { return rows_.readings; }
    const QList<DieselMovement>& dieselMovements() const override { return rows_.movements; }

private:
    const ShiftReportController& c_;
    ShiftWindow window_;
    const WindowRows& rows_;
};

// Seams that are not given fall back to the shared registry, the system scheduler and the current
// time. The clock is read here so that window() has a time to work from before onInit() starts the
// ticking.
ShiftReportController::ShiftReportController(std::shared_ptr<ReportSink> sink, ShiftReportSeams seams)
    : sink_(std::move(sink)),
      registry_(seams.registry ? *seams.registry : Registry::instance()),
      shell_(&registry_.find<ShellController>()),
      scheduler_(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      clock_(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      workers_(scheduler_, QStringLiteral("shift report")),
      source_(std::make_unique<BoardSource>(*this)),
      readAhead_(seams.readAhead) {
    if (!sink_) throw StateError("The shift report controller was given no report sink.");
    now = clock_();
    lastSiteCode_ = shell_->filter().site().code;
}

// Stops the watchers, which call back into this object, if onClose() has not run already.
ShiftReportController::~ShiftReportController() { onClose(); }

const ShiftBoard& ShiftReportController::board() const {
    // Built on first use and then kept: its source reads the controller afresh, so one board
    // serves across windows and loads.
    if (!board_) board_ = std::make_unique<ShiftBoard>(*source_);
    return *board_;
}

// ---- life cycle -------------------------------------------------------------

void ShiftReportController::onInit() {
    // Reopens a controller closed before; reloadIfMoved() and the read-ahead do nothing while
    // closed_ is set.
    closed_ = false;
    workers_.every(kClockPeriod, [this] { now = clock_(); });
    lastSiteCode_ = shell_->filter().site().code;
    workers_.ever(shell_->filter, [this](const ShellFilter& f) {
        // A filter change that leaves the site's code the same keeps the pick and starts no load.
        if (f.site().code == lastSiteCode_) return;
        lastSiteCode_ = f.site().code;
        // The new site starts at its default window. Should the watcher on picked have a load
        // running by now, load() below turns back at its guard.
        picked = std::nullopt;
        if (reportsShown()) load();
    });
    workers_.ever(shell_->tabIndex, [this](int) {
        if (reportsShown()) load();
    });
    workers_.ever(picked, [this](const std::optional<QDateTime>&) { reloadIfMoved(); });
    // Without a pick the window follows the clock, so a tick past a shift's end moves the key and
    // brings a load; other ticks leave the lists alone.
    workers_.ever(now, [this](const QDateTime&) { reloadIfMoved(); });
    load();
}

void ShiftReportController::onClose() {
    // The destructor calls this too, so a second run must do nothing.
    if (closed_) return;
    closed_ = true;
    workers_.cancel();
}

bool ShiftReportController::reportsShown() const { return shell_->currentDestination() == NavId::reports; }

// ---- loading ----------------------------------------------------------------

QString ShiftReportController::windowKey() const {
    // This key tells whether the site or the window's start has moved since the last load. Without
    // a site it begins with the word null, so a site turning up later counts as a move as well.
    const std::optional<Site> s = site();
    return (s ? s->id : QStringLiteral("null")) + u'|' + window().start.toUTC().toString(Qt::ISODateWithMs);
}

void ShiftReportController::reloadIfMoved() {
    // site() and window() go through a plain pointer to the shell, so nothing is asked once the
    // registry no longer holds it. A running load is left to finish, since it calls this method
    // again at its end.
    if (closed_ || !registry_.tryFind<ShellController>() || loadGuard_) return;
    if (windowKey() != lastReadKey_) load();
}

QFuture<void> ShiftReportController::load() {
    // A call during a load gets a finished future, not the running load's. A window that moved
    // meanwhile is picked up by reloadIfMoved() when that load ends.
    if (loadGuard_) return readyFuture();
    loadGuard_ = true;
    loading = true;
    // A load shows no failure of an earlier one.
    error = std::nullopt;
    try {
        // The mirror's lists are in place before the server is asked, so the page has rows to show
        // during the slower step.
        finishOf(readLocal());
    } catch (const std::exception& e) {
        error = textOf(e);
        loading = false;
        // The failed read counts as the window's read: the same failing read
        // is not started again and again, only once the site or window moves.
        lastReadKey_ = windowKey();
        // The guard must fall before the next call, which returns at once while it is up. The key
        // set above keeps that call from repeating the read that just failed.
        loadGuard_ = false;
        reloadIfMoved();
        return readyFuture();
    }
    lastReadKey_ = windowKey();
    // Raised here for the mirror's rows and again after the server step, so whoever watches it
    // hears of both. loading ends here too, while loadGuard_ stays up until the server step is
    // over.
    revision = revision() + 1;
    loading = false;
    QPointer<ShiftReportController> self(this);
    // hydrate() answers its failures itself. Were one to pass through, this continuation would be
    // skipped and loadGuard_ would stay up, turning later loads away.
    return hydrate().then(this, [self] {
        if (!self) return;
        self->revision = self->revision() + 1;
        self->loadGuard_ = false;
        self->reloadIfMoved();
        // If reloadIfMoved() began another load, the guard is up again and the deferred read-ahead
        // waits for that load's end.
        if (self->aheadDeferred_ && !self->loadGuard_) {
            self->aheadDeferred_ = false;
            self->readAheadSoon();
        }
    });
}

QFuture<void> ShiftReportController::readLocal() { return read(true); }

QFuture<void> ShiftReportController::hydrate() {
    // The throttle goes by shift: one whose server read came through less than
    // kHydrateThrottleSeconds ago is not asked for again. Without a shift row there is no id to go
    // by, and the throttle does not apply.
    const std::optional<Shift> held = shift();
    const QDateTime stamp = now();
    if (held) {
        if (auto it = hydratedAt_.constFind(held->id);
            it != hydratedAt_.constEnd() && it->secsTo(stamp) < kHydrateThrottleSeconds) {
            return readyFuture();
        }
    }
    QPointer<ShiftReportController> self(this);
    return read(false)
        .then(this,
              [self, held, stamp] {
                  if (!self) return readyFuture();
                  // Noted after the server step came through, so a failed one leaves the next load
                  // free to try again. The time is the one taken before the request.
                  if (held) self->hydratedAt_.insert(held->id, stamp);
                  // The second mirror read brings in what the server step stored. If that step
                  // wrote no row, the stamp is the same and the lists stay as they are.
                  return self->read(true);
              })
        .unwrap()
        .onFailed(this, [](const std::exception& e) { logLine(QStringLiteral("shift report read"), textOf(e)); })
        .onFailed(this, [] { logLine(QStringLiteral("shift report read"), QStringLiteral("the read failed")); });
}

QFuture<void> ShiftReportController::read(bool local) {
    // Without a configured repository both kinds of read end at once and leave the lists alone.
    if (!AppRepository::isConfigured()) return readyFuture();
    if (!local) {
        try {
            const std::optional<Site> at = site();
            if (!at) return readyFuture();
            return readBackend(*at, window());
        } catch (...) {
            return failedFuture<void>(std::current_exception());
        }
    }
    // The mirror as it stands: with no row changed since the last whole
    // read, the site's lists stand as read, and the same window's lists too.
    try {
        // The stamp is taken before any row is read. A change that lands during the reading then
        // leaves this stamp behind the mirror's, and the next read starts over instead of trusting
        // mixed lists.
        const MirrorStamp stamp = mirrorStamp();
        const bool unchanged = readStamp_ && *readStamp_ == stamp;
        const QString key = readKey();
        if (unchanged && key == readKey_) {
            if constexpr (Perf::enabled) {
                if (shift()) Perf::note(readTiming());
            }
            return readyFuture();
        }
        // The window left, read whole at this stamp, is kept for a step
        // back, with the report built over its lists if there is one.
        if (unchanged && readAhead_) {
            // This has to come before lists_ is raised, as the kept report is known by the old
            // number.
            keep(readKey_, stamp, shown());
            // With lists_ at 7 the prefix is "7|", and a kept key "7|k" gives the report key "k".
            // The bar keeps 7 from matching a key that starts with 70.
            const QString over = QString::number(lists_) + u'|';
            if (kept_ && kept_->key.startsWith(over)) {
                // keep() has just appended the window, so it is the last entry.
                ahead_.last().report = kept_->report;
                ahead_.last().reportKey = kept_->key.mid(over.size());
            }
        }
        // Windows kept under an older stamp may no longer match the mirror's rows.
        if (!unchanged) ahead_.clear();
        // Cleared until the lists have been read whole: if a read throws half way, no stamp
        // vouches for the mixture and the next call reads afresh.
        readStamp_.reset();
        // The new number puts the kept report out of use, as its key begins with the old one, and
        // moves the board's revision.
        ++lists_;
        if (!unchanged) {
            // These lists are read without a site or window, so a mere change of window leaves
            // them alone. They then go on sharing their data, which lets keptMaps() reuse its
            // maps. The sites must be read before site() below, which looks the site up among
            // them.
            sites = fromMirror<Site>();
            machines = fromMirror<Machine>();
            materials = fromMirror<Material>();
            siteFactors = fromMirror<SiteFactors>();
            truckClassFactors = fromMirror<TruckClassFactor>();
            machineFactors = fromMirror<MachineFactor>();
            breaks = fromMirror<SiteBreak>();
            users = fromMirror<AppUser>();
        }
        const std::optional<Site> at = site();
        // Read whole: the lists stand for this window until a row changes.
        const auto whole = [&] {
            readStamp_ = stamp;
            // Worked out again and not taken from key above: the sites may have been read since,
            // and with them the site or its shift pattern may have changed.
            readKey_ = readKey();
            return readyFuture();
        };
        // Without a site no window is read and the window's lists stay as they were; shift() and
        // report() give none then.
        if (!at) return whole();
        // The site's lists were read at this stamp: a window kept for it is
        // what the mirror's rows would give.
        if (const Ahead* kept = keptFor(readKey(), stamp)) {
            // kept points into ahead_, so that list must not change until the report below has
            // been copied out.
            show(kept->rows);
            // Its report, built ahead for this shift, status and minute,
            // is the one report() would build over these lists.
            if (const std::optional<Shift> held = shift(); held && kept->report && kept->reportKey == reportKeyOf(*held)) {
                // Filed under the new lists_ number, which is the key report() will look for, so
                // its next call in this minute finds the report instead of building it.
                Kept next = keptMaps(QString::number(lists_) + u'|' + kept->reportKey);
                next.report = *kept->report;
                kept_ = std::move(next);
            }
            if constexpr (Perf::enabled) Perf::note(readTiming());
            return whole();
        }
        // The window is read completely before show() replaces anything, so a throw in here leaves
        // the former window's lists in place.
        const WindowRows rows = readWindow(*at, window());
        show(rows);
        if (rows.held) {
            if constexpr (Perf::enabled) Perf::note(readTiming());
        }
        // Without its diesel the next read tries the whole again.
        if (rows.whole) return whole();
        return readyFuture();
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
}

// Reads into a value of its own and leaves the lists on show alone, which is why the read-ahead
// can use it for other windows. The shift is looked up first, as the lists by shift need its id.
ShiftReportController::WindowRows ShiftReportController::readWindow(const Site& at, const ShiftWindow& w) {
    WindowRows out;
    out.shifts = fromMirror<Shift>(shiftsAround(at.id, w, kShiftsLookBackSeconds));
    std::optional<Shift> held;
    // The first match wins, the same rule as in shiftOf(), so the rows read below belong to the
    // shift that shift() will give.
    for (const Shift& s : out.shifts) {
        if (w.matches(s, at.id)) {
            held = s;
            break;
        }
    }
    // The window's shift has no row: its own lists empty, the site's stand.
    if (!held) return out;
    out.held = true;

    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), held->id);
    const QList<ProductionTransaction> tx = fromMirror<ProductionTransaction>(byShift);
    // Read once and split further down into live and ended lines.
    const QList<LogsheetLine> allLines = fromMirror<LogsheetLine>(byShift);
    out.shiftHours = fromMirror<MachineShiftHours>(byShift);
    out.rollovers = fromMirror<Rollover>(byShift);
    out.readings = fromMirror<MachineMeterReading>(byShift);
    const QList<Downtime> siteStops = fromMirror<Downtime>(stopsBefore(at.id, w, kStopsLimit));
    out.plans = fromMirror<ProductionPlan>(plansAround(at.id, w, kPlansLimit));
    Query bySite;
    bySite.eq(QStringLiteral("siteId"), at.id);
    try {
        // The three are filled in turn: if the sheets fail, the tanks are there and the sheets and
        // movements stay empty.
        out.tanks = fromMirror<DieselTank>(bySite);
        out.sheets = fromMirror<DieselSheet>(bySite);
        out.movements = fromMirror<DieselMovement>(bySite);
    } catch (const std::exception& e) {
        // The report stands without its diesel: what was read stays.
        logLine(QStringLiteral("shift report diesel"), textOf(e));
        out.whole = false;
    }
    // Ended rows are taken out of the transactions, lines and stops; the hours, rollovers,
    // readings and plans are passed on as read.
    out.transactions = live(tx);
    out.lines = live(allLines);
    out.endedLines = live(allLines, true);
    out.stops = live(siteStops);
    return out;
}

void ShiftReportController::show(const WindowRows& rows) {
    // Remembered for shown(), so a window kept without its shift is shown again as one without.
    heldShown_ = rows.held;
    shifts = rows.shifts;
    transactions = rows.transactions;
    lines = rows.lines;
    endedLines = rows.endedLines;
    shiftHours = rows.shiftHours;
    rollovers = rows.rollovers;
    readings = rows.readings;
    // Without the window's shift the site's lists stand as they were.
    if (!rows.held) return;
    stops = rows.stops;
    plans = rows.plans;
    tanks = rows.tanks;
    sheets = rows.sheets;
    movements = rows.movements;
}

ShiftReportController::WindowRows ShiftReportController::shown() const {
    // Marked whole because read() calls this while its stamp still matches, and that stamp is set
    // after whole reads alone. For a window without its shift, the site's lists in here may be an
    // earlier window's; held is false then and show() passes over them.
    return {.shifts = shifts(),
            .held = heldShown_,
            .transactions = transactions(),
            .lines = lines(),
            .endedLines = endedLines(),
            .shiftHours = shiftHours(),
            .rollovers = rollovers(),
            .readings = readings(),
            .stops = stops(),
            .plans = plans(),
            .tanks = tanks(),
            .sheets = sheets(),
            .movements = movements(),
            .whole = true};
}

// ---- reading ahead ------------------------------------------------------------

void ShiftReportController::keep(const QString& key, const MirrorStamp& stamp, WindowRows rows) {
    // Only what this stamp's reads would give stays.
    ahead_.removeIf([&](const Ahead& a) { return a.key == key || a.stamp != stamp; });
    // The newest entry goes to the end, where callers reach it with ahead_.last(), and the oldest
    // leave from the front. An entry of the same key was taken out above, so a key has one entry
    // and moves to the end.
    ahead_.append({.key = key, .stamp = stamp, .rows = std::move(rows)});
    while (ahead_.size() > kAheadKept) ahead_.removeFirst();
}

// The pointer leads into ahead_ and holds until an entry is added or removed.
const ShiftReportController::Ahead* ShiftReportController::keptFor(const QString& key, const MirrorStamp& stamp) const {
    for (const Ahead& a : ahead_)
        if (a.key == key && a.stamp == stamp) return &a;
    return nullptr;
}

QStringList ShiftReportController::keptWindows() const {
    // The keys come in the order they were kept, oldest first.
    QStringList out;
    for (const Ahead& a : ahead_) out << a.key;
    return out;
}

QList<ShiftWindow> ShiftReportController::neighbours() const {
    QList<ShiftWindow> out;
    // The earlier window comes first, so it is also the first to be read ahead. The later one is
    // left out when stepTarget() gives none, as it does with the running window on show.
    for (const int delta : {-1, 1}) {
        if (const std::optional<QDateTime> at = stepTarget(delta)) out << ShiftWindow::containing(spec(), *at);
    }
    return out;
}

void ShiftReportController::readAheadSoon() {
    // Several asks before the timer fires make one turn, through aheadPending_.
    if (!readAhead_ || closed_ || aheadPending_) return;
    aheadPending_ = true;
    // A zero timer fires once control is back in the event loop, so the page can paint first. With
    // this as its context it is dropped if the controller is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        // Lowered before the work, as readAheadOne() may ask for the next turn and would be
        // refused while the flag is up.
        aheadPending_ = false;
        readAheadOne();
    });
}

void ShiftReportController::readAheadOne() {
    if (closed_ || !AppRepository::isConfigured()) return;
    // Not between a load's local read and its server step: asked again at its end.
    if (loadGuard_) {
        // load() looks at this flag when its server step ends.
        aheadDeferred_ = true;
        return;
    }
    try {
        // Only over lists read whole at the mirror's stamp: otherwise the
        // next load reads the site's lists again, and what is kept with them.
        const MirrorStamp stamp = mirrorStamp();
        // The three tests ask for a finished read, of the mirror as it is now, and of the window
        // now chosen.
        if (!readStamp_ || *readStamp_ != stamp || readKey_ != readKey()) return;
        const std::optional<Site> at = site();
        if (!at) return;
        // With both neighbours missing, the first turn keeps the earlier window, the second the
        // later one, and the third finds both and asks for no more. kAheadKept must leave room for
        // the two, or each would push the other out and the turns would not end.
        for (const ShiftWindow& w : neighbours()) {
            const QString key = readKeyOf(at, w);
            if (keptFor(key, stamp)) continue;
            WindowRows rows = readWindow(*at, w);
            if (rows.whole) {
                keep(key, stamp, rows);
                // The report is built over the stored rows, not the local copy. The reference
                // holds because nothing below changes ahead_ before its last use.
                Ahead& kept = ahead_.last();
                if (const std::optional<Shift> held = report_scope::shiftOf(kept.rows.shifts, w, at)) {
                    // The report is stored with its key: read() uses it if the shift, status and
                    // minute are still the same, and otherwise takes just the rows.
                    kept.report = reportOver(w, kept.rows);
                    kept.reportKey = reportKeyOf(*held);
                }
                // One window a turn: the next after the event loop turned.
                readAheadSoon();
            }
            // A window that could not be read whole is not tried again until
            // the page paints anew: asking at once would read it every turn.
            return;
        }
    } catch (const std::exception& e) {
        // The window on show does not depend on this read, so the failure is logged and error
        // stays untouched.
        logLine(QStringLiteral("shift report read ahead"), textOf(e));
    }
}

// Call this before looking at readStamp_ or ahead_: when the repository has been replaced, both
// are cleared in here.
ShiftReportController::MirrorStamp ShiftReportController::mirrorStamp() {
    AppRepository& repository = AppRepository::instance();
    // The stamp holds for one repository's mirror while it is not emptied
    // (a new connection counts its changes from nought again).
    if (stampedBy_ != &repository.events()) {
        readStamp_.reset();
        stampedBy_ = &repository.events();
        // Connected once per change of repository, since stampedBy_ has just been set to this
        // one's events.
        connect(&repository.events(), &MirrorEvents::mirrorReset, this, [this] {
            readStamp_.reset();
            ahead_.clear();
        });
        ahead_.clear();
    }
    // The rows this connection inserted, updated or deleted, the schema's
    // version, which moves with every table made, renamed or dropped (SQLite
    // counts those among no row's changes), and the file's data version,
    // which moves when any other connection commits to it.
    auto st = repository.mirrorDb().cached(
        QStringLiteral("SELECT total_changes(), (SELECT schema_version FROM pragma_schema_version), "
                       "(SELECT data_version FROM pragma_data_version)"));
    if (!st->step()) return {-1, -1, -1};
    return {st->columnInt(0), st->columnInt(1), st->columnInt(2)};
}

QString ShiftReportController::readKey() const { return readKeyOf(site(), window()); }

// Unlike windowKey(), this key holds the window's end too: a pattern changed from 12 to 8 hours
// can leave the start at 06:00 and still make another window. UTC keeps the text independent of
// the zone the times carry.
QString ShiftReportController::readKeyOf(const std::optional<Site>& site, const ShiftWindow& w) {
    return (site ? site->id : QStringLiteral("null")) + u'|' + w.start.toUTC().toString(Qt::ISODateWithMs) + u'|' +
           w.end.toUTC().toString(Qt::ISODateWithMs);
}

// The shifts are fetched first because the queries by shift need the row's id. The other queries
// are built beforehand and copied into the steps, as these can run after this call has returned,
// when at and w may be gone.
QFuture<void> ShiftReportController::readBackend(const Site& at, const ShiftWindow& w) {
    const Query byWindow = shiftsAround(at.id, w, kShiftsLookBackSeconds);
    const Query stopsQuery = stopsBefore(at.id, w, kStopsLimit);
    const Query plansQuery = plansAround(at.id, w, kPlansLimit);
    Query bySite;
    bySite.eq(QStringLiteral("siteId"), at.id);
    const QString siteId = at.id;
    QObject* context = this;
    return AppRepository::instance()
        .get<Shift>(ReadPolicy::awaitRemote, byWindow)
        .then(this,
              [context, w, siteId, stopsQuery, plansQuery, bySite](const QList<Shift>& rows) {
                  const auto held = std::find_if(rows.cbegin(), rows.cend(),
                                                 [&](const Shift& s) { return w.matches(s, siteId); });
                  // No row matches the window, so there is no id to ask by. The read ends here
                  // without a failure, and the site's stops, plans and diesel are not asked for
                  // either.
                  if (held == rows.cend()) return readyFuture();
                  Query byShift;
                  byShift.eq(QStringLiteral("shiftId"), held->id);
                  // The diesel lists may fail alone: the rest of the read stands.
                  const Step diesel = [context, bySite] {
                      // Within the three a failure ends the run, so failing tanks leave the sheets
                      // and movements unasked. The handler then turns the failure into a finished
                      // step.
                      return inOrder(context, {[bySite] { return intoMirror<DieselTank>(bySite); },
                                               [bySite] { return intoMirror<DieselSheet>(bySite); },
                                               [bySite] { return intoMirror<DieselMovement>(bySite); }})
                          .onFailed(context, [](const std::exception& e) {
                              logLine(QStringLiteral("shift report diesel"), textOf(e));
                          });
                  };
                  // Transactions and lines are read page by page, the others through the
                  // repository's own read. Diesel comes last, with its own handler. A failure in a
                  // step before it ends the whole run, though rows stored by earlier steps stay in
                  // the mirror.
                  return inOrder(context, {[context, byShift] { return pagedIntoMirror<ProductionTransaction>(context, byShift); },
                                           [context, byShift] { return pagedIntoMirror<LogsheetLine>(context, byShift); },
                                           [byShift] { return intoMirror<MachineShiftHours>(byShift); },
                                           [byShift] { return intoMirror<Rollover>(byShift); },
                                           [byShift] { return intoMirror<MachineMeterReading>(byShift); },
                                           [stopsQuery] { return intoMirror<Downtime>(stopsQuery); },
                                           [plansQuery] { return intoMirror<ProductionPlan>(plansQuery); }, diesel});
              })
        .unwrap();
}

// ---- derived values ---------------------------------------------------------

QString ShiftReportController::readTiming() const {
    return QStringLiteral("report.shift site=%1 tx=%2 lines=%3 stops=%4")
        .arg(siteCode())
        .arg(transactions().size())
        .arg(lines().size())
        .arg(stops().size());
}

// Looked up at each call, so it follows the filter and the sites as last read.
std::optional<Site> ShiftReportController::site() const { return report_scope::siteOf(sites(), *shell_); }

QString ShiftReportController::siteCode() const { return report_scope::siteCodeOf(site(), *shell_); }

ShiftSpec ShiftReportController::spec() const { return report_scope::specOf(site(), *shell_); }

ShiftWindow ShiftReportController::currentWindow() const { return ShiftWindow::containing(spec(), now()); }

ShiftWindow ShiftReportController::defaultWindow() const {
    // A minute before the running window's start lies in the window before it. With 12-hour shifts
    // from 06:00, at 14:00 the running window starts at 06:00, and 05:59 falls into the night
    // window from 18:00. The default is thus the last window to have ended.
    return ShiftWindow::containing(spec(), currentWindow().start.addSecs(-60));
}

ShiftWindow ShiftReportController::window() const {
    // The pick may be any instant of a window, not just its start. It goes through the pattern
    // again at each call, so a changed pattern can give another window for the same pick.
    if (const auto& at = picked()) return ShiftWindow::containing(spec(), *at);
    return defaultWindow();
}

std::optional<Shift> ShiftReportController::shift() const {
    return report_scope::shiftOf(shifts(), window(), site());
}

std::optional<ShiftReport> ShiftReportController::report() const {
    const std::optional<Site> s = site();
    if (!s) return std::nullopt;
    const std::optional<Shift> held = shift();
    if (!held) return std::nullopt;
    // lists_ answers for the rows, reportKeyOf() for the shift, its status and the minute.
    // Repeated calls within a minute get the kept report; the next minute builds it anew, as the
    // figures take the time.
    const QString key = QString::number(lists_) + u'|' + reportKeyOf(*held);
    if (kept_ && kept_->key == key) return kept_->report;
    Kept next = keptMaps(key);
    next.report = figures(board(), lines(), next, *held, s->code, transactions());
    kept_ = std::move(next);
    return kept_->report;
}

ShiftReportController::Kept ShiftReportController::keptMaps(QString key) const {
    // The copies of the two lists hold on to the shared data. That is what makes isSharedWith() a
    // sound test: while the copy lives, the data cannot be freed and its place taken by another
    // list.
    Kept next{.key = std::move(key), .machinesSeen = machines(), .materialsSeen = materials()};
    // The maps of the last report serve again while their lists stand, so
    // the board's kept report answers for them.
    if (kept_ && kept_->machinesSeen.isSharedWith(machines())) {
        next.machineMap = kept_->machineMap;
    } else {
        for (const Machine& m : machines()) next.machineMap.insert(m.id, m);
    }
    if (kept_ && kept_->materialsSeen.isSharedWith(materials())) {
        next.materialMap = kept_->materialMap;
    } else {
        for (const Material& m : materials()) next.materialMap.insert(m.id, m);
    }
    return next;
}

ShiftReport ShiftReportController::figures(const ShiftBoard& board, const QList<LogsheetLine>& lines,
                                           const Kept& maps, const Shift& shift, const QString& site,
                                           const QList<ProductionTransaction>& transactions) const {
    // report() and reportOver() both come through here, so a report built ahead is made the same
    // way as one built on demand.
    return shift_report_figures::shiftReport({.board = board,
                                              .lines = lines,
                                              .machines = maps.machineMap,
                                              .materials = maps.materialMap,
                                              .now = localInstant(now()),
                                              .people = users(),
                                              .shift = shift,
                                              .site = site,
                                              .transactions = transactions});
}

QString ShiftReportController::reportKeyOf(const Shift& shift) const {
    // The day too: offline the mirror's stamp may stand for days, and a
    // report built at this hour and minute of another day is not today's.
    return shift.id + u'|' + enumName(shift.status) + u'|' + now().toLocalTime().toString(u"yyyy-MM-dd HH:mm");
}

std::optional<ShiftReport> ShiftReportController::reportOver(const ShiftWindow& w, const WindowRows& rows) const {
    const std::optional<Site> s = site();
    const std::optional<Shift> held = report_scope::shiftOf(rows.shifts, w, s);
    if (!s || !held) return std::nullopt;
    // Source and board last for this call alone. The board is declared second and so is destroyed
    // first, while its source still stands.
    const KeptSource source(*this, w, rows);
    const ShiftBoard board(source);
    // The key is left empty because just the maps are used; the caller works out the key the
    // report is kept under.
    return figures(board, rows.lines, keptMaps({}), *held, s->code, rows.transactions);
}

QString ShiftReportController::provenance() const {
    return report_provenance::provenanceLine(report_provenance::syncFactsOf(registry_), now());
}

bool ShiftReportController::allowed() const { return report_scope::allowed(registry_, reports_catalogue::kShift.id); }

bool ShiftReportController::canExport() const { return sink_->canSave(); }

std::optional<ReportDocument> ShiftReportController::document(const QList<std::optional<QByteArray>>& plotPngs) const {
    // report() gives the one kept for this minute or builds it, so the document carries the
    // figures of the moment it is asked for.
    const std::optional<ShiftReport> r = report();
    if (!r) return std::nullopt;
    return shift_report_document::shiftReportDocument(*r, plotPngs, provenance());
}

// ---- commands ---------------------------------------------------------------

bool ShiftReportController::canStep() const { return window().end < currentWindow().end; }

std::optional<QDateTime> ShiftReportController::stepTarget(int delta) const {
    // Going back has no limit. Going forward leads to the window's end, which is the next one's
    // start, and no further than the running window. If that runs from 18:00 to 06:00, a window
    // ending at 18:00 can step on, and the running one, whose end is past 18:00, cannot.
    const ShiftWindow w = window();
    if (delta < 0) return w.start.addSecs(-60);
    if (delta > 0 && !(w.end > currentWindow().start)) return w.end;
    return std::nullopt;
}

void ShiftReportController::step(int delta) {
    // Setting picked is enough, as its watcher loads if the window has moved. Without a target the
    // pick stays as it is.
    if (const std::optional<QDateTime> at = stepTarget(delta)) picked = *at;
}

void ShiftReportController::pick(const QDate& date, ShiftKind kind) {
    const ShiftSpec s = spec();
    const QDateTime dayStart = ShiftSpec::localAt(date, s.dayStartHour());
    const QDateTime start = s.shiftOf(dayStart, kind == ShiftKind::day ? ShiftType::day : ShiftType::night).start;
    // A window later than the running one is ignored and the pick stays. The running one itself
    // passes, its start being equal.
    if (start > currentWindow().start) return;
    picked = start;
}

QFuture<std::optional<SavedReport>> ShiftReportController::exportReport(ReportFormat format, ReportCapture capture,
                                                                       PlotsCapture capturePlots) {
    using Plots = QList<std::optional<QByteArray>>;
    // One export at a time: a call while another runs gets none at once, and so does one whose
    // sink cannot save.
    if (!sink_->canSave() || exporting()) return readyFuture(std::optional<SavedReport>{});
    // Stays up until done runs at the end of save(). From here on a failure has to travel in the
    // futures, as a throw out of this method would leave the flag up.
    exporting = true;
    QPointer<ShiftReportController> self(this);
    QFuture<Plots> plots;
    try {
        // An image comes from the page's own capture and needs no plots. Without a plots capture
        // the document is built with an empty list.
        if (format == ReportFormat::png || !capturePlots) {
            plots = readyFuture(Plots{});
        } else {
            plots = capturePlots().then([](const std::optional<Plots>& given) { return given.value_or(Plots{}); });
        }
    } catch (...) {
        plots = failedFuture<Plots>(std::current_exception());
    }
    // Empty for now: the step that makes the document fills it, and save() reads it after that
    // step, once the bytes are there.
    auto name = std::make_shared<QString>();
    QFuture<std::optional<QByteArray>> bytes =
        plots
            .then(this,
                  [self, format, capture, name](const Plots& pictures) -> QFuture<std::optional<QByteArray>> {
                      // The document is built after the plots have arrived, so it holds the report
                      // as it stands then. Without a report there are no bytes; save() then
                      // answers none and still calls done.
                      const std::optional<ReportDocument> doc = self ? self->document(pictures) : std::nullopt;
                      if (!doc) return readyFuture(std::optional<QByteArray>{});
                      *name = fileName(format, doc->baseName);
                      return report_export::bytesOf(*doc, format, capture);
                  })
            .unwrap();
    return report_export::save(this, bytes,
                               {.sink = sink_,
                                .name = name,
                                .format = format,
                                .timing = QStringLiteral("report.export shift"),
                                .area = QStringLiteral("shift report export"),
                                .done = [self] {
                                    // self is empty once the controller is destroyed, and then
                                    // there is no flag left to lower.
                                    if (self) self->exporting = false;
                                }});
}

}  // namespace qrd
