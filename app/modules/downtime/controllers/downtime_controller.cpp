/*
 * Feeds the downtime page from the device's local mirror and the server, and derives its stop
 * lists, class counts and lost minutes for the shell's site and time window. A load reads the
 * mirror, then refreshes sites, users, site links, machines, open stops, the span's stops and
 * finally shifts, because the later steps need the site or the stops found earlier. Changes of
 * filter, tab, scrub time, realtime tables and clock either reload, re-read or merely redraw.
 * Derived lists keep positions inside `stops` and share one memo, which is thrown away once
 * `memoKey` differs, so a change to their inputs has to show in that key.
 */
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/core/site_machines.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>

#include "app/core/logsheet_rules.h"
#include "app/core/perf.h"
#include "app/core/stop_hours.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/mirror_then_server.h"
#include "app/data/app_repository.h"
#include "app/records/device.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/realtime_service.h"
#include "app/data/time_window.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

// A time that cannot be converted becomes a default `Instant` instead of an error, so the spans
// and keys built here have a value to work with in every case.
Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant{}); }

QString idOf(const Downtime& s) { return s.id; }

const QString kStopsTable = QStringLiteral("downtime");

QString failureText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The site's stops a span of the page stands for: those that began inside
// it, those still running and those that ended inside it.
TimeWindow stopSpan(const QString& siteId, const QDateTime& from, const QDateTime& to) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), siteId);
    w.field = QStringLiteral("stoppedAt");
    w.from = instantOf(from);
    w.to = instantOf(to);
    w.withRunning(QStringLiteral("resumedAt"));
    return w;
}

// The site's shifts the page works with: those that began in the span or
// since the day before `now` (the shift a new stop goes on), those still
// open or running, and those the span's stops name.
TimeWindow shiftSpan(const QString& siteId, const QDateTime& from, const QDateTime& to, const QDateTime& now,
                     const QList<Downtime>& stops) {
    TimeWindow w;
    w.scope.eq(QStringLiteral("siteId"), siteId);
    w.field = QStringLiteral("startsAt");
    w.from = instantOf(from);
    w.to = instantOf(to);
    // The one-day reach follows `now`, not the page's span. With `now` at 10 May 06:00 and the
    // page showing March, shifts that started from 9 May 06:00 on are still asked for.
    w.with(Query().where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual,
                          instantOf(now.addDays(-1)).toUtc().toIso()).order(QStringLiteral("startsAt")));
    w.with(Query().in(QStringLiteral("status"), {QStringLiteral("open"), QStringLiteral("in_progress")}));
    QVariantList named;
    QSet<QString> seen;
    for (const Downtime& d : stops) {
        // Stops of another site, stops without a shift and repeated shift ids are skipped, so each
        // shift is named once however many stops it has.
        if (d.siteId != siteId || d.shiftId.isEmpty() || seen.contains(d.shiftId)) continue;
        seen.insert(d.shiftId);
        named << d.shiftId;
    }
    w.withKeys(QStringLiteral("id"), named);
    return w;
}

}  // namespace

// A seam left null falls back to the production object. `shell_` is looked up through `registry_`,
// and `workers_` is built on `scheduler_`, so the class must declare those two ahead of their
// users: C++ initialises members in declaration order, not in the order written here.
DowntimeController::DowntimeController(DowntimeSeams seams)
    : registry_(seams.registry ? *seams.registry : Registry::instance()),
      shell_(&registry_.find<ShellController>()),
      openStopReader_(std::move(seams.openStopReader)),
      tickClock_(seams.tickClock),
      writer_(seams.writer ? std::move(seams.writer) : std::make_shared<BrickDowntimeWriter>()),
      scheduler_(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      clock_(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTime(); }),
      workers_(scheduler_, QStringLiteral("downtime")),
      gateway_(seams.gateway) {
    // `now` is a held snapshot, set here and moved on by the tick in `onInit`, while `clock()`
    // asks the time source at each call. The two can therefore differ by up to a tick, or by more
    // when no tick runs.
    now = clock_();
    lastSiteCode_ = shell_->filter().site().code;
}

// Closing twice is harmless because `onClose` returns early once `closed_` is set, so an owner may
// close the controller before destroying it.
DowntimeController::~DowntimeController() { onClose(); }

AuthService* DowntimeController::auth() const { return registry_.tryFind<AuthService>(); }

// ---- life cycle -------------------------------------------------------------

void DowntimeController::onInit() {
    // Clearing the flag lets a controller that was closed and started again be closed a second
    // time.
    closed_ = false;
    lastSiteCode_ = shell_->filter().site().code;
    workers_.ever(shell_->filter, [this](const ShellFilter& f) {
        // The filter decides which stops the derived lists hold although `stops` itself has not
        // changed, so its listeners are told by hand.
        stops.notify();
        // With the site unchanged only the span can have moved, and reading that span is enough. A
        // new site needs a full load, since its machines, open stops and shifts have to be fetched
        // too.
        if (f.site().code == lastSiteCode_) {
            hydrateIfShown();
            return;
        }
        lastSiteCode_ = f.site().code;
        if (downtimeShown()) {
            load();
        } else {
            // The load is owed until the page is next opened. `lastSiteCode_` has already moved
            // on, so a later filter change within the same site would not start it; only this flag
            // remembers it, and the tab worker below pays it off.
            stale_ = true;
        }
    });
    workers_.ever(shell_->tabIndex, [this](int) {
        if (stale_ && downtimeShown()) {
            stale_ = false;
            load();
        }
    });
    workers_.ever(shell_->scrubTime, [this](const std::optional<QDateTime>&) { stops.notify(); });
    // Realtime is optional. Its callback reads the mirror again and sends no server request of its
    // own, and the watch handles are kept so that `onClose` can dispose them.
    if (auto* realtime = registry_.tryFind<RealtimeService>()) {
        watchers_.push_back(realtime->watch(
            {kStopsTable, QStringLiteral("machines"), QStringLiteral("sites"), QStringLiteral("shifts"),
             QStringLiteral("users")},
            [this] { guard(QStringLiteral("downtime realtime"), [this] { readMirror(); }); }));
    }
    // Running stops grow with time, so each tick moves `now` and redraws. During the current shift
    // `now` is part of `memoKey`, which makes the figures get computed afresh.
    if (tickClock_ && AppRepository::isConfigured()) {
        workers_.every(kClockPeriod, [this] {
            now = clock_();
            stops.notify();
        });
    }
    load();
}

// Workers and watchers hold callbacks that capture `this`, so both have to be stopped before the
// controller goes away.
void DowntimeController::onClose() {
    if (closed_) return;
    closed_ = true;
    workers_.cancel();
    for (auto& w : watchers_) {
        if (w) w->dispose();
    }
    watchers_.clear();
}

bool DowntimeController::downtimeShown() const { return shell_->currentDestination() == NavId::downtime; }

void DowntimeController::hydrateIfShown() {
    if (AppRepository::isConfigured() && downtimeShown()) hydrateWindow();
}

// The revision rises before the listeners are told, so a listener that reads a derived list at
// once gets a new memo key and not the old lists.
void DowntimeController::bump() {
    revision = revision() + 1;
    stops.notify();
}

// Replaces the lists outright instead of merging into them, so rows the mirror has dropped
// disappear here too. `sites` is assigned ahead of the `site()` call because that call searches
// this very list, and `counted()` in turn takes the day start and shift length from the site
// found.
void DowntimeController::readMirror() {
    auto& repo = AppRepository::instance();
    sites = repo.getLocal<Site>();
    machines = repo.getLocal<Machine>();
    users = repo.getLocal<AppUser>();
    userSites = repo.getLocal<UserSite>();
    // The site's stops and shifts of the page's span, not every one the
    // device has kept over the years; a span moved later adds its own.
    const std::optional<Site> at = site();
    const CountedWindow c = counted();
    if (at && !c.isEmpty()) {
        // The span starts `kReadBackSeconds` ahead of the window, so a stop that began up to that
        // long before it is held even if it ended after the window did.
        const QDateTime from = c.start.addSecs(-kReadBackSeconds);
        RemoteAuthoritative local(repo);
        const QList<Downtime> held = local.localWindow<Downtime>(stopSpan(at->id, from, c.end), idOf);
        shifts = local.localWindow<Shift>(shiftSpan(at->id, from, c.end, clock(), held),
                                          [](const Shift& s) { return s.id; });
        stops = held;
    } else {
        // Without a known site or a non-empty window there is nothing to narrow by, so all the
        // rows held are taken. The derived lists check the site again and stay empty while it is
        // unknown.
        shifts = repo.getLocal<Shift>();
        stops = repo.getLocal<Downtime>();
    }
    // Rows may have changed while their number stayed the same, and the revision is what makes the
    // memo notice that.
    revision = revision() + 1;
}

// Updates shifts by id: a known id is replaced in its place, a new one appended, and nothing is
// removed. New ids enter the index as well, so an id that appears twice in `rows` ends as one
// entry holding the later row.
void DowntimeController::mergeShifts(const QList<Shift>& rows) {
    if (rows.isEmpty()) return;
    shifts.mutate([&](QList<Shift>& held) {
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < held.size(); ++i) at.insert(held[i].id, i);
        for (const auto& row : rows) {
            auto it = at.constFind(row.id);
            if (it != at.constEnd()) {
                held[*it] = row;
            } else {
                at.insert(row.id, held.size());
                held.append(row);
            }
        }
    });
}

// Turns the device's uuid into the id of its row in the mirror. `deviceId_` is emptied when the
// mirror has no such row, and keeps its value when no device service is registered.
void DowntimeController::resolveDevice() {
    auto* devices = registry_.tryFind<DeviceService>();
    if (!devices) return;
    const QString uuid = devices->deviceUuid();  // a StateError before init()
    Query q;
    q.eq(QStringLiteral("deviceUuid"), uuid);
    const QList<Device> rows = AppRepository::instance().getLocal<Device>(q);
    deviceId_ = rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().id);
}

// Clears the messages of the previous load and marks the page as loading. An unconfigured
// repository ends the load at once with nothing read. `site()` is asked inside the refresh and not
// here, so that a site supplied by the mirror read can be seen.
QFuture<void> DowntimeController::load() {
    loading = true;
    error = std::nullopt;
    notice = std::nullopt;
    if (!AppRepository::isConfigured()) {
        loading = false;
        return readyFuture();
    }
    auto read = [this] {
        readMirror();
        resolveDevice();
    };
    return loadMirrorThenServer(this, loading, error,
                                {.read = read,
                                 .refresh = [this] { return refreshFromServer(site()); },
                                 .failedText = kLoadFailed});
}

// The three refreshes run one after another, each `unwrap` flattening the future returned by the
// step before it. If one fails, the later `then` steps are skipped and the failure travels to the
// caller through the returned future.
QFuture<void> DowntimeController::refreshFromServer(std::optional<Site> held) {
    auto steps = RemoteAuthoritative().refresh<Site>([](const Site& s) { return s.id; })
                     .then(this, [](const QList<Site>&) {
                         return RemoteAuthoritative().refresh<AppUser>([](const AppUser& u) { return u.id; });
                     })
                     .unwrap()
                     .then(this, [](const QList<AppUser>&) {
                         return RemoteAuthoritative().refresh<UserSite>([](const UserSite& u) { return u.id; });
                     })
                     .unwrap()
                     .then([](const QList<UserSite>&) {});
    // A mirror that did not hold the site yet (a first start on this
    // device) has it now: its stops are read by this load, not the next.
    return steps
        .then(this,
              [this, held] {
                  if (held) return readSiteLists(*held);
                  // `site()` searches the `sites` list and not the mirror, so the list has to be
                  // filled from the refreshed mirror before asking.
                  sites = AppRepository::instance().getLocal<Site>();
                  const std::optional<Site> found = site();
                  if (!found) return readyFuture();
                  return readSiteLists(*found);
              })
        .unwrap();
}

// The order matters at the end: `readShifts` takes shift ids from the stops in the mirror, so the
// window read must have finished by then. That read is forced, since a load should not be turned
// away by the throttle. Failures of the open stops and of the window read are logged in their own
// methods and do not break this chain, while those of machines and shifts do.
QFuture<void> DowntimeController::readSiteLists(const Site& held) {
    const QString siteId = held.id;
    Query bySite;
    bySite.eq(QStringLiteral("siteId"), siteId);
    // Every page of the site's machines (once a load), the open stops, then
    // the stops of the page's span and the shifts they need: never the
    // site's whole history.
    return RemoteAuthoritative()
        .refreshBounded<Machine>(bySite, [](const Machine& m) { return m.id; })
        .then(this, [this, siteId](const QList<Machine>&) { return readOpenStops(siteId); })
        .unwrap()
        .then(this, [this] { return hydrateWindow(true); })
        .unwrap()
        .then(this, [this, siteId] { return readShifts(siteId); })
        .unwrap();
}

// Needs the span's stops in the mirror already, because a stop may name a shift that began outside
// the span. The rows are not put into `shifts` here; that list is filled from the mirror by
// `readMirror` and `hydrateWindow`.
QFuture<void> DowntimeController::readShifts(const QString& siteId) {
    const CountedWindow c = counted();
    if (c.isEmpty()) return readyFuture();
    const QDateTime from = c.start.addSecs(-kReadBackSeconds);
    RemoteAuthoritative remote;
    const QList<Downtime> spanStops = remote.localWindow<Downtime>(stopSpan(siteId, from, c.end), idOf);
    const TimeWindow w = shiftSpan(siteId, from, c.end, clock(), spanStops);
    return remote.refreshWindow<Shift>(w, [](const Shift& s) { return s.id; })
        .then([](const QList<Shift>&) {});
}

QFuture<void> DowntimeController::readOpenStops(const QString& siteId) {
    auto& repo = AppRepository::instance();
    // An injected reader wins, otherwise one is built on the repository's remote. With neither
    // there is no server to ask, and the step counts as done.
    std::shared_ptr<OpenStopReader> reader = openStopReader_;
    if (!reader && repo.remote()) reader = std::make_shared<SupabaseOpenStopReader>(*repo.remote());
    if (!reader) return readyFuture();
    // The sync gets its collaborators as functions: the open stops held locally, the ids of rows
    // whose writes still wait in the queue, the server reader, and a way to store rows in the
    // mirror.
    QFuture<QList<Downtime>> synced = downtime_controller::syncOpenStops(
        [siteId] {
            // Only the open stops take part: never the site's whole history.
            Query q;
            q.eq(QStringLiteral("siteId"), siteId).where_(QStringLiteral("resumedAt"), Condition::Op::isNull);
            return readyFuture(AppRepository::instance().getLocal<Downtime>(q));
        },
        [] { return readyFuture(RemoteAuthoritative().queuedRowIds(kStopsTable)); }, reader, siteId,
        [](const QList<Downtime>& rows) {
            RemoteAuthoritative().mirror(rows);
            return readyFuture();
        });
    // A failure is logged and ends here, so the window read that follows in the load still takes
    // place.
    return synced.then([](const QList<Downtime>&) {}).onFailed(this, [](const std::exception& e) {
        logLine(QStringLiteral("downtime open stops"), failureText(e));
    });
}

// ---- window read --------------------------------------------------------------

Query DowntimeController::stopWindowQuery(const QDateTime& from, const QString& siteId, const QDateTime& to) {
    // The range is half open: `from` belongs to it and `to` does not. With windows 06:00 to 14:00
    // and 14:00 to 22:00, a stop at exactly 14:00 falls in the second only.
    Query q;
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(QStringLiteral("stoppedAt"), Condition::Op::greaterOrEqual, instantOf(from).toUtc().toIso())
        .where_(QStringLiteral("stoppedAt"), Condition::Op::less, instantOf(to).toUtc().toIso());
    return q;
}

QFuture<QList<Downtime>> DowntimeController::fetchStopPage(const Query& query) {
    // Without a configured repository or a remote the answer is an empty list and not a failure,
    // so an empty result does not prove that the server has no stops.
    if (!AppRepository::isConfigured() || !AppRepository::instance().remote()) return readyFuture(QList<Downtime>{});
    return downtime_controller::fetchStops(*AppRepository::instance().remote(), query);
}

// Works by id like `mergeShifts` and likewise removes nothing. The result is the number of rows
// handed in, not of rows that differ: merging one known and one new row into 3 held stops leaves 4
// and returns 2.
int DowntimeController::mergeStops(const QList<Downtime>& rows) {
    if (rows.isEmpty()) return 0;
    stops.mutate([&](QList<Downtime>& held) {
        QHash<QString, qsizetype> at;
        at.reserve(held.size() + rows.size());
        for (qsizetype i = 0; i < held.size(); ++i) at.insert(held[i].id, i);
        for (const auto& row : rows) {
            auto it = at.constFind(row.id);
            if (it != at.constEnd()) {
                held[*it] = row;
            } else {
                at.insert(row.id, held.size());
                held.append(row);
            }
        }
    });
    return int(rows.size());
}

// Brings the page's span up to date in two steps, first from the mirror and then from the server.
// It does nothing without a repository, a known site or a non-empty window. `force` skips only the
// throttle.
QFuture<void> DowntimeController::hydrateWindow(bool force) {
    if (!AppRepository::isConfigured()) return readyFuture();
    const std::optional<Site> at = site();
    if (!at) return readyFuture();
    const CountedWindow c = counted();
    if (c.isEmpty()) return readyFuture();
    const QDateTime from = c.start.addSecs(-kReadBackSeconds);
    const QDateTime to = c.end;
    // The key joins the site and both ends of the span in milliseconds, so each span has its own
    // throttle and moving to another one reads at once.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(at->id)
                            .arg(instantOf(from).msecsSinceEpoch())
                            .arg(instantOf(to).msecsSinceEpoch());
    if (!force) {
        auto stamp = windowReads_.constFind(key);
        // The stamp is the moment a complete read was finished, not the moment it was started.
        if (stamp != windowReads_.constEnd() && stamp->secsTo(clock()) < kWindowReadThrottleSeconds) {
            return readyFuture();
        }
    }
    // The timer is shared because the continuation that reads it runs after this function has
    // returned.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const TimeWindow span = stopSpan(at->id, from, to);
    QFuture<QList<Downtime>> read;
    // Ids held for the span before the server read; the continuation compares them with the mirror
    // afterwards to find removed stops.
    QSet<QString> before;
    // A read that stopped short is not stamped, so the next trigger reads again.
    auto complete = std::make_shared<bool>(false);
    try {
        // The mirror's stops of the span first, so that a span moved while
        // offline still shows what the device holds of it.
        RemoteAuthoritative local;
        const QList<Downtime> held = local.localWindow<Downtime>(span, idOf);
        for (const auto& d : held) before.insert(d.id);
        // Shifts go in ahead of the stops, so that listeners woken by `bump` can already find the
        // shift a stop belongs to.
        mergeShifts(local.localWindow<Shift>(shiftSpan(at->id, from, to, clock(), held),
                                             [](const Shift& s) { return s.id; }));
        if (mergeStops(held) > 0) bump();
        // The refresh spares rows whose writes wait in the queue (before the
        // read and while it was under way) and removes, inside the span only,
        // what the server no longer has.
        if (AppRepository::instance().remote()) {
            read = RemoteAuthoritative().refreshWindow<Downtime>(span, idOf, complete);
        } else {
            *complete = true;
            read = readyFuture(QList<Downtime>{});
        }
    } catch (...) {
        // An exception thrown by the mirror reads becomes a failed future, so it takes the same
        // way to the log below as a failed server read and does not escape to the caller.
        read = failedFuture<QList<Downtime>>(std::current_exception());
    }
    const QString code = at->code;
    // The span, key and site code are captured by value: the user may have moved the page
    // meanwhile, and the answer must still be filed under the span it was asked for.
    return read
        .then(this,
              [this, key, force, code, timer, span, before, complete](const QList<Downtime>& answer) {
                  // The mirror's copy after the read: queued rows as the
                  // device holds them, removed ones gone.
                  const QList<Downtime> mirrored = RemoteAuthoritative().localWindow<Downtime>(span, idOf);
                  QSet<QString> kept;
                  for (const auto& d : mirrored) kept.insert(d.id);
                  // Merging cannot remove anything, so vanished stops are worked out here. If a, b
                  // and c were held before and the mirror now has a, c and d, then b is gone and d
                  // is new. Stops outside the span are in neither set and stay untouched.
                  QSet<QString> gone;
                  for (const auto& id : before) {
                      if (!kept.contains(id)) gone.insert(id);
                  }
                  bool changed = mergeStops(mirrored) > 0;
                  if (!gone.isEmpty()) {
                      stops.mutate([&](QList<Downtime>& held) {
                          held.erase(std::remove_if(held.begin(), held.end(),
                                                    [&](const Downtime& d) { return gone.contains(d.id); }),
                                     held.end());
                      });
                      changed = true;
                  }
                  if (changed) bump();
                  if (*complete) windowReads_.insert(key, clock());
                  if (!answer.isEmpty()) {
                      Perf::note(QStringLiteral("dt.window site=%1 stops=%2 %3ms%4%5")
                                     .arg(code)
                                     .arg(answer.size())
                                     .arg(timer->elapsed())
                                     .arg(*complete ? QString() : QStringLiteral(" capped"))
                                     .arg(force ? QStringLiteral(" forced") : QString()));
                  }
              })
        .onFailed(this, [](const std::exception& e) {
            logLine(QStringLiteral("downtime window read"), failureText(e));
        });
}

// ---- site, time and window ------------------------------------------------------

std::optional<Site> DowntimeController::site() const {
    // Codes are compared without regard to case. The result is empty until the site is in `sites`,
    // which is why callers treat an unknown site as a normal state.
    const QString code = shell_->filter().site().code.toLower();
    for (const auto& s : sites()) {
        if (s.code.toLower() == code) return s;
    }
    return std::nullopt;
}

QString DowntimeController::siteCode() const {
    if (auto s = site()) return s->code;
    return shell_->filter().site().name;
}

// The site's own day start and shift length come first, and the shell's apply only while the site
// is unknown.
ShiftSpec DowntimeController::spec() const {
    if (auto s = site()) return ShiftSpec::forSite(s->dayStartHour, s->shiftHours);
    return shell_->spec();
}

WindowShape DowntimeController::shape() const {
    switch (shell_->filter().period()) {
        case RulerPeriod::shift: return WindowShape::shift;
        case RulerPeriod::day:
        case RulerPeriod::week:
        case RulerPeriod::month: return WindowShape::productionDays;
        case RulerPeriod::custom: return WindowShape::asPicked;
    }
    return WindowShape::shift;
}

QDateTime DowntimeController::clock() const { return clock_(); }

// The moment the page looks at: a scrubbed time wins, and periods other than a shift use `now`.
// For a shift it is `now` if the window contains it, otherwise the window's start. A 06:00 to
// 14:00 shift gives 09:30 when that is the time, but 06:00 when the shift was yesterday's.
QDateTime DowntimeController::focus() const {
    if (const auto& scrub = shell_->scrubTime()) return *scrub;
    if (shell_->filter().period() != RulerPeriod::shift) return now();
    const TimeRange& w = shell_->filter().window();
    return w.contains(now()) ? now() : w.start;
}

TimeRange DowntimeController::reportSpan() const {
    const ShiftSpec sp = spec();
    const WindowShape sh = shape();
    const TimeRange& w = shell_->filter().window();
    // For a shift the focus is handed over in place of the window's start, so scrubbing can move
    // the report to another shift.
    return reportWindow(sp.dayStartHour(), sp.shiftHours(), sh, sh == WindowShape::shift ? focus() : w.start,
                                       w.end);
}

CountedWindow DowntimeController::counted() const {
    const TimeRange span = reportSpan();
    // A shift is counted whole. Longer shapes are given the shell's `hourNow` instead of `now`, so
    // the clock tick alone does not alter their window.
    if (shape() == WindowShape::shift) return CountedWindow::whole(span);
    const ShiftSpec sp = spec();
    return countedWindow(sp.dayStartHour(), sp.shiftHours(), shell_->hourNow(), span);
}

ShiftWindow DowntimeController::window() const { return windowOf(focus()); }

ShiftWindow DowntimeController::windowOf(const QDateTime& time) const { return ShiftWindow::containing(spec(), time); }

// Uses the live clock and the filter's own window, so a scrubbed time does not affect the answer.
bool DowntimeController::isCurrentShift() const {
    return shape() == WindowShape::shift && shell_->filter().window().contains(clock());
}

// An empty result means there is no objection; any period other than the running shift gets the
// refusal text.
std::optional<QString> DowntimeController::periodRefusal() const {
    if (isCurrentShift()) return std::nullopt;
    return kPeriodRefusal;
}

std::optional<Shift> DowntimeController::shiftRowFor(const ShiftWindow& w) const {
    const auto s = site();
    if (!s) return std::nullopt;
    for (const auto& row : shifts()) {
        if (w.matches(row, s->id)) return row;
    }
    return std::nullopt;
}

std::optional<Shift> DowntimeController::shift() const { return shiftRowFor(window()); }

// A shift that has been sent for approval, approved or closed is locked. A window without a shift
// row is not.
bool DowntimeController::isLocked() const {
    const auto s = shift();
    if (!s) return false;
    return s->status == ShiftStatus::pending_approval || s->status == ShiftStatus::approved ||
           s->status == ShiftStatus::closed;
}

// ---- people, machines and rights ------------------------------------------------

std::optional<CrewCode> DowntimeController::myCrew() const {
    const auto s = site();
    AuthService* a = auth();
    if (!s || !a || !a->user()) return std::nullopt;
    return crewAtSite(userSites(), a->user()->id, s->id);
}

QString DowntimeController::personName(const QString& userId) const {
    // Prefers a non-empty full name, then the email; an unknown id gives an empty string.
    for (const auto& u : users()) {
        if (u.id != userId) continue;
        if (u.fullName && !u.fullName->isEmpty()) return *u.fullName;
        return u.email;
    }
    return QString();
}

std::optional<Machine> DowntimeController::machine(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    for (const auto& m : machines()) {
        if (m.id == *id) return m;
    }
    return std::nullopt;
}

// Two cases are kept apart: no machine id means that the stop concerns the whole site, while an id
// that is not held, or a machine without a fleet number, shows as dashes.
QString DowntimeController::fleetNo(const std::optional<QString>& machineId) const {
    if (!machineId) return QStringLiteral("Whole site");
    const auto m = machine(machineId);
    if (!m || m->fleetNo.isEmpty()) return QStringLiteral("--");
    return m->fleetNo;
}

QList<Machine> DowntimeController::pickableMachines() const {
    QList<Machine> out = machinesAtSite();
    out.removeIf([](const Machine& m) { return !m.active || m.status == MachineStatus::retired; });
    return out;
}

QList<Machine> DowntimeController::machinesAtSite() const {
    const auto s = site();
    if (!s) return {};
    return machinesOfSite(machines(), s->id);
}

// With a known site the right is checked for that site. Until then the general permission decides,
// and without an auth service the answer is no.
bool DowntimeController::canCapture() const {
    AuthService* a = auth();
    if (!a) return false;
    const auto s = site();
    if (!s) return a->can(QStringLiteral("logsheet.capture"));
    return a->canAt(QStringLiteral("logsheet.capture"), s->id);
}

bool DowntimeController::canAt(const QString& permission, const std::optional<QString>& siteId) const {
    AuthService* a = auth();
    return a && a->canAt(permission, siteId);
}

// ---- narrowing --------------------------------------------------------------------

std::optional<QString> DowntimeController::pickedMachineId() const {
    if (machineNarrowing() == kAnyMachine) return std::nullopt;
    return machineNarrowing();
}

// Picking one machine drops the class narrowing, which would add nothing to it. Going back to any
// machine leaves the class as it is.
void DowntimeController::pickMachine(const QString& id) {
    machineNarrowing = id;
    if (id != kAnyMachine) classNarrowing = std::nullopt;
}

void DowntimeController::pickClass(std::optional<MachineBucket> bucket) { classNarrowing = bucket; }

void DowntimeController::clearNarrowing() {
    machineNarrowing = kAnyMachine;
    classNarrowing = std::nullopt;
}

int DowntimeController::activeNarrowing() const {
    return (machineNarrowing() != kAnyMachine ? 1 : 0) + (classNarrowing() ? 1 : 0);
}

// Stops without a machine concern the whole site and pass every narrowing. A picked machine is
// tested before the class, so the class counts only when no machine is picked. A stop whose
// machine is not held has no known class and fails the class test.
bool DowntimeController::inScope(const Downtime& stop) const {
    if (!stop.machineId) return true;
    if (const auto picked = pickedMachineId()) return *stop.machineId == *picked;
    if (const auto bucket = classNarrowing()) {
        const auto m = machine(stop.machineId);
        return m && bucketOf(m->machineClass) == *bucket;
    }
    return true;
}

// Tells a true zero from figures that have not arrived: it is false only while a load runs and no
// stop is held yet.
bool DowntimeController::countsLanded() const { return !(loading() && stops->isEmpty()); }

// ---- memo and stop lists ---------------------------------------------------------

QString DowntimeController::memoKey() const {
    // Lists what the memoised results depend on; a new input to one of them has to be added here
    // or stale results will be served. The list's address and size catch a reallocated or resized
    // list, and the revision catches rows replaced in place. In the current shift the reference
    // time is `now`, so results are renewed with each tick; otherwise it is `hourNow`, and they
    // last longer.
    const auto s = site();
    const CountedWindow c = counted();
    const QDateTime reference = isCurrentShift() ? now() : shell_->hourNow();
    const auto ms = [](const QDateTime& t) { return QString::number(instantOf(t).msecsSinceEpoch()); };
    const auto bucket = classNarrowing();
    return QStringList{s ? s->id : QString(),
                       s ? QString::number(s->dayStartHour) : QString(),
                       s ? QString::number(s->shiftHours) : QString(),
                       ms(c.start),
                       ms(c.end),
                       ms(c.countedTo),
                       QString::number(revision()),
                       QString::number(stops->size()),
                       // the lists hold places in this very list
                       QString::number(quintptr(stops->constData()), 16),
                       QString::number(machines->size()),
                       ms(reference),
                       machineNarrowing(),
                       bucket ? enumName(*bucket) : QString()}
        .join(QLatin1Char('|'));
}

// A changed key empties all the slots together. References handed out by the list methods point
// into `memo_`, so they should be used at once and not kept across a change of filter, data or
// time.
DowntimeController::Memo& DowntimeController::memo() {
    const QString key = memoKey();
    if (key != memoKey_) {
        memo_ = Memo{};
        memoKey_ = key;
    }
    return memo_;
}

const StopRefs& DowntimeController::stopsAtSiteInWindow() {
    Memo& m = memo();
    if (!m.all) {
        // Positions are stored in place of copied stops. They mean something only for this exact
        // list, so the memo must be dropped whenever the list changes.
        QList<qsizetype> places;
        const QList<Downtime>& held = stops();
        const auto s = site();
        const CountedWindow c = counted();
        if (s && !c.isEmpty()) {
            const Instant start = instantOf(c.start), end = instantOf(c.end);
            for (qsizetype i = 0; i < held.size(); ++i) {
                const Downtime& stop = held[i];
                // A stop need not begin in the window to be listed: one that started earlier and
                // reaches into it overlaps too. Stops with an `endDate` are included at this level
                // and separated by the lists built on this one.
                if (stop.siteId == s->id && stop.overlaps(start, end)) places.append(i);
            }
            // Latest first; equal starts keep the list's order.
            std::stable_sort(places.begin(), places.end(),
                             [&held](qsizetype a, qsizetype b) { return held[a].stoppedAt > held[b].stoppedAt; });
        }
        m.all = StopRefs(&held, std::move(places));
    }
    return *m.all;
}

// The lists below are kept out of a list the memo already holds (read first,
// so the memo is current) and cached in their own slot.
const StopRefs& DowntimeController::stopsInWindow() {
    // Stops without an `endDate` go here and those with one go to `voidedInWindow`. The machine
    // and class narrowing applies to both.
    const StopRefs& all = stopsAtSiteInWindow();
    if (!memo_.live) memo_.live = all.kept([this](const Downtime& s) { return !s.endDate && inScope(s); });
    return *memo_.live;
}

const StopRefs& DowntimeController::voidedInWindow() {
    const StopRefs& all = stopsAtSiteInWindow();
    if (!memo_.voided) memo_.voided = all.kept([this](const Downtime& s) { return s.endDate && inScope(s); });
    return *memo_.voided;
}

// Taken from the live list, so the narrowing and the `endDate` test have been applied already and
// only `resumedAt` is left to check.
const StopRefs& DowntimeController::closedInWindow() {
    const StopRefs& live = stopsInWindow();
    if (!memo_.closed) memo_.closed = live.kept([](const Downtime& s) { return s.resumedAt.has_value(); });
    return *memo_.closed;
}

// Ignores both the time window and the narrowing: a stop that began days ago and still runs is
// listed whatever the page shows. The result is a copy, independent of the memo.
QList<Downtime> DowntimeController::openAtSite() const {
    const auto s = site();
    if (!s) return {};
    QList<Downtime> out;
    for (const auto& stop : stops()) {
        if (stop.siteId == s->id && !stop.resumedAt && !stop.endDate) out.append(stop);
    }
    std::stable_sort(out.begin(), out.end(), [](const Downtime& a, const Downtime& b) { return a.stoppedAt < b.stoppedAt; });
    return out;
}

const StopRefs& DowntimeController::openStops() {
    // Asks `memo()` directly because this list is not built from the window's list: running stops
    // count whatever the window is. Unlike `openAtSite` it does follow the narrowing.
    Memo& m = memo();
    if (!m.open) {
        QList<qsizetype> places;
        const QList<Downtime>& held = stops();
        if (const auto s = site()) {
            for (qsizetype i = 0; i < held.size(); ++i) {
                const Downtime& stop = held[i];
                if (stop.siteId == s->id && !stop.resumedAt && !stop.endDate && inScope(stop)) places.append(i);
            }
            // Oldest first, as openAtSite lists them.
            std::stable_sort(places.begin(), places.end(),
                             [&held](qsizetype a, qsizetype b) { return held[a].stoppedAt < held[b].stoppedAt; });
        }
        m.open = StopRefs(&held, std::move(places));
    }
    return *m.open;
}

// Counts machines, not stops: three stops on two loaders give 2 for loaders. The picked machine is
// respected but the class narrowing is not, so choosing one class does not turn the other counts
// to zero.
const QList<ClassCount>& DowntimeController::classCounts() {
    const StopRefs& all = stopsAtSiteInWindow();
    Memo& m = memo_;
    if (!m.classCounts) {
        QList<ClassCount> out;
        for (auto b : {MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt, MachineBucket::rd,
                       MachineBucket::dozers, MachineBucket::support}) {
            out.append({b, 0});
        }
        // Points at the machines by id, so that each stop needs a lookup and not a scan. The
        // pointers are used only inside this call.
        QHash<QString, const Machine*> held;
        for (const auto& mc : machines()) held.insert(mc.id, &mc);
        const auto picked = pickedMachineId();
        QSet<QString> seen;
        for (const auto& s : all) {
            if (!s.machineId || s.endDate) continue;
            if (picked && *s.machineId != *picked) continue;
            if (seen.contains(*s.machineId)) continue;
            seen.insert(*s.machineId);
            // A machine id that is not held gives a null pointer, and the stop is left out because
            // its class is unknown.
            const Machine* mc = held.value(*s.machineId);
            if (!mc) continue;
            const MachineBucket b = bucketOf(mc->machineClass);
            for (auto& cc : out) {
                if (cc.bucket == b) ++cc.count;
            }
        }
        const auto rd = std::find_if(out.begin(), out.end(), [](const ClassCount& cc) { return cc.bucket == MachineBucket::rd; });
        // The `rd` entry is dropped only if its count is zero and the site has no such machine. A
        // site that owns one keeps the entry even at zero.
        if (rd != out.end() && rd->count == 0) {
            const auto s = site();
            const bool siteHasRd = s && std::any_of(machines->begin(), machines->end(), [&](const Machine& mc) {
                                       return mc.siteId == s->id && mc.machineClass == MachineClass::rd;
                                   });
            if (!siteHasRd) out.erase(rd);
        }
        m.classCounts = std::move(out);
    }
    return *m.classCounts;
}

// ---- figures -------------------------------------------------------------------

const std::optional<MachineDowntime>& DowntimeController::history() {
    // The slot is an optional inside an optional: an empty outer one means not computed yet, an
    // empty inner one means that no machine is picked. Storing the inner empty value keeps the
    // second case from being worked out again.
    const StopRefs& all = stopsAtSiteInWindow();
    Memo& m = memo_;
    if (!m.history) {
        const auto picked = pickedMachineId();
        if (!picked) {
            m.history = std::optional<MachineDowntime>();
        } else {
            m.history = std::optional<MachineDowntime>(
                downtime_history::machineDowntime(counted(), *picked, now(), all, spec()));
        }
    }
    return *m.history;
}

const QList<CauseTotal>& DowntimeController::byCause() {
    // Both calls run under the same memo key, so the reference to the live list stays valid while
    // the history is fetched.
    const StopRefs& live = stopsInWindow();
    const std::optional<MachineDowntime>& picked = history();
    Memo& m = memo_;
    if (!m.causes) {
        QList<CauseTotal> out;
        const CountedWindow c = counted();
        if (!c.isEmpty()) {
            // Finds the entry of a cause or appends one. The reference is valid only until the
            // next append, so each use finishes with it in the same statement.
            const auto slot = [&out](DowntimeCategory category) -> CauseTotal& {
                for (auto& t : out) {
                    if (t.category == category) return t;
                }
                out.append({category, 0, 0});
                return out.last();
            };
            // Each live stop is counted, even one that adds no minutes to the window, so a cause
            // can appear with a count and 0 minutes.
            for (const auto& s : live) ++slot(s.category).count;
            // For a picked machine the minutes come from its history, which keeps this table in
            // line with that machine's own figures.
            if (picked) {
                for (auto it = picked->byCause.cbegin(); it != picked->byCause.cend(); ++it) {
                    if (it.value() > 0) slot(it.key()).minutes += it.value();
                }
            } else {
                // One group per machine, the whole-site stops a group of their own.
                QHash<QString, QList<StopInterval>> groups;
                // A hash has no dependable order, so the order in which groups were first seen is
                // kept apart. It decides how causes with equal minutes are arranged after the
                // stable sort.
                QStringList order;
                for (const auto& s : live) {
                    // The prefix keeps machine ids clear of the key used for whole-site stops.
                    const QString key = s.machineId ? QStringLiteral("m:") + *s.machineId : QStringLiteral("site");
                    auto it = groups.find(key);
                    if (it == groups.end()) {
                        order << key;
                        it = groups.insert(key, {});
                    }
                    it->append(StopInterval::of(s));
                }
                const Instant start = instantOf(c.start), end = instantOf(c.end), at = instantOf(now());
                for (const auto& key : order) {
                    // Minutes are worked out per group and then added, so machines standing at the
                    // same time each count. If two machines give 30 minutes each for the same half
                    // hour, the cause gets 60.
                    const CauseMinutes minutes = stop_hours::causeMinutes(groups.value(key), start, at, end);
                    for (const auto& [category, value] : minutes.entries) {
                        if (value > 0) slot(category).minutes += value;
                    }
                }
            }
            std::stable_sort(out.begin(), out.end(),
                             [](const CauseTotal& a, const CauseTotal& b) { return a.minutes > b.minutes; });
        }
        m.causes = std::move(out);
    }
    return *m.causes;
}

// Sums the cause table, so the total follows the same window and narrowing as the rows shown
// beside it.
qint64 DowntimeController::minutesLost() {
    qint64 total = 0;
    for (const auto& t : byCause()) total += t.minutes;
    return total;
}

namespace downtime_controller {

QString hMm(qint64 minutes) {
    // Minutes are padded to two digits and hours are not wrapped into days: 65 gives 1:05 and 1500
    // gives 25:00.
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace downtime_controller

}  // namespace qrd
