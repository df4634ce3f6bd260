#pragma once
// The one offline-first repository of the program: the local mirror (one
// SQLite file per environment) in front of the backend, with the request
// queue under every write. configure() builds it once at start-up; every
// reader and writer reaches it through instance(). Everything runs on the UI
// thread.
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/core/env.h"
#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"
#include "app/data/db/database_factory_io.h"
#include "app/data/memory_cache.h"
#include "app/data/mirror_events.h"
#include "app/data/offline_request_queue.h"
#include "app/data/query.h"
#include "app/data/remote_provider.h"
#include "app/data/store_paths.h"
#include "app/data/server_functions.h"
#include "app/data/table_client.h"
#include "brick/db/migration.h"
#include "brick/mirror_store.h"
#include "brick/registry.h"

namespace qrd {

class Preferences;

// Where a read looks.
enum class ReadPolicy {
    localOnly,                 // the cache or the mirror, never the server
    awaitRemote,               // the server's rows, stored in the mirror; a failure reaches the caller
    awaitRemoteWhenNoneExist,  // the mirror's rows when there are any, else as awaitRemote
                               // except that a failure gives an empty list
};

namespace repository_detail {
// Finished futures, as the shared helpers make them.
template <class T>
QFuture<T> ready(T value) {
    return readyFuture(std::move(value));
}
template <class T>
QFuture<T> failed(std::exception_ptr error) {
    return failedFuture<T>(error);
}
}  // namespace repository_detail

// A record as the repository stored it, and what became of its write.
template <class R>
struct Written {
    R record;              // with its mirror key
    WriteOutcome outcome;  // taken, kept in the queue, or refused
};

// A record removed from the mirror, and what became of its backend delete.
struct Removed {
    bool held = false;     // the mirror held the row
    WriteOutcome outcome;  // taken, kept in the queue, or refused
};

// What storing the rows of a server read did.
struct MirrorResult {
    int changed = 0;
    QSet<QString> idsBefore;  // the ids the mirror table held before
};

// What configure() builds the repository from. Every part left empty takes
// the program's own: the platform's application-support folder, the selected
// environment, the platform database factory, a dormant queue and no backend.
struct RepositorySetup {
    QString supportDirectory;
    std::optional<EnvValues> env;
    Preferences* preferences = nullptr;
    std::shared_ptr<DatabaseFactory> factory;
    RequestQueueMaker makeQueue;
    std::shared_ptr<RemoteProvider> remote;
};

class AppRepository {
    friend class RemoteAuthoritative;

public:
    // Builds the repository: the guard stamp is checked before any store is
    // opened, then the queue file, then the mirror with its migrations. A
    // second call while configured does nothing.
    static void configure(RepositorySetup setup = {});
    static bool isConfigured();
    // The configured repository; a StateError before configure().
    static AppRepository& instance();
    // Empties the mirror and the in-memory cache; the queue and its waiting
    // writes are not touched. Does nothing when nothing is configured.
    static void resetLocalCache();
    // Stops the queue and closes both stores; configure() may run again.
    static void close();

    // Checks the guard stamp "<env> <backend url>" against the guard file, or
    // writes it when there is no guard file and no store to protect. Throws
    // StateError on a mismatch.
    static void checkGuardStamp(const StorePaths& paths, const EnvValues& env);

    ~AppRepository();
    AppRepository(const AppRepository&) = delete;
    AppRepository& operator=(const AppRepository&) = delete;

    const StorePaths& paths() const { return paths_; }
    const EnvValues& env() const { return env_; }
    Preferences* preferences() const { return preferences_; }
    DatabaseFactory& factory() const { return *factory_; }
    SqliteDb& mirrorDb() { return mirror_; }
    OfflineRequestQueue& queue() { return *queue_; }
    RemoteProvider* remote() const { return remote_.get(); }

    // Reads records of type R with the given policy. A local read is finished
    // when it returns. Query values are given in their mirror form: text,
    // numbers, booleans, instants as ISO-8601 text, enumerations by name.
    template <class R>
    QFuture<QList<R>> get(ReadPolicy policy = ReadPolicy::awaitRemoteWhenNoneExist,
                          const Query& query = {});
    // The mirror's records that the query selects (the localOnly read).
    template <class R>
    QList<R> getLocal(const Query& query = {});

    // Stores the record in the mirror (on the row that holds its key) and the
    // cache, tells the watchers, then hands the backend write to the queue:
    // merged on its key, or (insertOnly) as a plain insert that the backend
    // refuses with 23505 when it already holds the id. The future gives the
    // stored record with its mirror key once the server took the write or
    // the queue kept it; a refusal fails it with the backend's code and
    // message. A failure of the mirror is thrown before anything is sent.
    template <class R>
    QFuture<R> upsert(const R& record, WriteMode mode = WriteMode::upsert);
    // upsert with the write's outcome as a value: the future fails only
    // when the write could not be handed over at all. Without a backend
    // every write counts as taken.
    template <class R>
    QFuture<Written<R>> write(const R& record, WriteMode mode = WriteMode::upsert);
    // Removes the record from the mirror and the cache, tells the watchers,
    // then hands the backend delete to the queue. The future gives true when
    // the mirror held the row and the backend took the delete.
    template <class R>
    QFuture<bool> remove(const R& record);
    // remove with the delete's outcome as a value: the future fails only
    // when the delete could not be handed over at all. Without a backend
    // every delete counts as taken.
    template <class R>
    QFuture<Removed> erase(const R& record);

    // Calls a remote procedure of the backend that only reads, or whose
    // change is right only now and never later (see RemoteProvider::call):
    // straight out, and offline it fails with a whole sentence. A StateError
    // when the repository has no backend.
    QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params);
    // Calls a remote procedure that changes the server (see
    // RemoteProvider::callQueued): it waits in the request queue behind the
    // writes made before it and answers its outcome. A StateError when the
    // repository has no backend.
    QFuture<WriteOutcome> callQueued(const QString& procedure, const QJsonObject& params);
    // The backend client's direct table calls (reads of any table, writes
    // of rows that are no mirror records). A StateError when the repository
    // has no backend.
    TableClient& tables();
    // The backend client's server functions, called at once and never
    // stored. A StateError when the repository has no backend.
    ServerFunctions& functions();

    const MemoryCache& cache() const { return cache_; }
    // Table changes and resets, for the live lists.
    MirrorEvents& events() { return events_; }

    // How many select statements the mirror's reads have prepared: one per
    // shape of query (table, columns, conditions, order, limit), whatever
    // the values. And how many rows they have handed on.
    std::size_t selectsPrepared() const;
    // SQLite's plan for the mirror read of the query (EXPLAIN QUERY PLAN),
    // one line a step: which index answers it, or that the table is scanned.
    QStringList queryPlan(const brick::AdapterBase& adapter, const Query& query);
    template <class R>
    QStringList queryPlan(const Query& query) {
        return queryPlan(brick::sqliteMappings().get<R>(), query);
    }
    qint64 rowsRead() const;

    void startQueue() { queue_->start(); }
    void stopQueue() { queue_->stop(); }
    int pendingWriteCount() { return queue_->pendingCount(); }

private:
    struct Selects;
    // The prepared select of the query's shape (prepared on its first use),
    // its values bound, lent for one read.
    CachedStatement selectFor(const brick::AdapterBase& adapter, const Query& query, bool everyColumn);
    // The columns of the mirror table that lead one of its indexes.
    const QSet<QString>& indexedColumns(const QString& table);
    // Drops every prepared statement (before the connection closes).
    void dropStatements();
    // Rows of the adapter's mirror table that the query selects.
    QList<QVariantMap> selectRows(const brick::AdapterBase& adapter, const Query& query);
    // The same rows, each handed to `each` on the statement stepped to it,
    // its columns in the order of the adapter's mirrorColumns().
    void eachRow(const brick::AdapterBase& adapter, const Query& query,
                 const std::function<void(const SqliteStatement&)>& each);
    // Writes one mirror row (update by key, else own mirror key, else insert)
    // and returns its `_local_id`.
    qint64 storeRow(const brick::AdapterBase& adapter, const QList<QVariant>& values,
                    const QVariant& uniqueValue, std::optional<qint64> ownKey);
    bool deleteRow(const brick::AdapterBase& adapter, const QVariant& uniqueValue);
    void requireSent(const brick::AdapterBase& adapter, const char* action) const;
    static void logSendFailure(const char* action, const QString& table, const QString& detail);

    template <class R>
    static QVariant uniqueValue(const brick::RecordAdapter<R>& adapter, const R& record) {
        for (const auto& f : adapter.fields()) {
            if (f.name == adapter.uniqueField()) return f.access().toSql(record);
        }
        return {};
    }
    template <class R>
    QList<R> storeFetched(const QList<QJsonObject>& rows, const QSet<QString>& queuedBefore);
    // Stores the mirror rows of a server read (adapter.toSqlite of each
    // record). A row is left alone when a write of it waits in the queue
    // (among queuedBefore, taken before the fetch, or queued now), and when
    // it would clear a local end stamp whose
    // "end_machine_hour" call waits. New rows are inserted and only rows
    // that differ are updated, in one transaction. keys gets each row's
    // mirror key, none for a row left alone. With allIds the result names
    // every id the table held before; otherwise only those among the rows.
    // label begins the diagnostic lines ("mirror", "hydrate").
    MirrorResult storeServerRows(const brick::AdapterBase& local, const QList<QVariantMap>& rows,
                                 QList<std::optional<qint64>>& keys, const QSet<QString>& queuedBefore,
                                 bool allIds, const QString& label);
    // Ids of the backend table's rows whose writes wait in the queue.
    QSet<QString> queuedRowIds(const QString& table);
    // A write of the target's rows was refused: re-reads them by id and
    // puts the server's copies into the mirror (a refused update or delete
    // shows as the server holds it). A row the server lacks (a refused
    // insert) stays, refused in the sync service's register; a row written
    // again meanwhile is left alone. A failed re-read leaves the rows to the
    // next read of their table. Tells refusalSettled when done.
    void settleRefusal(const WriteTarget& target, const WriteOutcome& outcome);
    // Puts back into the mirror every row a waiting insert or upsert holds
    // that the mirror lacks: the program ended after the queue row reached
    // the disk and before the mirror row did. Rows the mirror holds are left
    // as they are. Answers how many rows came back.
    int restoreQueuedRows();

    AppRepository(RepositorySetup setup, std::shared_ptr<DatabaseFactory> factory, StorePaths paths,
                  EnvValues env);
    void openStores();
    void emptyMirror();
    void clearCache();

    std::shared_ptr<DatabaseFactory> factory_;
    StorePaths paths_;
    EnvValues env_;
    Preferences* preferences_;
    RequestQueueMaker makeQueue_;
    std::shared_ptr<RemoteProvider> remote_;
    const std::vector<Migration>* migrations_ = nullptr;
    std::unique_ptr<OfflineRequestQueue> queue_;
    SqliteDb mirror_;
    // The one routine that stores and deletes mirror rows by key.
    brick::MirrorStore store_{mirror_};
    std::unique_ptr<Selects> selects_;
    MemoryCache cache_;
    MirrorEvents events_;
};

// ---- templates ----

template <class R>
QList<R> AppRepository::getLocal(const Query& query) {
    const auto& adapter = brick::sqliteMappings().get<R>();
    // One record by its key: the cache answers when it holds it.
    if (query.where.size() == 1 && query.where[0].op == Condition::Op::equals &&
        query.where[0].field == adapter.uniqueField()) {
        const QString key = query.where[0].value.toString();
        if (auto hit = cache_.find<R>(key)) return {*hit};
        QList<R> found;
        eachRow(adapter, query, [&](const SqliteStatement& row) { found.append(adapter.fromSqliteRow(row)); });
        for (const auto& r : found) cache_.put<R>(key, r);
        return found;
    }
    QList<R> out;
    eachRow(adapter, query, [&](const SqliteStatement& row) { out.append(adapter.fromSqliteRow(row)); });
    return out;
}

template <class R>
QList<R> AppRepository::storeFetched(const QList<QJsonObject>& rows, const QSet<QString>& queuedBefore) {
    const auto& remote = brick::supabaseMappings().get<R>();
    const auto& local = brick::sqliteMappings().get<R>();
    QList<R> records;
    QList<QVariantMap> mirrorRows;
    records.reserve(rows.size());
    mirrorRows.reserve(rows.size());
    for (const auto& row : rows) {
        records.append(remote.fromSupabase(row));
        mirrorRows.append(local.toSqlite(records.last()));
    }
    QList<std::optional<qint64>> keys;
    storeServerRows(local, mirrorRows, keys, queuedBefore, false, QStringLiteral("hydrate"));
    // The read gives every fetched row. A stored one leaves the cache: the
    // mirror holds it now, and a read by its key takes it from there (and
    // into the cache). Kept here as well, every record fetched was held twice.
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!keys[i]) continue;
        records[i].primaryKey = keys[i];
        cache_.remove<R>(uniqueValue(local, records[i]).toString());
    }
    return records;
}

template <class R>
QFuture<QList<R>> AppRepository::get(ReadPolicy policy, const Query& query) {
    using namespace repository_detail;
    try {
        if (policy == ReadPolicy::localOnly) return ready(getLocal<R>(query));
        if (policy == ReadPolicy::awaitRemoteWhenNoneExist) {
            auto local = getLocal<R>(query);
            if (!local.isEmpty()) return ready(std::move(local));
        }
        if (!remote_) {
            if (policy == ReadPolicy::awaitRemoteWhenNoneExist) return ready(QList<R>{});
            throw StateError("This repository has no backend to read from.");
        }
        const auto& adapter = brick::supabaseMappings().get<R>();
        // Writes queued before the fetch are protected as well as those
        // queued while it was under way.
        auto fetched = remote_->fetch(adapter, query).then(
            &events_, [this, queued = queuedRowIds(adapter.backendTable())](const QList<QJsonObject>& rows) {
                return storeFetched<R>(rows, queued);
            });
        if (policy == ReadPolicy::awaitRemote) return fetched;
        return fetched.onFailed(&events_, [table = adapter.backendTable()](const std::exception& e) {
            logSendFailure("read", table, QString::fromUtf8(e.what()));
            return QList<R>{};
        });
    } catch (...) {
        return failed<QList<R>>(std::current_exception());
    }
}

template <class R>
QFuture<Written<R>> AppRepository::write(const R& record, WriteMode mode) {
    using namespace repository_detail;
    const auto& local = brick::sqliteMappings().get<R>();
    requireSent(local, "stored");
    const QVariant key = uniqueValue(local, record);
    R stored = record;
    if (!remote_) {
        stored.primaryKey = storeRow(local, local.mirrorValues(record), key, record.primaryKey);
        cache_.put<R>(key.toString(), stored);
        emit events_.tableChanged(local.mirrorTable());
        return ready(Written<R>{std::move(stored), WriteOutcome::taken(200)});
    }
    // The queue row first, durably, then the mirror: a capture is never in
    // the mirror without its write waiting to be sent. A crash between the
    // two leaves a queued write that the next refresh brings back.
    const auto& remote = brick::supabaseMappings().get<R>();
    QFuture<WriteOutcome> sent = remote_->upsert(remote, remote.toSupabase(record), mode);
    stored.primaryKey = storeRow(local, local.mirrorValues(record), key, record.primaryKey);
    cache_.put<R>(key.toString(), stored);
    emit events_.tableChanged(local.mirrorTable());
    return sent.then(&events_, [stored, table = remote.backendTable()](const WriteOutcome& outcome) {
        // A write kept in the queue is the normal offline case, not a failure.
        if (outcome.wasRefused()) logSendFailure("upsert", table, outcome.code + QLatin1Char(' ') + outcome.message);
        return Written<R>{stored, outcome};
    });
}

template <class R>
QFuture<R> AppRepository::upsert(const R& record, WriteMode mode) {
    // Taken, or kept in the queue: done. Refused: the caller hears the
    // backend's code and message.
    return write(record, mode).then(&events_, [](const Written<R>& w) {
        if (w.outcome.wasRefused()) throw w.outcome.error();
        return w.record;
    });
}

template <class R>
QFuture<Removed> AppRepository::erase(const R& record) {
    using namespace repository_detail;
    const auto& local = brick::sqliteMappings().get<R>();
    requireSent(local, "deleted");
    const QVariant key = uniqueValue(local, record);
    QFuture<WriteOutcome> sent;
    const brick::AdapterBase* remoteAdapter = nullptr;
    if (remote_) {
        // As with upserts: the queued delete first, then the mirror.
        remoteAdapter = &brick::supabaseMappings().get<R>();
        sent = remote_->remove(*remoteAdapter, key);
    }
    const bool held = deleteRow(local, key);
    cache_.remove<R>(key.toString());
    emit events_.tableChanged(local.mirrorTable());
    if (!remote_) return ready(Removed{held, WriteOutcome::taken(200)});
    return sent.then(&events_, [held, table = remoteAdapter->backendTable()](const WriteOutcome& outcome) {
        if (outcome.wasRefused()) logSendFailure("delete", table, outcome.code + QLatin1Char(' ') + outcome.message);
        return Removed{held, outcome};
    });
}

template <class R>
QFuture<bool> AppRepository::remove(const R& record) {
    QFuture<Removed> removed = erase(record);
    if (!remote_) return repository_detail::ready(removed.result().held);
    return removed.then(&events_, [](const Removed& r) {
        if (r.outcome.wasRefused()) throw r.outcome.error();
        return r.held && r.outcome.wasTaken();
    });
}

}  // namespace qrd
