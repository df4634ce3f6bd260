#pragma once
// The tracker's seam to its data: the mirror's rows, the refreshes that bring
// the server's rows into the mirror, the plan and target writes, the writes
// still waiting to be sent, and the month's actual production, which the
// backend sums and the mirror never holds.
//
//   const QList<Material> streams = store.local<Material>(bySite);
//   store.pullBounded<ProductionPlan>(planQuery).then(...);
//   store.savePlan(row, true).then(...);   // a new row: sent as an insert
#include <QDate>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "app/data/query.h"
#include "app/records/material.h"
#include "app/records/production_plan.h"
#include "app/records/production_plan_target.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/site_factors.h"

namespace qrd {

// Names a record type to an operation of the store.
template <class R>
struct Rows {};

// Every read and refresh is of one of the tracker's six record types; the
// templates below pick the operation of the type. Rows are keyed by their id.
class TrackerStore {
public:
    virtual ~TrackerStore() = default;

    // The mirror's rows the query selects; the server is not asked.
    template <class R>
    QList<R> local(const Query& query = {}) {
        return readLocal(Rows<R>{}, query);
    }
    // The server's whole table, mirrored; mirror rows the server no longer
    // has are removed unless a write of them waits to be sent.
    template <class R>
    QFuture<QList<R>> pull() {
        return refreshAll(Rows<R>{});
    }
    // The server's rows the query selects, mirrored. A query with a date
    // range removes nothing from the mirror.
    template <class R>
    QFuture<QList<R>> pullBounded(const Query& query) {
        return refreshWithin(Rows<R>{}, query);
    }
    // The ids of the type's rows whose writes wait in the offline queue.
    template <class R>
    QSet<QString> queuedIds() {
        return queuedIdsOf(Rows<R>{});
    }

    // The tracker's plan and target writes waiting in the offline queue.
    virtual int queued() = 0;
    // Stores the row and sends it: as an insert when it is new, else merged on
    // its id. A write the offline queue keeps completes; a refusal fails the
    // future with the backend's code and message.
    virtual QFuture<void> saveTarget(const ProductionPlanTarget& row, bool isNew) = 0;
    virtual QFuture<void> savePlan(const ProductionPlan& row, bool isNew) = 0;
    // The month's actual production of the site, one row a stream and day
    // ("material_id", "day", "actual_bcm"), straight from the backend;
    // failures reach the caller.
    virtual QFuture<QList<QVariantMap>> monthRows(const QString& siteId, const QDate& month) = 0;

protected:
    virtual QList<Site> readLocal(Rows<Site>, const Query& query) = 0;
    virtual QList<Material> readLocal(Rows<Material>, const Query& query) = 0;
    virtual QList<SiteFactors> readLocal(Rows<SiteFactors>, const Query& query) = 0;
    virtual QList<ProductionPlan> readLocal(Rows<ProductionPlan>, const Query& query) = 0;
    virtual QList<ProductionPlanTarget> readLocal(Rows<ProductionPlanTarget>, const Query& query) = 0;
    virtual QList<Shift> readLocal(Rows<Shift>, const Query& query) = 0;

    virtual QFuture<QList<Site>> refreshAll(Rows<Site>) = 0;
    virtual QFuture<QList<Material>> refreshAll(Rows<Material>) = 0;
    virtual QFuture<QList<SiteFactors>> refreshAll(Rows<SiteFactors>) = 0;

    virtual QFuture<QList<ProductionPlan>> refreshWithin(Rows<ProductionPlan>, const Query& query) = 0;
    virtual QFuture<QList<ProductionPlanTarget>> refreshWithin(Rows<ProductionPlanTarget>, const Query& query) = 0;
    virtual QFuture<QList<Shift>> refreshWithin(Rows<Shift>, const Query& query) = 0;

    virtual QSet<QString> queuedIdsOf(Rows<ProductionPlan>) = 0;
    virtual QSet<QString> queuedIdsOf(Rows<ProductionPlanTarget>) = 0;
};

// Through the configured offline-first repository; holds nothing. Every
// operation throws (or fails its future with) a StateError while no
// repository is configured.
class BrickTrackerStore : public TrackerStore {
public:
    static constexpr const char* kNotConfigured =
        "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.";
    static inline const QString kMonthProcedure = QStringLiteral("tracker_stream_month");

    // "p_period": the month's first day from the date's own fields, as
    // yyyy-mm-dd, whatever the computer's zone.
    static QString periodOf(const QDate& month);

    int queued() override;
    QFuture<void> saveTarget(const ProductionPlanTarget& row, bool isNew) override;
    QFuture<void> savePlan(const ProductionPlan& row, bool isNew) override;
    QFuture<QList<QVariantMap>> monthRows(const QString& siteId, const QDate& month) override;

protected:
    QList<Site> readLocal(Rows<Site>, const Query& query) override;
    QList<Material> readLocal(Rows<Material>, const Query& query) override;
    QList<SiteFactors> readLocal(Rows<SiteFactors>, const Query& query) override;
    QList<ProductionPlan> readLocal(Rows<ProductionPlan>, const Query& query) override;
    QList<ProductionPlanTarget> readLocal(Rows<ProductionPlanTarget>, const Query& query) override;
    QList<Shift> readLocal(Rows<Shift>, const Query& query) override;

    QFuture<QList<Site>> refreshAll(Rows<Site>) override;
    QFuture<QList<Material>> refreshAll(Rows<Material>) override;
    QFuture<QList<SiteFactors>> refreshAll(Rows<SiteFactors>) override;

    QFuture<QList<ProductionPlan>> refreshWithin(Rows<ProductionPlan>, const Query& query) override;
    QFuture<QList<ProductionPlanTarget>> refreshWithin(Rows<ProductionPlanTarget>, const Query& query) override;
    QFuture<QList<Shift>> refreshWithin(Rows<Shift>, const Query& query) override;

    QSet<QString> queuedIdsOf(Rows<ProductionPlan>) override;
    QSet<QString> queuedIdsOf(Rows<ProductionPlanTarget>) override;
};

}  // namespace qrd
