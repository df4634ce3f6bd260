/*
 * Turns the chosen period, anchor and sites into a window, reads seven sets of rollup rows for it
 * and works out the board from them. load gives each run a new generation number and starts the
 * reads; each reports into a shared Read, and the last to settle calls finish, which stores the
 * rows only if no newer load has begun. rebuild computes the board from the stored rows, so a site
 * choice needs no read, while a new period or anchor loads again. One timer moves now without
 * reading anything; presenting adds a second that loads.
 */
#include "app/modules/performance/controllers/performance_controller.h"

#include <QPromise>
#include <climits>

#include "app/core/offline_writes.h"
#include "app/core/perf.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

constexpr qint64 kHourSeconds = 3600;

Instant localOf(const QDateTime& time) {
    // A time that cannot be converted becomes the default Instant instead of a failure.
    return Instant::fromQDateTime(time).value_or(Instant{}).toLocal();
}

// The value cut down to the start of its clock hour, on the time line.
Instant hourStartOf(const Instant& value) {
    const Instant local = value.toLocal();
    const QTime t = local.time();
    // Goes back by elapsed time instead of rebuilding the clock fields, so within an hour that a
    // clock change repeats the result stays in the same pass. 10:42:30 goes back 42 min 30 s to
    // 10:00.
    return local.addMicros(-((t.minute() * 60LL + t.second()) * 1000000LL + t.msec() * 1000LL + local.microsecond()));
}

Instant dateOf(const Instant& value) { return Instant::localMidnight(value.toLocal().date()); }

// The production day that holds the value: its date, one day earlier
// before the day-start hour.
Instant productionDayOf(const Instant& value, int dayStartHour) {
    const Instant local = value.toLocal();
    const QDate d = local.date();
    // With a day start of 6, 05:30 on the 10th belongs to the 9th and 06:00 to the 10th. Stepping
    // the date rather than 24 hours keeps this right on days of 23 or 25 hours.
    return Instant::localMidnight(local.time().hour() < dayStartHour ? d.addDays(-1) : d);
}

// A date at a whole hour of its own clock.
Instant atHour(const QDate& date, int hour) { return Instant::local(date.year(), date.month(), date.day(), hour); }

// The server turned the user away: a read that it will refuse again, so
// its own sentence says why rather than a word about the connection.
const BackendError* refusalOf(const std::exception& e) {
    const auto* backend = dynamic_cast<const BackendError*>(&e);
    if (!backend) return nullptr;
    const bool refused = backend->code() == QLatin1String("42501") || backend->status() == 401 ||
                         backend->status() == 403;
    // A refusal with a blank message counts as none, so finish keeps its own sentence.
    return refused && !backend->message().trimmed().isEmpty() ? backend : nullptr;
}

}  // namespace

// The seven reads of one load, gathered as they finish.
struct PerformanceController::Read {
    explicit Read(PerfWindow w) : window(std::move(w)) {}

    PerfWindow window;
    QList<PerfDayRow> days;
    QList<PerfHourRow> hours;
    QList<PerfMachineRow> machines;
    QList<PerfDowntimeRow> downtimeNow, downtimeBefore;
    QList<PerfDieselRow> dieselNow, dieselBefore;
    // The failure of the first read (in the order they are listed) that failed.
    std::exception_ptr failure;
    // Starts above every index, so the first failure to arrive is always taken.
    int failedAt = INT_MAX;
    // Must equal the number of gather calls in load: each settles once, and the one that brings
    // this to zero runs finish.
    int pending = 7;
    QPromise<void> done;
};

PerformanceController::PerformanceController(PerformanceSeams seams)
    : registry_(seams.registry ? *seams.registry : Registry::instance()),
      source_(seams.source ? std::move(seams.source) : std::make_shared<SupabasePerfSource>()),
      scheduler_(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      clock_(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      clockWorkers_(scheduler_, QStringLiteral("performance clock")),
      presentWorkers_(scheduler_, QStringLiteral("performance presenting")) {
    // Set here and not in the initialiser list because now is declared before clock_, which does
    // not exist yet when now is initialised.
    now = localOf(clock_());
}

PerformanceController::~PerformanceController() { onClose(); }

// ---- views ----------------------------------------------------------------------

int PerformanceController::dayStartHour() const {
    if (auto* shell = registry_.tryFind<ShellController>()) return shell->spec().dayStartHour();
    return ShiftSpec::kDefaultDayStartHour;
}

Instant PerformanceController::today() const { return productionDayOf(now(), dayStartHour()); }

Instant PerformanceController::_anchor() const {
    if (anchor()) return *anchor();
    // At 10:42 this gives 09:00, since the hour from 10:00 is still filling.
    if (period() == PerfPeriod::hour) return hourStartOf(now()).addSecs(-kHourSeconds);
    return today();
}

PerfWindow PerformanceController::window() const {
    return performance_figures::perfWindow(_anchor(), dayStartHour(), now(), period(), today());
}

QList<PerfSite> PerformanceController::perfSites() const {
    QList<PerfSite> out;
    for (const Site& s : sites()) {
        if (s.isActive) out.append({s.id, s.code, s.name});
    }
    return out;
}

bool PerformanceController::allowed() const {
    const auto* auth = registry_.tryFind<AuthService>();
    return !auth || auth->isOrgWide();
}

bool PerformanceController::canStepForward() const {
    const PerfWindow w = window();
    if (w.period() == PerfPeriod::hour) {
        const auto shown = w.hour();
        // The next hour must lie wholly in the past: at 10:42 a shown 08:00 may step to 09:00, but
        // 09:00 may not step to 10:00.
        return shown && shown->addSecs(kHourSeconds) < hourStartOf(now());
    }
    return w.end() < today() && !w.partial();
}

// ---- operations -----------------------------------------------------------------

namespace {

// Hands the future's rows to `store` once it finishes, or its failure to
// `failed`; then `settled`.
template <class T, class Store, class Failed, class Settled>
void gather(QObject* context, QFuture<QList<T>> future, Store store, Failed failed, Settled settled) {
    whenFinished(
        context, std::move(future),
        [store = std::move(store), failed = std::move(failed), settled = std::move(settled)](QFuture<QList<T>> f) {
            try {
                store(resultOf(std::move(f)));
            } catch (...) {
                failed(std::current_exception());
            }
            // Runs after success and failure alike, once the rows or the failure are stored. A
            // read that skipped it would keep pending above zero and the load would never finish.
            settled();
        },
        QStringLiteral("performance"));
}

}  // namespace

QFuture<void> PerformanceController::load() {
    // finish compares this number with loadCount_: if load 4 starts while load 3 is running, the
    // rows or failure of load 3 are dropped.
    const int generation = ++loadCount_;
    busy = true;
    readReference();

    // Fixed here and kept in the Read, so a change of anchor, period or clock while the reads run
    // cannot pair their rows with another window.
    const PerfWindow w = window();
    const bool hourly = w.period() == PerfPeriod::hour || w.period() == PerfPeriod::day;
    auto read = std::make_shared<Read>(w);
    read->done.start();
    QFuture<void> done = read->done.future();

    PerfSource& src = *source_;
    // Every callback shares ownership of the Read, which therefore lives until the last one has
    // reported.
    const auto settled = [this, generation, read] {
        if (--read->pending == 0) finish(generation, read);
    };
    // Reads 1 to 5 fail the load; the diesel reads (6 and 7) count as no rows.
    const auto failedAt = [read](int index) {
        return [read, index](std::exception_ptr e) {
            // The lowest index wins whatever order the reads finish in: if read 4 fails and then
            // read 2, the failure of read 2 is kept; the other way round, that of read 4 is
            // ignored.
            if (index < read->failedAt) {
                read->failedAt = index;
                read->failure = std::move(e);
            }
        };
    };
    // Leaves Read::failure alone, so the load still succeeds with an empty diesel list.
    const auto tolerated = [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            logLine(QStringLiteral("performance diesel read"), QString::fromUtf8(x.what()));
        } catch (...) {
        }
    };
    const int dsh = dayStartHour();
    // Production days begin at the day-start hour, so the hours run from that hour on the
    // comparison's first day to that hour on the day after the window's last. With a day start of
    // 6 and a window ending on the 10th, the range closes at 06:00 on the 11th.
    const Instant hoursFrom = atHour(w.prevStart().toLocal().date(), dsh);
    const Instant hoursTo = atHour(w.end().toLocal().date().addDays(1), dsh);

    // One read spans the comparison and the window; the board's sums tell them apart by date.
    gather(this, futureOfCall([&] { return src.days(w.prevStart(), w.end()); }),
           [read](QList<PerfDayRow> rows) { read->days = std::move(rows); }, failedAt(1), settled);
    // Longer periods use no hour rows. The ready empty list still goes through gather, so the
    // count of seven holds.
    gather(this,
           hourly ? futureOfCall([&] { return src.hours(hoursFrom, hoursTo); }) : readyFuture(QList<PerfHourRow>{}),
           [read](QList<PerfHourRow> rows) { read->hours = std::move(rows); }, failedAt(2), settled);
    gather(this, futureOfCall([&] { return src.machines(w.start(), w.end()); }),
           [read](QList<PerfMachineRow> rows) { read->machines = std::move(rows); }, failedAt(3), settled);
    gather(this, futureOfCall([&] { return src.downtime(w.start(), w.end()); }),
           [read](QList<PerfDowntimeRow> rows) { read->downtimeNow = std::move(rows); }, failedAt(4), settled);
    gather(this, futureOfCall([&] { return src.downtime(w.prevStart(), w.prevEnd()); }),
           [read](QList<PerfDowntimeRow> rows) { read->downtimeBefore = std::move(rows); }, failedAt(5), settled);
    gather(this, futureOfCall([&] { return src.diesel(w.start(), w.end()); }),
           [read](QList<PerfDieselRow> rows) { read->dieselNow = std::move(rows); }, tolerated, settled);
    gather(this, futureOfCall([&] { return src.diesel(w.prevStart(), w.prevEnd()); }),
           [read](QList<PerfDieselRow> rows) { read->dieselBefore = std::move(rows); }, tolerated, settled);
    return done;
}

void PerformanceController::finish(int generation, const std::shared_ptr<Read>& read) {
    const bool latest = generation == loadCount_;
    if (latest) {
        if (read->failure) {
            const QString text = failureText(read->failure);
            logLine(QStringLiteral("performance read"), text);
            // A failure leaves the stored rows and the board as they were, so once there is a
            // board the sentence only has to say that its figures are older.
            QString sentence = board() ? kShowingLastRefresh : kNeedsConnection;
            try {
                std::rethrow_exception(read->failure);
            } catch (const std::exception& e) {
                if (const BackendError* refusal = refusalOf(e)) sentence = refusal->message();
            } catch (...) {
            }
            error = sentence;
        } else {
            // The rows and their window are replaced together, and only when none of reads 1 to 5
            // failed, so the board never mixes two loads.
            dayRows_ = std::move(read->days);
            hourRows_ = std::move(read->hours);
            machineRows_ = std::move(read->machines);
            downtimeNow_ = std::move(read->downtimeNow);
            downtimeBefore_ = std::move(read->downtimeBefore);
            dieselNow_ = std::move(read->dieselNow);
            dieselBefore_ = std::move(read->dieselBefore);
            readWindow_ = read->window;
            readAt = now();
            error = std::nullopt;
            // Needs readWindow_ set above; without it rebuild returns at once.
            rebuild();
            Perf::note(QStringLiteral("performance ") + enumName(read->window.period()) + QStringLiteral(" days=") +
                       QString::number(dayRows_.size()) + QStringLiteral(" hours=") +
                       QString::number(hourRows_.size()) + QStringLiteral(" machines=") +
                       QString::number(machineRows_.size()));
        }
        // An overtaken load leaves busy set, because the newer one has yet to clear it.
        busy = false;
    }
    // Finished for overtaken and failed loads too, and without an exception, so whoever waits on
    // the future is released.
    read->done.finish();
}

QString PerformanceController::failureText(const std::exception_ptr& failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

void PerformanceController::readReference() {
    if (!AppRepository::isConfigured()) return;
    guard(QStringLiteral("performance reference"), [this] {
        AppRepository& repo = AppRepository::instance();
        // Both lists are read before either observable is set, so a failure in one read leaves the
        // previous pair in place.
        const QList<Site> siteList = resultOf(repo.get<Site>(ReadPolicy::localOnly));
        const QList<Machine> machineList = resultOf(repo.get<Machine>(ReadPolicy::localOnly));
        QHash<QString, Machine> byId;
        byId.reserve(machineList.size());
        for (const Machine& m : machineList) byId.insert(m.id, m);
        sites = siteList;
        machines = std::move(byId);
    });
}

void PerformanceController::rebuild() {
    if (!readWindow_) return;  // nothing read yet: no figures to show
    // Passes the window the rows were read for and not window(), which may already have moved on
    // to a load still running.
    board = performance_figures::perfBoard(dayStartHour(), dayRows_, dieselNow_, downtimeNow_, hourRows_, machines(),
                                           machineRows_, now(), dieselBefore_, downtimeBefore_, chosenSites(),
                                           perfSites(), *readWindow_);
}

void PerformanceController::setPeriod(PerfPeriod next) {
    if (next == period()) return;
    // The day in view: an hour before the day start belongs to the
    // production day before its calendar date.
    const Instant held = period() == PerfPeriod::hour ? productionDayOf(_anchor(), dayStartHour()) : dateOf(_anchor());
    // held has to be worked out before this line, because _anchor depends on the period. Leaving
    // the hour period at 03:00 on the 10th, with a day start of 6, keeps the 9th in view.
    period = next;
    anchor = next == PerfPeriod::hour ? std::nullopt : std::optional<Instant>(held);
    load();
}

void PerformanceController::step(int n) {
    const Instant next = performance_figures::perfStep(period(), _anchor(), n);
    if (n > 0 && !canStepForward()) return;
    // Sets the anchor even if it was empty before, so the board stops following the clock until
    // goToNow or a switch to the hour period clears it.
    anchor = next;
    load();
}

void PerformanceController::goToNow() {
    anchor = std::nullopt;
    load();
}

void PerformanceController::toggleSite(const QString& siteId) {
    chosenSites.mutate([&](QSet<QString>& chosen) {
        // remove returns false when the site was not chosen, and only then is it added. Removing
        // the last chosen site leaves an empty set, which counts every site again.
        if (!chosen.remove(siteId)) chosen.insert(siteId);
    });
    rebuild();
}

void PerformanceController::allSites() {
    chosenSites = QSet<QString>{};
    rebuild();
}

void PerformanceController::setPresenting(bool on) {
    presenting = on;
    // Cancelled in both directions, so switching on twice leaves one reload timer and not two.
    presentWorkers_.cancel();
    presentTimerRunning_ = false;
    if (on) {
        presentWorkers_.every(kPresentPeriod, [this] { load(); });
        presentTimerRunning_ = true;
    }
}

void PerformanceController::onInit() {
    clockWorkers_.cancel();
    // Moves now only; the board keeps its figures until the next good load or change of sites.
    clockWorkers_.every(kClockPeriod, [this] { now = localOf(clock_()); });
    clockRunning_ = true;
    load();
}

void PerformanceController::onClose() {
    clockWorkers_.cancel();
    presentWorkers_.cancel();
    clockRunning_ = false;
    presentTimerRunning_ = false;
}

}  // namespace qrd
