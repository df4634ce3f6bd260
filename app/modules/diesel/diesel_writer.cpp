/*
 * Carries the diesel page's reads and writes to the app repository. Writes share one upsert
 * helper, whose mode decides whether an existing row may be replaced; reads come from the local
 * mirror. The refreshes fetch one record type after another, each step starting when the one
 * before has finished, and a failed step fails the whole future. Exceptions thrown while a write
 * or refresh is being started become failed futures, so its caller handles errors in one place.
 */
#include "app/modules/diesel/diesel_writer.h"

#include "app/core/reactive/futures.h"
#include "app/data/app_repository.h"
#include "app/data/query.h"
#include "app/data/remote_authoritative.h"

namespace qrd {

namespace {

// Upserts through the configured repository: taken or kept in the queue, the
// write is done; a refusal fails the future with the backend's code and
// message.
template <class R>
QFuture<R> send(const R& record, WriteMode mode) {
    try {
        return AppRepository::instance().upsert(record, mode);
    } catch (...) {
        return failedFuture<R>(std::current_exception());
    }
}

template <class R>
QList<R> bySite(const QString& siteId) {
    Query q;
    q.eq(QStringLiteral("siteId"), siteId);
    return AppRepository::instance().getLocal<R>(q);
}

template <class R>
QFuture<void> refreshAll(RemoteAuthoritative& remote) {
    // The fetched rows are dropped and only completion is passed on, since the page reads them
    // from the mirror.
    return remote.refresh<R>([](const R& r) { return r.id; }).then([](const QList<R>&) {});
}

}  // namespace

QFuture<DieselMovement> BrickDieselWriter::movement(const DieselMovement& movement) {
    // The void mark alone picks the mode: a fill that is not voided goes out as an insert even if
    // its id was filed before.
    return send(movement, movement.isVoided() ? WriteMode::upsert : WriteMode::insertOnly);
}

QFuture<DieselSheet> BrickDieselWriter::sheet(const DieselSheet& sheet) { return send(sheet, WriteMode::upsert); }

bool BrickDieselReader::available() const { return AppRepository::isConfigured(); }

QList<Site> BrickDieselReader::sites() { return AppRepository::instance().getLocal<Site>(); }

QList<AppUser> BrickDieselReader::users() { return AppRepository::instance().getLocal<AppUser>(); }

QList<UserSite> BrickDieselReader::userSites() { return AppRepository::instance().getLocal<UserSite>(); }

DieselSiteRows BrickDieselReader::siteRows(const QString& siteId) {
    DieselSiteRows rows;
    rows.tanks = bySite<DieselTank>(siteId);
    rows.machines = bySite<Machine>(siteId);
    rows.shifts = bySite<Shift>(siteId);
    rows.sheets = bySite<DieselSheet>(siteId);
    rows.movements = bySite<DieselMovement>(siteId);
    return rows;
}

std::optional<Device> BrickDieselReader::deviceByUuid(const QString& deviceUuid) {
    Query q;
    q.eq(QStringLiteral("deviceUuid"), deviceUuid);
    const QList<Device> found = AppRepository::instance().getLocal<Device>(q);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

QSet<QString> BrickDieselReader::queued(const QString& table) {
    return RemoteAuthoritative(AppRepository::instance()).queuedRowIds(table);
}

QFuture<void> BrickDieselReader::refreshShared() {
    try {
        RemoteAuthoritative remote(AppRepository::instance());
        // Each step returns a future of its own; unwrap() flattens it, so the next step waits for
        // the refresh itself and not just for its start.
        return refreshAll<Site>(remote)
            .then([remote]() mutable { return refreshAll<AppUser>(remote); })
            .unwrap()
            .then([remote]() mutable { return refreshAll<UserSite>(remote); })
            .unwrap();
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
}

QFuture<void> BrickDieselReader::refreshSite(const QString& siteId) {
    try {
        RemoteAuthoritative remote(AppRepository::instance());
        Query q;
        q.eq(QStringLiteral("siteId"), siteId);
        // The pointer argument is never read: it only tells the template lambda which record type
        // to fetch. `remote` and `q` are captured by value because the chain runs on after this
        // function has returned.
        auto bounded = [remote, q]<class R>(R*) mutable {
            return remote.refreshBounded<R>(q, [](const R& r) { return r.id; }).then([](const QList<R>&) {});
        };
        auto filtered = [remote, q]<class R>(R*) mutable {
            return remote.refresh<R>([](const R& r) { return r.id; }, QStringLiteral("id"), q).then([](const QList<R>&) {});
        };
        return bounded(static_cast<DieselTank*>(nullptr))
            .then([bounded]() mutable { return bounded(static_cast<DieselSheet*>(nullptr)); })
            .unwrap()
            .then([bounded]() mutable { return bounded(static_cast<DieselMovement*>(nullptr)); })
            .unwrap()
            .then([filtered]() mutable { return filtered(static_cast<Machine*>(nullptr)); })
            .unwrap()
            .then([filtered]() mutable { return filtered(static_cast<Shift*>(nullptr)); })
            .unwrap();
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
}

}  // namespace qrd
