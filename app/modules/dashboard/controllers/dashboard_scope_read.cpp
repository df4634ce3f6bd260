// The scope read of the dashboard's controller: the reference rows, the
// scope's shifts, per-shift rows, stops, postings, plans and diesel records,
// from the mirror (a local pass, which assigns the lists) or from the server
// (a remote pass, whose rows land in the mirror and which assigns nothing).
#include <QPointer>
#include <algorithm>

#include "app/core/perf.h"
#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "brick/registry.h"

namespace qrd {

namespace {

// A time that cannot be converted becomes a default-constructed Instant, not an error, so callers
// have to pass the bounds of a real window.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }
// Query bounds on `startsAt`, `stoppedAt` and `resumedAt` go out as UTC text, whatever zone the
// window was worked out in.
QString utcText(const Instant& t) { return t.toUtc().toIso(); }
// Plans are kept by calendar day, so the bound is midnight written without a zone or offset: 3 May
// 2024 gives "2024-05-03T00:00:00". Converting it to UTC could move it to a neighbouring day.
QString localDate(const QDate& d) { return QDateTime(d, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Thrown by a step that finds the controller destroyed or closed. It fails the rest of the chain,
// and the steps that recover from a failed read (open-stop shifts, postings, diesel) rethrow it,
// so that closing is not logged as a read error.
struct Closed : std::runtime_error {
    Closed() : std::runtime_error("The dashboard closed.") {}
};

// Rows merged by id, the first of each kept, in the order met.
template <class R>
void mergeInto(QList<R>& into, QSet<QString>& seen, const QList<R>& rows) {
    // `seen` outlives the call and is shared by the merges of one list, so a row returned by two
    // overlapping queries is kept once. The first copy wins, which makes the order of the merges
    // decide whose version of a row is shown.
    for (const R& r : rows) {
        if (seen.contains(r.id)) continue;
        seen.insert(r.id);
        into.append(r);
    }
}

// fn(value) gives a future; the result is that future's.
template <class T, class F>
auto after(QFuture<T> f, F fn) {
    // `then` alone would give a future of a future; `unwrap` makes the outer one finish with the
    // inner one. When `f` fails, `fn` is not run and the failure passes on to the result.
    return f.then(std::move(fn)).unwrap();
}

// fn(value) once the future has its value (the future taken by value, so a
// captured one can be continued).
template <class T, class F>
auto thenOf(QFuture<T> f, F fn) {
    // For an `fn` that returns a plain value or nothing; one that returns a future belongs in
    // `after`.
    return f.then(std::move(fn));
}

}  // namespace

// What one pass carries from step to step.
struct DashboardScopeController::ReadPass {
    bool local = true;
    // The key a server read has already served, handed in by the caller. When it equals `key`, the
    // mirror holds the server's copy of this scope: settled shifts may then be cached, and an
    // empty scope counts as ready.
    std::optional<QString> remoteKey;
    // The read key when the pass began. It is compared with the controller's current key at the
    // end, so that rows of a scope the user has since left are not assigned.
    QString key;
    Site site;
    ShiftSpec spec;
    ShiftWindow window;
    Instant from;       // the read start
    // Exclusive: a shift that starts exactly here belongs to the next window.
    Instant windowEnd;
    Instant hourNow;
    bool multiDay = false;
    // The first range is read unconditionally, so there has to be at least one; a second is read
    // after it when present.
    QList<InstantRange> ranges;
    QList<Shift> recent;
    // The ids in `recent`. Besides removing repeats, they tell which open stops belong to a shift
    // that was not read.
    QSet<QString> recentIds;
    QList<Shift> inWindow;
    // The shift just before the window, if one was found. Its rows are read as well, though it
    // need not be in `inWindow`.
    std::optional<Shift> previous;
    QList<Shift> toRead;  // ascending by start
    // Keyed by shift id, because batches run newest first while the final lists are joined in the
    // order of `toRead`.
    QHash<QString, ShiftRows> rows;
    QList<Downtime> stops;
    QList<Shift> stopShifts;
    QList<UserSite> postings;
    QList<ProductionPlan> plans;
    QList<DieselTank> tanks;
    QList<DieselSheet> sheets;
    QList<DieselMovement> moves;
    // Counted here while the rows are read and copied to the controller afterwards, so its getters
    // do not show a half-counted pass.
    int hits = 0;
    int misses = 0;
};

// ---- readers ----------------------------------------------------------------------------------------

template <class R, class KeyOf>
QFuture<QList<R>> DashboardScopeController::fetch(bool local, const Query& query, int pageSize, KeyOf keyOf) {
    // The lambda borrows the arguments by reference, so it is meant to run within this call. What
    // the page and completion callbacks need later, the page size and the table name, is captured
    // by copy.
    return futureOfCall([&]() -> QFuture<QList<R>> {
        AppRepository& repo = AppRepository::instance();
        if (local) {
            Query q = query;
            // The mirror has no row cap to page around, so the whole selection comes back in one
            // read; `pageSize` and `keyOf` matter to the server branch alone.
            q.limit.reset();
            return repo.get<R>(ReadPolicy::localOnly, q);
        }
        // Every page of the selection: the server answers at most its row
        // cap to one request, and a read that stops short fails the pass
        // rather than show a scope with its oldest rows missing.
        Query where;
        where.where = query.where;
        // `where` took over just the conditions: the caller's order is dropped because the pages
        // go by id. Steps that need another order therefore sort the rows themselves.
        const QString table = brick::supabaseMappings().get<R>().backendTable();
        return paged_read::readAllById<R>(
                   where,
                   [pageSize](const Query& page) {
                       Query q = page;
                       q.limit = pageSize;
                       return AppRepository::instance().get<R>(ReadPolicy::awaitRemote, q);
                   },
                   keyOf, QStringLiteral("id"), true)
            .then([table](const paged_read::Paged<R>& paged) {
                // The exception fails the returned future. For shifts, shift rows, stops and plans
                // that ends the pass; open-stop shifts, postings and diesel catch it and go on.
                if (!paged.complete) {
                    throw StateError(QStringLiteral("The server's %1 could not be read whole.").arg(table));
                }
                return paged.rows;
            });
    });
}

// For row types paged by a key worked out from the row instead of a plain `id` member. The query's
// own limit is ignored here as well.
template <class R>
QFuture<QList<R>> DashboardScopeController::ledger(bool local, const Query& query) {
    return fetch<R>(local, query, kLedgerPage, [](const R& row) { return dashboard_scope::ledgerId(row); });
}

// ---- change detection --------------------------------------------------------------------------------

template <class R, class Fields>
bool DashboardScopeController::assignIfChanged(const QString& label, Observable<QList<R>>& target,
                                               const QList<R>& rows, Fields fields) {
    // The hash stands for the list last assigned under this label, so an unchanged read costs no
    // notification. A label must belong to one list and be signed with the same fields wherever it
    // is used; "stops", for one, is assigned both by `patchStop` and at the end of a local pass.
    const quint64 h = dashboard_scope::listHash(rows, fields);
    const auto held = signatures_.constFind(label);
    // The length is compared too: a list of another size is replaced even if the hashes happen to
    // agree.
    if (held != signatures_.constEnd() && *held == h && target().size() == rows.size()) return false;
    // Stored before the list is set, so code that runs in answer to the change already compares
    // against the new signature.
    signatures_.insert(label, h);
    target.set(rows);
    return true;
}

// ---- reference rows ------------------------------------------------------------------------------------

void DashboardScopeController::readReference() {
    // Without a repository nothing was read, so the reference rows are not marked as read and the
    // pending state is left alone.
    if (!AppRepository::isConfigured()) return;
    // Runs after success and after failure alike. Otherwise a mirror read that throws would leave
    // the reference rows counted as unread.
    const auto done = [this] {
        referenceRead_ = true;
        recomputeReferencePending();
    };
    try {
        AppRepository& repo = AppRepository::instance();
        // All seven tables are read before the first list is assigned, so a read that throws
        // leaves every list as it was instead of mixing old and new rows.
        const QList<Site> siteRows = repo.getLocal<Site>();
        const QList<Machine> machineRows = repo.getLocal<Machine>();
        const QList<Material> materialRows = repo.getLocal<Material>();
        const QList<SiteFactors> factorRows = repo.getLocal<SiteFactors>();
        const QList<TruckClassFactor> truckRows = repo.getLocal<TruckClassFactor>();
        const QList<MachineFactor> machineFactorRows = repo.getLocal<MachineFactor>();
        const QList<SiteBreak> breakRows = repo.getLocal<SiteBreak>();
        const dashboard_scope::sig::Fields sign;
        bool changed = false;
        if (assignIfChanged(QStringLiteral("sites"), sites, siteRows, sign)) {
            changed = true;
            // The current filter was validated against the old site rows; applying it again lets a
            // site that appeared or went away take effect.
            apply(filter());
        }
        if (assignIfChanged(QStringLiteral("machines"), machines, machineRows, sign)) {
            changed = true;
            QHash<QString, Machine> by;
            // The lookup is built afresh from the assigned list, so a machine that left the mirror
            // leaves the lookup too. Should an id occur twice, the later row stays.
            for (const Machine& m : machines()) by.insert(m.id, m);
            machineById_ = by;
        }
        if (assignIfChanged(QStringLiteral("materials"), materials, materialRows, sign)) {
            changed = true;
            QHash<QString, Material> by;
            for (const Material& m : materials()) by.insert(m.id, m);
            materialById_ = by;
        }
        // The call stands left of `||` on purpose: written the other way round, an earlier change
        // would short-circuit it and this list would not be updated.
        changed = assignIfChanged(QStringLiteral("factors"), factors, factorRows, sign) || changed;
        changed = assignIfChanged(QStringLiteral("truckFactors"), truckFactors, truckRows, sign) || changed;
        changed = assignIfChanged(QStringLiteral("machineFactors"), machineFactors, machineFactorRows, sign) || changed;
        changed = assignIfChanged(QStringLiteral("siteBreaks"), siteBreaks, breakRows, sign) || changed;
        // One step for the whole read, after the lists and both lookups are in place, however many
        // of them changed.
        if (changed) revision.set(revision() + 1);
    } catch (...) {
        done();
        throw;
    }
    done();
}

void DashboardScopeController::patchStop(const Downtime& stop) {
    QList<Downtime> copy = stops();
    const auto it = std::find_if(copy.begin(), copy.end(), [&](const Downtime& s) { return s.id == stop.id; });
    // A stop that is not in the list is ignored, not added: it may belong to another scope, and
    // the next read brings in those that belong here.
    if (it == copy.end()) return;
    // An end date marks a voided stop, which is taken out. Any other copy replaces the old one in
    // place, so the list keeps its order without a new sort.
    if (stop.endDate) copy.erase(it);
    else *it = stop;
    if (assignIfChanged(QStringLiteral("stops"), stops, copy, dashboard_scope::sig::Fields{})) {
        revision.set(revision() + 1);
    }
}

// ---- the scope read -------------------------------------------------------------------------------------

QFuture<std::optional<QString>> DashboardScopeController::readScope(bool local, std::optional<QString> remoteKey) {
    using Result = std::optional<QString>;
    // An empty result means no scope was served; it is not an error.
    if (!AppRepository::isConfigured() || closed_) return readyFuture(Result{});
    const std::optional<Site> site = siteRow();
    const QString key = readKey();
    if (!site) {
        // With no site there is nothing to read, yet a local pass still has to settle the load
        // state. While online with reference rows pending the site may still arrive, hence
        // `awaitingSites`; otherwise the empty board is final for now. A remote pass leaves the
        // state alone.
        if (local) setLoad(key, online() && referencePending() ? ScopePhase::awaitingSites : ScopePhase::ready);
        return readyFuture(Result{});
    }
    // The phase goes back to `reading` just for a different scope. Reading the same one again
    // keeps its phase, so a timed refresh does not put a filled board back into loading.
    if (local && key != scopeLoad().key) setLoad(key, ScopePhase::reading);

    // The scope is fixed here because the steps run later, when the filter or the hour may have
    // moved. The pass is shared by every continuation and lives until the last of them is done.
    auto pass = std::make_shared<ReadPass>();
    pass->local = local;
    pass->remoteKey = std::move(remoteKey);
    pass->key = key;
    pass->site = *site;
    pass->spec = spec();
    pass->window = window();
    pass->hourNow = hourNow();
    // More than one day in the window turns on the history cache and the small batches; a single
    // day reads all its shifts at once and empties the cache.
    pass->multiDay = aggregate_.windowDays().size() > 1;
    // The whole window is read, however long.
    pass->from = instantOf(pass->window.start);
    pass->windowEnd = instantOf(pass->window.end);
    pass->ranges = dashboard_scope::shiftReadRanges(pass->hourNow, pass->spec, pass->from, pass->windowEnd);

    QPointer<DashboardScopeController> self(this);
    // Called first by steps that touch the controller, since it may be closed or destroyed between
    // two of them.
    const auto alive = [self] {
        if (!self || self->closed_) throw Closed();
        return self.data();
    };
    const auto shiftsIn = [this, pass](const InstantRange& range) {
        Query q;
        // The range includes its start and excludes its end, so a shift starting on the border of
        // two adjoining ranges comes back once.
        q.eq(QStringLiteral("siteId"), pass->site.id)
            .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, utcText(range.start))
            .where_(QStringLiteral("startsAt"), Condition::Op::less, utcText(range.end))
            .order(QStringLiteral("startsAt"), false);
        return fetch<Shift>(pass->local, q, kShiftPage);
    };

    // Step 5: the shifts of each range, in turn.
    QFuture<void> shiftsRead = shiftsIn(pass->ranges.first()).then([pass](const QList<Shift>& rows) {
        mergeInto(pass->recent, pass->recentIds, rows);
    });
    if (pass->ranges.size() > 1) {
        shiftsRead = after(shiftsRead, [shiftsIn, pass] {
            return shiftsIn(pass->ranges.at(1)).then([pass](const QList<Shift>& rows) {
                mergeInto(pass->recent, pass->recentIds, rows);
            });
        });
    }

    QFuture<void> rowsRead = after(shiftsRead, [alive, pass] {
        DashboardScopeController* c = alive();
        // Shifts are ordered newest first by the local read, by id by the server's.
        std::stable_sort(pass->recent.begin(), pass->recent.end(),
                         [](const Shift& a, const Shift& b) { return b.startsAt < a.startsAt; });
        // The read ranges can reach beyond the window, so its shifts are picked out here, again
        // with the start included and the end excluded.
        for (const Shift& s : pass->recent) {
            if (!(s.startsAt < pass->from) && s.startsAt < pass->windowEnd) pass->inWindow.append(s);
        }
        std::stable_sort(pass->inWindow.begin(), pass->inWindow.end(),
                         [](const Shift& a, const Shift& b) { return a.startsAt < b.startsAt; });
        // One minute before the window lies in the shift before it: for a window from 06:00 the
        // moment asked about is 05:59, and the window containing that is the previous shift's.
        const ShiftWindow before =
            ShiftWindow::containing(pass->spec, pass->window.start.addSecs(-60));
        // `recent` is newest first at this point, so the first match is the latest one.
        for (const Shift& s : pass->recent) {
            if (before.matches(s, pass->site.id)) {
                pass->previous = s;
                break;
            }
        }
        pass->toRead = pass->inWindow;
        // The previous shift's rows are needed although it is outside the window. The id check
        // keeps it from being read, and its rows joined, twice.
        if (pass->previous &&
            std::none_of(pass->toRead.begin(), pass->toRead.end(),
                         [&](const Shift& s) { return s.id == pass->previous->id; })) {
            pass->toRead.append(*pass->previous);
        }
        std::stable_sort(pass->toRead.begin(), pass->toRead.end(),
                         [](const Shift& a, const Shift& b) { return a.startsAt < b.startsAt; });
        // Step 6: cached rows of a shift whose status or times moved are stale.
        if (pass->multiDay) {
            for (const Shift& s : pass->recent) {
                const auto it = c->historyCache_.constFind(s.id);
                // Both passes do this check, so a shift the server reports as changed loses its
                // cached rows before `rowsOf` can answer from them.
                if (it != c->historyCache_.constEnd() && it->signature != dashboard_scope::historySignature(s)) {
                    c->historyCache_.remove(s.id);
                }
            }
        } else {
            // Kept rows serve multi-day windows alone; going back to a single day frees them.
            c->historyCache_.clear();
        }
        // Step 7: newest first, three at a time, on a multi-day window.
        QList<Shift> order = pass->toRead;
        // On a long window the most recent shifts are thus read first. `toRead` itself stays
        // ascending for the joining at the end.
        std::reverse(order.begin(), order.end());
        return c->readRowsInBatches(pass, order, 0);
    });

    QFuture<void> stopsRead = after(rowsRead, [alive, pass] {
        DashboardScopeController* c = alive();
        if (pass->multiDay) {
            Perf::note(QStringLiteral("dash.history hit %1 miss %2").arg(pass->hits).arg(pass->misses));
        }
        // Set once every shift's rows are in, on local and remote passes alike, so the getters
        // tell of the latest pass to get this far.
        c->hits_ = pass->hits;
        c->misses_ = pass->misses;
        return c->readStops(pass).then([pass](const QList<Downtime>& rows) { pass->stops = rows; });
    });

    // Step 9: the shifts of open stops outside the shifts read.
    QFuture<void> stopShiftsRead = after(stopsRead, [alive, pass] {
        DashboardScopeController* c = alive();
        QSet<QString> wanted;
        for (const Downtime& d : pass->stops) {
            // An open stop can have begun long before the window, in a shift none of the ranges
            // cover. Without that shift's row the stop would have no shift to be shown with.
            if (!d.resumedAt && !pass->recentIds.contains(d.shiftId)) wanted.insert(d.shiftId);
        }
        QStringList ids(wanted.begin(), wanted.end());
        // A set has no fixed order. Sorting before the cut makes repeated reads pick the same
        // shifts: of 130 wanted ids, the same first 100 each time.
        ids.sort();
        ids = ids.mid(0, kStopShiftPage);
        if (ids.isEmpty()) return readyFuture();
        Query q;
        q.in(QStringLiteral("id"), QVariantList(ids.begin(), ids.end()));
        return c->fetch<Shift>(pass->local, q, kStopShiftPage)
            .then([pass](QList<Shift> rows) {
                std::stable_sort(rows.begin(), rows.end(), [](const Shift& a, const Shift& b) {
                    // Shifts that start at the same moment are ordered by id, so the list and its
                    // signature do not depend on the order in which the rows arrived.
                    if (a.startsAt.microsSinceEpoch() == b.startsAt.microsSinceEpoch()) return a.id < b.id;
                    return a.startsAt < b.startsAt;
                });
                pass->stopShifts = rows;
            })
            .onFailed([](const std::exception& e) {
                // A closed controller has to end the pass; any other failure is logged and the
                // pass goes on with `stopShifts` empty.
                if (dynamic_cast<const Closed*>(&e)) throw;
                logLine(QStringLiteral("dashboard open-stop shifts"), errorText(e));
            });
    });

    // Step 10: the user's postings.
    QFuture<void> postingsRead = after(stopShiftsRead, [alive, pass] {
        DashboardScopeController* c = alive();
        const std::optional<QString> user = c->userId();
        // With nobody signed in the postings stay empty, and a local pass then empties the
        // controller's list as well.
        if (!user) return readyFuture();
        Query q;
        q.eq(QStringLiteral("userId"), *user);
        return c->fetch<UserSite>(pass->local, q, kPostingPage)
            .then([pass](const QList<UserSite>& rows) { pass->postings = rows; })
            .onFailed([](const std::exception& e) {
                // As with the open-stop shifts, a failed read does not end the pass: it carries on
                // without postings.
                if (dynamic_cast<const Closed*>(&e)) throw;
                logLine(QStringLiteral("dashboard postings"), errorText(e));
            });
    });

    // Step 11: the plans from the day before the window to the day after it.
    QFuture<void> plansRead = after(postingsRead, [alive, pass] {
        DashboardScopeController* c = alive();
        const QList<Instant> days = c->aggregate_.windowDays();
        // Taken as local calendar days, to match the zone-free dates that the bounds below are
        // written in.
        const QDate first = days.first().toQDateTime().toLocalTime().date();
        const QDate last = days.last().toQDateTime().toLocalTime().date();
        Query q;
        // For a window of 3 to 5 May the bounds are 2 May inclusive and 7 May exclusive, so plans
        // dated 2 to 6 May are read. The upper bound adds two days because it is itself left out.
        // A failure here, unlike with postings, fails the pass.
        q.eq(QStringLiteral("siteId"), pass->site.id)
            .where_(QStringLiteral("planDate"), Condition::Op::greaterOrEqual, localDate(first.addDays(-1)))
            .where_(QStringLiteral("planDate"), Condition::Op::less, localDate(last.addDays(2)))
            .order(QStringLiteral("planDate"), false);
        return c->fetch<ProductionPlan>(pass->local, q, kPlanPage).then([pass](const QList<ProductionPlan>& rows) {
            pass->plans = rows;
        });
    });

    // Step 12: diesel, the three tables together; a failure keeps the rows held.
    QFuture<void> dieselRead = after(plansRead, [alive, pass] {
        DashboardScopeController* c = alive();
        Query q;
        q.eq(QStringLiteral("siteId"), pass->site.id);
        // The three reads are started before any is waited for; the nesting below just collects
        // them in turn, so that a failure of any one reaches the single handler at the end.
        auto tanks = c->fetch<DieselTank>(pass->local, q, kLedgerPage);
        auto sheets = c->ledger<DieselSheet>(pass->local, q);
        auto moves = c->ledger<DieselMovement>(pass->local, q);
        return after(tanks,
                     [pass, sheets, moves](const QList<DieselTank>& t) {
                         pass->tanks = t;
                         return after(sheets, [pass, moves](const QList<DieselSheet>& s) {
                             pass->sheets = s;
                             return thenOf(moves, [pass](const QList<DieselMovement>& m) { pass->moves = m; });
                         });
                     })
            .then([alive, pass] {
                // Just a server read that succeeded clears the flag. A local one would succeed
                // from old rows and hide that the server's diesel records could not be read.
                if (!pass->local) alive()->dieselReadFailed.set(false);
            })
            .onFailed([alive, pass](const std::exception& e) {
                if (dynamic_cast<const Closed*>(&e)) throw;
                DashboardScopeController* c = alive();
                logLine(QStringLiteral("dashboard diesel"), errorText(e));
                c->dieselReadFailed.set(true);
                const QString siteId = pass->site.id;
                // Tables that did arrive are dropped too, so the three lists come from the same
                // earlier read and not from two different ones.
                pass->tanks.clear();
                pass->sheets.clear();
                pass->moves.clear();
                // Putting the held rows into the pass makes the final assignment find no
                // difference. They are filtered by site because the lists may still hold those of
                // the site shown before.
                for (const auto& r : c->dieselTanks()) if (r.siteId == siteId) pass->tanks.append(r);
                for (const auto& r : c->dieselSheets()) if (r.siteId == siteId) pass->sheets.append(r);
                for (const auto& r : c->dieselMoves()) if (r.siteId == siteId) pass->moves.append(r);
            });
    });

    return dieselRead.then([alive, pass]() -> Result {
        DashboardScopeController* c = alive();
        if (!pass->local) {
            // A remote pass assigns no lists. It reports its key if that scope is still the
            // current one, and nothing if the user has moved on meanwhile.
            if (c->readKey() == pass->key) return pass->key;
            return std::nullopt;
        }
        return c->finishPass(pass);
    });
}

QFuture<ShiftRows> DashboardScopeController::rowsOf(std::shared_ptr<ReadPass> pass, const Shift& shift) {
    if (pass->multiDay) {
        // The cache answers remote passes too, so a settled shift is not fetched from the server
        // again while its signature holds.
        if (const auto it = historyCache_.constFind(shift.id); it != historyCache_.constEnd()) {
            ++pass->hits;
            return readyFuture(*it);
        }
    }
    // On a single-day window every shift counts as a miss, as the cache is not asked.
    ++pass->misses;
    Query q;
    q.eq(QStringLiteral("shiftId"), shift.id);
    // All five reads are started here and run together; the nested steps below wait for them one
    // after another, and any failure fails the whole shift.
    auto tx = ledger<ProductionTransaction>(pass->local, q);
    auto lines = ledger<LogsheetLine>(pass->local, q);
    auto hours = ledger<MachineShiftHours>(pass->local, q);
    auto rollovers = ledger<Rollover>(pass->local, q);
    auto readings = ledger<MachineMeterReading>(pass->local, q);
    // Needed just for the cache below. If the controller has gone, the rows are still returned and
    // the next step notices the closing.
    QPointer<DashboardScopeController> self(this);
    return after(tx, [=](const QList<ProductionTransaction>& t) {
        return after(lines, [=](const QList<LogsheetLine>& l) {
            return after(hours, [=](const QList<MachineShiftHours>& h) {
                return after(rollovers, [=](const QList<Rollover>& r) {
                    return thenOf(readings, [=](const QList<MachineMeterReading>& m) {
                        ShiftRows rows = dashboard_scope::shiftRowsOf(shift, t, l, h, r, m);
                        // Settled history is kept once the server's copy of
                        // this scope has been read into the mirror.
                        if (self && pass->multiDay && pass->local && pass->remoteKey == pass->key &&
                            dashboard_scope::isSettledHistory(shift, pass->hourNow, pass->spec)) {
                            // A remote pass does not fill the cache, and neither does a local one
                            // without a remote key: the mirror might still lack some of the
                            // shift's rows, and an incomplete set would then be served until the
                            // shift's signature changed.
                            self->historyCache_.insert(shift.id, rows);
                        }
                        return rows;
                    });
                });
            });
        });
    });
}

QFuture<void> DashboardScopeController::readRowsInBatches(std::shared_ptr<ReadPass> pass, QList<Shift> order,
                                                          qsizetype from) {
    // Ends the recursion, and covers a window without any shift.
    if (from >= order.size()) return readyFuture();
    // Seven shifts on a multi-day window are read as 3, 3 and 1, from positions 0, 3 and 6;
    // position 9 is past the end and stops it. On a single day the first batch takes everything.
    const qsizetype size = pass->multiDay ? kHistoryBatch : order.size();
    const QList<Shift> batch = order.mid(from, size);
    QList<QFuture<ShiftRows>> reads;
    for (const Shift& s : batch) reads.append(rowsOf(pass, s));
    // Every read of the batch runs; they are collected in turn.
    QFuture<void> all = readyFuture();
    for (qsizetype i = 0; i < batch.size(); ++i) {
        // The id is copied for the continuation, which runs after this loop has moved on.
        const QString id = batch.at(i).id;
        QFuture<ShiftRows> read = reads.at(i);
        all = after(all, [pass, id, read] {
            return thenOf(read, [pass, id](const ShiftRows& rows) { pass->rows.insert(id, rows); });
        });
    }
    QPointer<DashboardScopeController> self(this);
    return after(all, [self, pass, order, from, size] {
        // Checked between batches, so closing the page's controller during a long window stops it
        // before the next batch is requested.
        if (!self || self->closed_) throw Closed();
        return self->readRowsInBatches(pass, order, from + size);
    });
}

QFuture<QList<Downtime>> DashboardScopeController::readStops(std::shared_ptr<ReadPass> pass) {
    // The stops the window's figures count: begun from the floor (the start
    // of the shift before the window) to the window end, begun earlier and
    // resumed after the window start, and every open one.
    const Instant floor =
        instantOf(ShiftWindow::containing(pass->spec, pass->window.start.addSecs(-60)).start);
    // Borrows `pass` by reference, which holds because it is used up before this function returns;
    // the continuations below get copies of the finished queries.
    const auto siteStops = [&pass] {
        Query q;
        q.eq(QStringLiteral("siteId"), pass->site.id);
        return q;
    };
    // Starting at the floor instead of the window start takes in each stop begun during the
    // previous shift, even one resumed before the window opened.
    Query inWindow = siteStops();
    inWindow.where_(QStringLiteral("stoppedAt"), Condition::Op::greaterOrEqual, utcText(floor))
        .where_(QStringLiteral("stoppedAt"), Condition::Op::less, utcText(pass->windowEnd))
        .order(QStringLiteral("stoppedAt"), false);
    // With a floor of 18:00 and a window from 06:00, a stop begun at 17:00 and resumed at 07:00 is
    // found here; one resumed at 05:00 does not reach the window and is left out.
    Query earlier = siteStops();
    earlier.where_(QStringLiteral("stoppedAt"), Condition::Op::less, utcText(floor))
        .where_(QStringLiteral("resumedAt"), Condition::Op::greater, utcText(pass->from))
        .order(QStringLiteral("stoppedAt"), false);
    // No time limit at all: a stop still open counts however long ago it began. Those begun after
    // the floor are met by the first query too and merged away by id.
    Query open = siteStops();
    open.where_(QStringLiteral("resumedAt"), Condition::Op::isNull).order(QStringLiteral("stoppedAt"), false);

    // Shared by the three queries and the mirror read, which run one after another, so one id
    // gives one stop across all of them.
    auto found = std::make_shared<QList<Downtime>>();
    auto seen = std::make_shared<QSet<QString>>();
    QPointer<DashboardScopeController> self(this);
    const auto alive = [self] {
        if (!self || self->closed_) throw Closed();
        return self.data();
    };
    const bool local = pass->local;
    QFuture<void> read = fetch<Downtime>(local, inWindow, kStopPage).then([found, seen](const QList<Downtime>& rows) {
        mergeInto(*found, *seen, rows);
    });
    read = after(read, [alive, local, earlier, found, seen] {
        return alive()->fetch<Downtime>(local, earlier, kStopPage).then([found, seen](const QList<Downtime>& rows) {
            mergeInto(*found, *seen, rows);
        });
    });
    read = after(read, [alive, local, open, found, seen] {
        return alive()->fetch<Downtime>(local, open, kStopPage).then([found, seen](const QList<Downtime>& rows) {
            mergeInto(*found, *seen, rows);
        });
    });
    return read.then([alive, open, found, seen] {
        alive();
        // The mirror's open stops too: one resumed or logged here and not yet sent.
        try {
            // Merged last, so on a remote pass a stop the server also returned keeps the server's
            // version and the mirror adds just the missing ones.
            mergeInto(*found, *seen, AppRepository::instance().getLocal<Downtime>(open));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("dashboard open stops"), errorText(e));
        }
        QList<Downtime> out;
        for (const Downtime& d : *found) {
            // Voided stops are dropped after the merge, not before: a voided copy met first thus
            // also keeps out a later copy of the same stop that is not yet voided.
            if (!d.endDate) out.append(d);
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const Downtime& a, const Downtime& b) { return b.stoppedAt < a.stoppedAt; });
        return out;
    });
}

std::optional<QString> DashboardScopeController::finishPass(std::shared_ptr<ReadPass> pass) {
    // The filter or the hour may have moved while the pass ran. Its rows are then dropped whole
    // and the lists keep what they held.
    if (readKey() != pass->key) {
        Perf::note(QStringLiteral("dash.scope.local dropped %1").arg(pass->key));
        return std::nullopt;
    }
    QList<ProductionTransaction> txRows;
    QList<LogsheetLine> lineRows;
    QList<LogsheetLine> retiredRows;
    QList<MachineShiftHours> hourRows;
    QList<Rollover> rolloverRows;
    QList<MachineMeterReading> readingRows;
    // The first shift's lists are taken whole (shared, not copied row by row).
    const auto join = [](auto& into, const auto& rows) {
        if (into.isEmpty()) into = rows;
        else into += rows;
    };
    // `toRead` runs oldest first, so the joined lists are in shift order, with the previous
    // shift's rows among them even though `shifts` may leave that shift out.
    for (const Shift& s : pass->toRead) {
        const ShiftRows r = pass->rows.value(s.id);
        join(txRows, r.tx);
        join(lineRows, r.lines);
        join(retiredRows, r.retiredLines);
        join(hourRows, r.hours);
        join(rolloverRows, r.rollovers);
        join(readingRows, r.readings);
    }
    // A load the server refused stays on this device, marked in the sync
    // service's register, until it is voided or sent again (loads are only
    // ever inserted, so the server holds none of it); it is no part of the
    // figures meanwhile.
    if (const SyncService* s = sync(); s && s->refusedCount() > 0) {
        // The register is keyed by the backend's table name together with the row id, so the name
        // has to come from the same mapping the sync uses.
        const QString table = brick::supabaseMappings().get<ProductionTransaction>().backendTable();
        txRows.removeIf([&](const ProductionTransaction& t) { return s->wasRefused(table, t.id); });
    }
    bool changed = false;
    const std::optional<QString> previousId = pass->previous ? std::optional(pass->previous->id) : std::nullopt;
    // This id is not one of the observable lists, so a change in it has to be counted by hand or
    // `revision` would not move for it.
    if (previousId != previousShiftId_) {
        previousShiftId_ = previousId;
        changed = true;
    }
    using namespace dashboard_scope::sig;
    const Fields sign;
    // The field set passed with a list decides what counts as a change in it; lists signed with
    // `sign` use the general one.
    changed = assignIfChanged(QStringLiteral("shifts"), shifts, pass->inWindow, ShiftFields{}) || changed;
    changed = assignIfChanged(QStringLiteral("recentShifts"), recentShifts, pass->recent, RecentShiftFields{}) || changed;
    changed = assignIfChanged(QStringLiteral("stopShifts"), stopShifts, pass->stopShifts, StopShiftFields{}) || changed;
    changed = assignIfChanged(QStringLiteral("readings"), readings, readingRows, sign) || changed;
    changed = assignIfChanged(QStringLiteral("postings"), postings, pass->postings, sign) || changed;
    changed = assignIfChanged(QStringLiteral("tx"), tx, txRows, sign) || changed;
    changed = assignIfChanged(QStringLiteral("lines"), lines, lineRows, LineFields{}) || changed;
    changed = assignIfChanged(QStringLiteral("retiredLines"), retiredLines, retiredRows, RetiredLineFields{}) || changed;
    changed = assignIfChanged(QStringLiteral("stops"), stops, pass->stops, sign) || changed;
    changed = assignIfChanged(QStringLiteral("hours"), hours, hourRows, sign) || changed;
    changed = assignIfChanged(QStringLiteral("rollovers"), rollovers, rolloverRows, sign) || changed;
    changed = assignIfChanged(QStringLiteral("plans"), plans, pass->plans, sign) || changed;
    changed = assignIfChanged(QStringLiteral("dieselTanks"), dieselTanks, pass->tanks, sign) || changed;
    changed = assignIfChanged(QStringLiteral("dieselSheets"), dieselSheets, pass->sheets, sign) || changed;
    changed = assignIfChanged(QStringLiteral("dieselMoves"), dieselMoves, pass->moves, sign) || changed;
    Perf::note(QStringLiteral("dash.scope.local shifts=%1 tx=%2 lines=%3 stops=%4 hours=%5 readings=%6 stopShifts=%7%8")
                   .arg(shifts().size())
                   .arg(tx().size())
                   .arg(lines().size())
                   .arg(stops().size())
                   .arg(hours().size())
                   .arg(readings().size())
                   .arg(stopShifts().size())
                   .arg(changed ? QString() : QStringLiteral(" unchanged")));
    if (pass->multiDay) {
        QSet<QString> read;
        for (const Shift& s : pass->toRead) read.insert(s.id);
        // `keys()` returns a copy, which allows removing while looping. Shifts that have left the
        // window are forgotten here, so the cache holds no more than the shifts of the latest
        // local pass.
        for (const QString& id : historyCache_.keys()) {
            if (!read.contains(id)) historyCache_.remove(id);
        }
    }
    // Moved after the last list is assigned, so whoever repaints on `revision` finds all of them
    // from the same pass.
    if (changed) revision.set(revision() + 1);
    // A scope that is already ready stays so: an empty reread must not send it back to waiting for
    // the server.
    if (!(scopeLoad() == ScopeLoad{pass->key, ScopePhase::ready})) {
        // An empty mirror while online may just not be filled yet, so with no shifts, loads or
        // lines the scope waits for the server. Once the server has served this key, or when
        // offline, the same empty result is accepted as the answer.
        const bool ready = !shifts().isEmpty() || !tx().isEmpty() || !lines().isEmpty() || !online() ||
                           pass->remoteKey == pass->key;
        setLoad(pass->key, ready ? ScopePhase::ready : ScopePhase::awaitingRemote);
    }
    return pass->key;
}

}  // namespace qrd
