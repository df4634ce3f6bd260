/*
 * Connects the tracker to the offline-first repository: local reads come from the mirror,
 * refreshes go through RemoteAuthoritative, and plan and target writes go through the repository's
 * write call. The class methods are thin overloads that choose a record type, while the templates
 * above them do the work once for all types. Asynchronous calls are wrapped in futureOfCall, and a
 * write that ended up in the offline queue is turned into success before the caller sees it. Month
 * production takes its own path, a backend procedure whose JSON answer is unpacked into maps and
 * not stored here.
 */
#include "app/modules/tracker/tracker_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>

#include "app/core/offline_writes.h"
#include "app/core/reactive/future_of_call.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "brick/registry.h"

namespace qrd {

namespace {

// Handed to both refreshes as the key function, which is how they tell one row from another.
template <class R>
QString idOf(const R& row) {
    return row.id;
}

// The queue is asked by backend table name, so the name is taken from the mapping of the record
// type.
template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

// The configured repository; a StateError with the sentence above without one.
AppRepository& repository() { return AppRepository::instance(); }

template <class R>
QList<R> localOf(const Query& query) {
    return repository().getLocal<R>(query);
}

template <class R>
QFuture<QList<R>> wholeTable() {
    return futureOfCall([] { return RemoteAuthoritative(repository()).refresh<R>(idOf<R>); });
}

// The query is captured by reference, so the callable has to run before this function returns; a
// deferred run would need a copy.
template <class R>
QFuture<QList<R>> within(const Query& query) {
    return futureOfCall([&query] { return RemoteAuthoritative(repository()).refreshBounded<R>(query, idOf<R>); });
}

template <class R>
QSet<QString> queuedOf() {
    return RemoteAuthoritative(repository()).queuedRowIds(tableOf<R>());
}

// A write the queue kept counts as done; the server's refusal reaches the
// caller with its code and message.
template <class R>
QFuture<void> save(const R& row, bool isNew) {
    // A new row goes out as insertOnly, any other as upsert. A refusal arrives as an outcome and
    // not as an exception, so it is thrown here to fail the future.
    return futureOfCall([&row, isNew] {
               return repository()
                   .write(row, isNew ? WriteMode::insertOnly : WriteMode::upsert)
                   .then([](const Written<R>& written) {
                       if (written.outcome.wasRefused()) throw written.outcome.error();
                   });
           })
        .onFailed([](const std::exception& e) {
            // The bare rethrow keeps the original exception with its type; swallowing it completes
            // the future normally.
            if (!offline_writes::writeWasQueued(e)) throw;
        });
}

}  // namespace

// Pads each part with zeros: 1 March 2026 gives "2026-03-01". The day is written as it stands, so
// the caller passes the first of the month.
QString BrickTrackerStore::periodOf(const QDate& month) {
    return QStringLiteral("%1-%2-%3")
        .arg(month.year(), 4, 10, QLatin1Char('0'))
        .arg(month.month(), 2, 10, QLatin1Char('0'))
        .arg(month.day(), 2, 10, QLatin1Char('0'));
}

// Counts distinct row ids, so a row with several waiting writes counts once.
int BrickTrackerStore::queued() {
    // The tracker's own writes: on a computer the planner shares with a clerk
    // the clerk's queued captures are no changes of the plan.
    return int(queuedOf<ProductionPlan>().size() + queuedOf<ProductionPlanTarget>().size());
}

QFuture<void> BrickTrackerStore::saveTarget(const ProductionPlanTarget& row, bool isNew) { return save(row, isNew); }

QFuture<void> BrickTrackerStore::savePlan(const ProductionPlan& row, bool isNew) { return save(row, isNew); }

// An answer that is not an array fails the future. An empty array gives an empty list, and an
// element that is not an object becomes an empty map.
QFuture<QList<QVariantMap>> BrickTrackerStore::monthRows(const QString& siteId, const QDate& month) {
    return futureOfCall([&] {
        const QJsonObject params{{QStringLiteral("p_site"), siteId}, {QStringLiteral("p_period"), periodOf(month)}};
        return repository().call(kMonthProcedure, params).then([](const QJsonValue& answer) {
            if (!answer.isArray()) {
                throw std::runtime_error("The month's production came back in a form this program does not read.");
            }
            QList<QVariantMap> rows;
            const QJsonArray list = answer.toArray();
            rows.reserve(list.size());
            for (const auto& element : list) rows.append(element.toObject().toVariantMap());
            return rows;
        });
    });
}

// The empty Rows tag picks the overload, since a virtual function cannot be a template.
QList<Site> BrickTrackerStore::readLocal(Rows<Site>, const Query& query) { return localOf<Site>(query); }
QList<Material> BrickTrackerStore::readLocal(Rows<Material>, const Query& query) { return localOf<Material>(query); }
QList<SiteFactors> BrickTrackerStore::readLocal(Rows<SiteFactors>, const Query& query) {
    return localOf<SiteFactors>(query);
}
QList<ProductionPlan> BrickTrackerStore::readLocal(Rows<ProductionPlan>, const Query& query) {
    return localOf<ProductionPlan>(query);
}
QList<ProductionPlanTarget> BrickTrackerStore::readLocal(Rows<ProductionPlanTarget>, const Query& query) {
    return localOf<ProductionPlanTarget>(query);
}
QList<Shift> BrickTrackerStore::readLocal(Rows<Shift>, const Query& query) { return localOf<Shift>(query); }

QFuture<QList<Site>> BrickTrackerStore::refreshAll(Rows<Site>) { return wholeTable<Site>(); }
QFuture<QList<Material>> BrickTrackerStore::refreshAll(Rows<Material>) { return wholeTable<Material>(); }
QFuture<QList<SiteFactors>> BrickTrackerStore::refreshAll(Rows<SiteFactors>) { return wholeTable<SiteFactors>(); }

// Plans, targets and shifts are refreshed by query, unlike the three types above, which are
// fetched whole.
QFuture<QList<ProductionPlan>> BrickTrackerStore::refreshWithin(Rows<ProductionPlan>, const Query& query) {
    return within<ProductionPlan>(query);
}
QFuture<QList<ProductionPlanTarget>> BrickTrackerStore::refreshWithin(Rows<ProductionPlanTarget>,
                                                                       const Query& query) {
    return within<ProductionPlanTarget>(query);
}
QFuture<QList<Shift>> BrickTrackerStore::refreshWithin(Rows<Shift>, const Query& query) { return within<Shift>(query); }

QSet<QString> BrickTrackerStore::queuedIdsOf(Rows<ProductionPlan>) { return queuedOf<ProductionPlan>(); }
QSet<QString> BrickTrackerStore::queuedIdsOf(Rows<ProductionPlanTarget>) { return queuedOf<ProductionPlanTarget>(); }

}  // namespace qrd
