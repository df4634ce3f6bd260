/*
 * Keeps local tables up to date by pulling them again when the realtime feed reports a change.
 * start leads to join, which gets a usable token, leaves the old channels and joins up to three
 * groups of tables. A change or a new subscription marks a table in pending_; after a quiet moment
 * drain pulls the marked tables one after another and raises their counters, which the watches
 * listen to. Failures lead to a later join with a growing delay. Callbacks check alive_ for a
 * destroyed service, and those of a join also compare its generation.
 */
#include "app/data/services/realtime_service.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/records/records.h"
#include "app/data/remote_authoritative.h"

namespace qrd {

namespace {
void note(const QString& line) { qDebug().noquote() << line; }

QString localDate(const QDate& d) { return QDateTime(d, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// Calls fn once for a change of the counters that touches at least one of the named tables. The
// snapshot starts with the counts of the moment, so pulls made before the watch do not set it off;
// a table with no counter yet counts as 0.
class CounterWatch final : public RealtimeWatch {
public:
    CounterWatch(const Observable<QHash<QString, int>>& counters, QStringList tables, std::function<void()> fn)
        : tables_(std::move(tables)) {
        for (const auto& t : tables_) snapshot_.insert(t, counters.get().value(t, 0));
        connection_ = counters.watch(&context_, [this, fn = std::move(fn)](const QHash<QString, int>& now) {
            bool differed = false;
            // There is no break at the first difference: the whole snapshot must be brought up to
            // date, or a later change elsewhere would report an old difference again.
            for (const auto& t : tables_) {
                const int n = now.value(t, 0);
                if (n != snapshot_.value(t, 0)) differed = true;
                snapshot_.insert(t, n);
            }
            if (differed && fn) fn();
        }, QStringLiteral("realtime watch"));
    }
    ~CounterWatch() override { dispose(); }
    void dispose() override { QObject::disconnect(connection_); }

private:
    QStringList tables_;
    QHash<QString, int> snapshot_;
    QObject context_;
    QMetaObject::Connection connection_;
};
}  // namespace

QString channelNameText(RealtimeChannelName name) {
    switch (name) {
        case RealtimeChannelName::core: return QStringLiteral("core");
        case RealtimeChannelName::reference: return QStringLiteral("reference");
        case RealtimeChannelName::capture: return QStringLiteral("capture");
    }
    return {};
}

QString linkStateText(LinkState state) {
    switch (state) {
        case LinkState::offline: return QStringLiteral("LinkState.offline");
        case LinkState::joining: return QStringLiteral("LinkState.joining");
        case LinkState::live: return QStringLiteral("LinkState.live");
        case LinkState::degraded: return QStringLiteral("LinkState.degraded");
    }
    return {};
}

// On 15 March the range runs from 14 March up to but not including 1 April. On 1 March it begins
// on the last day of February, so yesterday is there in a new month too.
Query planPullQuery(const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    const QDate first = QDate(today.year(), today.month(), 1);
    Query q;
    q.where_(QStringLiteral("planDate"), Condition::Op::greaterOrEqual, localDate(today.addDays(-1)));
    q.where_(QStringLiteral("planDate"), Condition::Op::less, localDate(first.addMonths(1)));
    q.order(QStringLiteral("planDate"));
    return q;
}

// On 15 March this takes the months from 1 March up to but not including 1 April, by local time.
Query targetPullQuery(const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    const QDate first = QDate(today.year(), today.month(), 1);
    Query q;
    q.where_(QStringLiteral("month"), Condition::Op::greaterOrEqual, localDate(first));
    q.where_(QStringLiteral("month"), Condition::Op::less, localDate(first.addMonths(1)));
    return q;
}

QStringList RealtimeService::liveShiftIds(const QList<Shift>& shifts) {
    QList<Shift> live;
    for (const auto& s : shifts) {
        if (s.status == ShiftStatus::open || s.status == ShiftStatus::in_progress) live.append(s);
    }
    // Latest start first, so the limit of 12 drops the oldest: of 14 live shifts the two that
    // began first are left out. Shifts with equal starts keep their given order.
    std::stable_sort(live.begin(), live.end(),
                     [](const Shift& a, const Shift& b) { return b.startsAt.toQDateTime() < a.startsAt.toQDateTime(); });
    QStringList ids;
    for (const auto& s : live) {
        if (ids.size() >= 12) break;
        ids << s.id;
    }
    return ids;
}

namespace {
// Turns a future into the callback that drain waits for: an empty text for success, else a
// message. The second handler takes what is not a std::exception; without it such a failure would
// leave the chain of pulls waiting.
template <class R>
void finish(QFuture<QList<R>> f, RealtimeTable::Done done, QObject* context) {
    f.then(context, [done](const QList<R>&) { done(QString()); })
        .onFailed(context, [done](const std::exception& e) { done(QString::fromUtf8(e.what())); })
        .onFailed(context, [done] { done(QStringLiteral("the pull failed")); });
}

template <class R>
std::function<void(RealtimeTable::Done)> wholeTable(AppRepository& repo) {
    // A refresh may throw before it gives a future, so the call itself is guarded and done still
    // hears of it. repo is held by reference and must outlive the returned function.
    return [&repo](RealtimeTable::Done done) {
        try {
            finish(RemoteAuthoritative(repo).refresh<R>([](const R& r) { return r.id; }), done, &repo.events());
        } catch (const std::exception& e) {
            done(QString::fromUtf8(e.what()));
        }
    };
}

template <class R>
std::function<void(RealtimeTable::Done)> bounded(AppRepository& repo, std::function<Query()> query) {
    // The query is built at each pull, not once, so a program left running past midnight or the
    // end of a month asks for the days of that moment.
    return [&repo, query](RealtimeTable::Done done) {
        try {
            finish(RemoteAuthoritative(repo).refreshBounded<R>(query(), [](const R& r) { return r.id; }), done,
                   &repo.events());
        } catch (const std::exception& e) {
            done(QString::fromUtf8(e.what()));
        }
    };
}

// The rows the feed named, read again by id.
template <class R>
std::function<void(const QStringList&, RealtimeTable::Done)> byIds(AppRepository& repo) {
    return [&repo](const QStringList& ids, RealtimeTable::Done done) {
        try {
            finish(RemoteAuthoritative(repo).refreshRows<R>(ids), done, &repo.events());
        } catch (const std::exception& e) {
            done(QString::fromUtf8(e.what()));
        }
    };
}

// The rows of the live shifts only; nothing at all when no shift is live.
template <class R>
std::function<void(RealtimeTable::Done)> pullLive(AppRepository& repo) {
    return [&repo](RealtimeTable::Done done) {
        try {
            const QStringList ids = RealtimeService::liveShiftIds(repo.getLocal<Shift>());
            // This answers success without asking the backend, so drain raises the table's counter
            // though nothing was read.
            if (ids.isEmpty()) return done(QString());
            QVariantList values;
            for (const auto& id : ids) values << id;
            Query q;
            q.in(QStringLiteral("shiftId"), values);
            finish(RemoteAuthoritative(repo).refreshBounded<R>(q, [](const R& r) { return r.id; }), done,
                   &repo.events());
        } catch (const std::exception& e) {
            done(QString::fromUtf8(e.what()));
        }
    };
}
}  // namespace

// Order counts within a channel: a new subscription marks its tables in this order and drain pulls
// them in the order marked, so shifts goes before the tables that choose their rows by the local
// shifts. Entries with org_id hear only changes of that organization. Entries that end in an empty
// row pull use their main pull even when the feed names a row.
QList<RealtimeTable> RealtimeService::defaultRealtimeTables(AppRepository& repo, Clock clock) {
    if (!clock) clock = [] { return QDateTime::currentDateTime(); };
    using C = RealtimeChannelName;
    const QString org = QStringLiteral("org_id");
    return {
        {"orgs", wholeTable<Org>(repo), C::core, {}, {}},
        {"users", wholeTable<AppUser>(repo), C::core, {}, {}},
        {"devices", wholeTable<Device>(repo), C::core, {}, {}},
        {"sites", wholeTable<Site>(repo), C::reference, {}, {}},
        {"machines", wholeTable<Machine>(repo), C::reference, {}, {}},
        {"site_factors", wholeTable<SiteFactors>(repo), C::reference, {}, {}},
        {"truck_class_factors", wholeTable<TruckClassFactor>(repo), C::reference, {}, {}},
        {"machine_factors", wholeTable<MachineFactor>(repo), C::reference, {}, {}},
        {"materials", wholeTable<Material>(repo), C::reference, {}, {}},
        {"site_breaks", wholeTable<SiteBreak>(repo), C::reference, {}, {}},
        {"production_plan", bounded<ProductionPlan>(repo, [clock] { return planPullQuery(clock()); }), C::reference, org, {}},
        {"production_plan_target", bounded<ProductionPlanTarget>(repo, [clock] { return targetPullQuery(clock()); }),
         C::reference, org, {}},
        {"shifts", wholeTable<Shift>(repo), C::capture, org, byIds<Shift>(repo)},
        {"downtime", wholeTable<Downtime>(repo), C::capture, org, byIds<Downtime>(repo)},
        {"logsheet_lines", pullLive<LogsheetLine>(repo), C::capture, org, byIds<LogsheetLine>(repo)},
        {"production_transactions", pullLive<ProductionTransaction>(repo), C::capture, org, byIds<ProductionTransaction>(repo)},
        {"machine_meter_readings", pullLive<MachineMeterReading>(repo), C::capture, org, byIds<MachineMeterReading>(repo)},
        {"rollovers", pullLive<Rollover>(repo), C::capture, org, byIds<Rollover>(repo)},
        {"machine_shift_duties", pullLive<MachineShiftDuty>(repo), C::capture, org, byIds<MachineShiftDuty>(repo)},
        {"hour_comments", pullLive<HourComment>(repo), C::capture, org, byIds<HourComment>(repo)},
        {"diesel_sheets", pullLive<DieselSheet>(repo), C::capture, org, byIds<DieselSheet>(repo)},
        {"diesel_movements", pullLive<DieselMovement>(repo), C::capture, org, byIds<DieselMovement>(repo)},
        {"diesel_tanks", wholeTable<DieselTank>(repo), C::reference, {}, {}},
    };
}

// The default random includes both ends, which is why 1 is added: bounded leaves its upper end
// out.
RealtimeService::RealtimeService(PhoenixLink& link, SessionControl& session, Scheduler& scheduler, Clock clock,
                                 Random random)
    : phoenix_(link), session_(session), scheduler_(scheduler),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      random_(random ? std::move(random)
                     : Random([](int lo, int hi) { return int(QRandomGenerator::global()->bounded(lo, hi + 1)); })) {
    lastTick_ = now();
}

// alive_ is cleared first: callbacks that outlive the object hold the same flag and return before
// they touch this.
RealtimeService::~RealtimeService() {
    *alive_ = false;
    for (auto t : {debounce_, retry_, watchdog_}) {
        if (t) scheduler_.cancel(*t);
    }
    if (reachabilityOff_) reachabilityOff_();
    if (authOff_) authOff_();
    leave();
}

// A loose test by substring: "JWT expired" matches, "timedOut" does not. A match that means
// something else costs one forced token refresh at the next join.
bool RealtimeService::looksLikeAuthFailure(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("jwt|token|unauthor|forbidden|expired"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

bool RealtimeService::needsRefresh(bool force) const {
    if (!session_.hasSession()) return false;
    if (force) return true;
    return session_.sessionExpired();
}

// Stricter than the link state: once kLiveSeconds have passed since the last change this is false,
// while a live link that has seen no change yet counts as live.
bool RealtimeService::isLive() const {
    if (link.get() != LinkState::live) return false;
    const auto& last = lastChange.get();
    return !last || last->secsTo(now()) < kLiveSeconds;
}

// Attempt 1 gives 2 s, attempt 3 gives 8 s, attempt 5 gives 32 s, and attempt 6 gives 64, cut to
// 60. The inner limit keeps the shift small for higher attempts.
int RealtimeService::baseDelaySeconds(int attempt) { return std::min(1 << std::min(attempt, 6), 60); }

QString RealtimeService::topicOf(RealtimeChannelName name) const {
    return QStringLiteral("qrd:") + deviceId_ + QLatin1Char(':') + channelNameText(name);
}

// May be called again with another device, organization or tables: the old listeners are dropped
// before new ones are set, and the old channels are left by the names kept in joined_, not by the
// new deviceId_.
void RealtimeService::start(const QString& deviceId, Reachability reachability, const QString& orgId,
                            QList<RealtimeTable> tables) {
    tables_ = std::move(tables);
    orgId_ = orgId;
    deviceId_ = deviceId;
    started_ = true;
    startWatchdog();
    if (reachabilityOff_) {
        reachabilityOff_();
        reachabilityOff_ = {};
    }
    if (reachability) {
        auto alive = alive_;
        reachabilityOff_ = reachability([this, alive](bool up) {
            if (!*alive || !started_) return;
            if (up) {
                // The network is back, so the delays start over, and join cancels a retry that is
                // still waiting.
                attempt_ = 0;
                join();
            } else {
                // Only the state changes. The channels stay, and one that closes while offline
                // makes no retry; the next report of a network joins again.
                link = LinkState::offline;
            }
        });
    }
    userId_ = session_.currentUserId();
    if (authOff_) authOff_();
    auto alive = alive_;
    authOff_ = session_.listen([this, alive](AuthEvent event) {
        if (!*alive || !started_) return;
        guard(QStringLiteral("realtime: auth stream"), [&] {
            if (event == AuthEvent::signedOut) {
                leave();
                link = LinkState::offline;
            } else if (event == AuthEvent::signedIn || event == AuthEvent::tokenRefreshed) {
                // orgId_ and tables_ still are those given for the user noted in start, so another
                // user's sign-in ends the channels instead of joining them again.
                if (session_.currentUserId() != userId_.value_or(QString())) {
                    leave();
                    link = LinkState::offline;
                } else if (link.get() != LinkState::live) {
                    attempt_ = 0;
                    join();
                } else {
                    // The link is live already, so the new token goes to the joined channels
                    // without a new join and the full pulls it would bring.
                    phoenix_.setToken(session_.accessToken());
                }
            }
        });
    });
    join();
}

// Undoes start, which may be called again afterwards. started_ goes false first, as it turns away
// statuses and changes that still arrive.
void RealtimeService::stop() {
    started_ = false;
    for (auto* t : {&watchdog_, &debounce_, &retry_}) {
        if (*t) scheduler_.cancel(**t);
        t->reset();
    }
    retryFor_.reset();
    if (reachabilityOff_) reachabilityOff_();
    reachabilityOff_ = {};
    if (authOff_) authOff_();
    authOff_ = {};
    userId_.reset();
    tokenSuspect_ = false;
    leave();
    pending_.clear();
    link = LinkState::offline;
}

// done runs before this returns when there is no session or no refresh is needed. Otherwise it
// runs when the refresh answers, and not at all once the service is gone.
void RealtimeService::ensureToken(bool force, std::function<void(bool)> done) {
    if (!session_.hasSession()) return done(false);
    if (!needsRefresh(force)) return done(true);
    auto alive = alive_;
    session_.refreshSession([this, alive, done](const QString& error) {
        if (!*alive) return;
        if (!error.isEmpty()) {
            note(QStringLiteral("realtime: session refresh: ") + error);
            return done(false);
        }
        // Asked again because the session may have ended while the refresh was under way.
        done(session_.hasSession());
    });
}

void RealtimeService::join() {
    if (!started_ || tables_.isEmpty()) return;
    // From here on the callbacks of earlier joins are outdated, as the number they carry no longer
    // matches.
    const quint64 generation = ++generation_;
    if (retry_) scheduler_.cancel(*retry_);
    retry_.reset();
    retryFor_.reset();
    link = LinkState::joining;
    const bool force = tokenSuspect_;
    // Cleared before the refresh: if that raises tokenRefreshed, the auth listener calls join
    // again while the link is joining, and a flag still set would force a second refresh.
    tokenSuspect_ = false;
    auto alive = alive_;
    ensureToken(force, [this, alive, generation](bool ok) {
        if (!*alive) return;
        // Without a session the link goes offline and no retry is made, since a new sign-in brings
        // the next join. A session whose refresh failed is tried again later.
        if (!ok) {
            leave();
            if (!session_.hasSession()) {
                link = LinkState::offline;
            } else {
                link = LinkState::degraded;
                scheduleRetry();
            }
            return;
        }
        // A stop or a newer join may have come while the token was awaited. The old channels are
        // left only after this point, so they go on reporting during the refresh.
        if (!started_ || generation != generation_) return;
        leave();
        joinChannels(generation);
    });
}

void RealtimeService::joinChannels(quint64 generation) {
    const QString token = session_.accessToken();
    for (auto name : {RealtimeChannelName::core, RealtimeChannelName::reference, RealtimeChannelName::capture}) {
        QJsonArray changes;
        for (const auto& t : tables_) {
            if (t.channel != name) continue;
            // For orgId_ 7 this gives "org_id=eq.7". An empty filter is left out of the request by
            // PhoenixLink::change, and the table's changes are then asked for without one.
            const QString filter =
                t.orgColumn.isEmpty() ? QString() : t.orgColumn + QStringLiteral("=eq.") + orgId_;
            changes.append(PhoenixLink::change(QStringLiteral("INSERT"), t.table, filter));
            changes.append(PhoenixLink::change(QStringLiteral("UPDATE"), t.table, filter));
        }
        if (changes.isEmpty()) continue;
        const QString topic = topicOf(name);
        // Noted before the join, so that a status arriving during the call finds the topic to
        // remove.
        joined_.insert(topic);
        auto alive = alive_;
        phoenix_.join(
            topic, changes, token,
            [this, alive, generation, name](PhoenixLink::Status status, const QString& error) {
                if (!*alive) return;
                guard(QStringLiteral("realtime"), [&] { onStatus(generation, name, status, error); });
            },
            [this, alive](const QJsonObject& data) {
                if (!*alive || !started_) return;
                const QString table = data.value("table").toString();
                const QString id = data.value(QStringLiteral("record")).toObject().value(QStringLiteral("id")).toString();
                for (const auto& t : tables_) {
                    if (t.table != table) continue;
                    // With an id the pull can be narrowed to that row; without one the table's
                    // main pull must run.
                    if (!id.isEmpty()) return touchRow(table, id);
                    return touch(table);
                }
            });
    }
}

void RealtimeService::onStatus(quint64 generation, RealtimeChannelName name, PhoenixLink::Status status,
                               const QString& error) {
    // A late status from a channel of an earlier join must not change the state of the new one or
    // start a retry for it.
    if (!started_ || generation != generation_) return;
    switch (status) {
        case PhoenixLink::Status::subscribed:
            attempt_ = 0;
            link = LinkState::live;
            lastError = QString();
            // Changes made before the subscription were not heard, so the channel's tables are
            // pulled once now. The channels confirm one by one, each bringing its own tables, and
            // the first to do so turns the link live.
            for (const auto& t : tables_) {
                if (t.channel == name) touch(t.table);
            }
            return;
        case PhoenixLink::Status::closed:
            joined_.remove(topicOf(name));
            if (link.get() == LinkState::offline) return;
            link = LinkState::degraded;
            scheduleRetry();
            return;
        case PhoenixLink::Status::channelError:
        case PhoenixLink::Status::timedOut: {
            joined_.remove(topicOf(name));
            const QString text = !error.isEmpty() ? error
                                 : status == PhoenixLink::Status::timedOut ? QStringLiteral("timedOut")
                                                                           : QStringLiteral("channelError");
            lastError = text;
            // The server may refuse a token that the session does not yet count as expired, so the
            // next join refreshes it by force.
            if (looksLikeAuthFailure(text)) tokenSuspect_ = true;
            link = LinkState::degraded;
            scheduleRetry();
            return;
        }
    }
}

void RealtimeService::scheduleRetry() {
    if (!started_) return;
    // The channels of one join fail together when the socket drops: they
    // make one retry, not one each.
    if (retry_ && retryFor_ == generation_) return;
    if (retry_) scheduler_.cancel(*retry_);
    // For attempt 3 the base is 8 s and the jitter 0 to 4 s, so the retry comes after 8 to 12 s.
    // The jitter keeps devices that lost the link together from all joining at the same moment.
    attempt_ = std::min(attempt_ + 1, kMaxAttempt);
    const int base = baseDelaySeconds(attempt_);
    const int jitter = random_(0, std::max(1, base / 2));
    retryFor_ = generation_;
    auto alive = alive_;
    retry_ = scheduler_.singleShot(std::chrono::seconds(base + jitter), [this, alive] {
        if (!*alive) return;
        retry_.reset();
        retryFor_.reset();
        guard(QStringLiteral("realtime"), [&] { join(); });
    });
}

// Timers stand still while the machine sleeps, so a gap between two ticks above kWakeGapSeconds
// tells of a sleep, after which the socket may be dead unnoticed. The function holds itself only
// weakly, since a strong copy would be a cycle that is never freed; watchdogTick_ and the waiting
// timer keep it alive.
void RealtimeService::startWatchdog() {
    if (watchdog_) scheduler_.cancel(*watchdog_);
    lastTick_ = now();
    auto alive = alive_;
    std::shared_ptr<std::function<void()>> tick = std::make_shared<std::function<void()>>();
    *tick = [this, alive, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (!*alive || !started_) return;
        const QDateTime t = now();
        const qint64 gap = lastTick_.secsTo(t);
        // Moved on before the join, so one gap leads to one join. A clock set back gives a
        // negative gap, which does nothing.
        lastTick_ = t;
        if (auto again = weak.lock()) watchdog_ = scheduler_.singleShot(kWatchdog, [again] { (*again)(); });
        if (gap > kWakeGapSeconds) {
            note(QStringLiteral("realtime: %1s gap -- treating it as a wake").arg(gap));
            attempt_ = 0;
            guard(QStringLiteral("realtime"), [&] { join(); });
        }
    };
    watchdogTick_ = tick;
    watchdog_ = scheduler_.singleShot(kWatchdog, [tick] { (*tick)(); });
}

// A table in pending_ with ids in pendingRows_ is pulled by row; one in pending_ alone is pulled
// whole. An id for a table already marked whole must not create a row set, as that would shrink
// the pull to this row.
void RealtimeService::touchRow(const QString& table, const QString& id) {
    const bool wholeAlready = pending_.contains(table) && !pendingRows_.contains(table);
    if (!wholeAlready) {
        QSet<QString>& rows = pendingRows_[table];
        rows.insert(id);
        // Past a burst's worth of rows the whole pull is the cheaper one.
        if (rows.size() > kMostRowsPulled) pendingRows_.remove(table);
    }
    lastChange = now();
    // If the row set was just removed for its size, this entry alone now asks for the whole pull.
    if (!pending_.contains(table)) pending_.append(table);
    restartDebounce();
}

void RealtimeService::touch(const QString& table) {
    lastChange = now();
    // A whole pull takes the place of the rows named earlier, so their ids go.
    pendingRows_.remove(table);
    if (!pending_.contains(table)) pending_.append(table);
    restartDebounce();
}

void RealtimeService::restartDebounce() {
    if (debounce_) scheduler_.cancel(*debounce_);
    auto alive = alive_;
    // Each touch starts the wait again, so a burst of changes ends in one drain, kDebounce after
    // the last of them.
    debounce_ = scheduler_.singleShot(kDebounce, [this, alive] {
        if (!*alive) return;
        debounce_.reset();
        guard(QStringLiteral("realtime"), [&] { drain(); });
    });
}

// Pulls in turn through a function that calls itself with the next index when a pull has answered.
// For shifts and downtime, index 0 pulls shifts, its answer starts index 1, and index 2 ends the
// chain. The marks are taken out first, so changes that arrive meanwhile are kept for another
// drain.
void RealtimeService::drain() {
    QStringList taken = std::move(pending_);
    pending_.clear();
    const QHash<QString, QSet<QString>> rowsOf = std::exchange(pendingRows_, {});
    auto alive = alive_;
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    *next = [this, alive, taken, rowsOf, weak = std::weak_ptr<std::function<void(qsizetype)>>(next)](qsizetype i) {
        if (!*alive) return;
        auto self = weak.lock();
        if (!self) return;
        if (i >= taken.size()) return;
        const QString name = taken[i];
        const RealtimeTable* table = nullptr;
        for (const auto& t : tables_) {
            if (t.table == name) {
                table = &t;
                break;
            }
        }
        // start may have replaced tables_ in the meantime; a name no longer there is passed over
        // and its counter stays.
        if (!table || !table->pull) return (*self)(i + 1);
        auto keep = self;  // the chain lives while a pull is under way
        auto after = [this, alive, name, i, keep](const QString& error) {
            if (!*alive) return;
            if (error.isEmpty()) {
                // Raised only after a pull without an error; this is what sets off the watches.
                counters.mutate([&](QHash<QString, int>& c) { c[name] += 1; });
            } else {
                // Pulled whole next time: which rows changed is not kept.
                pendingRows_.remove(name);
                // No timer starts here: the table waits until a change or a new subscription
                // starts the next drain.
                if (!pending_.contains(name)) pending_.append(name);
                note(QStringLiteral("realtime: pulling ") + name + QStringLiteral(": ") + error);
            }
            (*keep)(i + 1);
        };
        const auto rows = rowsOf.constFind(name);
        if (rows != rowsOf.constEnd() && !rows->isEmpty() && table->pullRows) {
            QStringList ids(rows->begin(), rows->end());
            // A QSet has no fixed order; sorting makes the request the same for the same ids.
            ids.sort();
            table->pullRows(ids, after);
        } else {
            table->pull(after);
        }
    };
    (*next)(0);
}

// The caller owns the watch, and destroying it ends the calls.
std::unique_ptr<RealtimeWatch> RealtimeService::watch(const QStringList& tables, std::function<void()> onChange) {
    return std::make_unique<CounterWatch>(counters, tables, std::move(onChange));
}

void RealtimeService::leave() {
    // Emptied first, so the loop runs over its own set even if joined_ changes meanwhile.
    // PhoenixLink::leave calls no status callback, so leaving on purpose sets off no retry.
    const QSet<QString> topics = std::exchange(joined_, {});
    for (const auto& topic : topics) {
        // One topic that fails must not keep the others from being left.
        try {
            phoenix_.leave(topic);
        } catch (const std::exception& e) {
            note(QStringLiteral("realtime: removing a channel: ") + QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace qrd
