#pragma once
// A tracker store whose server the test plays: reads of the mirror go to the
// real mirror (the repository the test configured), while refreshes answer
// the rows the test put "on the server" (and mirror them, as a refresh does),
// and the month's actuals, the saves and the queued count are scripted.
#include <QDate>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/core/reactive/futures.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/tracker/tracker_store.h"

namespace qrd::fakes {

class FakeTrackerStore final : public BrickTrackerStore {
public:
    // ---- the server's rows -------------------------------------------------------
    QList<Site> sites;
    QList<Material> materials;
    QList<SiteFactors> factors;
    QList<ProductionPlan> plans;
    QList<ProductionPlanTarget> targets;
    QList<Shift> shifts;
    // When set, every refresh fails with it.
    std::exception_ptr failPulls;
    // The refreshes asked for, by backend table, and the queries of the bounded ones.
    QStringList pulls;
    QList<Query> planQueries;

    // ---- the month's actuals --------------------------------------------------------
    QList<QVariantMap> monthAnswer;
    std::exception_ptr failMonth;
    // While set, month reads wait in heldMonths until the test answers them.
    bool holdMonths = false;
    struct HeldMonth {
        QString siteId;
        QDate month;
        std::shared_ptr<QPromise<QList<QVariantMap>>> promise;
    };
    QList<HeldMonth> heldMonths;
    QList<std::pair<QString, QDate>> monthCalls;

    void answerMonth(qsizetype index, const QList<QVariantMap>& rows) {
        auto p = heldMonths[index].promise;
        p->addResult(rows);
        p->finish();
    }
    void failHeldMonth(qsizetype index, std::exception_ptr error) {
        auto p = heldMonths[index].promise;
        p->setException(std::move(error));
        p->finish();
    }

    // ---- writes ------------------------------------------------------------------------
    // The count queued() answers; none: the real count of the tracker's queued writes.
    std::optional<int> queuedCount;
    QList<std::pair<ProductionPlan, bool>> savedPlans;
    QList<std::pair<ProductionPlanTarget, bool>> savedTargets;

    // Plan and target writes (counted from 0 in the order asked) that fail
    // with the given error; a failed write leaves the mirror as it was.
    QMap<int, std::exception_ptr> planFailures;
    QMap<int, std::exception_ptr> targetFailures;
    // While set, every write is stored and then waits in heldWrites until the
    // test lets it go (a write to a server that answers slowly).
    bool holdWrites = false;
    QList<std::shared_ptr<QPromise<void>>> heldWrites;
    // Told of every stored write ("production_plan" or "production_plan_target", the row's id).
    std::function<void(const QString& table, const QString& id)> onWrite;

    void releaseWrite(qsizetype index) {
        heldWrites[index]->finish();
    }

    int queued() override { return queuedCount ? *queuedCount : BrickTrackerStore::queued(); }
    QFuture<void> savePlan(const ProductionPlan& row, bool isNew) override {
        savedPlans.append({row, isNew});
        if (auto failure = planFailures.value(int(savedPlans.size()) - 1)) return failedFuture<void>(failure);
        return written(QStringLiteral("production_plan"), row.id, BrickTrackerStore::savePlan(row, isNew));
    }
    QFuture<void> saveTarget(const ProductionPlanTarget& row, bool isNew) override {
        savedTargets.append({row, isNew});
        if (auto failure = targetFailures.value(int(savedTargets.size()) - 1)) return failedFuture<void>(failure);
        return written(QStringLiteral("production_plan_target"), row.id, BrickTrackerStore::saveTarget(row, isNew));
    }
    QFuture<QList<QVariantMap>> monthRows(const QString& siteId, const QDate& month) override {
        monthCalls.append({siteId, month});
        if (holdMonths) {
            auto p = std::make_shared<QPromise<QList<QVariantMap>>>();
            p->start();
            heldMonths.append({siteId, month, p});
            return p->future();
        }
        if (failMonth) return failedFuture<QList<QVariantMap>>(failMonth);
        return readyFuture(monthAnswer);
    }

protected:
    QFuture<QList<Site>> refreshAll(Rows<Site>) override { return answer(QStringLiteral("sites"), sites); }
    QFuture<QList<Material>> refreshAll(Rows<Material>) override {
        return answer(QStringLiteral("materials"), materials);
    }
    QFuture<QList<SiteFactors>> refreshAll(Rows<SiteFactors>) override {
        return answer(QStringLiteral("site_factors"), factors);
    }
    QFuture<QList<ProductionPlan>> refreshWithin(Rows<ProductionPlan>, const Query& query) override {
        planQueries.append(query);
        return answer(QStringLiteral("production_plan"), plans);
    }
    QFuture<QList<ProductionPlanTarget>> refreshWithin(Rows<ProductionPlanTarget>, const Query&) override {
        return answer(QStringLiteral("production_plan_target"), targets);
    }
    QFuture<QList<Shift>> refreshWithin(Rows<Shift>, const Query&) override {
        return answer(QStringLiteral("shifts"), shifts);
    }

private:
    QFuture<void> written(const QString& table, const QString& id, QFuture<void> stored) {
        if (onWrite) onWrite(table, id);
        if (!holdWrites) return stored;
        auto p = std::make_shared<QPromise<void>>();
        p->start();
        heldWrites.append(p);
        return p->future();
    }

    template <class R>
    QFuture<QList<R>> answer(const QString& table, const QList<R>& rows) {
        pulls << table;
        if (failPulls) return failedFuture<QList<R>>(failPulls);
        RemoteAuthoritative().mirror(rows);
        return readyFuture(rows);
    }
};

}  // namespace qrd::fakes
