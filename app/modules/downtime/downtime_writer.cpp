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

QFuture<Downtime> store(const Downtime& stop, WriteMode mode) {
    if (!AppRepository::isConfigured()) {
        return failedFuture<Downtime>(std::make_exception_ptr(StateError(BrickDowntimeWriter::kNotConfigured)));
    }
    try {
        return AppRepository::instance().upsert(stop, mode);
    } catch (...) {
        return failedFuture<Downtime>(std::current_exception());
    }
}

const brick::RecordAdapter<Downtime>& adapter() { return brick::supabaseMappings().get<Downtime>(); }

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

}  // namespace

QFuture<Downtime> BrickDowntimeWriter::insert(const Downtime& stop) { return store(stop, WriteMode::insertOnly); }

QFuture<Downtime> BrickDowntimeWriter::update(const Downtime& stop) { return store(stop, WriteMode::upsert); }

QFuture<QList<Downtime>> SupabaseOpenStopReader::liveOpenAt(const QString& siteId) {
    Query q;
    q.eq(QStringLiteral("siteId"), siteId)
        .where_(QStringLiteral("resumedAt"), Condition::Op::isNull)
        .where_(QStringLiteral("endDate"), Condition::Op::isNull);
    return readStops(provider_, q);
}

QFuture<QList<Downtime>> SupabaseOpenStopReader::byIds(const QStringList& ids) {
    if (ids.isEmpty()) return readyFuture(QList<Downtime>{});
    // A longer list than one request should name is read batch by batch.
    const QList<QStringList> parts = downtime_controller::batches(ids, kBatch);
    auto found = std::make_shared<QList<Downtime>>();
    // Sequential reads, each awaited before the next.
    struct Step {
        static QFuture<QList<Downtime>> run(RemoteProvider& provider, QList<QStringList> parts, qsizetype i,
                                            std::shared_ptr<QList<Downtime>> found) {
            if (i >= parts.size()) return readyFuture(*found);
            QVariantList values;
            for (const auto& id : parts[i]) values << id;
            Query q;
            q.in(QStringLiteral("id"), values);
            return readStops(provider, q)
                .then([&provider, parts, i, found](const QList<Downtime>& got) {
                    *found += got;
                    return run(provider, parts, i + 1, found);
                })
                .unwrap();
        }
    };
    return Step::run(provider_, parts, 0, found);
}

namespace downtime_controller {

QFuture<QList<Downtime>> fetchStops(RemoteProvider& provider, const Query& query) { return readStops(provider, query); }

QList<QStringList> batches(const QStringList& ids, int size) {
    QList<QStringList> out;
    for (qsizetype i = 0; i < ids.size(); i += size) out.append(ids.mid(i, size));
    return out;
}

namespace {

struct SyncRun {
    LocalStops localRead;
    QueuedIds queuedRead;
    std::shared_ptr<OpenStopReader> reader;
    QString siteId;
    StoreStops store;
    QSet<QString> queued;
    QList<QStringList> missing;
    QList<Downtime> result;
};

// byIds of each batch of missing ids, one after the other.
QFuture<void> readMissing(std::shared_ptr<SyncRun> run, qsizetype i) {
    if (i >= run->missing.size()) return readyFuture();
    return run->reader->byIds(run->missing[i])
        .then([run, i](const QList<Downtime>& got) {
            run->result += got;
            return readMissing(run, i + 1);
        })
        .unwrap();
}

}  // namespace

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
        first = run->queuedRead();
    } catch (...) {
        return failedFuture<QList<Downtime>>(std::current_exception());
    }
    return first
        .then([run](const QSet<QString>& queued) {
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
            QStringList missing;
            for (const auto& s : run->result) {
                if (s.siteId != run->siteId || !s.isOpen()) continue;
                if (liveIds.contains(s.id) || run->queued.contains(s.id)) continue;
                missing << s.id;
            }
            run->result = open;
            run->missing = batches(missing, SupabaseOpenStopReader::kBatch);
            return readMissing(run, 0);
        })
        .unwrap()
        .then([run] { return run->queuedRead(); })
        .unwrap()
        .then([run](const QSet<QString>& again) -> QFuture<QList<Downtime>> {
            // A write queued while the server was read is not undone by its copy.
            const QSet<QString> queued = run->queued + again;
            QList<Downtime> kept;
            for (const auto& s : run->result) {
                if (!queued.contains(s.id)) kept.append(s);
            }
            if (kept.isEmpty()) return readyFuture(kept);
            return run->store(kept).then([kept] { return kept; });
        })
        .unwrap();
}

}  // namespace downtime_controller

}  // namespace qrd
