#pragma once
// The queue of HTTP requests that wait to be sent, kept in its own SQLite file
// beside the mirror. The repository owns one; the sync service starts and
// stops its sending.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "app/core/state_error.h"
#include "app/data/db/database_factory_io.h"
#include "app/data/http_client.h"

namespace qrd {

// What a queued write is, kept beside its request so that nobody reads it
// back out of the address or the body: the table it writes (or "rpc:" and
// the procedure it calls), the ids of the rows it writes, and its operation
// (the method, or "RPC").
struct WriteTarget {
    QString target;
    QStringList rowIds;
    QString operation;

    static WriteTarget table(const QString& table, QStringList rowIds, const QByteArray& method) {
        return {table, std::move(rowIds), QString::fromLatin1(method)};
    }
    static WriteTarget procedure(const QString& name) {
        return {QStringLiteral("rpc:") + name, {}, QStringLiteral("RPC")};
    }
    bool isCall() const { return operation == QLatin1String("RPC"); }
    // The backend table, empty for a procedure call.
    QString tableName() const { return isCall() ? QString() : target; }
    // The procedure, empty for a table write.
    QString procedureName() const { return isCall() ? target.mid(4) : QString(); }
};

// Where writes are handed to be stored and sent in order (the request queue).
class WriteSender {
public:
    using Heard = std::function<void(WriteOutcome)>;
    virtual ~WriteSender() = default;
    // Stores the write durably, then sends it behind every write before it;
    // heard runs once, with the outcome of its first attempt (kept in the
    // queue when it cannot be tried now).
    virtual void submit(HttpRequest request, WriteTarget target, Heard heard) = 0;
};

class OfflineRequestQueue {
public:
    virtual ~OfflineRequestQueue() = default;
    // Creates the queue's own table when missing.
    virtual void prepare() = 0;
    // Starts and stops the periodic sending of waiting requests.
    virtual void start() = 0;
    virtual void stop() = 0;
    // The number of requests that wait.
    virtual int pendingCount() = 0;
    // Every waiting request, oldest first, the one being sent included; each
    // row carries at least "url" (text) and "body" (text or null).
    virtual QList<QVariantMap> pendingWrites() { return {}; }
    // "table:row id" of every refused row the sync service's register holds
    // (this run only): the rows reconciliation spares.
    virtual QSet<QString> refusedKeys() { return {}; }
    // The register lets the row go: the server's copy is back in the mirror.
    virtual void forgetRefusal(const QString& table, const QString& rowId) { (void)table, (void)rowId; }

    // Stops the line after the write under way, until as many resume()
    // calls as hold() calls were made; writes made meanwhile are stored and
    // heard as kept. A resume() without a hold does nothing.
    virtual void hold() {}
    virtual void resume() {}
    // Points the waiting writes of `target` (a table, or "rpc:" and the
    // procedure) that hold `from` under `column` at `to`: each body is read
    // as JSON (an object, or a list of objects) and written back, so an id
    // inside another value is never touched. The write under way is left
    // alone. Answers how many writes changed.
    virtual int rewriteWaiting(const QString& target, const QString& column, const QString& from, const QString& to) {
        (void)target, (void)column, (void)from, (void)to;
        return 0;
    }
    // Turns the waiting plain inserts of these rows of `table` into upserts
    // merged on `keyColumn` (the rows moved, and a copy of one already on the
    // server must take the moved values rather than be refused as taken).
    // The write under way is left alone. Answers how many writes changed.
    virtual int mergeWaitingInserts(const QString& table, const QSet<QString>& rowIds, const QString& keyColumn) {
        (void)table, (void)rowIds, (void)keyColumn;
        return 0;
    }
    // Told of every refused write, before the line goes on (so that it may
    // hold the line): its target, the body it carried and its outcome.
    using RefusalWatch = std::function<void(const WriteTarget&, const QByteArray& body, const WriteOutcome&)>;
    virtual void setRefusalWatch(RefusalWatch watch) { (void)watch; }
    // Also told of every refused write, after that watcher; any number of
    // them, each for the queue's life.
    virtual void watchRefusals(RefusalWatch watch) { (void)watch; }
    // Told of every change of the number of waiting requests.
    virtual void watchPending(std::function<void(int count)> fn) { (void)fn; }

    // The client the services send their REST calls through: a write is
    // stored and sent in order, a read goes out at once. A queue that sends
    // nothing has none and says so.
    virtual HttpClient& rest() {
        throw StateError("The repository was configured without a backend, so it has no request queue.");
    }
    // The session changed (sign-in, sign-out, new token): try again now.
    virtual void sessionChanged() {}
    // Expires when the queue goes: a late resume() checks it first.
    virtual std::weak_ptr<void> lifetime() { return {}; }
};

// Builds the queue over its file; the repository calls it once while it is
// configured.
using RequestQueueMaker =
    std::function<std::unique_ptr<OfflineRequestQueue>(DatabaseFactory&, const QString& path)>;

// A queue that holds its file open and sends nothing: what the repository
// uses until a sending queue is given to it.
class DormantRequestQueue final : public OfflineRequestQueue {
public:
    DormantRequestQueue(DatabaseFactory& factory, const QString& path) : db_(factory.open(path)) {}
    void prepare() override {}
    void start() override { started_ = true; }
    void stop() override { started_ = false; }
    int pendingCount() override { return 0; }
    bool started() const { return started_; }

private:
    SqliteDb db_;
    bool started_ = false;
};

}  // namespace qrd
