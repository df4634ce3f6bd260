#pragma once
// A backend in memory for repository tests: rows per backend table, the
// writes it was handed, and switches that make reads or sends fail.
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/core/instant.h"
#include "app/core/offline_writes.h"
#include "app/core/reactive/futures.h"
#include "app/data/remote_provider.h"
#include "brick/record_adapter.h"

namespace qrd::fakes {

class FakeRemoteProvider final : public RemoteProvider {
public:
    QHash<QString, QList<QJsonObject>> rows;  // by backend table
    QList<QPair<QString, QJsonObject>> upserts;
    QList<WriteMode> modes;  // of each upsert
    struct Call {
        QString procedure;
        QJsonObject params;
        bool queued = false;  // through callQueued, behind the writes
    };
    QList<Call> calls;
    QJsonValue callAnswer;
    QList<QPair<QString, QVariant>> removes;
    int fetches = 0;
    QHash<QString, int> fetchesOf;              // by backend table
    QList<QPair<QString, Query>> queries;       // each read's table and query
    // When above 0, reads page as the server does: the rows after the
    // query's last "id", in id order, at most this many (or its limit).
    int pageCap = 0;
    bool failReads = false;
    bool failSends = false;
    bool refuseRemoves = false;
    // When set, every send is refused with this backend error.
    std::optional<BackendError> refuseWith;
    // Called as each send is handed over, to see what the mirror held then.
    std::function<void()> onSend;
    // Called as each read is answered, to change the world in between.
    std::function<void(const QString& table)> onFetch;
    // When set, a read answers only the rows its query selects, in its
    // order and up to its limit (and the backend's cap of maxRows).
    bool honourQueries = false;
    int maxRows = 1000;
    // When it gives an error for a read, that read fails with it.
    std::function<std::exception_ptr(const QString& table, const Query&)> failWith;
    // While set, reads wait in `heldReads` until the test answers them.
    bool holdReads = false;
    struct HeldRead {
        std::shared_ptr<QPromise<QList<QJsonObject>>> promise;
        QList<QJsonObject> rows;
    };
    QList<HeldRead> heldReads;
    // Answers the held read at index with the rows it would have had.
    void releaseRead(qsizetype index = 0) {
        HeldRead read = heldReads.takeAt(index);
        read.promise->addResult(read.rows);
        read.promise->finish();
    }
    // Answers every read held now, oldest first; reads held meanwhile wait on.
    int releaseReads() {
        QList<HeldRead> now = std::exchange(heldReads, {});
        for (auto& read : now) {
            read.promise->addResult(read.rows);
            read.promise->finish();
        }
        return int(now.size());
    }
    // The reads of one table.
    QList<Query> readsOf(const QString& table) const {
        QList<Query> out;
        for (const auto& [t, q] : queries) {
            if (t == table) out.append(q);
        }
        return out;
    }

    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) override {
        ++fetches;
        ++fetchesOf[adapter.backendTable()];
        queries.append({adapter.backendTable(), query});
        if (onFetch) onFetch(adapter.backendTable());
        if (failReads) return failed<QList<QJsonObject>>("The backend could not be reached.");
        if (failWith) {
            if (auto error = failWith(adapter.backendTable(), query)) return failedFuture<QList<QJsonObject>>(error);
        }
        const QList<QJsonObject> all = rows.value(adapter.backendTable());
        const QList<QJsonObject> answer = honourQueries ? select(adapter, all, query, maxRows)
                                          : pageCap > 0 ? page(all, query)
                                                        : all;
        if (holdReads) {
            auto p = std::make_shared<QPromise<QList<QJsonObject>>>();
            p->start();
            heldReads.append({p, answer});
            return p->future();
        }
        return done(answer);
    }
    // The rows a PostgREST server answers to the query: its conditions on
    // the fields' columns, its order, its limit.
    static QList<QJsonObject> select(const brick::AdapterBase& adapter, QList<QJsonObject> all, const Query& query,
                                     int cap = 1000) {
        auto column = [&adapter](const QString& field) {
            for (const auto& c : adapter.backendColumns()) {
                if (c.field == field) return c.column;
            }
            return field;
        };
        QList<QJsonObject> out;
        for (const auto& row : all) {
            bool keep = true;
            for (const auto& c : query.where) keep = keep && meets(row.value(column(c.field)), c);
            if (keep) out.append(row);
        }
        if (!query.orderBy.isEmpty()) {
            std::stable_sort(out.begin(), out.end(), [&](const QJsonObject& a, const QJsonObject& b) {
                for (const auto& o : query.orderBy) {
                    const int c = compare(a.value(column(o.field)), QVariant(b.value(column(o.field)).toVariant()));
                    if (c != 0) return o.ascending ? c < 0 : c > 0;
                }
                return false;
            });
        }
        const int limit = std::min(query.limit.value_or(cap), cap);
        return out.mid(0, limit);
    }
    QFuture<WriteOutcome> upsert(const brick::AdapterBase& adapter, const QJsonObject& row,
                                 WriteMode mode = WriteMode::upsert) override {
        upserts.append({adapter.backendTable(), row});
        modes.append(mode);
        if (onSend) onSend();
        if (holdSends) {
            auto p = std::make_shared<QPromise<WriteOutcome>>();
            p->start();
            heldSends.append(p);
            return p->future();
        }
        return done(outcome());
    }
    // While set, upserts wait in `heldSends`; releaseSend answers the oldest
    // with what the switches say at that moment.
    bool holdSends = false;
    QList<std::shared_ptr<QPromise<WriteOutcome>>> heldSends;
    void releaseSend() {
        auto p = heldSends.takeFirst();
        p->addResult(outcome());
        p->finish();
    }
    QFuture<WriteOutcome> remove(const brick::AdapterBase& adapter, const QVariant& key) override {
        removes.append({adapter.backendTable(), key});
        if (onSend) onSend();
        if (refuseRemoves && !refuseWith && !failSends) return done(WriteOutcome::queued());
        return done(outcome());
    }
    QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params) override {
        calls.append({procedure, params, false});
        if (refuseWith) return failedFuture<QJsonValue>(std::make_exception_ptr(*refuseWith));
        return done(callAnswer);
    }
    // Heard as a write is (see outcome()); taken, it answers callAnswer.
    QFuture<WriteOutcome> callQueued(const QString& procedure, const QJsonObject& params) override {
        calls.append({procedure, params, true});
        if (onSend) onSend();
        WriteOutcome o = outcome();
        if (o.wasTaken()) {
            o.status = 200;
            o.answer = callAnswer.isArray()    ? QJsonDocument(callAnswer.toArray()).toJson(QJsonDocument::Compact)
                       : callAnswer.isObject() ? QJsonDocument(callAnswer.toObject()).toJson(QJsonDocument::Compact)
                                               : QByteArray();
        }
        return done(o);
    }

private:
    // -1, 0 or 1: instants as instants, numbers as numbers, else as text.
    static int compare(const QJsonValue& value, const QVariant& against) {
        const QString a = value.toVariant().toString();
        const QString b = against.toString();
        if (value.isDouble()) {
            bool ok = false;
            const double d = b.toDouble(&ok);
            if (ok) return value.toDouble() < d ? -1 : (value.toDouble() > d ? 1 : 0);
        }
        const auto ia = Instant::parseIso(a);
        const auto ib = Instant::parseIso(b);
        if (ia && ib && a.contains(QLatin1Char('T')) && b.contains(QLatin1Char('T')))
            return *ia < *ib ? -1 : (*ib < *ia ? 1 : 0);
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    static bool meets(const QJsonValue& value, const Condition& c) {
        using Op = Condition::Op;
        const bool null = value.isNull() || value.isUndefined();
        switch (c.op) {
            case Op::isNull: return null;
            case Op::notNull: return !null;
            case Op::in: {
                for (const auto& v : c.value.toList()) {
                    if (!null && compare(value, v) == 0) return true;
                }
                return false;
            }
            default: break;
        }
        if (null) return false;
        const int r = compare(value, c.value);
        switch (c.op) {
            case Op::equals: return r == 0;
            case Op::notEquals: return r != 0;
            case Op::less: return r < 0;
            case Op::lessOrEqual: return r <= 0;
            case Op::greater: return r > 0;
            case Op::greaterOrEqual: return r >= 0;
            default: return false;
        }
    }

    QList<QJsonObject> page(QList<QJsonObject> all, const Query& query) const {
        std::sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value("id").toString() < b.value("id").toString();
        });
        QString after;
        for (const auto& c : query.where) {
            if (c.field == "id" && c.op == Condition::Op::greater) after = c.value.toString();
        }
        const int most = query.limit ? std::min(*query.limit, pageCap) : pageCap;
        QList<QJsonObject> out;
        for (const auto& r : all) {
            if (!after.isEmpty() && !(r.value("id").toString() > after)) continue;
            if (out.size() >= most) break;
            out.append(r);
        }
        return out;
    }
    // What a send hears under the switches.
    WriteOutcome outcome() const {
        if (refuseWith) {
            if (offline_writes::writeWasQueued(*refuseWith)) return WriteOutcome::queued();
            return WriteOutcome::refused(refuseWith->status(), refuseWith->code(), refuseWith->message(),
                                         refuseWith->details());
        }
        if (failSends) return WriteOutcome::queued();
        return WriteOutcome::taken(201);
    }
    template <class T>
    static QFuture<T> done(T value) {
        return readyFuture(std::move(value));
    }
    template <class T>
    static QFuture<T> failed(const char* message) {
        return failedFuture<T>(std::make_exception_ptr(std::runtime_error(message)));
    }
};

}  // namespace qrd::fakes
