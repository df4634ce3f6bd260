#pragma once
// The backend client's direct table calls: reads of any table by its columns
// and filters, and writes of rows that are no mirror records (notes,
// grants). A read always goes straight to the server and is never stored;
// offline it fails at once with a whole sentence. A write goes through the
// request queue (kept when the server cannot be reached, sent later in
// order), or straight out when the caller must know now whether the server
// took it: then nothing is ever stored and offline it fails at once.
//
// Table, column and conflict names must be plain identifiers; every filter
// value is percent-encoded whole, so no value can add a filter, a column or
// a parameter to the address.
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/core/offline_writes.h"
#include "app/data/http_client.h"
#include "app/data/offline_request_queue.h"

namespace qrd {

// One filter of a table call: column, operator, value.
struct TableFilter {
    enum class Op { eq, neq, lt, lte, gt, gte, in, isNull, notNull };
    QString column;
    Op op = Op::eq;
    QVariant value;  // a QVariantList for `in`; unused for the null tests

    static TableFilter equals(QString column, QVariant value) { return {std::move(column), Op::eq, std::move(value)}; }
    static TableFilter among(QString column, QVariantList values) { return {std::move(column), Op::in, values}; }
};

// One column of a table read's order.
struct TableOrder {
    QString column;
    bool ascending = true;
};

// How a write leaves.
enum class TableSend {
    queued,    // stored in the request queue and sent in order
    straight,  // sent at once, never stored; offline it fails at once
};

class TableClient {
public:
    // direct sends at once and stores nothing; writes is the request queue.
    // Without direct every read and straight write fails, without writes
    // every queued write does.
    TableClient(QString backendUrl, HttpClient* direct = nullptr, WriteSender* writes = nullptr);
    void setClients(HttpClient* direct, WriteSender* writes) {
        direct_ = direct;
        writes_ = writes;
    }

    // The rows of `table` that the filters select, with the given columns
    // ("*" when empty), in the given order.
    QFuture<QList<QJsonObject>> select(const QString& table, const QStringList& columns = {},
                                       const QList<TableFilter>& filters = {},
                                       const QList<TableOrder>& order = {});

    // Each write answers its outcome: taken (with the server's answer body),
    // kept in the queue (queued sends only) or refused. The future fails
    // when the write could not be made at all (a bad name, no client), and a
    // straight write fails with a whole sentence when the server cannot be
    // reached.
    QFuture<WriteOutcome> insert(const QString& table, const QJsonArray& rows, TableSend send = TableSend::queued);
    QFuture<WriteOutcome> update(const QString& table, const QJsonObject& values, const QList<TableFilter>& filters,
                                 TableSend send = TableSend::queued);
    // Inserts the rows, merging each into the row that holds the same
    // values of the onConflict columns ("org_id,finding_key").
    QFuture<WriteOutcome> upsert(const QString& table, const QJsonArray& rows, const QString& onConflict,
                                 TableSend send = TableSend::queued);
    // Deletes the rows the filters select; with returning the answer body
    // lists the deleted rows. Refuses to run without a filter.
    QFuture<WriteOutcome> remove(const QString& table, const QList<TableFilter>& filters, bool returning = false,
                                 TableSend send = TableSend::queued);

    // The address of a read (for tests and diagnostics).
    QUrl selectUrl(const QString& table, const QStringList& columns, const QList<TableFilter>& filters,
                   const QList<TableOrder>& order) const;
    // What a straight call that found no server fails with.
    static QString unreachableSentence(const QString& table);

private:
    QUrl tableUrl(const QString& table) const;
    QFuture<WriteOutcome> write(HttpRequest request, const QString& table, QStringList rowIds, TableSend send);
    QString base_;
    HttpClient* direct_;
    WriteSender* writes_;
};

}  // namespace qrd
