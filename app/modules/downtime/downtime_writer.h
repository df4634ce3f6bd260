#pragma once
// The downtime page's two seams to the platform: the writer that stores
// stops through the offline-first repository, and the reader that asks the
// backend straight for a site's open stops and for stops by id. Plus the
// reconciliation of a site's open stops with the server, which the downtime
// and machine-hours controllers both run.
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/core/offline_writes.h"
#include "app/records/downtime.h"

namespace qrd {

class RemoteProvider;
struct Query;

// Stores stops. Each operation stores the stop in the mirror and answers what
// became of its backend write: taken, kept in the queue (which counts as
// done), or refused with the backend's code and message. The future fails
// only when the write could not be handed over at all.
class DowntimeWriter {
public:
    virtual ~DowntimeWriter() = default;
    // A new stop: the backend write is a plain insert, so an id the server
    // already holds is refused (23505) and never overwritten.
    virtual QFuture<WriteOutcome> insert(const Downtime& stop) = 0;
    // A changed stop (resumed, corrected, voided): insert or replace by id.
    virtual QFuture<WriteOutcome> update(const Downtime& stop) = 0;
};

// Through the configured repository. Stateless.
class BrickDowntimeWriter final : public DowntimeWriter {
public:
    static constexpr const char* kNotConfigured =
        "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.";

    QFuture<WriteOutcome> insert(const Downtime& stop) override;
    QFuture<WriteOutcome> update(const Downtime& stop) override;
};

// Reads stops from the backend, never through the mirror.
class OpenStopReader {
public:
    virtual ~OpenStopReader() = default;
    // The stops with these ids that the server holds; none asked, none read.
    virtual QFuture<QList<Downtime>> byIds(const QStringList& ids) = 0;
    // The site's stops that are neither resumed nor voided on the server.
    virtual QFuture<QList<Downtime>> liveOpenAt(const QString& siteId) = 0;
};

// Over the repository's backend provider.
class SupabaseOpenStopReader final : public OpenStopReader {
public:
    // The most ids one request names.
    static constexpr int kBatch = 100;

    explicit SupabaseOpenStopReader(RemoteProvider& provider) : provider_(provider) {}

    QFuture<QList<Downtime>> byIds(const QStringList& ids) override;
    QFuture<QList<Downtime>> liveOpenAt(const QString& siteId) override;

private:
    RemoteProvider& provider_;
};

namespace downtime_controller {

using LocalStops = std::function<QFuture<QList<Downtime>>()>;
using QueuedIds = std::function<QFuture<QSet<QString>>()>;
using StoreStops = std::function<QFuture<void>(const QList<Downtime>&)>;

// The stops a query selects, read straight from the backend.
QFuture<QList<Downtime>> fetchStops(RemoteProvider& provider, const Query& query);

// The ids in consecutive batches of at most `size`, in order.
QList<QStringList> batches(const QStringList& ids, int size);

// Brings the mirror's open stops of the site in line with the server. Reads
// the queued ids, the local stops and the server's open stops of the site,
// in that order; re-reads by id (batches of 100) the stops held open here
// that the server no longer lists as open and that have no queued write;
// reads the queued ids again; and hands the server copies of every stop
// whose id is queued in neither read to `store` (not called when none is
// left). Completes with what it stored. Any failure ends it, with nothing
// stored when a read failed.
QFuture<QList<Downtime>> syncOpenStops(LocalStops localRead, QueuedIds queuedRead,
                                       std::shared_ptr<OpenStopReader> reader, const QString& siteId,
                                       StoreStops store);

}  // namespace downtime_controller

}  // namespace qrd
