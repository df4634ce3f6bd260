#pragma once
// A request queue whose waiting writes and refused register the test sets:
// it sends nothing.
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "app/core/state_error.h"
#include "app/data/offline_request_queue.h"

namespace qrd::fakes {

class FakeOfflineQueue final : public OfflineRequestQueue {
public:
    QList<QVariantMap> waiting;
    QSet<QString> refused;
    void prepare() override {}
    void start() override {}
    void stop() override {}
    int pendingCount() override { return int(waiting.size()); }
    // When set, reading the waiting writes fails, as a damaged queue file does.
    bool failReads = false;
    QList<QVariantMap> pendingWrites() override {
        if (failReads) throw StateError("The request queue could not be read.");
        return waiting;
    }
    QSet<QString> refusedKeys() override { return refused; }
    void forgetRefusal(const QString& table, const QString& rowId) override {
        refused.remove(table + QLatin1Char(':') + rowId);
    }
    // Those told of refusals; refuse() tells them as the queue does.
    QList<RefusalWatch> refusalWatchers;
    void watchRefusals(RefusalWatch watch) override { refusalWatchers.append(std::move(watch)); }
    void refuse(const WriteTarget& target, const WriteOutcome& outcome, const QByteArray& body = {}) {
        for (const auto& watch : refusalWatchers) watch(target, body, outcome);
    }

    // A waiting upsert of the row with this id.
    static QVariantMap upsertOf(const QString& backendUrl, const QString& table, const QString& id) {
        return {{QStringLiteral("method"), QStringLiteral("POST")},
                {QStringLiteral("url"), backendUrl + QStringLiteral("/rest/v1/") + table + QStringLiteral("?on_conflict=id")},
                {QStringLiteral("body"), QStringLiteral("{\"id\":\"%1\"}").arg(id)}};
    }
};

}  // namespace qrd::fakes
