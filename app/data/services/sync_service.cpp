/*
 * Keeps the sync state and decides when the request queue runs and when the reference tables are
 * pulled. Reachability answers enter at onAnswer(), and applyReachable() stops or restarts the
 * queue and starts a sweep on recovery. startForUser() subscribes to realtime, runs one sweep
 * through syncNow() and arms a one-shot poll that arms itself again until stopForUser(). Refused
 * writes are counted and remembered by row in refused_. Callbacks given to the store, the
 * scheduler and the probe share alive_ and leave the service alone once it is destroyed.
 * RepositorySyncStore does the work on the repository and joins the table refreshes into one
 * answer.
 */
#include "app/data/services/sync_service.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>

#include "app/core/env.h"
#include "app/core/perf.h"
#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/records/records.h"
#include "app/data/remote_authoritative.h"

namespace qrd {

QString syncStateText(SyncState state) {
    switch (state) {
        case SyncState::offline: return QStringLiteral("SyncState.offline");
        case SyncState::idle: return QStringLiteral("SyncState.idle");
        case SyncState::syncing: return QStringLiteral("SyncState.syncing");
        case SyncState::error: return QStringLiteral("SyncState.error");
    }
    // Reached only by a value outside the enum. Without a default case the compiler can warn when
    // a new state has no text.
    return {};
}

// The scheduler, clock and refresh period fall back to the program's own. The period is a
// function, so the setting is read anew for each poll.
SyncService::SyncService(Deps deps)
    : store_(deps.store), session_(deps.session),
      scheduler_(deps.scheduler ? *deps.scheduler : Scheduler::system()),
      clock_(deps.clock ? std::move(deps.clock) : Clock([] { return QDateTime::currentDateTime(); })),
      realtime_(std::move(deps.realtime)), makeReachability_(std::move(deps.makeReachability)),
      refreshPeriod_(deps.refreshPeriod ? std::move(deps.refreshPeriod)
                                        : std::function<std::chrono::seconds()>(
                                              [] { return std::chrono::seconds(Env::current().refreshSeconds); })) {}

// The flag falls before onClose(), so a callback that fires during or after the teardown already
// sees the service as gone.
SyncService::~SyncService() {
    *alive_ = false;
    onClose();
}

SyncService& SyncService::init() {
    state = SyncState::idle;
    if (store_) {
        auto alive = alive_;
        store_->onPendingChanged([this, alive] {
            if (*alive) refreshPending();
        });
    }
    if (store_ && store_->configured() && makeReachability_) watchReachability(makeReachability_());
    return *this;
}

void SyncService::watchReachability(std::unique_ptr<ServerReachability> reachability) {
    // The old watch is cut and its object disposed before the new one takes over, so answers of
    // the old one no longer arrive.
    QObject::disconnect(reachabilityWatch_);
    if (reachability_) reachability_->dispose();
    reachability_ = std::move(reachability);
    if (!reachability_) return;
    reachabilityWatch_ = connect(reachability_.get(), &ServerReachability::changed, this,
                                 [this](bool ok) { guard(QStringLiteral("sync"), [&] { onAnswer(ok); }); });
    QObject::disconnect(lifecycleWatch_);
    // A program with only a QCoreApplication has no such state; the cast gives null and the probe
    // interval is left alone.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lifecycleWatch_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                                  [this](Qt::ApplicationState s) { onLifecycleChange(s); });
    }
    // The first answer is always published, so it reaches onAnswer by itself.
    reachability_->probe();
}

void SyncService::onLifecycleChange(Qt::ApplicationState s) {
    if (!reachability_) return;
    // An inactive window, visible but without focus, keeps the foreground interval. Only becoming
    // active also probes at once.
    const bool foreground = s == Qt::ApplicationActive || s == Qt::ApplicationInactive;
    reachability_->setInterval(foreground ? ServerReachability::kForeground : ServerReachability::kBackground);
    if (s == Qt::ApplicationActive) probeNow();
}

void SyncService::probeNow() {
    if (!reachability_) return;
    // A changed answer reaches onAnswer through `changed`; an unchanged
    // negative one is confirmed again only while nothing is confirming.
    reachability_->probe();
}

void SyncService::onAnswer(bool ok) {
    if (ok) return applyReachable(true);
    confirmUnreachable();
}

void SyncService::confirmUnreachable() {
    // Further negative answers during the gap join the confirmation under way and do not push its
    // timer back.
    if (confirming_) return;
    confirming_ = true;
    auto alive = alive_;
    confirm_ = scheduler_.singleShot(confirmGap, [this, alive] {
        if (!*alive) return;
        confirm_.reset();
        if (!reachability_) {
            // The flag must fall on this way out too, or no later negative answer would ever be
            // confirmed.
            confirming_ = false;
            return;
        }
        reachability_->probe([this, alive](bool ok) {
            if (!*alive) return;
            confirming_ = false;
            // Only a second negative answer takes the service offline. If the probe after the gap
            // succeeds, the queue was never stopped and one lost answer has no effect.
            if (!ok) guard(QStringLiteral("sync"), [&] { applyReachable(false); });
        });
    });
}

void SyncService::applyReachable(bool reachable) {
    if (reachable) {
        // The flag makes the queue stop and start once per change, however often the same answer
        // is repeated.
        if (queueHeld_) {
            queueHeld_ = false;
            if (store_) store_->startQueue();
        }
        if (state.get() == SyncState::offline || state.get() == SyncState::error) {
            // The state must leave offline first, because syncNow() returns at once while it is
            // offline. From idle or syncing, a positive answer starts no sweep.
            state = SyncState::idle;
            syncNow();
        }
        return;
    }
    state = SyncState::offline;
    if (!queueHeld_) {
        queueHeld_ = true;
        if (store_) store_->stopQueue();
    }
}

void SyncService::refreshPending() {
    if (store_ && store_->configured()) pending = store_->pendingCount();
}

void SyncService::syncNow() {
    // One sweep runs at a time; a call during it is dropped, not queued.
    if (!store_ || !store_->configured() || sweeping_) return;
    if (state.get() == SyncState::offline) return;
    if (!session_ || !session_->hasSession()) {
        state = SyncState::idle;
        return;
    }
    sweeping_ = true;
    state = SyncState::syncing;
    auto watch = std::make_shared<QElapsedTimer>();
    watch->start();
    // The queue is started but not waited for, so writes may still be pending when the pull ends.
    // That is why the count is read again on success.
    store_->startQueue();
    refreshPending();
    auto alive = alive_;
    store_->refreshReference([this, alive, watch](const QString& error) {
        if (!*alive) return;
        guard(QStringLiteral("sync"), [&] {
            if (error.isEmpty()) {
                refreshPending();
                lastSync = now();
                lastError = QString();
                state = SyncState::idle;
            } else {
                lastError = error;
                // An offline state that was set during the sweep outranks the failure. The probe
                // below then finds out whether the server can still be reached.
                if (state.get() != SyncState::offline) state = SyncState::error;
                qDebug().noquote() << QStringLiteral("sync failed: ") + error;
                probeNow();
            }
        });
        Perf::note(QStringLiteral("sync.sweep %1ms").arg(watch->elapsed()));
        sweeping_ = false;
    });
}

// The gap is read each time the poll is armed, so a feed that goes live or drops changes the next
// poll, not the one already waiting.
std::chrono::seconds SyncService::pollGap() const {
    if (realtimeService_ && realtimeService_->isLive()) return kLivePoll;
    return refreshPeriod_();
}

void SyncService::armPoll() {
    // Cancelling the earlier timer keeps a second startForUser() from leaving two polls running.
    if (poll_) scheduler_.cancel(*poll_);
    auto alive = alive_;
    poll_ = scheduler_.singleShot(pollGap(), [this, alive] {
        if (!*alive) return;
        poll_.reset();
        guard(QStringLiteral("sync"), [&] {
            syncNow();
            // The next poll is armed even when syncNow() returned early, as it does offline. A
            // cleared device id ends the chain.
            if (deviceId_) armPoll();
        });
    });
}

void SyncService::startForUser(const QString& deviceUuid) {
    // Set first: subscribeRealtime() returns without it, and the poll re-arms only while it is
    // there.
    deviceId_ = deviceUuid;
    guard(QStringLiteral("sync"), [&] { subscribeRealtime(); });
    syncNow();
    armPoll();
}

// A sweep under way runs to its end. The realtime service is stopped but kept, and the next start
// uses it again.
void SyncService::stopForUser() {
    if (poll_) scheduler_.cancel(*poll_);
    poll_.reset();
    if (realtimeService_) realtimeService_->stop();
    deviceId_.reset();
}

void SyncService::subscribeRealtime() {
    if (!deviceId_) return;
    if (!store_ || !store_->configured())
        throw StateError(
            "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.");
    if (!realtimeService_ && realtime_) realtimeService_ = realtime_();
    if (!realtimeService_) return;
    QList<RealtimeTable> tables = store_->realtimeTables();
    auto alive = alive_;
    for (auto& t : tables) {
        if (t.table != QLatin1String("devices")) continue;
        // The original pull is copied out because t.pull is replaced below; the wrapper would
        // otherwise call itself.
        auto inner = t.pull;
        t.pull = [this, alive, inner](RealtimeTable::Done done) {
            auto after = [this, alive, done](const QString& error) {
                // The devices are checked only after a pull without error, but done is called in
                // either case, so the feed is not left waiting.
                if (*alive && error.isEmpty()) guard(QStringLiteral("sync"), [&] { onDevicesChanged(store_->localDevices()); });
                done(error);
            };
            if (inner) inner(after);
            else after(QString());
        };
    }
    QString org = session_ ? session_->sessionOrgId() : QString();
    // The session gives no organisation, so the local profile of the signed-in user is asked.
    if (org.isEmpty() && session_) org = store_->localOrgIdOf(session_->currentUserId());
    if (org.isEmpty()) {
        // With no organisation to filter by, only tables without an organisation column are
        // subscribed.
        QList<RealtimeTable> unfiltered;
        for (const auto& t : tables) {
            if (t.orgColumn.isEmpty()) unfiltered.append(t);
        }
        tables = unfiltered;
    }
    RealtimeService::Reachability feed;
    if (reachability_) {
        ServerReachability* r = reachability_.get();
        // Turns the changed signal into a subscribe function that returns its own unsubscribe.
        // With r as the context, the connection also ends when r is destroyed.
        feed = [r](std::function<void(bool)> fn) {
            auto c = QObject::connect(r, &ServerReachability::changed, r, [fn](bool ok) { fn(ok); });
            return std::function<void()>([c] { QObject::disconnect(c); });
        };
    }
    realtimeService_->start(*deviceId_, feed, org, tables);
}

void SyncService::onDevicesChanged(const QList<Device>& devices) {
    lastSync = now();
    if (!deviceId_) return;
    for (const auto& d : devices) {
        // Only this device's own row counts, and only once it carries a revocation time; revoked
        // devices of others are passed over.
        if (d.deviceUuid == *deviceId_ && d.revokedAt) {
            emit revoked();
            return;
        }
    }
}

void SyncService::noteRejected(const QString& method, const QString& path, const QString& rowId, int status,
                               const QString& table) {
    rejected = rejected.get() + 1;
    const int at = int(path.lastIndexOf(QLatin1String("/rest/v1/")));
    // The 9 skips the length of "/rest/v1/": a path ending in "/rest/v1/shifts?id=eq.7" leaves
    // "shifts?id=eq.7". A path without it is shown whole.
    const QString tail = at >= 0 ? path.mid(at + 9) : path;
    lastError = QStringLiteral("%1 %2 refused (%3)").arg(method, tail).arg(status);
    if (state.get() != SyncState::offline) state = SyncState::error;
    // A 401 is about the token, not the row, so it is counted and shown but not held against the
    // row. Without a table or row id there is no key to keep.
    if (status == 401 || table.isEmpty() || rowId.isEmpty()) return;
    const QString key = table + QLatin1Char(':') + rowId;
    // A key already listed is overwritten below and needs no room, so only a new one pushes out
    // the oldest.
    if (!refused_.contains(key) && refused_.size() >= kRefusedLimit) {
        auto oldest = refused_.begin();
        for (auto it = refused_.begin(); it != refused_.end(); ++it) {
            // Refusals with the same time are told apart by their running number: of 4 and 5,
            // number 4 goes.
            if (it->at < oldest->at || (it->at == oldest->at && it->order < oldest->order)) oldest = it;
        }
        refused_.erase(oldest);
    }
    refused_.insert(key, Refusal{now(), ++refusalOrder_});
}

bool SyncService::wasRefused(const QString& table, const QString& rowId) const {
    return refused_.contains(table + QLatin1Char(':') + rowId);
}

void SyncService::clearRefused(const QString& table, const QString& rowId) {
    refused_.remove(table + QLatin1Char(':') + rowId);
}

QSet<QString> SyncService::refusedKeys() const {
    QSet<QString> keys;
    keys.reserve(refused_.size());
    for (auto it = refused_.constBegin(); it != refused_.constEnd(); ++it) keys.insert(it.key());
    return keys;
}

// The timers are cancelled and the connections cut before the disposal, so nothing it emits can
// reach onAnswer().
void SyncService::onClose() {
    if (poll_) scheduler_.cancel(*poll_);
    poll_.reset();
    if (confirm_) scheduler_.cancel(*confirm_);
    confirm_.reset();
    QObject::disconnect(lifecycleWatch_);
    QObject::disconnect(reachabilityWatch_);
    if (reachability_) reachability_->dispose();
}

// ---- the repository behind it ----

AppRepository& RepositorySyncStore::repo() const { return repo_ ? *repo_ : AppRepository::instance(); }

// A store built on a given repository counts as configured without asking for the global one.
bool RepositorySyncStore::configured() const { return repo_ || AppRepository::isConfigured(); }
void RepositorySyncStore::startQueue() { repo().startQueue(); }
void RepositorySyncStore::stopQueue() { repo().stopQueue(); }
int RepositorySyncStore::pendingCount() { return repo().pendingWriteCount(); }

std::optional<QDateTime> RepositorySyncStore::oldestPendingAt() {
    const auto writes = repo().queue().pendingWrites();
    if (writes.isEmpty()) return std::nullopt;
    // Takes the first waiting write as the oldest, which relies on pendingWrites() listing them in
    // order of creation. A missing or unreadable time gives no answer.
    QDateTime at = QDateTime::fromString(writes.first().value("created_at").toString(), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

namespace {
template <class R>
QFuture<void> refreshAll(AppRepository& repo) {
    // The rows are dropped at the end, so refreshes of different record types fit into one list of
    // futures.
    return RemoteAuthoritative(repo).refresh<R>([](const R& r) { return r.id; }).then([](const QList<R>&) {});
}
}  // namespace

void RepositorySyncStore::refreshReference(Done done) {
    auto& repo = this->repo();
    QList<QFuture<void>> all;
    try {
        all << refreshAll<Org>(repo) << refreshAll<Site>(repo) << refreshAll<AppUser>(repo) << refreshAll<Device>(repo)
            << refreshAll<SiteFactors>(repo) << refreshAll<TruckClassFactor>(repo) << refreshAll<MachineFactor>(repo)
            << refreshAll<SiteBreak>(repo) << refreshAll<Material>(repo) << refreshAll<Machine>(repo);
    } catch (const std::exception& e) {
        // A throw while the refreshes are being started answers at once; those already started run
        // on, but nobody waits for them.
        return done(QString::fromUtf8(e.what()));
    }
    // Counts the refreshes still open; the last to end calls done. With ten tables and only the
    // third failing, done runs once, with the third's text.
    auto left = std::make_shared<int>(int(all.size()));
    auto first = std::make_shared<QString>();
    for (auto& f : all) {
        f.then(&repo.events(), [left, first, done] {
             if (--*left == 0) done(*first);
         }).onFailed(&repo.events(), [left, first, done](const std::exception& e) {
            if (first->isEmpty()) *first = QString::fromUtf8(e.what());
            // An empty text would read as success to the caller, so a failure without one gets a
            // fixed text.
            if (first->isEmpty()) *first = QStringLiteral("a reference table could not be refreshed");
            if (--*left == 0) done(*first);
        });
    }
}

QList<Device> RepositorySyncStore::localDevices() { return repo().getLocal<Device>(); }

QString RepositorySyncStore::localOrgIdOf(const QString& userId) {
    if (userId.isEmpty()) return {};
    Query q;
    q.eq(QStringLiteral("id"), userId);
    const auto users = repo().getLocal<AppUser>(q);
    // A user without a local row or without an organisation gives an empty string, the same answer
    // as for nobody signed in.
    return users.isEmpty() ? QString() : users.first().orgId.value_or(QString());
}

QList<RealtimeTable> RepositorySyncStore::realtimeTables() {
    return RealtimeService::defaultRealtimeTables(repo());
}

void RepositorySyncStore::onPendingChanged(std::function<void()> fn) {
    if (!configured()) return;
    // The count passed in is ignored; the service reads it again through pendingCount().
    repo().queue().watchPending([fn](int) { fn(); });
}

}  // namespace qrd
