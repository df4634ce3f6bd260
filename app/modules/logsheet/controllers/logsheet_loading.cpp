// How the logsheet controller fills its lists and keeps them current: the
// page load, the mirror read, the scope read with its change detection, the
// reaction to the shell and the clock, the re-sending of refused rows, stops,
// breaks, the wait for the server and this computer's device row.
#include <QElapsedTimer>
#include <QPromise>
#include <exception>
#include <type_traits>
#include <vector>

#include "app/core/perf.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/sync_service.h"
#include "app/data/time_window.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

using Step = std::function<QFuture<void>()>;

// The state of one run, shared between advance and the continuation of a pending step, whose
// pointer keeps the run alive until that step ends. next is the index of the step to start, and
// the promise is what the caller of inOrder waits on.
struct StepRun {
    std::vector<Step> steps;
    std::size_t next = 0;
    QObject* context = nullptr;
    QPromise<void> promise;
};

// Setting the exception alone doesn't complete the future, so the promise is finished as well and
// those waiting on it hear of the failure.
void failRun(const std::shared_ptr<StepRun>& run, std::exception_ptr error) {
    run->promise.setException(error);
    run->promise.finish();
}

// Runs the steps one after another on the context's thread, each once the
// one before has finished; stops at the first failure.
void advance(std::shared_ptr<StepRun> run) {
    // Steps that are already finished, such as reads of the mirror, are taken in this loop and not
    // by recursion, so a long list of them doesn't deepen the stack.
    while (run->next < run->steps.size()) {
        QFuture<void> f;
        try {
            // The index moves on before the step is called, so a later call of advance starts with
            // the step after it. A step that throws outright ends the run just as one whose future
            // fails.
            f = run->steps[run->next++]();
        } catch (...) {
            failRun(run, std::current_exception());
            return;
        }
        // The run pauses here: this call returns, and the continuation either fails the run or
        // enters advance again for the remaining steps.
        if (!f.isFinished()) {
            whenFinished(run->context, f, [run](QFuture<void> done) {
                try {
                    finishOf(done);
                } catch (...) {
                    failRun(run, std::current_exception());
                    return;
                }
                advance(run);
            });
            return;
        }
        // A future can be finished and still carry a failure, so the result is asked for before
        // the next step may start.
        try {
            finishOf(f);
        } catch (...) {
            failRun(run, std::current_exception());
            return;
        }
    }
    run->promise.finish();
}

QFuture<void> inOrder(QObject* context, std::vector<Step> steps) {
    auto run = std::make_shared<StepRun>();
    run->steps = std::move(steps);
    run->context = context;
    // The promise is started and its future taken before the first step, because advance may run
    // through every step, or an empty list, and finish the promise within this very call.
    run->promise.start();
    QFuture<void> result = run->promise.future();
    advance(run);
    return result;
}

// Waits for every future; fails with the first failure once all finished.
QFuture<void> allOf(QObject* context, const QList<QFuture<void>>& futures) {
    // With no futures no callback would ever run, and the promise would never be finished.
    if (futures.isEmpty()) return readyFuture();
    struct State {
        qsizetype left = 0;
        std::exception_ptr first;
        QPromise<void> promise;
    };
    auto state = std::make_shared<State>();
    // The full count is set before the first callback is attached. Counting up inside the loop
    // would let an early finisher reach zero while others were still to be added.
    state->left = futures.size();
    state->promise.start();
    QFuture<void> result = state->promise.future();
    for (const auto& f : futures) {
        whenFinished(context, f, [state](QFuture<void> done) {
            try {
                finishOf(done);
            } catch (...) {
                // Only the first failure is kept and passed on. Later ones are dropped, but their
                // futures still count down, so the result waits for all.
                if (!state->first) state->first = std::current_exception();
            }
            if (--state->left > 0) return;
            if (state->first) state->promise.setException(state->first);
            state->promise.finish();
        });
    }
    return result;
}

// The text forms inside row signatures; only their equality matters.
QString text(const QString& s) { return s; }
// A missing value is written as a tilde, so a field that goes from empty text to no value at all
// still changes the signature.
QString text(const std::optional<QString>& s) { return s ? *s : QStringLiteral("~"); }
QString text(double v) { return QString::number(v, 'g', 17); }
QString text(const std::optional<double>& v) { return v ? text(*v) : QStringLiteral("~"); }
QString text(qint64 v) { return QString::number(v); }
QString text(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString text(const Instant& v) { return QString::number(v.microsSinceEpoch()); }
QString text(const std::optional<Instant>& v) { return v ? text(*v) : QStringLiteral("~"); }
template <class E>
    requires std::is_enum_v<E>
QString text(E v) {
    return enumName(v);
}
template <class E>
    requires std::is_enum_v<E>
QString text(const std::optional<E>& v) {
    return v ? enumName(*v) : QStringLiteral("~");
}

// Turns each part into text and joins them with colons in the order given: an id a1 with 3 loads
// and a factor of 40.5 gives a1:3:40.5.
template <class... T>
QString joined(const T&... parts) {
    QStringList out;
    (out.append(text(parts)), ...);
    return out.join(u':');
}

// Only the fields named in a signature count as a change. When the sheet begins to use another
// field of a row, it has to be added to that row's signature, or assignIfChanged will keep the old
// rows when that field alone changes.
QString signatureOf(const Shift& r) { return joined(r.id, r.status, r.crew, r.tallyClerkId, r.supervisorId); }
QString signatureOf(const LogsheetLine& r) {
    return joined(r.id, r.materialId, r.factor, r.excavatorId, r.truckId, r.block, r.endDate);
}
QString signatureOf(const ProductionTransaction& r) { return joined(r.id, r.loads, r.factor, r.bcm, r.endDate); }
// The same row type as the focused shift's transactions, compared by other fields. An overload
// can't tell the two uses apart, so this one has its own name and is passed to assignIfChanged
// directly.
QString otherShiftSignature(const ProductionTransaction& r) { return joined(r.id, r.loads, r.factor, r.bcm); }
QString signatureOf(const MachineMeterReading& r) { return joined(r.id, r.reading, r.supersedes); }
QString signatureOf(const Rollover& r) {
    return joined(r.id, r.openingHours, r.closingHours, r.bcmFactor, r.block);
}
QString signatureOf(const HourComment& r) { return joined(r.id, r.comment, r.endDate); }
QString signatureOf(const Operator& r) { return joined(r.id, r.name, r.active); }
QString signatureOf(const Duty& r) { return joined(r.id, r.name, r.sortOrder, r.endDate); }
QString signatureOf(const MachineShiftDuty& r) { return joined(r.id, r.dutyId, r.endDate); }
QString signatureOf(const SiteBreak& r) { return joined(r.id, r.startMinute, r.minutes, r.days, r.endDate); }
// The plan's key comes from pace_math, so what counts as a changed plan row is decided there and
// not by a list of fields here.
QString signatureOf(const ProductionPlan& r) { return pace_math::planRevisionKey(r); }
QString signatureOf(const MachineLastReading& r) { return joined(r.machineId, r.reading, r.readAt); }
// Both times are cut to milliseconds, coarser than the microseconds that text gives an Instant, so
// two copies of a stop that differ below a millisecond count as the same.
QString signatureOf(const Downtime& r) {
    return joined(r.id, text(r.stoppedAt.msecsSinceEpoch()),
                  r.resumedAt ? text(r.resumedAt->msecsSinceEpoch()) : QStringLiteral("~"), r.machineId, r.category,
                  r.description);
}
QString signatureOf(const TruckClassFactor& r) {
    return joined(r.id, r.siteId, r.machineClass, r.materialKind, r.factor);
}
QString signatureOf(const MachineFactor& r) {
    return joined(r.id, r.machineId, r.materialId, r.materialKind, r.basis, r.factor, r.effectiveFrom, r.effectiveTo,
                  r.endDate);
}

// The row signature of any list that has one, to hand to assignIfChanged.
constexpr auto bySignature = [](const auto& row) { return signatureOf(row); };

// The key function handed to the reads of RemoteAuthoritative. Every row type read through fetch
// or fetchWindow must therefore have an id.
template <class R>
QString idOf(const R& r) {
    return r.id;
}

// Equal rows, the mirror's own row numbers aside.
template <class R>
bool sameRows(const QList<R>& a, const QList<R>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The rows are copied because the row numbers are cleared before comparing. The order
        // counts too: the same rows in another sequence are not equal.
        R x = a[i];
        R y = b[i];
        x.primaryKey.reset();
        y.primaryKey.reset();
        if (!(x == y)) return false;
    }
    return true;
}

// The stops the sheet keeps: those not taken back (no end stamp), asked of
// the mirror as such so that the stops taken back over the years are never
// read, in the mirror's order as a read of them all gives them.
QList<Downtime> liveStops(AppRepository& repo) {
    return repo.getLocal<Downtime>(Query().where_(QStringLiteral("endDate"), Condition::Op::isNull));
}

// The site's stops the sheet stands for: those that began from the start of
// the shift before the focused one to the focused one's end, with the stops
// still running and those that ended inside that span; never one taken back
// (a stop taken back before it was resumed would otherwise be read as
// running, however long ago it was taken back).
TimeWindow sheetStops(const ShiftSpec& spec, const QString& siteId, const ShiftWindow& focused) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), siteId).where_(QStringLiteral("endDate"), Condition::Op::isNull);
    w.field = QStringLiteral("stoppedAt");
    // A minute before the focused start lies in the shift before it, and containing returns that
    // whole shift. With a start at 06:00, 05:59 falls in the night shift that began at 18:00 the
    // day before, so the span opens there.
    w.from = logsheet_chain::localOf(ShiftWindow::containing(spec, focused.start.addSecs(-60)).start);
    w.to = logsheet_chain::localOf(focused.end);
    w.withRunning(QStringLiteral("resumedAt"));
    return w;
}

// The site's shifts the sheet works with: the focused one, the one before
// it and the one after it (the other shift of a day shift's production
// day), every shift still open or running (one that can be settled), and
// the shifts the sheet's stops name.
TimeWindow sheetShifts(const ShiftSpec& spec, const QString& siteId, const ShiftWindow& focused,
                       const QVariantList& stopShifts) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), siteId);
    w.field = QStringLiteral("startsAt");
    w.from = logsheet_chain::localOf(ShiftWindow::containing(spec, focused.start.addSecs(-60)).start);
    // The focused shift's end is the first moment of the next one, so containing gives the next
    // shift here. For 06:00 to 18:00, the moment 18:00 belongs to the night shift, and the span
    // closes at its end.
    w.to = logsheet_chain::localOf(ShiftWindow::containing(spec, focused.end).end);
    // Unsettled shifts come in whatever their age, beyond the span above. loadScope's choice of
    // shifts to settle can only pick from what this window brings.
    w.with(Query().in(QStringLiteral("status"), {QStringLiteral("open"), QStringLiteral("in_progress")}));
    w.withKeys(QStringLiteral("id"), stopShifts);
    return w;
}

// The stops the sheet keeps of its span (see sheetStops): those not taken
// back, in the mirror's order. Without a site, every such stop.
QList<Downtime> liveStops(AppRepository& repo, const ShiftSpec& spec, const std::optional<Site>& site,
                          const ShiftWindow& focused) {
    if (!site) return liveStops(repo);
    QList<Downtime> out = RemoteAuthoritative(repo).localWindow<Downtime>(sheetStops(spec, site->id, focused),
                                                                          [](const Downtime& d) { return d.id; });
    // The end stamp is tested once more on the rows themselves, so the result keeps the rule
    // whichever part of the window a row came in by.
    out.removeIf([](const Downtime& d) { return d.endDate.has_value(); });
    return out;
}

QString elapsedMs(const QElapsedTimer& timer) { return QString::number(timer.elapsed()) + QStringLiteral("ms"); }

// Takes a finished future and writes its failure to the log instead of throwing it on, for
// background reads that have no caller to report to.
void logFailure(const QString& area, QFuture<void> f) {
    try {
        finishOf(f);
    } catch (...) {
        logLine(area, Guard::currentDetail());
    }
}

}  // namespace

// ---- change detection ----------------------------------------------------------

template <class R, class S>
bool LogsheetController::assignIfChanged(const QString& label, Observable<QList<R>>& list, const QList<R>& rows,
                                         S signatureOfRow) {
    QStringList parts;
    parts.reserve(rows.size());
    for (const R& r : rows) parts.append(signatureOfRow(r));
    QString signature = parts.join(u',');
    auto it = signatures_.constFind(label);
    // The signature tells what was last assigned under this label, not what the list holds now.
    // The size test catches a list that has since gained or lost rows elsewhere. A label met for
    // the first time always assigns, even with no rows, and counts as a change. Each list must
    // keep to one label wherever it is filled.
    if (it != signatures_.constEnd() && *it == signature && list().size() == rows.size()) return false;
    signatures_.insert(label, std::move(signature));
    list.mutate([&rows](QList<R>& value) { value = rows; });
    return true;
}

template <class R>
bool LogsheetController::assignReference(Observable<QList<R>>& list, const QList<R>& rows) {
    // Compares whole rows and keeps no signature, so any field that differs counts, at the cost of
    // copying every pair of rows.
    if (sameRows(list(), rows)) return false;
    list.mutate([&rows](QList<R>& value) { value = rows; });
    return true;
}

template <class R>
std::optional<QString> LogsheetController::tableOf() {
    // A row type without a mapping gives no table name instead of an error. The callers then skip
    // the re-sending, which needs the name.
    try {
        return brick::supabaseMappings().get<R>().backendTable();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Instant> LogsheetController::resentAt(const QString& rowId) const {
    auto it = resentAt_.constFind(rowId);
    if (it == resentAt_.constEnd()) return std::nullopt;
    return *it;
}

// ---- who may send a refused row again ----------------------------------------

bool LogsheetController::mayResendCapture(const std::optional<QString>& capturedBy,
                                          const std::optional<QString>& rowDevice) const {
    const auto m = me();
    // Nobody signed in, or no right to capture, rules out sending before the row is looked at.
    if (!m || !holdsCapture()) return false;
    if (capturedBy && *capturedBy == m->id) return true;
    // A row written on this computer may be sent again by another user than the one who captured
    // it. Until resolveDevice has found the device, deviceId_ is empty and only the capturer
    // qualifies.
    return rowDevice && deviceId_ && *rowDevice == *deviceId_;
}

bool LogsheetController::mayResend(const Shift& row) const {
    const auto m = me();
    if (!m || !holdsCapture() || !at(QStringLiteral("shift.open"))) return false;
    // Besides the right named above, the user must be the shift's own tally clerk or supervisor.
    // The device plays no part for shifts.
    return row.tallyClerkId == m->id || row.supervisorId == m->id;
}

bool LogsheetController::mayResend(const LogsheetLine& row) const {
    const auto m = me();
    // Lines go by their creator alone, with no way in through the device as captured rows have.
    return m && holdsCapture() && row.createdBy == m->id;
}

bool LogsheetController::mayResend(const ProductionTransaction& row) const {
    return mayResendCapture(row.capturedBy, row.deviceId);
}

bool LogsheetController::mayResend(const MachineMeterReading& row) const {
    return mayResendCapture(row.capturedBy, row.deviceId);
}

bool LogsheetController::mayResend(const Rollover& row) const { return mayResendCapture(row.capturedBy, row.deviceId); }

bool LogsheetController::mayResend(const ProductionPlan&) const {
    if (!me()) return false;
    // A plan is not tied to whoever entered it: any one of the three rights is enough.
    return holdsCapture() || at(QStringLiteral("plan.manage")) || at(QStringLiteral("site.manage"));
}

// ---- one table read of the scope ------------------------------------------------

template <class R>
void LogsheetController::resendIfRefused(const R& row, const QString& table, const QSet<QString>& queued) {
    // A row still in the queue will be sent anyway, and writing it again would queue it twice.
    if (queued.contains(row.id)) return;
    auto* sync = Registry::instance().tryFind<SyncService>();
    if (!sync || !sync->wasRefused(table, row.id)) return;
    if (!mayResend(row)) return;
    auto last = resentAt_.constFind(row.id);
    // Scope reads can follow one another quickly, so a refused row is tried at most once per
    // kResendGap.
    if (last != resentAt_.constEnd() && now() < last->addSecs(kResendGap.count())) return;
    resentAt_.insert(row.id, now());
    if (sync->state() == SyncState::offline) return;
    // Rows of these three types are written as inserts only, so sending one again can't overwrite
    // a row of the same id.
    constexpr bool insertOnly = std::is_same_v<R, ProductionTransaction> || std::is_same_v<R, ProductionPlan> ||
                                std::is_same_v<R, MachineMeterReading>;
    AppRepository* repo = repository();
    if (!repo) return;
    // A failure of the mirror throws here and fails the scope read; the
    // backend's answer comes back through the queue and the sync service.
    QFuture<R> sent = repo->upsert(row, insertOnly ? WriteMode::insertOnly : WriteMode::upsert);
    // The id is copied into the callback because row is a reference into the list being read,
    // which may be gone when the answer comes.
    whenFinished(this, sent, [id = row.id](QFuture<R> f) {
        try {
            f.waitForFinished();
        } catch (...) {
            logLine(QStringLiteral("logsheet resend"), id + QStringLiteral(": ") + Guard::currentDetail());
        }
    });
    // Reached only if the write was accepted without throwing. Otherwise the mark stays and a
    // later read can try the row again.
    sync->clearRefused(table, row.id);
}

template <class R>
QFuture<QList<R>> LogsheetController::fetch(const Query& query, bool local, bool bounded) {
    AppRepository& repo = AppRepository::instance();
    if (local) return readyFuture(repo.getLocal<R>(query));
    RemoteAuthoritative remote(repo);
    QFuture<QList<R>> read = bounded ? remote.refreshBounded<R>(query, &idOf<R>)
                                     : remote.refresh<R>(&idOf<R>, QStringLiteral("id"), query);
    // The server's rows serve only for their ids. What is returned is the mirror as it stands
    // after the refresh, so rows written here that the server doesn't have yet stay on the sheet.
    return read.then(this, [this, query](const QList<R>& server) {
        AppRepository& repo = AppRepository::instance();
        QSet<QString> serverIds;
        for (const R& r : server) serverIds.insert(r.id);
        const QList<R> mirrored = repo.getLocal<R>(query);
        const auto table = tableOf<R>();
        // The queue is read only when a mirror row is missing from the
        // server's answer, which most reads never meet.
        std::optional<QSet<QString>> waiting;
        auto queued = [&]() -> const QSet<QString>& {
            // Filled on the first call and reused for the rest of the rows. Without a table name
            // the set is empty, and nothing is sent again in that case either.
            if (!waiting) waiting = table ? RemoteAuthoritative(repo).queuedRowIds(*table) : QSet<QString>{};
            return *waiting;
        };
        QList<R> kept;
        kept.reserve(mirrored.size());
        for (const R& r : mirrored) {
            if (serverIds.contains(r.id)) {
                kept.append(r);
                continue;
            }
            // Decided at compile time, because planKeyTaken takes plan rows only. For the other
            // types this branch doesn't exist.
            if constexpr (std::is_same_v<R, ProductionPlan>) {
                // The server holds this day's figure under another id: the
                // local row gives way, unless its own write still waits.
                if (!queued().contains(r.id) && pace_math::planKeyTaken(server, r)) {
                    RemoteAuthoritative(repo).forgetLocal(r);
                    continue;
                }
            }
            kept.append(r);
            if (table) resendIfRefused(r, *table, queued());
        }
        return kept;
    });
}

template <class R>
QFuture<QList<R>> LogsheetController::fetchWindow(const TimeWindow& window, bool local) {
    AppRepository& repo = AppRepository::instance();
    RemoteAuthoritative remote(repo);
    if (local) return readyFuture(remote.localWindow<R>(window, &idOf<R>));
    // Works as fetch does, with a span in place of a query: the mirror is read again after the
    // refresh, and rows the server didn't return are offered for re-sending. No row is dropped
    // here, so the mirror's list goes back as read.
    return remote.refreshWindow<R>(window, &idOf<R>).then(this, [this, window](const QList<R>& server) {
        AppRepository& repo = AppRepository::instance();
        QSet<QString> serverIds;
        for (const R& r : server) serverIds.insert(r.id);
        const QList<R> mirrored = RemoteAuthoritative(repo).localWindow<R>(window, &idOf<R>);
        const auto table = tableOf<R>();
        std::optional<QSet<QString>> waiting;
        for (const R& r : mirrored) {
            if (serverIds.contains(r.id) || !table) continue;
            if (!waiting) waiting = RemoteAuthoritative(repo).queuedRowIds(*table);
            resendIfRefused(r, *table, *waiting);
        }
        return mirrored;
    });
}

// ---- the scope read ------------------------------------------------------------------

QFuture<void> LogsheetController::loadScope(bool local) {
    const auto selected = site();
    // Without a site or a repository the call succeeds and leaves all lists as they are.
    if (!selected || !repository()) return readyFuture();
    struct Read {
        Site site;
        ShiftWindow w;
        QElapsedTimer timer;
        QList<Shift> shifts;
        QList<LogsheetLine> lines;
        QList<MachineMeterReading> readings;
        QList<Rollover> rollovers;
        QList<HourComment> hourComments;
        QList<MachineShiftDuty> machineDuties;
        QList<ProductionTransaction> tx;
        QList<ProductionTransaction> otherShiftRows;
        QList<Operator> operators;
        QList<Duty> duties;
        QList<SiteBreak> siteBreaks;
        QList<ProductionPlan> plan;
        QList<MachineLastReading> prior;
        // The sheet as the read began, and how each list is read again from
        // the mirror: a command that changed the sheet while the read ran
        // has its rows there, not in what the read gathered.
        qint64 revisionAtStart = 0;
        std::vector<std::function<void()>> clearAgain, readAgain;
    };
    // The steps hold this pointer and fill the lists through references, so the gathered rows live
    // until the last continuation has run. Nothing reaches the sheet's own lists before that.
    auto r = std::make_shared<Read>();
    r->revisionAtStart = revision();
    r->site = *selected;
    // The window is fixed once for the whole read, so all its queries speak of the same shift even
    // if the focus moves meanwhile.
    r->w = ShiftWindow::containing(spec(), focus().toQDateTime());
    r->timer.start();
    const QString siteId = r->site.id;
    auto bySite = [siteId] { return Query().eq(QStringLiteral("siteId"), siteId); };
    auto byShift = [](const QString& id) { return Query().eq(QStringLiteral("shiftId"), id); };
    // One table read, its rows added to a list of the read.
    // A list read per shift is not read again by its own query: which
    // shifts are in scope is worked out again from the shifts read again.
    auto into = [this, local, r](auto& target, Query query, bool bounded = true, bool perShift = false) {
        using R = typename std::remove_reference_t<decltype(target)>::value_type;
        return [this, local, &target, query, bounded, perShift, r]() -> QFuture<void> {
            // These two functions are stored in the read itself, so they refer to the list and
            // don't hold r. A read that held a pointer to itself would never be freed.
            r->clearAgain.push_back([&target] { target.clear(); });
            if (!perShift) {
                r->readAgain.push_back(
                    [&target, query] { target.append(AppRepository::instance().getLocal<R>(query)); });
            }
            return fetch<R>(query, local, bounded).then(this, [&target](const QList<R>& rows) { target.append(rows); });
        };
    };
    // The shifts in scope, from the shifts read: the focused one, the one
    // before it and the earlier ones still open that this user could
    // settle; and the other shift of the production day.
    struct InScope {
        QList<QString> ids;
        std::optional<QString> focused;
        std::optional<QString> other;
    };
    auto inScope = [this](const Read& read) {
        InScope out;
        const ShiftWindow previous = ShiftWindow::containing(spec(), read.w.start.addSecs(-60));
        std::optional<Shift> focused, before;
        for (const Shift& s : read.shifts) {
            // The first match wins, so a second shift that fits the same window is left aside and
            // scope.ids gets one focused shift.
            if (!focused && read.w.matches(s, read.site.id)) focused = s;
            if (!before && previous.matches(s, read.site.id)) before = s;
        }
        if (focused) {
            out.ids.append(focused->id);
            out.focused = focused->id;
        }
        if (before && !out.ids.contains(before->id)) out.ids.append(before->id);
        const Instant hour = hourNow().toUtc();
        for (const Shift& s : read.shifts) {
            const bool unsettled = s.status == ShiftStatus::in_progress || s.status == ShiftStatus::open;
            // A shift is up for settling only once it has ended: with an end at 18:00, an hourNow
            // of 17:00 leaves it out and 18:00 lets it in. Those already listed as focused or
            // previous are not added twice, which would read their rows twice.
            if (unsettled && !(hour < s.endsAt) && !out.ids.contains(s.id) && canSettle(s)) out.ids.append(s.id);
        }
        // A day shift is paired with the shift that starts at its end, any other with the one
        // before it. A day shift from 06:00 to 18:00 looks at 18:00, and a night shift from 18:00
        // looks at 17:59.
        const QDateTime otherAt = read.w.kind == ShiftKind::day ? read.w.end : read.w.start.addSecs(-60);
        const ShiftWindow otherWindow = ShiftWindow::containing(spec(), otherAt);
        for (const Shift& s : read.shifts) {
            if (focused && s.id == focused->id) continue;
            if (!otherWindow.matches(s, read.site.id)) continue;
            out.other = s.id;
            break;
        }
        return out;
    };

    // The order matters: the shifts come first, because the per-shift reads further down work out
    // their ids from them.
    std::vector<Step> steps;
    // The shifts of the sheet's span, not the site's whole history.
    steps.push_back([this, r, local, siteId]() -> QFuture<void> {
        QVariantList stopShifts;
        QSet<QString> named;
        const TimeWindow stops = sheetStops(spec(), siteId, r->w);
        // The stops are read from the mirror only to learn which shifts they name. Those shifts
        // may lie outside the span and are asked for by id.
        for (const Downtime& d : RemoteAuthoritative(AppRepository::instance()).localWindow<Downtime>(stops, &idOf<Downtime>)) {
            if (!d.shiftId.isEmpty() && !named.contains(d.shiftId)) {
                named.insert(d.shiftId);
                stopShifts << d.shiftId;
            }
        }
        const TimeWindow w = sheetShifts(spec(), siteId, r->w, stopShifts);
        // The read's own lists are reached by reference: the read owns these.
        r->clearAgain.push_back([&target = r->shifts] { target.clear(); });
        // Registered before the reads of the other lists, so a repeat fills the shifts first as
        // well.
        r->readAgain.push_back([&target = r->shifts, w] {
            target.append(RemoteAuthoritative(AppRepository::instance()).localWindow<Shift>(w, &idOf<Shift>));
        });
        return fetchWindow<Shift>(w, local).then(this, [r](const QList<Shift>& rows) { r->shifts.append(rows); });
    });
    steps.push_back([r, into, bySite] { return into(r->operators, bySite())(); });
    steps.push_back([r, into, bySite] { return into(r->duties, bySite())(); });
    steps.push_back([r, into, bySite] { return into(r->siteBreaks, bySite())(); });
    steps.push_back([this, r, byShift, into, inScope]() -> QFuture<void> {
        // Worked out inside the step, since the shifts have only arrived by now. Computed while
        // the steps were being built, the scope would be empty.
        const InScope scope = inScope(*r);
        std::vector<Step> reads;
        for (const QString& id : scope.ids) {
            reads.push_back(into(r->lines, byShift(id), true, true));
            reads.push_back(into(r->readings, byShift(id), true, true));
            reads.push_back(into(r->rollovers, byShift(id), true, true));
            reads.push_back(into(r->hourComments, byShift(id), true, true));
            reads.push_back(into(r->machineDuties, byShift(id), true, true));
            // Transactions are taken for the focused shift alone. Those of the other shift of the
            // production day go to a list of their own and are never mixed in.
            if (scope.focused == id) reads.push_back(into(r->tx, byShift(id), true, true));
        }
        if (scope.other) reads.push_back(into(r->otherShiftRows, byShift(*scope.other), true, true));
        return inOrder(this, std::move(reads));
    });
    steps.push_back([r, into, siteId] {
        // The bound is exclusive, so two days on takes in the day after the production day: for
        // the 10th it is local midnight of the 12th, and plans up to and including the 11th
        // qualify.
        const QDate day = r->w.day.date().addDays(2);
        Query q = Query()
                      .eq(QStringLiteral("siteId"), siteId)
                      .where_(QStringLiteral("planDate"), Condition::Op::less, Instant::localMidnight(day).toUtc().toIso())
                      .order(QStringLiteral("planDate"), false)
                      .limitTo(kPlanRows);
        return into(r->plan, q, false)();
    });
    steps.push_back([this, r, local, bySite]() -> QFuture<void> {
        AppRepository* repo = repository();
        if (!repo) return readyFuture();
        // Online, the server is awaited only when the mirror holds no such readings. Otherwise the
        // mirror's answer is used.
        const ReadPolicy policy = local ? ReadPolicy::localOnly : ReadPolicy::awaitRemoteWhenNoneExist;
        QFuture<QList<MachineLastReading>> read;
        try {
            read = repo->get<MachineLastReading>(policy, bySite());
        } catch (...) {
            // An outright throw is turned into a failed future, so both kinds of failure reach the
            // one handler below. It logs them and lets the scope read go on without these
            // readings.
            read = failedFuture<QList<MachineLastReading>>(std::current_exception());
        }
        return read.then(this, [r](const QList<MachineLastReading>& rows) { r->prior = rows; })
            .onFailed(this, [] { logLine(QStringLiteral("logsheet prior readings"), Guard::currentDetail()); });
    });

    return inOrder(this, std::move(steps)).then(this, [this, r, local, inScope, byShift] {
        if (revision() != r->revisionAtStart && repository()) {
            // A command changed the sheet while the read ran (a shift may
            // have started): every list is read again from the mirror, the
            // per-shift lists for the shifts in scope now.
            for (const auto& clear : r->clearAgain) clear();
            for (const auto& read : r->readAgain) read();
            AppRepository& repo = AppRepository::instance();
            // The scope is worked out from the shifts just read again, so a shift started
            // meanwhile brings its rows along.
            const InScope scope = inScope(*r);
            for (const QString& id : scope.ids) {
                const Query q = byShift(id);
                r->lines.append(repo.getLocal<LogsheetLine>(q));
                r->readings.append(repo.getLocal<MachineMeterReading>(q));
                r->rollovers.append(repo.getLocal<Rollover>(q));
                r->hourComments.append(repo.getLocal<HourComment>(q));
                r->machineDuties.append(repo.getLocal<MachineShiftDuty>(q));
                if (scope.focused == id) r->tx.append(repo.getLocal<ProductionTransaction>(q));
            }
            if (scope.other) r->otherShiftRows.append(repo.getLocal<ProductionTransaction>(byShift(*scope.other)));
        }
        const QString key = r->w.keyAt(r->site.id);
        // A key other than the stored one is a change in itself, even when every list turns out
        // equal.
        bool changed = scopeKey_ != key;
        scopeKey_ = key;
        // The combined assignment calls the function on every line, whatever the flag already
        // says. A logical or would stop at the first change and leave the later lists old.
        changed |= assignIfChanged(QStringLiteral("shifts"), shifts, r->shifts, bySignature);
        changed |= assignIfChanged(QStringLiteral("lines"), lines, r->lines, bySignature);
        changed |= assignIfChanged(QStringLiteral("tx"), tx, r->tx, bySignature);
        changed |= assignIfChanged(QStringLiteral("readings"), readings, r->readings, bySignature);
        changed |= assignIfChanged(QStringLiteral("rollovers"), rollovers, r->rollovers, bySignature);
        changed |= assignIfChanged(QStringLiteral("hourComments"), hourComments, r->hourComments, bySignature);
        changed |= assignIfChanged(QStringLiteral("operators"), operators, r->operators, bySignature);
        changed |= assignIfChanged(QStringLiteral("duties"), duties, r->duties, bySignature);
        changed |= assignIfChanged(QStringLiteral("machineDuties"), machineDuties, r->machineDuties, bySignature);
        changed |= assignIfChanged(QStringLiteral("siteBreaks"), siteBreaks, r->siteBreaks, bySignature);
        changed |= assignIfChanged(QStringLiteral("otherShiftRows"), otherShiftRows, r->otherShiftRows,
                                   &otherShiftSignature);
        changed |= assignIfChanged(QStringLiteral("plan"), plan, r->plan, bySignature);
        // An empty answer, which is also what a failed read leaves behind, doesn't wipe readings
        // already held.
        if (!r->prior.isEmpty()) {
            changed |= assignIfChanged(QStringLiteral("priorReadings"), priorReadings, r->prior, bySignature);
        }
        Perf::note(QStringLiteral("loadScope.") + (local ? QStringLiteral("local ") : QStringLiteral("remote ")) +
                   elapsedMs(r->timer) + QStringLiteral(" shifts=%1 lines=%2 tx=%3 readings=%4 plan=%5")
                                             .arg(r->shifts.size())
                                             .arg(r->lines.size())
                                             .arg(r->tx.size())
                                             .arg(r->readings.size())
                                             .arg(r->plan.size()) +
                   (changed ? QString() : QStringLiteral(" unchanged")));
        // An unchanged read ends here, so the drafts and the chosen materials and blocks survive
        // the regular re-reads. They are dropped only when something really differs.
        if (!changed) return;
        carriedCache.clear();
        draftLines.clear();
        chosenMaterials.clear();
        chosenBlocks.clear();
        // The bump comes before the chart, which is built from memoised summaries and would
        // otherwise be given the old figures.
        bump();
        refreshChart();
    });
}

// ---- the mirror read ---------------------------------------------------------------

QFuture<void> LogsheetController::loadLocal() {
    AppRepository* repo = repository();
    if (!repo) return readyFuture();
    try {
        // A machine renamed, retired or marked down elsewhere must reach every
        // memoised lookup: a re-read whose rows differ bumps the sheet.
        bool changed = false;
        changed |= assignReference(sites, repo->getLocal<Site>());
        changed |= assignReference(machines, repo->getLocal<Machine>());
        changed |= assignIfChanged(QStringLiteral("downtime"), downtime, liveStops(*repo, spec(), site(), window()),
                                   bySignature);
        changed |= assignReference(materials, repo->getLocal<Material>());
        changed |= assignReference(userSites, repo->getLocal<UserSite>());
        changed |= assignReference(users, repo->getLocal<AppUser>());
        changed |= assignReference(siteFactors, repo->getLocal<SiteFactors>());
        changed |= assignIfChanged(QStringLiteral("truckFactors"), truckFactors, repo->getLocal<TruckClassFactor>(),
                                   bySignature);
        changed |= assignIfChanged(QStringLiteral("machineFactors"), machineFactors, repo->getLocal<MachineFactor>(),
                                   bySignature);
        // One bump serves all the lists above, and it comes ahead of the scope read so that this
        // read already works with the new sites, machines and factors.
        if (changed) bump();
    } catch (...) {
        // A throwing mirror becomes a failed future, so the caller handles it in the same place as
        // a failure of the scope read.
        return failedFuture<void>(std::current_exception());
    }
    return loadScope(true);
}

// ---- the page load -----------------------------------------------------------------------

QFuture<void> LogsheetController::load() {
    loading = true;
    error = std::nullopt;
    expectServer();
    // Remembers which scope this load belongs to. onScopeChanged raises the number when it starts
    // a newer read, and the end of this load must not call off the wait of that one.
    const int g = scopeGeneration_;
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Runs at the end of every path: without a repository, after success and after a failure.
    // onScopeChanged is called here to pick up a shift or site that changed while the load was
    // under way.
    auto finish = [this, g] {
        loading = false;
        if (scopeGeneration_ == g) serverHeard();
        onScopeChanged();
        publishMarks();
    };
    if (!repository()) {
        loading = false;
        finish();
        return readyFuture();
    }
    std::vector<Step> steps;
    steps.push_back([this, timer] {
        return loadLocal().then(this, [this, timer] {
            // The page stops showing as loading once the mirror's rows are in. The server's answer
            // then follows while the page is in use.
            loading = false;
            publishMarks();
            Perf::note(QStringLiteral("load.local ") + elapsedMs(*timer));
        });
    });
    steps.push_back([this]() -> QFuture<void> {
        RemoteAuthoritative remote(AppRepository::instance());
        // Shared by all refreshes of the group, so however many lists differ, the sheet is bumped
        // once, after the last of them has finished.
        auto changed = std::make_shared<bool>(false);
        QList<QFuture<void>> group;
        // The list is captured by reference, which holds because these are members of the
        // controller. Pass no local list here, as the answer arrives after this step has returned.
        auto whole = [&]<class R>(Observable<QList<R>>& list) {
            group.append(remote.refresh<R>(&idOf<R>).then(this, [this, &list, changed](const QList<R>& rows) {
                if (assignReference(list, rows)) *changed = true;
            }));
        };
        whole(sites);
        whole(machines);
        whole(materials);
        whole(userSites);
        whole(siteFactors);
        // The factors go through signatures, under the same labels as in loadLocal, so an answer
        // that matches the mirror's rows is no change.
        group.append(remote.refresh<TruckClassFactor>(&idOf<TruckClassFactor>)
                         .then(this, [this, changed](const QList<TruckClassFactor>& rows) {
                             if (assignIfChanged(QStringLiteral("truckFactors"), truckFactors, rows, bySignature))
                                 *changed = true;
                         }));
        group.append(remote.refresh<MachineFactor>(&idOf<MachineFactor>)
                         .then(this, [this, changed](const QList<MachineFactor>& rows) {
                             if (assignIfChanged(QStringLiteral("machineFactors"), machineFactors, rows, bySignature))
                                 *changed = true;
                         }));
        // Stops bump the sheet by themselves in refreshStops and don't touch the shared flag.
        if (auto s = site()) group.append(refreshStops(*s));
        return allOf(this, group).then(this, [this, changed] {
            if (*changed) bump();
        });
    });
    steps.push_back([this] {
        // Must come before the scope read from the server: that read may send refused rows again,
        // and mayResendCapture compares their device with the one found here.
        resolveDevice();
        return readyFuture();
    });
    steps.push_back([this, timer] {
        return loadScope(false).then(this, [timer] { Perf::note(QStringLiteral("load.total ") + elapsedMs(*timer)); });
    });
    return inOrder(this, std::move(steps))
        .then(this, [finish] { finish(); })
        .onFailed(this, [this, finish] {
            // The rows already shown from the mirror stay. Only the message is set, and finish
            // still ends the loading state.
            error = kLoadFailed;
            logLine(QStringLiteral("logsheet load"), Guard::currentDetail());
            finish();
        });
}

// ---- following the shell and the clock ---------------------------------------------

void LogsheetController::onScopeChanged() {
    const auto s = site();
    if (!s) return;
    // On the machine hours page the ruler can stand on a period other than a shift, and then there
    // is no single shift to align or load.
    if (shell_.currentDestination() == NavId::machineHours && shell_.filter().period() != RulerPeriod::shift) return;
    alignRuler(window());
    // The breaks are read on every call, even when the shift is the same, so this stands ahead of
    // the key test.
    refreshBreaks(*s);
    const QString key = window().keyAt(s->id);
    if (scopeKey_ == key) return;
    // Stored before the reads start, so a further call for the same shift returns above and
    // doesn't start them again.
    scopeKey_ = key;
    // Despite its name, the member holds the key of shift and site together, so the stops are read
    // anew when either changes, and not when load has just fetched them for this key.
    if (key != stopsSiteId_) {
        whenFinished(this, refreshStops(*s), [](QFuture<void> f) { logFailure(QStringLiteral("logsheet stops"), f); });
    }
    scopeLoading = true;
    expectServer();
    // Each new scope takes the next number. A callback of an earlier scope finds another number
    // and leaves the flags of the newer one alone.
    const int g = ++scopeGeneration_;
    // The mirror first, then the server. The second read starts even if the first failed, since
    // the failure is only logged.
    whenFinished(this, loadScope(true), [this, g](QFuture<void> f) {
        logFailure(QStringLiteral("logsheet scope"), f);
        if (scopeGeneration_ == g) scopeLoading = false;
        whenFinished(this, loadScope(false), [this, g](QFuture<void> remote) {
            logFailure(QStringLiteral("logsheet scope"), remote);
            if (scopeGeneration_ == g) serverHeard();
            publishMarks();
        });
    });
}

// ---- stops and breaks --------------------------------------------------------------------

QFuture<void> LogsheetController::refreshStops(const Site& site) {
    // Set before the answer comes, so onScopeChanged doesn't ask for the same span a second time.
    stopsSiteId_ = window().keyAt(site.id);
    // The mirror's stops of the new span at once; the server's when it
    // answers.
    if (AppRepository* repo = repository()) {
        if (assignIfChanged(QStringLiteral("downtime"), downtime, liveStops(*repo, spec(), site, window()), bySignature))
            bump();
    }
    return fetchStops(site).then(this, [this](const std::optional<QList<Downtime>>& rows) {
        // No value means the repository was gone when the answer came, and the list on show is
        // kept. An empty list is different: it says there are no stops.
        if (!rows) return;
        if (assignIfChanged(QStringLiteral("downtime"), downtime, *rows, bySignature)) bump();
    });
}

QFuture<std::optional<QList<Downtime>>> LogsheetController::fetchStops(const Site& site) {
    AppRepository* repo = repository();
    if (!repo) return readyFuture(std::optional<QList<Downtime>>{});
    try {
        return RemoteAuthoritative(*repo)
            .refreshWindow<Downtime>(sheetStops(spec(), site.id, window()), &idOf<Downtime>)
            .then(this, [this, held = site](const QList<Downtime>&) -> std::optional<QList<Downtime>> {
                AppRepository* repo = repository();
                if (!repo) return std::nullopt;
                return liveStops(*repo, spec(), held, window());
            });
    } catch (...) {
        return failedFuture<std::optional<QList<Downtime>>>(std::current_exception());
    }
}

void LogsheetController::refreshBreaks(const Site& site) {
    AppRepository* repo = repository();
    // The body runs in one go, so the flag can only be up if the bump or the marks below lead back
    // here. It ends such a circle.
    if (breaksBusy_ || !repo) return;
    breaksBusy_ = true;
    try {
        const auto rows = repo->getLocal<SiteBreak>(Query().eq(QStringLiteral("siteId"), site.id));
        if (assignIfChanged(QStringLiteral("siteBreaks"), siteBreaks, rows, bySignature)) {
            bump();
            publishMarks();
        }
    } catch (...) {
        logLine(QStringLiteral("logsheet breaks"), Guard::currentDetail());
    }
    // Reached after a failure too, since the catch above lets nothing out. A flag left up would
    // block all later reads of the breaks.
    breaksBusy_ = false;
}

// ---- the wait for the server and the device ------------------------------------------

void LogsheetController::expectServer() {
    // The earlier timer is called off first, or it would end the new wait too soon.
    if (expectTimer_) scheduler_.cancel(*expectTimer_);
    expectTimer_.reset();
    const bool awaited = repository() && online();
    expectingServer = awaited;
    if (!awaited || closed_) return;
    // The wait has a limit: when nothing is heard within kExpectServer, the flag falls by itself.
    // The timer's handle is dropped as it fires, so nobody tries to cancel it later.
    expectTimer_ = scheduler_.singleShot(kExpectServer, [this] {
        expectTimer_.reset();
        expectingServer = false;
    });
}

// Ends the wait ahead of its timer. It does no harm when no wait is running.
void LogsheetController::serverHeard() {
    if (expectTimer_) scheduler_.cancel(*expectTimer_);
    expectTimer_.reset();
    expectingServer = false;
}

void LogsheetController::resolveDevice() {
    auto* devices = Registry::instance().tryFind<DeviceService>();
    AppRepository* repo = repository();
    if (!devices || !repo) return;
    const QString uuid = devices->deviceUuid();
    // Cleared before the search, so a computer without a device row ends with no id and not with
    // an earlier one. Captured rows can then be sent again only by the user who captured them.
    deviceId_.reset();
    for (const Device& d : repo->getLocal<Device>()) {
        if (d.deviceUuid == uuid) {
            deviceId_ = d.id;
            break;
        }
    }
}

}  // namespace qrd
