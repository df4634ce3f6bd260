#pragma once
// A request queue that sends nothing: the test says which writes wait and
// which were refused, as the repository's queued-row reads see them.
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "app/data/offline_request_queue.h"

namespace qrd::fakes {

class FakeRequestQueue final : public OfflineRequestQueue {
public:
    QList<QVariantMap> waiting;
    QSet<QString> refused;

    void prepare() override {}
    void start() override {}
    void stop() override {}
    int pendingCount() override { return int(waiting.size()); }
    QList<QVariantMap> pendingWrites() override { return waiting; }
    QSet<QString> refusedKeys() override { return refused; }

    // A write of the row waiting to be sent to the table.
    void hold(const QString& table, const QString& id) {
        waiting.append(QVariantMap{
            {"method", "POST"},
            {"url", "https://a.example.test/rest/v1/" + table},
            {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}}).toJson(QJsonDocument::Compact))}});
    }
};

}  // namespace qrd::fakes
