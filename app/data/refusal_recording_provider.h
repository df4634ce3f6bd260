#pragma once
// The repository's backend side over the REST interface: reads of a record
// type's table, and upserts and deletes handed to the request queue. It
// remembers, per backend table, that the server lacks a column a read named
// (code 42703), until a later read of that table succeeds.
#include <QHash>
#include <QString>

#include "app/data/http_client.h"
#include "app/data/offline_request_queue.h"
#include "app/data/remote_provider.h"
#include "app/data/server_functions.h"
#include "app/data/table_client.h"

namespace qrd {

class RefusalRecordingProvider final : public RemoteProvider {
public:
    // client reads (through the request queue, which sends reads at once),
    // direct is the chain under the queue that sends at once and stores
    // nothing, writes is the queue that stores and sends writes in order
    // (all set later when the queue is built after the provider). Without
    // direct read calls fail, without writes every write does.
    explicit RefusalRecordingProvider(QString backendUrl, HttpClient* client = nullptr, HttpClient* direct = nullptr,
                                      WriteSender* writes = nullptr)
        : base_(std::move(backendUrl)),
          client_(client),
          direct_(direct),
          writes_(writes),
          tables_(base_, direct, writes),
          functions_(base_, client) {
        while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
    }
    void setClient(HttpClient* client, HttpClient* direct = nullptr, WriteSender* writes = nullptr) {
        client_ = client;
        direct_ = direct;
        writes_ = writes;
        tables_.setClients(direct, writes);
        functions_.setClient(client);
    }

    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) override;
    // Finish with the outcome the queue heard on the write's first attempt.
    QFuture<WriteOutcome> upsert(const brick::AdapterBase& adapter, const QJsonObject& row,
                                 WriteMode mode = WriteMode::upsert) override;
    QFuture<WriteOutcome> remove(const brick::AdapterBase& adapter, const QVariant& key) override;
    QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params) override;
    QFuture<WriteOutcome> callQueued(const QString& procedure, const QJsonObject& params) override;
    TableClient* tables() override { return &tables_; }
    // Server functions go through the request queue, which lets them pass.
    ServerFunctions* functions() override { return &functions_; }

    // What a read call that found no backend fails with.
    static QString unreachableSentence(const QString& procedure);

    // Backend table -> message of the last missing-column refusal of a read.
    const QHash<QString, QString>& columnRefusals() const { return columnRefusals_; }

    // The REST address of a read of the adapter's table.
    QUrl readUrl(const brick::AdapterBase& adapter, const Query& query) const;

private:
    HttpClient& client() const;
    // Hands the write to the queue; the future gives its outcome.
    QFuture<WriteOutcome> submit(HttpRequest request, WriteTarget target);
    QString base_;
    HttpClient* client_;
    HttpClient* direct_;
    WriteSender* writes_;
    QHash<QString, QString> columnRefusals_;
    TableClient tables_;
    ServerFunctions functions_;
};

}  // namespace qrd
