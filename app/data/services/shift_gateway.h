#pragma once
// Makes sure that a site's shift window has its shift row exactly once, even
// when several pages and devices start it, and gives the shift its id before
// the row exists. When another device opened the same shift first (the
// server answers 23505), the server's shift wins: the local row is dropped
// and what was captured against the local id moves to the server's.
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "app/core/offline_writes.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/shift_window.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/data/offline_request_queue.h"

namespace qrd {

class AppRepository;

// What the gateway needs of the repository (RepositoryShiftStore is the
// program's; tests fake it).
class ShiftStore {
public:
    virtual ~ShiftStore() = default;
    virtual bool configured() const = 0;
    // Stores the shift and sends it; done hears null when it was saved (a
    // write kept in the queue counts), else the failure: the backend's
    // refusal (BackendError) or the mirror's.
    virtual void upsert(const Shift& shift, std::function<void(std::exception_ptr)> done) = 0;
    // The site's shifts as the server holds them; an error text on failure.
    virtual void reread(const QString& siteId, std::function<void(QList<Shift>, QString error)> done) = 0;
    // Drops the shift from the mirror only.
    virtual void forgetLocal(const Shift& shift) = 0;
    // Points every waiting write and every local record of shift `from` at
    // shift `to`; answers how many records moved.
    virtual int moveCaptures(const QString& from, const QString& to) = 0;
};

class ShiftGateway {
public:
    static constexpr std::chrono::milliseconds kRereadLimit{4000};
    static constexpr const char* kDuplicate = "23505";

    explicit ShiftGateway(ShiftStore* store = nullptr, Scheduler& scheduler = Scheduler::system())
        : store_(store), scheduler_(scheduler) {}
    // The program's one gateway, over the repository.
    static ShiftGateway& instance();

    QString idFor(const QString& key);
    void forget(const QString& key) { ids_.remove(key); }
    // The window's shift: one of `shifts`, else a new one saved. A refusal
    // other than a duplicate, or a failure of the mirror, fails it; a
    // duplicate takes the server's shift when a re-read finds it.
    QFuture<Shift> ensure(std::optional<CrewCode> crew, const QList<Shift>& shifts, const Site& site,
                          std::optional<QString> tallyClerkId, const ShiftWindow& window,
                          std::optional<Instant> openedAt = std::nullopt);
    // The request queue found that the server holds this shift's window
    // under another id (its write, sent later, was refused with 23505: the
    // shift was opened offline here and on another device). The server's
    // shift is taken as ensure() takes it: the local row is dropped and
    // what was captured against it moves. done runs in every case, once.
    void adoptTaken(const Shift& local, std::function<void()> done);
    // adoptTaken of a refused shift row; resume runs once, in every case.
    std::function<void(const QJsonObject& row, std::function<void()> resume)> queueHook();
    // Watches the queue's refusals: a shift row refused with 23505 holds
    // the line while the server's shift is adopted and every waiting write
    // is pointed at it, so none leaves with the dropped shift's id.
    void watch(OfflineRequestQueue& queue);
    // The shift ensure() would build for the window.
    Shift build(std::optional<CrewCode> crew, const Site& site, std::optional<QString> tallyClerkId,
                const ShiftWindow& window, std::optional<Instant> openedAt = std::nullopt);

private:
    void reread(const Site& site, const ShiftWindow& window, std::function<void(std::optional<Shift>)> done);
    // The server's shift replaces the local one of the window.
    void takeOver(const Shift& local, const Shift& found, const QString& siteId, const ShiftWindow& window);

    ShiftStore* store_;
    Scheduler& scheduler_;
    QHash<QString, QString> ids_;
};

// The repository behind the gateway: the one given, which must outlive the
// store, or else the configured one at each call. The process-wide gateway
// (instance()) uses the latter: it lives for the whole run, across every
// repository configured and closed in it, and keeps its window ids for the
// run.
class RepositoryShiftStore final : public ShiftStore {
public:
    explicit RepositoryShiftStore(AppRepository& repository) : repo_(&repository) {}
    RepositoryShiftStore() = default;
    bool configured() const override;
    void upsert(const Shift& shift, std::function<void(std::exception_ptr)> done) override;
    void reread(const QString& siteId, std::function<void(QList<Shift>, QString error)> done) override;
    void forgetLocal(const Shift& shift) override;
    int moveCaptures(const QString& from, const QString& to) override;

private:
    AppRepository& repo() const;
    AppRepository* repo_ = nullptr;
};

}  // namespace qrd
