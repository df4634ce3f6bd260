/*
 * Stores stops through the app repository, reads them straight from the backend, and reconciles a
 * site's open stops with the server. The writer's two methods meet in store and differ just in the
 * write mode; the reader's two build queries and meet in readStops. syncOpenStops is a chain of
 * futures over the callbacks and the reader its caller gives, with one shared SyncRun carrying the
 * state from step to step. Failures travel in the returned future.
 */
#include "app/modules/downtime/downtime_writer.h"

#include <QJsonObject>

#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/query.h"
#include "app/data/remote_provider.h"
#include "brick/registry.h"

namespace qrd {

namespace {

// Checks for a configured repository before touching instance(), so that case ends as a failed
// future carrying a StateError. The continuation runs just on success and keeps the outcome alone.
QFuture<WriteOutcome> store(const Downtime& stop, WriteMode mode) {
    if (!AppRepository::isConfigured()) {
        return failedFuture<WriteOutcome>(std::make_exception_ptr(StateError(BrickDowntimeWriter::kNotConfigured)));
    }
    try {
        return AppRepository::instance().write(stop, mode).then([](const Written<Downtime>& w) { return w.outcome; });
    } catch (...) {
        // Turns a throw during the hand-over into the same kind of failure as one that comes
        // later, so callers have one path to handle.
        return failedFuture<WriteOutcome>(std::current_exception());
    }
}

const brick::RecordAdapter<Downtime>& adapter() { return brick::supabaseMappings().get<Downtime>(); }

// Maps the rows through the Downtime adapter in the order received; a row the adapter throws on
// fails the whole read.
QFuture<QList<Downtime>> readStops(RemoteProvider& provider, const Query& query) {
    try {
        return provider.fetch(adapter(), query).then([](const QList<QJsonObject>& rows) {
            QList<Downtime> out;
            out.reserve(rows.size());
            for (const auto& row : rows) out.append(adapter().fromSupabase(row));
            return out;
        });
    } catch (...) {
        return failedFuture<QList<Downtime>>(std::current_exception());
    }
}

using ReadBatch = std::function<QFuture<QList<Downtime>>(const QStringList&)>;

// Reads the batches from the i-th on with `read`, each awaited before the
// next, and adds what each gives to `found`.
QFuture<QList<Downtime>> readInTurn(QList<QStringList> parts, qsizetype i, ReadBatch read,
                                    std::shared_ptr<QList<Downtime>> found) {
    // Past the last batch the sum so far is the answer, so an empty list of batches completes
    // without a call to read.
    if (i >= parts.size()) return readyFuture(*found);
    return read(parts[i])
        .then([parts, i, read, found](const QList<Downtime>& rows) {
            *found += rows;
            // The next batch starts inside this one's continuation, and unwrap flattens the nested
            // future. When a batch fails the continuation is skipped, so the later ones are not
            // asked for.
            return readInTurn(parts, i + 1, read, found);
        })
        .unwrap();
}

// Every stop the batches of ids give, read one batch after the other.
QFuture<QList<Downtime>> readBatches(const QStringList& ids, ReadBatch read) {
    return readInTurn(downtime_controller::batches(ids, SupabaseOpenStopReader::kBatch), 0, std::move(read),
                      std::make_shared<QList<Downtime>>());
}

}  // namespace

QFuture<WriteOutcome> BrickDowntimeWriter::insert(const Downtime& stop) { return store(stop, WriteMode::insertOnly); }

QFuture<WriteOutcome> BrickDowntimeWriter::update(const Downtime& stop) { return store(stop, WriteMode::upsert); }

QFuture<QList<Downtime>> SupabaseOpenStopReader::liveOpenAt(const QString& siteId) {
    Query q;
    // A stop leaves this list by being resumed (resumedAt) or voided (endDate), so both must be
    // null.
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(QStringLiteral("resumedAt"), Condition::Op::isNull)
        .where_(QStringLiteral("endDate"), Condition::Op::isNull);
    return readStops(provider_, q);
}

// The batch callback binds the provider, not this reader, so later batches do not need the reader
// to exist; the provider must outlive them.
QFuture<QList<Downtime>> SupabaseOpenStopReader::byIds(const QStringList& ids) {
    if (ids.isEmpty()) return readyFuture(QList<Downtime>{});
    // A longer list than one request should name is read batch by batch.
    return readBatches(ids, [&provider = provider_](const QStringList& part) {
        QVariantList values;
        for (const auto& id : part) values << id;
        Query q;
        q.in(QStringLiteral("id"), values);
        return readStops(provider, q);
    });
}

namespace downtime_controller {

QFuture<QList<Downtime>> fetchStops(RemoteProvider& provider, const Query& query) { return readStops(provider, query); }

// size must be above zero, since the loop advances by it. The last batch may be short: 5 ids by 2
// give 2, 2 and 1.
QList<QStringList> batches(const QStringList& ids, int size) {
    QList<QStringList> out;
    for (qsizetype i = 0; i < ids.size(); i += size) out.append(ids.mid(i, size));
    return out;
}

namespace {

// What the steps of one sync share, kept alive by the continuations that hold it. result changes
// its meaning on the way: first the local stops, then the server's open ones, then those with the
// re-read ones added.
struct SyncRun {
    LocalStops localRead;
    QueuedIds queuedRead;
    std::shared_ptr<OpenStopReader> reader;
    QString siteId;
    StoreStops store;
    QSet<QString> queued;
    QList<Downtime> result;
};

}  // namespace

// For example, with A, B and C open here, B queued and the server listing A and D, just C is
// re-read; if D is queued meanwhile, A and C are stored.
QFuture<QList<Downtime>> syncOpenStops(LocalStops localRead, QueuedIds queuedRead,
                                       std::shared_ptr<OpenStopReader> reader, const QString& siteId,
                                       StoreStops store) {
    auto run = std::make_shared<SyncRun>();
    run->localRead = std::move(localRead);
    run->queuedRead = std::move(queuedRead);
    run->reader = std::move(reader);
    run->siteId = siteId;
    run->store = std::move(store);
    QFuture<QSet<QString>> first;
    try {
        // This first call runs outside any continuation, so a throw from it has to be caught here;
        // in the later steps then does that.
        first = run->queuedRead();
    } catch (...) {
        return failedFuture<QList<Downtime>>(std::current_exception());
    }
    return first
        .then([run](const QSet<QString>& queued) {
            // Kept from before the server is asked: a write that leaves the queue during the reads
            // still counts as queued, as the server's answer may be older than it.
            run->queued = queued;
            return run->localRead();
        })
        .unwrap()
        .then([run](const QList<Downtime>& local) {
            run->result = local;  // until the server's open stops are in
            return run->reader->liveOpenAt(run->siteId);
        })
        .unwrap()
        .then([run](const QList<Downtime>& open) {
            QSet<QString> liveIds;
            for (const auto& s : open) liveIds.insert(s.id);
            // Absence from the server's list says just that the stop is not open there; the copy
            // read by id tells what became of it.
            QStringList missing;
            for (const auto& s : run->result) {
                if (s.siteId != run->siteId || !s.isOpen()) continue;
                if (liveIds.contains(s.id) || run->queued.contains(s.id)) continue;
                missing << s.id;
            }
            run->result = open;
            // byIds of each batch of missing ids, one after the other.
            return readBatches(missing, [reader = run->reader](const QStringList& part) { return reader->byIds(part); });
        })
        .unwrap()
        .then([run](const QList<Downtime>& reread) {
            run->result += reread;
            return run->queuedRead();
        })
        .unwrap()
        .then([run](const QSet<QString>& again) -> QFuture<QList<Downtime>> {
            // A write queued while the server was read is not undone by its copy.
            const QSet<QString> queued = run->queued + again;
            QList<Downtime> kept;
            for (const auto& s : run->result) {
                if (!queued.contains(s.id)) kept.append(s);
            }
            if (kept.isEmpty()) return readyFuture(kept);
            // store's future carries no value, so the list is captured and handed on once storing
            // is done.
            return run->store(kept).then([kept] { return kept; });
        })
        .unwrap();
}

}  // namespace downtime_controller

}  // namespace qrd
