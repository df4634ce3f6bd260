#pragma once
// The repository's backend side over the REST interface: reads of a record
// type's table, and upserts and deletes handed to the request queue. It
// remembers, per backend table, that the server lacks a column a read named
// (code 42703), until a later read of that table succeeds.
#include <QHash>
#include <QString>

#include "app/data/http_client.h"
#include "app/data/remote_provider.h"

namespace qrd {

class RefusalRecordingProvider final : public RemoteProvider {
public:
    // client is the request queue, direct the chain under it that sends at
    // once and stores nothing (both set later when the queue is built after
    // the provider). Without direct, read calls fail.
    explicit RefusalRecordingProvider(QString backendUrl, HttpClient* client = nullptr, HttpClient* direct = nullptr)
        : base_(std::move(backendUrl)), client_(client), direct_(direct) {
        while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
    }
    void setClient(HttpClient* client, HttpClient* direct = nullptr) {
        client_ = client;
        direct_ = direct;
    }

    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) override;
    // Finishes when the queue answered: fine when the server took the write
    // or the queue kept it (BackendError 501 "unknown internal error"), a
    // BackendError with the server's code and message when it was refused.
    QFuture<void> upsert(const brick::AdapterBase& adapter, const QJsonObject& row,
                         WriteMode mode = WriteMode::upsert) override;
    QFuture<bool> remove(const brick::AdapterBase& adapter, const QVariant& key) override;
    QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params, CallKind kind) override;

    // What a read call that found no backend fails with.
    static QString unreachableSentence(const QString& procedure);

    // Backend table -> message of the last missing-column refusal of a read.
    const QHash<QString, QString>& columnRefusals() const { return columnRefusals_; }

    // The REST address of a read of the adapter's table.
    QUrl readUrl(const brick::AdapterBase& adapter, const Query& query) const;
    // The error an answer that is not a success stands for.
    static BackendError errorOf(const HttpResult& result);

private:
    HttpClient& client() const;
    QString base_;
    HttpClient* client_;
    HttpClient* direct_;
    QHash<QString, QString> columnRefusals_;
};

}  // namespace qrd
