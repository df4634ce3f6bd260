#pragma once
// Where the server is the truth: refreshes that bring the mirror into line
// with the server without losing a local change. A row is never removed
// from the mirror while a write of it waits in the queue or while the sync
// service's register of this run holds it as refused, and a local end stamp
// whose "end_machine_hour" call waits is never overwritten.
// Diagnostic lines begin "[sync] " and always appear; timing notes follow
// the timing switch.
#include <QDebug>
#include <QElapsedTimer>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/perf.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/query.h"
#include "app/data/request_urls.h"
#include "app/data/time_window.h"

namespace qrd {

class RemoteAuthoritative {
public:
    static constexpr int kMaxPages = 50;
    static constexpr int kMaxCandidates = 200;
    static constexpr int kConfirmChunk = 100;

    explicit RemoteAuthoritative(AppRepository& repository) : repo_(repository) {}
    // Over the configured repository.
    RemoteAuthoritative() : repo_(AppRepository::instance()) {}

    template <class R>
    using KeyOf = std::function<QString(const R&)>;

    // The server's rows, mirrored. Without a query every page is read and
    // mirror rows the server no longer has are removed locally, unless they
    // are queued or refused; with a query nothing is removed.
    template <class R>
    QFuture<QList<R>> refresh(KeyOf<R> keyOf, const QString& key = QStringLiteral("id"),
                              std::optional<Query> query = std::nullopt);
    // The server's rows that the query selects, mirrored; for a bound query
    // the mirror's selected rows the server lacks are confirmed and removed.
    template <class R>
    QFuture<QList<R>> refreshBounded(const Query& query, KeyOf<R> keyOf);
    // The server's rows of a span of time (every page of each of the
    // window's selections), mirrored. After a complete read the mirror's rows
    // of those same selections that the server did not answer are confirmed
    // by id and removed, unless queued or refused; a row outside them is
    // never touched, and an incomplete or empty read removes nothing.
    // `complete`, when given, says once the rows are in whether every page
    // of every selection was read.
    template <class R>
    QFuture<QList<R>> refreshWindow(const TimeWindow& window, KeyOf<R> keyOf,
                                    std::shared_ptr<bool> complete = nullptr);
    // The mirror's rows of the window's selections, each once, in the
    // mirror's order (as a read of them all would give them).
    template <class R>
    QList<R> localWindow(const TimeWindow& window, KeyOf<R> keyOf);
    // Rows read again by their ids and mirrored (changed rows the realtime
    // feed named), in one request. A row the server no longer shows is left
    // as it is; one whose write waits in the queue keeps its local copy.
    template <class R>
    QFuture<QList<R>> refreshRows(const QStringList& ids);
    template <class R>
    QFuture<QList<R>> refreshRow(const QString& id) {
        return refreshRows<R>(QStringList{id});
    }
    // Stores fetched records: inserts new ones, updates only those that
    // differ, gives each its mirror key. Rows whose writes wait in the queue
    // (now, or among queuedBefore, taken before the fetch) are left alone,
    // as are held end stamps; a refused row takes the server's copy. Only the mirror rows of the
    // records' keys are read; the result's idsBefore names those of them the
    // mirror held.
    template <class R>
    MirrorResult mirror(QList<R>& records, const QSet<QString>& queuedBefore = {}) {
        return store(records, queuedBefore, false);
    }
    template <class R>
    MirrorResult mirror(const QList<R>& records) {
        QList<R> copy = records;
        return mirror(copy);
    }
    // Whether the query selects the same rows in the mirror as on the server.
    template <class R>
    static bool isBound(const Query& query);
    // Removes the record from the mirror and the cache only.
    template <class R>
    void forgetLocal(const R& record);

    QList<QVariantMap> pendingWrites() { return repo_.queue().pendingWrites(); }
    QSet<QString> queuedRowIds(const QString& table) { return repo_.queuedRowIds(table); }
    static QSet<QString> queuedRowIdsIn(const QList<QVariantMap>& requests, const QString& table);
    QSet<QString> queuedRpcs() { return queuedRpcsIn(pendingWrites()); }
    static QSet<QString> queuedRpcsIn(const QList<QVariantMap>& requests);
    // "table:row id" of every row the sync service's register holds as refused.
    QSet<QString> refusedKeys() { return repo_.queue().refusedKeys(); }

    static std::optional<QString> tableOfUrl(const QString& url) { return request_urls::tableOfUrl(QUrl(url)); }
    static std::optional<QString> rpcOfUrl(const QString& url) { return request_urls::rpcOfUrl(QUrl(url)); }
    static std::optional<QString> rowIdOfRequest(const QVariantMap& request) {
        return request_urls::rowIdOfRequest(QUrl(request.value("url").toString()),
                                            request.value("body").toString().toUtf8());
    }

    // Equal column by column: numbers as decimals (7 equals 7.0), true and
    // false as 1 and 0; columns only the old row has are not compared.
    static bool sameColumns(const QVariantMap& fresh, const QVariantMap& old);
    static QString firstDiff(const QVariantMap& fresh, const QVariantMap& old);
    // Writes "[sync] " and the text.
    static void audit(const QString& text);

private:
    template <class R>
    struct Confirm {
        QStringList candidates;
        QString witness, head, table;
        QSet<QString> queuedBefore;
        int local = 0;
        QSet<QString> confirmed;
        QList<R> answer;
        KeyOf<R> keyOf;
        QPromise<QList<R>> promise;
    };
    template <class R>
    void confirmFrom(std::shared_ptr<Confirm<R>> c, qsizetype from);
    template <class R>
    struct WindowRead {
        QList<Query> selections;
        qsizetype next = 0;
        QList<R> rows;
        QSet<QString> seen;
        bool complete = true;
        KeyOf<R> keyOf;
        QPromise<paged_read::Paged<R>> promise;
    };
    template <class R>
    void readSelections(std::shared_ptr<WindowRead<R>> w);
    template <class R>
    QFuture<QList<R>> fetchRecords(const Query& query);
    // mirror(); with allIds the whole table is read and idsBefore names
    // every id it held (what a whole refresh reconciles against).
    template <class R>
    MirrorResult store(QList<R>& records, const QSet<QString>& queuedBefore, bool allIds);
    bool protectedKey(const QString& table, const QString& key, const QSet<QString>& queued,
                      const QSet<QString>& refused) const {
        return queued.contains(key) || refused.contains(table + QLatin1Char(':') + key);
    }

    AppRepository& repo_;
};

// ---- templates ----

template <class R>
QFuture<QList<R>> RemoteAuthoritative::fetchRecords(const Query& query) {
    const auto& remote = brick::supabaseMappings().get<R>();
    RemoteProvider* provider = repo_.remote();
    if (!provider) throw StateError("This repository has no backend to read from.");
    return provider->fetch(remote, query).then([](const QList<QJsonObject>& rows) {
        const auto& remote = brick::supabaseMappings().get<R>();
        QList<R> out;
        out.reserve(rows.size());
        for (const auto& row : rows) out.append(remote.fromSupabase(row));
        return out;
    });
}

template <class R>
MirrorResult RemoteAuthoritative::store(QList<R>& records, const QSet<QString>& queuedBefore, bool allIds) {
    const auto& local = brick::sqliteMappings().get<R>();
    QList<QVariantMap> rows;
    rows.reserve(records.size());
    for (const auto& r : records) rows.append(local.toSqlite(r));
    QList<std::optional<qint64>> keys;
    const MirrorResult result =
        repo_.storeServerRows(local, rows, keys, queuedBefore, allIds, QStringLiteral("mirror"));
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!keys[i]) continue;
        records[i].primaryKey = keys[i];
        // As a fetch's: the mirror answers a read by key of a stored row.
        repo_.cache_.remove<R>(AppRepository::uniqueValue(local, records[i]).toString());
    }
    return result;
}

template <class R>
bool RemoteAuthoritative::isBound(const Query& query) {
    if (query.limit && *query.limit >= 1) return false;
    if (query.where.isEmpty()) return false;
    const brick::AdapterBase* remote = brick::supabaseMappings().byType(brick::sqliteMappings().get<R>().recordType());
    if (!remote) return false;
    const auto& local = brick::sqliteMappings().get<R>();
    for (const auto& c : query.where) {
        if (c.op != Condition::Op::equals && c.op != Condition::Op::in) return false;
        if (!c.value.isValid() || c.value.isNull()) return false;
        bool onBackend = false;
        for (const auto& col : remote->backendColumns()) onBackend = onBackend || col.field == c.field;
        if (!onBackend) return false;
        bool ok = false;
        for (const auto& col : local.mirrorColumns()) {
            if (col.field == c.field) ok = col.type != brick::ColumnType::DateTime;
        }
        if (!ok) return false;
    }
    return true;
}

template <class R>
void RemoteAuthoritative::forgetLocal(const R& record) {
    const auto& local = brick::sqliteMappings().get<R>();
    const QVariant key = AppRepository::uniqueValue(local, record);
    repo_.deleteRow(local, key);
    repo_.cache_.remove<R>(key.toString());
    emit repo_.events_.tableChanged(local.mirrorTable());
}

template <class R>
QFuture<QList<R>> RemoteAuthoritative::refresh(KeyOf<R> keyOf, const QString& key, std::optional<Query> query) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const auto& local = brick::sqliteMappings().get<R>();
    const QString table = brick::supabaseMappings().get<R>().backendTable();
    const QString type = local.recordType();
    const QSet<QString> queuedBefore = queuedRowIds(table);
    QFuture<paged_read::Paged<R>> fetched;
    if (!query) {
        fetched = paged_read::readAllById<R>(
            Query{}, [self = *this](const Query& q) mutable { return self.fetchRecords<R>(q); }, keyOf, key, true, kMaxPages);
    } else {
        fetched = fetchRecords<R>(*query).then([](const QList<R>& rows) { return paged_read::Paged<R>{rows, true}; });
    }
    const bool filtered = query.has_value();
    return fetched.then([self = *this, timer, keyOf, table, type, queuedBefore, filtered](paged_read::Paged<R> page) mutable {
        const auto& local = brick::sqliteMappings().get<R>();
        const qint64 fetchMs = timer->elapsed();
        QList<R> rows = std::move(page.rows);
        QSet<QString> keys;
        for (const auto& r : rows) keys.insert(keyOf(r));
        const MirrorResult m = self.store(rows, queuedBefore, !filtered);
        const QString head = QStringLiteral("refresh.%1 %2ms fetch=%3ms ").arg(type).arg(timer->elapsed()).arg(fetchMs);
        const QString counts = QStringLiteral("rows=%1 changed=%2").arg(rows.size()).arg(m.changed);
        if (filtered) {
            Perf::note(head + counts + QStringLiteral(" filtered"));
            return rows;
        }
        if (!page.complete) {
            audit(head + counts + QStringLiteral(" capped, not reconciled"));
            return rows;
        }
        if (rows.isEmpty() && !m.idsBefore.isEmpty()) {
            audit(head + QStringLiteral("local=%1 empty, not reconciled").arg(m.idsBefore.size()));
            return rows;
        }
        bool allFetched = true;
        for (const auto& id : m.idsBefore) allFetched = allFetched && keys.contains(id);
        if (allFetched) {
            Perf::note(head + counts + QStringLiteral(" unfiltered"));
            return rows;
        }
        // The rows the mirror held before and the server no longer has: the
        // store added only fetched rows, so no second read is needed.
        const QSet<QString> queued = queuedBefore + self.queuedRowIds(table);
        const QSet<QString> refused = self.refusedKeys();
        int dropped = 0;
        for (const QString& id : m.idsBefore) {
            if (keys.contains(id) || self.protectedKey(table, id, queued, refused)) continue;
            self.repo_.deleteRow(local, id);
            self.repo_.cache_.template remove<R>(id);
            ++dropped;
        }
        if (dropped > 0) emit self.repo_.events_.tableChanged(local.mirrorTable());
        audit(head + counts + QStringLiteral(" local=%1 dropped=%2 reconciled unfiltered").arg(m.idsBefore.size()).arg(dropped));
        return rows;
    });
}

template <class R>
QFuture<QList<R>> RemoteAuthoritative::refreshBounded(const Query& query, KeyOf<R> keyOf) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const auto& local = brick::sqliteMappings().get<R>();
    const QString table = brick::supabaseMappings().get<R>().backendTable();
    const QString type = local.recordType();
    const bool bound = isBound<R>(query);
    const QSet<QString> queuedBefore = queuedRowIds(table);
    QList<R> selected;
    if (bound) selected = repo_.getLocal<R>(query);
    // Every page of the selection: the server answers at most its row cap
    // to one request. A query with a row limit is asked once.
    QFuture<paged_read::Paged<R>> fetched;
    if (query.limit) {
        fetched = fetchRecords<R>(query).then([](const QList<R>& rows) { return paged_read::Paged<R>{rows, true}; });
    } else {
        fetched = paged_read::readAllById<R>(
            query, [self = *this](const Query& q) mutable { return self.fetchRecords<R>(q); }, keyOf,
            QStringLiteral("id"), true, kMaxPages);
    }
    return fetched.then([self = *this, timer, keyOf, table, type, bound, queuedBefore, selected](paged_read::Paged<R> page) mutable -> QFuture<QList<R>> {
        const qint64 fetchMs = timer->elapsed();
        QList<R> answer = std::move(page.rows);
        const MirrorResult m = self.mirror(answer, queuedBefore);
        const QString head = QStringLiteral("refreshBounded.%1 %2ms fetch=%3ms rows=%4 changed=%5 ")
                                 .arg(type).arg(timer->elapsed()).arg(fetchMs).arg(answer.size()).arg(m.changed);
        if (!bound) {
            Perf::note(head + QStringLiteral("not a bound, not reconciled"));
            return repository_detail::ready(answer);
        }
        const int n = int(selected.size());
        if (!page.complete) {
            audit(head + QStringLiteral("local=%1 capped, not reconciled").arg(n));
            return repository_detail::ready(answer);
        }
        if (answer.isEmpty() && n > 0) {
            audit(head + QStringLiteral("local=%1 empty, not reconciled").arg(n));
            return repository_detail::ready(answer);
        }
        QSet<QString> answered;
        for (const auto& r : answer) answered.insert(keyOf(r));
        const QSet<QString> queued = queuedBefore + self.queuedRowIds(table);
        const QSet<QString> refused = self.refusedKeys();
        QStringList candidates;
        for (const auto& r : selected) {
            const QString k = keyOf(r);
            if (!answered.contains(k) && !self.protectedKey(table, k, queued, refused)) candidates << k;
        }
        if (candidates.isEmpty()) {
            Perf::note(head + QStringLiteral("local=%1 reconciled").arg(n));
            return repository_detail::ready(answer);
        }
        if (candidates.size() > kMaxCandidates) {
            audit(head + QStringLiteral("local=%1 candidates=%2, not reconciled").arg(n).arg(candidates.size()));
            return repository_detail::ready(answer);
        }
        // Each chunk is asked for with a witness the server surely has; a
        // chunk answered without it proves nothing and removes nothing.
        auto c = std::make_shared<Confirm<R>>();
        c->candidates = candidates;
        c->witness = keyOf(answer.first());
        c->answer = answer;
        c->keyOf = keyOf;
        c->head = head;
        c->local = n;
        c->table = table;
        c->queuedBefore = queuedBefore;
        c->promise.start();
        auto done = c->promise.future();
        self.confirmFrom<R>(c, 0);
        return done;
    }).unwrap();
}

template <class R>
void RemoteAuthoritative::confirmFrom(std::shared_ptr<Confirm<R>> c, qsizetype from) {
    const auto& local = brick::sqliteMappings().get<R>();
    if (from >= c->candidates.size()) {
        const QSet<QString> queuedNow = queuedRowIds(c->table);
        const QSet<QString> refused = refusedKeys();
        int dropped = 0;
        for (const auto& k : c->candidates) {
            if (c->confirmed.contains(k) || protectedKey(c->table, k, queuedNow, refused)) continue;
            repo_.deleteRow(local, k);
            repo_.cache_.template remove<R>(k);
            ++dropped;
        }
        if (dropped > 0) emit repo_.events_.tableChanged(local.mirrorTable());
        audit(c->head + QStringLiteral("local=%1 candidates=%2 confirmed=%3 dropped=%4 reconciled")
                            .arg(c->local).arg(c->candidates.size()).arg(c->confirmed.size()).arg(dropped));
        c->promise.addResult(c->answer);
        c->promise.finish();
        return;
    }
    QVariantList ids;
    for (const auto& k : c->candidates.mid(from, kConfirmChunk)) ids << k;
    ids << c->witness;
    Query q;
    q.in(local.uniqueField(), ids);
    QFuture<QList<R>> f;
    try {
        f = fetchRecords<R>(q);
    } catch (...) {
        c->promise.setException(std::current_exception());
        c->promise.finish();
        return;
    }
    f.then([self = *this, c, from](QList<R> chunk) mutable {
         bool sawWitness = false;
         for (const auto& r : chunk) sawWitness = sawWitness || c->keyOf(r) == c->witness;
         if (!sawWitness) {
             audit(c->head + QStringLiteral("local=%1 candidates=%2 confirm empty, not reconciled")
                                 .arg(c->local).arg(c->candidates.size()));
             c->promise.addResult(c->answer);
             c->promise.finish();
             return;
         }
         self.mirror(chunk, c->queuedBefore);
         for (const auto& r : chunk) {
             if (c->keyOf(r) != c->witness) c->confirmed.insert(c->keyOf(r));
         }
         self.confirmFrom<R>(c, from + kConfirmChunk);
     }).onFailed([c] {
        c->promise.setException(std::current_exception());
        c->promise.finish();
    });
}

template <class R>
QList<R> RemoteAuthoritative::localWindow(const TimeWindow& window, KeyOf<R> keyOf) {
    QList<R> out;
    QSet<QString> seen;
    for (const Query& q : window.selections()) {
        for (R& r : repo_.getLocal<R>(q)) {
            const QString k = keyOf(r);
            if (seen.contains(k)) continue;
            seen.insert(k);
            out.append(std::move(r));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const R& a, const R& b) {
        return a.primaryKey.value_or(0) < b.primaryKey.value_or(0);
    });
    return out;
}

template <class R>
void RemoteAuthoritative::readSelections(std::shared_ptr<WindowRead<R>> w) {
    if (w->next >= w->selections.size()) {
        w->promise.addResult(paged_read::Paged<R>{std::move(w->rows), w->complete});
        w->promise.finish();
        return;
    }
    const Query q = w->selections[w->next++];
    QFuture<paged_read::Paged<R>> f;
    try {
        f = paged_read::readAllById<R>(
            q, [self = *this](const Query& page) mutable { return self.fetchRecords<R>(page); }, w->keyOf,
            QStringLiteral("id"), true, kMaxPages);
    } catch (...) {
        w->promise.setException(std::current_exception());
        w->promise.finish();
        return;
    }
    f.then([self = *this, w](paged_read::Paged<R> page) mutable {
         w->complete = w->complete && page.complete;
         for (auto& r : page.rows) {
             const QString k = w->keyOf(r);
             if (w->seen.contains(k)) continue;
             w->seen.insert(k);
             w->rows.append(std::move(r));
         }
         self.readSelections<R>(w);
     }).onFailed([w] {
        w->promise.setException(std::current_exception());
        w->promise.finish();
    });
}

template <class R>
QFuture<QList<R>> RemoteAuthoritative::refreshWindow(const TimeWindow& window, KeyOf<R> keyOf,
                                                     std::shared_ptr<bool> complete) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const auto& local = brick::sqliteMappings().get<R>();
    const QString table = brick::supabaseMappings().get<R>().backendTable();
    const QString type = local.recordType();
    const QSet<QString> queuedBefore = queuedRowIds(table);
    // What the mirror holds of the window before the read: the only rows a
    // reconciliation may remove.
    const QList<R> selected = localWindow<R>(window, keyOf);
    auto w = std::make_shared<WindowRead<R>>();
    w->selections = window.selections();
    w->keyOf = keyOf;
    w->promise.start();
    QFuture<paged_read::Paged<R>> fetched = w->promise.future();
    readSelections<R>(w);
    return fetched.then([self = *this, timer, keyOf, table, type, queuedBefore, selected, complete](paged_read::Paged<R> page) mutable -> QFuture<QList<R>> {
        const qint64 fetchMs = timer->elapsed();
        if (complete) *complete = page.complete;
        QList<R> answer = std::move(page.rows);
        const MirrorResult m = self.mirror(answer, queuedBefore);
        const QString head = QStringLiteral("refreshWindow.%1 %2ms fetch=%3ms rows=%4 changed=%5 ")
                                 .arg(type).arg(timer->elapsed()).arg(fetchMs).arg(answer.size()).arg(m.changed);
        const int n = int(selected.size());
        if (!page.complete) {
            audit(head + QStringLiteral("local=%1 capped, not reconciled").arg(n));
            return repository_detail::ready(answer);
        }
        if (answer.isEmpty() && n > 0) {
            audit(head + QStringLiteral("local=%1 empty, not reconciled").arg(n));
            return repository_detail::ready(answer);
        }
        QSet<QString> answered;
        for (const auto& r : answer) answered.insert(keyOf(r));
        const QSet<QString> queued = queuedBefore + self.queuedRowIds(table);
        const QSet<QString> refused = self.refusedKeys();
        QStringList candidates;
        for (const auto& r : selected) {
            const QString k = keyOf(r);
            if (!answered.contains(k) && !self.protectedKey(table, k, queued, refused)) candidates << k;
        }
        if (candidates.isEmpty()) {
            Perf::note(head + QStringLiteral("local=%1 reconciled").arg(n));
            return repository_detail::ready(answer);
        }
        if (candidates.size() > kMaxCandidates) {
            audit(head + QStringLiteral("local=%1 candidates=%2, not reconciled").arg(n).arg(candidates.size()));
            return repository_detail::ready(answer);
        }
        // A candidate the server still has (moved out of the window, say)
        // comes back by id and is mirrored; only the rest are removed.
        auto c = std::make_shared<Confirm<R>>();
        c->candidates = candidates;
        c->witness = keyOf(answer.first());
        c->answer = answer;
        c->keyOf = keyOf;
        c->head = head;
        c->local = n;
        c->table = table;
        c->queuedBefore = queuedBefore;
        c->promise.start();
        auto done = c->promise.future();
        self.confirmFrom<R>(c, 0);
        return done;
    }).unwrap();
}

template <class R>
QFuture<QList<R>> RemoteAuthoritative::refreshRows(const QStringList& ids) {
    if (ids.isEmpty()) return repository_detail::ready(QList<R>{});
    const QString table = brick::supabaseMappings().get<R>().backendTable();
    const QSet<QString> queuedBefore = queuedRowIds(table);
    Query q;
    const QString key = brick::sqliteMappings().get<R>().uniqueField();
    if (ids.size() == 1) {
        q.eq(key, ids.first());
    } else {
        q.in(key, QVariantList(ids.begin(), ids.end()));
    }
    return fetchRecords<R>(q).then([self = *this, queuedBefore](QList<R> rows) mutable {
        self.mirror(rows, queuedBefore);
        return rows;
    });
}

}  // namespace qrd
