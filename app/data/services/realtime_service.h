#pragma once
// Keeps the mirror close to the server while a user is signed in: three
// channels of the change feed ("qrd:<device>:core|reference|capture") hear
// inserts and updates of their tables; the tables heard are gathered for
// 400 ms, pulled into the mirror one after another, and each successful pull
// moves that table's change counter, which page controllers follow with
// watch(). Rejoins after errors wait min(2^n, 60) s plus a random share; a
// 10 s watchdog notices that the computer slept.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/records/shift.h"
#include "app/data/query.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/session_control.h"

namespace qrd {

class AppRepository;

enum class RealtimeChannelName { core, reference, capture };
enum class LinkState { offline, joining, live, degraded };
QString channelNameText(RealtimeChannelName name);  // "core", ...
QString linkStateText(LinkState state);             // "LinkState.live", ...

struct RealtimeTable {
    using Done = std::function<void(const QString& error)>;  // empty: pulled
    QString table;
    std::function<void(Done)> pull;
    RealtimeChannelName channel = RealtimeChannelName::core;
    QString orgColumn;  // empty: not filtered by organisation
    // When set, a pull of only the rows the feed named (by id); the whole
    // pull runs when the table was touched without rows.
    std::function<void(const QStringList& ids, Done)> pullRows{};
};

// Pull queries of the plan tables, of the current local time.
Query planPullQuery(const QDateTime& now);
Query targetPullQuery(const QDateTime& now);

// A watcher of change counters; disposing it (or its destruction) ends it.
class RealtimeWatch {
public:
    virtual ~RealtimeWatch() = default;
    virtual void dispose() = 0;
};

class RealtimeService : public QObject {
    Q_OBJECT
public:
    using Random = std::function<int(int lo, int hi)>;  // both ends included
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::milliseconds kDebounce{400};
    static constexpr std::chrono::milliseconds kWatchdog{10000};
    static constexpr int kWakeGapSeconds = 20;
    static constexpr int kLiveSeconds = 300;
    static constexpr int kMaxAttempt = 6;

    RealtimeService(PhoenixLink& link, SessionControl& session, Scheduler& scheduler = Scheduler::system(),
                    Clock clock = {}, Random random = {});
    ~RealtimeService() override;

    Observable<LinkState> link{LinkState::offline};
    Observable<std::optional<QDateTime>> lastChange;
    Observable<QString> lastError;
    Observable<QHash<QString, int>> counters;

    // A source of reachability answers: call the given function with each.
    using Reachability = std::function<std::function<void()>(std::function<void(bool)>)>;
    void start(const QString& deviceId, Reachability reachability, const QString& orgId, QList<RealtimeTable> tables);
    void stop();
    std::unique_ptr<RealtimeWatch> watch(const QStringList& tables, std::function<void()> onChange);
    bool isLive() const;
    void drain();
    bool needsRefresh(bool force) const;
    static bool looksLikeAuthFailure(const QString& text);

    // Exposed for tests and diagnostics.
    int attempt() const { return attempt_; }
    bool started() const { return started_; }
    QStringList pendingTables() const { return pending_; }
    // The delay of the next retry before jitter, of the attempt given.
    static int baseDelaySeconds(int attempt);

    // The 23 watched tables and their pulls over the repository.
    static QList<RealtimeTable> defaultRealtimeTables(AppRepository& repository, Clock clock = {});
    // The ids of the open or in-progress shifts, newest start first, at most 12.
    static QStringList liveShiftIds(const QList<Shift>& shifts);

private:
    void join();
    void joinChannels(quint64 generation);
    void onStatus(quint64 generation, RealtimeChannelName name, PhoenixLink::Status status, const QString& error);
    void scheduleRetry();
    void startWatchdog();
    void touch(const QString& table);
    // A change of one row: only that row is pulled, unless the table waits
    // for a whole pull anyway or too many rows changed at once.
    void touchRow(const QString& table, const QString& id);
    void restartDebounce();
    void leave();
    void ensureToken(bool force, std::function<void(bool)> done);
    QString topicOf(RealtimeChannelName name) const;
    QDateTime now() const { return clock_(); }

    PhoenixLink& phoenix_;
    SessionControl& session_;
    Scheduler& scheduler_;
    Clock clock_;
    Random random_;

    QList<RealtimeTable> tables_;
    QString deviceId_, orgId_;
    std::optional<QString> userId_;
    bool started_ = false;
    int attempt_ = 0;
    quint64 generation_ = 0;
    std::optional<quint64> retryFor_;  // the join generation the armed retry answers
    bool tokenSuspect_ = false;
    QDateTime lastTick_;
    QStringList pending_;
    QHash<QString, QSet<QString>> pendingRows_;  // tables touched by rows alone
    static constexpr int kMostRowsPulled = 100;
    QSet<QString> joined_;  // topics joined on the link
    std::optional<Scheduler::TimerId> debounce_, retry_, watchdog_;
    std::shared_ptr<std::function<void()>> watchdogTick_;
    std::function<void()> reachabilityOff_, authOff_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
