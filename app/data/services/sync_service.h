#pragma once
// Keeps this device in step with the backend: holds the request queue while
// the backend is confirmed unreachable and releases it when it answers,
// sweeps the shared reference tables into the mirror, polls, runs the
// realtime link for the signed-in device, notices that this device was
// revoked, and keeps the register of writes the server refused.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/shell/sync_display.h"
#include "app/core/sync_state.h"
#include "app/records/device.h"
#include "app/data/request_chain.h"
#include "app/data/services/realtime_service.h"
#include "app/data/services/server_reachability.h"
#include "app/data/session_control.h"

namespace qrd {

using sync::SyncState;
QString syncStateText(SyncState state);  // "SyncState.idle", ...

// What the sync service needs of the repository (RepositorySyncStore is the
// program's; tests fake it).
class SyncStore {
public:
    using Done = std::function<void(const QString& error)>;  // empty: done
    virtual ~SyncStore() = default;
    virtual bool configured() const = 0;
    virtual void startQueue() = 0;
    virtual void stopQueue() = 0;
    virtual int pendingCount() = 0;
    // When the oldest waiting write was queued; none when nothing waits.
    virtual std::optional<QDateTime> oldestPendingAt() { return std::nullopt; }
    // Refreshes the ten shared reference tables together; done hears the first failure.
    virtual void refreshReference(Done done) = 0;
    virtual QList<Device> localDevices() = 0;
    virtual QString localOrgIdOf(const QString& userId) = 0;
    virtual QList<RealtimeTable> realtimeTables() = 0;
    // Calls fn whenever the number of waiting writes may have changed.
    virtual void onPendingChanged(std::function<void()> fn) { (void)fn; }
};

class SyncService : public QObject, public RefusalNotes {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds confirmGap{1000};
    static constexpr std::chrono::seconds kLivePoll{900};
    static constexpr int kRefusedLimit = 500;

    struct Deps {
        SyncStore* store = nullptr;
        SessionControl* session = nullptr;
        Scheduler* scheduler = nullptr;  // empty: the system scheduler
        Clock clock;                     // empty: the computer's local time
        // The realtime service, made on first use (may answer null: no realtime).
        std::function<RealtimeService*()> realtime;
        // The reachability of init(); empty: none is made.
        std::function<std::unique_ptr<ServerReachability>()> makeReachability;
        // The environment's refresh period (60 s shipped).
        std::function<std::chrono::seconds()> refreshPeriod;
    };

    explicit SyncService(Deps deps);
    ~SyncService() override;

    Observable<SyncState> state{SyncState::offline};
    Observable<int> pending{0};
    Observable<std::optional<QDateTime>> lastSync;
    Observable<QString> lastError;
    Observable<int> rejected{0};

    SyncService& init();
    void watchReachability(std::unique_ptr<ServerReachability> reachability);
    void onLifecycleChange(Qt::ApplicationState state);
    void syncNow();
    void startForUser(const QString& deviceUuid);
    void stopForUser();
    void noteRejected(const QString& method, const QString& path, const QString& rowId, int status,
                      const QString& table) override;
    bool wasRefused(const QString& table, const QString& rowId) const;
    void clearRefused(const QString& table, const QString& rowId) override;
    QSet<QString> refusedKeys() const override;
    int refusedCount() const { return int(refused_.size()); }
    bool isOnline() const { return state.get() != SyncState::offline; }
    std::chrono::seconds pollGap() const;
    bool queueHeld() const { return queueHeld_; }
    bool sweeping() const { return sweeping_; }
    std::optional<QDateTime> oldestPendingAt() const { return store_ ? store_->oldestPendingAt() : std::nullopt; }
    ServerReachability* reachability() const { return reachability_.get(); }
    void onClose();

signals:
    // This device was revoked; the session service signs out.
    void revoked();

private:
    void onAnswer(bool ok);
    void confirmUnreachable();
    void applyReachable(bool reachable);
    void probeNow();
    void refreshPending();
    void armPoll();
    void subscribeRealtime();
    void onDevicesChanged(const QList<Device>& devices);
    QDateTime now() const { return clock_(); }

    SyncStore* store_;
    SessionControl* session_;
    Scheduler& scheduler_;
    Clock clock_;
    std::function<RealtimeService*()> realtime_;
    std::function<std::unique_ptr<ServerReachability>()> makeReachability_;
    std::function<std::chrono::seconds()> refreshPeriod_;
    RealtimeService* realtimeService_ = nullptr;

    std::unique_ptr<ServerReachability> reachability_;
    QMetaObject::Connection reachabilityWatch_, lifecycleWatch_;
    bool confirming_ = false, queueHeld_ = false, sweeping_ = false;
    std::optional<Scheduler::TimerId> poll_, confirm_;
    std::optional<QString> deviceId_;
    struct Refusal {
        QDateTime at;
        quint64 order;
    };
    QHash<QString, Refusal> refused_;
    quint64 refusalOrder_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The repository behind the sync service: the one given, which must outlive
// the store (the program's, passed in by its composition root), or else the
// configured one at each call.
class RepositorySyncStore final : public SyncStore {
public:
    explicit RepositorySyncStore(AppRepository& repository) : repo_(&repository) {}
    RepositorySyncStore() = default;
    bool configured() const override;
    void startQueue() override;
    void stopQueue() override;
    int pendingCount() override;
    std::optional<QDateTime> oldestPendingAt() override;
    void refreshReference(Done done) override;
    QList<Device> localDevices() override;
    QString localOrgIdOf(const QString& userId) override;
    QList<RealtimeTable> realtimeTables() override;
    void onPendingChanged(std::function<void()> fn) override;

private:
    AppRepository& repo() const;
    AppRepository* repo_ = nullptr;
};

}  // namespace qrd
